#pragma once

class QTextStream;
struct CommandLine;
struct StandardStreams;

// map2qcf [--check] [--strict] [-q] [-o OUT.qcf] MAP...
//
// Each MAP is converted with the same core as the window (LoadMapFile or LoadMapStream, then
// SaveConfigDocument or SaveConfigStream). Without -o the configuration goes beside the map
// with the extension .qcf; -o names it and is allowed with exactly one MAP. A MAP of "-" is the
// standard input and needs -o (or --check); "-o -" writes the document to the standard
// output. The notes of a converted map follow its success line on stderr; --check converts
// without writing, --strict fails a map that has notes, --quiet prints no notes.
//
// Every failure is that map's alone: the run goes on with the next one. A map's output is
// refused, and that map fails, when it is one of the run's maps (the standard input included)
// or a file the run has already written, by whatever name (OutputRule). Gives the ExitCode;
// ExitFailed also when out could not take every report.
int runConvertCommand(const CommandLine &line, const StandardStreams &streams, QTextStream &out,
                      QTextStream &err);
