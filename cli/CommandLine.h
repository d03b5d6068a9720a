#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

class ConfigTree;
class ConversionNotes;
struct StandardStreams;

// The command line of map2qcf (cli/ConvertCommand.h) read into what it asks for, its help
// text, and the MAP arguments as the command loads them.

inline constexpr QStringView kProgram = u"map2qcf";
// The name that stands for the standard input as MAP and for the standard output after -o.
inline constexpr QStringView kStandardStream = u"-";

enum ExitCode : int {
    ExitConverted = 0, // every map converted
    ExitFailed = 1, // some map failed; the others are still written
    ExitUsage = 2, // the command line is wrong; nothing is converted
};

struct CommandLine
{
    enum class Action { Convert, Diff, Help, Version, UsageError };
    Action action = Action::UsageError;
    QStringList maps; // for Diff the one map, or the file compared with the old one
    QString output; // empty without -o
    QString oldConfig; // the old configuration of --diff or --update; empty without either
    QString oldMap; // --old-map: the map the old configuration was made from; empty without
    bool verbose = false; // --diff: the settings an update would keep are listed too
    bool update = false; // a Convert of --update
    bool check = false; // convert, write nothing
    bool strict = false; // a map with notes counts as failed
    bool quiet = false; // no notes printed
    QString error; // for UsageError: what is wrong, in words for the user
};

// Reads the arguments (the program name first). Never fails: a wrong command line gives
// Action::UsageError with its reason.
CommandLine parseCommandLine(const QStringList &arguments);

// Whether a file is named as a configuration file (*.qcf), or as a map (*.map).
bool isConfigFileName(const QString &path);
bool isMapFileName(const QString &path);
// Whether --diff OLD OTHER previews the update (a configuration file and a map) rather than
// comparing two configuration files or two maps: OLD is a map only when named *.map (it may be
// a stream, /dev/stdin), OTHER a configuration file only when named *.qcf.
bool isUpdatePreview(const QString &oldPath, const QString &otherPath);

// The configuration file beside a map: the last extension of the file name replaced by .qcf,
// or .qcf appended when the name has none.
QString defaultOutputPath(const QString &mapPath);

// At most this many notes of one map are printed; a count of the rest follows.
inline constexpr qsizetype kPrintedNotesPerMap = 100;

// Loads a MAP argument as the command does ("-": the standard input) into tree; throws as
// LoadMapFile does.
void loadMapArgument(const QString &mapPath, const StandardStreams &streams, ConfigTree &tree,
                     ConversionNotes *notes);

// The text of --help.
QString commandHelpText();
