#pragma once

#include <QString>

#include <exception>
#include <memory>
#include <thread>

class ConfigTree;
class QTextStream;
struct CommandLine;
struct ConfigUpdateReport;
struct StandardStreams;

// The forms of the command that compare with an old configuration file:
//
// map2qcf --diff OLD.qcf MAP|NEW.qcf prints on the standard output what a conversion of MAP
// (or the file NEW.qcf, by its extension) changes against OLD.qcf, a line per change
// (ConfigChange), then a count line. Exit code as diff's: 0 when nothing differs, 1 when
// something does, 2 for a file that cannot be read (or a report that cannot be written).
//
// map2qcf --update OLD.qcf MAP converts MAP as the plain form does, with what was set outside
// the converter carried over from OLD.qcf (UpdateConfig), and prints the changes against
// OLD.qcf and a line per kept setting before its line of success.

// Reads the old configuration file into tree; on failure writes "PATH: message" to err and
// gives false.
bool readOldConfig(const QString &path, ConfigTree &tree, QTextStream &err);

// The old configuration of --update, read on a thread of its own while the map is converted
// (read in place when no thread can be started).
class OldConfigReading
{
public:
    explicit OldConfigReading(const QString &path);
    ~OldConfigReading();
    OldConfigReading(const OldConfigReading &) = delete;
    OldConfigReading &operator=(const OldConfigReading &) = delete;

    const QString &path() const { return m_path; }
    // Waits for the reading; the tree, or null when the file could not be read (and then, the
    // first time, writes "PATH: message" to err).
    const ConfigTree *wait(QTextStream &err);

private:
    void read() noexcept;

    QString m_path;
    std::unique_ptr<ConfigTree> m_tree;
    std::exception_ptr m_failure;
    bool m_failureWritten = false;
    std::thread m_thread;
};

int runDiffCommand(const CommandLine &line, const StandardStreams &streams, QTextStream &out,
                   QTextStream &err);

// The change lines, the kept lines and the count line of an update.
void writeUpdateReport(QTextStream &out, const ConfigUpdateReport &report);
// The update's notes: "OLD: замечание: …" for each kept Element whose lines the document
// cannot carry.
void writeUpdateNotes(QTextStream &notes, const QString &oldPath, const ConfigUpdateReport &report);
