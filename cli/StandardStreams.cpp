#include "cli/StandardStreams.h"

#include "platform/Console.h"

#include <QFile>

namespace {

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
    using Platform::StandardStream;
    StandardStreams streams;
    // In order of the numbers: each stand-in takes the lowest free one.
    streams.inputClosed = Platform::standInIfClosed(StandardStream::Input);
    streams.outputClosed = Platform::standInIfClosed(StandardStream::Output);
    Platform::standInIfClosed(StandardStream::Error);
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
    Platform::useBinaryMode(stream);
    return file.open(descriptorOf(stream), mode | QIODevice::Unbuffered,
                     QFileDevice::DontCloseHandle);
}

int descriptorOf(FILE *stream)
{
    return Platform::descriptorOf(stream);
}
