#pragma once

#include "app/TextWidthEstimate.h"

#include <QHash>
#include <QTreeView>

#include <memory>

class ConfigNode;
class ConfigTreeModel;

// The window's tree control over a ConfigTreeModel. Its one column is as wide as the widest
// row the user has expanded into view (indentation included), so every shown text can be
// read in full and a horizontal scroll bar appears when a row is wider than the view.
//
// The width follows the expanded and collapsed signals, which every expansion by mouse or
// keyboard sends. A million tags under one group must not cost a million text layouts: the
// children's widths are estimated (TextWidthEstimate), and only the widest is laid out and
// measured by the item delegate (see widestChildRow). The width of each expanded node's
// children is remembered until the next model reset, so collapsing costs no measuring.
class ConfigTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit ConfigTreeView(QWidget *parent = nullptr);

    // The model must be a ConfigTreeModel.
    void setModel(QAbstractItemModel *model) override;
    void reset() override;
    // What the view says in its middle while the tree is empty (what to do to fill it).
    void setPlaceholderText(const QString &text);
    const QString &placeholderText() const { return m_placeholder; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void updateGeometries() override;
    void changeEvent(QEvent *event) override;

private:
    void noteExpanded(const QModelIndex &index);
    void invalidateWidths();
    int rowsWidth();
    bool showsChildrenOf(ConfigNode *node) const;
    int widestChildRow(ConfigNode *parent);
    qreal textWidth(const QString &text);

    ConfigTreeModel *m_model = nullptr;
    QString m_placeholder;
    // Width of the children rows of every node expanded since the last reset (nullptr: the
    // top-level rows).
    QHash<ConfigNode *, int> m_childrenWidth;
    bool m_widthDirty = true;
    std::unique_ptr<TextWidthEstimate> m_textWidth; // in the view's font; made on first use
};
