#pragma once

#include <QByteArrayView>
#include <QString>

class ConfigTree;

// Reads a saved configuration document back with a real XML parser and checks it against the
// tree it was written from: CR LF after every line, well-formed XML under one Root, one
// Element per tree node nested as the nodes are, and inside each Element of a written kind
// one Property per property line, in order, whose value and name read back as the line's
// value and name. The server's RZ1 line carries the stamp of the tree instead. Characters
// XML cannot carry at all read back as "?".
//
// Returns an empty text when the document is sound, otherwise the first fault found.
QString checkConfigDocument(const ConfigTree &tree, QByteArrayView fileBytes);

// The text as the document carries it once read back: every character XML 1.0 forbids (C0
// controls other than TAB, LF and CR, U+FFFE, U+FFFF, unpaired surrogates) becomes "?".
QString xmlReadBack(QStringView text);
