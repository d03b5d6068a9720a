#include "model/TextFile.h"

#include "model/Cp1251.h"
#include "model/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cstring>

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

// A stream (pipe, FIFO, device) tells no size: it is read in chunks until it ends, and
// refused once it has given more than the limit.
QByteArray readStreamLimited(QFile &file, const QString &path, qint64 maxBytes)
{
    constexpr qsizetype kChunk = 1 << 20;
    QByteArray bytes;
    for (;;) {
        const qsizetype used = bytes.size();
        bytes.resize(used + kChunk); // grows the capacity geometrically
        const qint64 got = file.read(bytes.data() + used, kChunk);
        if (got < 0)
            throw FileError::cannotOpen(path, file.errorString());
        bytes.resize(used + got);
        if (got == 0)
            return bytes;
        if (bytes.size() > maxBytes)
            refuseTooLarge(path, maxBytes);
    }
}

// The whole content of an open file, refused when it is larger than maxBytes: a regular file
// by its size, before anything is read.
QByteArray readAllLimited(QFile &file, const QString &path, qint64 maxBytes)
{
    if (file.isSequential())
        return readStreamLimited(file, path, maxBytes);
    if (file.size() > maxBytes)
        refuseTooLarge(path, maxBytes);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError::cannotOpen(path, file.errorString());
    if (bytes.size() > maxBytes) // the file grew while it was read
        refuseTooLarge(path, maxBytes);
    return bytes;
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

QStringList splitLines(QStringView text)
{
    QStringList lines;
    // Room for every line at once: a map of a million lines should not regrow the list.
    lines.reserve(qMax(text.count(u'\n'), text.count(u'\r')) + 1);
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.sliced(start, i - start).toString());
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(text.sliced(start).toString());
    return lines;
}

QStringList readLines(const QString &path)
{
    QFile file(path);
    if (QFileInfo(path).isDir())
        throw FileError::cannotOpen(path, QStringLiteral("это папка, а не файл"));
    if (!file.open(QIODevice::ReadOnly))
        throw FileError::cannotOpen(path, file.errorString());
    return readLines(file, path);
}

QStringList readLines(QFile &file, const QString &shownPath, qint64 maxBytes)
{
    QByteArray bytes = readAllLimited(file, shownPath, maxBytes);
    QString text = decode(bytes);
    bytes = QByteArray(); // the raw bytes are not needed once decoded
    return splitLines(text);
}

} // namespace TextFile

namespace {

// A target that exists and is not a regular file or a folder: a device, a FIFO or a socket
// (a symbolic link is taken for what it points to).
bool isStreamTarget(const QString &path)
{
    const QFileInfo target(path);
    return target.exists() && !target.isFile() && !target.isDir();
}

} // namespace

Cp1251FileWriter::Cp1251FileWriter(const QString &path, qsizetype bufferSize)
    : m_path(path)
    , m_buffer(qMax<qsizetype>(bufferSize, 1), Qt::Uninitialized)
{
    if (QFileInfo(path).isDir())
        throw FileError::cannotCreate(path, QStringLiteral("это папка, а не файл"));
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
    if (isStreamTarget(path)) {
        m_opened = std::make_unique<QFile>(path);
        // Should the node vanish before the open, no regular file takes its place.
        mode |= QIODevice::ExistingOnly;
    } else {
        auto replacement = std::make_unique<QSaveFile>(path);
        m_replacement = replacement.get();
        m_opened = std::move(replacement);
    }
    m_file = m_opened.get();
    if (!m_file->open(mode))
        fail();
}

Cp1251FileWriter::Cp1251FileWriter(QFile &file, const QString &shownPath, qsizetype bufferSize)
    : m_path(shownPath)
    , m_file(&file)
    , m_buffer(qMax<qsizetype>(bufferSize, 1), Qt::Uninitialized)
{
}

void Cp1251FileWriter::writeLine(QStringView line)
{
    m_encoded.resize(0); // keeps the capacity
    Cp1251::appendEncoded(m_encoded, line);
    writeEncodedLine(m_encoded);
}

void Cp1251FileWriter::writeEncodedLine(QByteArrayView cp1251)
{
    const qsizetype size = cp1251.size();
    if (m_used + size + 2 < m_buffer.size()) { // the usual case: the line fits as a whole
        char *at = m_buffer.data() + m_used;
        std::memcpy(at, cp1251.data(), size_t(size));
        at[size] = '\r';
        at[size + 1] = '\n';
        m_used += size + 2;
        return;
    }
    append(cp1251);
    append(QByteArrayView("\r\n", 2));
}

void Cp1251FileWriter::commit()
{
    flush();
    if (m_replacement) {
        if (!m_replacement->commit())
            fail();
        return;
    }
    // A stream is complete once the system has taken every byte; closing it lets a reader
    // at the other end of a FIFO see the end.
    if (!m_file->flush())
        fail();
    if (m_opened) {
        m_file->close();
        if (m_file->error() != QFileDevice::NoError)
            fail();
    }
}

// Copies into the buffer by hand: QByteArray::append costs more than the copy itself for the
// short lines that make up a document.
void Cp1251FileWriter::append(QByteArrayView bytes)
{
    const qsizetype capacity = m_buffer.size();
    while (!bytes.isEmpty()) {
        const qsizetype chunk = qMin(bytes.size(), capacity - m_used);
        std::memcpy(m_buffer.data() + m_used, bytes.data(), size_t(chunk));
        m_used += chunk;
        bytes = bytes.sliced(chunk);
        if (m_used == capacity)
            flush();
    }
}

// A short write (the disk filled up, the file size limit was reached) is not an error for
// QFile and leaves its error text empty; writing the rest again makes the system say why.
void Cp1251FileWriter::flush()
{
    const char *data = m_buffer.constData();
    qsizetype left = m_used;
    while (left > 0) {
        const qint64 written = m_file->write(data, left);
        if (written <= 0)
            fail();
        data += written;
        left -= qsizetype(written);
    }
    m_used = 0;
}

void Cp1251FileWriter::fail()
{
    const QString reason = m_file->errorString();
    if (m_replacement)
        m_replacement->cancelWriting();
    throw FileError::cannotCreate(m_path, reason);
}
