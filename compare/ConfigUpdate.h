#pragma once

#include "compare/ConfigDiff.h"
#include "compare/ConfigMatch.h"

#include <QString>

#include <memory>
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

// "= Group2/Fan  ScanRate 500 (сохранено)", or "= Segnetics/Modem (сохранено)" for an Element.
QString keptLine(const KeptSetting &kept);

// The note on a kept Element of a kind the writer does not know, at path: "узел «…»
// неизвестного вида сохранён, но его свойства в файл не записываются".
QString keptWithoutLinesNote(const QString &path);

struct ConfigUpdateReport
{
    // From the old configuration to the updated one: a removed node names what was set on it
    // in the server (ConfigChange::lost), a value set in the server that the map changed since
    // says so (ConfigChange::mapWon).
    std::vector<ConfigChange> changes;
    std::vector<KeptSetting> kept; // in the order of the tree
    // Kept Elements of a kind the writer does not know: the document carries them without
    // their property lines (ConfigMatch::pathOf of each).
    std::vector<QString> keptWithoutLines;
    bool threeWay = false; // made with the previous map's conversion
    // Without it: the groups and tags removed, each of which was either dropped from the map
    // or added in the server; the previous map would tell which.
    qsizetype droppedUntold = 0;

    // Whether the update leaves the old configuration as it was.
    bool changesNothing() const { return changes.empty(); }
};

// Carries over into converted, the tree a conversion of the map made, what was set outside the
// converter in old.
//
// With base, the conversion of the map old was made from (three-way), the match goes through
// base (ConfigMatch), and for every node of converted matched in old:
// - each line whose old value differs from base's (or that base lacks) was set in the server
//   and takes the old value, whoever owns it, unless the map changed that line since (the
//   value, or its lack, in converted is not base's): then the map's value stands and its change
//   says so; a kept NameInTree is the node's text too;
// - a group or tag of old that base does not have was added in the server and is copied to
//   the place it held, as every Element the conversion does not make is (see below).
// The node's kind and the server's stamp are never carried.
//
// Without base (two-way), for every node of converted matched in old:
// - each property the conversion does not own (FileFormat::conversionOwns; in a plant, each
//   bus's COMPort too: ConfigMatch::isPlant) whose old value
//   differs from the one the template gives a node of the old node's name (or that the
//   template does not have) takes the old value: in the node's line of that name or, where it
//   has none, after the line the old one followed;
// - each child Element of the old node that the conversion does not make is copied, whole, to
//   the place it held among its siblings; a node of a kind the writer does not know is copied
//   without its lines (the document carries none of them: see keptWithoutLines).
// What the conversion owns stays as converted made it; nodes of old that converted no longer
// has stay out (the changes list them); the stamp is made when the tree is written. old is left
// as it is.
// prepared: the trees' nodes found ahead (ConfigMatch::Prepared), converted's as the conversion
// left it. Never throws but for memory running out.
ConfigUpdateReport UpdateConfig(const ConfigTree &old, ConfigTree &converted,
                                const ConfigTree *base = nullptr,
                                const ConfigMatch::Prepared &prepared = {});

// The same in two steps: the constructor carries over into converted (as UpdateConfig), and
// report() tells what it did. report() only reads the trees, so it may run on a thread of its
// own while converted is saved; the trees must outlive it. Once only.
class ConfigUpdate
{
public:
    ConfigUpdate(const ConfigTree &old, ConfigTree &converted, const ConfigTree *base = nullptr,
                 const ConfigMatch::Prepared &prepared = {});
    ~ConfigUpdate();
    ConfigUpdate(const ConfigUpdate &) = delete;
    ConfigUpdate &operator=(const ConfigUpdate &) = delete;

    // The kept Elements whose lines the document cannot carry (ConfigUpdateReport's), known
    // before report().
    const std::vector<QString> &keptWithoutLines() const;
    ConfigUpdateReport report();

private:
    class Updater;
    std::unique_ptr<Updater> m_updater;
};

// The count line of an update: "изменений: N (+A -R ~C), сохранено: K".
QString updateCountText(const ConfigUpdateReport &report);
// For a two-way update that removed groups or tags: how many, and that the previous map (given
// as howToGiveIt says, in brackets; nothing when empty) would tell those dropped from the map
// from those added in the server; empty otherwise.
QString droppedUntoldText(const ConfigUpdateReport &report, QStringView howToGiveIt = u"--old-map");
