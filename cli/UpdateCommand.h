#pragma once

class QTextStream;
struct CommandLine;
struct StandardStreams;

// map2qcf --update OLD.qcf [--old-map PREV.map] [--strict] [-q] [-o NEW.qcf] MAP
//
// Converts MAP as the plain form does (cli/ConvertCommand.h), with what was set in the server
// carried over from OLD.qcf (ConfigUpdate; three-way with --old-map), saves it and then prints
// the changes against OLD.qcf and a line per kept setting before its line of success. OLD.qcf
// itself may be the output: its previous bytes are then kept as OLD.qcf.bak. The output may
// not be the map nor the previous map, by whatever name (OutputRule). The update's notes count
// for --strict as the conversion's do.
//
// Exit code: 0 when the map was converted and written, 1 when it was not (or a report could not
// be written), 2 when OLD.qcf or the previous map cannot be read, or memory ran out.
int runUpdateCommand(const CommandLine &line, const StandardStreams &streams, QTextStream &out,
                     QTextStream &err);
