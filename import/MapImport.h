#pragma once

#include "import/ConversionNotes.h"
#include "model/Errors.h"
#include "model/StringList.h"

#include <QString>
#include <QStringList>

class ConfigNode;
class ConfigTree;

// Reads the map file, left-trims its lines, empties the tree and rebuilds it: the server node
// "Сервер" and everything BuildTreeFromMap adds below it, inside one update bracket (closed on
// every path). A file that cannot be read throws FileError and leaves the tree untouched; a
// malformed variable line throws MapConversionError and leaves the nodes added before it.
// notes, when given, receives what the conversion guessed (see ConversionNotes); it changes
// nothing in the tree.
void LoadMapFile(const QString &path, ConfigTree &tree, ConversionNotes *notes = nullptr);

// Converts the (left-trimmed) map lines into bus, device, groups and tags below server and
// makes the tree read-only. Throws MapConversionError on a malformed variable line, and on a
// variable line before the first request line ("Переменная вне секции [Request]"); the nodes
// added before the failing line stay.
void BuildTreeFromMap(ConfigTree &tree, const StringList &lines, ConfigNode *server,
                      ConversionNotes *notes = nullptr);

// The fields of text split at separator; an empty text gives none, a final separator opens no
// further field. The conversion itself does not call it: it walks the fields of a variable
// line with MapLine::FieldSplitter, the same rule without a list of copies.
QStringList SplitText(const QString &text, const QString &separator);

// True when some entry equals text exactly (case-sensitive). The conversion itself does not
// call it: it keeps a group's tag names in a hash set, since a list search would make a group
// of n tags cost n * n comparisons.
bool ListContains(const QStringList &list, const QString &text);
