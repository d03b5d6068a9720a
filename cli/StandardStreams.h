#pragma once

#include <QIODevice>
#include <QString>
#include <QStringView>

#include <cstdio>

class QFile;

// The command's side of the console: the standard streams as the process got them, and text
// made safe to print for a person.

struct StandardStreams
{
    bool inputClosed = false; // the process started with no standard input
    bool outputClosed = false; // ... no standard output
};

// Looks at the three standard streams; call it first thing in main. A stream that was closed
// gets a stand-in, so that no file the command opens later takes its number and receives
// what was meant for the stream: the null device for the input and the errors, and for the
// output a device on which every write fails (the command then reports that its output was
// closed), where the system has one.
StandardStreams takeStandardStreams();

// text with every control character (U+0000-U+001F, U+007F-U+009F) written as \xHH, so that
// an escape sequence in a map or a file name cannot act on the terminal it is printed to, and
// every character that changes the direction of the text (U+061C, U+200E, U+200F,
// U+202A-U+202E, U+2066-U+2069) or breaks the line (U+2028, U+2029) as \uHHHH, so that it
// cannot make a message read otherwise than it is.
QString printable(QStringView text);

// Opens file on the standard input or output (stdin, stdout), unbuffered and in binary mode.
bool openStandardStream(QFile &file, FILE *stream, QIODevice::OpenMode mode);
// The standard input's or output's descriptor in the C library.
int descriptorOf(FILE *stream);
