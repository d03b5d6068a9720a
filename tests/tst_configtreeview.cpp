// The window's tree control: its column is as wide as the widest row expanded into view,
// however the rows were expanded, so no text is cut short; it shrinks back when rows are
// collapsed and starts over with each loaded map.
#include "CollectingWindow.h"
#include "TestSupport.h"
#include "app/ConfigTreeView.h"
#include "app/TVSTMainForm.h"

#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// More tags in one group than Qt's own column sizing looks at (1000 rows around the view).
constexpr int kTags = 1800;
const QString kLongName = u"Очень_длинное_имя_тега_"_s.repeated(5);

// Names whose widths are easy to get wrong, at rows where no view sees them at first.
QString tagName(int row)
{
    static const QStringList special = {
        u"WAVAWAVA To Te"_s,      // kerning pairs: narrower than the sum of their letters
        u"ШЩЖЮ ЁЛКА щётка"_s,     // wide Cyrillic capitals
        u"Оши\u0301бка привода"_s, // a combining accent
        u"Tab\tin name"_s,        // a tab
        u"温度 sensor"_s,         // characters the window's font may not hold
    };
    if (row == kTags - 1)
        return kLongName;
    const int at = row - 1200;
    return at >= 0 && at < special.size() ? special.at(at) : u"T"_s + QString::number(row);
}

// A map (UTF-8 with its byte-order mark) of two request sections: Group1 with kTags tags
// named by tagName, Group2 with two short ones.
QByteArray namesMap()
{
    QString text = u"Baudrate=19200\nAddress=1\nPeriod=500\n[Request1]\nDirection=read\nType=reg\n"_s;
    for (int row = 0; row < kTags; ++row)
        text += u"var_%1=%2#int#%3#c\n"_s.arg(row).arg(row, 4, 16, QChar(u'0')).arg(tagName(row));
    text += u"[Request2]\nDirection=write\nType=bit\nvar_a=0A00#bool#P1\nvar_b=0A01#bool#P2\n"_s;
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

// What the item delegate asks for a row: its text and the margins around it.
int delegateWidth(const QTreeView &view, const QModelIndex &index)
{
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.widget = &view;
    option.font = view.font();
    option.fontMetrics = view.fontMetrics();
    return view.itemDelegateForIndex(index)->sizeHint(option, index).width();
}

// Every row in view, from top to bottom.
QModelIndexList rowsInView(const QTreeView &view)
{
    QModelIndexList rows;
    for (QModelIndex row = view.model()->index(0, 0); row.isValid(); row = view.indexBelow(row))
        rows.append(row);
    return rows;
}

// The rows in view whose cell is narrower than their delegate asks, as "text (cell < asked)".
QStringList cutRows(const QTreeView &view)
{
    QStringList cut;
    for (const QModelIndex &row : rowsInView(view)) {
        const int cell = view.visualRect(row).width();
        const int asked = delegateWidth(view, row);
        if (cell < asked)
            cut.append(u"%1 (%2 < %3)"_s.arg(row.data().toString()).arg(cell).arg(asked));
    }
    return cut;
}

QModelIndex child(const QModelIndex &parent, int row)
{
    return parent.model()->index(row, 0, parent);
}

struct LoadedWindow : FreshSettings
{
    QTemporaryDir dir;
    TVSTMainForm form;
    QTreeView *view = form.tvDesignTime;
    QModelIndex server, bus, device, group1, group2;

    bool load()
    {
        writeFileBytes(dir.filePath(u"names.map"_s), namesMap());
        form.setFailureReporter([](QWidget *, const QString &message) { qWarning() << message; });
        form.show();
        if (!QTest::qWaitForWindowExposed(&form) || !form.openMapFile(dir.filePath(u"names.map"_s)))
            return false;
        QCoreApplication::processEvents();
        server = view->model()->index(0, 0);
        bus = child(server, 0);
        device = child(bus, 0);
        group1 = child(device, 0);
        group2 = child(device, 1);
        return true;
    }
    int columnWidth() const { return view->columnWidth(0); }
    // Expands the nodes one by one, then lets the view lay out its rows as it does before it
    // paints (right after a load, the view defers its layout to the event loop).
    void expand(std::initializer_list<QModelIndex> nodes)
    {
        for (const QModelIndex &node : nodes)
            view->expand(node);
        QCoreApplication::processEvents();
    }
};

} // namespace

