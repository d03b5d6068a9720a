#pragma once

#include <QString>
#include <QStringList>

class ConversionNotes;
class QTextStream;

// The map2qcf command: map2qcf [--check] [--strict] [-q] [-o OUT.qcf] MAP...
//
// Each MAP is converted with the same core as the window (LoadMapFile, then the streamed
// document writer). Without -o the configuration goes beside the map with the extension
// .qcf; -o names it and is allowed with exactly one MAP. The notes of a converted map follow
// its success line on stderr; --check converts without writing, --strict fails a map that
// has notes, --quiet prints no notes.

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

// Converts one map into outputPath. Throws Error (FileError, MapConversionError, ...); a map
// that fails writes nothing and leaves an existing outputPath as it was. An output that is
// the map file itself is refused. notes, when given, receives the conversion's notes.
void convertMap(const QString &mapPath, const QString &outputPath,
                ConversionNotes *notes = nullptr);

// Converts one map without writing anything; throws as convertMap does.
void checkMap(const QString &mapPath, ConversionNotes &notes);

// At most this many notes of one map are printed; a count of the rest follows.
inline constexpr qsizetype kPrintedNotesPerMap = 100;

// The whole command: parses the arguments, converts, reports to out (one line per written
// file) and err ("PATH: message", and the line of a failed conversion). Gives the ExitCode.
int runConvertCommand(const QStringList &arguments, QTextStream &out, QTextStream &err);
