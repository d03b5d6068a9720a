#pragma once

#include "platform/FileIdentity.h"

#include <QString>

#include <optional>
#include <vector>

// The rule the window and the command both hold an output to before a configuration is written
// into it. An output may not be a file the work reads, by whatever name it is given (a hard or
// symbolic link, the file on the standard input): neither the map it is made from, nor an
// update's previous map, nor another map of the command's run; and it may not be a file the
// run has already written for another map, whose result would be lost. An update's old
// configuration may be the output, since it is read whole before it is replaced; its bytes are
// then kept in its backup (backupPathFor), which may be none of those files either. An output
// that does not exist yet is none of them.
class OutputRule
{
public:
    // What a file read is to the work, for the words of a refusal.
    enum class Input { Map, PreviousMap };

    // A file the work reads, by its path or its identity (none: not looked at, never refused).
    void addInput(Input what, const QString &path) { addInput(what, identityOf(path)); }
    void addInput(Input what, std::optional<FileIdentity> identity);
    // A file the work has written: no later output may be it.
    void addWritten(const QString &path);
    // The old configuration of an update, which the update keeps in its backup when it is the
    // output; the backup's path is made from this name.
    void setOldConfig(const QString &path) { m_oldConfig = path; }

    // Throws OutputError when output breaks the rule; shownOutput names it in the message. map
    // is the map the output is made from (an input too).
    void check(const QString &output, const QString &shownOutput,
               std::optional<FileIdentity> map) const;

private:
    // How the work reads file, or null when it does not.
    const Input *inputAs(const FileIdentity &file) const;
    void checkBackup(const FileIdentity &output, const std::optional<FileIdentity> &map) const;

    std::vector<std::pair<FileIdentity, Input>> m_inputs;
    std::vector<FileIdentity> m_written;
    QString m_oldConfig;
};
