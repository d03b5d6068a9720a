// The window's comparison with a configuration file and its update: the commands of the
// "Файлы" menu, the changes panel (the update's preview as `map2qcf --diff` prints it, a click
// selecting a row's node), the previous map that makes it three-way, what a failed comparison
// leaves, the update written as the map2qcf command writes it (in place with its .bak), the
// files an update may not replace, and the question before a plain save over the compared
// file.
#include "CollectingWindow.h"
#include "FileDialogSandbox.h"
#include "TestSupport.h"
#include "app/ConfigTreeModel.h"
#include "app/ConfigTreeView.h"
#include "app/TVSTMainForm.h"
#include "export/ConfigWriter.h"
#include "format/Cp1251.h"
#include "import/MapImport.h"
#include "model/Errors.h"

#include <QAbstractItemModelTester>
#include <QDockWidget>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kCompareCaption = u"Сравнить с конфигурацией (QCF)…"_s;
const QString kOldMapCaption = u"Указать прежнюю карту (MAP)…"_s;
const QString kUpdateCaption = u"Обновить конфигурацию (QCF)…"_s;

// The map the configuration was made from: a register section and a bit section.
const QByteArray kOldMap = "Baudrate=9600\r\nAddress=1\r\nPeriod=1000\r\n"
                           "[Request1]\r\nDirection=read\r\nType=reg\r\n"
                           "var_1=0010#int#Fan\r\nvar_2=0011#int#Pump\r\n"
                           "[Request2]\r\nType=bit\r\nvar_3=00A0#bool#Alarm\r\n";
// The map re-exported: another baud rate, Fan moved, Pump gone, Pump_3 new.
const QByteArray kNewMap = "Baudrate=19200\r\nAddress=1\r\nPeriod=1000\r\n"
                           "[Request1]\r\nDirection=read\r\nType=reg\r\n"
                           "var_1=0013#int#Fan\r\nvar_4=0012#int#Pump_3\r\n"
                           "[Request2]\r\nType=bit\r\nvar_3=00A0#bool#Alarm\r\n";

QByteArray propertyLine(int tabs, const QByteArray &value, const QByteArray &name)
{
    return QByteArray(tabs, '\t') + "<Property value = \"" + value + "\" name = \"" + name
           + "\"  />\r\n";
}

QByteArray replacedAfter(QByteArray text, const QByteArray &anchor, const QByteArray &from,
                         const QByteArray &to)
{
    const qsizetype at = text.indexOf(from, text.indexOf(anchor));
    if (at < 0)
        qFatal("the fixture edits what the document does not hold: %s", from.constData());
    return text.replace(at, from.size(), to);
}

// Values the conversion owns, set in the server all the same: the bus's COMSpeed (which the
// new map changes too) and the device's ReadingInterval (which it does not).
QByteArray withOwnedValuesEdited(QByteArray document)
{
    document = replacedAfter(document, "COM1", "\"9600\" name = \"COMSpeed\"",
                             "\"38400\" name = \"COMSpeed\"");
    return replacedAfter(document, "Segnetics", "\"1000\" name = \"ReadingInterval\"",
                         "\"500\" name = \"ReadingInterval\"");
}

// The old map's configuration as the server left it: Fan's KoffA set to 2.5 and a ScanRate the
// templates do not have added to it, and a modem (with an alarm of a kind the writer does not
// know) added to the device before the first group.
QByteArray serverEditedConfig(const QString &dir)
{
    const QString oldMap = dir + u"/old.map"_s;
    writeFileBytes(oldMap, kOldMap);
    ConfigTree tree;
    LoadMapFile(oldMap, tree);
    const StringList lines = BuildConfigDocument(tree);
    QByteArray document;
    for (const QString &line : lines.lines())
        document.append(Cp1251::encode(line)).append("\r\n");
    const QByteArray fan = "\"Fan\" name = \"NameInTree\"";
    document = replacedAfter(document, fan, "\"1.0\" name = \"KoffA\"", "\"2.5\" name = \"KoffA\"");
    document = replacedAfter(document, fan, "\t\t\t\t\t<Property value = \"true\" name = \"Enabled\"",
                             propertyLine(5, "500", "ScanRate")
                                 + "\t\t\t\t\t<Property value = \"true\" name = \"Enabled\"");
    const QByteArray modem = "\t\t\t<Element>\r\n" + propertyLine(4, "SubDevice", "Category")
                             + propertyLine(4, "Modem", "NameInTree")
                             + "\t\t\t\t<Element>\r\n" + propertyLine(5, "Alarm", "Category")
                             + propertyLine(5, "Hi", "NameInTree") + "\t\t\t\t</Element>\r\n"
                             + "\t\t\t</Element>\r\n";
    const qsizetype group1 = document.indexOf("\"Group1\" name = \"NameInTree\"");
    document.insert(document.lastIndexOf("\t\t\t<Element>", group1), modem);
    return document;
}

const QString kAlarmNote = u"замечание: узел «Segnetics/Modem/Hi» неизвестного вида сохранён, "
                           u"но его свойства в файл не записываются"_s;

