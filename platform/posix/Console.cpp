// platform/Console.h on POSIX systems.
#include "platform/Console.h"

#include <fcntl.h>
#include <unistd.h>

namespace Platform {

namespace {

bool isClosed(int descriptor)
{
    return ::fcntl(descriptor, F_GETFD) == -1;
}

// Opens device as the lowest free descriptor, which for a closed standard stream is its own.
void standIn(int descriptor, const char *device, int flags)
{
    const int opened = ::open(device, flags | O_CLOEXEC);
    if (opened >= 0 && opened != descriptor) {
        ::dup2(opened, descriptor);
        ::close(opened);
    }
}

} // namespace

bool standInIfClosed(StandardStream stream)
{
    const int descriptor = int(stream);
    if (!isClosed(descriptor))
        return false;
    if (stream == StandardStream::Input)
        standIn(descriptor, "/dev/null", O_RDONLY);
    else if (stream == StandardStream::Output && ::access("/dev/full", W_OK) == 0)
        standIn(descriptor, "/dev/full", O_WRONLY);
    else
        standIn(descriptor, "/dev/null", O_WRONLY);
    return true;
}

int descriptorOf(FILE *stream)
{
    return fileno(stream);
}

void useBinaryMode(FILE *)
{
}

ConsoleWrite consoleOf(FILE *)
{
    return {};
}

std::optional<QString> consoleFailure()
{
    return std::nullopt;
}

void attachParentConsole()
{
}

} // namespace Platform
