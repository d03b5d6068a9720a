#pragma once

#include "import/ConversionNotes.h"
#include "model/Errors.h"
#include "model/StringList.h"

#include <QString>
#include <QStringList>

class ConfigNode;
class ConfigTree;
class QFile;

// Reads the map file, left-trims its lines, empties the tree and rebuilds it: the server node
// "Сервер" and everything BuildTreeFromMap adds below it, inside one update bracket (closed on
// every path). A file that cannot be read throws FileError and leaves the tree untouched; a
// malformed variable line throws MapConversionError and leaves the nodes added before it.
// notes, when given, receives what reading the file left out and what the conversion guessed
// (see ConversionNotes); it changes nothing in the tree.
void LoadMapFile(const QString &path, ConfigTree &tree, ConversionNotes *notes = nullptr);
// The same with the map read from a file already open for reading (the standard input);
// shownPath names it in messages.
void LoadMapStream(QFile &file, const QString &shownPath, ConfigTree &tree,
                   ConversionNotes *notes = nullptr);

// Converts the (left-trimmed) map lines into bus, device, groups and tags below server and
// makes the tree read-only. Throws MapConversionError on a malformed variable line, and on a
// variable line before the first request line ("Переменная вне секции [Request]"); the nodes
// added before the failing line stay.
void BuildTreeFromMap(ConfigTree &tree, const StringList &lines, ConfigNode *server,
                      ConversionNotes *notes = nullptr);
