#include "io/TextFile.h"

#include "format/Cp1251.h"
#include "model/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

namespace TextFile {

namespace {

struct ByteOrderMark
{
    QByteArrayView bytes;
    QStringConverter::Encoding encoding;
};

constexpr ByteOrderMark kByteOrderMarks[] = {
    {"\xEF\xBB\xBF", QStringConverter::Utf8},
    {"\xFF\xFE", QStringConverter::Utf16LE},
    {"\xFE\xFF", QStringConverter::Utf16BE},
};

// The mark the bytes start with, or null.
const ByteOrderMark *markOf(QByteArrayView bytes)
{
    for (const ByteOrderMark &mark : kByteOrderMarks) {
        if (bytes.startsWith(mark.bytes))
            return &mark;
    }
    return nullptr;
}

// Decodes what follows the byte-order mark. Only that one mark is skipped: a second U+FEFF
// is text, so the decoder must not drop it as it would drop a mark of its own.
QString decodeAfterMark(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless
                                         | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

[[noreturn]] void refuseTooLarge(const QString &path, qint64 maxBytes)
{
    constexpr qint64 kGiB = qint64(1) << 30;
    const QString limit = maxBytes % kGiB == 0 ? QStringLiteral("%1 ГиБ").arg(maxBytes / kGiB)
                                               : QStringLiteral("%1 байт").arg(maxBytes);
    throw FileError::cannotOpen(path, QStringLiteral("файл больше ") + limit);
}

} // namespace

QString decode(QByteArrayView bytes)
{
    const ByteOrderMark *mark = markOf(bytes);
    if (!mark) {
        const qsizetype nul = bytes.indexOf('\0');
        return Cp1251::decode(nul < 0 ? bytes : bytes.first(nul));
    }
    QString text = decodeAfterMark(bytes.sliced(mark->bytes.size()), mark->encoding);
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

namespace {

// The line breaks of one piece of text, in turn: next(p) is the first CR or LF in [p, end),
// or end.
template <typename Char>
class BreakFinder
{
public:
    explicit BreakFinder(const Char *end) : m_end(end) {}
    const Char *next(const Char *p) const
    {
        for (; p < m_end; ++p) {
            const auto c = std::make_unsigned_t<Char>(*p);
            if (c <= u'\r' && (c == u'\r' || c == u'\n'))
                break;
        }
        return p;
    }

private:
    const Char *m_end;
};

// For bytes (every map without a byte-order mark) memchr finds each kind of break: the next
// CR and the next LF are each kept until the walk has passed them, so no byte is looked at
// twice for one kind, whichever breaks a file uses.
template <>
class BreakFinder<char>
{
public:
    explicit BreakFinder(const char *end) : m_end(end) {}
    const char *next(const char *p)
    {
        if (!m_cr || m_cr < p)
            m_cr = find(p, '\r');
        if (!m_lf || m_lf < p)
            m_lf = find(p, '\n');
        return std::min(m_cr, m_lf);
    }

private:
    const char *find(const char *p, char c) const
    {
        const void *at = std::memchr(p, c, size_t(m_end - p));
        return at ? static_cast<const char *>(at) : m_end;
    }

    const char *m_end;
    const char *m_cr = nullptr; // the next CR, or end; null until looked for
    const char *m_lf = nullptr;
};

// Walks the lines of a text that comes in pieces, at CR, LF and CR LF, and hands each line on
// as one run of units: straight from the piece when the line lies within it, else
// from a buffer that collects its parts. A CR that ends one piece pairs with an LF that
// starts the next.
template <typename Char, typename HandOn>
class LineSplitter
{
public:
    explicit LineSplitter(HandOn handOn) : m_handOn(std::move(handOn)) {}

    void piece(const Char *p, const Char *end)
    {
        if (m_afterCr && p < end && *p == Char('\n'))
            ++p;
        m_afterCr = false;
        BreakFinder<Char> breaks(end);
        while (p < end) {
            const Char *lineEnd = breaks.next(p);
            if (lineEnd == end) {
                m_kept.insert(m_kept.end(), p, end);
                return;
            }
            if (m_kept.empty()) {
                m_handOn(p, lineEnd);
            } else {
                m_kept.insert(m_kept.end(), p, lineEnd);
                handOnKept();
            }
            if (*lineEnd == Char('\r')) {
                if (lineEnd + 1 == end)
                    m_afterCr = true;
                else if (lineEnd[1] == Char('\n'))
                    ++lineEnd;
            }
            p = lineEnd + 1;
        }
    }
    // Text after the last break is the last line; a break at the very end opens none.
    void finish()
    {
        if (!m_kept.empty())
            handOnKept();
    }

private:
    void handOnKept()
    {
        m_handOn(m_kept.data(), m_kept.data() + m_kept.size());
        m_kept.clear(); // keeps the capacity
    }

    HandOn m_handOn;
    std::vector<Char> m_kept;
    bool m_afterCr = false;
};

// The lines of the chunks; chunks that are not const are given back as the walk passes them.
template <typename Chunks, typename HandOn>
void splitChunks(Chunks &chunks, HandOn handOn)
{
    LineSplitter<char, HandOn> splitter(std::move(handOn));
    for (auto &chunk : chunks) {
        splitter.piece(chunk.constData(), chunk.constData() + chunk.size());
        if constexpr (!std::is_const_v<Chunks>)
            chunk.release();
    }
    splitter.finish();
}

void splitText(QStringView text, const Lines::Visit &visit)
{
    const auto handOn = [&](const char16_t *from, const char16_t *to) { visit(QStringView(from, to)); };
    LineSplitter<char16_t, decltype(handOn)> splitter(handOn);
    splitter.piece(text.utf16(), text.utf16() + text.size());
    splitter.finish();
}

// The first bytes of the chunks, up to count.
QByteArray headOf(const std::vector<ByteChunk> &chunks, qsizetype count)
{
    QByteArray head;
    for (const ByteChunk &chunk : chunks) {
        head.append(chunk.view().first(qMin(chunk.size(), count - head.size())));
        if (head.size() == count)
            break;
    }
    return head;
}

// The line that a character right after the text would stand on: the text's last line, or
// the one after it when the text is empty or ends with a break.
qsizetype lineAfter(qsizetype lineCount, bool endsWithBreak)
{
    return lineCount + (lineCount == 0 || endsWithBreak ? 1 : 0);
}

bool isBreak(char16_t c)
{
    return c == u'\r' || c == u'\n';
}

qsizetype lineAfter(QStringView text)
{
    qsizetype lines = 0;
    splitText(text, [&](QStringView) { ++lines; });
    return lineAfter(lines, !text.isEmpty() && isBreak(text.back().unicode()));
}

qsizetype lineAfter(const std::vector<ByteChunk> &chunks)
{
    qsizetype lines = 0;
    splitChunks(chunks, [&](const char *, const char *) { ++lines; });
    const auto last = std::find_if(chunks.rbegin(), chunks.rend(),
                                   [](const ByteChunk &chunk) { return chunk.size() > 0; });
    return lineAfter(lines, last != chunks.rend() && isBreak(char16_t(last->view().back())));
}

// The bytes of ASCII at the start of bytes, looked at a word at a time.
qsizetype asciiPrefix(QByteArrayView bytes)
{
    constexpr quint64 kHighBits = 0x8080808080808080u;
    qsizetype i = 0;
    for (quint64 word; i + qsizetype(sizeof word) <= bytes.size(); i += qsizetype(sizeof word)) {
        std::memcpy(&word, bytes.data() + i, sizeof word);
        if (word & kHighBits)
            break;
    }
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    return i;
}

// Whether bytes given a piece at a time are valid UTF-8 holding more than ASCII. The bytes up
// to the first beyond ASCII are only scanned for it; from there on Qt's validator takes each
// piece, and a character split between two pieces is put together and checked on its own. A
// Windows-1251 text fails at its first Russian letters, and nothing more is looked at.
class Utf8Check
{
public:
    void piece(QByteArrayView bytes)
    {
        if (!m_valid)
            return;
        if (!m_beyondAscii) {
            bytes = bytes.sliced(asciiPrefix(bytes));
            if (bytes.isEmpty())
                return;
            m_beyondAscii = true;
        }
        bytes = completeSplit(bytes);
        const qsizetype split = splitCharacterStart(bytes);
        m_valid = m_valid && bytes.first(split).isValidUtf8();
        m_split.append(bytes.sliced(split));
    }

    bool isUtf8BeyondAscii() const { return m_valid && m_beyondAscii && m_split.isEmpty(); }

private:
    // The bytes a character takes by its first byte (a byte that starts none is found out by
    // the validator).
    static qsizetype lengthOf(unsigned char first)
    {
        return first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
    }

    // Where a character that bytes end in the middle of starts; the size when none does.
    static qsizetype splitCharacterStart(QByteArrayView bytes)
    {
        for (qsizetype back = 1; back <= qMin<qsizetype>(3, bytes.size()); ++back) {
            const auto b = static_cast<unsigned char>(bytes[bytes.size() - back]);
            if ((b & 0xC0) == 0x80)
                continue; // a continuation byte: the start is further back
            return b >= 0xC0 && lengthOf(b) > back ? bytes.size() - back : bytes.size();
        }
        return bytes.size();
    }

    // Completes the character the last piece ended in with the first bytes of this one;
    // gives back the rest.
    QByteArrayView completeSplit(QByteArrayView bytes)
    {
        if (m_split.isEmpty())
            return bytes;
        const qsizetype missing = lengthOf(static_cast<unsigned char>(m_split[0])) - m_split.size();
        const qsizetype taken = qMin(missing, bytes.size());
        m_split.append(bytes.first(taken));
        if (taken == missing) {
            m_valid = QByteArrayView(m_split).isValidUtf8();
            m_split.clear();
        }
        return bytes.sliced(taken);
    }

    bool m_valid = true;
    bool m_beyondAscii = false;
    QByteArray m_split; // the start of a character that the last piece ended in the middle of
};

// How many of a file's first bytes tell whether it looks like UTF-16 without a mark.
constexpr qsizetype kUtf16HeadBytes = 256;

// Zeros at one kind of place only (odd or even), two or more and at a quarter of the pairs
// or more: the high bytes of the Latin characters in UTF-16 (a Russian letter's is 04). A
// Windows-1251 text with a NUL has one zero, and other bytes have zeros at both kinds.
Lookalike utf16Lookalike(QByteArrayView head)
{
    const qsizetype pairs = head.size() / 2;
    std::array<qsizetype, 2> zeros = {0, 0}; // at even places, at odd places
    for (qsizetype i = 0; i < 2 * pairs; ++i) {
        if (head[i] == 0)
            ++zeros[size_t(i % 2)];
    }
    const auto onlyAt = [&](size_t place) {
        return zeros[1 - place] == 0 && zeros[place] >= 2 && 4 * zeros[place] >= pairs;
    };
    if (onlyAt(1))
        return Lookalike::Utf16LE;
    if (onlyAt(0))
        return Lookalike::Utf16BE;
    return Lookalike::None;
}

// The text after the mark up to its first NUL; end tells where that NUL stood.
QString decodeMarked(QByteArrayView bytes, const ByteOrderMark &mark, TextEnd &end)
{
    const QByteArrayView body = bytes.sliced(mark.bytes.size());
    QString text = decodeAfterMark(body, mark.encoding);
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0) {
        // A zero byte is U+0000 in UTF-8 and nothing else; a UTF-16 unit is two bytes.
        const qsizetype nulByte =
            mark.encoding == QStringConverter::Utf8 ? body.indexOf('\0') : 2 * nul;
        text.truncate(nul);
        end = {lineAfter(text), body.size() - nulByte};
    }
    return text;
}

// Cuts the chunks at their first NUL, which ends the text, telling in end where it stood (total:
// the file's size), and hands utf8 the bytes before it.
void cutAtNul(std::vector<ByteChunk> &chunks, qint64 total, TextEnd &end, Utf8Check &utf8)
{
    qint64 offset = 0;
    for (size_t i = 0; i < chunks.size(); ++i) {
        const QByteArrayView bytes = chunks[i].view();
        const qsizetype nul = bytes.indexOf('\0');
        utf8.piece(nul < 0 ? bytes : bytes.first(nul));
        if (nul >= 0) {
            chunks[i].setSize(nul);
            chunks.erase(chunks.begin() + qsizetype(i) + 1, chunks.end());
            end = {lineAfter(chunks), total - (offset + nul)};
            return;
        }
        offset += bytes.size();
    }
}

} // namespace

QStringList splitLines(QStringView text)
{
    QStringList lines;
    // Room for every line at once: a map of a million lines should not regrow the list.
    lines.reserve(qMax(text.count(u'\n'), text.count(u'\r')) + 1);
    splitText(text, [&](QStringView line) { lines.append(line.toString()); });
    return lines;
}

namespace {

// Opens a file to be read whole, refusing a folder and a file larger than maxBytes by its size.
void openWhole(QFile &file, const QString &path, qint64 maxBytes)
{
    if (QFileInfo(path).isDir())
        throw FileError::cannotOpen(path, QStringLiteral("это папка, а не файл"));
    if (!file.open(QIODevice::ReadOnly))
        throw FileError::cannotOpen(path, file.errorString());
    if (!file.isSequential() && file.size() > maxBytes)
        refuseTooLarge(path, maxBytes);
}

// Reads up to size bytes into data; 0 at the end.
qsizetype readSome(QFile &file, const QString &path, char *data, qsizetype size)
{
    const qint64 got = file.read(data, size);
    if (got < 0)
        throw FileError::cannotOpen(path, file.errorString());
    return qsizetype(got);
}

} // namespace

QByteArray readBytes(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    openWhole(file, path, maxBytes);
    // A file that tells its size is read into room for it and a byte more, so that its end is
    // seen without growing the buffer; a stream grows it a piece at a time.
    QByteArray bytes;
    if (!file.isSequential())
        bytes.reserve(qsizetype(file.size()) + 1);
    constexpr qsizetype kPiece = 1 << 20;
    for (;;) {
        const qsizetype at = bytes.size();
        const qsizetype room = bytes.capacity() > at ? bytes.capacity() - at : kPiece;
        bytes.resize(at + qsizetype(qMin<qint64>(room, maxBytes + 1 - at)));
        const qsizetype got = readSome(file, path, bytes.data() + at, bytes.size() - at);
        bytes.resize(at + got);
        if (bytes.size() > maxBytes) // a stream, or a file that grew while it was read
            refuseTooLarge(path, maxBytes);
        if (got == 0)
            return bytes;
    }
}

void readPieces(const QString &path, const PieceVisit &visit, qint64 maxBytes)
{
    QFile file(path);
    openWhole(file, path, maxBytes);
    constexpr qsizetype kPiece = 1 << 20; // one buffer, filled again and again
    const auto buffer = std::make_unique_for_overwrite<char[]>(size_t(kPiece));
    for (qint64 total = 0;;) {
        const qsizetype got = readSome(file, path, buffer.get(), kPiece);
        total += got;
        if (total > maxBytes) // a stream, or a file that grew while it was read
            refuseTooLarge(path, maxBytes);
        if (got == 0)
            return;
        visit(QByteArrayView(buffer.get(), got));
    }
}

Lines Lines::read(const QString &path, qsizetype chunkSize)
{
    QFile file(path);
    if (QFileInfo(path).isDir())
        throw FileError::cannotOpen(path, QStringLiteral("это папка, а не файл"));
    if (!file.open(QIODevice::ReadOnly))
        throw FileError::cannotOpen(path, file.errorString());
    return read(file, path, kMaxReadBytes, chunkSize);
}

// A regular file is refused by its size before anything is read; a stream (pipe, FIFO,
// device) tells no size and is refused once it has given more than maxBytes.
Lines Lines::read(QFile &file, const QString &shownPath, qint64 maxBytes, qsizetype chunkSize)
{
    if (!file.isSequential() && file.size() > maxBytes)
        refuseTooLarge(shownPath, maxBytes);
    // A file's chunks are no larger than what is left of it (and a byte more, so that its end
    // is seen): a small map takes no large page. Past the size the file told (it grew, or it
    // tells none, as some system files do) chunks are full again.
    const qint64 expected = file.isSequential() ? -1 : file.size() - file.pos();
    Lines lines;
    qint64 total = 0;
    for (bool atEnd = false; !atEnd;) {
        const qsizetype capacity = expected < 0 || total > expected
            ? chunkSize
            : qsizetype(qBound<qint64>(1, expected - total + 1, chunkSize));
        ByteChunk chunk(capacity);
        qsizetype filled = 0;
        while (filled < capacity) {
            const qint64 got = file.read(chunk.data() + filled, capacity - filled);
            if (got < 0)
                throw FileError::cannotOpen(shownPath, file.errorString());
            if (got == 0) {
                atEnd = true;
                break;
            }
            filled += qsizetype(got);
        }
        total += filled;
        if (total > maxBytes) // a stream, or a file that grew while it was read
            refuseTooLarge(shownPath, maxBytes);
        if (filled == 0)
            break;
        chunk.setSize(filled);
        lines.m_chunks.push_back(std::move(chunk));
    }
    const QByteArray head = headOf(lines.m_chunks, kUtf16HeadBytes);
    if (const ByteOrderMark *mark = markOf(head)) {
        QByteArray bytes;
        for (ByteChunk &chunk : std::exchange(lines.m_chunks, {}))
            bytes.append(chunk.view());
        lines.m_hasMark = true;
        lines.m_decoded = decodeMarked(bytes, *mark, lines.m_end);
        return lines;
    }
    // A NUL ends the text: the rest of the file is never looked at.
    Utf8Check utf8;
    cutAtNul(lines.m_chunks, total, lines.m_end, utf8);
    if (lines.m_end.line > 0)
        lines.m_lookalike = utf16Lookalike(head);
    if (lines.m_lookalike == Lookalike::None && utf8.isUtf8BeyondAscii())
        lines.m_lookalike = Lookalike::Utf8;
    return lines;
}

void Lines::forEach(const Visit &visit) const
{
    CompactText::Decoder decode;
    forEachStored([&](CompactTextView line) { visit(decode(line)); });
}

template <typename Self>
void Lines::walkStored(Self &lines, const StoredVisit &visit)
{
    if (lines.m_hasMark) {
        splitText(lines.m_decoded, [&](QStringView line) { visit(line); });
        return;
    }
    splitChunks(lines.m_chunks, [&](const char *from, const char *to) {
        visit(CompactTextView::fromCp1251(from, to - from));
    });
}

void Lines::forEachStored(const StoredVisit &visit) const
{
    walkStored(*this, visit);
}

void Lines::consume(const StoredVisit &visit)
{
    walkStored(*this, visit);
    m_decoded = QString();
    m_chunks.clear();
}

} // namespace TextFile
