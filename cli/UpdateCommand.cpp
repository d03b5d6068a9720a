#include "cli/UpdateCommand.h"

#include "cli/CommandLine.h"
#include "cli/Report.h"
#include "cli/UpdateInputs.h"

#include "compare/ConfigUpdate.h"
#include "export/OutputRule.h"
#include "import/ConversionNotes.h"
#include "model/Beside.h"
#include "model/ConfigTree.h"

#include <QTextStream>

#include <future>
#include <new>

namespace {

// The files the update reads may not be its output: the maps, the previous maps, and the backup
// of the old configuration when that is replaced.
void checkOutput(const CommandLine &line, const QString &outputPath)
{
    if (outputPath == kStandardStream)
        return;
    OutputRule rule;
    const QString &map = line.maps.first();
    for (const QString &eachMap : line.maps)
        rule.addInput(OutputRule::Input::Map, mapIdentity(eachMap));
    for (const QString &previous : line.oldMaps)
        rule.addInput(OutputRule::Input::PreviousMap, previous);
    rule.setOldConfig(line.oldConfig);
    rule.check(outputPath, outputPath, mapIdentity(map));
}

// Converts the map, makes the update and saves it; false when the update counts as failed.
bool updateOrThrow(const CommandLine &line, const StandardStreams &streams, UpdateInputs &inputs,
                   QTextStream &out, QTextStream &err)
{
    const QString &map = line.maps.first();
    const QString outputPath = line.output.isEmpty() ? defaultOutputPath(map) : line.output;
    checkOutput(line, outputPath);
    ConfigTree converted;
    const ConvertedMaps maps = loadMapArguments(line, streams, converted, true);
    const std::unique_ptr<ConfigUpdate> update = inputs.updateOf(converted, err);
    if (!update)
        return false; // the exit code says why
    const std::vector<QString> keptWithoutLines = update->keptWithoutLines();
    const qsizetype noteCount = ::noteCount(maps) + qsizetype(keptWithoutLines.size());
    const bool refused = line.strict && noteCount > 0;
    if (!refused) {
        QTextStream &report = successStream(outputPath, out, err); // before it is replaced
        // The report is made while the file is written (it only reads the trees), and printed
        // only once the file is: a failed save reports nothing but its failure.
        std::future<ConfigUpdateReport> updateReport =
            startBeside([&update] { return update->report(); });
        const QString backup = saveConfigArgument(converted, outputPath, line.oldConfig);
        writeUpdateReport(report, updateReport.get());
        for (const auto &[eachMap, notes] : maps)
            writeSaved(report, eachMap, outputPath, eachMap == maps.front().first ? backup : QString());
    }
    if (!line.quiet) {
        writeUpdateNotes(err, line.oldConfig, keptWithoutLines);
        writeMapNotes(err, maps);
    }
    if (refused) {
        writeStrictRefusal(err, map, noteCount);
        return false;
    }
    return true;
}

} // namespace

int runUpdateCommand(const CommandLine &line, const StandardStreams &streams, QTextStream &out,
                     QTextStream &err)
{
    UpdateInputs inputs(line);
    bool updated = false;
    bool outOfMemory = false;
    try {
        updated = updateOrThrow(line, streams, inputs, out, err);
    } catch (const std::bad_alloc &) {
        outOfMemory = true;
        writeFailure(err, line.maps.first());
    } catch (...) {
        writeFailure(err, line.maps.first());
    }
    // Memory running out in an update is the command's trouble, as a file it cannot read.
    if (!inputs.allRead(err) || outOfMemory)
        return ExitUsage;
    if (!reportsWritten(out, streams, err))
        return ExitFailed;
    return updated ? ExitConverted : ExitFailed;
}
