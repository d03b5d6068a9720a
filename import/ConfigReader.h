#pragma once

#include <QByteArrayView>
#include <QString>

class ConfigTree;

// Reads a configuration document (*.qcf) into a tree: the bytes in Windows-1251 (our table,
// as the declaration names it), parsed as XML by QXmlStreamReader. Root holds Elements; an
// Element becomes a node whose property list holds one line NAME=VALUE per Property, in
// order, every entity and character reference resolved; nested Elements become its
// children. A node's text is the value of its NameInTree line (empty without one). Names,
// values and Elements of kinds the program does not know are kept as they stand, so a
// document this program writes reads back into a tree that writes the same bytes.
//
// Refused with ConfigFormatError (file, line, column and reason): anything that is not
// well-formed XML, a truncated file, a document type declaration (none is read, so no
// entity of one is ever expanded and nothing outside the file is read), an encoding other
// than Windows-1251, a document element other than Root, an element the format does not
// have where it stands (an unknown one, an Element or Property inside a Property, a Property
// directly in Root), a Property without its value or name, an attribute the format does not
// have, a Property name with "=" in it, text between the elements, and Elements nested deeper
// than FileFormat::kMostElementDepth. Comments and
// processing instructions are passed over.
//
// The tree is emptied first, and after a failure it holds nothing.

// Reads the file once, a piece at a time (a pipe or FIFO as well as a regular file); a file
// that cannot be read throws FileError, and so does one larger than TextFile::kMaxConfigBytes
// (a regular file before it is read, a stream once it has given more).
void ReadConfigFile(const QString &path, ConfigTree &tree);

// The same from the document's bytes; shownPath names it in messages.
void ReadConfigDocument(QByteArrayView bytes, const QString &shownPath, ConfigTree &tree);

// How the reader goes about it: the lines that have the very form the writer gives them are
// found line by line (ConfigLineScan), and only the rest of the document goes through the XML
// parser, which tells where those lines stand; whatever the scan cannot vouch for is read by
// the parser alone, as ParseConfigDocument does. Both give the same tree, or the same refusal.
void ParseConfigDocument(QByteArrayView bytes, const QString &shownPath, ConfigTree &tree);
