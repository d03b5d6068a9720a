#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <QStringList>

// Text files as the program reads and writes them.
//
// Reading: a byte-order mark EF BB BF, FF FE or FE FF selects UTF-8, UTF-16 LE or UTF-16 BE
// and is skipped; without one the bytes are Windows-1251. A NUL character ends the text.
// Lines end at CR, LF or CR LF; a break at the very end starts no further line.
//
// Writing: Windows-1251, CR LF after every line, no byte-order mark, through a temporary
// file in the target's folder that replaces the target only once it is complete.
namespace TextFile {

QString decode(QByteArrayView bytes);
QStringList splitLines(QStringView text);

// Reads and splits a whole file; throws FileError naming the file and the system's reason.
QStringList readLines(const QString &path);

} // namespace TextFile

// Streams lines into a file in Windows-1251 through a buffer. Nothing reaches the target path
// until commit() succeeds; a writer destroyed without commit leaves the target as it was and
// removes its temporary file. Every failure throws FileError naming the target file.
class Cp1251FileWriter
{
public:
    explicit Cp1251FileWriter(const QString &path, qsizetype bufferSize = 1 << 18);

    void writeLine(QStringView line);
    // Writes bytes already in Windows-1251, then CR LF.
    void writeEncodedLine(QByteArrayView cp1251);
    void commit();

private:
    void append(QByteArrayView bytes);
    void flush();
    [[noreturn]] void fail();

    QString m_path;
    QSaveFile m_file;
    QByteArray m_buffer; // filled up to m_used, flushed when full
    qsizetype m_used = 0;
    QByteArray m_encoded; // one line's bytes on its way into the buffer
};
