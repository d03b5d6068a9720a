#pragma once

#include "model/StringListOps.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

// The property list of a configuration node: Name=Value lines with the rules of
// StringListOps.
//
// A map may hold a million tags, each with the same thirty-odd template lines, so a list
// does not copy them: a line that is one of the well-known lines (the template defaults and
// the values the conversion writes again and again, see SharedLines) is held as a 4-byte
// reference to one immutable copy; only other lines (names, comments, addresses) are owned.
class PropertyList : public StringListOps<PropertyList>
{
public:
    using SharedLineId = quint32;

    // Appends a well-known line by its id (see SharedLines::idOf).
    void AddShared(SharedLineId id) { m_slots.push_back(id); }
    void reserve(qsizetype lineCount) { m_slots.reserve(size_t(lineCount)); }

    // Owned entries the list keeps, in use or freed by a replacement or removal: the measure
    // of its memory beyond the slots, bounded by a small multiple of the owned lines.
    qsizetype ownedEntries() const { return qsizetype(m_own.size()); }

    // The shared-pool id of line i, or -1 when the list owns that line. No bounds check.
    qint64 sharedIdAt(qsizetype i) const
    {
        const quint32 slot = m_slots[size_t(i)];
        return (slot & kOwnBit) ? -1 : qint64(slot);
    }

private:
    friend class StringListOps<PropertyList>;
    static constexpr quint32 kOwnBit = 0x80000000u;
    static constexpr quint32 kNoOwnEntry = 0xFFFFFFFFu;

    qsizetype rawCount() const { return qsizetype(m_slots.size()); }
    const QString &rawAt(qsizetype i) const;
    void rawSet(qsizetype i, QStringView line);
    qsizetype rawAppend(QStringView line);
    void rawRemove(qsizetype i);
    void rawClear();

    quint32 slotFor(QStringView line, quint32 reusableOwn);
    void dropFreedOwnEntries();

    std::vector<quint32> m_slots; // a SharedLineId, or kOwnBit | index into m_own
    std::vector<QString> m_own;
};

// The one immutable pool of well-known lines, built on first use and shared by all lists.
class SharedLines
{
public:
    static const SharedLines &instance();

    // Id of a well-known line; asking for any other line is a programming error.
    PropertyList::SharedLineId idOf(QStringView line) const;
    // Id of line, or -1 when it is not a well-known line.
    qint64 find(QStringView line) const;
    const QString &at(PropertyList::SharedLineId id) const { return m_lines.at(id); }

private:
    SharedLines();
    QStringList m_lines;
    QHash<QStringView, PropertyList::SharedLineId> m_ids;
};
