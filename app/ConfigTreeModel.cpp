#include "app/ConfigTreeModel.h"

ConfigTreeModel::ConfigTreeModel(ConfigTree &tree, QObject *parent)
    : QAbstractItemModel(parent), m_tree(tree)
{
    m_tree.setListener(this);
}

ConfigTreeModel::~ConfigTreeModel()
{
    m_tree.setListener(nullptr);
}

ConfigNode *ConfigTreeModel::nodeOf(const QModelIndex &index)
{
    return index.isValid() ? static_cast<ConfigNode *>(index.internalPointer()) : nullptr;
}

QModelIndex ConfigTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return {};
    const ConfigNode *above = nodeOf(parent);
    ConfigNode *node = above ? above->child(row) : m_tree.topLevelNode(row);
    return createIndex(row, column, node);
}

QModelIndex ConfigTreeModel::parent(const QModelIndex &child) const
{
    const ConfigNode *node = nodeOf(child);
    ConfigNode *above = node ? node->parent() : nullptr;
    return above ? createIndex(int(above->row()), 0, above) : QModelIndex();
}

int ConfigTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    const ConfigNode *node = nodeOf(parent);
    return int(node ? node->childCount() : m_tree.topLevelCount());
}

int ConfigTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant ConfigTreeModel::data(const QModelIndex &index, int role) const
{
    const ConfigNode *node = nodeOf(index);
    if (!node || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return node->Text();
}

Qt::ItemFlags ConfigTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!m_tree.ReadOnly())
        result |= Qt::ItemIsEditable;
    return result;
}

bool ConfigTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    ConfigNode *node = nodeOf(index);
    if (!node || role != Qt::EditRole || m_tree.ReadOnly())
        return false;
    m_tree.SetText(node, value.toString());
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

void ConfigTreeModel::treeAboutToChange()
{
    beginResetModel();
}

void ConfigTreeModel::treeChanged()
{
    endResetModel();
}
