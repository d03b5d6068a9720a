/*
 * Reads the argument list into a CommandLine and runs the one command it asks for, giving that
 * command's exit code. Help, version and usage errors are answered here, before the shared-stream
 * check that conversion, comparison and update go through. A refusal is written to err and gives
 * ExitUsage; the commands get the parsed line and the same streams.
 */
#include "cli/Command.h"

#include "cli/CommandLine.h"
#include "cli/ConvertCommand.h"
#include "cli/DiffCommand.h"
#include "cli/PlantCommand.h"
#include "cli/Report.h"
#include "cli/SharedStream.h"
#include "cli/StandardStreams.h"
#include "cli/UpdateCommand.h"

#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

namespace {

// "map2qcf: reason" for a command line that cannot run.
int refuse(QTextStream &err, const QString &reason, bool withHelp)
{
    err << kProgram << u": "_s << printable(reason) << QChar(u'\n');
    if (withHelp)
        err << u"Справка: map2qcf --help\n"_s;
    return ExitUsage;
}

} // namespace

int runCommand(const QStringList &arguments, const StandardStreams &streams, QTextStream &out,
               QTextStream &err)
{
    const CommandLine line = parseCommandLine(arguments);
    switch (line.action) {
    case CommandLine::Action::Help:
        out << commandHelpText();
        return reportsWritten(out, streams, err) ? ExitConverted : ExitFailed;
    case CommandLine::Action::Version:
        out << kProgram << QChar(u' ') << QStringLiteral(M2Q_VERSION) << QChar(u'\n');
        return reportsWritten(out, streams, err) ? ExitConverted : ExitFailed;
    case CommandLine::Action::UsageError:
        return refuse(err, line.error, true);
    case CommandLine::Action::Convert:
    case CommandLine::Action::Diff:
    case CommandLine::Action::Update:
        break;
    }
    if (const QString refusal = sharedStreamRefusal(line); !refusal.isEmpty())
        return refuse(err, refusal, false);
    if (line.action == CommandLine::Action::Diff)
        return runDiffCommand(line, streams, out, err);
    if (line.action == CommandLine::Action::Update)
        return runUpdateCommand(line, streams, out, err);
    // isPlant is asked only once Diff and Update are gone: an update with -o and several maps
    // satisfies it too, and would be run here as a plain plant conversion.
    if (line.isPlant())
        return runPlantCommand(line, streams, out, err);
    return runConvertCommand(line, streams, out, err);
}
