#include "import/ConfigLineScan.h"

#include "model/Cp1251.h"
#include "model/FileFormat.h"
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

QByteArray ascii(QStringView text)
{
    return Cp1251::encode(text);
}

QByteArray ascii(std::string_view bytes)
{
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// The pieces of the written lines, in bytes.
struct Pieces
{
    QByteArray elementStart = ascii(FileFormat::kElementStart);
    QByteArray elementEnd = ascii(FileFormat::kElementEnd);
    QByteArray head = ascii(FileFormat::kPropertyOpen) + ascii(FileFormat::kValueStart);
    QByteArray between = ascii(FileFormat::kValueEnd) + ascii(FileFormat::kNameStart);
    QByteArray tail = ascii(FileFormat::kPropertyClose);
};

const Pieces &pieces()
{
    static const Pieces bytes;
    return bytes;
}

// Bytes a written value or name holds as they are: every byte from the space on, but for the
// four the writer always writes as references (& < > ") and 0x98, which it writes as &#152;
// (standard Windows-1251 has no character there). What else the document holds goes to the
// XML parser.
constexpr std::array<bool, 256> kPlainBytes = [] {
    std::array<bool, 256> plain{};
    for (int b = 0x20; b < 0x100; ++b)
        plain[size_t(b)] = b != '&' && b != '<' && b != '>' && b != '"' && b != 0x98;
    return plain;
}();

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
    for (;;) {
        const char *run = p;
        while (p < end && kPlainBytes[static_cast<unsigned char>(*p)])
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

bool skip(const char *&p, const char *end, const QByteArray &piece)
{
    if (end - p < piece.size() || std::memcmp(p, piece.constData(), size_t(piece.size())) != 0)
        return false;
    p += piece.size();
    return true;
}

// Reads a Property line [p, end) of the written form into name and value (either may be
// null); false when the line is not of that form or its name holds "=".
bool readProperty(const char *p, const char *end, QString *name, QString *value)
{
    const Pieces &form = pieces();
    bool equals = false;
    if (!skip(p, end, form.head) || !readAttribute(p, end, value, equals))
        return false;
    equals = false;
    if (!skip(p, end, form.between) || !readAttribute(p, end, name, equals) || equals)
        return false;
    return skip(p, end, form.tail) && p == end;
}

// The Property line the writer writes for each line of the shared pool (without tabs), and
// the line's id. Built with the same rules as any line is read by, so an entry holds only what
// readProperty would read the same way. Found by open addressing on a hash of a few of a line's
// bytes (its length, and eight bytes at its value's start, middle and end), then compared
// whole: a line of the document is looked up by a handful of loads, however long it is.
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
        if (m_shortest < pieces().head.size() + 8)
            qFatal("a well-known Property line shorter than the hash reads");
        m_mask = places - 1;
        for (auto &[bytes, id] : lines) {
            size_t i = hashOf(bytes) & m_mask;
            while (m_places[i].id >= 0)
                i = (i + 1) & m_mask;
            m_places[i] = {std::move(bytes), id};
        }
    }

    // The id of the shared line written as bytes, or -1.
    qint32 find(QByteArrayView bytes) const
    {
        if (bytes.size() < m_shortest) // nor could its hash be read
            return -1;
        for (size_t i = hashOf(bytes) & m_mask;; i = (i + 1) & m_mask) {
            const Place &place = m_places[i];
            if (place.id < 0)
                return -1;
            if (place.bytes.size() == bytes.size()
                && std::memcmp(place.bytes.constData(), bytes.data(), size_t(bytes.size())) == 0)
                return place.id;
        }
    }

private:
    struct Place
    {
        QByteArray bytes;
        qint32 id = -1;
    };

    // Reads eight bytes after the head, in the middle and at the end: bytes is at least as long
    // as the shortest entry (find() sees to it).
    static size_t hashOf(QByteArrayView bytes)
    {
        const auto word = [&](qsizetype at) {
            quint64 w;
            std::memcpy(&w, bytes.data() + at, sizeof w);
            return w;
        };
        quint64 hash = quint64(bytes.size()) * 0x9E3779B97F4A7C15ull;
        for (const qsizetype at : {pieces().head.size(), bytes.size() / 2, bytes.size() - 8}) {
            hash = (hash ^ word(at)) * 0xFF51AFD7ED558CCDull;
            hash ^= hash >> 29;
        }
        return size_t(hash);
    }

    // The line in the written form, the four special characters as entities; empty for a line
    // with any other character that is not plain.
    static QByteArray writtenForm(QStringView name, QStringView value)
    {
        const Pieces &form = pieces();
        QByteArray bytes = form.head;
        if (!appendEscaped(bytes, value))
            return {};
        bytes += form.between;
        if (!appendEscaped(bytes, name))
            return {};
        return bytes + form.tail;
    }

    static bool appendEscaped(QByteArray &out, QStringView text)
    {
        for (const QChar c : text) {
            switch (c.unicode()) {
            case u'&': out += "&amp;"; continue;
            case u'<': out += "&lt;"; continue;
            case u'>': out += "&gt;"; continue;
            case u'"': out += "&quot;"; continue;
            default: break;
            }
            const QByteArray byte = Cp1251::encode(QStringView(&c, 1));
            if (byte.size() != 1 || !kPlainBytes[static_cast<unsigned char>(byte[0])]
                || Cp1251::toUnicode(byte[0]) != c.unicode())
                return false;
            out += byte;
        }
        return true;
    }

    std::vector<Place> m_places; // a quarter full at most
    size_t m_mask = 0;
    qsizetype m_shortest = 0; // bytes of the shortest entry: a shorter line is none of them
};

