#pragma once

#include "model/StringList.h"

#include <QString>

class ConfigTree;
class QFile;

// The configuration document (*.qcf): the XML declaration, one Root element, one Element per
// tree node nested as the nodes are, and one Property line per property-list line, indented
// with tabs. It is produced line by line into a sink, with the save-time fix-ups applied to
// each Property line as it is written, so the same code fills a line list and streams a file.

// The document of the tree as a new line list (fix-ups applied). Throws TreeIndexError on an
// empty tree.
StringList BuildConfigDocument(const ConfigTree &tree);

// Streams the document of the tree into path in Windows-1251, CR LF after every line; the
// document is never held whole in memory. Same bytes as BuildConfigDocument's lines, each in
// Windows-1251 followed by CR LF. A regular file is written through a temporary file that replaces it only once
// it is complete, and is refused before anything is written when its disk has no room for
// the document; an existing device, FIFO or socket is written in place (FileWriter).
// Throws FileError (naming the file and the system's reason, or the room needed and the
// room left) or TreeIndexError; a regular file is then left as it was.
void SaveConfigDocument(const ConfigTree &tree, const QString &path);

// The size in bytes of the document SaveConfigDocument writes for the tree, counted by the
// same writer without keeping the bytes. Throws TreeIndexError on an empty tree.
qint64 ConfigDocumentSize(const ConfigTree &tree);

// A size the document cannot exceed, reckoned from the number of nodes and lines and the
// room the lists take, without a look at a line: a few times the document's size, at a
// thousandth of the cost of counting it. Throws TreeIndexError on an empty tree.
qint64 ConfigDocumentSizeBound(const ConfigTree &tree);

// The same into a file already open for writing (the standard output), as a stream;
// shownPath names it in messages.
void SaveConfigStream(const ConfigTree &tree, QFile &file, const QString &shownPath);
