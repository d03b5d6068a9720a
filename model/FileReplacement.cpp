#include "model/FileReplacement.h"

#include "model/Errors.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstring>

#ifdef Q_OS_WIN
#include "model/WindowsFiles.h"

#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace {

// The system's words for an errno value, as QFile gives them.
QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Past this many links in a row the path is taken for a loop, as the system itself does.
constexpr int kMaxLinksFollowed = 40;

// The file path names, its symbolic links followed (the last may name no file yet); ELOOP in
// error when they go round in a loop. A loop would otherwise be replaced by a regular file.
QString followLinks(const QString &path, int &error)
{
    QString current = path;
    for (int followed = 0; followed <= kMaxLinksFollowed; ++followed) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        current = info.symLinkTarget();
    }
    error = ELOOP;
    return {};
}

// A name's length as the file system counts it: UTF-16 units on Windows, bytes elsewhere.
qsizetype nameLength(const QString &name)
{
#ifdef Q_OS_WIN
    return name.size();
#else
    return QFile::encodeName(name).size();
#endif
}

QString randomSuffix()
{
    static constexpr char kSymbols[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix(u'.');
    for (int i = 0; i < 6; ++i)
        suffix.append(QLatin1Char(kSymbols[QRandomGenerator::global()->bounded(62)]));
    return suffix;
}

// Tries this many names before giving up, should other files keep taking them.
constexpr int kNameAttempts = 100;

} // namespace

QString FileReplacement::temporaryNameFor(const QString &targetName, qsizetype maxBytes)
{
    const QString suffix = randomSuffix();
    QString stem = targetName;
    while (!stem.isEmpty() && nameLength(stem + suffix) > maxBytes) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem + suffix;
}

FileReplacement::FileReplacement(const QString &path, const QString &shownPath)
    : m_shownPath(shownPath)
{
    int error = 0;
    m_target = followLinks(path, error);
    if (error != 0)
        throw FileError::cannotCreate(shownPath, systemReason(error));
    if (QFileInfo(m_target).isDir())
        throw FileError::cannotCreate(shownPath, QStringLiteral("это папка, а не файл"));
    open();
}

FileReplacement::~FileReplacement()
{
    cancel();
}

void FileReplacement::cancel() noexcept
{
    if (m_committed)
        return;
    m_file.close();
    if (!m_temporary.isEmpty())
        QFile::remove(m_temporary);
    m_temporary.clear();
}

// Closing can fail too (a network file system reports a late write error there).
void FileReplacement::closeFile()
{
    m_file.close();
    if (m_file.error() != QFileDevice::NoError) {
        const QString reason = m_file.errorString();
        cancel();
        throw FileError::cannotCreate(m_shownPath, reason);
    }
}

void FileReplacement::failWith(int systemError)
{
    cancel();
    throw FileError::cannotCreate(m_shownPath, systemReason(systemError));
}

namespace {

// A size as a person reads it ("2,2 ГБ"); in bytes below a kilobyte, or where the rounding
// would make two sizes that differ look alike.
QString shownSize(qint64 bytes, bool exact)
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    return exact || bytes < 1024
        ? QStringLiteral("%1 байт").arg(russian.toString(bytes))
        : russian.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace

void FileReplacement::requireRoom(qint64 bytes)
{
    const std::optional<qint64> free = freeBytes();
    if (!free || bytes <= *free)
        return;
    const bool exact = shownSize(bytes, false) == shownSize(*free, false);
    cancel();
    throw FileError::cannotCreate(m_shownPath,
                                  QStringLiteral("недостаточно места на диске: нужно %1, "
                                                 "свободно %2")
                                      .arg(shownSize(bytes, exact), shownSize(*free, exact)));
}

#ifndef Q_OS_WIN

namespace {

int openNamed(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                  0666);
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
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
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

// The old file's owner and group pass to the new file: a service's file saved by root must
// stay the service's, or the service could no longer read it. A user who is not root may only
// give a file a group of their own: that failure is no failure when the old file was the
// user's already, but the group's permissions then must not pass to the user's own group, and
// become the others'. Set-id bits never pass on: a program replaced by a document must not
// become one that runs as its owner. A permission change refused by a file system that has no
// permissions of its own (FAT) leaves the file as the system made it.
// Gives 0, or the system's error when the old file was another user's and the new one cannot
// be given to them.
int takeOwnerAndPermissions(int fd, const struct stat &existing)
{
    mode_t permissions = existing.st_mode & 0777;
    struct stat created;
    if (::fstat(fd, &created) != 0)
        return errno;
    if ((created.st_uid != existing.st_uid || created.st_gid != existing.st_gid)
        && ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        if (created.st_uid != existing.st_uid)
            return errno;
        permissions = (permissions & 0707) | ((permissions & 07) << 3);
    }
    ::fchmod(fd, permissions);
    return 0;
}

// fsync of a folder is refused by some file systems that keep no such state (EINVAL); that is
// no failure of the save.
int syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return result;
}

} // namespace

