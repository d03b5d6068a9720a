/*
 * Carries each write by one of two routes, picked once at construction: decoded text to a console
 * function, or unchanged bytes to a C stream.
 */
#include "cli/ConsoleOutput.h"

#include "platform/Console.h"

#include <cerrno>
#include <cstring>

ConsoleOutput::ConsoleOutput(FILE *stream)
    : m_stream(stream)
{
    // An empty function means the stream is no console. Only one of m_stream and m_console stays
    // set, and writeData chooses by m_console.
    if (WideWrite console = Platform::consoleOf(stream)) {
        m_stream = nullptr;
        m_console = std::move(console);
    } else {
        // The bytes as given: text mode would turn each LF into CR LF.
        Platform::useBinaryMode(stream);
    }
    // Unbuffered, so a write reaches writeData at once and its failure is the caller's to see.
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
        // Text is empty when the bytes end inside a character: for D0 alone the decoder keeps the
        // byte and the write counts as done; 96 in the next write completes "Ж".
        if (text.isEmpty() || m_console(text))
            return size;
        if (const std::optional<QString> reason = Platform::consoleFailure())
            setErrorString(*reason);
        return -1;
    }
    // Flushing here makes a full disk fail this very write, while errno still holds the reason.
    if (std::fwrite(data, 1, size_t(size), m_stream) != size_t(size) || std::fflush(m_stream) != 0) {
        setErrorString(QString::fromLocal8Bit(std::strerror(errno)));
        return -1;
    }
    return size;
}
