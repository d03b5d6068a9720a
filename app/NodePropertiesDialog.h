#pragma once

#include <QDialog>

class ConfigNode;
class QTableWidget;

// The read-only window "Свойства: <node text>": every line of a node's property list as a
// Name and a Value column, in the order the configuration file gets them. Rows can be
// selected; Ctrl+C (or "Копировать" in the context menu) copies the selected rows as their
// Name=Value lines. The lines are copied in when the window is made: it keeps no reference
// to the node.
class NodePropertiesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NodePropertiesDialog(const ConfigNode &node, QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }
    // The lines of the selected rows, top to bottom, one per text line; empty when no row is
    // selected.
    QString selectedLines() const;
    // Puts selectedLines() on the clipboard; with no row selected the clipboard stays as it is.
    void copySelectedLines() const;

private:
    void fillRows(const ConfigNode &node);

    QTableWidget *m_table = nullptr;
};