// The preview of the update of the server's file by the new map (two-way), worked out by hand:
// the changes in map order (the modem is kept, but the alarm in it loses its lines, whose kind
// the writer does not know; Pump's removal after Fan, the old sibling before it), then the
// settings kept in the order of the tree, the line on the removal that the previous map would
// explain (without the command's option), and the note on the alarm.
const QStringList kPreview = {
    u"~ COM1  COMSpeed 9600 -> 19200"_s,
    u"~ Segnetics/Modem/Hi  Category Alarm -> (нет)"_s,
    u"~ Segnetics/Modem/Hi  NameInTree Hi -> (нет)"_s,
    u"~ Group1/Fan  Address 0x0010 (16) -> 0x0013 (19)"_s,
    u"- Group1/Pump"_s,
    u"+ Group1/Pump_3  Address 0x0012 (18) int16 INPUT_REGISTERS"_s,
    u"= Segnetics/Modem (сохранено)"_s,
    u"= Group1/Fan  ScanRate 500 (сохранено)"_s,
    u"= Group1/Fan  KoffA 2.5 (сохранено)"_s,
    u"удалено групп и тегов: 1; без прежней карты («Указать прежнюю карту (MAP)…») не отличить "
    u"удалённые из карты от добавленных в сервере"_s,
    kAlarmNote,
};
const QString kPreviewCount = u"изменений: 6 (+1 -1 ~4), сохранено: 3"_s;

// A folder with both maps and the server's file (with values the conversion owns edited too,
// when ownedValuesEdited).
struct Files
{
    QTemporaryDir dir;
    QString oldConfig;
    QString oldMap;
    QString newMap;

    explicit Files(bool ownedValuesEdited = false)
    {
        oldConfig = path(u"old.qcf"_s);
        oldMap = path(u"old.map"_s);
        newMap = path(u"new.map"_s);
        const QByteArray config = serverEditedConfig(dir.path());
        writeFileBytes(oldConfig, ownedValuesEdited ? withOwnedValuesEdited(config) : config);
        writeFileBytes(newMap, kNewMap);
    }
    QString path(const QString &name) const { return dir.filePath(name); }
};

// What `map2qcf --diff --verbose CONFIG new.map [--old-map PREVIOUS]` prints in the files'
// folder: its lines of changes and kept settings, its count line, the line after it (on
// groups and tags removed, when there is one) and its notes without the file's name.
struct CommandPreview
{
    int exitCode = -1;
    QStringList lines;
    QString count;
    QString afterCount;
    QStringList notes;
};

CommandPreview previewByCommand(const Files &files, const QString &config,
                                const QString &previousMap = {})
{
    QStringList arguments = {u"--diff"_s, config, u"new.map"_s, u"--verbose"_s};
    if (!previousMap.isEmpty())
        arguments << u"--old-map"_s << previousMap;
    const CommandRun run = runMap2qcf(arguments, files.dir.path());
    CommandPreview preview;
    preview.exitCode = run.exitCode;
    preview.lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    const auto countLine = std::ranges::find_if(
        preview.lines, [](const QString &line) { return line.startsWith(u"изменений: "_s); });
    if (countLine != preview.lines.end()) {
        const qsizetype count = countLine - preview.lines.begin();
        preview.afterCount = preview.lines.mid(count + 1).join(u'\n');
        preview.count = preview.lines.at(count);
        preview.lines = preview.lines.first(count);
    }
    for (const QString &note : run.err.split(u'\n', Qt::SkipEmptyParts))
        preview.notes.append(note.section(u": "_s, 1));
    return preview;
}

// The main window with its failures collected, and its panel.
struct Window : CollectingWindow
{
    bool panelShown() const { return form.dkChanges->isVisibleTo(&form); }
    // The panel's whole title (its tab says only "Сравнение" or "Обновление").
    QString title() const { return form.lbChangesTitle->text(); }
    QStringList rows() const { return rowTexts(*form.lvChanges); }
    // The commands of the "Файлы" menu that can run now (shown and enabled).
    QStringList menuEntries() const
    {
        QStringList entries;
        for (const QAction *action : form.N1->actions()) {
            if (action->isVisible() && action->isEnabled() && !action->isSeparator()
                && !action->menu())
                entries.append(action->text());
        }
        return entries;
    }
    // The commands shown but greyed.
    QStringList disabledEntries() const
    {
        QStringList entries;
        for (const QAction *action : form.N1->actions()) {
            if (action->isVisible() && !action->isEnabled() && !action->menu())
                entries.append(action->text());
        }
        return entries;
    }
    // The path of the tree's current node as the change lines write it.
    QString currentPath() const
    {
        const ConfigNode *node = ConfigTreeModel::nodeOf(form.tvDesignTime->currentIndex());
        if (!node)
            return {};
        const bool tag = node->Data.Values(u"Category"_s) == u"Teg"_s;
        return tag ? node->parent()->Text() + u'/' + node->Text() : node->Text();
    }
};

// The path in a change or kept line: what follows the mark, up to two blanks or " (сохранено)".
QString pathOfLine(const QString &line)
{
    QString path = line.mid(2).section(u"  "_s, 0, 0);
    path.remove(u" (сохранено)"_s);
    return path;
}

// Whether a row of the fixture's lists is about a node of the tree on show: not a removed
// node, not the modem (only in the file an update writes), not a line without a mark.
bool rowOnShow(const QString &row)
{
    const bool marked = row.size() > 2 && QStringView(u"+-~=").contains(row.front()) && row.at(1) == u' ';
    return marked && !row.startsWith(u'-') && !row.mid(2).startsWith(u"Segnetics/Modem"_s);
}

} // namespace

