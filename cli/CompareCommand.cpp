/*
 * Lists how two configurations differ, or what an update would change in an old one, with exit
 * codes for equal, different and trouble. For a preview the old file is read on a thread of its
 * own while the new map is converted on the calling one; a previous map is converted afterwards,
 * when it is waited for. A BackgroundTree keeps its failure until wait writes it to err, so a
 * preview reports each input that failed.
 */
#include "cli/CompareCommand.h"

#include "cli/CommandLine.h"
#include "cli/StandardStreams.h"

#include "compare/ConfigDiff.h"
#include "compare/ConfigUpdate.h"
#include "import/ConfigReader.h"
#include "import/ConversionNotes.h"
#include "import/MapImport.h"
#include "model/ConfigTree.h"
#include "model/Errors.h"

#include <QTextStream>

#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Exit codes of --diff, as diff's.
enum DiffExit : int { NoDifference = 0, Differences = 1, DiffTrouble = 2 };

// "PATH: description" for the failure being handled.
void writeFailure(QTextStream &err, const QString &path) noexcept
{
    // This runs inside a catch block and is noexcept, so an exception from building the message,
    // such as lack of memory, would end the program. The fallback uses fputs, which needs no
    // QString.
    try {
        err << printable(path) << u": "_s;
        for (const QString &line : describeCurrentFailureLines())
            err << printable(line) << QChar(u'\n');
        err.flush();
    } catch (...) {
        fputs("map2qcf: недостаточно памяти\n", stderr);
    }
}

void writeChanges(QTextStream &out, const std::vector<ConfigChange> &changes)
{
    for (const ConfigChange &change : changes)
        out << printable(changeLine(change)) << QChar(u'\n');
}

// A side of a plain comparison: a configuration file read, or a map converted.
void loadEitherSide(const QString &path, bool isMap, const StandardStreams &streams,
                    ConfigTree &tree)
{
    if (isMap)
        loadMapArgument(path, streams, tree, nullptr);
    else
        ReadConfigFile(path, tree);
}

// Loads path into tree by load; on failure writes "PATH: message" to err and gives false.
template <typename Load>
bool loaded(const QString &path, QTextStream &err, Load load)
{
    try {
        load();
        return true;
    } catch (...) {
        writeFailure(err, path);
    }
    return false;
}

bool reportWritten(QTextStream &out, QTextStream &err)
{
    out.flush();
    if (out.status() == QTextStream::Ok)
        return true;
    err << u"map2qcf: не удаётся вывести отчёт в стандартный вывод\n"_s;
    return false;
}

// --diff OLD.qcf MAP: the update made in memory, its changes listed.
int runUpdatePreview(const CommandLine &line, const StandardStreams &streams, QTextStream &out,
                     QTextStream &err)
{
    BackgroundTree old(line.oldConfig, loadConfigTree);
    std::optional<BackgroundTree> previous; // converted after the map, while the old file is read
    if (!line.oldMap.isEmpty())
        previous.emplace(line.oldMap, loadPreviousMap, BackgroundTree::Start::OnWait);
    const QString &map = line.maps.first();
    ConfigTree converted;
    ConversionNotes notes;
    const bool mapLoaded =
        loaded(map, err, [&] { loadMapArgument(map, streams, converted, &notes); });
    std::optional<ConfigMatch::Nodes> convertedNodes; // found while the old file is read
    if (mapLoaded)
        convertedNodes.emplace(converted);
    // The previous map is waited for before the old file, so that baseNew can be matched while the
    // old file may still be loading.
    const ConfigTree *base = previous ? previous->wait(err) : nullptr;
    const std::unique_ptr<ConfigMatch> baseNew =
        mapLoaded ? matchBaseWhileOldLoads(old, previous ? &*previous : nullptr, base, converted,
                                           *convertedNodes)
                  : nullptr;
    // The old file is waited for even when the map failed, so that both failures are written
    // before DiffTrouble is returned.
    const ConfigTree *oldTree = old.wait(err);
    if (!mapLoaded || !oldTree || (previous && !base))
        return DiffTrouble;
    ConfigUpdateReport report = UpdateConfig(
        *oldTree, converted, base,
        {old.nodes(), &*convertedNodes, previous ? previous->nodes() : nullptr, baseNew.get()});
    writeUpdateReport(out, report, line.verbose);
    if (!line.quiet)
        writeUpdateNotes(err, line.oldConfig, report.keptWithoutLines);
    if (!reportWritten(out, err))
        return DiffTrouble;
    return report.changesNothing() ? NoDifference : Differences;
}

} // namespace

