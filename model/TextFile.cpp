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
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError::cannotOpen(path, file.errorString());
    QString text = decode(bytes);
    bytes = QByteArray(); // the raw bytes are not needed once decoded
    return splitLines(text);
}

} // namespace TextFile

Cp1251FileWriter::Cp1251FileWriter(const QString &path, qsizetype bufferSize)
    : m_path(path)
    , m_file(path)
    , m_buffer(qMax<qsizetype>(bufferSize, 1), Qt::Uninitialized)
{
    if (QFileInfo(path).isDir())
        throw FileError::cannotCreate(path, QStringLiteral("это папка, а не файл"));
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail();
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
    if (!m_file.commit())
        fail();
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
        const qint64 written = m_file.write(data, left);
        if (written <= 0)
            fail();
        data += written;
        left -= qsizetype(written);
    }
    m_used = 0;
}

void Cp1251FileWriter::fail()
{
    const QString reason = m_file.errorString();
    m_file.cancelWriting();
    throw FileError::cannotCreate(m_path, reason);
}
