#pragma once

#include "model/PropertyList.h"

#include <QString>
#include <QStringList>

class ConfigTree;

// The default property sets of the five node kinds. Each Fill* appends the lines of its kind
// to the list, in the order the configuration file carries them; existing lines stay.
// Constant lines are appended as shared lines (see SharedLines), so a million tags hold one
// copy of their defaults.

// Server node. Needs the tree for the checksum of its RZ1 line, so it is called once the
// server node is in the tree; throws TreeIndexError on an empty tree.
void FillMainProperties(const ConfigTree &tree, PropertyList &list);
void FillBusProperties(PropertyList &list, const QString &name, const QString &nodeType);
void FillDeviceProperties(PropertyList &list, const QString &name);
void FillGroupProperties(PropertyList &list, const QString &name);
void FillTegProperties(PropertyList &list, const QString &name);

namespace Templates {

// The default scripts, CR LF after every line, stored in the file only in encoded form.
const QString &BusScript();
const QString &DeviceScript();
const QString &TagReadScript();
const QString &TagWriteScript();

// Every constant template line, and the lines the map conversion writes into every group and
// tag (levels, types, regions, access); the contents of the shared line pool.
QStringList wellKnownLines();

} // namespace Templates
