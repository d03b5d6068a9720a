// The window with a plant on show: several maps opened (the open dialog, a drop) into one
// tree of a device per map, a controller added, a failing map or a refusal leaving the window
// as it was, what the status bar, the title, the tool tips and the notes say of the maps, and
// save and update of the plant.
#include "CollectingWindow.h"
#include "TestSupport.h"
#include "app/ConfigTreeModel.h"
#include "app/ConfigTreeView.h"
#include "app/ElidedPathLabel.h"
#include "app/TVSTMainForm.h"
#include "export/ConfigWriter.h"
#include "import/MapImport.h"
#include "import/PlantImport.h"
#include "model/Errors.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

// Small maps of a plant: boiler and pumps share a line (9600 Bd, addresses 1 and 2), chiller
// runs at another rate, twin has boiler's address; boiler repeats a tag name (a note);
// broken fails on its second variable line.
const QList<std::pair<QString, QStringList>> kMaps = {
    {u"boiler.map"_s,
     {u"Baudrate=9600"_s, u"Address=1"_s, u"Period=500"_s, u"[Request1]"_s, u"Direction=read"_s,
      u"Type=reg"_s, u"var_1=0010#int#Temp"_s, u"var_2=0011#int#Temp"_s}},
    {u"pumps.map"_s,
     {u"Baudrate=9600"_s, u"Address=2"_s, u"Period=1000"_s, u"[Request1]"_s,
      u"Direction=write"_s, u"Type=bit"_s, u"var_1=00A0#bool#Pump"_s}},
    {u"chiller.map"_s,
     {u"Baudrate=19200"_s, u"Address=3"_s, u"Period=500"_s, u"[Request1]"_s,
      u"Direction=read"_s, u"Type=reg"_s, u"var_1=0020#int#Flow"_s}},
    {u"twin.map"_s,
     {u"Baudrate=9600"_s, u"Address=1"_s, u"Period=500"_s, u"[Request1]"_s, u"Direction=read"_s,
      u"Type=reg"_s, u"var_1=0030#int#Level"_s}},
    {u"broken.map"_s,
     {u"Baudrate=9600"_s, u"Address=4"_s, u"Period=500"_s, u"[Request1]"_s, u"Direction=read"_s,
      u"Type=reg"_s, u"var_1=0040#int#Good"_s, u"var_2=00G0#int#Bad"_s}},
};

const QString kBoilerShape = u"boiler{Group1{Temp,Temp_(S1)}}"_s;
const QString kPumpsShape = u"pumps{Group1{Pump}}"_s;
const QString kChillerShape = u"chiller{Group1{Flow}}"_s;
const QString kTwinShape = u"twin{Group1{Level}}"_s;

// A tool tip as the plain lines it was made from.
QString plainToolTip(const QModelIndex &index)
{
    QTextDocument document;
    document.setHtml(index.data(Qt::ToolTipRole).toString());
    return document.toPlainText();
}

struct Window : CollectingWindow
{
    QString shape() const { return shapeOf(*form.tvDesignTime->model()); }
    QString statusToolTip() const
    {
        return form.findChild<ElidedPathLabel *>(u"StatusBar1Panel"_s)->toolTip();
    }
    // The tool tips of the devices, bus by bus.
    QStringList deviceToolTips() const
    {
        const QAbstractItemModel &model = *form.tvDesignTime->model();
        const QModelIndex server = model.index(0, 0);
        QStringList tips;
        for (int bus = 0; bus < model.rowCount(server); ++bus) {
            const QModelIndex busIndex = model.index(bus, 0, server);
            for (int device = 0; device < model.rowCount(busIndex); ++device)
                tips.append(plainToolTip(model.index(device, 0, busIndex)));
        }
        return tips;
    }
    QString busToolTip(int bus) const
    {
        const QAbstractItemModel &model = *form.tvDesignTime->model();
        return plainToolTip(model.index(bus, 0, model.index(0, 0)));
    }
    QStringList notes() const { return rowTexts(*form.lvNotes); }
};

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// What the core says when it cannot build the plant of paths (the window's own message).
QString failureOfPlant(const QStringList &paths)
{
    std::vector<PlantMap> maps;
    for (const QString &path : paths)
        maps.push_back({native(path)});
    ConfigTree scratch;
    try {
        LoadPlant(maps, scratch);
    } catch (...) {
        return describeCurrentFailure();
    }
    return {};
}

