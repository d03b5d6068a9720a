#include "cli/StandardStreams.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

#ifndef Q_OS_WIN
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
#endif

bool isControl(char16_t unit)
{
    return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F);
}

// The characters that reorder the text around them (Unicode's Bidi_Control: the marks, the
// embeddings, overrides and isolates and their ends), and the line and paragraph separators
// that some terminals take for a line break: a name holding them could make a message read
// otherwise than it is.
bool isLayoutControl(char16_t unit)
{
    return unit == 0x061C || unit == 0x200E || unit == 0x200F || (unit >= 0x2028 && unit <= 0x202E)
        || (unit >= 0x2066 && unit <= 0x2069);
}

// prefix, then unit in digits hexadecimal digits (capitals).
void appendEscaped(QString &shown, QStringView prefix, char16_t unit, int digits)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    shown.append(prefix);
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        shown.append(QLatin1Char(kHex[(unit >> shift) & 0xF]));
}

} // namespace

StandardStreams takeStandardStreams()
{
    StandardStreams streams;
#ifndef Q_OS_WIN
    // In order of the numbers: each open takes the lowest free one.
    streams.inputClosed = isClosed(STDIN_FILENO);
    if (streams.inputClosed)
        standIn(STDIN_FILENO, "/dev/null", O_RDONLY);
    streams.outputClosed = isClosed(STDOUT_FILENO);
    if (streams.outputClosed)
        standIn(STDOUT_FILENO, ::access("/dev/full", W_OK) == 0 ? "/dev/full" : "/dev/null",
                O_WRONLY);
    if (isClosed(STDERR_FILENO))
        standIn(STDERR_FILENO, "/dev/null", O_WRONLY);
#endif
    return streams;
}

QString printable(QStringView text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (isControl(unit))
            appendEscaped(shown, u"\\x", unit, 2);
        else if (isLayoutControl(unit))
            appendEscaped(shown, u"\\u", unit, 4);
        else
            shown.append(c);
    }
    return shown;
}

// Binary mode: the map and the document are bytes, and on Windows a text-mode stream would
// turn LF into CR LF and back. The stream is used by its descriptor, not through its FILE:
// QFile's reading of a FILE seeks it again when it is at its end, and on Windows that takes
// a pipe's end for a read error.
bool openStandardStream(QFile &file, FILE *stream, QIODevice::OpenMode mode)
{
#ifdef Q_OS_WIN
    _setmode(_fileno(stream), _O_BINARY);
#endif
    return file.open(descriptorOf(stream), mode | QIODevice::Unbuffered,
                     QFileDevice::DontCloseHandle);
}

int descriptorOf(FILE *stream)
{
#ifdef Q_OS_WIN
    return _fileno(stream);
#else
    return fileno(stream);
#endif
}
