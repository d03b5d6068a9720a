#pragma once

#include "format/FileFormat.h"

#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class ConfigNode;
class ConfigTree;

// Which nodes of an old and a new configuration tree stand for the same thing.
//
// The conversion's nodes are found by their place: the server is the first top-level node of
// kind Main, the bus its first child of kind Bus, the device the bus's first child of kind
// Device, the groups the device's children of kind Group and the tags their children of kind
// Teg. The server, the bus and the device are matched one to one.
//
// A plant (import/PlantImport.h) has several: when the new tree has more than one device, every
// child of kind Bus of the server is one of the conversion's buses and every child of kind
// Device of those buses one of its devices, in both trees. Buses then pair by name, devices by
// name wherever they stand (a controller moved to another line is the same device), and the
// groups and tags of each pair of devices as those of the one device below; a group or tag
// never pairs with one of another device. A group's name is "Group"
// and its place, which shifts when a request section is inserted, so groups are paired by the
// tags they have in common: the pair with the most shared tag names first, a tie to the pair
// that shares most registers (a tag's Region and Address), then to the pair whose places
// differ least; groups that share no names but registers pair next, the same way; groups left
// over pair by name, which is their place. A tag's name is taken without the "_(S n)" the
// conversion adds to a repeated name (its n runs over the whole file); a name that occurs once
// in each tree matches its tag wherever it stands; a repeated one matches within its paired
// group, the tag on the same register first, then the rest in order.
//
// Every other node is foreign to the conversion (added in the server, or of a kind it does not
// make). Foreign children of matched nodes are paired by kind and text, in order.
//
// With a base (the conversion of the map the old tree was made from), the match is three-way:
// an old node stands for the new node that its base node stands for. The old tree is matched
// with the base, and the base with the new tree, as above, and there a tag left over in a paired
// group also pairs with the one tag left over in its group on the same register (a tag renamed
// in the server, or by the map). An old group or tag without a base node was added in the
// server; it stands for a new one the map added since (no base node either) of the same name.
// Whether the three are plants is the new tree's to say: a plant's previous plant of one
// controller (or an old file of one) still pairs its device by name.
class ConfigMatch
{
public:
    // The conversion's nodes of one tree, found by their place. Finding them costs a look at
    // every node, so a tree read or converted on a thread of its own may have them found there,
    // ahead of its match (Prepared). Never throws but for memory running out.
    struct Nodes
    {
        const ConfigTree *tree = nullptr;
        const ConfigNode *server = nullptr;
        // Every bus of the server and every device on them, in order (the bus and the device of
        // one map are the first of each; onlyFirstDevice keeps only them).
        std::vector<const ConfigNode *> buses;
        std::vector<const ConfigNode *> devices;
        // Of each device: where its groups start in groups, and its rows in groupAtRow; one
        // more entry after the last device's.
        std::vector<qint32> firstGroup{0};
        std::vector<qint32> firstRow{0};
        std::vector<qint32> groupAtRow; // by device and row: index into groups, -1 for another
        std::vector<const ConfigNode *> groups;
        std::vector<std::vector<const ConfigNode *>> tags; // of each group, in order
        std::vector<std::vector<char>> isTagAtRow; // of each group

        Nodes() = default;
        explicit Nodes(const ConfigTree &tree);

        // Only the first bus and the first device on it, with its groups and tags: the
        // conversion's nodes of a tree compared with the conversion of one map.
        void onlyFirstDevice();
        // The index of node in devices, or -1.
        qint32 deviceIndexOf(const ConfigNode *node) const;
        // The index into groups of a child of a device, or -1 when it is not one of its groups.
        qint32 groupIndexOf(const ConfigNode *node) const;
    };
    // The nodes found ahead for any of the trees of a match (null: found by the match; {} for
    // none). Each must be of its tree as the tree stands when the match is made. A three-way
    // match may also be given its base's match with the new tree, made ahead (baseWithNew).
    struct Prepared
    {
        const Nodes *oldNodes;
        const Nodes *newNodes;
        const Nodes *baseNodes;
        const ConfigMatch *baseNew;
    };

    ConfigMatch(const ConfigTree &oldTree, const ConfigTree &newTree, const Prepared &prepared = {});
    ConfigMatch(const ConfigTree &oldTree, const ConfigTree &newTree, const ConfigTree &base,
                const Prepared &prepared = {});
    ~ConfigMatch();

    // The base's match with the new tree that a three-way match makes, for Prepared::baseNew:
    // it needs neither the old tree, so it can be made while that is still being read. The
    // trees must stand as they are until the three-way match is made.
    static std::unique_ptr<ConfigMatch> baseWithNew(const ConfigTree &base,
                                                    const ConfigTree &newTree,
                                                    const Nodes *baseNodes = nullptr,
                                                    const Nodes *newNodes = nullptr);
    ConfigMatch(const ConfigMatch &) = delete;
    ConfigMatch &operator=(const ConfigMatch &) = delete;

