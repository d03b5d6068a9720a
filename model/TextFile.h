#pragma once

#include "model/CompactText.h"
#include "model/LargePages.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// Text files as the program reads and writes them.
//
// Reading: a byte-order mark EF BB BF, FF FE or FE FF selects UTF-8, UTF-16 LE or UTF-16 BE
// and is skipped; without one the bytes are Windows-1251. A NUL character ends the text.
// Lines end at CR, LF or CR LF; a break at the very end starts no further line.
//
// Writing: Windows-1251, CR LF after every line, no byte-order mark (see Cp1251FileWriter).
namespace TextFile {

// The largest file that is read: a map of a million variables is about 60 MB, and a file
// beyond this (or a stream without end, such as a device) would only exhaust the memory.
inline constexpr qint64 kMaxReadBytes = qint64(1) << 30;

QString decode(QByteArrayView bytes);
QStringList splitLines(QStringView text);

// Reads and splits a whole file; throws FileError naming the file and the system's reason.
// A file larger than kMaxReadBytes is refused with FileError: a regular file before anything
// is read, a stream (pipe, FIFO, device) as soon as more has arrived.
QStringList readLines(const QString &path);
// The same for a file already open for reading, such as the standard input; shownPath names
// it in messages. maxBytes replaces the limit (tests check its edges with small files).
QStringList readLines(QFile &file, const QString &shownPath, qint64 maxBytes = kMaxReadBytes);

// The file's bytes as they are, for a reader of its own format (the configuration reader);
// same failures and size limit as readLines.
QByteArray readBytes(const QString &path, qint64 maxBytes = kMaxReadBytes);

// A text file read whole and kept as it came, its lines decoded one at a time as they are
// visited: a map of a million lines is held as its bytes, not as a million strings. A file in
// Windows-1251 (no byte-order mark) stays in chunks of bytes that a consuming walk gives back
// as it passes them; a file with a mark is decoded whole.
class Lines
{
public:
    using Visit = std::function<void(QStringView line)>;
    // A large page: the bytes of a big map fill fresh memory with a fault every chunk.
    static constexpr qsizetype kDefaultChunkSize = LargePageMemory::kLargePage;

    // Reads the whole file as readLines does (same failures and size limit).
    static Lines read(const QString &path, qsizetype chunkSize = kDefaultChunkSize);
    static Lines read(QFile &file, const QString &shownPath, qint64 maxBytes = kMaxReadBytes,
                      qsizetype chunkSize = kDefaultChunkSize);

    // Calls visit for every line from the first to the last; a line is valid during its call.
    void forEach(const Visit &visit) const;
    // The same with each line as the file holds it: the bytes of a Windows-1251 file are not
    // decoded, for a reader that looks at few of the lines closely.
    using StoredVisit = std::function<void(CompactTextView line)>;
    void forEachStored(const StoredVisit &visit) const;

    // forEachStored, giving back the text's memory as it goes; the lines are gone afterwards.
    void consume(const StoredVisit &visit);

private:
    // The walk of forEachStored and of consume: a Lines that is not const gives its chunks
    // back as the walk passes them.
    template <typename Self>
    static void walkStored(Self &lines, const StoredVisit &visit);

    std::vector<ByteChunk> m_chunks; // Windows-1251, up to the first NUL
    bool m_hasMark = false;
    QString m_decoded; // the text of a file with a byte-order mark
};

} // namespace TextFile

// Streams lines into a file in Windows-1251 through a buffer. Every failure throws FileError
// naming the target.
//
// A regular file, or a path where nothing is yet, is written through a new file in its folder
// that replaces it only when commit() has put it on the disk (FileReplacement); a writer
// destroyed without commit leaves the target as it was and removes the new file. A symbolic
// link is followed to its file and stays a link; a loop of links is refused.
//
// A target that exists and is not a regular file (a character or block device, a FIFO, a
// socket) would be destroyed by a rename: it is opened and written in place as a stream, as
// cp does, and what reached it before a failure stays there. The same holds for a file
// already open for writing (the standard output).
class FileReplacement;

class Cp1251FileWriter
{
public:
    static constexpr qsizetype kDefaultBufferSize = 1 << 18;

    explicit Cp1251FileWriter(const QString &path, qsizetype bufferSize = kDefaultBufferSize);
    // Writes into file, which must be open for writing; shownPath names it in messages.
    Cp1251FileWriter(QFile &file, const QString &shownPath,
                     qsizetype bufferSize = kDefaultBufferSize);
    ~Cp1251FileWriter();

    void writeLine(QStringView line);
    // Writes a block of bytes already in Windows-1251 as they are, line breaks included, after
    // what the writer holds. The system writes it on a thread of the writer's own while the
    // caller composes the next block, so the caller leaves it unchanged until its next
    // writeBytesBehind, settle() or commit(). A failure is reported by the next call that
    // writes to the file, at the latest by commit(). When the system cannot start the thread
    // (out of resources), the block is written before the call returns.
    void writeBytesBehind(QByteArrayView cp1251);
    // Waits until no block given to writeBytesBehind is in use any more; never throws (a
    // failure is kept for the next call).
    void settle() noexcept;
    void commit();

private:
    class BackgroundWrites;

    // Writes bytes already in Windows-1251, then CR LF.
    void writeEncodedLine(QByteArrayView cp1251);

    void append(QByteArrayView bytes);
    void flush();
    void writeThrough(QByteArrayView bytes);
    bool writeAll(QByteArrayView bytes);
    bool writeBlock(QByteArrayView block);
    void startWriteback(qint64 start, qsizetype bytes);
    void finishBehind();
    [[noreturn]] void fail();

    QString m_path;
    std::unique_ptr<QFile> m_stream; // a device, FIFO or socket this writer opened itself
    std::unique_ptr<FileReplacement> m_replacement; // the new file that replaces the target
    QFileDevice *m_file = nullptr; // where the bytes go
    QByteArray m_buffer; // filled up to m_used, flushed when full
    qsizetype m_used = 0;
    QByteArray m_encoded; // one line's bytes on its way into the buffer
    qint64 m_written = 0; // bytes the system has taken so far
    bool m_withoutThread = false; // no thread could be started: blocks are written in place
    // Last, so that it stops (and lets go of the file and the caller's block) before the rest.
    std::unique_ptr<BackgroundWrites> m_behind; // started by the first writeBytesBehind
};
