#pragma once

#include <QIODevice>
#include <QStringDecoder>

#include <cstdio>
#include <functional>

// Where the command's messages go: its standard output or error stream, given UTF-8.
//
// Redirected (a file, a pipe), the stream gets the UTF-8 bytes as they are, line breaks as
// LF, on every system: a log of the command reads the same whichever system wrote it. A
// Windows console is different: it shows bytes in its own code page (866 or 1251 for
// Russian, not UTF-8 by default), so there the text goes in as UTF-16 through
// WriteConsoleW, which every console shows correctly whatever its code page.
//
// A write fails (gives -1) only when the stream does.
class ConsoleOutput : public QIODevice
{
public:
    // Takes text for a console; false when the console refused it.
    using WideWrite = std::function<bool(QStringView text)>;

    // Writes to stream (stdout, stderr), choosing as above; open for writing at once.
    explicit ConsoleOutput(FILE *stream);
    // Writes every piece of text to console, decoded from the UTF-8 it is given; a character
    // whose bytes arrive in two writes is passed on whole, with the second.
    explicit ConsoleOutput(WideWrite console);

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    FILE *m_stream = nullptr; // when the bytes go out as they are
    WideWrite m_console; // when the text goes to a console
    QStringDecoder m_decoder{QStringDecoder::Utf8};
};
