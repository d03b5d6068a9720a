/*
 * Turns all maps of a run into one tree and saves it as one file. The output path is checked
 * before any map is loaded, and the notes of all maps are counted before anything is saved, so a
 * refusal leaves the output untouched. An exception from any of these steps ends in
 * runPlantCommand, which makes it a message and an exit code.
 */
#include "cli/PlantCommand.h"

#include "cli/CommandLine.h"
#include "cli/Report.h"
#include "cli/StandardStreams.h"

#include "export/OutputRule.h"
#include "import/ConversionNotes.h"
#include "model/ConfigTree.h"

#include <QTextStream>

namespace {

// All maps are registered before the check, so the output is compared with each of them, not just
// with the first.
void checkOutput(const CommandLine &line)
{
    if (line.output == kStandardStream)
        return;
    OutputRule rule;
    for (const QString &map : line.maps)
        rule.addInput(OutputRule::Input::Map, mapIdentity(map));
    rule.check(line.output, line.output, mapIdentity(line.maps.first()));
}

// Converts the plant and writes it; false when it counts as failed.
bool convertPlantOrThrow(const CommandLine &line, const StandardStreams &streams, QTextStream &out,
                         QTextStream &err)
{
    checkOutput(line);
    ConfigTree plant;
    const auto converted = loadMapArguments(line, streams, plant, true);
    const qsizetype notes = noteCount(converted);
    // With --strict, maps having 0, 2 and 1 notes give 3: nothing is saved, yet the notes (unless
    // quiet) and the refusal are still printed.
    const bool refused = line.strict && notes > 0;
    if (!refused) {
        QTextStream &report = successStream(line.output, out, err); // before it is replaced
        saveConfigArgument(plant, line.output);
        for (const auto &[map, mapNotes] : converted)
            writeSaved(report, map, line.output);
    }
    if (!line.quiet)
        writeMapNotes(err, converted);
    if (refused)
        writeStrictRefusal(err, line.output, notes);
    return !refused;
}

} // namespace

int runPlantCommand(const CommandLine &line, const StandardStreams &streams, QTextStream &out,
                    QTextStream &err)
{
    // Stays false when the conversion throws, so the exit code is then ExitFailed.
    bool written = false;
    try {
        written = convertPlantOrThrow(line, streams, out, err);
    } catch (...) {
        writeFailure(err, line.output);
    }
    // Checked after a failure too. A lost report gives ExitFailed even though the configuration is
    // already on disk.
    if (!reportsWritten(out, streams, err))
        return ExitFailed;
    return written ? ExitConverted : ExitFailed;
}