class TestChangesPanel : public QObject
{
    Q_OBJECT

private slots:
    void commandsFollowTheState();
    void compareListsThePreview();
    void clickSelectsTheChangedNode();
    void failedCompareKeepsTheWindow_data();
    void failedCompareKeepsTheWindow();
    void previousMapMakesThePreviewThreeWay();
    void previousMapFollowsTheComparedFile();
    void failedPreviousMapKeepsTheWindow();
    void updateWritesWhatTheCommandWrites_data();
    void updateWritesWhatTheCommandWrites();
    void updateInPlaceKeepsTheOldFile_data();
    void updateInPlaceKeepsTheOldFile();
    void updateRefusesTheMaps_data();
    void updateRefusesTheMaps();
    void plainSaveOverTheComparedFileAsks_data();
    void plainSaveOverTheComparedFileAsks();
    void saveKeyOverTheComparedFileAsks();
    void dialogsAreSetUp_data();
    void dialogsAreSetUp();

private:
    FileDialogSandbox m_dialogs;
};

// Compare once a map is on show, the previous map and update once it has been compared; a new
// map ends the comparison.
void TestChangesPanel::commandsFollowTheState()
{
    Files files;
    Window w;
    QCOMPARE(w.form.pmiCompare->objectName(), u"pmiCompare"_s);
    QCOMPARE(w.form.pmiOldMap->objectName(), u"pmiOldMap"_s);
    QCOMPARE(w.form.pmiUpdate->objectName(), u"pmiUpdate"_s);
    // Commands that cannot run yet show greyed, in their places.
    QCOMPARE(w.disabledEntries(), (QStringList{u"Добавить контроллер (MAP)…"_s, kCompareCaption,
                                               kOldMapCaption, kUpdateCaption}));

    QVERIFY(w.form.openMapFile(files.newMap));
    QVERIFY(w.menuEntries().contains(kCompareCaption));
    QCOMPARE(w.disabledEntries(), (QStringList{kOldMapCaption, kUpdateCaption}));
    QVERIFY(!w.panelShown());

    QVERIFY(w.form.compareWithConfig(files.oldConfig));
    QCOMPARE(w.menuEntries().mid(3, 3), (QStringList{kCompareCaption, kOldMapCaption, kUpdateCaption}));
    QCOMPARE(w.disabledEntries(), QStringList());
    QVERIFY(w.panelShown());
    QCOMPARE(w.form.dkChanges->windowTitle(), u"Сравнение"_s);

    QVERIFY(w.form.openMapFile(files.newMap));
    QCOMPARE(w.disabledEntries(), (QStringList{kOldMapCaption, kUpdateCaption}));
    QVERIFY(!w.panelShown());
    QCOMPARE(w.rows(), QStringList());
    // Without a comparison an update and a previous map are refused, and write nothing.
    QVERIFY(!w.form.updateConfig(files.path(u"out.qcf"_s)));
    QVERIFY(!w.form.setPreviousMap(files.oldMap));
    QCOMPARE(w.failures, QStringList(2, u"Сначала сравните карту с конфигурацией"_s));
    QVERIFY(!QFile::exists(files.path(u"out.qcf"_s)));
    QVERIFY(!w.panelShown());
}

// The comparison lists what the update would do, the lines `map2qcf --diff --verbose` prints
// but for the count, which the title carries; the line on removed groups and tags leaves out
// the command's option, which the window does not have.
void TestChangesPanel::compareListsThePreview()
{
    Files files;
    Window w;
    QAbstractItemModelTester tester(w.form.lvChanges->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    QVERIFY(w.form.openMapFile(files.newMap));
    QVERIFY(w.form.compareWithConfig(files.oldConfig));

    QVERIFY(w.form.dkChanges->isVisible());
    QCOMPARE(w.form.dockWidgetArea(w.form.dkChanges), Qt::BottomDockWidgetArea);
    QCOMPARE(w.title(), u"Сравнение с old.qcf: "_s + kPreviewCount);
    QCOMPARE(w.rows(), kPreview);
    QVERIFY(w.failures.isEmpty());

    const CommandPreview command = previewByCommand(files, u"old.qcf"_s);
    QCOMPARE(command.exitCode, 1);
    QCOMPARE(command.count, kPreviewCount);
    QCOMPARE(command.afterCount, u"удалено групп и тегов: 1; без прежней карты (--old-map) не отличить "
                                 u"удалённые из карты от добавленных в сервере"_s);
    QCOMPARE(command.notes, QStringList{kAlarmNote});
    QCOMPARE(w.rows().first(command.lines.size()), command.lines);
    QCOMPARE(w.rows().size(), command.lines.size() + 2);

    // The whole text of a row is its tool tip.
    const QModelIndex row = w.form.lvChanges->model()->index(0, 0);
    QCOMPARE(row.data(Qt::ToolTipRole), row.data(Qt::DisplayRole));
    QVERIFY(w.form.tvDesignTime->height() > w.form.dkChanges->height());
}

// A click on a row of a node the tree has selects that node, its parents expanded; a removed
// node's row, the modem's (kept only in the file an update writes) and the lines without a
// mark are listed only: they take no selection and leave the tree alone.
void TestChangesPanel::clickSelectsTheChangedNode()
{
    Files files;
    Window w;
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    QVERIFY(w.form.openMapFile(files.newMap));
    QVERIFY(w.form.compareWithConfig(files.oldConfig));
    QListView *list = w.form.lvChanges;
    QTreeView *tree = w.form.tvDesignTime;
    int selected = 0;

    // From the last row up, so that each click has to move the tree's selection elsewhere.
    for (int row = list->model()->rowCount() - 1; row >= 0; --row) {
        const QModelIndex line = list->model()->index(row, 0);
        const QString text = line.data().toString();
        const QString before = w.currentPath();
        list->scrollTo(line);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(line).center());
        if (!rowOnShow(text)) {
            QVERIFY2(!list->selectionModel()->isSelected(line), qPrintable(text));
            QCOMPARE(w.currentPath(), before);
            continue;
        }
        QVERIFY2(list->selectionModel()->isSelected(line), qPrintable(text));
        QCOMPARE(w.currentPath(), pathOfLine(text));
        const QModelIndex current = tree->currentIndex();
        for (QModelIndex above = current.parent(); above.isValid(); above = above.parent())
            QVERIFY(tree->isExpanded(above));
        QVERIFY(tree->viewport()->rect().intersects(tree->visualRect(current)));
        ++selected;
    }
    QCOMPARE(selected, 5); // COM1, Fan (three rows), Pump_3
}

