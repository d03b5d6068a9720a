// The window's comparison with a configuration file and its update: the two commands of the
// "Файлы" menu, the changes panel (its rows, a click selecting a row's node), what a failed
// comparison leaves, the update written as the map2qcf command writes it, and the files an
// update may not replace.
#include "CollectingWindow.h"
#include "FileDialogSandbox.h"
#include "TestSupport.h"
#include "app/ConfigTreeModel.h"
#include "app/ConfigTreeView.h"
#include "app/TVSTMainForm.h"
#include "export/ConfigWriter.h"
#include "import/MapImport.h"
#include "model/Cp1251.h"

#include <QAbstractItemModelTester>
#include <QDockWidget>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kCompareCaption = u"Сравнить с конфигурацией (QCF)…"_s;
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

// The changes from the server's file to the new map's conversion, in map order, worked out by
// hand: the removed modem stands where it stood, before Group1; Pump's removal after Fan, the
// old sibling before it.
const QStringList kChanges = {
    u"~ COM1  COMSpeed 9600 -> 19200"_s,
    u"- Segnetics/Modem"_s,
    u"~ Group1/Fan  Address 0x0010 -> 0x0013"_s,
    u"~ Group1/Fan  KoffA 2.5 -> 1.0"_s,
    u"~ Group1/Fan  ScanRate 500 -> (нет)"_s,
    u"- Group1/Pump"_s,
    u"+ Group1/Pump_3  Address 0x0012 int16 INPUT_REGISTERS"_s,
};

// A folder with both maps and the server's file.
struct Files
{
    QTemporaryDir dir;
    QString oldConfig;
    QString newMap;

    Files()
    {
        oldConfig = path(u"old.qcf"_s);
        newMap = path(u"new.map"_s);
        writeFileBytes(oldConfig, serverEditedConfig(dir.path()));
        writeFileBytes(newMap, kNewMap);
    }
    QString path(const QString &name) const { return dir.filePath(name); }
};

// The main window with its failures collected, and its panel.
struct Window : CollectingWindow
{
    bool panelShown() const { return form.dkChanges->isVisibleTo(&form); }
    QString title() const { return form.dkChanges->windowTitle(); }
    QStringList rows() const { return rowTexts(*form.lvChanges); }
    QStringList menuEntries() const
    {
        QStringList entries;
        for (const QAction *action : form.N1->actions()) {
            if (action->isVisible() && !action->isSeparator())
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

} // namespace

class TestChangesPanel : public QObject
{
    Q_OBJECT

private slots:
    void commandsFollowTheState();
    void compareListsTheChanges();
    void clickSelectsTheChangedNode();
    void failedCompareKeepsTheWindow_data();
    void failedCompareKeepsTheWindow();
    void updateWritesWhatTheCommandWrites();
    void updateRefusesItsInputs_data();
    void updateRefusesItsInputs();
    void dialogsAreSetUp_data();
    void dialogsAreSetUp();

private:
    FileDialogSandbox m_dialogs;
};

// Compare once a map is on show, update once it has been compared; a new map ends the
// comparison.
void TestChangesPanel::commandsFollowTheState()
{
    Files files;
    Window w;
    QCOMPARE(w.form.pmiCompare->objectName(), u"pmiCompare"_s);
    QCOMPARE(w.form.pmiUpdate->objectName(), u"pmiUpdate"_s);
    QVERIFY(!w.menuEntries().contains(kCompareCaption));

    QVERIFY(w.form.openMapFile(files.newMap));
    QVERIFY(w.menuEntries().contains(kCompareCaption));
    QVERIFY(!w.menuEntries().contains(kUpdateCaption));
    QVERIFY(!w.panelShown());

    QVERIFY(w.form.compareWithConfig(files.oldConfig));
    QCOMPARE(w.menuEntries().mid(2, 2), (QStringList{kCompareCaption, kUpdateCaption}));
    QVERIFY(w.panelShown());

    QVERIFY(w.form.openMapFile(files.newMap));
    QVERIFY(!w.menuEntries().contains(kUpdateCaption));
    QVERIFY(!w.panelShown());
    QCOMPARE(w.rows(), QStringList());
    // Without a comparison an update is refused, and writes nothing.
    QVERIFY(!w.form.updateConfig(files.path(u"out.qcf"_s)));
    QCOMPARE(w.failures, QStringList{u"Сначала сравните карту с конфигурацией"_s});
    QVERIFY(!QFile::exists(files.path(u"out.qcf"_s)));
}

void TestChangesPanel::compareListsTheChanges()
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
    QCOMPARE(w.title(), u"Сравнение с old.qcf: изменений: 7 (+1 -2 ~4)"_s);
    QCOMPARE(w.rows(), kChanges);
    QVERIFY(w.failures.isEmpty());
    // The whole text of a row is its tool tip.
    const QModelIndex row = w.form.lvChanges->model()->index(0, 0);
    QCOMPARE(row.data(Qt::ToolTipRole), row.data(Qt::DisplayRole));
    QVERIFY(w.form.tvDesignTime->height() > w.form.dkChanges->height());
}

// A click on a row of a node the tree has selects that node, its parents expanded; a removed
// node's row is listed only: it takes no selection and leaves the tree alone.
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

