#pragma once

#include "compare/ConfigDiff.h"

#include <QString>

#include <vector>

class ConfigNode;
class ConfigTree;

// A setting carried over from the old configuration: a property's value, or a whole Element
// the conversion does not make (name empty).
struct KeptSetting
{
    QString path; // ConfigMatch::pathOf, of the node in the new tree
    QString name;
    QString value;
    const ConfigNode *node = nullptr; // of the new tree
};

// "= Group2/Fan  ScanRate 500 (kept)", or "= Segnetics/Modem (kept)" for an Element.
QString keptLine(const KeptSetting &kept);

// The note on a kept Element of a kind the writer does not know, at path: "узел «…»
// неизвестного вида сохранён, но его свойства в файл не записываются".
QString keptWithoutLinesNote(const QString &path);

struct ConfigUpdateReport
{
    std::vector<ConfigChange> changes; // from the old configuration to the updated one
    std::vector<KeptSetting> kept; // in the order of the tree
    // Kept Elements of a kind the writer does not know: the document carries them without
    // their property lines (ConfigMatch::pathOf of each).
    std::vector<QString> keptWithoutLines;
};

// Carries over into converted, the tree a conversion of the map made, what was set outside the
// converter in old. For every node of converted matched in old (ConfigMatch):
// - each property the conversion does not own (FileFormat::conversionOwns) whose old value
//   differs from the one the template gives a node of the old node's name (or that the
//   template does not have) takes the old value: in the node's line of that name or, where it
//   has none, after the line the old one followed;
// - each child Element of the old node that the conversion does not make is copied, whole, to
//   the place it held among its siblings; a node of a kind the writer does not know is copied
//   without its lines (the document carries none of them: see keptWithoutLines).
// What the conversion owns stays as converted made it; nodes of old that converted no longer
// has stay out (the changes list them); the stamp is made when the tree is written. old is left
// as it is.
ConfigUpdateReport UpdateConfig(const ConfigTree &old, ConfigTree &converted);
