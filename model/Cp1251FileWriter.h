#pragma once

#include <QFile>
#include <QString>
#include <QStringView>

#include <memory>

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
