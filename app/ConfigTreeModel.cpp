/*
 * Answers the queries of Qt's views from the ConfigTree itself, with no rows stored here. nodeOf
 * and indexOf translate between an index and its node, and the other queries are built on them;
 * the invalid index stands for the root above the top-level nodes. Edits go back to the tree
 * through setData. Listener registration follows the shown tree through constructor, setTree and
 * destructor, so that treeAboutToChange and treeChanged, which must come as a pair, reach the
 * model on show.
 */
#include "app/ConfigTreeModel.h"

#include "app/MainFormRules.h"

#include <QTextDocument>

using namespace Qt::Literals::StringLiterals;

ConfigTreeModel::ConfigTreeModel(ConfigTree &tree, QObject *parent)
    : QAbstractItemModel(parent), m_tree(&tree)
{
    m_tree->setListener(this);
}

ConfigTreeModel::~ConfigTreeModel()
{
    // A tree that outlives the model would otherwise call into a destroyed listener at its next
    // update.
    m_tree->setListener(nullptr);
}

void ConfigTreeModel::setTree(ConfigTree &tree, QHash<const ConfigNode *, QString> deviceMaps)
{
    // Tree and device maps change together inside the reset, because indices and map keys are both
    // node pointers of one particular tree.
    beginResetModel();
    // The old tree is still used here, so it must be alive when setTree is called. Unhooking comes
    // before hooking so that passing the tree already shown leaves it with its listener.
    m_tree->setListener(nullptr);
    m_tree = &tree;
    m_deviceMaps = std::move(deviceMaps);
    m_tree->setListener(this);
    endResetModel();
}

// A comment from the map may look like markup; the tool tip shows it as written, each line
// whole (Qt wraps a rich-text tool tip at its spaces, the pre mode makes them unbreakable).
QVariant ConfigTreeModel::toolTipOf(const ConfigNode &node) const
{
    QString text = nodeToolTip(node);
    if (const auto map = m_deviceMaps.constFind(&node); map != m_deviceMaps.cend())
        text.prepend(text.isEmpty() ? u"Карта: "_s + *map : u"Карта: "_s + *map + u'\n');
    if (text.isEmpty())
        return {};
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

QModelIndex ConfigTreeModel::indexOf(const ConfigNode *node) const
{
    // A top-level node has no parent, so parent() arrives here with nullptr and returns the
    // invalid index, which Qt takes as the root.
    return node ? createIndex(int(node->row()), 0, node) : QModelIndex();
}

ConfigNode *ConfigTreeModel::nodeOf(const QModelIndex &index)
{
    return index.isValid() ? static_cast<ConfigNode *>(index.internalPointer()) : nullptr;
}

QModelIndex ConfigTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // Checks row and column against rowCount and columnCount, so child and topLevelNode are asked
    // only for rows that exist.
    if (!hasIndex(row, column, parent))
        return {};
    const ConfigNode *above = nodeOf(parent);
    ConfigNode *node = above ? above->child(row) : m_tree->topLevelNode(row);
    return createIndex(row, column, node);
}

QModelIndex ConfigTreeModel::parent(const QModelIndex &child) const
{
    const ConfigNode *node = nodeOf(child);
    return indexOf(node ? node->parent() : nullptr);
}

int ConfigTreeModel::rowCount(const QModelIndex &parent) const
{
    // By Qt's convention only column 0 has children. The invalid index has column -1, so it passes
    // this test and gets the top-level count.
    if (parent.column() > 0)
        return 0;
    const ConfigNode *node = nodeOf(parent);
    return int(node ? node->childCount() : m_tree->topLevelCount());
}

int ConfigTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant ConfigTreeModel::data(const QModelIndex &index, int role) const
{
    const ConfigNode *node = nodeOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return node->Text();
    case Qt::ToolTipRole:
        return toolTipOf(*node);
    default:
        return {};
    }
}

Qt::ItemFlags ConfigTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Nodes are added only inside a reset, so a node without children keeps none until the
    // next one; the view then never stores a tag as expanded.
    if (nodeOf(index)->childCount() == 0)
        result |= Qt::ItemNeverHasChildren;
    if (!m_tree->ReadOnly())
        result |= Qt::ItemIsEditable;
    return result;
}

bool ConfigTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    ConfigNode *node = nodeOf(index);
    // Checked here as well as in flags, since a caller can reach setData without asking for the
    // flags first.
    if (!node || role != Qt::EditRole || m_tree->ReadOnly())
        return false;
    m_tree->SetText(node, value.toString());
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
