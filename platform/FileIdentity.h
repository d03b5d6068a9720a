#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Which file a path or an open stream is, whatever name it goes by: two names of one file (a
// hard or symbolic link, /dev/stdout and the file the standard output goes to) have one
// identity. Used to refuse a write into a file the run reads or has written. One
// implementation per system: platform/posix/FileIdentity.cpp, platform/windows/FileIdentity.cpp.
struct FileIdentity
{
    quint64 device = 0;
    quint64 file = 0;
    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

// The identity of the file path names, its symbolic links followed; none when there is no
// such file (or it cannot be looked at).
std::optional<FileIdentity> identityOf(const QString &path);

// The identity of what an open descriptor of the C library (0, 1, 2 for the standard
// streams) refers to; none when it is not open.
std::optional<FileIdentity> identityOfDescriptor(int descriptor);
