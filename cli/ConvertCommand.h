#pragma once

#include <QString>
#include <QStringList>

class QTextStream;
struct StandardStreams;

// The map2qcf command: map2qcf [--check] [--strict] [-q] [-o OUT.qcf] MAP...
//
// Each MAP is converted with the same core as the window (LoadMapFile or LoadMapStream, then
// SaveConfigDocument or SaveConfigStream). Without -o the configuration goes beside the map with the extension
// .qcf; -o names it and is allowed with exactly one MAP. A MAP of "-" is the standard input
// and needs -o (or --check); "-o -" writes the document to the standard output. The notes of
// a converted map follow its success line on stderr; --check converts without writing,
// --strict fails a map that has notes, --quiet prints no notes.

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
    bool check = false; // convert, write nothing
    bool strict = false; // a map with notes counts as failed
    bool quiet = false; // no notes printed
    QString error; // for UsageError: what is wrong, in words for the user
};

// Reads the arguments (the program name first). Never fails: a wrong command line gives
// Action::UsageError with its reason.
CommandLine parseCommandLine(const QStringList &arguments);

// The configuration file beside a map: the last extension of the file name replaced by .qcf,
// or .qcf appended when the name has none.
QString defaultOutputPath(const QString &mapPath);

// At most this many notes of one map are printed; a count of the rest follows.
inline constexpr qsizetype kPrintedNotesPerMap = 100;

// The whole command: parses the arguments, converts, reports to out (one line per written
// file) and err ("PATH: message", and the line of a failed conversion), control characters
// escaped. Gives the ExitCode; ExitFailed also when out could not take every report.
//
// A map's output is refused, and that map fails, when it is one of the run's maps (the
// standard input included) or a file the run has already written, by whatever name.
int runConvertCommand(const QStringList &arguments, const StandardStreams &streams,
                      QTextStream &out, QTextStream &err);
