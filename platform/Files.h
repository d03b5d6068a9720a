#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

class QFile;
class QFileDevice;

// The file system's calls where the systems differ, behind one interface, as the rest of the
// program sees them. Each system has one implementation (platform/posix/Files.cpp,
// platform/windows/Files.cpp), chosen by platform/CMakeLists.txt; no other folder asks which
// system it runs on.
//
// A call that can fail gives a Status whose reason is the system's own words (strerror,
// FormatMessage), or the user's words where Windows' answer needs them (WindowsFiles.h); the
// caller names the file and throws (model/Errors.h).
namespace Platform {

class Status
{
public:
    static Status success() { return Status(); }
    static Status failure(QString reason) { return Status(std::move(reason)); }

    bool ok() const { return !m_failed; }
    // Why the call failed; empty when it did not.
    const QString &reason() const { return m_reason; }

private:
    Status() = default;
    explicit Status(QString reason)
        : m_failed(true)
        , m_reason(std::move(reason))
    {
    }

    bool m_failed = false;
    QString m_reason;
};

// --- A new file that replaces a target (io/FileReplacement.h holds the whole save)

// A file name's length as the file system counts it against its limit: bytes of the
// file-name encoding on POSIX systems, UTF-16 units on Windows.
qsizetype fileNameLength(const QString &name);

// Gives a new path for the new file each time it is called: a free name beside the target.
using NewPath = std::function<QString()>;
// Names tried before giving up, should other files keep taking them.
inline constexpr int kNameAttempts = 100;

// Opens a new file in folder for writing, unbuffered, into file. Where the system can make a
// file without a name and name it later (Linux), path stays empty: a process killed meanwhile
// leaves nothing behind. Otherwise the file takes the first of newPath()'s paths that no file
// has, and path says which.
Status createNewFile(const QString &folder, const NewPath &newPath, QFile &file, QString &path);
// Gives a file that createNewFile made without a name the first free one of newPath()'s paths.
Status nameNewFile(QFileDevice &file, const NewPath &newPath, QString &path);

// Gives file the owner, group and permissions of target, never its set-id bits (see
// FileReplacement.h for a user who may not give the group). Succeeds at once when target is
// missing, and on Windows, whose files inherit their folder's rights. Fails, with the
// system's reason, when target is another user's and file cannot be given to them.
Status passOwnerOn(const QString &target, QFileDevice &file);

// The room left to this process (not what only root may use; within the user's quota) on the
// disk of file, open in folder; none where the system does not say.
std::optional<qint64> freeBytes(const QFileDevice &file, const QString &folder);

// Puts file's bytes on the disk. A failure that went unnoticed here would let the rename put a
// file of holes in the target's place.
Status syncData(QFileDevice &file);

// Puts replacement in target's place in one step (the target may be missing); the target
// stays as it was on a failure. On Windows the step is on the disk when it returns, a refusal
// that passes (a virus scanner's look at the new file) is tried again for a short while, and a
// refusal a user can act on is worded for them (WindowsFiles::replaceFailureReason).
Status replaceFile(const QString &replacement, const QString &target);

// Puts folder's entries on the disk, so that a rename in it is durable. Succeeds where the
// file system keeps no such state, and on Windows, where replaceFile is durable itself.
Status syncFolder(const QString &folder);

// --- A target that is written in place

// Whether path names something that exists and is neither a regular file nor a folder, which
// a save writes into as a stream and never replaces: a character or block device, a FIFO or a
// socket on POSIX systems (a symbolic link taken for what it points to); on Windows a device
// (NUL, CON, COM1, which have names in every folder) or a pipe (\\.\pipe\name).
bool isDeviceOrPipe(const QString &path);

// Opens the device or pipe path names for writing, unbuffered, into file (whose name is path).
// Should it vanish before the open, no regular file takes its place.
Status openStreamForWriting(const QString &path, QFile &file);

// Asks the system to start putting bytes [start, start + bytes) of file on the disk, without
// waiting for it (Linux); nothing elsewhere. Advice only: it cannot fail.
void startWriteback(const QFileDevice &file, qint64 start, qint64 bytes);

} // namespace Platform