void TestChangesPanel::failedCompareKeepsTheWindow_data()
{
    QTest::addColumn<QByteArray>("bytes"); // of the file compared with; empty: no such file
    QTest::addColumn<QString>("failure");

    QTest::newRow("no such file") << QByteArray() << u"Не удаётся открыть файл \"%1\": "_s;
    QTest::newRow("not a configuration")
        << QByteArray("Baudrate=9600\r\n")
        << u"Файл \"%1\" не читается как конфигурация: строка 1, столбец 2: это не XML"_s;
}

// A failed comparison is reported, and the window keeps what it showed: the earlier
// comparison's rows, which still select their nodes, its previous map and the update command.
void TestChangesPanel::failedCompareKeepsTheWindow()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, failure);
    Files files;
    const QString other = files.path(u"other.qcf"_s);
    if (!bytes.isEmpty())
        writeFileBytes(other, bytes);

    Window w;
    QVERIFY(w.form.openMapFile(files.newMap));
    QVERIFY(w.form.compareWithConfig(files.oldConfig));
    QVERIFY(w.form.setPreviousMap(files.oldMap));
    const QString title = w.title();
    const QStringList rows = w.rows();

    QVERIFY(!w.form.compareWithConfig(other));
    QCOMPARE(w.failures.size(), 1);
    QVERIFY2(w.failures.front().startsWith(failure.arg(QDir::toNativeSeparators(other))),
             qPrintable(w.failures.front()));
    QCOMPARE(w.rows(), rows);
    QCOMPARE(w.title(), title);
    QVERIFY(w.panelShown());
    QVERIFY(w.menuEntries().contains(kUpdateCaption));
    w.form.revealChangeNode(w.form.lvChanges->model()->index(rows.indexOf(kPreview.at(5)), 0));
    QCOMPARE(w.currentPath(), u"Group1/Pump_3"_s);
    // The previous map still counts: the update writes what the three-way command writes.
    const CommandRun command =
        runMap2qcf({u"--update"_s, u"old.qcf"_s, u"new.map"_s, u"--old-map"_s, u"old.map"_s,
                    u"-o"_s, u"by-command.qcf"_s},
                   files.dir.path());
    QCOMPARE(command.exitCode, 0);
    QVERIFY(w.form.updateConfig(files.path(u"by-window.qcf"_s)));
    QCOMPARE(fileBytesOrMissing(files.path(u"by-window.qcf"_s)),
             fileBytes(files.path(u"by-command.qcf"_s)));
}

// With the map the server's file was made from, a value the conversion owns that was set in
// the server is kept unless the map changed it since (the map's value then stands, and says
// so), and the removal needs no explaining: the lines of `map2qcf --diff --verbose --old-map`.
// Without it the same values are the map's.
void TestChangesPanel::previousMapMakesThePreviewThreeWay()
{
    Files files(true);
    Window w;
    QVERIFY(w.form.openMapFile(files.newMap));
    QVERIFY(w.form.compareWithConfig(files.oldConfig));
    QVERIFY(w.rows().contains(u"~ Segnetics  ReadingInterval 500 -> 1000"_s));
    QVERIFY(w.rows().contains(u"~ COM1  COMSpeed 38400 -> 19200"_s));

    QVERIFY(w.form.setPreviousMap(files.oldMap));
    QVERIFY(w.failures.isEmpty());
    const QStringList threeWay = {
        u"~ COM1  COMSpeed 38400 -> 19200 (изменено в карте)"_s,
        u"~ Segnetics/Modem/Hi  Category Alarm -> (нет)"_s,
        u"~ Segnetics/Modem/Hi  NameInTree Hi -> (нет)"_s,
        u"~ Group1/Fan  Address 0x0010 (16) -> 0x0013 (19)"_s,
        u"- Group1/Pump"_s,
        u"+ Group1/Pump_3  Address 0x0012 (18) int16 INPUT_REGISTERS"_s,
        u"= Segnetics  ReadingInterval 500 (сохранено)"_s,
        u"= Segnetics/Modem (сохранено)"_s,
        u"= Group1/Fan  ScanRate 500 (сохранено)"_s,
        u"= Group1/Fan  KoffA 2.5 (сохранено)"_s,
        kAlarmNote,
    };
    QCOMPARE(w.rows(), threeWay);
    QCOMPARE(w.title(), u"Сравнение с old.qcf (прежняя карта old.map): изменений: 6 (+1 -1 ~4), "
                        u"сохранено: 4"_s);
    const CommandPreview command = previewByCommand(files, u"old.qcf"_s, u"old.map"_s);
    QCOMPARE(command.lines + command.notes, threeWay);
    QCOMPARE(command.afterCount, QString());
    // The kept value's row selects its node.
    w.form.revealChangeNode(w.form.lvChanges->model()->index(threeWay.indexOf(threeWay.at(6)), 0));
    QCOMPARE(w.currentPath(), u"Segnetics"_s);
}