    // From the last row up, so that each click has to move the tree's selection elsewhere.
    for (int row = list->model()->rowCount() - 1; row >= 0; --row) {
        const QModelIndex line = list->model()->index(row, 0);
        const QString text = line.data().toString();
        const QString before = w.currentPath();
        list->scrollTo(line);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(line).center());
        if (text.startsWith(u'-')) {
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
    }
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
// comparison's rows, which still select their nodes, and the update command.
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
    const QString title = w.title();

    QVERIFY(!w.form.compareWithConfig(other));
    QCOMPARE(w.failures.size(), 1);
    QVERIFY2(w.failures.front().startsWith(failure.arg(QDir::toNativeSeparators(other))),
             qPrintable(w.failures.front()));
    QCOMPARE(w.rows(), kChanges);
    QCOMPARE(w.title(), title);
    QVERIFY(w.panelShown());
    QVERIFY(w.menuEntries().contains(kUpdateCaption));
    w.form.revealChangeNode(w.form.lvChanges->model()->index(kChanges.size() - 1, 0));
    QCOMPARE(w.currentPath(), u"Group1/Pump_3"_s);
}

// The window's update writes the bytes `map2qcf --update` writes and lists what it prints: the
// changes (the lines the kept alarm loses among them), the settings kept, and the note on the
// alarm, whose kind the writer does not know. The tree on show stays the map's plain conversion.
void TestChangesPanel::updateWritesWhatTheCommandWrites()
{
    Files files;
    const CommandRun command = runMap2qcf({u"--update"_s, u"old.qcf"_s, u"new.map"_s, u"-o"_s,
                                           u"by-command.qcf"_s},
                                          files.dir.path());
    QCOMPARE(command.exitCode, 0);
    QStringList printed = command.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(printed.takeLast(), u"new.map: конфигурация записана в by-command.qcf"_s);
    QVERIFY(printed.takeLast().startsWith(u"удалено групп и тегов: 1; без прежней карты"_s));
    QCOMPARE(printed.takeLast(), u"изменений: 6 (+1 -1 ~4), сохранено: 3"_s);
    QCOMPARE(command.err, u"old.qcf: замечание: узел «Segnetics/Modem/Hi» неизвестного вида "
                          u"сохранён, но его свойства в файл не записываются\n"_s);

    Window w;
    QVERIFY(w.form.openMapFile(files.newMap));
    QVERIFY(w.form.compareWithConfig(files.oldConfig));
    const QString updated = files.path(u"by-window.qcf"_s);
    QVERIFY(w.form.updateConfig(updated));
    QVERIFY(w.failures.isEmpty());

    QCOMPARE(fileBytesOrMissing(updated), fileBytes(files.path(u"by-command.qcf"_s)));
    // In the order of the tree, and of the old lines within a node (ScanRate stood before
    // Enabled, above KoffA).
    const QStringList kept = {u"= Segnetics/Modem (сохранено)"_s, u"= Group1/Fan  ScanRate 500 (сохранено)"_s,
                              u"= Group1/Fan  KoffA 2.5 (сохранено)"_s};
    QCOMPARE(printed.mid(printed.size() - 3), kept);
    QCOMPARE(w.rows(), printed + QStringList{u"замечание: узел «Segnetics/Modem/Hi» неизвестного "
                                             u"вида сохранён, но его свойства в файл не записываются"_s});
    QCOMPARE(w.title(), u"Обновление by-window.qcf записано: изменений: 6 (+1 -1 ~4), сохранено: 3"_s);

    // Rows of nodes on show select them; the modem (and the alarm in it, which lost its
    // lines) is only in the file written.
    const QAbstractItemModel *model = w.form.lvChanges->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex line = model->index(row, 0);
        const QString text = line.data().toString();
        const bool onShow = !text.startsWith(u'-') && !text.mid(1).startsWith(u" Segnetics/Modem"_s)
                            && !text.startsWith(u"замечание"_s);
        QCOMPARE(model->flags(line).testFlag(Qt::ItemIsSelectable), onShow);
        if (onShow) {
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
    // The comparison stands after the update: a second one writes the same.
    const QString again = files.path(u"again.qcf"_s);
    QVERIFY(w.form.updateConfig(again));
    QCOMPARE(fileBytesOrMissing(again), fileBytes(updated));
}

void TestChangesPanel::updateRefusesItsInputs_data()
{
    QTest::addColumn<QString>("target"); // in the files' folder
    QTest::addColumn<QString>("linkTo"); // the target is a link to this file; empty: none
    QTest::addColumn<QString>("failure");

    const QString compared = u"Файл конфигурации совпадает с тем, с которым сравнивалась карта: "
                             u"\"%1\"; запишите обновлённую конфигурацию в другой файл"_s;
    const QString map = u"Файл конфигурации совпадает с файлом карты: \"%1\""_s;
    QTest::newRow("the compared file") << u"old.qcf"_s << QString() << compared;
#ifdef Q_OS_LINUX // a symbolic link (QFile::link makes a shortcut file on Windows)
    QTest::newRow("the compared file by another name") << u"link.qcf"_s << u"old.qcf"_s << compared;
#endif
    QTest::newRow("the map") << u"new.map"_s << QString() << map;
}

// The compared file and the map are what an update is made from: neither is replaced, by any
// name, and the panel keeps the comparison.
void TestChangesPanel::updateRefusesItsInputs()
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
    QVERIFY(!w.form.updateConfig(path));
    QCOMPARE(w.failures, QStringList{failure.arg(QDir::toNativeSeparators(path))});
    QCOMPARE(fileBytes(path), before);
    QCOMPARE(w.rows(), kChanges);
}

