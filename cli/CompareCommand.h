#pragma once

#include "compare/ConfigMatch.h"

#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class ConfigTree;
class QTextStream;
struct CommandLine;
struct ConfigUpdateReport;
struct StandardStreams;

// The forms of the command that compare with an old configuration file:
//
// map2qcf --diff OLD.qcf MAP [--old-map PREV.map] prints on the standard output what
// map2qcf --update OLD.qcf MAP would change in OLD.qcf, a line per change (ConfigChange), then
// a count line with the settings it would keep (listed too with --verbose). --diff OLD NEW
// with two configuration files or two maps (by their extensions) compares them as they are.
// Exit code as diff's: 0 when nothing differs (the update would leave OLD.qcf as it is), 1 when
// something does, 2 for a file that cannot be read (or a report that cannot be written).
//
// map2qcf --update OLD.qcf MAP converts MAP as the plain form does, with what was set in the
// server carried over from OLD.qcf (UpdateConfig; three-way with --old-map), saves it (OLD.qcf
// itself may be the output: its previous bytes are kept as OLD.qcf.bak) and then prints the
// changes against OLD.qcf and a line per kept setting before its line of success.

// A tree loaded on a thread of its own while the map is converted (loaded in place when no
// thread can be started), or when it is waited for: the old configuration of --update, and the
// previous map's conversion.
class BackgroundTree
{
public:
    enum class Start { OnThread, OnWait };
    // load fills the tree or throws; path names the file in a failure's message.
    BackgroundTree(const QString &path, std::function<void(const QString &, ConfigTree &)> load,
                   Start start = Start::OnThread);
    ~BackgroundTree();
    BackgroundTree(const BackgroundTree &) = delete;
    BackgroundTree &operator=(const BackgroundTree &) = delete;

    const QString &path() const { return m_path; }
    // Waits for the load; the tree, or null when the file could not be loaded (and then, the
    // first time, writes "PATH: message" to err).
    const ConfigTree *wait(QTextStream &err);
    // After a successful wait: the tree's nodes for a match, found on the same thread.
    const ConfigMatch::Nodes *nodes() const { return m_nodes.get(); }
    // Whether the tree is still being loaded on its thread (a wait would block).
    bool loading() const { return m_thread.joinable() && !m_done.load(); }

private:
    void load() noexcept;

    QString m_path;
    std::function<void(const QString &, ConfigTree &)> m_load;
    std::unique_ptr<ConfigTree> m_tree;
    std::unique_ptr<ConfigMatch::Nodes> m_nodes;
    std::exception_ptr m_failure;
    bool m_loaded = false;
    std::atomic<bool> m_done = false; // the load on the thread has ended
    bool m_failureWritten = false;
    std::thread m_thread;
};

// The base's match with the conversion, made while the old file is still being read: the
// three-way match then has only the old tree's match left to make once it is. Null without a
// base, or when the old file is read already (the three-way match makes both side by side).
std::unique_ptr<ConfigMatch> matchBaseWhileOldLoads(const BackgroundTree &old,
                                                    const BackgroundTree *previous,
                                                    const ConfigTree *base,
                                                    const ConfigTree &converted,
                                                    const ConfigMatch::Nodes &convertedNodes);

// The loaders of the two: a configuration file read, a map converted (its notes are not the
// run's: the run converts another map).
void loadConfigTree(const QString &path, ConfigTree &tree);
void loadPreviousMap(const QString &path, ConfigTree &tree);

int runDiffCommand(const CommandLine &line, const StandardStreams &streams, QTextStream &out,
                   QTextStream &err);

// The change lines, the kept lines (when listKept) and the count line of an update, and the
// line on groups and tags that a two-way update cannot tell apart.
void writeUpdateReport(QTextStream &out, const ConfigUpdateReport &report, bool listKept = true);
// The update's notes: "OLD: замечание: …" for each kept Element whose lines the document
// cannot carry.
void writeUpdateNotes(QTextStream &notes, const QString &oldPath,
                      const std::vector<QString> &keptWithoutLines);
