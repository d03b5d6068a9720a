#pragma once

#include <QFile>
#include <QString>

#include <optional>

// A new file that takes the place of a target only once it is complete and on the disk. The
// steps are the same on every system; the calls they make are platform/Files.h's.
//
// The new file is made in the target's folder (on Linux without a name until commit, so that a
// process killed while writing leaves nothing behind). commit() puts its bytes on the disk,
// then renames it over the target, then puts the folder's entry on the disk: only then is the
// save durable, and a failure of any of these steps throws. A failure before the rename, or a
// FileReplacement destroyed without commit, leaves the target as it was and removes the new
// file. A symbolic link is followed to the file it names and stays a link. On POSIX systems an
// existing target passes its owner, group and permissions on to the new file, never its set-id
// bits; a target of another user that cannot be given to them (the process is not root) is
// refused. Hard links to the old file go on naming the old bytes.
//
// The only thing a save can leave behind is a complete new file, named like the target with a
// dot and six letters or digits after it, when the process is killed between naming it and the
// rename (or, where the system has no unnamed files or no /proc to name them through, at any
// time while it is written).
class FileReplacement
{
public:
    // Opens the new file for writing. Throws FileError naming shownPath: the target is a folder
    // or a loop of symbolic links, another user's file that cannot be given to them, its folder
    // is missing or cannot be written.
    FileReplacement(const QString &path, const QString &shownPath);
    ~FileReplacement();
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;

    // Where the bytes go: open for writing, unbuffered.
    QFile &file() { return m_file; }

    // Refuses a file of bytes bytes that the disk has no room for, before a byte is written:
    // throws FileError naming shownPath and both sizes, and removes the new file (the target
    // stays as it was). Where the system does not say how much room there is, nothing is
    // refused here, and a full disk fails the write as it comes.
    void requireRoom(qint64 bytes);
    // The room left to this process on the new file's disk; none where the system does not say.
    std::optional<qint64> freeBytes();

    // Makes the new file the target, durably (see above). Throws FileError naming shownPath.
    void commit();
    // Removes the new file; the target stays as it was. Never throws.
    void cancel() noexcept;

    // The name of the new file beside a target named targetName: the target's name, a dot and
    // six random letters or digits, the target's name shortened (by whole characters) so that
    // the whole fits into maxBytes bytes of the file system's encoding.
    static QString temporaryNameFor(const QString &targetName, qsizetype maxBytes = 255);

private:
    void open();
    QString newPathBeside() const;
    void giveName();
    void closeFile();
    [[noreturn]] void failWith(const QString &reason);

    QString m_shownPath;
    QString m_target; // the file the bytes end up in: the path with its links followed
    QString m_temporary; // the new file's path once it has one
    QFile m_file;
    bool m_committed = false;
};