void TestChangesPanel::dialogsAreSetUp_data()
{
    QTest::addColumn<bool>("update");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QFileDialog::AcceptMode>("mode");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("title"); // of the panel after the command, up to the counts

    QTest::newRow("compare") << false << u"CompareDialog1"_s << QFileDialog::AcceptOpen << QString()
                             << u"Сравнение с old.qcf: "_s;
    QTest::newRow("update") << true << u"UpdateDialog1"_s << QFileDialog::AcceptSave
                            << u"new.qcf"_s << u"Обновление chosen.qcf записано: "_s;
}

// Both dialogs take the configuration files, start beside the map on show and, for the
// update, propose the map's name with .qcf, as the save dialog does; what each chooses is
// compared with, or written.
void TestChangesPanel::dialogsAreSetUp()
{
    QFETCH(bool, update);
    QFETCH(QString, name);
    QFETCH(QFileDialog::AcceptMode, mode);
    QFETCH(QString, proposed);
    QFETCH(QString, title);
    Files files;
    Window w;
    QVERIFY(w.form.openMapFile(files.newMap));
    if (update)
        QVERIFY(w.form.compareWithConfig(files.oldConfig));
    const QString chosen = update ? files.path(u"chosen.qcf"_s) : files.oldConfig;
    int shown = 0;
    w.form.setDialogRunner([&](QFileDialog &dialog) {
        ++shown;
        [&] {
            QCOMPARE(dialog.objectName(), name);
            QCOMPARE(dialog.acceptMode(), mode);
            QCOMPARE(dialog.defaultSuffix(), u"qcf"_s);
            QCOMPARE(dialog.nameFilters(), QStringList{u"Velmora config file (*.qcf)"_s});
            QCOMPARE(dialog.directory().absolutePath(), files.dir.path());
            const auto *field = dialog.findChild<QLineEdit *>(u"fileNameEdit"_s);
            QVERIFY(field);
            QCOMPARE(field->text(), proposed);
        }();
        return chosen;
    });
    if (update)
        w.form.pmiUpdateClick();
    else
        w.form.pmiCompareClick();
    QCOMPARE(shown, 1);
    QVERIFY(w.failures.isEmpty());
    QVERIFY2(w.title().startsWith(title), qPrintable(w.title()));
    QCOMPARE(QFile::exists(files.path(u"chosen.qcf"_s)), update);
}

QTEST_MAIN(TestChangesPanel)
#include "tst_changespanel.moc"