void dropFiles(TVSTMainForm &form, const QStringList &paths)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(20, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &enter);
    QDropEvent drop(QPointF(20, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &drop);
    QCoreApplication::processEvents();
}

} // namespace

class TestPlantWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void openShowsOnePlant_data();
    void openShowsOnePlant();
    void failedPlantKeepsWindow_data();
    void failedPlantKeepsWindow();
    void addControllerReloadsPlant();
    void droppedMapsOpenAsPlant_data();
    void droppedMapsOpenAsPlant();
    void plantIsSavedAndUpdated();
    void previousMapOfPlantPairsByName();

private:
    QString map(const QString &name) const { return m_dir.filePath(name); }
    QStringList maps(const QStringList &names) const
    {
        QStringList paths;
        for (const QString &name : names)
            paths.append(map(name));
        return paths;
    }

    QTemporaryDir m_dir;
};

void TestPlantWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const auto &[name, lines] : kMaps)
        writeFileBytes(map(name), lines.join(u"\r\n"_s).toLatin1() + "\r\n");
}

void TestPlantWindow::openShowsOnePlant_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QStringList>("lines"); // each device's "COMPort / COMSpeed"
    QTest::addColumn<QStringList>("notes");

    const QString duplicate = u"boiler.map, строка 8: "_s;
    QTest::newRow("two maps on one line")
        << QStringList{u"boiler.map"_s, u"pumps.map"_s}
        << u"Сервер{COM1{%1,%2}}"_s.arg(kBoilerShape, kPumpsShape)
        << QStringList{u"1 / 9600"_s, u"1 / 9600"_s} << QStringList{duplicate};
    QTest::newRow("three maps, two rates")
        << QStringList{u"boiler.map"_s, u"chiller.map"_s, u"pumps.map"_s}
        << u"Сервер{COM1{%1,%2},COM2{%3}}"_s.arg(kBoilerShape, kPumpsShape, kChillerShape)
        << QStringList{u"1 / 9600"_s, u"1 / 9600"_s, u"2 / 19200"_s}
        << QStringList{duplicate, u"chiller.map: "_s};
    QTest::newRow("an address clash")
        << QStringList{u"boiler.map"_s, u"twin.map"_s}
        << u"Сервер{COM1{%1},COM2{%2}}"_s.arg(kBoilerShape, kTwinShape)
        << QStringList{u"1 / 9600"_s, u"2 / 9600"_s} << QStringList{duplicate, u"twin.map: "_s};
}

