#include "model/Cp1251FileWriter.h"

#include "model/Cp1251.h"
#include "model/Errors.h"
#include "model/FileReplacement.h"
#include "model/WindowsFiles.h"

#include <QFile>
#include <QFileInfo>

#ifdef __linux__
#include <fcntl.h>
#endif
#ifdef Q_OS_WIN
#include <io.h>
#endif

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// A target that exists and is not a regular file or a folder: a device, a FIFO or a socket
// (a symbolic link is taken for what it points to).
// On Windows the devices (NUL, CON, COM1) have names in every folder and no file information
// of their own: the system is asked what the name opens.
bool isStreamTarget(const QString &path)
{
#ifdef Q_OS_WIN
    return WindowsFiles::isDeviceOrPipe(path);
#else
    const QFileInfo target(path);
    return target.exists() && !target.isFile() && !target.isDir();
#endif
}

} // namespace

// One block at a time written by a thread of its own. The block's memory belongs to the
// caller, who leaves it unchanged until wait() has returned.
class Cp1251FileWriter::BackgroundWrites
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

Cp1251FileWriter::Cp1251FileWriter(const QString &path, qsizetype bufferSize)
    : m_path(path)
    , m_buffer(qMax<qsizetype>(bufferSize, 1), Qt::Uninitialized)
{
    if (QFileInfo(path).isDir())
        throw FileError::cannotCreate(path, QStringLiteral("это папка, а не файл"));
    if (!isStreamTarget(path)) {
        m_replacement = std::make_unique<FileReplacement>(path, path);
        m_file = &m_replacement->file();
        return;
    }
    m_stream = std::make_unique<QFile>(path);
    m_file = m_stream.get();
#ifdef Q_OS_WIN
    quint32 error = 0;
    const int fd = WindowsFiles::openStreamForWriting(path, error);
    if (fd < 0)
        throw FileError::cannotCreate(path, WindowsFiles::systemReason(error));
    if (!m_stream->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        _close(fd);
        fail();
    }
#else
    // Should the node vanish before the open, no regular file takes its place.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered | QIODevice::ExistingOnly))
        fail();
#endif
}

Cp1251FileWriter::Cp1251FileWriter(QFile &file, const QString &shownPath, qsizetype bufferSize)
    : m_path(shownPath)
    , m_file(&file)
    , m_buffer(qMax<qsizetype>(bufferSize, 1), Qt::Uninitialized)
{
}

Cp1251FileWriter::~Cp1251FileWriter() = default;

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
    finishBehind();
    writeThrough(QByteArrayView(m_buffer.constData(), m_used));
    m_used = 0;
}

void Cp1251FileWriter::writeThrough(QByteArrayView bytes)
{
    if (!writeAll(bytes))
        fail();
}

bool Cp1251FileWriter::writeAll(QByteArrayView bytes)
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

// Whatever the writer holds goes first, so the bytes keep their order.
void Cp1251FileWriter::writeBytesBehind(QByteArrayView cp1251)
{
    flush();
    if (!m_behind && !m_withoutThread) {
        try {
            m_behind = std::make_unique<BackgroundWrites>(
                [this](QByteArrayView block) { return writeBlock(block); });
        } catch (const std::system_error &) {
            // No thread to be had (a limit on processes or memory): the save goes on without.
            m_withoutThread = true;
        }
    }
    if (m_withoutThread) {
        if (!writeBlock(cp1251))
            fail();
        return;
    }
    m_behind->start(cp1251);
}

bool Cp1251FileWriter::writeBlock(QByteArrayView block)
{
    const qint64 start = m_written;
    if (!writeAll(block))
        return false;
    startWriteback(start, block.size());
    return true;
}

// Asks the system to start putting the bytes just written on the disk, without waiting for
// it: the disk then works while the rest of the document is composed, and the sync that makes
// a large save durable at commit finds little left to do. Only a file to be replaced at
// commit: a stream has no disk behind it. Advice only, so its failure is no failure.
void Cp1251FileWriter::startWriteback(qint64 start, qsizetype bytes)
{
#ifdef __linux__
    if (m_replacement)
        sync_file_range(m_file->handle(), start, bytes, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(start);
    Q_UNUSED(bytes);
#endif
}

void Cp1251FileWriter::settle() noexcept
{
    if (m_behind)
        m_behind->wait();
}

// Waits for the block being written behind; its failure is this call's.
void Cp1251FileWriter::finishBehind()
{
    if (m_behind && !m_behind->wait())
        fail();
}

void Cp1251FileWriter::fail()
{
    const QString reason = m_file->errorString();
    if (m_replacement)
        m_replacement->cancel();
    throw FileError::cannotCreate(m_path, reason);
}