const SharedLineBytes &sharedLineBytes()
{
    static const SharedLineBytes lines;
    return lines;
}

// The line [begin, end) (no line break) as a written line, if it is one; an OwnProperty line's
// value is left for the caller.
std::optional<Line> writtenLine(const char *begin, const char *end)
{
    while (begin < end && (*begin == '\t' || *begin == ' '))
        ++begin;
    const qsizetype size = end - begin;
    const Pieces &form = pieces();
    if (size == form.elementStart.size() && QByteArrayView(begin, size) == form.elementStart)
        return Line{0, Line::ElementStart};
    if (size == form.elementEnd.size() && QByteArrayView(begin, size) == form.elementEnd)
        return Line{0, Line::ElementEnd};
    if (size < form.head.size() || std::memcmp(begin, form.head.constData(), size_t(form.head.size())))
        return std::nullopt;
    if (const qint32 shared = sharedLineBytes().find(QByteArrayView(begin, size)); shared >= 0)
        return Line{quint32(shared), Line::SharedProperty};
    if (!readProperty(begin, end, nullptr, nullptr))
        return std::nullopt;
    return Line{0, Line::OwnProperty};
}

} // namespace

// Builds the scan line by line: the runs of written lines as stand-ins, everything else as it
// is. A line that a piece cuts short waits in m_partial for the rest.
class Scanner::Lines
{
public:
    // Room for as many lines as a document of that size can have of the written ones (they are
    // a dozen bytes and more), and for a tenth of it as own lines: memory reserved and never
    // written is never taken from the system.
    explicit Lines(qint64 sizeHint)
    {
        m_scan.lines.reserve(size_t(sizeHint / 12));
        m_scan.ownLines.reserve(qsizetype(sizeHint / 10));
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

    std::optional<Scan> finish()
    {
        if (!m_partial.isEmpty()) // the last line, without a break
            passOn(m_partial.constData(), m_partial.constData() + m_partial.size());
        endRun();
        if (m_holdsStandIn || m_scan.ownLines.size() > qsizetype(std::numeric_limits<quint32>::max()))
            return std::nullopt;
        return std::move(m_scan);
    }

private:
    // A whole line [begin, end), its LF included.
    void line(const char *begin, const char *end)
    {
        const char *contentEnd = end - 1;
        if (contentEnd > begin && contentEnd[-1] == '\r')
            --contentEnd;
        std::optional<Line> written = writtenLine(begin, contentEnd);
        if (!written || (written->kind == Line::ElementEnd && m_unclosed.empty())) {
            passOn(begin, end);
            return;
        }
        if (written->kind == Line::OwnProperty) {
            written->value = quint32(m_scan.ownLines.size());
            m_scan.ownLines.append(begin, end - begin);
        }
        take(*written);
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
            m_holdsStandIn = true;
        m_scan.parserText.append(begin, end - begin);
    }

    // The run's lines go to the parser as stand-ins, split at the Element starts whose ends
    // are not in the run: those go as they are.
    void endRun()
    {
        if (!m_inRun)
            return;
        m_inRun = false;
        std::vector<Line> &lines = m_scan.lines;
        qsizetype kept = m_runStart;
        qsizetype segment = m_runStart;
        size_t nextUnclosed = 0;
        for (qsizetype i = m_runStart; i < qsizetype(lines.size()); ++i) {
            if (nextUnclosed < m_unclosed.size() && m_unclosed[nextUnclosed] == i) {
                ++nextUnclosed;
                endSegment(segment, kept);
                m_scan.parserText.append(pieces().elementStart).append('\n');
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
        m_scan.parserText.append(kStandIn.data(), kStandIn.size());
        m_scan.runEnds.push_back(end);
    }

    const std::string m_standInStart = std::string("<") + kStandInName;
    bool m_holdsStandIn = false;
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

std::optional<Scan> Scanner::finish()
{
    return m_lines->finish();
}

void decodeOwnProperty(const Scan &scan, quint32 offset, QString &name, QString &value)
{
    const char *begin = scan.ownLines.constData() + offset;
    const char *end = static_cast<const char *>(
        std::memchr(begin, '\n', size_t(scan.ownLines.size() - qsizetype(offset))));
    if (end > begin && end[-1] == '\r')
        --end;
    while (begin < end && (*begin == '\t' || *begin == ' '))
        ++begin;
    name.clear();
    value.clear();
    readProperty(begin, end, &name, &value);
}

} // namespace ConfigLineScan