    bool hasBase() const { return m_oldBase != nullptr; }
    // Whether the trees are compared as plants: several devices, paired by name.
    bool isPlant() const { return m_plant; }
    // The base's node for a node of the old tree, or null (always null without a base).
    const ConfigNode *baseFor(const ConfigNode *oldNode) const;
    // Whether a group or tag of the old tree was added in the server: it has no base node.
    // Always false without a base, and for any other node.
    bool addedInServer(const ConfigNode *oldNode) const;

    // The node of the other tree, or null.
    const ConfigNode *newFor(const ConfigNode *oldNode) const;
    const ConfigNode *oldFor(const ConfigNode *newNode) const;

    // Which of the conversion's nodes node is, of either tree: the kind of the node found in its
    // place (the server, the bus, the device, a group, a tag); none for a node foreign to the
    // conversion.
    std::optional<FileFormat::NodeKind> conversionKindOf(const ConfigNode *node) const;

    // Where a person finds the node: a tag as "Group2/Pump_3", the server, the bus, the device
    // and a group by their text, a foreign node below the path of its parent.
    QString pathOf(const ConfigNode *node) const;

    // The children of a node of each tree side by side (null parents: the top-level nodes):
    // those of newParent in order, each with its old node if it has one, and after each the
    // children of oldParent that have no node in the new tree at all, at the place they held
    // among their siblings. Children matched elsewhere (a tag moved to another group) appear
    // there, not here.
    std::vector<std::pair<const ConfigNode *, const ConfigNode *>>
    childrenSideBySide(const ConfigNode *oldParent, const ConfigNode *newParent) const;

    // Tells the match that a foreign node added to the new tree since (a copy of an old one)
    // stands for oldNode, and each node of its subtree for the old one in the same place.
    void pairCopy(const ConfigNode *oldNode, const ConfigNode *copy);

private:
    // The conversion's nodes of one tree, and what each stands for in the other. Groups are
    // found by their row among the device's children, tags by their group and their row.
    // What stands for what on one side, over its nodes.
    struct Side : Nodes
    {
        const ConfigNode *serverOther = nullptr;
        std::vector<const ConfigNode *> busOther;
        std::vector<const ConfigNode *> deviceOther;
        std::vector<const ConfigNode *> groupOther;
        std::vector<std::vector<const ConfigNode *>> tagOther; // of each group, by row
        std::unordered_map<const ConfigNode *, const ConfigNode *> foreignOther;

        Side() = default;
        // The tree's nodes (found now, or as prepared), standing for nothing yet.
        // With onlyFirst, only the first bus and device are the conversion's (onlyFirstDevice).
        Side(const ConfigTree &tree, const Nodes *prepared, bool onlyFirst);
        // The node's kind as one of the conversion's nodes on this side; none for a foreign
        // node, and for a node of the other tree.
        std::optional<FileFormat::NodeKind> conversionKindOf(const ConfigNode *node) const;
        const ConfigNode *otherOf(const ConfigNode *node) const;
        void setOther(const ConfigNode *node, const ConfigNode *other);
    };

    // Whether a tag left over in a paired group pairs with the one left over on its register.
    enum class LeftoverTags { Unpaired, ByRegister };
    // With plant, the trees are compared as plants whatever newTree holds; else when it holds
    // several devices.
    ConfigMatch(const ConfigTree &oldTree, const ConfigTree &newTree, const Nodes *oldNodes,
                const Nodes *newNodes, LeftoverTags leftover, bool plant = false);

    // The groups of a device on one side: [begin, end) into its groups.
    struct GroupRange
    {
        qint32 begin = 0;
        qint32 end = 0;
    };

    void pair(const ConfigNode *oldNode, const ConfigNode *newNode);
    void pairFixedNodes();
    void pairPlantNodes();
    void pairForeignNodes();
    bool pairInPlaceWhenSame(GroupRange oldRange, GroupRange newRange);
    void pairGroupsAndTags(LeftoverTags leftover);
    void pairGroupsAndTagsOf(GroupRange oldRange, GroupRange newRange, LeftoverTags leftover);
    void pairThroughBase(const ConfigMatch &baseNew);
    void pairAddedOnBothSides(const ConfigMatch &baseNew);
    void pairForeignChildren(const ConfigNode *oldParent, const ConfigNode *newParent);

    bool m_plant = false; // the new tree has several devices: they pair by name
    Side m_old;
    Side m_new;
    // The paired devices, (old, new) indices into their sides' devices.
    std::vector<std::pair<qint32, qint32>> m_devicePairs;
    std::unique_ptr<ConfigMatch> m_oldBase; // three-way: the old tree with the base
};
