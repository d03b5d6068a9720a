#pragma once

#include "compare/ConfigDiff.h"
#include "compare/ConfigUpdate.h"

#include <QAbstractListModel>

#include <vector>

class ConfigNode;

// What an update of a configuration file changes in it and keeps, as a list (a comparison's
// preview, or the report of an update written): one row per change
// ("+ Group2/Pump_3  Address 0x0012 int16 HOLDING_REGISTERS", see changeLine), one per setting
// kept ("= Group2/Fan  ScanRate 500 (сохранено)", see keptLine), then the update's notes. A row whose node is in the tree on show can be selected; the others (a removed
// node, an Element kept only in the saved file, a note) are listed only. Rows are made when a
// view asks for them.
class ConfigChangesModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    // Shows other rows, in one model reset; the nodes are those of the tree on show (or null).
    void setRows(std::vector<ConfigChange> changes, std::vector<KeptSetting> kept = {},
                 QStringList notes = {});
    void clear() { setRows({}); }

    // The node of the tree on show a row is about; nullptr for a row listed only and for an
    // invalid index.
    const ConfigNode *nodeAt(const QModelIndex &index) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    std::vector<ConfigChange> m_changes;
    std::vector<KeptSetting> m_kept;
    QStringList m_notes;
};
