#include "cli/DiffCommand.h"

#include "cli/CommandLine.h"
#include "cli/Report.h"
#include "cli/UpdateInputs.h"

#include "compare/ConfigDiff.h"
#include "compare/ConfigUpdate.h"
#include "import/ConfigReader.h"
#include "import/ConversionNotes.h"
#include "model/ConfigTree.h"

#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

namespace {

// Exit codes of --diff, as diff's.
enum DiffExit : int { NoDifference = 0, Differences = 1, DiffTrouble = 2 };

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

// A side of a plain comparison: a configuration file read, or a map converted.
bool loadedSide(const QString &path, bool isMap, const StandardStreams &streams,
                ConfigTree &tree, QTextStream &err)
{
    return loaded(path, err, [&] {
        if (isMap)
            loadMapArgument(path, streams, tree, nullptr);
        else
            ReadConfigFile(path, tree);
    });
}

// --diff OLD.qcf MAP: the update made in memory, its changes listed.
int runUpdatePreview(const CommandLine &line, const StandardStreams &streams, QTextStream &out,
                     QTextStream &err)
{
    UpdateInputs inputs(line);
    const QString &map = line.maps.first();
    ConfigTree converted;
    if (!loaded(map, err, [&] { loadMapArguments(line, streams, converted, false); })) {
        inputs.allRead(err); // their failures are said too
        return DiffTrouble;
    }
    const std::unique_ptr<ConfigUpdate> update = inputs.updateOf(converted, err);
    if (!update)
        return DiffTrouble;
    const ConfigUpdateReport report = update->report();
    writeUpdateReport(out, report, line.verbose);
    if (!line.quiet)
        writeUpdateNotes(err, line.oldConfig, report.keptWithoutLines);
    if (!reportsWritten(out, streams, err))
        return DiffTrouble;
    return report.changesNothing() ? NoDifference : Differences;
}

} // namespace

int runDiffCommand(const CommandLine &line, const StandardStreams &streams, QTextStream &out,
                   QTextStream &err)
{
    const QString &other = line.maps.first();
    if (isUpdatePreview(line.oldConfig, other))
        return runUpdatePreview(line, streams, out, err);
    ConfigTree old;
    if (!loadedSide(line.oldConfig, isMapFileName(line.oldConfig), streams, old, err))
        return DiffTrouble;
    ConfigTree current;
    if (!loadedSide(other, !isConfigFileName(other), streams, current, err))
        return DiffTrouble;
    const std::vector<ConfigChange> changes = CompareConfigs(old, current);
    writeChanges(out, changes);
    out << changeCountText(changes) << QChar(u'\n');
    if (!reportsWritten(out, streams, err))
        return DiffTrouble;
    return changes.empty() ? NoDifference : Differences;
}
