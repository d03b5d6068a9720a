#pragma once

#include "platform/FileIdentity.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

class ConfigTree;
class ConversionNotes;
struct PlantController;
enum class PlantNotes;
struct StandardStreams;

// The command line of map2qcf (cli/Command.h) read into what it asks for, its help
// text, and the MAP and output arguments as the command loads and saves them.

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
    enum class Action { Convert, Diff, Update, Help, Version, UsageError };
    Action action = Action::UsageError;
    QStringList maps; // for Diff the one map, or the file compared with the old one; for Update the map
    QString output; // empty without -o
    QString oldConfig; // the old configuration of Diff or Update; empty for Convert
    // --old-map: the map the old configuration was made from, or a plant's previous maps (as
    // many as it had, paired with the new ones by device name); empty without.
    QStringList oldMaps;
    // --port N=MAP: the maps whose controllers go on a fixed COM port, each a MAP argument as
    // given, with its port (1 or more).
    std::vector<std::pair<QString, int>> fixedPorts;
    bool verbose = false; // --diff: the settings an update would keep are listed too
    bool check = false; // convert, write nothing
    bool strict = false; // a map with notes counts as failed
    bool quiet = false; // no notes printed
    QString error; // for UsageError: what is wrong, in words for the user

    // Whether the conversion makes one configuration of a plant: -o with several maps, or with
    // a map given a port. One map without --port is converted as it always was.
    bool isPlant() const { return !output.isEmpty() && hasPlantMaps(); }
    // Whether the maps are a plant's, as --diff and --update take them: several, or one given
    // a port.
    bool hasPlantMaps() const { return maps.size() > 1 || !fixedPorts.empty(); }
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

// Loads the plant of the MAP arguments, each on its --port if it has one, into tree
// (LoadPlant, import/PlantImport.h) and gives its controllers; throws as LoadPlant does.
std::vector<PlantController> loadPlantArguments(const CommandLine &line, ConfigTree &tree,
                                                PlantNotes notes);
// Loads the previous plant of the --old-map arguments into tree (LoadPreviousPlant,
// import/PlantImport.h): a previous map takes the --port given to the MAP of its device name
// (the same controller), none when no MAP of that name has one. Throws as LoadPlant does.
void loadPreviousPlant(const CommandLine &line, ConfigTree &tree);

// The MAP arguments converted into tree as the command line asks: a plant's maps
// (CommandLine::hasPlantMaps) by loadPlantArguments, one map by loadMapArgument. Gives each
// map with its notes (none collected without withNotes); throws as those do.
using ConvertedMaps = std::vector<std::pair<QString, ConversionNotes>>;
ConvertedMaps loadMapArguments(const CommandLine &line, const StandardStreams &streams, ConfigTree &tree,
                 bool withNotes);

// The identity of a MAP argument's file ("-": what the standard input reads), for the output
// rule (export/OutputRule.h); none when it cannot be looked at.
std::optional<FileIdentity> mapIdentity(const QString &mapPath);

// Saves tree where an output argument says ("-": the standard output, as a stream), as an
// update of oldConfig when that is given (SaveUpdatedConfig: its backup's path is returned when
// the output replaced it), else as SaveConfigDocument does. Throws as those do.
QString saveConfigArgument(const ConfigTree &tree, const QString &outputPath,
                           const QString &oldConfig = {});

// The text of --help.
QString commandHelpText();