// The maps chosen together in the open dialog are one tree, a device per map; the status
// bar, the title and each device's tool tip name the maps, each note its map. A plant is no
// recent file.
void TestPlantWindow::openShowsOnePlant()
{
    QFETCH(QStringList, names);
    QFETCH(QString, shape);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, notes);

    Window w;
    const QStringList paths = maps(names);
    QString dialogName;
    w.form.setFilesDialogRunner([&](QFileDialog &dialog) {
        dialogName = dialog.objectName();
        [&] { QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFiles); }();
        return paths;
    });
    w.form.pmiOpenFileClick();
    QCOMPARE(dialogName, u"OpenDialog1"_s);
    QVERIFY2(w.failures.isEmpty(), qPrintable(w.failures.join(u'\n')));

    QCOMPARE(w.shape(), shape);
    QCOMPARE(w.form.mapPaths(), paths);
    QCOMPARE(w.form.statusText(), u"Загружено карт: %1, первая: %2"_s.arg(paths.size())
                                      .arg(native(paths.front())));
    QStringList nativePaths;
    for (const QString &path : paths)
        nativePaths.append(native(path));
    QCOMPARE(w.statusToolTip(), nativePaths.join(u'\n'));
    QCOMPARE(w.form.windowTitle(), u"boiler.map (карт: %1) — map2qcf"_s.arg(paths.size()));
    QCOMPARE(w.busToolTip(0), u"COMSpeed: 9600"_s); // other nodes' tool tips as for one map

    // Devices in the tree's order: by line, then in the maps' order.
    QStringList devices = w.deviceToolTips();
    QCOMPARE(devices.size(), paths.size());
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const QStringList tip = devices[i].split(u'\n');
        QCOMPARE(tip.size(), 4);
        QVERIFY2(tip[0].startsWith(u"Карта: "_s + native(m_dir.path())), qPrintable(tip[0]));
        QVERIFY(tip[1].startsWith(u"Address: "_s));
        QVERIFY(tip[2].startsWith(u"ReadingInterval: "_s));
        QCOMPARE(tip[3], u"COMPort / COMSpeed: "_s + lines[i]);
    }
    const QStringList firstTip = devices.front().split(u'\n');
    QCOMPARE(firstTip.mid(0, 3), (QStringList{u"Карта: "_s + native(paths.front()),
                                              u"Address: 1"_s, u"ReadingInterval: 500"_s}));

    const QStringList rows = w.notes();
    QCOMPARE(rows.size(), notes.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        QVERIFY2(rows[i].startsWith(notes[i]), qPrintable(rows[i]));
    QVERIFY(w.form.recentMaps().isEmpty());
    // What a map on show offers, a plant offers.
    QVERIFY(w.form.pmiSave->isVisible());
    QVERIFY(w.form.pmiAddMap->isEnabled());
    QVERIFY(w.form.pmiCompare->isEnabled());
}

void TestPlantWindow::failedPlantKeepsWindow_data()
{
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<QString>("failure");

    const QString broken = map(u"broken.map"_s);
    ConfigTree scratch;
    QString brokenFailure;
    try {
        LoadMapFile(native(broken), scratch);
    } catch (...) {
        brokenFailure = describeCurrentFailure();
    }
    QTest::newRow("a map that fails on a line")
        << QStringList{map(u"pumps.map"_s), broken}
        << u"Карта %1 не загружена:\n%2"_s.arg(native(broken), brokenFailure);
    const QString missing = map(u"missing.map"_s);
    QTest::newRow("a missing map") << QStringList{missing, map(u"pumps.map"_s)}
                                   << u"Карта %1 не загружена:\n"_s.arg(native(missing));
    const QStringList sameName = {map(u"boiler.map"_s), m_dir.filePath(u"b/boiler.map"_s)};
    QTest::newRow("two maps of one name (a refusal)") << sameName << failureOfPlant(sameName);
}

// A plant that cannot be loaded is reported (which map failed, or why the plant is refused)
// and leaves the plant on show as it was: tree, status, title, notes.
void TestPlantWindow::failedPlantKeepsWindow()
{
    QFETCH(QStringList, failing);
    QFETCH(QString, failure);
    QDir(m_dir.path()).mkpath(u"b"_s);
    QFile::copy(map(u"boiler.map"_s), m_dir.filePath(u"b/boiler.map"_s));

    Window w;
    const QStringList shownMaps = maps({u"boiler.map"_s, u"chiller.map"_s});
    QVERIFY(w.form.openMapFiles(shownMaps));
    const ConfigTree *shown = &w.form.tree();
    const QString shape = w.shape();
    const QString status = w.form.statusText();
    const QString title = w.form.windowTitle();
    const QStringList notes = w.notes();

    QVERIFY(!w.form.openMapFiles(failing));
    QCOMPARE(w.failures.size(), 1);
    QVERIFY2(w.failures.front().startsWith(failure), qPrintable(w.failures.front()));
    QVERIFY(!failure.isEmpty());
    QCOMPARE(&w.form.tree(), shown);
    QCOMPARE(w.shape(), shape);
    QCOMPARE(w.form.statusText(), status);
    QCOMPARE(w.form.windowTitle(), title);
    QCOMPARE(w.notes(), notes);
    QCOMPARE(w.form.mapPaths(), shownMaps);
}

