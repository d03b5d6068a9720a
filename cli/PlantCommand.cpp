#include "cli/PlantCommand.h"

#include "cli/CommandLine.h"
#include "cli/Report.h"
#include "cli/StandardStreams.h"

#include "export/OutputRule.h"
#include "import/PlantImport.h"
#include "model/ConfigTree.h"
#include "model/Errors.h"

#include <QTextStream>

namespace {

void checkOutput(const CommandLine &line)
{
    if (line.output == kStandardStream)
        return;
    OutputRule rule;
    for (const QString &map : line.maps)
        rule.addInput(OutputRule::Input::Map, mapIdentity(map));
    rule.check(line.output, line.output, mapIdentity(line.maps.first()));
}

qsizetype noteCount(const std::vector<PlantController> &controllers)
{
    qsizetype count = 0;
    for (const PlantController &controller : controllers)
        count += controller.notes.total();
    return count;
}

// Converts the plant and writes it; false when it counts as failed.
bool convertPlantOrThrow(const CommandLine &line, QTextStream &out, QTextStream &err)
{
    checkOutput(line);
    ConfigTree plant;
    const std::vector<PlantController> controllers =
        loadPlantArguments(line, plant, PlantNotes::Keep);
    const qsizetype notes = noteCount(controllers);
    const bool refused = line.strict && notes > 0;
    if (!refused) {
        QTextStream &report = successStream(line.output, out, err); // before it is replaced
        saveConfigArgument(plant, line.output);
        for (const PlantController &controller : controllers)
            writeSaved(report, controller.map, line.output);
    }
    if (!line.quiet) {
        for (const PlantController &controller : controllers)
            writeNotes(err, controller.map, controller.notes);
    }
    if (refused)
        writeStrictRefusal(err, line.output, notes);
    return !refused;
}

} // namespace

int runPlantCommand(const CommandLine &line, const StandardStreams &streams, QTextStream &out,
                    QTextStream &err)
{
    bool written = false;
    try {
        written = convertPlantOrThrow(line, out, err);
    } catch (const PlantMapError &failure) {
        writeFailure(err, failure.map(), failure.failureLines());
    } catch (...) {
        writeFailure(err, line.output);
    }
    if (!reportsWritten(out, streams, err))
        return ExitFailed;
    return written ? ExitConverted : ExitFailed;
}
