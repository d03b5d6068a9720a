#include "model/PropertyList.h"

#include "model/Templates.h"

#include <QHash>

#include <algorithm>

SharedLines::SharedLines()
    : m_lines(Templates::wellKnownLines())
{
    m_lines.removeDuplicates();
    m_ids.reserve(m_lines.size());
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        m_ids.insert(QStringView(m_lines.at(i)), PropertyList::SharedLineId(i));
}

const SharedLines &SharedLines::instance()
{
    static const SharedLines pool;
    return pool;
}

PropertyList::SharedLineId SharedLines::idOf(QStringView line) const
{
    const qint64 id = find(line);
    Q_ASSERT_X(id >= 0, "SharedLines::idOf", "not a well-known line");
    return PropertyList::SharedLineId(id);
}

qint64 SharedLines::find(QStringView line) const
{
    const auto it = m_ids.constFind(line);
    return it == m_ids.constEnd() ? -1 : qint64(*it);
}

const QString &PropertyList::rawAt(qsizetype i) const
{
    const quint32 slot = m_slots[size_t(i)];
    if (slot & kOwnBit)
        return m_own[slot & ~kOwnBit];
    return SharedLines::instance().at(slot);
}

// The slot for line: a shared id when the pool has it, else an owned copy, written into the
// owned entry reusableOwn unless that is kNoOwnEntry (the line being replaced was shared).
quint32 PropertyList::slotFor(QStringView line, quint32 reusableOwn)
{
    const qint64 shared = SharedLines::instance().find(line);
    if (shared >= 0) {
        if (reusableOwn != kNoOwnEntry)
            m_own[reusableOwn] = QString();
        return quint32(shared);
    }
    if (reusableOwn != kNoOwnEntry) {
        m_own[reusableOwn] = line.toString();
        return kOwnBit | reusableOwn;
    }
    if (m_own.empty())
        m_own.reserve(3); // a tag owns three lines (name, comment, address): no regrowth
    else if (m_own.size() == m_own.capacity())
        dropFreedOwnEntries();
    m_own.push_back(line.toString());
    return kOwnBit | quint32(m_own.size() - 1);
}

// A replaced or removed owned line leaves its entry behind, empty, so that the other slots
// keep their index. Before the entries grow, they are renumbered without the freed ones when
// at least half are freed: a list written over and over keeps to the size of its lines, and
// each renumbering pays for itself with the room it makes.
void PropertyList::dropFreedOwnEntries()
{
    const auto inUse = std::count_if(m_slots.begin(), m_slots.end(),
                                     [](quint32 slot) { return (slot & kOwnBit) != 0; });
    if (size_t(inUse) * 2 > m_own.size())
        return;
    std::vector<QString> kept;
    kept.reserve(m_own.capacity());
    for (quint32 &slot : m_slots) {
        if (!(slot & kOwnBit))
            continue;
        kept.push_back(std::move(m_own[slot & ~kOwnBit]));
        slot = kOwnBit | quint32(kept.size() - 1);
    }
    m_own.swap(kept);
}

void PropertyList::rawSet(qsizetype i, QStringView line)
{
    quint32 &slot = m_slots[size_t(i)];
    slot = slotFor(line, (slot & kOwnBit) ? (slot & ~kOwnBit) : kNoOwnEntry);
}

qsizetype PropertyList::rawAppend(QStringView line)
{
    m_slots.push_back(slotFor(line, kNoOwnEntry));
    return qsizetype(m_slots.size()) - 1;
}

void PropertyList::rawRemove(qsizetype i)
{
    const quint32 slot = m_slots[size_t(i)];
    if (slot & kOwnBit)
        m_own[slot & ~kOwnBit] = QString(); // the entry stays, so other slots keep their index
    m_slots.erase(m_slots.begin() + i);
}

void PropertyList::rawClear()
{
    m_slots.clear();
    m_own.clear();
}
