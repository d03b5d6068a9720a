#include "io/FileWriter.h"

#include "format/Cp1251.h"
#include "io/FileReplacement.h"
#include "model/Errors.h"
#include "platform/Files.h"

#include <QFile>
#include <QFileInfo>

#include <bit>
#include <condition_variable>
#include <functional>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

// One block at a time written by a thread of its own. The block's memory belongs to the
// writer, which leaves it unchanged until wait() has returned.
class FileWriter::BackgroundWrites
{
public:
    using Write = std::function<bool(QByteArrayView)>;

    explicit BackgroundWrites(Write write)
        : m_write(std::move(write))
        , m_thread([this] { run(); })
    {
    }
    ~BackgroundWrites()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join(); // after a block in progress is written
    }

    // Starts writing block; the previous one must be done (wait()).
    void start(QByteArrayView block)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_block = block;
            m_busy = true;
        }
        m_changed.notify_all();
    }
    // Waits until the last block is written; false when a write has failed.
    bool wait()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_busy; });
        return !m_failed;
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_busy || m_stop; });
            if (!m_busy)
                return;
            const QByteArrayView block = m_block;
            lock.unlock();
            const bool written = !m_failed && m_write(block); // none after a failure
            lock.lock();
            m_failed = m_failed || !written;
            m_busy = false;
            m_changed.notify_all();
        }
    }

    Write m_write;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QByteArrayView m_block;
    bool m_busy = false;
    bool m_stop = false;
    bool m_failed = false;
    std::thread m_thread; // last: starts once the rest is set up
};

FileWriter::FileWriter(const QString &path, qsizetype blockSize)
    : m_path(path)
    , m_blockSize(qMax<qsizetype>(blockSize, 1))
{
    useBuffer(qMin(kFirstBlockSize, m_blockSize));
    if (QFileInfo(path).isDir())
        throw FileError::cannotCreate(path, QStringLiteral("это папка, а не файл"));
    // A device, FIFO or socket would be destroyed by a rename: written in place as a stream.
    if (!Platform::isDeviceOrPipe(path)) {
        m_replacement = std::make_unique<FileReplacement>(path, path);
        m_file = &m_replacement->file();
        return;
    }
    m_stream = std::make_unique<QFile>(path);
    m_file = m_stream.get();
    if (const auto opened = Platform::openStreamForWriting(path, *m_stream); !opened.ok())
        throw FileError::cannotCreate(path, opened.reason());
}

FileWriter::FileWriter(QFile &file, const QString &shownPath, qsizetype blockSize)
    : m_path(shownPath)
    , m_file(&file)
    , m_blockSize(qMax<qsizetype>(blockSize, 1))
{
    useBuffer(qMin(kFirstBlockSize, m_blockSize));
}

FileWriter::~FileWriter() = default;

void FileWriter::putInPieces(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        if (m_used == m_capacity)
            handOn();
        const qsizetype piece = qMin(bytes.size(), m_capacity - m_used);
        std::memcpy(m_data + m_used, bytes.data(), size_t(piece));
        m_used += piece;
        bytes = bytes.sliced(piece);
    }
}

std::optional<qint64> FileWriter::freeBytes()
{
    return m_replacement ? m_replacement->freeBytes() : std::nullopt;
}

void FileWriter::requireRoom(qint64 bytes)
{
    if (m_replacement)
        m_replacement->requireRoom(bytes);
}

void FileWriter::makeRoom(qsizetype size)
{
    handOn();
    if (size > m_capacity) // the buffer is empty, and the thread is not writing it
        useBuffer(qsizetype(std::bit_ceil(quint64(size))));
}

// The buffer being filled goes to the system and the other one takes its place once the
// system is done with it, twice as large as the last up to the block size.
void FileWriter::handOn()
{
    if (m_used == 0)
        return;
    const qsizetype next = qMin(m_blockSize, 2 * m_capacity);
    finishBehind();
    writeOrStart(QByteArrayView(m_data, m_used));
    m_current ^= 1;
    useBuffer(next);
}

void FileWriter::useBuffer(qsizetype capacity)
{
    Buffer &buffer = m_buffers[m_current];
    if (buffer.capacity < capacity)
        buffer = {std::make_unique_for_overwrite<char[]>(size_t(capacity)), capacity};
    m_data = buffer.bytes.get();
    m_capacity = buffer.capacity;
    m_used = 0;
}

// Starts writing the block on the writer's thread, which the first block starts.
void FileWriter::writeOrStart(QByteArrayView block)
{
    if (!m_behind && !m_withoutThread) {
        try {
            m_behind = std::make_unique<BackgroundWrites>(
                [this](QByteArrayView written) { return writeBlock(written); });
        } catch (const std::system_error &) {
            // No thread to be had (a limit on processes or memory): the save goes on without.
            m_withoutThread = true;
        }
    }
    if (m_withoutThread) {
        if (!writeBlock(block))
            fail();
        return;
    }
    m_behind->start(block);
}

// The last block is written in the calling thread: there is nothing left to compose beside it
// (and a file of one block never starts the thread).
void FileWriter::finish()
{
    finishBehind();
    if (!writeBlock(QByteArrayView(m_data, m_used)))
        fail();
    m_used = 0;
    if (m_replacement) {
        m_replacement->commit();
        return;
    }
    // A stream is complete once the system has taken every byte; closing it lets a reader
    // at the other end of a FIFO see the end.
    if (!m_file->flush())
        fail();
    if (m_stream) {
        m_file->close();
        if (m_file->error() != QFileDevice::NoError)
            fail();
    }
}

// A short write (the disk filled up, the file size limit was reached) is not an error for
// QFile and leaves its error text empty; writing the rest again makes the system say why.
bool FileWriter::writeAll(QByteArrayView bytes)
{
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const qint64 written = m_file->write(data, left);
        if (written <= 0)
            return false;
        data += written;
        left -= qsizetype(written);
        m_written += written;
    }
    return true;
}

bool FileWriter::writeBlock(QByteArrayView block)
{
    const qint64 start = m_written;
    if (!writeAll(block))
        return false;
    startWriteback(start, block.size());
    return true;
}

// Asks the system to start putting the bytes just written on the disk, without waiting for
// it: the disk then works while the rest of the document is composed, and the sync that makes
// a large save durable at finish() finds little left to do. Only a file to be replaced: a
// stream has no disk behind it. Advice only, so its failure is no failure.
void FileWriter::startWriteback(qint64 start, qsizetype bytes)
{
    if (m_replacement)
        Platform::startWriteback(*m_file, start, bytes);
}

// Waits for the block being written behind; its failure is this call's.
void FileWriter::finishBehind()
{
    if (m_behind && !m_behind->wait())
        fail();
}

void FileWriter::fail()
{
    const QString reason = m_file->errorString();
    if (m_replacement)
        m_replacement->cancel();
    throw FileError::cannotCreate(m_path, reason);
}