void FileReplacement::open()
{
    const QFileInfo target(m_target);
    const QString folder = target.absolutePath();
    int error = 0;
    int fd = openUnnamed(folder, error);
    if (error != 0)
        failWith(error);
    for (int attempt = 0; fd < 0 && attempt < kNameAttempts; ++attempt) {
        const QString candidate = folder + u'/' + temporaryNameFor(target.fileName());
        fd = openNamed(candidate);
        if (fd >= 0)
            m_temporary = candidate;
        else if (errno != EEXIST)
            failWith(errno);
    }
    if (fd < 0)
        failWith(EEXIST);
    if (!m_file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                     QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        failWith(EBADF);
    }
    struct stat existing;
    if (::stat(QFile::encodeName(m_target).constData(), &existing) != 0)
        return;
    if (const int refused = takeOwnerAndPermissions(fd, existing); refused != 0) {
        cancel();
        throw FileError::cannotCreate(
            m_shownPath, QStringLiteral("файл принадлежит другому пользователю, и новый файл "
                                        "не удаётся передать ему (%1); прежний файл не изменён")
                             .arg(systemReason(refused)));
    }
}

// The room left to this process (not what only root may use) on the new file's file system.
std::optional<qint64> FileReplacement::freeBytes()
{
    struct statvfs room;
    if (::fstatvfs(m_file.handle(), &room) != 0)
        return std::nullopt;
    return qint64(room.f_bavail) * qint64(room.f_frsize);
}

// An unnamed file gets a name beside the target, from which the rename takes it.
void FileReplacement::giveName()
{
    const QString folder = QFileInfo(m_target).absolutePath();
    const QByteArray byDescriptor = descriptorPath(m_file.handle());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString candidate = folder + u'/' + temporaryNameFor(QFileInfo(m_target).fileName());
        if (::linkat(AT_FDCWD, byDescriptor.constData(), AT_FDCWD,
                     QFile::encodeName(candidate).constData(), AT_SYMLINK_FOLLOW)
            == 0) {
            m_temporary = candidate;
            return;
        }
        if (errno != EEXIST)
            failWith(errno);
    }
    failWith(EEXIST);
}

void FileReplacement::commit()
{
    // A sync whose failure went unnoticed would let the rename put a file of holes in the
    // target's place: its result decides whether the old file goes.
    if (::fdatasync(m_file.handle()) != 0)
        failWith(errno);
    if (m_temporary.isEmpty())
        giveName();
    closeFile();
    if (::rename(QFile::encodeName(m_temporary).constData(),
                 QFile::encodeName(m_target).constData())
        != 0)
        failWith(errno);
    m_committed = true;
    m_temporary.clear();
    // The rename is durable only once the folder is on the disk too.
    if (const int error = syncFolder(QFileInfo(m_target).absolutePath()); error != 0)
        throw FileError::cannotCreate(m_shownPath, systemReason(error));
}

#else // Q_OS_WIN

namespace {

// Why the replace failed: in the user's words when the target is open in another program or
// read-only (Windows says "access denied" for both), else in the system's.
QString replaceFailure(quint32 error, const QString &target)
{
    const WindowsFiles::TargetState state = error == WindowsFiles::ErrorAccessDenied
                                                ? WindowsFiles::stateAfterRefusal(target)
                                                : WindowsFiles::TargetState::Unknown;
    return WindowsFiles::replaceFailureReason(error, state)
        .value_or(WindowsFiles::systemReason(error));
}

} // namespace

void FileReplacement::open()
{
    const QFileInfo target(m_target);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString candidate =
            target.absolutePath() + u'/' + temporaryNameFor(target.fileName());
        m_file.setFileName(candidate);
        if (m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered | QIODevice::NewOnly)) {
            m_temporary = candidate;
            return;
        }
        if (!QFile::exists(candidate))
            throw FileError::cannotCreate(m_shownPath, m_file.errorString());
    }
    failWith(EEXIST);
}

// The room left to this user (their disk quota counted) on the target's volume.
std::optional<qint64> FileReplacement::freeBytes()
{
    std::wstring folder = WindowsFiles::systemPath(QFileInfo(m_target).absolutePath());
    if (!folder.ends_with(L'\\'))
        folder += L'\\'; // a folder's name ends with one, a drive's root has it already
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr))
        return std::nullopt;
    return qint64(available.QuadPart);
}

void FileReplacement::giveName()
{
}

void FileReplacement::commit()
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(m_file.handle()));
    // As on Linux, the new file's bytes are on the disk before it may take the target's place.
    if (!FlushFileBuffers(handle)) {
        const DWORD error = GetLastError();
        cancel();
        throw FileError::cannotCreate(m_shownPath, WindowsFiles::systemReason(error));
    }
    closeFile();
    if (const quint32 error = WindowsFiles::replaceFile(m_temporary, m_target); error != 0) {
        const QString reason = replaceFailure(error, m_target);
        cancel();
        throw FileError::cannotCreate(m_shownPath, reason);
    }
    m_committed = true;
    m_temporary.clear();
}

#endif

void letWritesFailPastFileSizeLimit()
{
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

void letWritesFailOnClosedPipes()
{
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
}
