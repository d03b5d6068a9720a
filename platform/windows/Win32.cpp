/*
 * Converts Qt paths and Windows error codes into what the wide calls and the user can read,
 * keeping no state.
 */
#include "platform/windows/Win32.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

using namespace Qt::Literals::StringLiterals;

namespace WindowsFiles {

std::wstring systemPath(const QString &path)
{
    // Windows does not normalize a prefixed path, so it must be absolute with backslashes
    // beforehand.
    QString native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    // MAX_PATH is 260: 247 characters stay unprefixed, 248 get the prefix.
    if (native.size() >= MAX_PATH - 12 && !native.startsWith(u"\\\\?\\")) {
        // \\server\share\x becomes \\?\UNC\server\share\x; C:\x becomes \\?\C:\x.
        native = native.startsWith(u"\\\\") ? u"\\\\?\\UNC\\"_s + native.mid(2)
                                            : u"\\\\?\\"_s + native;
    }
    return native.toStdWString();
}

QString systemReason(quint32 error)
{
    wchar_t *text = nullptr;
    // The system allocates the buffer and stores its address in text, hence the cast and
    // LocalFree.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0,
                                        nullptr);
    QString reason = QString::fromWCharArray(text, int(length)).trimmed();
    LocalFree(text);
    if (reason.endsWith(u'.'))
        reason.chop(1);
    // For a code without a message, length stays 0 and the number is shown.
    return reason.isEmpty() ? QStringLiteral("ошибка Windows %1").arg(error) : reason;
}

} // namespace WindowsFiles
