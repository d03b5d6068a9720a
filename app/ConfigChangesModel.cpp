#include "app/ConfigChangesModel.h"

void ConfigChangesModel::setRows(std::vector<ConfigChange> changes, std::vector<KeptSetting> kept,
                                 QStringList notes)
{
    beginResetModel();
    m_changes = std::move(changes);
    m_kept = std::move(kept);
    m_notes = std::move(notes);
    endResetModel();
}

const ConfigNode *ConfigChangesModel::nodeAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return nullptr;
    size_t row = size_t(index.row());
    if (row < m_changes.size())
        return m_changes[row].node;
    row -= m_changes.size();
    return row < m_kept.size() ? m_kept[row].node : nullptr;
}

int ConfigChangesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_changes.size() + m_kept.size()) + int(m_notes.size());
}

QVariant ConfigChangesModel::data(const QModelIndex &index, int role) const
{
    // The tool tip is the whole text, for a row cut at the panel's edge.
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !index.isValid()
        || index.row() < 0 || index.row() >= rowCount())
        return {};
    size_t row = size_t(index.row());
    if (row < m_changes.size())
        return changeLine(m_changes[row]);
    row -= m_changes.size();
    if (row < m_kept.size())
        return keptLine(m_kept[row]);
    return m_notes.at(qsizetype(row - m_kept.size()));
}

// A row without a node stays readable and does not take the selection: there is nothing in
// the tree to show for it.
Qt::ItemFlags ConfigChangesModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return nodeAt(index) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}
