// platform/Console.h on Windows.
#include "platform/Console.h"

#include "platform/windows/Win32.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace Platform {

namespace {

bool writeToConsole(HANDLE console, QStringView text)
{
    while (!text.isEmpty()) {
        // A console write of more than about 32 KB fails on older Windows: in pieces.
        const qsizetype piece = qMin<qsizetype>(text.size(), 8192);
        DWORD written = 0;
        if (!WriteConsoleW(console, text.utf16(), DWORD(piece), &written, nullptr) ||
            written == 0)
            return false;
        text = text.sliced(qsizetype(written));
    }
    return true;
}

} // namespace

bool standInIfClosed(StandardStream)
{
    return false;
}

int descriptorOf(FILE *stream)
{
    return _fileno(stream);
}

void useBinaryMode(FILE *stream)
{
    _setmode(_fileno(stream), _O_BINARY);
}

// Only a console has a console mode: a file or a pipe has none.
ConsoleWrite consoleOf(FILE *stream)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
        return {};
    return [handle](QStringView text) { return writeToConsole(handle, text); };
}

std::optional<QString> consoleFailure()
{
    return WindowsFiles::systemReason(GetLastError());
}

void attachParentConsole()
{
    if (GetStdHandle(STD_OUTPUT_HANDLE) == nullptr && AttachConsole(ATTACH_PARENT_PROCESS))
        std::freopen("CONOUT$", "w", stdout);
}

} // namespace Platform
