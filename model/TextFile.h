#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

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

// A text file read whole and kept as it came, its lines decoded one at a time as they are
// visited: a map of a million lines is held as its bytes, not as a million strings. A file in
// Windows-1251 (no byte-order mark) stays in chunks of bytes that a consuming walk gives back
// as it passes them; a file with a mark is decoded whole.
class Lines
{
public:
    using Visit = std::function<void(QStringView line)>;
    static constexpr qsizetype kDefaultChunkSize = 1 << 20;

    // Reads the whole file; throws FileError naming the file and the system's reason.
    static Lines read(const QString &path, qsizetype chunkSize = kDefaultChunkSize);

    // Calls visit for every line from the first to the last; a line is valid during its call.
    void forEach(const Visit &visit) const;
    // The same walk, giving back the text's memory as it goes; the lines are gone afterwards.
    void consume(const Visit &visit);

private:
    std::vector<QByteArray> m_chunks; // Windows-1251, up to the first NUL
    bool m_hasMark = false;
    QString m_decoded; // the text of a file with a byte-order mark
};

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