// The previous map belongs to the compared file: comparing that file again keeps it, another
// file (a copy of it) drops it, and so does a new map, which ends the comparison.
void TestChangesPanel::previousMapFollowsTheComparedFile()
{
    Files files(true);
    const QString copy = files.path(u"copy.qcf"_s);
    QVERIFY(QFile::copy(files.oldConfig, copy));
    Window w;
    QVERIFY(w.form.openMapFile(files.newMap));
    QVERIFY(w.form.compareWithConfig(files.oldConfig));
    QVERIFY(w.form.setPreviousMap(files.oldMap));
    const QStringList threeWay = w.rows();

    QVERIFY(w.form.compareWithConfig(files.path(u"./old.qcf"_s)));
    QCOMPARE(w.rows(), threeWay);
    QVERIFY2(w.title().startsWith(u"Сравнение с old.qcf (прежняя карта old.map): "_s),
             qPrintable(w.title()));

    QVERIFY(w.form.compareWithConfig(copy));
    QVERIFY2(w.title().startsWith(u"Сравнение с copy.qcf: "_s), qPrintable(w.title()));
    QVERIFY(w.rows().contains(u"~ Segnetics  ReadingInterval 500 -> 1000"_s));
    QVERIFY(w.form.compareWithConfig(files.oldConfig));
    QVERIFY2(w.title().startsWith(u"Сравнение с old.qcf: "_s), qPrintable(w.title()));

    QVERIFY(w.form.setPreviousMap(files.oldMap));
    QVERIFY(w.form.openMapFile(files.newMap));
    QVERIFY(!w.menuEntries().contains(kOldMapCaption));
    QVERIFY(w.form.compareWithConfig(files.oldConfig));
    QVERIFY2(w.title().startsWith(u"Сравнение с old.qcf: "_s), qPrintable(w.title()));
    QVERIFY(w.failures.isEmpty());
}

// A previous map that does not convert is reported, and the comparison stays as it was.
void TestChangesPanel::failedPreviousMapKeepsTheWindow()
{
    Files files;
    const QString broken = files.path(u"broken.map"_s);
    writeFileBytes(broken, "[Request1]\r\nType=reg\r\nvar_1=00G0#int#Fan\r\n");
    Window w;
    QVERIFY(w.form.openMapFile(files.newMap));
    QVERIFY(w.form.compareWithConfig(files.oldConfig));

    QVERIFY(!w.form.setPreviousMap(broken));
    QString failure;
    try {
        ConfigTree scratch;
        LoadMapFile(QDir::toNativeSeparators(broken), scratch);
    } catch (...) {
        failure = describeCurrentFailure();
    }
    QVERIFY(!failure.isEmpty());
    QCOMPARE(w.failures, QStringList{failure});
    QCOMPARE(w.rows(), kPreview);
    QCOMPARE(w.title(), u"Сравнение с old.qcf: "_s + kPreviewCount);
}

void TestChangesPanel::updateWritesWhatTheCommandWrites_data()
{
    QTest::addColumn<QString>("previousMap"); // empty: none given

    QTest::newRow("two-way") << QString();
    QTest::newRow("with the previous map") << u"old.map"_s;
}

