#include "model/WindowsFiles.h"

#ifdef Q_OS_WIN
#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace WindowsFiles {

std::optional<QString> replaceFailureReason(quint32 error, TargetState state)
{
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
    return error == ErrorAccessDenied || error == ErrorSharingViolation;
}

#ifdef Q_OS_WIN

std::wstring systemPath(const QString &path)
{
    QString native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (native.size() >= MAX_PATH - 12 && !native.startsWith(u"\\\\?\\")) {
        // \\server\share\x becomes \\?\UNC\server\share\x; C:\x becomes \\?\C:\x.
        native = native.startsWith(u"\\\\") ? u"\\\\?\\UNC\\"_s + native.mid(2)
                                            : u"\\\\?\\"_s + native;
    }
    return native.toStdWString();
}

bool isDeviceOrPipe(const QString &path)
{
    // The device names (NUL, COM1) stand for themselves whatever the folder: the name as given.
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    const HANDLE handle = CreateFileW(name.c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

int openStreamForWriting(const QString &path, quint32 &error)
{
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        error = ERROR_TOO_MANY_OPEN_FILES;
        CloseHandle(handle);
    }
    return fd;
}

namespace {

bool isReadOnly(const std::wstring &path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

} // namespace

quint32 replaceFile(const QString &replacement, const QString &target)
{
    const std::wstring from = systemPath(replacement);
    const std::wstring to = systemPath(target);
    // Windows refuses to rename over a read-only file (the rename has a flag of its own,
    // FILE_RENAME_IGNORE_READONLY_ATTRIBUTE, only to allow it); Wine's rename replaces it. Asked
    // first, the answer is Windows' on both, and a file its user made read-only stays.
    if (isReadOnly(to))
        return ErrorAccessDenied;
    // About one and a half seconds in all, by doubling pauses: a scanner's look at a new file
    // takes a few milliseconds; a file open in another program stays refused throughout.
    DWORD pause = 25;
    for (int attempt = 0;; ++attempt) {
        // Write-through: the rename is on the disk when the call returns, as the folder's sync
        // makes it on Linux.
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return 0;
        const DWORD error = GetLastError();
        if (!isTransientReplaceFailure(error) || attempt == 5
            || stateAfterRefusal(target) == TargetState::ReadOnly)
            return error;
        Sleep(pause);
        pause *= 2;
    }
}

QString systemReason(quint32 error)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0,
                                        nullptr);
    QString reason = QString::fromWCharArray(text, int(length)).trimmed();
    LocalFree(text);
    if (reason.endsWith(u'.'))
        reason.chop(1);
    return reason.isEmpty() ? QStringLiteral("ошибка Windows %1").arg(error) : reason;
}

TargetState stateAfterRefusal(const QString &target)
{
    const std::wstring name = systemPath(target);
    if (isReadOnly(name))
        return TargetState::ReadOnly;
    // Asking to be allowed to delete it, while letting everyone else do anything: only an
    // open of another program that shares no deletion refuses that.
    const HANDLE handle = CreateFileW(name.c_str(), DELETE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return TargetState::Unknown;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION ? TargetState::OpenElsewhere
                                                     : TargetState::Unknown;
}

#endif

} // namespace WindowsFiles