// "Добавить контроллер (MAP)…" is offered with a map on show and loads the plant of the maps
// on show and the one added; a map that fails leaves the plant as it was.
void TestPlantWindow::addControllerReloadsPlant()
{
    Window w;
    QVERIFY(!w.form.pmiAddMap->isEnabled());
    QVERIFY(!w.form.addControllers({map(u"pumps.map"_s)}));
    QCOMPARE(w.shape(), QString());

    QVERIFY(w.form.openMapFile(map(u"boiler.map"_s)));
    QCOMPARE(w.shape(), u"Сервер{COM1{Segnetics{Group1{Temp,Temp_(S1)}}}}"_s);
    QCOMPARE(w.form.windowTitle(), u"boiler.map — map2qcf"_s);
    QCOMPARE(w.form.statusText(), u"Загружен файл: "_s + native(map(u"boiler.map"_s)));
    QVERIFY(w.form.pmiAddMap->isEnabled());
    QCOMPARE(w.form.pmiAddMap->text(), u"Добавить контроллер (MAP)…"_s);

    QStringList dialogs;
    QStringList chosen = {map(u"pumps.map"_s)};
    w.form.setFilesDialogRunner([&](QFileDialog &dialog) {
        dialogs.append(dialog.objectName() + u' ' + dialog.windowTitle());
        return chosen;
    });
    w.form.pmiAddMap->trigger();
    QCOMPARE(dialogs, QStringList{u"AddMapDialog1 Добавить контроллер"_s});
    QVERIFY(w.failures.isEmpty());
    QCOMPARE(w.shape(), u"Сервер{COM1{%1,%2}}"_s.arg(kBoilerShape, kPumpsShape));
    QCOMPARE(w.form.mapPaths(), maps({u"boiler.map"_s, u"pumps.map"_s}));
    QCOMPARE(w.form.windowTitle(), u"boiler.map (карт: 2) — map2qcf"_s);

    const ConfigTree *shown = &w.form.tree();
    chosen = {map(u"broken.map"_s)};
    w.form.pmiAddMap->trigger();
    QCOMPARE(w.failures.size(), 1);
    QCOMPARE(&w.form.tree(), shown);
    QCOMPARE(w.shape(), u"Сервер{COM1{%1,%2}}"_s.arg(kBoilerShape, kPumpsShape));
    QCOMPARE(w.form.mapPaths(), maps({u"boiler.map"_s, u"pumps.map"_s}));

    chosen = {map(u"chiller.map"_s)};
    w.form.pmiAddMap->trigger();
    QCOMPARE(w.shape(), u"Сервер{COM1{%1,%2},COM2{%3}}"_s.arg(kBoilerShape, kPumpsShape,
                                                            kChillerShape));
}

void TestPlantWindow::droppedMapsOpenAsPlant_data()
{
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("recent");

    const QString boiler = map(u"boiler.map"_s);
    const QString pumps = map(u"pumps.map"_s);
    QTest::newRow("two maps")
        << QStringList{boiler, pumps} << u"Сервер{COM1{%1,%2}}"_s.arg(kBoilerShape, kPumpsShape)
        << u"Загружено карт: 2, первая: "_s + native(boiler) << QStringList();
    QTest::newRow("one map")
        << QStringList{boiler} << u"Сервер{COM1{Segnetics{Group1{Temp,Temp_(S1)}}}}"_s
        << u"Загружен файл: "_s + native(boiler) << QStringList{boiler};
    QTest::newRow("one map among other files")
        << QStringList{dataPath(u"../CMakeLists.txt"_s), pumps}
        << u"Сервер{COM1{Segnetics{Group1{Pump}}}}"_s << u"Загружен файл: "_s + native(pumps)
        << QStringList{pumps};
}

// Maps dropped together open as one plant; a map dropped alone opens as always.
void TestPlantWindow::droppedMapsOpenAsPlant()
{
    QFETCH(QStringList, dropped);
    QFETCH(QString, shape);
    QFETCH(QString, status);
    QFETCH(QStringList, recent);

    Window w;
    dropFiles(w.form, dropped);
    QVERIFY(w.failures.isEmpty());
    QCOMPARE(w.shape(), shape);
    QCOMPARE(w.form.statusText(), status);
    QCOMPARE(w.form.recentMaps(), recent);
    QVERIFY(w.form.pmiAddMap->isEnabled());
    QVERIFY(w.form.pmiCompare->isEnabled());
}

