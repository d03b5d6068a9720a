// platform/FileIdentity.h on POSIX systems: the device and the inode.
#include "platform/FileIdentity.h"

#include <QFile>

#include <sys/stat.h>

namespace {

FileIdentity identityOfStat(const struct stat &status)
{
    // Inode numbers repeat across file systems, so only the pair with the device identifies a
    // file.
    return FileIdentity{quint64(status.st_dev), quint64(status.st_ino)};
}

} // namespace

std::optional<FileIdentity> identityOf(const QString &path)
{
    struct stat status;
    // stat, unlike lstat, follows links, so a dangling link gives none.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return identityOfStat(status);
}

std::optional<FileIdentity> identityOfDescriptor(int descriptor)
{
    struct stat status;
    // Needs no path, so it also works for pipes and unnamed files.
    if (::fstat(descriptor, &status) != 0)
        return std::nullopt;
    return identityOfStat(status);
}
