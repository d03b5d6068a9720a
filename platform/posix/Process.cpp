// platform/Process.h on POSIX systems.
#include "platform/Process.h"

#include <QFile>
#include <QtGlobal>

#include <csignal>

#include <sys/resource.h>

namespace Platform {

namespace {

// The address sanitizer reserves terabytes of address space it never fills: no limit there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

} // namespace

void letWritesFailPastFileSizeLimit()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

void letWritesFailOnClosedPipes()
{
    std::signal(SIGPIPE, SIG_IGN);
}

namespace {

// The value in kB of a "Name:  N kB" line of a /proc file; 0 when there is none.
quint64 kilobytesOf(const QByteArray &text, QByteArrayView name)
{
    qsizetype at = text.indexOf(name);
    if (at < 0)
        return 0;
    at += name.size();
    const qsizetype end = text.indexOf('\n', at);
    return text.mid(at, end < 0 ? -1 : end - at).replace("kB", "").trimmed().toULongLong();
}

// The whole of a /proc file, or nothing where there is none (a system without /proc).
QByteArray procFile(const char *path)
{
    QFile file(QString::fromLatin1(path));
    // A /proc file tells no size: read until its end.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void limitMemoryToAvailable()
{
    if (kAddressSanitizer)
        return;
    const QByteArray memory = procFile("/proc/meminfo");
    const quint64 available = kilobytesOf(memory, "MemAvailable:") + kilobytesOf(memory, "SwapFree:");
    const quint64 taken = kilobytesOf(procFile("/proc/self/status"), "VmSize:");
    if (available == 0 || taken == 0)
        return;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0)
        return;
    const rlim_t budget = rlim_t(taken + available) * 1024;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= budget)
        return;
    limit.rlim_cur = budget;
    setrlimit(RLIMIT_AS, &limit); // a failure leaves the command as it was
}

} // namespace Platform