// The window's update writes the bytes `map2qcf --update` writes and lists what it prints: the
// changes (the lines the kept alarm loses among them), the settings kept, the line on removals
// when the previous map is not given, and the note on the alarm, whose kind the writer does
// not know: the rows of the preview. The tree on show stays the map's plain conversion.
void TestChangesPanel::updateWritesWhatTheCommandWrites()
{
    QFETCH(QString, previousMap);
    Files files(true);
    QStringList arguments = {u"--update"_s, u"old.qcf"_s, u"new.map"_s, u"-o"_s, u"by-command.qcf"_s};
    if (!previousMap.isEmpty())
        arguments << u"--old-map"_s << previousMap;
    const CommandRun command = runMap2qcf(arguments, files.dir.path());
    QCOMPARE(command.exitCode, 0);
    QStringList printed = command.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(printed.takeLast(), u"new.map: конфигурация записана в by-command.qcf"_s);
    if (previousMap.isEmpty())
        QVERIFY(printed.takeLast().startsWith(u"удалено групп и тегов: 1; без прежней карты"_s));
    const QString count = printed.takeLast();
    QCOMPARE(command.err, u"old.qcf: замечание: узел «Segnetics/Modem/Hi» неизвестного вида "
                          u"сохранён, но его свойства в файл не записываются\n"_s);

    Window w;
    QVERIFY(w.form.openMapFile(files.newMap));
    QVERIFY(w.form.compareWithConfig(files.oldConfig));
    if (!previousMap.isEmpty())
        QVERIFY(w.form.setPreviousMap(files.path(previousMap)));
    const QStringList preview = w.rows();
    const QString updated = files.path(u"by-window.qcf"_s);
    QVERIFY(w.form.updateConfig(updated));
    QVERIFY(w.failures.isEmpty());

    QCOMPARE(fileBytesOrMissing(updated), fileBytes(files.path(u"by-command.qcf"_s)));
    QCOMPARE(w.rows(), preview);
    QCOMPARE(w.rows().first(printed.size()), printed);
    QCOMPARE(w.rows().last(), kAlarmNote);
    QCOMPARE(w.title(), u"Обновление by-window.qcf записано: "_s + count);

    // Rows of nodes on show select them; the modem (and the alarm in it, which lost its
    // lines) is only in the file written.
    const QAbstractItemModel *model = w.form.lvChanges->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex line = model->index(row, 0);
        const QString text = line.data().toString();
        QCOMPARE(model->flags(line).testFlag(Qt::ItemIsSelectable), rowOnShow(text));
        if (rowOnShow(text)) {
            w.form.revealChangeNode(line);
            QCOMPARE(w.currentPath(), pathOfLine(text));
        }
    }

    const QString plain = files.path(u"plain.qcf"_s);
    QVERIFY(w.form.saveConfig(plain));
    ConfigTree conversion;
    LoadMapFile(files.newMap, conversion);
    SaveConfigDocument(conversion, files.path(u"reference.qcf"_s));
    QCOMPARE(fileBytesOrMissing(plain), fileBytes(files.path(u"reference.qcf"_s)));
    // The comparison stands after an update elsewhere: a second one writes the same, and the
    // compared file is as it was.
    const QString again = files.path(u"again.qcf"_s);
    QVERIFY(w.form.updateConfig(again));
    QCOMPARE(fileBytesOrMissing(again), fileBytes(updated));
    QVERIFY(!QFile::exists(files.oldConfig + u".bak"_s));
}

void TestChangesPanel::updateInPlaceKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("previousMap"); // empty: none given
    QTest::addColumn<QString>("keptCount"); // the preview's after the update

    QTest::newRow("two-way") << QString() << u"изменений: 0 (+0 -0 ~0), сохранено: 3"_s;
    QTest::newRow("with the previous map") << u"old.map"_s << u"изменений: 0 (+0 -0 ~0), сохранено: 4"_s;
}

// An update into the compared file itself writes what `map2qcf --update OLD MAP -o OLD` writes,
// there and into OLD.bak, and says where the old file went. The comparison then goes on with
// the file written, made from the map on show: its preview lists no change, as the command's
// does with the map on show as the previous map, and another update writes the same.
void TestChangesPanel::updateInPlaceKeepsTheOldFile()
{
    QFETCH(QString, previousMap);
    QFETCH(QString, keptCount);
    Files files(true);
    Files byCommand(true);
    QStringList arguments = {u"--update"_s, u"old.qcf"_s, u"new.map"_s, u"-o"_s, u"old.qcf"_s};
    if (!previousMap.isEmpty())
        arguments << u"--old-map"_s << previousMap;
    const CommandRun command = runMap2qcf(arguments, byCommand.dir.path());
    QCOMPARE(command.exitCode, 0);
    QVERIFY(command.out.contains(u"old.qcf: прежняя конфигурация сохранена в old.qcf.bak\n"_s));

    Window w;
    QVERIFY(w.form.openMapFile(files.newMap));
    QVERIFY(w.form.compareWithConfig(files.oldConfig));
    if (!previousMap.isEmpty())
        QVERIFY(w.form.setPreviousMap(files.path(previousMap)));
    const QString count = w.title().section(u": "_s, 1, -1);
    const QStringList preview = w.rows();
    QVERIFY(w.form.updateConfig(files.oldConfig));
    QVERIFY(w.failures.isEmpty());

    QCOMPARE(fileBytesOrMissing(files.oldConfig), fileBytes(byCommand.oldConfig));
    QCOMPARE(fileBytesOrMissing(files.oldConfig + u".bak"_s), fileBytes(byCommand.oldConfig + u".bak"_s));
    QCOMPARE(fileBytes(files.oldConfig + u".bak"_s), withOwnedValuesEdited(serverEditedConfig(files.dir.path())));
    QCOMPARE(w.title(), u"Обновление old.qcf записано (прежний файл - old.qcf.bak): "_s + count);
    QCOMPARE(w.rows(), preview);
    QVERIFY(w.menuEntries().contains(kUpdateCaption));

    const QByteArray written = fileBytes(files.oldConfig);
    QVERIFY(w.form.updateConfig(files.path(u"again.qcf"_s)));
    QCOMPARE(fileBytesOrMissing(files.path(u"again.qcf"_s)), written);

    QVERIFY(w.form.compareWithConfig(files.oldConfig));
    QCOMPARE(w.title(), u"Сравнение с old.qcf (прежняя карта new.map): "_s + keptCount);
    for (const QString &row : w.rows())
        QVERIFY2(row.startsWith(u"= "_s), qPrintable(row));
    const CommandPreview after = previewByCommand(files, u"old.qcf"_s, u"new.map"_s);
    QCOMPARE(after.exitCode, 0);
    QCOMPARE(after.count, keptCount);
    QCOMPARE(w.rows(), after.lines + after.notes);
    QVERIFY(w.failures.isEmpty());
}

