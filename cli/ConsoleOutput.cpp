#include "cli/ConsoleOutput.h"

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include "model/WindowsFiles.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

#ifdef Q_OS_WIN
// The console behind stream, or null when the stream goes to a file or a pipe: only a
// console has a console mode.
HANDLE consoleOf(FILE *stream)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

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
#endif

} // namespace

ConsoleOutput::ConsoleOutput(FILE *stream)
    : m_stream(stream)
{
#ifdef Q_OS_WIN
    if (HANDLE console = consoleOf(stream)) {
        m_stream = nullptr;
        m_console = [console](QStringView text) { return writeToConsole(console, text); };
    } else {
        // The bytes as given: text mode would turn each LF into CR LF.
        _setmode(_fileno(stream), _O_BINARY);
    }
#endif
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

ConsoleOutput::ConsoleOutput(WideWrite console)
    : m_console(std::move(console))
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 ConsoleOutput::readData(char *, qint64)
{
    return -1;
}

// A failure leaves the system's reason as the device's error string.
qint64 ConsoleOutput::writeData(const char *data, qint64 size)
{
    if (m_console) {
        const QString text = m_decoder.decode(QByteArrayView(data, qsizetype(size)));
        if (text.isEmpty() || m_console(text))
            return size;
#ifdef Q_OS_WIN
        setErrorString(WindowsFiles::systemReason(GetLastError()));
#endif
        return -1;
    }
    if (std::fwrite(data, 1, size_t(size), m_stream) != size_t(size) || std::fflush(m_stream) != 0) {
        setErrorString(QString::fromLocal8Bit(std::strerror(errno)));
        return -1;
    }
    return size;
}
