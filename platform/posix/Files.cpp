// platform/Files.h on Linux and the POSIX systems like it.
#include "platform/Files.h"

#include "platform/posix/SystemError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Platform {

namespace {

QByteArray systemName(const QString &path)
{
    return QFile::encodeName(path);
}

int openNamed(const QString &path)
{
    return ::open(systemName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

// An unnamed file gets its name from the link the system keeps for each open file under
// /proc/self/fd. Without /proc (a chroot, a small container) there is no such link. linkat
// with AT_EMPTY_PATH would name the file by its descriptor alone, but most kernels allow that
// to privileged processes only (CAP_DAC_READ_SEARCH), so such a system gets a named file,
// which every process can make.
QByteArray descriptorPath(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

bool isReachableByPath(int fd)
{
    struct stat byDescriptor;
    struct stat byPath;
    return ::fstat(fd, &byDescriptor) == 0 && ::stat(descriptorPath(fd).constData(), &byPath) == 0
        && byPath.st_dev == byDescriptor.st_dev && byPath.st_ino == byDescriptor.st_ino;
}

// A new file without a name in the folder; -1 where the system cannot make one or could not
// name it later (error then 0), or with the system's error.
int openUnnamed(const QString &folder, int &error)
{
    error = 0;
#ifdef O_TMPFILE
    const int fd = ::open(systemName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Without unnamed files (an older kernel, some file systems) the file is named at once.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            error = errno;
        return -1;
    }
    if (isReachableByPath(fd))
        return fd;
    ::close(fd);
#else
    Q_UNUSED(folder);
#endif
    return -1;
}

// The first free one of newPath()'s paths, opened; -1 with the system's error.
int openFirstFree(const NewPath &newPath, QString &path, int &error)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString candidate = newPath();
        const int fd = openNamed(candidate);
        if (fd >= 0) {
            path = candidate;
            return fd;
        }
        if (errno != EEXIST) {
            error = errno;
            return -1;
        }
    }
    error = EEXIST;
    return -1;
}

} // namespace

qsizetype fileNameLength(const QString &name)
{
    return systemName(name).size();
}

Status createNewFile(const QString &folder, const NewPath &newPath, QFile &file, QString &path)
{
    int error = 0;
    int fd = openUnnamed(folder, error);
    if (fd < 0 && error == 0)
        fd = openFirstFree(newPath, path, error);
    if (fd < 0)
        return failureOf(error);
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failureOf(EBADF);
    }
    return Status::success();
}

Status nameNewFile(QFileDevice &file, const NewPath &newPath, QString &path)
{
    const QByteArray byDescriptor = descriptorPath(file.handle());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString candidate = newPath();
        if (::linkat(AT_FDCWD, byDescriptor.constData(), AT_FDCWD,
                     systemName(candidate).constData(), AT_SYMLINK_FOLLOW)
            == 0) {
            path = candidate;
            return Status::success();
        }
        if (errno != EEXIST)
            return failureOf(errno);
    }
    return failureOf(EEXIST);
}

// The old file's owner and group pass to the new file: a service's file saved by root must
// stay the service's, or the service could no longer read it. A user who is not root may only
// give a file a group of their own: that failure is no failure when the old file was the
// user's already, but the group's permissions then must not pass to the user's own group, and
// become the others'. Set-id bits never pass on: a program replaced by a document must not
// become one that runs as its owner. A permission change refused by a file system that has no
// permissions of its own (FAT) leaves the file as the system made it.
Status passOwnerOn(const QString &target, QFileDevice &file)
{
    struct stat existing;
    if (::stat(systemName(target).constData(), &existing) != 0)
        return Status::success();
    const int fd = file.handle();
    mode_t permissions = existing.st_mode & 0777;
    struct stat created;
    if (::fstat(fd, &created) != 0)
        return failureOf(errno);
    if ((created.st_uid != existing.st_uid || created.st_gid != existing.st_gid)
        && ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        if (created.st_uid != existing.st_uid)
            return failureOf(errno);
        permissions = (permissions & 0707) | ((permissions & 07) << 3);
    }
    ::fchmod(fd, permissions);
    return Status::success();
}

std::optional<qint64> freeBytes(const QFileDevice &file, const QString &)
{
    struct statvfs room;
    if (::fstatvfs(file.handle(), &room) != 0)
        return std::nullopt;
    return qint64(room.f_bavail) * qint64(room.f_frsize);
}

Status syncData(QFileDevice &file)
{
    return ::fdatasync(file.handle()) == 0 ? Status::success() : failureOf(errno);
}

Status replaceFile(const QString &replacement, const QString &target)
{
    return ::rename(systemName(replacement).constData(), systemName(target).constData()) == 0
        ? Status::success()
        : failureOf(errno);
}

// fsync of a folder is refused by some file systems that keep no such state (EINVAL); that is
// no failure of the save.
Status syncFolder(const QString &folder)
{
    const int fd = ::open(systemName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failureOf(errno);
    const int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return error == 0 ? Status::success() : failureOf(error);
}

bool isDeviceOrPipe(const QString &path)
{
    const QFileInfo target(path);
    return target.exists() && !target.isFile() && !target.isDir();
}

Status openStreamForWriting(const QString &, QFile &file)
{
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered | QIODevice::ExistingOnly))
        return Status::failure(file.errorString());
    return Status::success();
}

// The disk then works while the rest of the document is composed, and the sync that makes a
// large save durable finds little left to do.
void startWriteback(const QFileDevice &file, qint64 start, qint64 bytes)
{
#ifdef SYNC_FILE_RANGE_WRITE
    if (bytes > 0)
        ::sync_file_range(file.handle(), start, bytes, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(file);
    Q_UNUSED(start);
    Q_UNUSED(bytes);
#endif
}

} // namespace Platform
