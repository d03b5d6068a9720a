#pragma once

#include "model/Errors.h"
#include "model/StringList.h"

#include <QString>
#include <QStringList>

class ConfigNode;
class ConfigTree;
class QFile;

// A map line that cannot be converted. message() is exactly the conversion's own text
// ("List index out of bounds (1)", "'x…' is not a valid integer value", ...); the 1-based
// line number and the line (after left-trim) say where.
class MapConversionError : public Error
{
public:
    MapConversionError(const QString &message, qsizetype lineNumber, const QString &lineText);
    qsizetype lineNumber() const { return m_lineNumber; }
    const QString &lineText() const { return m_lineText; }

private:
    qsizetype m_lineNumber;
    QString m_lineText;
};

// The text a person reads for a failure: the message, and for a conversion failure a second
// line "Строка N: " followed by the line.
QString describeFailure(const Error &error);

// Reads the map file, left-trims its lines, empties the tree and rebuilds it: the server node
// "Сервер" and everything BuildTreeFromMap adds below it, inside one update bracket (closed on
// every path). A file that cannot be read throws FileError and leaves the tree untouched; a
// malformed variable line throws MapConversionError and leaves the nodes added before it.
void LoadMapFile(const QString &path, ConfigTree &tree);
// The same with the map read from a file already open for reading (the standard input);
// shownPath names it in messages.
void LoadMapStream(QFile &file, const QString &shownPath, ConfigTree &tree);

// Converts the (left-trimmed) map lines into bus, device, groups and tags below server and
// makes the tree read-only. Throws MapConversionError on a malformed variable line, and on a
// variable line before the first request line ("Переменная вне секции [Request]"); the nodes
// added before the failing line stay.
void BuildTreeFromMap(ConfigTree &tree, const StringList &lines, ConfigNode *server);

// The fields of text split at separator; an empty text gives none, a final separator opens no
// further field.
QStringList SplitText(const QString &text, const QString &separator);

// True when some entry equals text exactly (case-sensitive).
bool ListContains(const QStringList &list, const QString &text);
