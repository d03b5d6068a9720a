#pragma once

#include "format/CompactText.h"
#include "model/StringListOps.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstring>
#include <memory_resource>
#include <vector>

// The property list of a configuration node: Name=Value lines with the rules of
// StringListOps.
//
// A property name prepared once for many lookups (a name the conversion sets on every tag):
// it carries the number of its name among the pool's names, so that a lookup compares one
// number a line. Same results as looking up the text.
class PropertyName
{
public:
    explicit PropertyName(QStringView name);
    QStringView text() const { return m_text; }

private:
    friend class PropertyList;
    QStringView m_text; // a literal or another text that outlives the name
    quint16 m_number = 0;
    bool m_byNumber = false;
};

// A map may hold a million tags, each with the same thirty-odd template lines and three or
// four lines of its own, so a list is one allocation: a 2-byte slot per line, then the text
// of the lines it owns. A line that is one of the well-known lines (the template defaults and
// the values the conversion writes again and again, see SharedLines) is held by its id in the
// one immutable pool; only other lines (names, comments, addresses) are owned, each in the
// compact form of CompactText. Slots grow to 4 bytes when the owned text passes 128 KB.
class PropertyList : public StringListOps<PropertyList>
{
public:
    using SharedLineId = quint16;
    // Ids of well-known lines stay below this: they share the 15 bits of a narrow slot with
    // owned entries.
    static constexpr qsizetype kMaxSharedLines = 0x8000;

