// platform/Files.h on Windows: devices have names in every folder (NUL, CON, COM1), a file
// open in another program may refuse to be replaced, and the wide file calls take paths past
// 260 characters only in their \\?\ form (systemPath).
#include "platform/Files.h"

#include "platform/WindowsFiles.h"
#include "platform/windows/Win32.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace Platform {

namespace {

Status failureOf(DWORD error)
{
    return Status::failure(WindowsFiles::systemReason(error));
}

HANDLE handleOf(const QFileDevice &file)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
}

bool isReadOnly(const std::wstring &path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// What a look at target shows about a replace refused with ErrorAccessDenied, an answer
// Windows gives for three different causes.
WindowsFiles::TargetState stateAfterRefusal(const QString &target)
{
    using WindowsFiles::TargetState;
    const std::wstring name = WindowsFiles::systemPath(target);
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

// Replaces target with the complete file replacement, in one step and on the disk when it
// returns. Returns 0, or the system's error code, the target then as it was.
DWORD replaceRetrying(const QString &replacement, const QString &target)
{
    const std::wstring from = WindowsFiles::systemPath(replacement);
    const std::wstring to = WindowsFiles::systemPath(target);
    // Windows refuses to rename over a read-only file (the rename has a flag of its own,
    // FILE_RENAME_IGNORE_READONLY_ATTRIBUTE, only to allow it); Wine's rename replaces it. Asked
    // first, the answer is Windows' on both, and a file its user made read-only stays.
    if (isReadOnly(to))
        return WindowsFiles::ErrorAccessDenied;
    // About one and a half seconds in all, by doubling pauses: a scanner's look at a new file
    // takes a few milliseconds; a file open in another program stays refused throughout.
    DWORD pause = 25;
    for (int attempt = 0;; ++attempt) {
        // Write-through: the rename is on the disk when the call returns, as the folder's sync
        // makes it on Linux.
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return 0;
        const DWORD error = GetLastError();
        if (!WindowsFiles::isTransientReplaceFailure(error) || attempt == 5
            || stateAfterRefusal(target) == WindowsFiles::TargetState::ReadOnly)
            return error;
        Sleep(pause);
        pause *= 2;
    }
}

// Why the replace failed: in the user's words when the target is open in another program or
// read-only (Windows says "access denied" for both), else in the system's.
QString replaceFailure(DWORD error, const QString &target)
{
    const WindowsFiles::TargetState state = error == WindowsFiles::ErrorAccessDenied
                                                ? stateAfterRefusal(target)
                                                : WindowsFiles::TargetState::Unknown;
    return WindowsFiles::replaceFailureReason(error, state)
        .value_or(WindowsFiles::systemReason(error));
}

// A device's name as given: NUL or COM1 stand for themselves whatever the folder, and in the
// \\?\ form of systemPath they would name a file.
std::wstring deviceName(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

} // namespace

qsizetype fileNameLength(const QString &name)
{
    return name.size();
}

Status createNewFile(const QString &, const NewPath &newPath, QFile &file, QString &path)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString candidate = newPath();
        file.setFileName(candidate);
        if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered | QIODevice::NewOnly)) {
            path = candidate;
            return Status::success();
        }
        if (!QFile::exists(candidate))
            return Status::failure(file.errorString());
    }
    return Status::failure(QString::fromLocal8Bit(std::strerror(EEXIST)));
}

// createNewFile always names the file here.
Status nameNewFile(QFileDevice &, const NewPath &, QString &)
{
    return failureOf(ERROR_NOT_SUPPORTED);
}

Status passOwnerOn(const QString &, QFileDevice &)
{
    return Status::success();
}

std::optional<qint64> freeBytes(const QFileDevice &, const QString &folder)
{
    std::wstring name = WindowsFiles::systemPath(folder);
    if (!name.ends_with(L'\\'))
        name += L'\\'; // a folder's name ends with one, a drive's root has it already
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(name.c_str(), &available, nullptr, nullptr))
        return std::nullopt;
    return qint64(available.QuadPart);
}

Status syncData(QFileDevice &file)
{
    return FlushFileBuffers(handleOf(file)) ? Status::success() : failureOf(GetLastError());
}

Status replaceFile(const QString &replacement, const QString &target)
{
    const DWORD error = replaceRetrying(replacement, target);
    return error == 0 ? Status::success() : Status::failure(replaceFailure(error, target));
}

Status syncFolder(const QString &)
{
    return Status::success();
}

bool isDeviceOrPipe(const QString &path)
{
    const HANDLE handle = CreateFileW(deviceName(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

// QFile cannot open a device: it turns every path into its \\?\ form, where NUL is no device
// but a file named NUL. The device is opened by its name as given and handed to QFile as a C
// run-time file descriptor.
Status openStreamForWriting(const QString &path, QFile &file)
{
    const HANDLE handle = CreateFileW(deviceName(path).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return failureOf(GetLastError());
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return failureOf(ERROR_TOO_MANY_OPEN_FILES);
    }
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        _close(fd);
        return Status::failure(file.errorString());
    }
    return Status::success();
}

void startWriteback(const QFileDevice &, qint64, qint64)
{
}

} // namespace Platform
