#pragma once

// Files that are not regular files, made inside a test's own folder: FIFOs with a reader at
// the other end, device nodes, sockets. POSIX only; callers skip elsewhere.

#include <QtGlobal>

#ifdef Q_OS_UNIX

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

// What is at path, a symbolic link not followed: "fifo", "character device", "socket",
// "link", "file", "folder", "other" or "missing".
inline QString fileKind(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("missing");
    switch (info.st_mode & S_IFMT) {
    case S_IFIFO: return QStringLiteral("fifo");
    case S_IFCHR: return QStringLiteral("character device");
    case S_IFSOCK: return QStringLiteral("socket");
    case S_IFLNK: return QStringLiteral("link");
    case S_IFREG: return QStringLiteral("file");
    case S_IFDIR: return QStringLiteral("folder");
    default: return QStringLiteral("other");
    }
}

inline bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// A character device node with the given numbers (1,3 behaves as the null device, 1,7 as the
// full one), usable for writing. False where device nodes may not be made or opened
// (no privilege, a container's device rules).
inline bool makeCharacterDevice(const QString &path, unsigned major, unsigned minor)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mknod(name.constData(), S_IFCHR | 0600, makedev(major, minor)) != 0)
        return false;
    const int fd = ::open(name.constData(), O_WRONLY);
    if (fd < 0) {
        ::unlink(name.constData());
        return false;
    }
    ::close(fd);
    return true;
}

// A socket bound to path that nobody accepts on; it lives as long as this object.
class BoundSocket
{
public:
    explicit BoundSocket(const QString &path) : m_fd(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        const QByteArray name = QFile::encodeName(path);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (m_fd < 0 || size_t(name.size()) >= sizeof(address.sun_path))
            return;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        m_bound = ::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    }
    ~BoundSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    BoundSocket(const BoundSocket &) = delete;
    BoundSocket &operator=(const BoundSocket &) = delete;
    bool isBound() const { return m_bound; }

private:
    int m_fd;
    bool m_bound = false;
};

// Reads a FIFO on a thread of its own, as the program at its other end would. The FIFO is
// opened at once, without waiting for a writer, so a writer's open succeeds and the reader
// keeps hold of this very FIFO even if something replaces the path meanwhile. Its end is not
// passed on to the processes a test starts: a writer among them would otherwise hold
// a reader of its own, and never see this one leave.
class FifoReader
{
public:
    // How long the reader stays.
    enum class Stay {
        ToTheEnd,
        ForOneRead, // closes its end after the first bytes, as `head -c 1` would
    };

    explicit FifoReader(const QString &path, Stay stay = Stay::ToTheEnd)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
        , m_stay(stay)
        , m_thread([this] { readUntilStopped(); })
    {
    }
    ~FifoReader() { finish(); }
    FifoReader(const FifoReader &) = delete;
    FifoReader &operator=(const FifoReader &) = delete;

    // Everything written into the FIFO; call it once the writer is done.
    QByteArray finish()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return m_bytes;
    }

private:
    // Without a writer a read gives 0 at once, also before the first writer came: only once
    // the writer is done (stop) does 0 mean the end.
    void readUntilStopped()
    {
        char chunk[1 << 16];
        while (m_fd >= 0) {
            const bool stopping = m_stop;
            const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
            if (got > 0) {
                m_bytes.append(chunk, got);
                if (m_stay == Stay::ForOneRead) {
                    ::close(m_fd);
                    m_fd = -1;
                }
                continue;
            }
            if (got == 0 && stopping)
                return;
            if (got < 0 && errno != EAGAIN && errno != EINTR)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    int m_fd;
    Stay m_stay;
    QByteArray m_bytes;
    std::atomic<bool> m_stop = false;
    std::thread m_thread; // last: starts once the members it uses exist
};

// Writes bytes into a FIFO on a thread of its own, then closes it, as the program at its
// other end would. Meant for less than a pipe holds (64 KiB on Linux), so that the writer
// never waits for the reader to read.
class FifoWriter
{
public:
    FifoWriter(const QString &path, const QByteArray &bytes)
        : m_path(path), m_bytes(bytes), m_thread([this] {
              QFile fifo(m_path);
              if (fifo.open(QIODevice::WriteOnly))
                  fifo.write(m_bytes);
              m_done = true;
          })
    {
    }
    // A writer still waiting for a reader (nobody opened the FIFO) is let go first: a read
    // end held open until it is done lets its open succeed and takes what it writes.
    ~FifoWriter()
    {
        if (!m_done) {
            const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK);
            while (!m_done)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (fd >= 0)
                ::close(fd);
        }
        m_thread.join();
    }
    FifoWriter(const FifoWriter &) = delete;
    FifoWriter &operator=(const FifoWriter &) = delete;

private:
    QString m_path;
    QByteArray m_bytes;
    std::atomic<bool> m_done = false;
    std::thread m_thread; // last: starts once the members it uses exist
};

#endif // Q_OS_UNIX
