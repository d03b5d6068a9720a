#pragma once

#include "format/FileFormat.h"
#include "model/PropertyList.h"
#include "model/TemplateLines.h"

#include <QString>
#include <QStringView>

#include <vector>

class ConfigTree;

// The default property sets of the five node kinds. Each Fill* appends the lines of its kind
// (model/TemplateLines.h) to the list, in the order the configuration file carries them;
// existing lines stay. Constant lines are appended as shared lines (see SharedLines), so a
// million tags hold one copy of their defaults.

// Server node. Needs the tree for the checksum of its RZ1 line, so it is called once the
// server node is in the tree; throws TreeIndexError on an empty tree.
void FillMainProperties(const ConfigTree &tree, PropertyList &list);
void FillBusProperties(PropertyList &list, const QString &name, const QString &nodeType);
void FillDeviceProperties(PropertyList &list, const QString &name);
void FillGroupProperties(PropertyList &list, const QString &name);
void FillTegProperties(PropertyList &list, const QString &name);

namespace Templates {

// The node type the conversion gives its bus (the nodeType of FillBusProperties).
inline constexpr QStringView kSerialBusNodeType = u"COM";

// A fresh list of the template lines of kind for a node named name, as the conversion fills it
// before it writes what it takes from the map: the bus with kSerialBusNodeType, the server's
// stamp line that of a tree holding that node alone. Empty for a kind without a template
// (SubDevice).
PropertyList TemplateProperties(FileFormat::NodeKind kind, const QString &name);

// Shared-pool ids of a template's constant lines, in its order (0 for completed lines).
std::vector<PropertyList::SharedLineId> sharedIdsOf(const Template &lines);

} // namespace Templates