void TestChangesPanel::updateRefusesTheMaps_data()
{
    QTest::addColumn<QString>("target"); // in the files' folder
    QTest::addColumn<QString>("linkTo"); // the target is a link to this file; empty: none
    QTest::addColumn<QString>("failure");

    const QString map = u"Файл конфигурации совпадает с файлом карты: \"%1\""_s;
    const QString previous = u"Файл конфигурации совпадает с прежней картой: \"%1\""_s;
    QTest::newRow("the map") << u"new.map"_s << QString() << map;
#ifdef Q_OS_LINUX // a symbolic link (QFile::link makes a shortcut file on Windows)
    QTest::newRow("the map by another name") << u"link.qcf"_s << u"new.map"_s << map;
#endif
    QTest::newRow("the previous map") << u"old.map"_s << QString() << previous;
}

// The maps are what an update is made from: neither is replaced, by any name, and the panel
// keeps the comparison.
void TestChangesPanel::updateRefusesTheMaps()
{
    QFETCH(QString, target);
    QFETCH(QString, linkTo);
    QFETCH(QString, failure);
    Files files;
    const QString path = files.path(target);
    if (!linkTo.isEmpty())
        QVERIFY(QFile::link(files.path(linkTo), path));
    const QByteArray before = fileBytes(path);

    Window w;
    QVERIFY(w.form.openMapFile(files.newMap));
    QVERIFY(w.form.compareWithConfig(files.oldConfig));
    QVERIFY(w.form.setPreviousMap(files.oldMap));
    const QStringList rows = w.rows();
    QVERIFY(!w.form.updateConfig(path));
    QCOMPARE(w.failures, QStringList{failure.arg(QDir::toNativeSeparators(path))});
    QCOMPARE(fileBytes(path), before);
    QCOMPARE(w.rows(), rows);
}

void TestChangesPanel::plainSaveOverTheComparedFileAsks_data()
{
    QTest::addColumn<QString>("target"); // in the files' folder
    QTest::addColumn<QString>("linkTo"); // the target is a link to this file; empty: none
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("answer");

    QTest::newRow("the compared file, cancelled") << u"old.qcf"_s << QString() << true << false;
    QTest::newRow("the compared file, replaced") << u"old.qcf"_s << QString() << true << true;
#ifdef Q_OS_LINUX
    QTest::newRow("the compared file by another name, cancelled")
        << u"link.qcf"_s << u"old.qcf"_s << true << false;
#endif
    QTest::newRow("another file") << u"other.qcf"_s << QString() << false << false;
}

// A plain save over the compared file would lose what the server set there: the window asks
// first, naming the file and how many settings the update would keep; no leaves the file as it
// was. A save elsewhere asks nothing.
void TestChangesPanel::plainSaveOverTheComparedFileAsks()
{
    QFETCH(QString, target);
    QFETCH(QString, linkTo);
    QFETCH(bool, asks);
    QFETCH(bool, answer);
    Files files;
    const QString path = files.path(target);
    if (!linkTo.isEmpty())
        QVERIFY(QFile::link(files.path(linkTo), path));
    const QByteArray before = fileBytes(files.oldConfig);

    Window w;
    QStringList questions;
    w.form.setQuestionAsker([&](QWidget *, const QString &question) {
        questions.append(question);
        return answer;
    });
    QVERIFY(w.form.openMapFile(files.newMap));
    QVERIFY(w.form.compareWithConfig(files.oldConfig));

    QCOMPARE(w.form.saveConfig(path), !asks || answer);
    QVERIFY(w.failures.isEmpty());
    if (!asks) {
        QVERIFY(questions.isEmpty());
        QCOMPARE(fileBytes(files.oldConfig), before);
        return;
    }
    QCOMPARE(questions,
             QStringList{u"«%1» - конфигурация, с которой сравнивалась карта. Сохранение без "
                         u"обновления заменит её простым преобразованием карты, и настройки, "
                         u"сделанные в сервере (3), будут потеряны; сохранить их может команда "
                         u"«Обновить конфигурацию (QCF)…». Заменить файл?"_s.arg(target)});
    if (!answer) {
        QCOMPARE(fileBytes(files.oldConfig), before);
        return;
    }
    ConfigTree conversion;
    LoadMapFile(files.newMap, conversion);
    SaveConfigDocument(conversion, files.path(u"reference.qcf"_s));
    QCOMPARE(fileBytes(files.oldConfig), fileBytes(files.path(u"reference.qcf"_s)));
}

