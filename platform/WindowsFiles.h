#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Windows' answers to a refused replace and how a save words them: a rule of Windows, kept
// apart from the calls (platform/windows/Files.cpp) so that it is compiled and tested on every
// system.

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

} // namespace WindowsFiles
