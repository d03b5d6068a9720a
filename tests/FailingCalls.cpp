// Preloaded into a map2qcf process by tst_savefaults (LD_PRELOAD) to make system calls fail
// that cannot be made to fail for real in a test: M2Q_FAILING_CALLS lists them, separated by
// commas, among "fdatasync", "fsync" (EIO: a disk that lost the data) and "pthread_create"
// (EAGAIN: no thread to be had). A call not listed goes to the system as usual.
#include <dlfcn.h>
#include <pthread.h>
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

} // extern "C"
