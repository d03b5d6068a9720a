// The window's notes panel: hidden until a load with notes, its rows (the kept notes and the
// count of the rest), what a failed open leaves of it, and a click on a note selecting the
// note's node in the tree.
#include "CollectingWindow.h"
#include "CraftedMaps.h"
#include "TestSupport.h"
#include "app/ConfigTreeModel.h"
#include "app/ConfigTreeView.h"
#include "app/ConversionNotesModel.h"
#include "app/TVSTMainForm.h"
#include "import/MapImport.h"

#include <QAbstractItemModelTester>
#include <QDockWidget>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kNotesMap = examplePath(u"notes.map"_s); // one note of each kind, eight in all
const QString kMalformedMap = dataPath(u"window-malformed.map"_s);
const QString kMissingMap = dataPath(u"no-such-file.map"_s);

// A map that raises no note: int and bool tags in reg and bit sections, every header value.
const QStringList kCleanMap = {
    u"Baudrate=19200"_s, u"Address=5"_s, u"Period=500"_s, u"[Request1]"_s,
    u"Direction=read"_s, u"Type=reg"_s, u"var_1=0010#int#Temp#Outdoor"_s, u"[Request2]"_s,
    u"Direction=write"_s, u"Type=bit"_s, u"var_2=00A0#bool#Pump"_s, u"var_3=FFFF#bool#Last"_s};

void writeMap(const QString &path, const QStringList &lines)
{
    writeFileBytes(path, lines.join(u"\r\n"_s).toLatin1() + "\r\n");
}

// The texts the panel must show for the notes of a map, loaded on a tree of its own.
QStringList noteTextsOf(const QString &path)
{
    ConfigTree tree;
    ConversionNotes notes;
    LoadMapFile(path, tree, &notes);
    QStringList texts;
    for (const ConversionNote &note : notes.kept())
        texts.append(describeNote(note));
    return texts;
}

// The main window with its failures collected, and its panel.
struct Window : CollectingWindow
{
    bool panelShown() const { return form.dkNotes->isVisibleTo(&form); }
    QString title() const { return form.dkNotes->windowTitle(); }
    QStringList rows() const { return rowTexts(*form.lvNotes); }
};

} // namespace

class TestNotesPanel : public QObject
{
    Q_OBJECT

private slots:
    void hiddenAtStart();
    void listsTheNotesOfALoad();
    void showsWhatReadingLeftOut_data();
    void showsWhatReadingLeftOut();
    void followsEachLoad();
    void failedOpenKeepsNotes_data();
    void failedOpenKeepsNotes();
    void clickSelectsTheNoteNode();
    void notesNotKeptAreCounted();
    void newLoadStartsTheListAfresh();
};

void TestNotesPanel::hiddenAtStart()
{
    Window w;
    QCOMPARE(w.form.dkNotes->objectName(), u"dkNotes"_s);
    QCOMPARE(w.form.lvNotes->objectName(), u"lvNotes"_s);
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    QVERIFY(!w.form.dkNotes->isVisible());
    QCOMPARE(w.form.dockWidgetArea(w.form.dkNotes), Qt::BottomDockWidgetArea);
    QCOMPARE(w.form.lvNotes->model()->rowCount(), 0);
}

void TestNotesPanel::listsTheNotesOfALoad()
{
    Window w;
    QAbstractItemModelTester tester(w.form.lvNotes->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    QVERIFY(w.form.openMapFile(kNotesMap));

    QVERIFY(w.form.dkNotes->isVisible());
    QCOMPARE(w.title(), u"Замечания (8)"_s);
    const QStringList expected = noteTextsOf(kNotesMap);
    QCOMPARE(expected.size(), 8);
    QCOMPARE(w.rows(), expected);
    QVERIFY(w.rows().contains(u"Строка 14: «Pump» уже есть в группе Group2; тег назван «Pump_(S1)»"_s));
    QVERIFY(w.failures.isEmpty());
    // The tree keeps most of the window.
    QVERIFY(w.form.tvDesignTime->height() > w.form.dkNotes->height());
}

// A map cut short by a NUL, or in UTF-8 without a mark, shows the panel with that note first.
void TestNotesPanel::showsWhatReadingLeftOut_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("firstRow");

    QTest::newRow("NUL in the middle")
        << CraftedMaps::nulInTheMiddle()
        << u"Строка 7: Байт NUL обрывает текст карты: дальше файл не читается, не прочитано "
           u"байт: 16"_s;
    QTest::newRow("UTF-8 without a mark")
        << CraftedMaps::utf8CyrillicWithoutMark()
        << u"Карта похожа на текст в UTF-8 без метки порядка байтов (BOM), а без метки она "
           u"читается как Windows-1251: русские буквы в ней станут другими символами. Сохраните "
           u"карту в Windows-1251 или в UTF-8 с меткой BOM"_s;
}

