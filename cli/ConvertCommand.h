#pragma once

#include "cli/CommandLine.h"

#include <QString>
#include <QStringList>

class QTextStream;
struct StandardStreams;

// The map2qcf command: map2qcf [--check] [--strict] [-q] [-o OUT.qcf] MAP...
//                      map2qcf --diff OLD.qcf MAP|NEW.qcf
//                      map2qcf --update OLD.qcf [--strict] [-q] [-o NEW.qcf] MAP
//
// Each MAP is converted with the same core as the window (LoadMapFile or LoadMapStream, then
// SaveConfigDocument or SaveConfigStream). Without -o the configuration goes beside the map with the extension
// .qcf; -o names it and is allowed with exactly one MAP. A MAP of "-" is the standard input
// and needs -o (or --check); "-o -" writes the document to the standard output. The notes of
// a converted map follow its success line on stderr; --check converts without writing,
// --strict fails a map that has notes, --quiet prints no notes. --diff and --update compare
// with an old configuration file (cli/CompareCommand.h).

// The whole command: parses the arguments, converts, reports to out (one line per written
// file) and err ("PATH: message", and the line of a failed conversion), control characters
// escaped. Gives the ExitCode; ExitFailed also when out could not take every report.
//
// A map's output is refused, and that map fails, when it is one of the run's maps (the
// standard input included) or a file the run has already written, by whatever name.
int runConvertCommand(const QStringList &arguments, const StandardStreams &streams,
                      QTextStream &out, QTextStream &err);
