// What the window tells about a node: its tool tip by node kind, and the read-only window of
// its whole property list, opened by Enter or a double click, whose rows copy as Name=Value.
#include "CollectingWindow.h"
#include "TestSupport.h"
#include "app/ConfigTreeModel.h"
#include "app/ConfigTreeView.h"
#include "app/MainFormRules.h"
#include "app/NodePropertiesDialog.h"
#include "app/TVSTMainForm.h"
#include "import/MapImport.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kExampleMap = examplePath(QStringLiteral("worked.map"));

// The node of a tree at a path of child rows from the server ({} is the server).
ConfigNode *nodeAt(const ConfigTree &tree, const QList<int> &path)
{
    ConfigNode *node = tree.topLevelNode(0);
    for (int row : path)
        node = node->child(row);
    return node;
}

QModelIndex indexAt(const QAbstractItemModel &model, const QList<int> &path)
{
    QModelIndex index = model.index(0, 0);
    for (int row : path)
        index = model.index(row, 0, index);
    return index;
}

// The lines a rich-text tool tip shows, joined by "\n"; "<breakable space>" when one of them has
// a space at which Qt could wrap it.
QString toolTipLines(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    QString text = document.toRawText();
    if (text.contains(u' '))
        return u"<breakable space>"_s;
    return text.replace(QChar::Nbsp, u' ').replace(QChar::LineSeparator, u'\n');
}

// The rows of a properties window as Name=Value lines.
QStringList rowsOf(const QTableWidget &table)
{
    QStringList rows;
    for (int row = 0; row < table.rowCount(); ++row)
        rows.append(table.item(row, 0)->text() + u'=' + table.item(row, 1)->text());
    return rows;
}

// The property line each row stands for (what copying it gives), top to bottom.
QStringList heldLinesOf(const QTableWidget &table)
{
    QStringList lines;
    for (int row = 0; row < table.rowCount(); ++row)
        lines.append(table.item(row, 0)->data(Qt::UserRole).toString());
    return lines;
}

} // namespace

class TestNodeProperties : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void toolTipByNodeKind_data();
    void toolTipByNodeKind();
    void toolTipShowsMarkupAsWritten();
    void windowListsEveryLineInOrder_data();
    void windowListsEveryLineInOrder();
    void windowIsReadOnly();
    void copyGivesNameValueLines();
    void enterOrDoubleClickOpensWindow_data();
    void enterOrDoubleClickOpensWindow();

private:
    ConfigTree m_tree;
};

void TestNodeProperties::initTestCase()
{
    LoadMapFile(kExampleMap, m_tree);
}

// Expected texts read off the worked example map: Baudrate 19200, Address 5, Period 500; tag
// addresses read as the map writes them and as the file holds them; Setpoint and Pump have no comment.
void TestNodeProperties::toolTipByNodeKind_data()
{
    QTest::addColumn<QList<int>>("path");
    QTest::addColumn<QString>("tip");

    QTest::newRow("server") << QList<int>{} << QString();
    QTest::newRow("bus") << QList<int>{0} << u"COMSpeed: 19200"_s;
    // The device names the line it is on: its bus's port and rate.
    QTest::newRow("device") << QList<int>{0, 0}
                            << u"Address: 5\nReadingInterval: 500\nCOMPort / COMSpeed: 1 / 19200"_s;
    QTest::newRow("group") << QList<int>{0, 0, 0} << u"Число тегов: 3"_s;
    QTest::newRow("second group") << QList<int>{0, 0, 1} << u"Число тегов: 2"_s;
    QTest::newRow("register tag with comment")
        << QList<int>{0, 0, 0, 0}
        << u"Address: 0x0010 (16)\nType / TypeInDevice: int32 / int16\n"
           u"Region / Access: INPUT_REGISTERS / ReadOnly\nComment: Outdoor temperature"_s;
    QTest::newRow("tag without comment")
        << QList<int>{0, 0, 0, 1}
        << u"Address: 0x0011 (17)\nType / TypeInDevice: float / float\n"
           u"Region / Access: INPUT_REGISTERS / ReadOnly"_s;
    QTest::newRow("coil tag")
        << QList<int>{0, 0, 1, 1}
        << u"Address: 0x00A1 (161)\nType / TypeInDevice: bool / bool\n"
           u"Region / Access: COILS / ReadWrite\nComment: Second pump"_s;
}

void TestNodeProperties::toolTipByNodeKind()
{
    QFETCH(QList<int>, path);
    QFETCH(QString, tip);
    QCOMPARE(nodeToolTip(*nodeAt(m_tree, path)), tip);

    ConfigTreeModel model(m_tree);
    const QVariant shown = indexAt(model, path).data(Qt::ToolTipRole);
    QCOMPARE(shown.isValid(), !tip.isEmpty());
    if (shown.isValid())
        QCOMPARE(toolTipLines(shown.toString()), tip);
}

void TestNodeProperties::toolTipShowsMarkupAsWritten()
{
    ConfigTree tree;
    PropertyList tag;
    tag.Add(u"Category=Teg"_s);
    tag.Add(u"Comment=<b>hot</b> & cold"_s);
    tree.AddChildObject(nullptr, u"T"_s, std::move(tag));
    ConfigTreeModel model(tree);

    QCOMPARE(toolTipLines(model.index(0, 0).data(Qt::ToolTipRole).toString()),
             u"Comment: <b>hot</b> & cold"_s);
}