void TestNotesPanel::showsWhatReadingLeftOut()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, firstRow);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"crafted.map"_s);
    writeFileBytes(path, bytes);

    Window w;
    QVERIFY(w.form.openMapFile(path));
    QVERIFY(w.panelShown());
    QCOMPARE(w.title(), u"Замечания (1)"_s);
    QCOMPARE(w.rows(), QStringList{firstRow});
    QVERIFY(w.failures.isEmpty());
}

// Shown after each load with notes, even when the user closed it; hidden after a load
// without notes.
void TestNotesPanel::followsEachLoad()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString clean = dir.filePath(u"clean.map"_s);
    writeMap(clean, kCleanMap);

    Window w;
    QAbstractItemModelTester tester(w.form.lvNotes->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(w.form.openMapFile(clean));
    QVERIFY(!w.panelShown());
    QVERIFY(w.form.notes().isEmpty());

    QVERIFY(w.form.openMapFile(kNotesMap));
    QVERIFY(w.panelShown());
    QVERIFY(w.form.dkNotes->features().testFlag(QDockWidget::DockWidgetClosable));
    QVERIFY(w.form.dkNotes->close());
    QVERIFY(!w.panelShown());

    QVERIFY(w.form.openMapFile(kNotesMap));
    QVERIFY(w.panelShown());
    QCOMPARE(w.rows().size(), 8);

    QVERIFY(w.form.openMapFile(clean));
    QVERIFY(!w.panelShown());
    QCOMPARE(w.rows(), QStringList());
    QCOMPARE(w.title(), u"Замечания (0)"_s);
    QVERIFY(w.failures.isEmpty());
}

void TestNotesPanel::failedOpenKeepsNotes_data()
{
    QTest::addColumn<QString>("failingMap");
    QTest::addColumn<bool>("closedByUser");

    QTest::newRow("missing file") << kMissingMap << false;
    QTest::newRow("malformed line") << kMalformedMap << false;
    QTest::newRow("malformed line, panel closed") << kMalformedMap << true;
}

// A failed open leaves the panel as it was: shown or closed, its title and its rows, and
// clicking a row still finds its node in the tree on show.
void TestNotesPanel::failedOpenKeepsNotes()
{
    QFETCH(QString, failingMap);
    QFETCH(bool, closedByUser);

    Window w;
    QVERIFY(w.form.openMapFile(kNotesMap));
    if (closedByUser)
        w.form.dkNotes->close();
    const QStringList rows = w.rows();
    const ConversionNote *firstNote = &w.form.notes().kept().front();

    QVERIFY(!w.form.openMapFile(failingMap));
    QCOMPARE(w.failures.size(), 1);
    QCOMPARE(w.panelShown(), !closedByUser);
    QCOMPARE(w.title(), u"Замечания (8)"_s);
    QCOMPARE(w.rows(), rows);
    QCOMPARE(&w.form.notes().kept().front(), firstNote);

    const QModelIndex last = w.form.lvNotes->model()->index(rows.size() - 1, 0);
    w.form.revealNoteNode(last); // what a click on the row does
    const ConfigNode *selected = ConfigTreeModel::nodeOf(w.form.tvDesignTime->currentIndex());
    QVERIFY(selected);
    QCOMPARE(selected, w.form.notes().kept().back().node);
    QCOMPARE(selected->Text(), u"Valve"_s);
}

// Each note's row, clicked, makes its node the tree's current one, its parents expanded and
// the node scrolled into view.
void TestNotesPanel::clickSelectsTheNoteNode()
{
    Window w;
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    QVERIFY(w.form.openMapFile(kNotesMap));
    QListView *list = w.form.lvNotes;
    QTreeView *tree = w.form.tvDesignTime;
    const std::vector<ConversionNote> &notes = w.form.notes().kept();

    // From the last note up, so that each click has to move the tree's selection elsewhere.
    QStringList selected;
    for (int row = int(notes.size()) - 1; row >= 0; --row) {
        const QModelIndex noteRow = list->model()->index(row, 0);
        list->scrollTo(noteRow);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(noteRow).center());
        QCOMPARE(list->currentIndex(), noteRow);

        const QModelIndex current = tree->currentIndex();
        QVERIFY2(ConfigTreeModel::nodeOf(current) == notes[size_t(row)].node,
                 qPrintable(describeNote(notes[size_t(row)])));
        QVERIFY(tree->selectionModel()->isSelected(current));
        for (QModelIndex above = current.parent(); above.isValid(); above = above.parent())
            QVERIFY(tree->isExpanded(above));
        QVERIFY(tree->viewport()->rect().intersects(tree->visualRect(current)));
        selected.prepend(current.data().toString());
    }
    // The missing period and the repeated baud rate concern the device and the bus; the rest
    // the group or the tag of their line.
    QCOMPARE(selected, (QStringList{u"Segnetics"_s, u"COM1"_s, u"Group1"_s, u"Flow"_s,
                                    u"Level"_s, u"Pump_(S1)"_s, u"Heater"_s, u"Valve"_s}));

    // A click on the same note again, after the user moved in the tree, finds it again.
    const QModelIndex firstRow = list->model()->index(0, 0);
    list->scrollTo(firstRow);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(firstRow).center());
    tree->setCurrentIndex(tree->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(firstRow).center());
    QCOMPARE(ConfigTreeModel::nodeOf(tree->currentIndex()), notes.front().node);
}

