// platform/FileIdentity.h on Windows: the volume and the file index.
#include "platform/FileIdentity.h"

#include "platform/windows/Win32.h"

#include <io.h>
#include <windows.h>

namespace {

// The volume and the file index of an open handle: what tells one file from another on NTFS.
std::optional<FileIdentity> identityOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

} // namespace

std::optional<FileIdentity> identityOf(const QString &path)
{
    // The path in its long form, as every file is opened: a path past 260 characters has an
    // identity too.
    const std::wstring name = WindowsFiles::systemPath(path);
    // No access asked for: only the file's information is read, even of a file open elsewhere.
    const HANDLE handle = CreateFileW(name.c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const std::optional<FileIdentity> identity = identityOfHandle(handle);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    return identity;
}

std::optional<FileIdentity> identityOfDescriptor(int descriptor)
{
    return identityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)));
}
