#include "model/PropertyList.h"

#include "format/FileFormat.h"
#include "model/TemplateLines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>

namespace {

// Text a list of narrow slots can address.
constexpr qsizetype kNarrowTextLimit = qsizetype(0x8000) * 4;
constexpr qsizetype kTextLimit = 0xFFFFFFF0;

qsizetype roundedUp(qsizetype bytes)
{
    return (bytes + 3) & ~qsizetype(3);
}

const SharedLines &pool()
{
    return SharedLines::instance();
}

} // namespace

TextIndex::TextIndex(const QStringList &texts)
    : m_texts(texts)
{
    m_places.reserve(m_texts.size());
    for (qsizetype i = 0; i < m_texts.size(); ++i) {
        if (!m_places.contains(m_texts.at(i)))
            m_places.insert(m_texts.at(i), qint32(i));
    }
}

bool foldAscii(QStringView text, char16_t *out)
{
    const char16_t *in = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = in[i];
        if (u >= 0x80)
            return false;
        out[i] = FileFormat::foldedAscii(u);
    }
    return true;
}

namespace {

QStringList distinctLines()
{
    QStringList lines = Templates::wellKnownLines();
    lines.removeDuplicates();
    if (lines.size() > PropertyList::kMaxSharedLines)
        qFatal("too many well-known lines");
    return lines;
}

// The ASCII lower case of the name of line (no "=": nothing).
std::optional<QString> foldedNameOf(const QString &line)
{
    const qsizetype eq = FileFormat::nameLengthOf(line);
    if (eq < 0)
        return std::nullopt;
    QString folded(eq, Qt::Uninitialized);
    if (!foldAscii(QStringView(line).first(eq), reinterpret_cast<char16_t *>(folded.data())))
        return std::nullopt;
    return folded;
}

QStringList asciiNamesOf(const QStringList &lines)
{
    QStringList names;
    for (const QString &line : lines) {
        if (const auto name = foldedNameOf(line))
            names.append(*name);
    }
    names.removeDuplicates();
    return names;
}

// No name has this number: lines without "=".
constexpr quint16 kNoLineName = 0xFFFE;

} // namespace

SharedLines::SharedLines()
    : m_lines(distinctLines())
    , m_index(m_lines)
    , m_names(asciiNamesOf(m_lines))
{
    for (const QString &line : std::as_const(m_lines)) {
        const qsizetype eq = FileFormat::nameLengthOf(line);
        m_nameLengths.push_back(eq);
        m_longestLine = qMax(m_longestLine, line.size());
        const std::optional<QString> name = foldedNameOf(line);
        if (eq >= 0 && !name)
            m_allNamesAscii = false;
        m_nameNumbers.push_back(name ? nameNumberOf(*name) : kNoLineName);
    }
}

PropertyName::PropertyName(QStringView name)
    : m_text(name)
{
    const SharedLines &lines = SharedLines::instance();
    char16_t folded[64];
    m_byNumber = lines.numbersNames() && name.size() <= qsizetype(std::size(folded))
                 && foldAscii(name, folded);
    if (m_byNumber)
        m_number = lines.nameNumberOf(QStringView(folded, name.size()));
}

PropertyList::SharedLineId SharedLines::idOf(QStringView line) const
{
    const qint32 id = find(line);
    if (id < 0) // asked once per line when a setting is prepared, never per tag
        qFatal("not a well-known line: %s", qPrintable(line.toString()));
    return PropertyList::SharedLineId(id);
}

PropertyList::PropertyList(const PropertyList &other)
{
    if (!other.m_block)
        return;
    m_block = static_cast<Block *>(std::malloc(size_t(other.m_block->size())));
    if (!m_block)
        qBadAlloc();
    std::memcpy(m_block, other.m_block, size_t(other.m_block->size()));
    m_block->inStore = 0;
}

PropertyList &PropertyList::operator=(const PropertyList &other)
{
    if (this != &other)
        *this = PropertyList(other);
    return *this;
}

PropertyList &PropertyList::operator=(PropertyList &&other) noexcept
{
    std::swap(m_block, other.m_block);
    return *this;
}

