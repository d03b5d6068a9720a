#pragma once

#include <QString>
#include <QStringList>

class QTextStream;

// The map2qcf command: map2qcf [-o OUT.qcf] MAP...
//
// Each MAP is converted with the same core as the window (LoadMapFile, then the streamed
// document writer). Without -o the configuration goes beside the map with the extension
// .qcf; -o names it and is allowed with exactly one MAP. A MAP of "-" is the standard input
// and needs -o; "-o -" writes the document to the standard output.

enum ExitCode : int {
    ExitConverted = 0, // every map converted
    ExitFailed = 1, // some map failed; the others are still written
    ExitUsage = 2, // the command line is wrong; nothing is converted
};

struct CommandLine
{
    enum class Action { Convert, Help, Version, UsageError };
    Action action = Action::UsageError;
    QStringList maps;
    QString output; // empty without -o
    QString error; // for UsageError: what is wrong, in words for the user
};

// Reads the arguments (the program name first). Never fails: a wrong command line gives
// Action::UsageError with its reason.
CommandLine parseCommandLine(const QStringList &arguments);

// The configuration file beside a map: the last extension of the file name replaced by .qcf,
// or .qcf appended when the name has none.
QString defaultOutputPath(const QString &mapPath);

// Converts one map into outputPath ("-" for either: the standard stream). Throws Error
// (FileError, MapConversionError, ...); a map that fails writes nothing and leaves an
// existing outputPath as it was. An output that is the map file itself is refused.
void convertMap(const QString &mapPath, const QString &outputPath);

// The whole command: parses the arguments, converts, reports to out (one line per written
// file) and err ("PATH: message", and the line of a failed conversion). Gives the ExitCode.
int runConvertCommand(const QStringList &arguments, QTextStream &out, QTextStream &err);
