/*
 * Shows one configuration node's property lines in a two-column table and copies the selected
 * ones. The constructor builds the table, fills it once from the node, and then attaches the copy
 * action and the Close button. Each name cell also carries its row's unparsed line under
 * kLineRole, and copying reads that instead of the displayed texts.
 */
#include "app/NodePropertiesDialog.h"

#include "compare/ConfigDiff.h"
#include "format/FileFormat.h"
#include "model/ConfigTree.h"

#include <QAction>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kLineRole = Qt::UserRole; // the whole line, on the row's name cell
constexpr int kDialogWidth = 560;
constexpr int kDialogHeight = 480;

// The whole text is its tool tip too: a long name or value is cut in its column.
QTableWidgetItem *readOnlyItem(const QString &text)
{
    // Created without a parent: the table takes ownership when setItem places the item in a cell.
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setToolTip(text);
    return item;
}

} // namespace

NodePropertiesDialog::NodePropertiesDialog(const ConfigNode &node, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"NodePropertiesDialog"_s);
    setWindowTitle(u"Свойства: "_s + node.Text());
    if (parent)
        setFont(parent->font()); // a window of its own inherits no font

    m_table = new QTableWidget(this);
    m_table->setColumnCount(2);
    m_table->setHorizontalHeaderLabels({u"Имя"_s, u"Значение"_s});
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One text line plus 4 pixels. The metrics follow the dialog's font, so setFont has to come
    // before this.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setWordWrap(false);
    // The two columns must exist by now, since setItem does not place an item outside the table's
    // current size.
    fillRows(node);

    auto *copy = new QAction(u"Копировать"_s, m_table);
    copy->setShortcut(QKeySequence::Copy);
    // Ctrl+C fires only while the focus is in the table or a child of it.
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, &NodePropertiesDialog::copySelectedLines);
    m_table->addAction(copy);
    // The context menu is built from the table's own actions, so the entry and the shortcut are
    // the same QAction.
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(u"Закрыть"_s);
    // Close has the reject role, so the box reports it through rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *column = new QVBoxLayout(this);
    column->addWidget(m_table);
    column->addWidget(buttons);
    resize(kDialogWidth, kDialogHeight);
}

// A line without "=" has an empty name; its whole text shows as the value.
void NodePropertiesDialog::fillRows(const ConfigNode &node)
{
    const qsizetype count = node.Data.Count();
    m_table->setRowCount(int(count));
    for (qsizetype i = 0; i < count; ++i) {
        const QString &line = node.Data.Strings(i);
        // A view into line, not a copy; toString() below gives the cell its own text.
        const QStringView lineName = FileFormat::nameOf(QStringView(line));
        auto *name = readOnlyItem(lineName.toString());
        name->setData(kLineRole, line); // copied as the file holds it
        m_table->setItem(int(i), 0, name);
        m_table->setItem(int(i), 1, readOnlyItem(shownPropertyValue(
                                        node, lineName, FileFormat::valueOf(QStringView(line)))));
    }
}

QString NodePropertiesDialog::selectedLines() const
{
    // selectedRows() returns column 0 indexes, the cells that hold kLineRole. Their order is not
    // guaranteed to be the table's: rows 5 and 2 are sorted to 2, 5.
    QModelIndexList rows = m_table->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex &row : rows)
        lines.append(row.data(kLineRole).toString());
    return lines.join(u'\n');
}

void NodePropertiesDialog::copySelectedLines() const
{
    const QString lines = selectedLines();
    // Setting an empty text would wipe what the clipboard already holds.
    if (!lines.isEmpty())
        QGuiApplication::clipboard()->setText(lines);
}
