#pragma once

#include <QString>

#include <vector>

class ConfigMatch;
class ConfigNode;
class ConfigTree;

// What changed between an old configuration tree and a new one, node by node (matched as
// ConfigMatch says), for a person and for grep.
struct ConfigChange
{
    enum class Kind { Added, Removed, Changed };
    Kind kind = Kind::Changed;
    QString path; // ConfigMatch::pathOf, of the new node but for a removed one
    // What an added tag is (its address, type in the device and region), or for a change the
    // property, its old and its new value; empty for anything else.
    QString detail;
    // The node of the new tree the change is about; null for a removed one.
    const ConfigNode *node = nullptr;
    // The node of the old tree a removed node was; null for any other change.
    const ConfigNode *oldNode = nullptr;
    // For a change of a property's value: the property's name.
    QString property;
    // An update's: what was set in the server on a removed node ("KoffA 0.1, KoffB -50"), and
    // whether a changed value is one set in the server that the map has changed since.
    QString lost;
    bool mapWon = false;
};

// One line: "+ Group2/Pump_3  Address 0x0012 (18) int16 HOLDING_REGISTERS", "- Group1/T_old",
// "~ Group2/Fan  Address 0x0010 (16) -> 0x0011 (17)", "~ COM1  COMSpeed 9600 -> 19200"; an update's
// "- Group1/T_1  (KoffA 0.1, KoffB -50)" and "~ Group1/T_1  KoffA 0.5 -> 0.7 (изменено в карте)".
QString changeLine(const ConfigChange &change);

// The changes, in the order of the new tree, a removed node where it stood among its old
// siblings: a line per added or removed node of the conversion (a group's tags each with a line
// of their own) and per foreign node added or removed as a whole; for matched nodes a line per
// property whose value differs, compared by name (the first line of a name with the first),
// "(нет)" standing for a missing line; a tag in another group than before says so
// ("~ Group3/Fan  группа Group2 -> Group3"). The server's stamp is not compared: it follows
// from the tree. A tag's register address is shown in hexadecimal, as the map writes it.
std::vector<ConfigChange> CompareConfigs(const ConfigMatch &match);

// The same, matching the trees first.
std::vector<ConfigChange> CompareConfigs(const ConfigTree &oldTree, const ConfigTree &newTree);

// The count line: "изменений: N (+A -R ~C)".
QString changeCountText(const std::vector<ConfigChange> &changes);

// The values as the change lines show them: empty and blank-edged values in quotes, and a
// tag's decimal register address as the map writes it and as the file holds it, "0x0010 (16)"
// (0x and at least four hexadecimal digits, then the decimal text); an address that is no
// 32-bit number is shown as shownValue shows it. Never fail.
// A value longer than kShownCharacters (a script, say) shows its first ones and how many
// follow, "… (ещё знаков: N)": a line stays readable, and a report of a file of huge values
// stays small.
inline constexpr qsizetype kShownCharacters = 200;
QString shownValue(QStringView value);
QString shownAddress(QStringView decimal);
// A property's value as the window shows it: a tag's register address as shownAddress reads
// it (every place the window shows an address reads it so), any other value as it stands.
// Never fails.
QString shownPropertyValue(const ConfigNode &node, QStringView name, QStringView value);