PropertyList::~PropertyList()
{
    release(m_block);
}

void PropertyList::release(Block *block)
{
    if (block && !block->inStore)
        std::free(block);
}

QString PropertyList::rawString(qsizetype i) const
{
    const quint32 slot = slotAt(i);
    if (slot & kOwnedSlot)
        return rawView(i).toString();
    return pool().at(SharedLineId(slot));
}

// Lines of the pool are passed over by the length of their name, most without a look at
// their text.
qsizetype PropertyList::rawIndexOfName(QStringView name) const
{
    const SharedLines &lines = pool();
    const qsizetype count = rawCount();
    for (qsizetype i = 0; i < count; ++i) {
        const quint32 slot = m_block->slot(i);
        if (slot & kOwnedSlot) {
            if (lineHasName(CompactText::read(m_block->ownedEntry(slot)), name))
                return i;
        } else if (lines.nameLengthOf(SharedLineId(slot)) == name.size()
                   && lineHasName(QStringView(lines.at(SharedLineId(slot))), name)) {
            return i;
        }
    }
    return -1;
}

// Lines of the pool compare by the number of their name: one look at each.
qsizetype PropertyList::IndexOfName(const PropertyName &name) const
{
    const qsizetype count = rawCount();
    if (!name.m_byNumber || count == 0 || m_block->wide)
        return rawIndexOfName(name.m_text);
    const quint16 *numbers = pool().nameNumbers();
    const quint16 *narrow = m_block->narrowSlots();
    const qsizetype size = name.m_text.size();
    for (qsizetype i = 0; i < count; ++i) {
        const quint16 slot = narrow[i];
        if (slot & kNarrowOwned) {
            const CompactTextView line =
                CompactText::read(m_block->ownedEntry(kOwnedSlot | (slot & ~kNarrowOwned)));
            // Most owned lines have another name: the "=" is not where this name would end.
            if (line.size() > size && line.at(size) == u'=' && lineHasName(line, name.m_text))
                return i;
        } else if (numbers[slot] == name.m_number) {
            return i;
        }
    }
    return -1;
}

void PropertyList::SetValues(const PropertyName &name, QStringView value)
{
    setValueAt(IndexOfName(name), name.m_text, value);
}

void PropertyList::SetShared(const PropertyName &name, SharedLineId id)
{
    const qsizetype i = IndexOfName(name);
    if (i < 0) {
        AddShared(id);
        return;
    }
    dropOwned(slotAt(i));
    setSlotAt(i, id);
}

void PropertyList::AddShared(const SharedLineId *ids, qsizetype count)
{
    const qsizetype first = rawCount();
    ensureRoom(first + count, 0);
    if (m_block->wide) {
        for (qsizetype i = 0; i < count; ++i)
            setSlotAt(first + i, ids[i]);
    } else { // an id is its own narrow slot
        std::memcpy(m_block->narrowSlots() + first, ids, size_t(count) * sizeof(SharedLineId));
    }
    m_block->count += quint32(count);
}

void PropertyList::AddOwned(QStringView head, QStringView tail)
{
    const qsizetype index = rawCount();
    CompactText::Encoder entry;
    entry.prepare(head, tail);
    setSlotAt(index, storePrepared(entry, index + 1, -1));
    ++m_block->count;
}

void PropertyList::AddOwnedCp1251(QByteArrayView line)
{
    const qsizetype index = rawCount();
    CompactText::Encoder entry;
    entry.prepareCp1251(line);
    setSlotAt(index, storePrepared(entry, index + 1, -1));
    ++m_block->count;
}

// A line longer than every well-known line is owned: it is stored from its parts, with no
// copy of the whole line made first (a value may be megabytes long).
void PropertyList::AddValue(QStringView name, QStringView value)
{
    if (value.isEmpty() || name.size() + 1 + value.size() <= pool().longestLine()) {
        setValueAt(-1, name, value);
        return;
    }
    AddOwned(name.toString().append(u'='), value);
}

qsizetype PropertyList::rawAppend(QStringView line)
{
    const qsizetype index = rawCount();
    const qint32 shared = pool().find(line);
    const quint32 slot = shared >= 0 ? quint32(shared) : storeOwned(line, index + 1, -1);
    if (shared >= 0)
        ensureRoom(index + 1, 0);
    setSlotAt(index, slot);
    ++m_block->count;
    return index;
}