BackgroundTree::BackgroundTree(const QString &path,
                               std::function<void(const QString &, ConfigTree &)> load, Start start)
    : m_path(path), m_load(std::move(load)), m_tree(std::make_unique<ConfigTree>())
{
    if (start == Start::OnWait)
        return;
    // The thread is started in the body, once m_path, m_load and m_tree are set, because it reads
    // them at once. If no thread can be had, the load runs here and wait finds it done.
    try {
        m_thread = std::thread([this] { this->load(); });
    } catch (const std::system_error &) {
        this->load();
    }
}

BackgroundTree::~BackgroundTree()
{
    // Destroying a joinable std::thread ends the program, and the thread works on this object's
    // members, so even an early exit has to wait for it.
    if (m_thread.joinable())
        m_thread.join();
}

void BackgroundTree::load() noexcept
{
    // Set first, so that wait does not repeat a load that failed.
    m_loaded = true;
    try {
        m_load(m_path, *m_tree);
        m_nodes = std::make_unique<ConfigMatch::Nodes>(*m_tree);
    } catch (...) {
        // An exception leaving a thread ends the program, so it is kept here for wait to report on
        // the caller's thread.
        m_failure = std::current_exception();
    }
    m_done = true;
}

const ConfigTree *BackgroundTree::wait(QTextStream &err)
{
    // The join must come before the reads below: it makes what the thread wrote visible here.
    // Without a thread, m_loaded is false only for OnWait, whose load then runs now.
    if (m_thread.joinable())
        m_thread.join();
    if (!m_loaded)
        load();
    if (!m_failure)
        return m_tree.get();
    // exchange sets the flag as it reads it, so a second wait returns null again without a second
    // message. The rethrow makes the stored failure current, which writeFailure needs.
    if (!std::exchange(m_failureWritten, true)) {
        try {
            std::rethrow_exception(m_failure);
        } catch (...) {
            writeFailure(err, m_path);
        }
    }
    return nullptr;
}

std::unique_ptr<ConfigMatch> matchBaseWhileOldLoads(const BackgroundTree &old,
                                                    const BackgroundTree *previous,
                                                    const ConfigTree *base,
                                                    const ConfigTree &converted,
                                                    const ConfigMatch::Nodes &convertedNodes)
{
    // Matching early only gains time while the old file is loading; otherwise null is returned and
    // no match is prepared. A non-null base must come with a non-null previous, whose nodes are
    // read below.
    if (!base || !old.loading())
        return nullptr;
    return ConfigMatch::baseWithNew(*base, converted, previous->nodes(), &convertedNodes);
}

void loadConfigTree(const QString &path, ConfigTree &tree)
{
    ReadConfigFile(path, tree);
}

void loadPreviousMap(const QString &path, ConfigTree &tree)
{
    LoadMapFile(path, tree, nullptr);
}

int runDiffCommand(const CommandLine &line, const StandardStreams &streams, QTextStream &out,
                   QTextStream &err)
{
    if (isUpdatePreview(line.oldConfig, line.maps.first()))
        return runUpdatePreview(line, streams, out, err);
    ConfigTree old;
    // An old file named *.map is converted and any other is read as a configuration; the new side
    // is read only when named *.qcf, else converted.
    const bool oldIsMap = isMapFileName(line.oldConfig);
    if (!loaded(line.oldConfig, err, [&] { loadEitherSide(line.oldConfig, oldIsMap, streams, old); }))
        return DiffTrouble;
    const QString &other = line.maps.first();
    ConfigTree current;
    if (!loaded(other, err,
                [&] { loadEitherSide(other, !isConfigFileName(other), streams, current); }))
        return DiffTrouble;
    const std::vector<ConfigChange> changes = CompareConfigs(old, current);
    writeChanges(out, changes);
    out << changeCountText(changes) << QChar(u'\n');
    if (!reportWritten(out, err))
        return DiffTrouble;
    return changes.empty() ? NoDifference : Differences;
}

void writeUpdateReport(QTextStream &out, const ConfigUpdateReport &report, bool listKept)
{
    writeChanges(out, report.changes);
    if (listKept) {
        for (const KeptSetting &kept : report.kept)
            out << printable(keptLine(kept)) << QChar(u'\n');
    }
    out << updateCountText(report) << QChar(u'\n');
    const QString untold = droppedUntoldText(report);
    if (!untold.isEmpty())
        out << untold << QChar(u'\n');
    // Flushed here so that the report precedes the notes that runUpdatePreview writes to the other
    // stream next.
    out.flush();
}

void writeUpdateNotes(QTextStream &notes, const QString &oldPath,
                      const std::vector<QString> &keptWithoutLines)
{
    for (const QString &path : keptWithoutLines) {
        notes << printable(oldPath) << u": замечание: "_s << printable(keptWithoutLinesNote(path))
              << QChar(u'\n');
    }
    notes.flush();
}