// The plant on show is saved as the core writes it; a comparison of the file with the plant
// finds nothing to change, also three-way with the plant's maps as its previous maps, and an
// update may not be written into one of the plant's maps.
void TestPlantWindow::plantIsSavedAndUpdated()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QStringList paths = maps({u"boiler.map"_s, u"chiller.map"_s, u"pumps.map"_s});
    Window w;
    QVERIFY(w.form.openMapFiles(paths));
    const QString saved = out.filePath(u"plant.qcf"_s);
    QVERIFY(w.form.saveConfig(saved));

    std::vector<PlantMap> plant;
    for (const QString &path : paths)
        plant.push_back({native(path)});
    ConfigTree reference;
    LoadPlant(plant, reference, PlantNotes::Skip);
    const QString referencePath = out.filePath(u"reference.qcf"_s);
    SaveConfigDocument(reference, referencePath);
    QCOMPARE(fileBytes(saved), fileBytes(referencePath));

    QVERIFY(w.form.compareWithConfig(saved));
    QCOMPARE(rowTexts(*w.form.lvChanges), QStringList{u"Различий нет"_s});

    const QByteArray pumpsBytes = fileBytes(paths[2]);
    QVERIFY(!w.form.updateConfig(paths[2]));
    QCOMPARE(w.failures.size(), 1);
    QVERIFY2(w.failures.front().contains(u"одна из карт"_s), qPrintable(w.failures.front()));
    QCOMPARE(fileBytes(paths[2]), pumpsBytes);

    // The previous maps of a plant are chosen together, and converted as one plant.
    QString dialogName;
    w.form.setFilesDialogRunner([&](QFileDialog &dialog) {
        dialogName = dialog.objectName();
        return paths;
    });
    w.form.pmiOldMapClick();
    QCOMPARE(dialogName, u"OldMapDialog1"_s);
    QCOMPARE(w.failures.size(), 1); // the refusal above only
    QVERIFY2(w.form.lbChangesTitle->text().startsWith(
                 u"Сравнение с plant.qcf (прежние карты: boiler.map, chiller.map, pumps.map): "_s),
             qPrintable(w.form.lbChangesTitle->text()));
    QCOMPARE(rowTexts(*w.form.lvChanges), QStringList{u"Различий нет"_s});

    QVERIFY(w.form.updateConfig(saved));
    QCOMPARE(fileBytes(saved), fileBytes(referencePath));
}

// A setting made in the server on the plant's second device goes back to the map's in a
// two-way comparison, and is kept once the previous map is given: one map for a plant of two
// is a plant of one whose device pairs by name, as the command's --old-map makes it.
void TestPlantWindow::previousMapOfPlantPairsByName()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QStringList paths = maps({u"boiler.map"_s, u"pumps.map"_s});
    Window w;
    QVERIFY(w.form.openMapFiles(paths));
    const QString saved = out.filePath(u"plant.qcf"_s);
    QVERIFY(w.form.saveConfig(saved));
    QByteArray bytes = fileBytes(saved);
    const QByteArray access = "<Property value = \"ReadWrite\" name = \"Access\"  />";
    const qsizetype at = bytes.indexOf(access, bytes.indexOf("\"Pump\" name = \"NameInTree\""));
    QVERIFY(at > 0);
    bytes.replace(at, access.size(), "<Property value = \"ReadOnly\" name = \"Access\"  />");
    writeFileBytes(saved, bytes);

    QVERIFY(w.form.compareWithConfig(saved));
    QCOMPARE(rowTexts(*w.form.lvChanges),
             QStringList{u"~ pumps/Group1/Pump  Access ReadOnly -> ReadWrite"_s});
    QVERIFY(w.form.setPreviousMap(paths[1]));
    QCOMPARE(rowTexts(*w.form.lvChanges),
             QStringList{u"= pumps/Group1/Pump  Access ReadOnly (сохранено)"_s});
    QVERIFY(w.failures.isEmpty());
}

QTEST_MAIN(TestPlantWindow)
#include "tst_plantwindow.moc"
