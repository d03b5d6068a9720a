// Preloaded into a map2qcf process by tst_savefaults (LD_PRELOAD) to make system calls fail
// that cannot be made to fail for real in a test: M2Q_FAILING_CALLS lists them, separated by
// commas, among "fdatasync", "fsync" (EIO: a disk that lost the data) and "pthread_create"
// (EAGAIN: no thread to be had). A call not listed goes to the system as usual.
// M2Q_FREE_BYTES, a number, makes every file system report that much room left to the
// process (fstatvfs), as a disk nearly full would.
#include <dlfcn.h>
#include <pthread.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool listed(const char *call)
{
    const char *calls = std::getenv("M2Q_FAILING_CALLS");
    if (!calls)
        return false;
    const size_t length = std::strlen(call);
    for (const char *at = std::strstr(calls, call); at; at = std::strstr(at + 1, call)) {
        const bool starts = at == calls || at[-1] == ',';
        const bool ends = at[length] == '\0' || at[length] == ',';
        if (starts && ends)
            return true;
    }
    return false;
}

template <typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The room a file system reports, made M2Q_FREE_BYTES where that is set.
template <typename Room>
void reportFreeBytes(Room &room)
{
    const char *freeBytes = std::getenv("M2Q_FREE_BYTES");
    if (!freeBytes || room.f_frsize == 0)
        return;
    const unsigned long long bytes = std::strtoull(freeBytes, nullptr, 10);
    room.f_bavail = bytes / room.f_frsize;
    room.f_bfree = room.f_bavail;
    // A size that is no whole number of blocks: blocks of one byte.
    if (bytes % room.f_frsize != 0) {
        room.f_frsize = 1;
        room.f_bavail = bytes;
        room.f_bfree = bytes;
    }
}

} // namespace

extern "C" {

int fdatasync(int fd)
{
    if (listed("fdatasync")) {
        errno = EIO;
        return -1;
    }
    return next<int (*)(int)>("fdatasync")(fd);
}

int fsync(int fd)
{
    if (listed("fsync")) {
        errno = EIO;
        return -1;
    }
    return next<int (*)(int)>("fsync")(fd);
}

int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*start)(void *),
                   void *argument)
{
    if (listed("pthread_create"))
        return EAGAIN;
    using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    return next<Create>("pthread_create")(thread, attributes, start, argument);
}

int fstatvfs(int fd, struct statvfs *room)
{
    const int result = next<int (*)(int, struct statvfs *)>("fstatvfs")(fd, room);
    if (result == 0)
        reportFreeBytes(*room);
    return result;
}

int fstatvfs64(int fd, struct statvfs64 *room)
{
    const int result = next<int (*)(int, struct statvfs64 *)>("fstatvfs64")(fd, room);
    if (result == 0)
        reportFreeBytes(*room);
    return result;
}

} // extern "C"
