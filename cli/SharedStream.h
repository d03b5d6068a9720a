#pragma once

#include <QString>

struct CommandLine;

// The refusal of a --diff or --update two of whose inputs (the old configuration, the map or new
// configuration, the previous map) are one stream, such as "--update /dev/stdin -": a pipe,
// FIFO or device gives its bytes
// once, so the two readers would each get some of them. Two names of one regular file are
// read apart, and pass. Empty when the command line reads no stream twice.
QString sharedStreamRefusal(const CommandLine &line);
