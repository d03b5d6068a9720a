#include "import/ConfigLineScan.h"

#include "format/Cp1251.h"
#include "format/FileFormat.h"
#include "format/PropertyLine.h"
#include "format/XmlEscape.h"
#include "model/PropertyList.h"
#include "model/Templates.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace ConfigLineScan {

namespace {

// The pieces of the written lines in bytes, fixed when the program is built, so that the
// comparisons of every line with them are a few loads each.
template <size_t N>
using Bytes = std::array<char, N>;

template <size_t N>
constexpr Bytes<N> bytesOf(QStringView asciiText)
{
    Bytes<N> bytes{};
    for (size_t i = 0; i < N; ++i)
        bytes[i] = char(asciiText[qsizetype(i)].unicode());
    return bytes;
}

template <size_t A, size_t B>
constexpr Bytes<A + B> joined(std::string_view a, std::string_view b)
{
    Bytes<A + B> bytes{};
    std::copy(a.begin(), a.end(), bytes.begin());
    std::copy(b.begin(), b.end(), bytes.begin() + A);
    return bytes;
}

constexpr auto kElementStart =
    bytesOf<size_t(FileFormat::kElementStart.size())>(FileFormat::kElementStart);
constexpr auto kElementEnd =
    bytesOf<size_t(FileFormat::kElementEnd.size())>(FileFormat::kElementEnd);
constexpr auto kHead = joined<FileFormat::kPropertyOpen.size(), FileFormat::kValueStart.size()>(
    FileFormat::kPropertyOpen, FileFormat::kValueStart);
constexpr auto kBetween = joined<FileFormat::kValueEnd.size(), FileFormat::kNameStart.size()>(
    FileFormat::kValueEnd, FileFormat::kNameStart);
constexpr std::string_view kTail = FileFormat::kPropertyClose;
constexpr qsizetype kHeadSize = qsizetype(kHead.size());

template <typename Piece>
QByteArrayView viewOf(const Piece &piece)
{
    return QByteArrayView(piece.data(), qsizetype(piece.size()));
}

// Whether [p, end) starts with piece (compared with a size known when the program is built).
template <typename Piece>
bool startsWith(const char *p, const char *end, const Piece &piece)
{
    return end - p >= qsizetype(piece.size()) && std::memcmp(p, piece.data(), piece.size()) == 0;
}

// Bytes a written value or name holds as they are, by the writer's own escape rule (the four
// it writes as entities, 0x98 as &#152;, controls as references or "?" are not among them).
// What else the document holds goes to the XML parser.
const std::array<bool, 256> &plainBytes()
{
    static const std::array<bool, 256> plain = [] {
        std::array<bool, 256> table{};
        for (int b = 0; b < 256; ++b)
            table[size_t(b)] = writtenAsItself(char(b));
        return table;
    }();
    return plain;
}

bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
           || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The character of the reference at p ("&" ... ";"), p moved past it; false when it is not a
// reference XML resolves without a document type (the five entities, &#N; and &#xN;).
bool readReference(const char *&p, const char *end, char32_t &character)
{
    constexpr qsizetype kLongest = 10; // "&#1114111;"
    const char *semicolon = static_cast<const char *>(
        std::memchr(p, ';', size_t(qMin<qsizetype>(end - p, kLongest + 1))));
    if (!semicolon)
        return false;
    const QByteArrayView name(p + 1, semicolon - p - 1);
    static constexpr std::pair<QByteArrayView, char32_t> kEntities[] = {
        {"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}, {"apos", U'\''}};
    bool known = false;
    for (const auto &[entity, value] : kEntities) {
        if (name == entity) {
            character = value;
            known = true;
        }
    }
    if (!known) {
        if (name.size() < 2 || name[0] != '#')
            return false;
        const bool hex = name[1] == 'x';
        const QByteArrayView digits = name.sliced(hex ? 2 : 1);
        if (digits.isEmpty())
            return false;
        char32_t code = 0;
        for (const char digit : digits) {
            const int d = digit >= '0' && digit <= '9'          ? digit - '0'
                          : hex && digit >= 'a' && digit <= 'f' ? digit - 'a' + 10
                          : hex && digit >= 'A' && digit <= 'F' ? digit - 'A' + 10
                                                                : -1;
            if (d < 0)
                return false;
            code = code * (hex ? 16 : 10) + char32_t(d);
            if (code > 0x10FFFF)
                return false;
        }
        if (!isXmlCharacter(code))
            return false;
        character = code;
    }
    p = semicolon + 1;
    return true;
}

void appendCharacter(QString &out, char32_t character)
{
    if (character > 0xFFFF) {
        out.append(QChar::highSurrogate(character)).append(QChar::lowSurrogate(character));
        return;
    }
    out.append(QChar(char16_t(character)));
}

// Reads an attribute value from p to its closing quote, p left at the quote; false when it
// holds what the writer never writes. When out is given, the value is appended to it.
// equals: set when the value holds "=".
bool readAttribute(const char *&p, const char *end, QString *out, bool &equals)
{
    const std::array<bool, 256> &plain = plainBytes();
    for (;;) {
        const char *run = p;
        while (p < end && plain[static_cast<unsigned char>(*p)])
            ++p;
        if (p > run) {
            equals = equals || std::memchr(run, '=', size_t(p - run));
            if (out)
                Cp1251::appendDecoded(*out, QByteArrayView(run, p - run));
        }
        if (p >= end || *p != '&')
            return p < end && *p == '"';
        char32_t character = 0;
        if (!readReference(p, end, character))
            return false;
        equals = equals || character == U'=';
        if (out)
            appendCharacter(*out, character);
    }
}

template <typename Piece>
bool skip(const char *&p, const char *end, const Piece &piece)
{
    if (!startsWith(p, end, piece))
        return false;
    p += piece.size();
    return true;
}

// Reads a Property line [p, end) of the written form into name and value (either may be
// null); false when the line is not of that form or its name holds "=".
bool readProperty(const char *p, const char *end, QString *name, QString *value)
{
    bool equals = false;
    if (!skip(p, end, kHead) || !readAttribute(p, end, value, equals))
        return false;
    equals = false;
    if (!skip(p, end, kBetween) || !readAttribute(p, end, name, equals) || equals)
        return false;
    return skip(p, end, kTail) && p == end;
}

// The Property line the writer writes for each line of the shared pool (without tabs), and
// the line's id. Built with the same rules as any line is read by, so an entry holds only what
// readProperty would read the same way. Found by open addressing on a hash of a few of a line's
// bytes (its length, and eight bytes at its value's start, middle and end), then compared
// whole: a line of the document is looked up by a handful of loads, however long it is. The
// entries' bytes stand one after another in one buffer and the places are small, so that the
// table stays in the cache while the document streams past it.
class SharedLineBytes
{
public:
    SharedLineBytes()
    {
        std::vector<std::pair<QByteArray, PropertyList::SharedLineId>> lines;
        const SharedLines &pool = SharedLines::instance();
        for (const QString &line : Templates::wellKnownLines()) {
            QByteArray bytes = writtenForm(FileFormat::nameOf(QStringView(line)),
                                           FileFormat::valueOf(QStringView(line)));
            if (!bytes.isEmpty())
                lines.emplace_back(std::move(bytes), pool.idOf(line));
        }
        size_t places = 16;
        while (places < 4 * lines.size())
            places *= 2;
        m_places.resize(places);
        // Every entry holds the head, the middle and the tail of the form, so the shortest is
        // longer than the head and the eight bytes that hashOf reads after it.
        m_shortest = std::numeric_limits<qsizetype>::max();
        for (const auto &entry : lines)
            m_shortest = std::min(m_shortest, entry.first.size());
        if (m_shortest < kHeadSize + 8)
            qFatal("a well-known Property line shorter than the hash reads");
        m_mask = places - 1;
        for (const auto &[bytes, id] : lines) {
            if (m_written.size() <= id)
                m_written.resize(size_t(id) + 1);
            m_written[id] = {quint32(m_bytes.size()), quint32(bytes.size())};
            const quint64 hash = hashOf(bytes);
            size_t i = size_t(hash) & m_mask;
            while (m_places[i].id >= 0)
                i = (i + 1) & m_mask;
            m_places[i] = {quint32(hash >> 32), quint32(m_bytes.size()), quint32(bytes.size()), id};
            m_bytes.append(bytes);
        }
    }

    // The id of the shared line written as bytes, or -1. bytes starts with the head.
    qint32 find(QByteArrayView bytes) const
    {
        if (bytes.size() < m_shortest) // nor could its hash be read
            return -1;
        const quint64 hash = hashOf(bytes);
        for (size_t i = size_t(hash) & m_mask;; i = (i + 1) & m_mask) {
            const Place &place = m_places[i];
            if (place.id < 0)
                return -1;
            if (place.check == quint32(hash >> 32) && place.size == quint32(bytes.size())
                && std::memcmp(m_bytes.constData() + place.offset + kHeadSize,
                               bytes.data() + kHeadSize, size_t(bytes.size() - kHeadSize))
                       == 0)
                return place.id;
        }
    }

    // The written form of the shared line id (one find() gave).
    QByteArrayView bytesOf(quint32 id) const
    {
        const auto [offset, size] = m_written[id];
        return QByteArrayView(m_bytes.constData() + offset, size);
    }

private:
    struct Place
    {
        quint32 check = 0; // the hash's upper half
        quint32 offset = 0; // of the entry's bytes in m_bytes
        quint32 size = 0;
        qint32 id = -1;
    };

    // Reads eight bytes after the head, in the middle and at the end: bytes is at least as long
    // as the shortest entry (find() sees to it).
    static quint64 hashOf(QByteArrayView bytes)
    {
        const auto word = [&](qsizetype at) {
            quint64 w;
            std::memcpy(&w, bytes.data() + at, sizeof w);
            return w;
        };
        quint64 hash = quint64(bytes.size()) * 0x9E3779B97F4A7C15ull;
        for (const qsizetype at : {kHeadSize, bytes.size() / 2, bytes.size() - 8}) {
            hash = (hash ^ word(at)) * 0xFF51AFD7ED558CCDull;
            hash ^= hash >> 29;
        }
        return hash;
    }

    // The line as the writer writes it (without blanks and line break), when the scan reads
    // it back as the same name and value; empty otherwise.
    static QByteArray writtenForm(QStringView name, QStringView value)
    {
        QByteArray bytes = PropertyLine::bytesOf(0, name, value);
        bytes.chop(qsizetype(PropertyLine::LineBreak.size()));
        QString readName;
        QString readValue;
        if (!readProperty(bytes.cbegin(), bytes.cend(), &readName, &readValue)
            || readName != name || readValue != value)
            return {};
        return bytes;
    }

    std::vector<Place> m_places; // a quarter full at most
    size_t m_mask = 0;
    QByteArray m_bytes; // the entries, one after another
    std::vector<std::pair<quint32, quint32>> m_written; // offset and size of each id's entry
    qsizetype m_shortest = 0; // bytes of the shortest entry: a shorter line is none of them
};

const SharedLineBytes &sharedLineBytes()
{
    static const SharedLineBytes lines;
    return lines;
}

// Whether the line [begin, end) (no blanks before, no line break) is a written line, and then
// its kind and, for a shared line, its id in the pool; an OwnProperty line's value is left for
// the caller.
bool writtenLine(const char *begin, const char *end, const SharedLineBytes &shared,
                 Line::Kind &kind, quint32 &sharedId)
{
    const qsizetype size = end - begin;
    if (size == qsizetype(kElementStart.size()) && startsWith(begin, end, kElementStart)) {
        kind = Line::ElementStart;
        return true;
    }
    if (size == qsizetype(kElementEnd.size()) && startsWith(begin, end, kElementEnd)) {
        kind = Line::ElementEnd;
        return true;
    }
    if (!startsWith(begin, end, kHead))
        return false;
    if (const qint32 id = shared.find(QByteArrayView(begin, size)); id >= 0) {
        kind = Line::SharedProperty;
        sharedId = quint32(id);
        return true;
    }
    kind = Line::OwnProperty;
    return readProperty(begin, end, nullptr, nullptr);
}

// Appends the bytes of a written line as the document held them, its line break included.
void appendLineBytes(QByteArray &out, const Scan &scan, const Line &line)
{
    if (line.kind == Line::OwnProperty) {
        const char *begin = scan.ownLines.data() + line.value;
        const char *end = static_cast<const char *>(
            std::memchr(begin, '\n', scan.ownLines.size() - size_t(line.value)));
        out.append(begin, end + 1 - begin);
        return;
    }
    out.append(qsizetype(line.indent), line.spaces ? ' ' : '\t');
    switch (line.kind) {
    case Line::ElementStart: out.append(viewOf(kElementStart)); break;
    case Line::ElementEnd: out.append(viewOf(kElementEnd)); break;
    default: out.append(sharedLineBytes().bytesOf(line.value)); break;
    }
    if (line.carriageReturn)
        out.append('\r');
    out.append('\n');
}

// The blanks before a line's text [begin, end) when they can be kept in a Line: all tabs or
// all spaces, at most 255. False otherwise.
bool keepableIndent(const char *begin, const char *end, Line &line)
{
    const qsizetype indent = end - begin;
    if (indent > 255)
        return false;
    line.indent = quint8(indent);
    line.spaces = indent > 0 && *begin == ' ';
    for (const char *p = begin; p < end; ++p) {
        if (*p != *begin)
            return false;
    }
    return true;
}

} // namespace

// Builds the scan line by line: the runs of written lines as stand-ins, everything else as it
// is. A line that a piece cuts short waits in m_partial for the rest.
class Scanner::Lines
{
public:
    // Room for the lines of a document the writer made of that size (its lines are about 60
    // bytes, a tag's own ones about a tenth of it), so that the scan of such a document takes
    // its room at once. Not more: the command's address space is limited
    // (Platform::limitMemoryToAvailable), and room reserved counts there though never written.
    // A document of shorter lines grows the room as it goes.
    explicit Lines(qint64 sizeHint)
    {
        m_scan.lines.reserve(size_t(sizeHint / 48));
        m_scan.ownLines.reserve(size_t(sizeHint / 10));
    }

    void add(QByteArrayView piece)
    {
        const char *at = piece.data();
        const char *end = at + piece.size();
        if (!m_partial.isEmpty()) {
            const char *lineBreak = static_cast<const char *>(std::memchr(at, '\n', size_t(end - at)));
            if (!lineBreak) {
                m_partial.append(at, end - at);
                return;
            }
            m_partial.append(at, lineBreak + 1 - at);
            line(m_partial.constData(), m_partial.constData() + m_partial.size());
            m_partial.clear();
            at = lineBreak + 1;
        }
        while (at < end) {
            const char *lineBreak = static_cast<const char *>(std::memchr(at, '\n', size_t(end - at)));
            if (!lineBreak) {
                m_partial.append(at, end - at);
                return;
            }
            line(at, lineBreak + 1);
            at = lineBreak + 1;
        }
    }

    Scan finish()
    {
        if (!m_partial.isEmpty()) // the last line, without a break
            passOn(m_partial.constData(), m_partial.constData() + m_partial.size());
        endRun();
        return std::move(m_scan);
    }

private:
    // A whole line [begin, end), its LF included.
    void line(const char *begin, const char *end)
    {
        const char *contentEnd = end - 1;
        Line written{0, Line::ElementStart};
        if (contentEnd > begin && contentEnd[-1] == '\r') {
            --contentEnd;
            written.carriageReturn = true;
        }
        const char *text = begin;
        while (text < contentEnd && (*text == '\t' || *text == ' '))
            ++text;
        if (!writtenLine(text, contentEnd, m_shared, written.kind, written.value)
            || (written.kind == Line::ElementEnd && m_unclosed.empty())
            || !keptWhole(begin, text, written)) {
            passOn(begin, end);
            return;
        }
        if (written.kind == Line::OwnProperty) {
            written.value = quint32(m_scan.ownLines.size());
            m_scan.ownLines.insert(m_scan.ownLines.end(), begin, end);
        }
        take(written);
    }

    // Whether the scan can give the line back as it was: an own line by its offset in
    // ownLines (which a document of up to 4 GiB never passes), any other by its blanks.
    bool keptWhole(const char *begin, const char *text, Line &line) const
    {
        if (line.kind == Line::OwnProperty)
            return m_scan.ownLines.size() <= size_t(std::numeric_limits<quint32>::max());
        return keepableIndent(begin, text, line);
    }

    void take(const Line &line)
    {
        if (!m_inRun) {
            m_inRun = true;
            m_runStart = qsizetype(m_scan.lines.size());
        }
        if (line.kind == Line::ElementStart)
            m_unclosed.push_back(qsizetype(m_scan.lines.size()));
        else if (line.kind == Line::ElementEnd)
            m_unclosed.pop_back();
        m_scan.lines.push_back(line);
    }

    // A line for the parser as it is. Only such lines can hold the stand-in's start: a written
    // line holds one "<", at its start, before a letter or "/".
    void passOn(const char *begin, const char *end)
    {
        endRun();
        if (std::string_view(begin, size_t(end - begin)).find(m_standInStart) != std::string_view::npos)
            m_scan.holdsStandIn = true;
        m_scan.parserText.append(begin, end - begin);
    }

    // The run's lines go to the parser as stand-ins, split at the Element starts whose ends
    // are not in the run: those go as they were.
    void endRun()
    {
        if (!m_inRun)
            return;
        m_inRun = false;
        std::pmr::vector<Line> &lines = m_scan.lines;
        qsizetype kept = m_runStart;
        qsizetype segment = m_runStart;
        size_t nextUnclosed = 0;
        for (qsizetype i = m_runStart; i < qsizetype(lines.size()); ++i) {
            if (nextUnclosed < m_unclosed.size() && m_unclosed[nextUnclosed] == i) {
                ++nextUnclosed;
                endSegment(segment, kept);
                appendLineBytes(m_scan.parserText, m_scan, lines[size_t(i)]);
                segment = kept;
                continue;
            }
            lines[size_t(kept++)] = lines[size_t(i)];
        }
        endSegment(segment, kept);
        lines.resize(size_t(kept));
        m_unclosed.clear();
    }

    void endSegment(qsizetype begin, qsizetype end)
    {
        if (end == begin)
            return;
        m_scan.standIns.push_back(m_scan.parserText.size());
        m_scan.parserText.append(kStandIn.data(), kStandIn.size());
        m_scan.runEnds.push_back(end);
    }

    const SharedLineBytes &m_shared = sharedLineBytes();
    const std::string m_standInStart = std::string("<") + kStandInName;
    Scan m_scan;
    QByteArray m_partial;
    bool m_inRun = false;
    qsizetype m_runStart = 0;
    std::vector<qsizetype> m_unclosed; // the run's Element starts without their end so far
};

Scanner::Scanner(qint64 sizeHint) : m_lines(std::make_unique<Lines>(sizeHint)) {}

Scanner::~Scanner() = default;

void Scanner::add(QByteArrayView piece)
{
    m_lines->add(piece);
}

Scan Scanner::finish()
{
    return m_lines->finish();
}

QByteArrayView DocumentBytes::next(qsizetype most)
{
    m_piece.resize(0);
    const QByteArray &text = m_scan.parserText;
    while (m_piece.size() < most && m_at < text.size()) {
        const qsizetype standIn = m_run < m_scan.standIns.size() ? m_scan.standIns[m_run] : text.size();
        if (m_at < standIn) {
            const qsizetype take = qMin(standIn - m_at, most - m_piece.size());
            m_piece.append(text.constData() + m_at, take);
            m_at += take;
            continue;
        }
        // The run's lines in place of its stand-in.
        if (m_line < 0)
            m_line = m_run == 0 ? 0 : m_scan.runEnds[m_run - 1];
        const qsizetype end = m_scan.runEnds[m_run];
        while (m_line < end && m_piece.size() < most)
            appendLineBytes(m_piece, m_scan, m_scan.lines[size_t(m_line++)]);
        if (m_line == end) {
            m_line = -1;
            m_at += kStandIn.size();
            ++m_run;
        }
    }
    return m_piece;
}

namespace {

// The OwnProperty line at offset of the scan's own lines, without its blanks and line break.
QByteArrayView ownLineAt(const Scan &scan, quint32 offset)
{
    const char *begin = scan.ownLines.data() + offset;
    const char *end = static_cast<const char *>(
        std::memchr(begin, '\n', scan.ownLines.size() - size_t(offset)));
    if (end > begin && end[-1] == '\r')
        --end;
    while (begin < end && (*begin == '\t' || *begin == ' '))
        ++begin;
    return QByteArrayView(begin, end - begin);
}

// The attribute's bytes from p up to its closing quote (a line the scan took has one), p left
// past it.
QByteArrayView attributeAt(const char *&p, const char *end)
{
    const char *quote = static_cast<const char *>(std::memchr(p, '"', size_t(end - p)));
    const QByteArrayView bytes(p, quote - p);
    p = quote + 1;
    return bytes;
}

} // namespace

bool plainOwnProperty(const Scan &scan, quint32 offset, QByteArrayView &name,
                      QByteArrayView &value)
{
    const QByteArrayView line = ownLineAt(scan, offset);
    const char *p = line.data() + kHeadSize;
    const char *end = line.data() + line.size();
    value = attributeAt(p, end);
    static_assert(kBetween[0] == '"');
    p += kBetween.size() - 1; // past the rest of what stands between, its quote taken
    name = attributeAt(p, end);
    return !value.contains('&') && !name.contains('&');
}

void decodeOwnProperty(const Scan &scan, quint32 offset, QString &name, QString &value)
{
    const QByteArrayView line = ownLineAt(scan, offset);
    const char *begin = line.data();
    const char *end = begin + line.size();
    // Emptied keeping their room (clear() would give it back): the caller reuses them line
    // after line.
    name.resize(0);
    value.resize(0);
    readProperty(begin, end, &name, &value);
}

} // namespace ConfigLineScan
