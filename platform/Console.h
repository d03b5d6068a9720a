#pragma once

#include <QString>
#include <QStringView>

#include <cstdio>
#include <functional>
#include <optional>

// The standard streams and the console, where the systems differ. One implementation per
// system: platform/posix/Console.cpp, platform/windows/Console.cpp.
namespace Platform {

// The standard streams by their numbers, the same on every system.
enum class StandardStream { Input = 0, Output = 1, Error = 2 };

// Whether the process started without stream. A closed one gets a stand-in, so that no file
// opened later takes its number and receives what was meant for the stream: the null device
// for the input and the errors, and for the output a device on which every write fails
// (/dev/full), where the system has one. Call it for the streams in their order (input,
// output, errors) before any file is opened: each stand-in takes the lowest free number. On
// Windows a process without a stream has no number to lose: always false there.
bool standInIfClosed(StandardStream stream);

// The descriptor of the C library that stream (stdin, stdout, stderr) uses.
int descriptorOf(FILE *stream);

// Makes stream pass bytes as they are: on Windows a stream in text mode turns LF into CR LF
// and back. Nothing elsewhere.
void useBinaryMode(FILE *stream);

// Writes text to a console; false when the console refused it.
using ConsoleWrite = std::function<bool(QStringView text)>;

// The console stream goes to, as a writer of UTF-16 text, when it is a Windows console: such a
// console shows bytes in its own code page (866 or 1251 for Russian), but every one shows
// UTF-16 correctly. None for a file or a pipe, and on every other system, whose terminals
// take the UTF-8 bytes.
ConsoleWrite consoleOf(FILE *stream);

// Why the last console write failed, in the system's words; none where the system does not say.
std::optional<QString> consoleFailure();

// Lets a program without a console of its own (the window, on Windows) write its standard
// output into the console it was started from, if any. Nothing elsewhere: the standard output
// is there already.
void attachParentConsole();

} // namespace Platform
