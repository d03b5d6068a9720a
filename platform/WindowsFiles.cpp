/*
 * Maps a refused replace's error code to a user message or a retry decision, without making any
 * system call itself.
 */
#include "platform/WindowsFiles.h"

namespace WindowsFiles {

std::optional<QString> replaceFailureReason(quint32 error, TargetState state)
{
    // Codes 32 and 33 settle the cause whatever state says; 5 with Unknown matches neither message
    // and gives nullopt.
    const bool openElsewhere = error == ErrorSharingViolation || error == ErrorLockViolation
                               || (error == ErrorAccessDenied && state == TargetState::OpenElsewhere);
    if (openElsewhere) {
        return QStringLiteral("файл открыт в другой программе; закройте его там и сохраните "
                              "снова (прежний файл не изменён)");
    }
    if (error == ErrorAccessDenied && state == TargetState::ReadOnly)
        return QStringLiteral("файл только для чтения (прежний файл не изменён)");
    return std::nullopt;
}

bool isTransientReplaceFailure(quint32 error)
{
    // Code 33 is not retried, though it is worded as open elsewhere.
    return error == ErrorAccessDenied || error == ErrorSharingViolation;
}

} // namespace WindowsFiles
