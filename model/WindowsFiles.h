#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <string>

// Windows' side of reading and saving files, where its rules differ from POSIX ones: devices
// have names in every folder (NUL, CON, COM1), a file open in another program may refuse to be
// replaced, and the wide file calls take paths past 260 characters only in their \\?\ form.

namespace WindowsFiles {

// Windows' error codes that the save tells apart (winerror.h), so that the rule below reads
// and is tested the same on every system.
enum SystemError : quint32 {
    ErrorAccessDenied = 5, // ERROR_ACCESS_DENIED
    ErrorSharingViolation = 32, // ERROR_SHARING_VIOLATION
    ErrorLockViolation = 33, // ERROR_LOCK_VIOLATION
};

// What a look at the target showed after a replace failed with ErrorAccessDenied, an answer
// Windows gives for three different causes.
enum class TargetState {
    Unknown, // nothing more could be learned
    OpenElsewhere, // another program holds it open without letting it be deleted
    ReadOnly, // its read-only attribute is set
};

// Why replacing a file failed, in words for the user when the cause is one a user can act on
// (the file is open in another program, or read-only); none when the system's own text says it
// best. The old file is kept in every case: the replace either happens whole or not at all.
std::optional<QString> replaceFailureReason(quint32 error, TargetState state);

// Whether a failed replace is worth trying again: a virus scanner or the search indexer opens
// a file just written for a moment, and Windows then refuses the replace as if the file were
// open in another program.
bool isTransientReplaceFailure(quint32 error);

#ifdef Q_OS_WIN
// The path as the wide file calls take it: absolute, with backslashes, and with the \\?\ (or
// \\?\UNC\) prefix that lifts the 260-character limit.
std::wstring systemPath(const QString &path);

// Whether path names an existing device or pipe (NUL, CON, COM1, \\.\pipe\name), which is
// written into as a stream, never replaced; false for files, folders and names of nothing.
bool isDeviceOrPipe(const QString &path);

// Opens the device or pipe path names for writing, by the name as given, and gives it as a C
// run-time file descriptor (for QFile::open), or -1 with the system's error code in error.
// QFile cannot open one: it turns every path into its \\?\ form, where NUL is no device but a
// file named NUL.
int openStreamForWriting(const QString &path, quint32 &error);

// Replaces target with the complete file replacement, in one step and on the disk when it
// returns (the target may be missing). Tries again for a short while when the failure is
// transient. Returns 0, or the system's error code, the target then as it was.
quint32 replaceFile(const QString &replacement, const QString &target);

// How Windows words error.
QString systemReason(quint32 error);

// What a look at target shows about a replace refused with ErrorAccessDenied.
TargetState stateAfterRefusal(const QString &target);
#endif

} // namespace WindowsFiles