// A map with more repeated names than the notes a load keeps: the kept ones as rows, then a
// row that counts the rest and selects nothing.
void TestNotesPanel::notesNotKeptAreCounted()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"many.map"_s);
    const int duplicates = int(ConversionNotes::kMaxKept) + 9;
    QStringList lines = {u"Baudrate=19200"_s, u"Address=5"_s, u"Period=500"_s,
                         u"[Request1]"_s, u"Type=reg"_s};
    for (int i = 0; i <= duplicates; ++i)
        lines.append(u"var_%1=0001#int#Pump"_s.arg(i));
    writeMap(path, lines);

    Window w;
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    QVERIFY(w.form.openMapFile(path));
    QVERIFY(w.form.dkNotes->isVisible());
    QCOMPARE(w.title(), u"Замечания (%1)"_s.arg(duplicates));

    const QAbstractItemModel *model = w.form.lvNotes->model();
    QCOMPARE(model->rowCount(), ConversionNotes::kMaxKept + 1);
    const QStringList expected = noteTextsOf(path);
    QCOMPARE(expected.size(), ConversionNotes::kMaxKept);
    QCOMPARE(model->index(0, 0).data().toString(), expected.front());
    QCOMPARE(model->index(int(ConversionNotes::kMaxKept) - 1, 0).data().toString(), expected.back());
    const QModelIndex countRow = model->index(int(ConversionNotes::kMaxKept), 0);
    QCOMPARE(countRow.data().toString(), notKeptNotesText(9));
    QVERIFY(countRow.data().toString().contains(u'9'));

    QTreeView *tree = w.form.tvDesignTime;
    tree->setCurrentIndex(tree->model()->index(0, 0));
    QListView *list = w.form.lvNotes;
    // The list lays its rows out a batch at a time, while the window goes on working.
    QTRY_VERIFY(list->visualRect(countRow).isValid());
    list->scrollTo(countRow);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(countRow).center());
    QCOMPARE(list->currentIndex(), countRow);
    QCOMPARE(tree->currentIndex(), tree->model()->index(0, 0));
}

// A load while the list has the keyboard focus, scrolled down with a note selected: the new
// list starts at its top with nothing selected, and the tree is left alone, also when the
// list gets the focus back (as after the open dialog) and makes its first row current.
void TestNotesPanel::newLoadStartsTheListAfresh()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"many.map"_s);
    QStringList lines = {u"[Request1]"_s, u"Type=reg"_s};
    for (int i = 0; i < 60; ++i)
        lines.append(u"var_%1=0001#int#Pump"_s.arg(i));
    writeMap(path, lines);

    Window w;
    w.form.show();
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    QVERIFY(w.form.openMapFile(path));
    QListView *list = w.form.lvNotes;
    list->setFocus();
    const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
    QTRY_VERIFY(list->visualRect(last).isValid());
    list->scrollTo(last);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(last).center());
    QVERIFY(list->verticalScrollBar()->value() > 0);

    QVERIFY(w.form.openMapFile(path));
    list->clearFocus();
    list->setFocus(Qt::OtherFocusReason);

    QCOMPARE(list->verticalScrollBar()->value(), 0);
    QVERIFY(list->selectionModel()->selectedIndexes().isEmpty());
    // The tree's current node is the server, where a load leaves it, not a note's node.
    const QModelIndex server = w.form.tvDesignTime->model()->index(0, 0);
    QCOMPARE(w.form.tvDesignTime->currentIndex(), server);
    // A note the user then moves to shows its node, as ever.
    QTest::keyClick(list, Qt::Key_Down);
    QVERIFY(w.form.tvDesignTime->currentIndex().isValid());
    QVERIFY(w.form.tvDesignTime->currentIndex() != server);
    // The whole text of a row is its tool tip (a long one is cut at the panel's edge).
    const QModelIndex row = list->model()->index(1, 0);
    QCOMPARE(row.data(Qt::ToolTipRole), row.data(Qt::DisplayRole));
}

QTEST_MAIN(TestNotesPanel)
#include "tst_notespanel.moc"