void TestNodeProperties::windowListsEveryLineInOrder_data()
{
    QTest::addColumn<QList<int>>("path");
    QTest::addColumn<QString>("firstRow");
    QTest::addColumn<QString>("addressRow"); // empty: the lines as they stand

    // A tag's register address reads as the tool tip and the changes panel read it; the
    // device's Modbus address is no register and stands as written.
    QTest::newRow("server") << QList<int>{} << u"Category=Main"_s << QString();
    QTest::newRow("bus") << QList<int>{0} << u"Category=Bus"_s << QString();
    QTest::newRow("device") << QList<int>{0, 0} << u"Category=Device"_s << u"Address=5"_s;
    QTest::newRow("group") << QList<int>{0, 0, 0} << u"Category=Group"_s << QString();
    QTest::newRow("tag") << QList<int>{0, 0, 1, 1} << u"Category=Teg"_s
                         << u"Address=0x00A1 (161)"_s;
}

void TestNodeProperties::windowListsEveryLineInOrder()
{
    QFETCH(QList<int>, path);
    QFETCH(QString, firstRow);
    QFETCH(QString, addressRow);
    const ConfigNode *node = nodeAt(m_tree, path);
    NodePropertiesDialog window(*node);

    QCOMPARE(window.windowTitle(), u"Свойства: "_s + node->Text());
    const QStringList rows = rowsOf(*window.table());
    QCOMPARE(rows.value(0), firstRow);
    QStringList expected = linesOf(node->Data);
    if (!addressRow.isEmpty()) {
        const qsizetype address = node->Data.IndexOfName(u"Address"_s);
        QVERIFY(address >= 0);
        expected[address] = addressRow;
    }
    QCOMPARE(rows, expected);
    QCOMPARE(window.table()->horizontalHeaderItem(0)->text(), u"Имя"_s);
    QCOMPARE(window.table()->horizontalHeaderItem(1)->text(), u"Значение"_s);
    // A long script value is cut in its column: its tool tip holds it whole.
    for (int row = 0; row < window.table()->rowCount(); ++row) {
        for (int column = 0; column < 2; ++column) {
            const QTableWidgetItem *item = window.table()->item(row, column);
            QCOMPARE(item->toolTip(), item->text());
        }
    }
}

void TestNodeProperties::windowIsReadOnly()
{
    NodePropertiesDialog window(*nodeAt(m_tree, {0, 0, 0, 0}));
    QTableWidget *table = window.table();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    table->setCurrentCell(1, 1);
    QTest::keyClick(table, Qt::Key_F2);
    QTest::keyClicks(table, u"x"_s);
    QVERIFY(table->viewport()->findChildren<QLineEdit *>().isEmpty()); // no editor opened
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < 2; ++column)
            QVERIFY(!table->item(row, column)->flags().testFlag(Qt::ItemIsEditable));
    }
    QCOMPARE(heldLinesOf(*table), linesOf(nodeAt(m_tree, {0, 0, 0, 0})->Data));
}

// Rows selected in any order copy top to bottom, each as its property line; with nothing
// selected the clipboard keeps what it had.
void TestNodeProperties::copyGivesNameValueLines()
{
    const ConfigNode *tag = nodeAt(m_tree, {0, 0, 0, 0});
    const QStringList lines = linesOf(tag->Data);
    NodePropertiesDialog window(*tag);
    QTableWidget *table = window.table();
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    table->setFocus();
    QGuiApplication::clipboard()->setText(u"before"_s);

    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"before"_s);

    for (int row : {5, 0, 2})
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    const QString expected = QStringList{lines[0], lines[2], lines[5]}.join(u'\n');
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    QCOMPARE(lines[0], u"Category=Teg"_s);
}

void TestNodeProperties::enterOrDoubleClickOpensWindow_data()
{
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<QList<int>>("path");

    QTest::newRow("Enter on a tag") << false << QList<int>{0, 0, 0, 2};
    QTest::newRow("double click on a tag") << true << QList<int>{0, 0, 1, 0};
    QTest::newRow("double click on a group") << true << QList<int>{0, 0, 1};
}

// The window opens modal over the main window; a double click on a group opens it and leaves
// the group collapsed.
void TestNodeProperties::enterOrDoubleClickOpensWindow()
{
    QFETCH(bool, doubleClick);
    QFETCH(QList<int>, path);

    const FreshSettings settings;
    TVSTMainForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.openMapFile(kExampleMap));
    QTreeView *view = form.tvDesignTime;
    const QModelIndex target = indexAt(*view->model(), path);
    for (QModelIndex above = target.parent(); above.isValid(); above = above.parent())
        view->expand(above);
    QCoreApplication::processEvents();
    view->setCurrentIndex(target);
    view->setFocus();

    QString title;
    QStringList rows;
    QTimer::singleShot(0, &form, [&] {
        auto *window = qobject_cast<NodePropertiesDialog *>(QApplication::activeModalWidget());
        if (!window)
            return;
        title = window->windowTitle();
        rows = heldLinesOf(*window->table());
        window->reject();
    });
    if (doubleClick) {
        // A double click reaches a widget as a click followed by a double-click event.
        const QPoint at = view->visualRect(target).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    } else
        QTest::keyClick(view, Qt::Key_Return);

    const ConfigNode *node = ConfigTreeModel::nodeOf(target);
    QCOMPARE(title, u"Свойства: "_s + node->Text());
    QCOMPARE(rows, linesOf(node->Data));
    QVERIFY(!view->isExpanded(target));
}

QTEST_MAIN(TestNodeProperties)
#include "tst_nodeproperties.moc"