    PropertyList() = default;
    PropertyList(const PropertyList &other);
    PropertyList(PropertyList &&other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
    PropertyList &operator=(const PropertyList &other);
    PropertyList &operator=(PropertyList &&other) noexcept;
    ~PropertyList();

    // Appends a well-known line by its id (see SharedLines::idOf).
    void AddShared(SharedLineId id)
    {
        if (!m_block || m_block->count == m_block->slotCapacity)
            ensureRoom(rawCount() + 1, 0);
        m_block->setSlot(m_block->count++, id);
    }
    // IndexOfName and SetValues by a prepared name.
    qsizetype IndexOfName(const PropertyName &name) const;
    void SetValues(const PropertyName &name, QStringView value);
    // SetValues(name, value) for a value whose line "name=value" is the well-known line id
    // (the caller makes sure of that once): no line composed, none looked up.
    void SetShared(const PropertyName &name, SharedLineId id);
    using StringListOps<PropertyList>::IndexOfName;
    using StringListOps<PropertyList>::SetValues;

    // Appends count well-known lines by their ids.
    void AddShared(const SharedLineId *ids, qsizetype count);
    // Appends the line made of head and tail as a line of the list's own, without looking for
    // it among the well-known lines (for lines made of a name: a template's NameInTree and
    // Comment lines). Same result as Add.
    void AddOwned(QStringView head, QStringView tail);
    // Appends a line given as Windows-1251 bytes that each stand for one character (any byte
    // but 0x98), of up to CompactText::Encoder::kLargestBufferedText, as a line of the list's
    // own: the same as Add of the decoded line when that is not a well-known line (the caller
    // knows it is not), without decoding it or looking it up.
    void AddOwnedCp1251(QByteArrayView line);
    // Appends "name=value", as SetValues does for a name the list does not hold yet (an empty
    // value appends nothing).
    void AddValue(QStringView name, QStringView value);
    // Room for lineCount lines and ownedTextBytes of owned text (as CompactText stores it), so
    // that a template fill does not grow the list line by line.
    void reserve(qsizetype lineCount, qsizetype ownedTextBytes = 0);
    // Gives back spare room and the room of replaced and removed owned lines: a list that a
    // node keeps for the rest of the program takes only what its lines need.
    void squeeze();
    // The same, with the list's memory taken from store, which must outlive the list (the
    // tree's store, which gives memory back only all at once). A later change that needs more
    // room moves the list back to the heap.
    void squeezeInto(std::pmr::memory_resource &store);
    // A copy of the list at its exact size in store (which must outlive the copy), as
    // squeezeInto would leave it.
    PropertyList copyInto(std::pmr::memory_resource &store) const;
    // Removes every line and keeps the room, for a list that is filled again and again.
    void clearKeepingRoom();
    // Bytes the list holds on the heap, spare room included.
    qsizetype allocatedBytes() const;

    // The shared-pool id of line i, or -1 when the list owns that line. No bounds check.
    qint32 sharedIdAt(qsizetype i) const
    {
        const quint32 slot = slotAt(i);
        return (slot & kOwnedSlot) ? -1 : qint32(slot);
    }
    // Line i as stored. No bounds check.
    CompactTextView lineAt(qsizetype i) const { return rawView(i); }

private:
    friend class StringListOps<PropertyList>;

    // A slot read as 32 bits: a shared id, or kOwnedSlot and the owned entry's offset / 4.
    static constexpr quint32 kOwnedSlot = 0x80000000u;
    // Marks an owned entry in a narrow slot.
    static constexpr quint16 kNarrowOwned = 0x8000;

    // The list's one allocation: this header, then slotCapacity slots of 2 bytes (4 once
    // wide), then textCapacity bytes for owned lines. Owned entries start at multiples of 4 of
    // the text area, so a slot holds an entry's offset / 4: the 15 bits of a narrow slot reach
    // 128 KB of text.
    struct Block
    {
        quint32 count;
        quint32 slotCapacity;
        quint32 textUsed; // bytes of the text area taken by entries, in use or dropped
        quint32 textCapacity;
        quint32 textDropped; // bytes of entries that no slot refers to any more
        quint16 wide; // 1 when slots are 4 bytes
        quint16 inStore; // 1 when the block belongs to a store, not to the heap

        static qsizetype slotBytes(qsizetype slotCapacity, bool wide)
        {
            return (slotCapacity * (wide ? 4 : 2) + 3) & ~qsizetype(3);
        }
        qsizetype size() const
        {
            return qsizetype(sizeof(Block)) + slotBytes(slotCapacity, wide) + textCapacity;
        }
        quint16 *narrowSlots() { return reinterpret_cast<quint16 *>(this + 1); }
        const quint16 *narrowSlots() const { return reinterpret_cast<const quint16 *>(this + 1); }
        quint32 *wideSlots() { return reinterpret_cast<quint32 *>(this + 1); }
        const quint32 *wideSlots() const { return reinterpret_cast<const quint32 *>(this + 1); }
        char *text() { return reinterpret_cast<char *>(this + 1) + slotBytes(slotCapacity, wide); }
        const char *text() const
        {
            return reinterpret_cast<const char *>(this + 1) + slotBytes(slotCapacity, wide);
        }
        quint32 slot(qsizetype i) const
        {
            if (wide)
                return wideSlots()[i];
            const quint16 narrow = narrowSlots()[i];
            return (narrow & kNarrowOwned) ? (kOwnedSlot | (narrow & ~kNarrowOwned)) : narrow;
        }
        // The slot fits the block's width: rebuild() makes slots wide before owned text
        // passes what narrow ones reach.
        void setSlot(qsizetype i, quint32 slot)
        {
            if (wide)
                wideSlots()[i] = slot;
            else
                narrowSlots()[i] = (slot & kOwnedSlot) ? quint16(kNarrowOwned | slot) : quint16(slot);
        }
        const char *ownedEntry(quint32 slot) const { return text() + qsizetype(slot & ~kOwnedSlot) * 4; }
    };

    qsizetype rawCount() const { return m_block ? qsizetype(m_block->count) : 0; }
    QString rawString(qsizetype i) const;
    inline CompactTextView rawView(qsizetype i) const;
    qsizetype rawIndexOfName(QStringView name) const;
    void rawSet(qsizetype i, QStringView line);
    qsizetype rawAppend(QStringView line);
    void rawRemove(qsizetype i);
    void rawClear();

    quint32 slotAt(qsizetype i) const { return m_block->slot(i); }
    void setSlotAt(qsizetype i, quint32 slot) { m_block->setSlot(i, slot); }
    quint32 storeOwned(QStringView line, qsizetype lineCount, qsizetype replaced);
    quint32 storePrepared(const CompactText::Encoder &entry, qsizetype lineCount, qsizetype replaced);
    void dropOwned(quint32 slot);
    void ensureRoom(qsizetype lineCount, qsizetype moreTextBytes);
    void rebuild(qsizetype slotCapacity, qsizetype textCapacity,
                 std::pmr::memory_resource *store = nullptr);
    void squeezeTo(std::pmr::memory_resource *store);
    static void release(Block *block);
    static Block *newBlock(qsizetype count, qsizetype slotCapacity, qsizetype textCapacity,
                           std::pmr::memory_resource *store);
    static void copyLines(const Block &from, Block &to);

    Block *m_block = nullptr;
};

// Finds texts among a fixed list of them (the first of equal ones). A QHash of views into the
// list: the open-addressing table of our own it replaced saved 0.4 % of a conversion's
// instructions, too little for a container to keep.
class TextIndex
{
public:
    explicit TextIndex(const QStringList &texts);
    TextIndex(const TextIndex &) = delete;
    TextIndex &operator=(const TextIndex &) = delete;
    // Index of text in the list, or -1.
    qint32 find(QStringView text) const { return m_places.value(text, -1); }

private:
    QStringList m_texts;
    QHash<QStringView, qint32> m_places; // views into m_texts
};

// The one immutable pool of well-known lines, built on first use and shared by all lists.
class SharedLines
{
public:
    static const SharedLines &instance()
    {
        static const SharedLines lines;
        return lines;
    }

