#pragma once

#include <QString>

#include <string>

// What the Windows implementations of platform/ share: the one form a path is given to the
// wide file calls in, and the one wording of a Windows error code.
namespace WindowsFiles {

// The path as the wide file calls take it: absolute, with backslashes, and with the \\?\ (or
// \\?\UNC\) prefix that lifts the 260-character limit. Every path of a file is opened in this
// form; only a device's name (NUL, COM1) is given as it stands, since in this form it names a
// file.
std::wstring systemPath(const QString &path);

// How Windows words error (a GetLastError code).
QString systemReason(quint32 error);

} // namespace WindowsFiles