// The map and the server's file share a name: Ctrl+S proposes the compared file (as the save
// dialog proposes the map's name with .qcf), and the save asks before it writes over it.
void TestChangesPanel::saveKeyOverTheComparedFileAsks()
{
    Files files;
    const QString plantMap = files.path(u"plant.map"_s);
    const QString plantConfig = files.path(u"plant.qcf"_s);
    QVERIFY(QFile::copy(files.newMap, plantMap));
    QVERIFY(QFile::copy(files.oldConfig, plantConfig));
    const QByteArray before = fileBytes(plantConfig);
    Window w;
    w.form.show();
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    QVERIFY(w.form.openMapFile(plantMap));
    QVERIFY(w.form.compareWithConfig(plantConfig));
    QStringList proposed;
    w.form.setDialogRunner([&](QFileDialog &dialog) {
        proposed.append(dialog.selectedFiles().value(0));
        return dialog.selectedFiles().value(0);
    });
    int asked = 0;
    w.form.setQuestionAsker([&](QWidget *parent, const QString &) {
        ++asked;
        [&] { QCOMPARE(parent, &w.form); }();
        return false;
    });

    QTest::keyClick(&w.form, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(proposed, QStringList{plantConfig});
    QCOMPARE(asked, 1);
    QCOMPARE(fileBytes(plantConfig), before);
    QVERIFY(w.failures.isEmpty());
}

void TestChangesPanel::dialogsAreSetUp_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("windowTitle"); // empty: Qt's own
    QTest::addColumn<QString>("acceptLabel"); // empty: Qt's own
    QTest::addColumn<QFileDialog::AcceptMode>("mode");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("title"); // of the panel after the command, up to the counts

    const QString config = u"Velmora config file (*.qcf)"_s;
    QTest::newRow("compare") << u"compare"_s << u"CompareDialog1"_s << QString() << QString()
                             << QFileDialog::AcceptOpen << config << QString() << u"old.qcf"_s
                             << u"Сравнение с old.qcf: "_s;
    QTest::newRow("previous map") << u"previous map"_s << u"OldMapDialog1"_s
                                  << u"Указать прежнюю карту"_s << QString() << QFileDialog::AcceptOpen
                                  << u"File map (*.map)"_s << QString() << u"old.map"_s
                                  << u"Сравнение с old.qcf (прежняя карта old.map): "_s;
    QTest::newRow("update") << u"update"_s << u"UpdateDialog1"_s << u"Обновить конфигурацию"_s
                            << u"Обновить"_s                            << QFileDialog::AcceptSave << config << u"old.qcf"_s
                            << u"chosen.qcf"_s << u"Обновление chosen.qcf записано: "_s;
}

// The dialogs take the configuration files (the maps, for the previous map) and start beside
// the map on show, but the update's, which proposes the compared file in its own folder;
// what each chooses is compared with, taken, or written.
void TestChangesPanel::dialogsAreSetUp()
{
    QFETCH(QString, command);
    QFETCH(QString, name);
    QFETCH(QString, windowTitle);
    QFETCH(QString, acceptLabel);
    QFETCH(QFileDialog::AcceptMode, mode);
    QFETCH(QString, filter);
    QFETCH(QString, proposed);
    QFETCH(QString, chosen);
    QFETCH(QString, title);
    Files files;
    // The compared file in a folder of its own, for the update's dialog to start there.
    QVERIFY(QDir(files.dir.path()).mkdir(u"server"_s));
    const QString compared = files.path(u"server/old.qcf"_s);
    QVERIFY(QFile::rename(files.oldConfig, compared));
    const QString folder = command == u"update"_s ? files.path(u"server"_s) : files.dir.path();
    const QString chosenPath = command == u"compare"_s ? compared : QDir(folder).filePath(chosen);
    Window w;
    QVERIFY(w.form.openMapFile(files.newMap));
    if (command != u"compare"_s)
        QVERIFY(w.form.compareWithConfig(compared));
    int shown = 0;
    w.form.setDialogRunner([&](QFileDialog &dialog) {
        ++shown;
        [&] {
            QCOMPARE(dialog.objectName(), name);
            QCOMPARE(dialog.acceptMode(), mode);
            QCOMPARE(dialog.defaultSuffix(), QFileInfo(filter.chopped(1)).suffix());
            QCOMPARE(dialog.nameFilters(), QStringList{filter});
            QCOMPARE(dialog.directory().absolutePath(), folder);
            if (!windowTitle.isEmpty())
                QCOMPARE(dialog.windowTitle(), windowTitle);
            if (!acceptLabel.isEmpty())
                QCOMPARE(dialog.labelText(QFileDialog::Accept), acceptLabel);
            const auto *field = dialog.findChild<QLineEdit *>(u"fileNameEdit"_s);
            QVERIFY(field);
            QCOMPARE(field->text(), proposed);
        }();
        return chosenPath;
    });
    if (command == u"compare"_s)
        w.form.pmiCompareClick();
    else if (command == u"previous map"_s)
        w.form.pmiOldMapClick();
    else
        w.form.pmiUpdateClick();
    QCOMPARE(shown, 1);
    QVERIFY(w.failures.isEmpty());
    QVERIFY2(w.title().startsWith(title), qPrintable(w.title()));
    if (command == u"update"_s)
        QVERIFY(QFile::exists(chosenPath));
}

QTEST_MAIN(TestChangesPanel)
#include "tst_changespanel.moc"
