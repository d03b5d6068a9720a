#pragma once

#include "model/ConfigTree.h"

#include <QAbstractItemModel>
#include <QHash>

// Shows a ConfigTree to Qt's item views without copying it: every index carries its
// ConfigNode as the internal pointer, so a view asks only for the rows it paints. The tree
// reports each outermost update bracket to the model, which turns it into one model reset;
// a load that adds a million nodes costs the view one reset, not a million row insertions.
//
// One column, the node's display text, and as tool tip a summary of what the node carries
// (nodeToolTip), read from its property list when the view asks; a device of a plant's map
// names that map first ("Карта: PATH"). Texts are editable only
// while the tree is not read-only (the import sets it read-only as it adds nodes).
class ConfigTreeModel : public QAbstractItemModel, public TreeListener
{
    Q_OBJECT

public:
    // Registers itself as the tree's listener; the tree must outlive the model or be
    // replaced by setTree first.
    explicit ConfigTreeModel(ConfigTree &tree, QObject *parent = nullptr);
    ~ConfigTreeModel() override;

    // Shows another tree, in one model reset; the model stops listening to the old one, which
    // the caller may then release. deviceMaps: the map of each device of a plant, by its node.
    void setTree(ConfigTree &tree, QHash<const ConfigNode *, QString> deviceMaps = {});

    // Qt's item model contract over the tree; invalid rows give invalid indices, nothing throws.
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Renames the node; refused (false) while the tree is read-only or for another role.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // The node behind a valid index of this model, nullptr for the invalid index.
    static ConfigNode *nodeOf(const QModelIndex &index);
    // The index of a node of the shown tree; the invalid index for nullptr.
    QModelIndex indexOf(const ConfigNode *node) const;

    // The tree's update brackets: the outermost one begins and ends a model reset.
    void treeAboutToChange() override;
    void treeChanged() override;

private:
    QVariant toolTipOf(const ConfigNode &node) const;

    ConfigTree *m_tree;
    QHash<const ConfigNode *, QString> m_deviceMaps;
};