void PropertyList::rawSet(qsizetype i, QStringView line)
{
    const qint32 shared = pool().find(line);
    if (shared >= 0) {
        dropOwned(slotAt(i));
        setSlotAt(i, quint32(shared));
        return;
    }
    setSlotAt(i, storeOwned(line, rawCount(), i));
}

void PropertyList::rawRemove(qsizetype i)
{
    dropOwned(slotAt(i));
    const qsizetype width = m_block->wide ? 4 : 2;
    char *start = reinterpret_cast<char *>(m_block + 1);
    std::memmove(start + i * width, start + (i + 1) * width, size_t((m_block->count - i - 1) * width));
    --m_block->count;
}

void PropertyList::rawClear()
{
    release(m_block);
    m_block = nullptr;
}

// Stores line as an owned entry for a list of lineCount lines and gives its slot. The entry of
// line `replaced` (-1: none) is written over when the new one fits into it, else dropped.
quint32 PropertyList::storeOwned(QStringView line, qsizetype lineCount, qsizetype replaced)
{
    CompactText::Encoder entry;
    entry.prepare(line);
    return storePrepared(entry, lineCount, replaced);
}

// storeOwned for the line entry has prepared.
quint32 PropertyList::storePrepared(const CompactText::Encoder &entry, qsizetype lineCount,
                                    qsizetype replaced)
{
    const qsizetype size = roundedUp(entry.storedSize());
    if (replaced >= 0) {
        const quint32 old = slotAt(replaced);
        if (old & kOwnedSlot) {
            char *at = const_cast<char *>(m_block->ownedEntry(old));
            const qsizetype oldSize = roundedUp(CompactText::storedSizeAt(at));
            if (size <= oldSize) {
                entry.store(at);
                m_block->textDropped += quint32(oldSize - size);
                return old;
            }
        }
    }
    ensureRoom(lineCount, size);
    if (replaced >= 0)
        dropOwned(slotAt(replaced));
    const qsizetype offset = m_block->textUsed;
    entry.store(m_block->text() + offset);
    m_block->textUsed += quint32(size);
    return kOwnedSlot | quint32(offset / 4);
}

void PropertyList::dropOwned(quint32 slot)
{
    if (slot & kOwnedSlot) {
        const char *at = m_block->ownedEntry(slot);
        m_block->textDropped += quint32(roundedUp(CompactText::storedSizeAt(at)));
    }
}

void PropertyList::reserve(qsizetype lineCount, qsizetype ownedTextBytes)
{
    const qsizetype text = m_block ? qsizetype(m_block->textUsed) : 0;
    ensureRoom(lineCount, qMax<qsizetype>(0, ownedTextBytes - text));
}

// Makes room for lineCount slots and moreTextBytes of new entries. A block that must change
// is rebuilt without its dropped entries and with a third of spare room (and room for a few
// more lines at least: each rebuild copies the text too, which may be long), so a list that
// grows or is written over and over costs amortised constant time per line.
void PropertyList::ensureRoom(qsizetype lineCount, qsizetype moreTextBytes)
{
    const qsizetype slotCapacity = m_block ? qsizetype(m_block->slotCapacity) : 0;
    const qsizetype textCapacity = m_block ? qsizetype(m_block->textCapacity) : 0;
    const qsizetype textUsed = m_block ? qsizetype(m_block->textUsed) : 0;
    const bool slotsFit = lineCount <= slotCapacity;
    const bool textFits = textUsed + moreTextBytes <= textCapacity;
    if (m_block && slotsFit && textFits)
        return;
    const qsizetype live = m_block ? textUsed - qsizetype(m_block->textDropped) : 0;
    constexpr qsizetype kFewestNewSlots = 8;
    const qsizetype newSlots = slotsFit
        ? slotCapacity
        : qMax(lineCount, slotCapacity + qMax(slotCapacity / 2, kFewestNewSlots));
    const qsizetype textNeeded = live + moreTextBytes;
    const qsizetype newText =
        textFits ? textCapacity : qMax(textCapacity, roundedUp(textNeeded + textNeeded / 2));
    rebuild(newSlots, newText);
}

