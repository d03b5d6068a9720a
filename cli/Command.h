#pragma once

#include <QStringList>

class QTextStream;
struct StandardStreams;

// The map2qcf command: map2qcf [--check] [--strict] [-q] [-o OUT.qcf] MAP...
//                      map2qcf --diff OLD.qcf|OLD.map MAP|NEW.qcf [--old-map PREV.map]
//                      map2qcf --update OLD.qcf [--old-map PREV.map] [-o NEW.qcf] MAP
//
// Parses the arguments (cli/CommandLine.h) and runs the form they ask for, each in a file of
// its own: the conversion (cli/ConvertCommand.h), the comparison and the update's preview
// (cli/DiffCommand.h), the update (cli/UpdateCommand.h). Reports go to out (a line per written
// file, the changes) and err ("PATH: message", notes), worded by cli/Report.h. Gives the form's
// exit code; ExitUsage for a wrong command line, and for two inputs that are one stream.
int runCommand(const QStringList &arguments, const StandardStreams &streams, QTextStream &out,
               QTextStream &err);
