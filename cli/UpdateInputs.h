#pragma once

#include "compare/ConfigMatch.h"

#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class ConfigTree;
class ConfigUpdate;
class QTextStream;
struct CommandLine;

// A tree loaded on a thread of its own while the map is converted (loaded in place when no
// thread can be started), or when it is waited for: the old configuration of an update, and
// the previous map's conversion.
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

// What an update (--update) and its preview (--diff OLD.qcf MAP) are made of besides the map's
// conversion: the old configuration, read on a thread of its own while the map is converted,
// and the previous map (--old-map; a plant's previous maps, as a plant), converted after the map
// while the old file is still read (two at a time: the machine may have two cores). Its match with the map's conversion is made
// while the old file is read, too.
class UpdateInputs
{
public:
    // Starts reading line.oldConfig.
    explicit UpdateInputs(const CommandLine &line);
    ~UpdateInputs();
    UpdateInputs(const UpdateInputs &) = delete;
    UpdateInputs &operator=(const UpdateInputs &) = delete;

    // The update of converted, the map's conversion as the conversion left it, made once the
    // others are loaded; null when the old configuration or the previous maps could not be read
    // (the failure written to err). converted and this must outlive the update.
    std::unique_ptr<ConfigUpdate> updateOf(ConfigTree &converted, QTextStream &err);
    // Waits for both loads; whether both were read (a failure not written yet is written now).
    bool allRead(QTextStream &err);

private:
    BackgroundTree m_old;
    std::optional<BackgroundTree> m_previous;
    std::optional<ConfigMatch::Nodes> m_convertedNodes;
    std::unique_ptr<ConfigMatch> m_baseNew; // the previous map's match with the conversion
};
