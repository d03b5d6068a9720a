#pragma once

#include "model/StringList.h"

#include <QString>

class ConfigTree;

// The configuration document (*.qcf): the XML declaration, one Root element, one Element per
// tree node nested as the nodes are, and one Property line per property-list line, indented
// with tabs. It is produced line by line into a sink, with the save-time fix-ups applied to
// each Property line as it is written, so the same code fills a line list and streams a file.

// The document of the tree as a new line list (fix-ups applied). Throws TreeIndexError on an
// empty tree.
StringList BuildConfigDocument(const ConfigTree &tree);

// Streams the document of the tree into path in Windows-1251, CR LF after every line, through
// a temporary file that replaces path only once it is complete; the document is never held
// whole in memory. Same bytes as BuildConfigDocument followed by SaveToFile. Throws FileError
// (naming the file and the system's reason) or TreeIndexError; path is then left as it was.
void SaveConfigDocument(const ConfigTree &tree, const QString &path);
