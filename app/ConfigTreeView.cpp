#include "app/ConfigTreeView.h"

#include "app/ConfigTreeModel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPainter>
#include <QtMath>

namespace {

// How many nodes are above node (0 for a top-level node).
int depthOf(const ConfigNode *node)
{
    int depth = 0;
    while ((node = node->parent()))
        ++depth;
    return depth;
}

} // namespace

ConfigTreeView::ConfigTreeView(QWidget *parent)
    : QTreeView(parent)
{
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Fixed);
    connect(this, &QTreeView::expanded, this, &ConfigTreeView::noteExpanded);
    connect(this, &QTreeView::collapsed, this, [this] { m_widthDirty = true; });
}

void ConfigTreeView::setModel(QAbstractItemModel *model)
{
    m_model = qobject_cast<ConfigTreeModel *>(model);
    m_childrenWidth.clear();
    m_widthDirty = true;
    QTreeView::setModel(model);
}

void ConfigTreeView::reset()
{
    m_childrenWidth.clear();
    m_widthDirty = true;
    QTreeView::reset();
}

void ConfigTreeView::setPlaceholderText(const QString &text)
{
    m_placeholder = text;
    viewport()->update();
}

void ConfigTreeView::paintEvent(QPaintEvent *event)
{
    QTreeView::paintEvent(event);
    if (m_placeholder.isEmpty() || !model() || model()->rowCount() > 0)
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const int margin = fontMetrics().height() * 2;
    painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin),
                     Qt::AlignCenter | Qt::TextWordWrap, m_placeholder);
}

void ConfigTreeView::noteExpanded(const QModelIndex &index)
{
    // Expanding a tag shows nothing (the asterisk key expands every node of a subtree).
    ConfigNode *node = ConfigTreeModel::nodeOf(index);
    if (!m_model || !node || node->childCount() == 0)
        return;
    if (!m_childrenWidth.contains(node))
        m_childrenWidth.insert(node, widestChildRow(node));
    m_widthDirty = true;
}

// Every expansion and collapse ends here (QTreeView lays out its rows, then its scroll
// bars), so the column has its new width before the scroll bars are set up for it.
void ConfigTreeView::updateGeometries()
{
    if (m_widthDirty && m_model && header()->count() > 0) {
        m_widthDirty = false;
        const int width = rowsWidth();
        if (header()->sectionSize(0) != width)
            header()->resizeSection(0, width);
    }
    QTreeView::updateGeometries();
}

void ConfigTreeView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        invalidateWidths();
    QTreeView::changeEvent(event);
}

void ConfigTreeView::invalidateWidths()
{
    m_textWidth.reset();
    if (!m_model)
        return;
    for (auto entry = m_childrenWidth.begin(); entry != m_childrenWidth.end(); ++entry)
        entry.value() = widestChildRow(entry.key());
    m_widthDirty = true;
}

// The widest row in view: the top-level rows and the children of every expanded node whose
// ancestors are all expanded.
int ConfigTreeView::rowsWidth()
{
    if (!m_childrenWidth.contains(nullptr))
        m_childrenWidth.insert(nullptr, widestChildRow(nullptr));
    int widest = 0;
    for (auto entry = m_childrenWidth.cbegin(); entry != m_childrenWidth.cend(); ++entry) {
        if (entry.value() > widest && showsChildrenOf(entry.key()))
            widest = entry.value();
    }
    return widest;
}

bool ConfigTreeView::showsChildrenOf(ConfigNode *node) const
{
    for (; node; node = node->parent()) {
        if (!isExpanded(m_model->indexOf(node)))
            return false;
    }
    return true;
}

// The width the view needs for the children of parent (nullptr: the top-level rows),
// indentation included: the widest estimated text, one pixel for what the estimate may fall
// short of the laid-out text, and the room the item delegate gives a row beyond its text
// (measured on the widest child).
int ConfigTreeView::widestChildRow(ConfigNode *parent)
{
    const QModelIndex parentIndex = m_model->indexOf(parent);
    const int rows = m_model->rowCount(parentIndex);
    qreal widestText = -1;
    QModelIndex widest;
    for (int row = 0; row < rows; ++row) {
        const QModelIndex child = m_model->index(row, 0, parentIndex);
        const qreal width = textWidth(ConfigTreeModel::nodeOf(child)->Text());
        if (width > widestText) {
            widestText = width;
            widest = child;
        }
    }
    if (!widest.isValid())
        return 0;

    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int delegateWidth = itemDelegateForIndex(widest)->sizeHint(option, widest).width();
    const QString widestName = ConfigTreeModel::nodeOf(widest)->Text();
    const int padding = delegateWidth - qCeil(QFontMetricsF(font()).horizontalAdvance(widestName));
    const int level = parent ? depthOf(parent) + 1 : 0;
    const int indentationWidth = indentation() * (level + (rootIsDecorated() ? 1 : 0));
    return indentationWidth + qCeil(widestText + 1) + padding;
}

qreal ConfigTreeView::textWidth(const QString &text)
{
    if (!m_textWidth)
        m_textWidth = std::make_unique<TextWidthEstimate>(font());
    return m_textWidth->width(text);
}
