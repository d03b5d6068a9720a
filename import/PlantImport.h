#pragma once

#include "import/ConversionNotes.h"

#include <QString>

#include <vector>

class ConfigNode;
class ConfigTree;
class QFile;

// A plant: several controllers, each with a map of its own, in one configuration. One bus
// per serial line (COM1, COM2, ...), one device per map below its line's bus, and below each
// device that map's groups and tags exactly as a load of that map alone makes them.

// One map of a plant as the caller gives it.
struct PlantMap
{
    QString path; // the map's path; for a stream, the name it is shown by
    QFile *stream = nullptr; // when given (open for reading), the map is read from it
    int fixedPort = 0; // the COM port the map must go on; 0 for the first where it fits
};

// One controller of a plant as it went into the tree.
struct PlantController
{
    QString map; // PlantMap::path, to name the map in messages and notes
    QString name; // the device's text
    int port = 0; // the COM port of its bus
    QString baudRate; // its map's, the COMSpeed of its bus (empty when the map has none)
    QString address; // its map's device address (empty when the map has none)
    const ConfigNode *device = nullptr;
    // Its map's notes, as a load of that map alone makes them, and why it is on a later port
    // than COM1 (NoteKind::LaterPort, a note without a line about the device). So a note is
    // named by the map of the controller that holds it.
    ConversionNotes notes;
};

enum class PlantNotes { Skip, Keep };

// Builds the tree of the plant of maps, in their order, and gives its controllers in the same
// order. The device of each is named after its map (PlantDeviceName), with Address and
// ReadingInterval from the map; a bus is named "COM" and its port's number, with COMPort that
// number and COMSpeed its controllers' baud rate. A controller without a fixed port goes on
// COM1 while it can share that line with the controllers there (same baud rate, another
// device address), else on the next port where it can; one with a fixed port goes on it. A
// port without a controller has no bus.
//
// One map without a fixed port is a load of that map as LoadMapFile makes it: bus COM1,
// device "Segnetics".
//
// Throws PlantError (nothing read, the tree untouched) when maps is empty, two maps have one
// device name, a fixed port is out of range or two maps given one port cannot share it;
// PlantMapError naming the map when one cannot be read (the tree untouched) or converted (the
// tree holds what was made before the failing line, as LoadMapFile leaves it, and is no
// configuration to write). Memory running out is std::bad_alloc, as for any load.
std::vector<PlantController> LoadPlant(const std::vector<PlantMap> &maps, ConfigTree &tree,
                                       PlantNotes notes = PlantNotes::Keep);

// The previous plant that a plant's old configuration was made from, the base of a three-way
// comparison (compare/ConfigMatch.h): the plant of maps, without notes, and a plant even of one
// map, whose device is named after its map (on COM1 unless it has a fixed port) as in the
// plant, not "Segnetics" as a map alone. Throws as LoadPlant does.
void LoadPreviousPlant(std::vector<PlantMap> maps, ConfigTree &tree);

// The device name of a plant's map: its file name without folder and extension.
QString PlantDeviceName(const QString &mapPath);

// The notes of the plant's controllers in one list, in their order, each note named by the
// file name of its map; the notes of a plant of one map are that map's, as a load of it alone
// gives them (named by no map).
ConversionNotes PlantNotesInOne(const std::vector<PlantController> &controllers);
