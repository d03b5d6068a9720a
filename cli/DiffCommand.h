#pragma once

class QTextStream;
struct CommandLine;
struct StandardStreams;

// map2qcf --diff OLD.qcf MAP [--old-map PREV.map] [--verbose] prints on the standard output
// what map2qcf --update OLD.qcf MAP would change in OLD.qcf (cli/UpdateCommand.h), a line per
// change (ConfigChange), then a count line with the settings it would keep (listed too with
// --verbose). --diff OLD NEW with two configuration files or two maps (by their extensions)
// compares them as they are.
//
// Exit code as diff's: 0 when nothing differs (the update would leave OLD.qcf as it is), 1 when
// something does, 2 for a file that cannot be read (or a report that cannot be written).
int runDiffCommand(const CommandLine &line, const StandardStreams &streams, QTextStream &out,
                   QTextStream &err);
