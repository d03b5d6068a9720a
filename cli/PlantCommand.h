#pragma once

class QTextStream;
struct CommandLine;
struct StandardStreams;

// map2qcf [--strict] [-q] -o PLANT.qcf [--port N=MAP]... MAP MAP...
//
// Several maps with -o (or any map given --port) make one configuration, the plant's
// (LoadPlant, import/PlantImport.h): a device per map in their order, a bus per COM port. The
// plant is one file, so it is written whole or not at all: a refused plant (two maps with one
// device name, two maps given one port that cannot share it) or a map that fails writes
// nothing, and so does --strict when any map has notes. Each map's notes are printed named by
// that map, as the conversion of one map prints them; a map put on a later port than COM1 has
// a note that says why. The output may be none of the maps (OutputRule). Gives the ExitCode.
int runPlantCommand(const CommandLine &line, const StandardStreams &streams, QTextStream &out,
                    QTextStream &err);
