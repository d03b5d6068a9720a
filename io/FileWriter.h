#pragma once

#include <QFile>
#include <QString>
#include <QStringView>

#include <cstring>
#include <memory>
#include <optional>

// Streams bytes into a file through buffers of its own. Every failure throws FileError naming
// the target.
//
// The caller composes in place: room(size) gives at least size bytes at the end of what is
// written, commit(end) says where the written ones end. A full buffer goes to the system on a
// thread of the writer's own while the next is filled; two buffers take turns, starting small
// and doubling with each block handed on (a small file takes little memory, a large one soon
// goes in large blocks). Should no thread be had (a limit on processes or memory), the blocks
// are written in the calling thread.
//
// A regular file, or a path where nothing is yet, is written through a new file in its folder
// that replaces it only when finish() has put it on the disk (FileReplacement); a writer
// destroyed without finish() leaves the target as it was and removes the new file. A symbolic
// link is followed to its file and stays a link; a loop of links is refused.
//
// A target that exists and is not a regular file (a character or block device, a FIFO, a
// socket) would be destroyed by a rename: it is opened and written in place as a stream, as
// cp does, and what reached it before a failure stays there. The same holds for a file
// already open for writing (the standard output).
class FileReplacement;

class FileWriter
{
public:
    // The largest block: each hand-over to the writer's thread costs a wake-up.
    static constexpr qsizetype kBlockSize = 1 << 20;
    static constexpr qsizetype kFirstBlockSize = 1 << 14;

    explicit FileWriter(const QString &path, qsizetype blockSize = kBlockSize);
    // Writes into file, which must be open for writing; shownPath names it in messages.
    FileWriter(QFile &file, const QString &shownPath, qsizetype blockSize = kBlockSize);
    ~FileWriter();
    FileWriter(const FileWriter &) = delete;
    FileWriter &operator=(const FileWriter &) = delete;

    // Room for size bytes at the end; the caller writes into it, then calls commit() with the
    // end of what it wrote. A size beyond the block size gets a buffer of its own size.
    char *room(qsizetype size)
    {
        if (size > m_capacity - m_used) [[unlikely]]
            makeRoom(size);
        return m_data + m_used;
    }
    void commit(const char *end) { m_used = end - m_data; }

    // Bytes as they are, after what is written.
    void put(QByteArrayView bytes)
    {
        if (bytes.size() <= m_capacity - m_used) [[likely]] {
            if (!bytes.isEmpty())
                std::memcpy(m_data + m_used, bytes.data(), size_t(bytes.size()));
            m_used += bytes.size();
            return;
        }
        putInPieces(bytes);
    }

    // The room the disk has left for a new file that replaces a regular one (or takes a new
    // name); none for a stream, which takes what it can, or where the system does not say.
    std::optional<qint64> freeBytes();
    // Refuses a file of bytes bytes that the disk has no room for (FileReplacement), before a
    // byte is written; nothing for a stream.
    void requireRoom(qint64 bytes);

    // Writes what is left and makes the file what was written: a replaced file is then on the
    // disk under its name, a stream has taken every byte.
    void finish();

private:
    class BackgroundWrites;
    struct Buffer
    {
        std::unique_ptr<char[]> bytes;
        qsizetype capacity = 0;
    };

    void putInPieces(QByteArrayView bytes);
    void makeRoom(qsizetype size);
    void handOn();
    void writeOrStart(QByteArrayView block);
    void useBuffer(qsizetype capacity);
    bool writeAll(QByteArrayView bytes);
    bool writeBlock(QByteArrayView block);
    void startWriteback(qint64 start, qsizetype bytes);
    void finishBehind();
    [[noreturn]] void fail();

    QString m_path;
    std::unique_ptr<QFile> m_stream; // a device, FIFO or socket this writer opened itself
    std::unique_ptr<FileReplacement> m_replacement; // the new file that replaces the target
    QFileDevice *m_file = nullptr; // where the bytes go
    qsizetype m_blockSize;
    Buffer m_buffers[2]; // the one being filled and the one the thread may be writing
    int m_current = 0;
    char *m_data = nullptr; // the current buffer's bytes, filled up to m_used
    qsizetype m_capacity = 0;
    qsizetype m_used = 0;
    qint64 m_written = 0; // bytes the system has taken so far
    bool m_withoutThread = false; // no thread could be started: blocks are written in place
    // Last, so that it stops (and lets go of the file and the buffers) before the rest.
    std::unique_ptr<BackgroundWrites> m_behind; // started by the first block handed on
};