void PropertyList::squeeze()
{
    squeezeTo(nullptr);
}

void PropertyList::squeezeInto(std::pmr::memory_resource &store)
{
    squeezeTo(&store);
}

// The list at its exact size, in store or (null) on the heap.
void PropertyList::squeezeTo(std::pmr::memory_resource *store)
{
    if (!m_block)
        return;
    if (m_block->count == 0) {
        rawClear();
        return;
    }
    const qsizetype live = qsizetype(m_block->textUsed) - qsizetype(m_block->textDropped);
    const bool exact =
        m_block->slotCapacity == m_block->count && m_block->textCapacity == quint32(live);
    if (!store && exact) // squeeze() has nothing to do
        return;
    rebuild(m_block->count, live, store);
}

qsizetype PropertyList::allocatedBytes() const
{
    return m_block ? m_block->size() : 0;
}

// Copies the slots of the lines of from into to, and the owned entries in use in line order.
void PropertyList::copyLines(const Block &from, Block &to)
{
    const qsizetype count = qsizetype(to.count);
    if (from.textDropped == 0 && from.wide == to.wide) {
        // Every entry is in use (a list freshly made): the slots and the text copied whole
        // keep their offsets.
        std::memcpy(&to + 1, &from + 1, size_t(count) * (to.wide ? 4 : 2));
        std::memcpy(to.text(), from.text(), from.textUsed);
        to.textUsed = from.textUsed;
        return;
    }
    for (qsizetype i = 0; i < count; ++i) { // the entries in use packed anew
        quint32 slot = from.slot(i);
        if (slot & kOwnedSlot) {
            const char *entry = from.ownedEntry(slot);
            const qsizetype entrySize = CompactText::storedSizeAt(entry);
            std::memcpy(to.text() + to.textUsed, entry, size_t(entrySize));
            slot = kOwnedSlot | (to.textUsed / 4);
            to.textUsed += quint32(roundedUp(entrySize));
        }
        to.setSlot(i, slot);
    }
}

// A block for count lines with these capacities, its lines still to be copied in.
PropertyList::Block *PropertyList::newBlock(qsizetype count, qsizetype slotCapacity,
                                            qsizetype textCapacity,
                                            std::pmr::memory_resource *store)
{
    if (textCapacity > kTextLimit || slotCapacity > kTextLimit)
        qBadAlloc();
    const bool wide = textCapacity > kNarrowTextLimit;
    const qsizetype size = sizeof(Block) + Block::slotBytes(slotCapacity, wide) + textCapacity;
    auto *block = static_cast<Block *>(store ? store->allocate(size_t(size), alignof(Block))
                                             : std::malloc(size_t(size)));
    if (!block)
        qBadAlloc();
    *block = Block{quint32(count), quint32(slotCapacity), 0, quint32(textCapacity), 0,
                   quint16(wide), quint16(store ? 1 : 0)};
    return block;
}

// A new block with these capacities, the slots copied and the owned entries in use copied in
// line order (dropped ones are left behind).
void PropertyList::rebuild(qsizetype slotCapacity, qsizetype textCapacity,
                           std::pmr::memory_resource *store)
{
    const qsizetype count = rawCount();
    Block *old = std::exchange(m_block, newBlock(count, slotCapacity, textCapacity, store));
    if (count > 0)
        copyLines(*old, *m_block);
    release(old);
}

PropertyList PropertyList::copyInto(std::pmr::memory_resource &store) const
{
    PropertyList copy;
    if (!m_block || m_block->count == 0)
        return copy;
    const qsizetype live = qsizetype(m_block->textUsed) - qsizetype(m_block->textDropped);
    copy.m_block = newBlock(m_block->count, m_block->count, live, &store);
    copyLines(*m_block, *copy.m_block);
    return copy;
}

void PropertyList::clearKeepingRoom()
{
    if (!m_block)
        return;
    m_block->count = 0;
    m_block->textUsed = 0;
    m_block->textDropped = 0;
}