    // Id of a well-known line; asking for any other line is a programming error.
    PropertyList::SharedLineId idOf(QStringView line) const;
    // Id of line, or -1 when it is not a well-known line.
    qint32 find(QStringView line) const
    {
        return line.size() > m_longestLine ? -1 : m_index.find(line); // no hash of a long line
    }
    const QString &at(PropertyList::SharedLineId id) const { return m_lines.at(id); }
    // How many well-known lines there are: their ids are 0 to count() - 1.
    qsizetype count() const { return m_lines.size(); }
    // Length of the name of a line (its text before the first "="), -1 without "=": lookups
    // by name pass over the lines of other lengths at once.
    qsizetype nameLengthOf(PropertyList::SharedLineId id) const { return m_nameLengths[id]; }
    // Length of the longest well-known line: a longer line is none of them.
    qsizetype longestLine() const { return m_longestLine; }

    // Names by number, for lookups by a PropertyName: the ASCII lower case of a name gives
    // the number that the pool's lines of that name carry, kNoName when none has it. Numbers
    // serve only while every name of the pool is ASCII (else names compare as texts).
    static constexpr quint16 kNoName = 0xFFFF;
    quint16 nameNumberOf(QStringView asciiLowerName) const
    {
        const qint32 number = m_names.find(asciiLowerName);
        return number < 0 ? kNoName : quint16(number);
    }
    // The numbers of the lines' names, by line id; a line without "=" has one no name has.
    const quint16 *nameNumbers() const { return m_nameNumbers.data(); }
    bool numbersNames() const { return m_allNamesAscii; }

private:
    SharedLines();

    QStringList m_lines;
    TextIndex m_index;
    TextIndex m_names;
    std::vector<qsizetype> m_nameLengths;
    qsizetype m_longestLine = 0;
    std::vector<quint16> m_nameNumbers;
    bool m_allNamesAscii = true;
};

// Writes text in ASCII lower case to out (text.size() units); false when text holds a
// character outside ASCII.
bool foldAscii(QStringView text, char16_t *out);

CompactTextView PropertyList::rawView(qsizetype i) const
{
    const quint32 slot = slotAt(i);
    if (slot & kOwnedSlot)
        return CompactText::read(m_block->ownedEntry(slot));
    return QStringView(SharedLines::instance().at(SharedLineId(slot)));
}
