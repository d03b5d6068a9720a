#include "app/ConfigTreeView.h"

#include "app/ConfigTreeModel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QtMath>

#include <functional>
#include <queue>
#include <utility>

namespace {

// How many children with the widest estimates are measured by the item delegate.
constexpr size_t kMeasuredRows = 32;
constexpr float kNotMeasured = -1.0f;
constexpr float kNeedsLayout = -2.0f;

// True for a character whose advance does not depend on its neighbours: Latin, Greek and
// Cyrillic letters, digits, punctuation and symbols. Combining marks, controls (a tab),
// surrogate halves and the scripts whose letters change shape next to each other need the
// whole text laid out.
bool advancesOnItsOwn(QChar c)
{
    const char16_t code = c.unicode();
    if (!(code < 0x0590 || (code >= 0x1E00 && code < 0x2C00)))
        return false;
    switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
        return false;
    default:
        return true;
    }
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

void ConfigTreeView::noteExpanded(const QModelIndex &index)
{
    ConfigNode *node = ConfigTreeModel::nodeOf(index);
    if (m_model && !m_childrenWidth.contains(node))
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
    m_advance.clear();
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

int ConfigTreeView::depthOf(const ConfigNode *node) const
{
    int depth = 0;
    while ((node = node->parent()))
        ++depth;
    return depth;
}

// The width the view needs for the children of parent (nullptr: the top-level rows),
// indentation included. Every child's text width is estimated; the delegate measures the
// kMeasuredRows widest, and its margins plus the largest error it found among them are
// added to the estimate of the rest.
int ConfigTreeView::widestChildRow(ConfigNode *parent)
{
    const QModelIndex parentIndex = m_model->indexOf(parent);
    const int rows = m_model->rowCount(parentIndex);
    using Estimate = std::pair<qreal, int>; // text width, row
    std::priority_queue<Estimate, std::vector<Estimate>, std::greater<>> widest;
    qreal restWidth = 0;
    for (int row = 0; row < rows; ++row) {
        const ConfigNode *child = ConfigTreeModel::nodeOf(m_model->index(row, 0, parentIndex));
        widest.emplace(estimatedTextWidth(child->Text), row);
        if (widest.size() > kMeasuredRows) {
            restWidth = qMax(restWidth, widest.top().first);
            widest.pop();
        }
    }
    if (widest.empty())
        return 0;

    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int measured = 0;
    int margin = 0;
    for (; !widest.empty(); widest.pop()) {
        const QModelIndex child = m_model->index(widest.top().second, 0, parentIndex);
        const int hint = itemDelegateForIndex(child)->sizeHint(option, child).width();
        measured = qMax(measured, hint);
        margin = qMax(margin, hint - qCeil(widest.top().first));
    }
    const int level = parent ? depthOf(parent) + 1 : 0;
    const int indentationWidth = indentation() * (level + (rootIsDecorated() ? 1 : 0));
    return indentationWidth + qMax(measured, qCeil(restWidth) + margin);
}

// The sum of the characters' advances, kept per code unit; a text with a character that
// needs its neighbours is measured whole.
qreal ConfigTreeView::estimatedTextWidth(const QString &text)
{
    if (m_advance.empty())
        m_advance.assign(0x10000, kNotMeasured);
    qreal width = 0;
    for (const QChar c : text) {
        float &advance = m_advance[c.unicode()];
        if (advance == kNotMeasured)
            advance = advancesOnItsOwn(c) ? float(QFontMetricsF(font()).horizontalAdvance(c))
                                          : kNeedsLayout;
        if (advance == kNeedsLayout)
            return QFontMetricsF(font()).horizontalAdvance(text);
        width += advance;
    }
    return width;
}