class TestConfigTreeView : public QObject
{
    Q_OBJECT

private slots:
    void columnFitsExpandedRows_data();
    void columnFitsExpandedRows();
    void collapsingShrinksTheColumn();
    void newMapStartsOver();
    void fontChangeMeasuresAgain();
};

void TestConfigTreeView::columnFitsExpandedRows_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("one node at a time") << u"expand"_s;
    QTest::newRow("the whole subtree by its key") << u"asterisk"_s;
    QTest::newRow("from the keyboard, row by row") << u"right"_s;
}

void TestConfigTreeView::columnFitsExpandedRows()
{
    QFETCH(QString, how);
    LoadedWindow w;
    QVERIFY(w.load());
    QCOMPARE(cutRows(*w.view), QStringList());

    w.view->setFocus();
    if (how == u"expand") {
        w.expand({w.server, w.bus, w.device, w.group1, w.group2});
    } else if (how == u"asterisk") {
        w.view->setCurrentIndex(w.server);
        QTest::keyClick(w.view, Qt::Key_Asterisk);
    } else {
        // A load shows the groups: the arrow keys go down to Group1 and expand it.
        w.view->setCurrentIndex(w.server);
        for (int step = 0; step < 3; ++step) // bus, device, Group1
            QTest::keyClick(w.view, Qt::Key_Right);
        QTest::keyClick(w.view, Qt::Key_Right);
    }
    QCoreApplication::processEvents();

    QVERIFY(w.view->isExpanded(w.group1));
    QVERIFY(rowsInView(*w.view).size() > kTags);
    QCOMPARE(cutRows(*w.view), QStringList());
    // The long name is wider than the view: the view scrolls sideways to it.
    QVERIFY(w.columnWidth() > w.view->viewport()->width());
    QVERIFY(w.view->horizontalScrollBar()->maximum() > 0);
}

// Collapsing gives the width back; expanding a node again shows its expanded children again,
// with their width.
void TestConfigTreeView::collapsingShrinksTheColumn()
{
    LoadedWindow w;
    QVERIFY(w.load());
    w.expand({w.server, w.bus, w.device, w.group1});
    const int withLongName = w.columnWidth();

    w.view->collapse(w.group1);
    QCOMPARE(cutRows(*w.view), QStringList());
    QVERIFY(w.columnWidth() < withLongName);
    QCOMPARE(w.view->horizontalScrollBar()->maximum(), 0);

    w.view->expand(w.group1);
    w.view->collapse(w.device);
    QVERIFY(w.columnWidth() < withLongName);
    w.view->expand(w.device); // Group1 is still expanded inside it
    QVERIFY(w.view->isExpanded(w.group1));
    QCOMPARE(w.columnWidth(), withLongName);
    QCOMPARE(cutRows(*w.view), QStringList());
}

void TestConfigTreeView::newMapStartsOver()
{
    LoadedWindow w;
    QVERIFY(w.load());
    const int collapsed = w.columnWidth();
    // A load shows the server, the bus, the device and the two groups, collapsed.
    QCOMPARE(rowsInView(*w.view).size(), 5);
    w.expand({w.group1});
    QVERIFY(w.columnWidth() > collapsed);

    QVERIFY(w.form.openMapFile(w.dir.filePath(u"names.map"_s)));
    QCoreApplication::processEvents();
    QCOMPARE(rowsInView(*w.view).size(), 5);
    QCOMPARE(w.columnWidth(), collapsed);
    QCOMPARE(cutRows(*w.view), QStringList());
}

void TestConfigTreeView::fontChangeMeasuresAgain()
{
    LoadedWindow w;
    QVERIFY(w.load());
    w.expand({w.server, w.bus, w.device, w.group1});
    const int before = w.columnWidth();

    QFont larger = w.view->font();
    larger.setPointSize(larger.pointSize() * 2);
    w.view->setFont(larger);
    QCoreApplication::processEvents();
    QVERIFY(w.columnWidth() > before);
    QCOMPARE(cutRows(*w.view), QStringList());
}

QTEST_MAIN(TestConfigTreeView)
#include "tst_configtreeview.moc"
