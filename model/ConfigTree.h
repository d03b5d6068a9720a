#pragma once

#include "format/FileFormat.h"
#include "model/PropertyList.h"

#include <QString>
#include <deque>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <vector>

class ConfigTree;

// A node of the configuration tree: its display text and the property list it owns. The kind
// of a node is the value of its Category property ("Main", "Bus", "Device", "SubDevice",
// "Group", "Teg"); nothing else records it, and kindOf reads it.
class ConfigNode
{
public:
    PropertyList Data;

    // The display text (set by the tree, see ConfigTree::SetText).
    QString Text() const { return CompactText::read(m_text).toString(); }
    // The same, as the tree keeps it.
    CompactTextView textView() const { return CompactText::read(m_text); }

    ConfigNode *getFirstChild() const { return m_children.empty() ? nullptr : m_children.front(); }
    // The next node with the same parent; for a top-level node the next top-level node.
    // (Inline, as parent(): a comparison of two trees asks them of every node several times.)
    ConfigNode *getNextSibling() const
    {
        const auto &siblings = m_parent->m_children;
        const size_t next = size_t(m_row) + 1;
        return next < siblings.size() ? siblings[next] : nullptr;
    }
    // The node above, or nullptr for a top-level node.
    ConfigNode *parent() const { return m_parent && m_parent->m_parent ? m_parent : nullptr; }

    qsizetype childCount() const { return qsizetype(m_children.size()); }
    ConfigNode *child(qsizetype row) const;
    // The children in order, as the node holds them (valid until they change).
    std::span<const ConfigNode *const> children() const { return m_children; }
    // Position among the node's siblings (top-level nodes count among top-level nodes).
    qsizetype row() const { return m_row; }

private:
    friend class ConfigTree;
    const char *m_text = nullptr; // a CompactText entry in the tree's text store
    ConfigNode *m_parent = nullptr; // the tree's hidden root for top-level nodes
    std::vector<ConfigNode *> m_children;
    qsizetype m_row = 0;
};

// The kind a node's list names by its first Category line (FileFormat::nodeKindOf); none
// without that line or for a value that names no kind. The line is looked up by the name's
// number and compared without a copy: a save and a comparison ask it of every node.
std::optional<FileFormat::NodeKind> kindOf(const PropertyList &list);
inline std::optional<FileFormat::NodeKind> kindOf(const ConfigNode &node)
{
    return kindOf(node.Data);
}

// Told when the tree is about to change and when it has changed, once per outermost update
// bracket; a view resets itself in between.
class TreeListener
{
public:
    virtual ~TreeListener() = default;
    virtual void treeAboutToChange() = 0;
    virtual void treeChanged() = 0;
};

// The configuration tree: an ordered tree of ConfigNodes. Children keep the order in which
// they were added; nodes are only ever added, and removed all at once by Clear. So the nodes,
// their texts (in the compact form of CompactText) and their property lists (at their exact
// size) of a million tags go into one store that Clear releases at once: no allocation of its
// own for each, and on Linux in large pages, so that filling fresh memory costs a fault every
// 2 MB instead of every 4 KB.
class ConfigTree
{
public:
    ConfigTree();
    ConfigTree(const ConfigTree &) = delete;
    ConfigTree &operator=(const ConfigTree &) = delete;

    // Adds a node as the last node on sibling's level (the last top-level node when sibling
    // is null or top-level); it never inserts next to sibling.
    ConfigNode *AddObject(ConfigNode *sibling, QStringView text, PropertyList data);
    // Adds a node as the last child of parent (the last top-level node when parent is null).
    ConfigNode *AddChildObject(ConfigNode *parent, QStringView text, PropertyList data);
    // The same with a copy of data, which keeps its room: a caller that makes node after node
    // fills one list again and again.
    ConfigNode *AddChildCopy(ConfigNode *parent, QStringView text, const PropertyList &data);

    // Adds a node with a copy of data as the child of parent at row (top-level when parent is
    // null): the children from that row on move one row down. row may be the child count.
    ConfigNode *InsertChildCopy(ConfigNode *parent, qsizetype row, QStringView text,
                                const PropertyList &data);

    // Replaces the display text of node (a node of this tree).
    void SetText(ConfigNode *node, const QString &text);

    qsizetype Count() const { return qsizetype(m_nodes->size()); }
    // The node at an absolute index in depth-first pre-order; throws TreeIndexError outside
    // 0 .. Count-1. Cheap for the same index, or one above or below the last one asked for.
    ConfigNode *GetNodeFromIndex(qsizetype index) const;

    qsizetype topLevelCount() const { return m_root.childCount(); }
    ConfigNode *topLevelNode(qsizetype row) const { return m_root.child(row); }
    std::span<const ConfigNode *const> topLevelNodes() const { return m_root.children(); }

    // Removes every node (and with it every property list).
    void Clear();

    // Update brackets nest; the listener hears of changes once per outermost bracket.
    void BeginUpdate();
    void EndUpdate();
    int updateDepth() const { return m_updateDepth; }

    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }

    void setListener(TreeListener *listener) { m_listener = listener; }

private:
    ConfigNode *addUnder(ConfigNode *parent, QStringView text, PropertyList data);
    ConfigNode &newNode(ConfigNode *parent, QStringView text, qsizetype row = -1);
    const char *storeText(QStringView text);
    static ConfigNode *nextInPreOrder(ConfigNode *node);
    ConfigNode *previousInPreOrder(ConfigNode *node) const;
    void forgetLastLookup() const;

    using Nodes = std::pmr::deque<ConfigNode>; // a deque keeps node addresses stable

    std::pmr::monotonic_buffer_resource m_store; // outlives every node and list in it
    std::unique_ptr<Nodes> m_nodes;
    ConfigNode m_root; // hidden parent of the top-level nodes
    CompactText::Encoder m_textEncoder;
    int m_updateDepth = 0;
    bool m_readOnly = false;
    TreeListener *m_listener = nullptr;
    mutable qsizetype m_lastIndex = -1;
    mutable ConfigNode *m_lastNode = nullptr;
};

// Empties every node's property list, then removes all nodes. ReadOnly and the update
// bracket stay as they were.
void ClearTree(ConfigTree &tree);

// RAII form of BeginUpdate/EndUpdate: the bracket closes on every path, also on a throw.
class TreeUpdateBracket
{
public:
    explicit TreeUpdateBracket(ConfigTree &tree) : m_tree(tree) { m_tree.BeginUpdate(); }
    ~TreeUpdateBracket() { m_tree.EndUpdate(); }
    TreeUpdateBracket(const TreeUpdateBracket &) = delete;
    TreeUpdateBracket &operator=(const TreeUpdateBracket &) = delete;

private:
    ConfigTree &m_tree;
};
