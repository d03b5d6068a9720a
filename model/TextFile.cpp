#include "model/TextFile.h"

#include "model/Cp1251.h"
#include "model/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace TextFile {

namespace {

bool startsWith(QByteArrayView bytes, std::initializer_list<unsigned char> mark)
{
    if (bytes.size() < qsizetype(mark.size()))
        return false;
    qsizetype i = 0;
    for (const unsigned char m : mark) {
        if (static_cast<unsigned char>(bytes[i++]) != m)
            return false;
    }
    return true;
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
    QString text;
    if (startsWith(bytes, {0xEF, 0xBB, 0xBF})) {
        text = decodeAfterMark(bytes.sliced(3), QStringConverter::Utf8);
    } else if (startsWith(bytes, {0xFF, 0xFE})) {
        text = decodeAfterMark(bytes.sliced(2), QStringConverter::Utf16LE);
    } else if (startsWith(bytes, {0xFE, 0xFF})) {
        text = decodeAfterMark(bytes.sliced(2), QStringConverter::Utf16BE);
    } else {
        const qsizetype nul = bytes.indexOf('\0');
        return Cp1251::decode(nul < 0 ? bytes : bytes.first(nul));
    }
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

// The first bytes of the chunks, as many as a byte-order mark takes.
QByteArray headOf(const std::vector<ByteChunk> &chunks)
{
    QByteArray head;
    for (const ByteChunk &chunk : chunks) {
        head.append(chunk.view().first(qMin<qsizetype>(chunk.size(), 3 - head.size())));
        if (head.size() == 3)
            break;
    }
    return head;
}

bool hasByteOrderMark(QByteArrayView head)
{
    return head.startsWith("\xEF\xBB\xBF") || head.startsWith("\xFF\xFE")
           || head.startsWith("\xFE\xFF");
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

QStringList readLines(const QString &path)
{
    QStringList lines;
    Lines::read(path).forEach([&](QStringView line) { lines.append(line.toString()); });
    return lines;
}

QStringList readLines(QFile &file, const QString &shownPath, qint64 maxBytes)
{
    QStringList lines;
    Lines::read(file, shownPath, maxBytes).forEach(
        [&](QStringView line) { lines.append(line.toString()); });
    return lines;
}

QByteArray readBytes(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    if (QFileInfo(path).isDir())
        throw FileError::cannotOpen(path, QStringLiteral("это папка, а не файл"));
    if (!file.open(QIODevice::ReadOnly))
        throw FileError::cannotOpen(path, file.errorString());
    if (!file.isSequential() && file.size() > maxBytes)
        refuseTooLarge(path, maxBytes);
    // A file that tells its size is read into room for it and a byte more, so that its end is
    // seen without growing the buffer; a stream grows it a piece at a time.
    QByteArray bytes;
    if (!file.isSequential())
        bytes.reserve(qsizetype(file.size()) + 1);
    constexpr qsizetype kPiece = 1 << 20;
    for (;;) {
        const qsizetype at = bytes.size();
        const qsizetype room = bytes.capacity() > at ? bytes.capacity() - at : kPiece;
        const qsizetype piece = qsizetype(qMin<qint64>(room, maxBytes + 1 - at));
        bytes.resize(at + piece);
        const qint64 got = file.read(bytes.data() + at, piece);
        if (got < 0)
            throw FileError::cannotOpen(path, file.errorString());
        bytes.resize(at + qsizetype(got));
        if (bytes.size() > maxBytes) // a stream, or a file that grew while it was read
            refuseTooLarge(path, maxBytes);
        if (got == 0)
            return bytes;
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
    if (hasByteOrderMark(headOf(lines.m_chunks))) {
        QByteArray bytes;
        for (ByteChunk &chunk : std::exchange(lines.m_chunks, {}))
            bytes.append(chunk.view());
        lines.m_hasMark = true;
        lines.m_decoded = decode(bytes);
        return lines;
    }
    // A NUL ends the text: the rest of the file is never looked at.
    for (size_t i = 0; i < lines.m_chunks.size(); ++i) {
        const qsizetype nul = lines.m_chunks[i].view().indexOf('\0');
        if (nul >= 0) {
            lines.m_chunks[i].setSize(nul);
            lines.m_chunks.erase(lines.m_chunks.begin() + qsizetype(i) + 1, lines.m_chunks.end());
            break;
        }
    }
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
