// The map2qcf command making one configuration of a plant's maps (-o with several maps, or a
// map given --port), run as a process: the buses and devices of the file it writes, what it
// prints, and the plants and command lines it refuses.
#include "TestSupport.h"
#include "cli/CommandLine.h"
#include "format/Cp1251.h"
#include "format/FileFormat.h"
#include "import/ConfigReader.h"
#include "model/ConfigTree.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// boiler and pumps share a line (9600, addresses 1 and 2); chiller runs at another rate; fan
// has boiler's address written with a leading zero; pump1 and pump2 are two controllers of one
// program (the same tags, other addresses); broken fails on its fourth line; a/boiler
// and b/boiler give one device name. Only broken has anything to note but the line it goes on.
const QList<std::pair<QString, QByteArray>> kMaps = {
    {u"boiler.map"_s, "Baudrate=9600\nAddress=1\nPeriod=500\n[Request1]\nDirection=read\n"
                      "Type=reg\nvar_1=0010#int#T_boiler#Boiler water\n"},
    {u"pumps.map"_s, "Baudrate=9600\nAddress=2\nPeriod=1000\n[Request1]\nDirection=read\n"
                     "Type=bit\nvar_1=0001#bool#Pump\n"},
    {u"chiller.map"_s, "Baudrate=19200\nAddress=1\nPeriod=2000\n[Request1]\nDirection=read\n"
                       "Type=reg\nvar_1=0100#int#T_chilled\n"},
    {u"fan.map"_s, "Baudrate=9600\nAddress=01\nPeriod=250\n[Request1]\nDirection=write\n"
                   "Type=reg\nvar_1=0005#int#Speed\n"},
    {u"broken.map"_s, "Baudrate=9600\nAddress=7\n[Request1]\nvar_1=00O2#int#Humidity\n"},
    {u"pump1.map"_s, "Baudrate=9600\nAddress=5\n[Request1]\nType=bit\nvar_1=0001#bool#Pump\n"},
    {u"pump2.map"_s, "Baudrate=9600\nAddress=6\n[Request1]\nType=bit\nvar_1=0001#bool#Pump\n"},
    {u"a/boiler.map"_s, "Baudrate=9600\nAddress=3\n"},
    {u"b/boiler.map"_s, "Baudrate=9600\nAddress=4\n"},
};

struct PlantFolder
{
    QTemporaryDir dir;
    PlantFolder()
    {
        for (const auto &[name, bytes] : kMaps) {
            QDir(dir.path()).mkpath(QFileInfo(name).path());
            writeFileBytes(dir.filePath(name), bytes);
        }
    }
    QStringList written() const
    {
        return QDir(dir.path()).entryList({u"*.qcf"_s}, QDir::Files, QDir::Name);
    }
};

// "COM2 19200: chiller 1" per bus: the bus's name, COMPort and COMSpeed, then each device's
// name and Address.
QStringList shapeOf(const ConfigTree &tree)
{
    QStringList buses;
    for (const ConfigNode *bus : tree.topLevelNode(0)->children()) {
        QString shape = u"%1=%2 %3:"_s.arg(bus->Text(), bus->Data.Values(FileFormat::kComPort),
                                             bus->Data.Values(FileFormat::kComSpeed));
        for (const ConfigNode *device : bus->children())
            shape += u' ' + device->Text() + u'@' + device->Data.Values(FileFormat::kAddress);
        buses.append(shape);
    }
    return buses;
}

QStringList shapeOfFile(const QString &path)
{
    ConfigTree tree;
    ReadConfigFile(path, tree);
    return shapeOf(tree);
}

// Lines of a written file replaced: (what, by what).
using Edits = QList<std::pair<QString, QString>>;
using Maps = QList<std::pair<QString, QByteArray>>; // a map's path and its text

// Writes plant.qcf of maps in the folder, then makes each edit in it: from replaced by to at its
// first place after the NameInTree line of the node anchorOf(from) names. Whether the plant
// was written and every edit found.
bool writeEditedPlant(const PlantFolder &folder, const QStringList &maps, const Edits &edits,
                      const std::function<QString(const QString &)> &anchorOf)
{
    if (runMap2qcf(QStringList{u"-q"_s, u"-o"_s, u"plant.qcf"_s} + maps, folder.dir.path()).exitCode
        != 0)
        return false;
    const QString written = folder.dir.filePath(u"plant.qcf"_s);
    QString text = Cp1251::decode(fileBytes(written));
    for (const auto &[from, to] : edits) {
        const qsizetype at =
            text.indexOf(from, text.indexOf(u"\"%1\" name = \"NameInTree\""_s.arg(anchorOf(from))));
        if (at < 0)
            return false;
        text.replace(at, from.size(), to);
    }
    writeFileBytes(written, Cp1251::encode(text));
    return true;
}

const QString kLaterPortNote = u"замечание: Устройство %1 подключено к COM%2: "_s;

} // namespace

class TestPlantCommand : public QObject
{
    Q_OBJECT

private slots:
    void plants_data();
    void plants();
    void plantToTheStandardOutput();
    void comparisons_data();
    void comparisons();
    void oneMapKeepsThePortSetInTheServer();
    void sameTagsOnTwoDevicesStayWithTheirDevice();
    void threeWayComparisons_data();
    void threeWayComparisons();
    void usageErrors_data();
    void usageErrors();
};

// Each row runs "map2qcf -q? -o plant.qcf ARGUMENTS" in the folder of kMaps. A plant that is
// written has the buses and devices of shape; one that is not leaves no file at all.
void TestPlantCommand::plants_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("shape"); // empty: nothing written
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("errLines"); // each a line of stderr that must be there

    const auto saved = [](const QStringList &maps) {
        QString out;
        for (const QString &map : maps)
            out += map + u": конфигурация записана в plant.qcf\n"_s;
        return out;
    };
    QTest::newRow("one line")
        << QStringList{u"boiler.map"_s, u"pumps.map"_s} << 0
        << QStringList{u"COM1=1 9600: boiler@1 pumps@2"_s}
        << saved({u"boiler.map"_s, u"pumps.map"_s}) << QStringList{};
    QTest::newRow("two rates: the second line, noted")
        << QStringList{u"boiler.map"_s, u"chiller.map"_s, u"pumps.map"_s} << 0
        << QStringList{u"COM1=1 9600: boiler@1 pumps@2"_s, u"COM2=2 19200: chiller@1"_s}
        << saved({u"boiler.map"_s, u"chiller.map"_s, u"pumps.map"_s})
        << QStringList{u"chiller.map: "_s + kLaterPortNote.arg(u"chiller"_s).arg(2)};
    QTest::newRow("an address clash: the second line, noted")
        << QStringList{u"boiler.map"_s, u"fan.map"_s} << 0
        << QStringList{u"COM1=1 9600: boiler@1"_s, u"COM2=2 9600: fan@01"_s}
        << saved({u"boiler.map"_s, u"fan.map"_s})
        << QStringList{u"fan.map: "_s + kLaterPortNote.arg(u"fan"_s).arg(2)};
    QTest::newRow("--port: a fixed line, no bus on the ports between")
        << QStringList{u"--port"_s, u"3=./pumps.map"_s, u"boiler.map"_s, u"pumps.map"_s} << 0
        << QStringList{u"COM1=1 9600: boiler@1"_s, u"COM3=3 9600: pumps@2"_s}
        << saved({u"boiler.map"_s, u"pumps.map"_s}) << QStringList{};
    QTest::newRow("--port moves the first map; the clash goes on COM1")
        << QStringList{u"--port=2=boiler.map"_s, u"boiler.map"_s, u"fan.map"_s} << 0
        << QStringList{u"COM1=1 9600: fan@01"_s, u"COM2=2 9600: boiler@1"_s}
        << saved({u"boiler.map"_s, u"fan.map"_s}) << QStringList{};
    QTest::newRow("one map given --port is a plant of one")
        << QStringList{u"--port"_s, u"2=chiller.map"_s, u"chiller.map"_s} << 0
        << QStringList{u"COM2=2 19200: chiller@1"_s} << saved({u"chiller.map"_s})
        << QStringList{};
    QTest::newRow("refused: two maps, one device name")
        << QStringList{u"a/boiler.map"_s, u"b/boiler.map"_s} << 1 << QStringList{} << QString()
        << QStringList{u"plant.qcf: Карты a/boiler.map и b/boiler.map дают устройству одно имя "
                       u"«boiler»: переименуйте одну из них"_s};
    QTest::newRow("refused: two rates given one port")
        << QStringList{u"--port"_s, u"2=boiler.map"_s, u"--port"_s, u"2=chiller.map"_s,
                       u"boiler.map"_s, u"chiller.map"_s}
        << 1 << QStringList{} << QString()
        << QStringList{u"plant.qcf: Карты boiler.map и chiller.map заданы на один порт COM2, но "
                       u"скорости у них разные: «9600» и «19200»"_s};
    QTest::newRow("refused: a port past the last")
        << QStringList{u"--port"_s, u"999=boiler.map"_s, u"boiler.map"_s, u"pumps.map"_s} << 1
        << QStringList{} << QString()
        << QStringList{u"plant.qcf: Для карты boiler.map задан порт 999, а порты COM нумеруются "
                       u"от 1 до 256"_s};
    QTest::newRow("a failing map writes nothing, named as alone")
        << QStringList{u"boiler.map"_s, u"broken.map"_s} << 1 << QStringList{} << QString()
        << QStringList{u"broken.map: 'x00O2' is not a valid integer value"_s,
                       u"Строка 4: var_1=00O2#int#Humidity"_s};
    QTest::newRow("a missing map writes nothing")
        << QStringList{u"boiler.map"_s, u"absent.map"_s} << 1 << QStringList{} << QString()
        << QStringList{u"absent.map: "_s};
    QTest::newRow("--strict: a note refuses the whole plant")
        << QStringList{u"--strict"_s, u"boiler.map"_s, u"chiller.map"_s} << 1 << QStringList{}
        << QString()
        << QStringList{u"chiller.map: "_s + kLaterPortNote.arg(u"chiller"_s).arg(2),
                       u"plant.qcf: конфигурация не записана: замечаний 1, а задан --strict"_s};
}

void TestPlantCommand::plants()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, shape);
    QFETCH(QString, out);
    QFETCH(QStringList, errLines);
    PlantFolder folder;
    const CommandRun run = runMap2qcf(QStringList{u"-o"_s, u"plant.qcf"_s} + arguments,
                                      folder.dir.path());
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, out);
    const QStringList err = run.err.split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : errLines) {
        if (!std::any_of(err.cbegin(), err.cend(),
                         [&](const QString &printed) { return printed.startsWith(line); }))
            QFAIL(qPrintable(u"no line «%1» in:\n%2"_s.arg(line, run.err)));
    }
    if (exitCode != 0)
        QVERIFY(!err.isEmpty());
    if (shape.isEmpty()) {
        QCOMPARE(folder.written(), QStringList());
        return;
    }
    QCOMPARE(folder.written(), QStringList{u"plant.qcf"_s});
    QCOMPARE(shapeOfFile(folder.dir.filePath(u"plant.qcf"_s)), shape);
}

// "-o -": the document alone on stdout, the lines of success on stderr.
void TestPlantCommand::plantToTheStandardOutput()
{
    PlantFolder folder;
    const CommandRun toFile =
        runMap2qcf({u"-o"_s, u"plant.qcf"_s, u"boiler.map"_s, u"pumps.map"_s}, folder.dir.path());
    QCOMPARE(toFile.exitCode, 0);
    const CommandRun run =
        runMap2qcf({u"-o"_s, u"-"_s, u"boiler.map"_s, u"pumps.map"_s}, folder.dir.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.outBytes, fileBytes(folder.dir.filePath(u"plant.qcf"_s)));
    QCOMPARE(run.err, u"boiler.map: конфигурация записана в -\npumps.map: конфигурация записана в -\n"_s);
}

// The plant of boiler, pumps and chiller written, then the engineer's settings made in the
// server (edit: the text of a line in the written file, replaced), then --diff or --update
// with the maps of args. A device pairs with the one of its name wherever it stands, so what was
// set on any device is kept, and the tree is the new plant's.
void TestPlantCommand::comparisons_data()
{
    QTest::addColumn<Edits>("edits");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("report"); // stdout before the lines of written files
    QTest::addColumn<QStringList>("shape"); // of the updated file; empty for --diff

    const QStringList plant{u"boiler.map"_s, u"pumps.map"_s, u"chiller.map"_s};
    const QStringList update{u"-q"_s, u"--update"_s, u"plant.qcf"_s, u"-o"_s, u"new.qcf"_s};
    const QStringList diff{u"--diff"_s, u"plant.qcf"_s, u"--verbose"_s};
    const QStringList plantShape{u"COM1=1 9600: boiler@1 pumps@2"_s,
                                 u"COM2=2 19200: chiller@1"_s};
    // A coefficient of the second device's tag, and the second bus's port, set in the server.
    const Edits tagSetting{{u"<Property value = \"1.0\" name = \"KoffA\"  />"_s,
                            u"<Property value = \"2.5\" name = \"KoffA\"  />"_s}};
    const Edits portSetting{{u"<Property value = \"2\" name = \"COMPort\"  />"_s,
                             u"<Property value = \"5\" name = \"COMPort\"  />"_s}};
    const QString kept = u"= pumps/Group1/Pump  KoffA 2.5 (сохранено)\n"_s;

    QTest::newRow("a plant compared with itself")
        << Edits{} << diff + plant << 0 << u"изменений: 0 (+0 -0 ~0), сохранено: 0\n"_s
        << QStringList{};
    QTest::newRow("--diff: what was set on the second device is kept")
        << tagSetting << diff + plant << 0
        << kept + u"изменений: 0 (+0 -0 ~0), сохранено: 1\n"_s << QStringList{};
    QTest::newRow("--update keeps what was set on the second device")
        << tagSetting << update + plant << 0
        << kept + u"изменений: 0 (+0 -0 ~0), сохранено: 1\n"_s << plantShape;
    QTest::newRow("--update: a plant's port is the conversion's, not kept")
        << portSetting << update + plant << 0
        << u"~ COM2  COMPort 5 -> 2\nизменений: 1 (+0 -0 ~1), сохранено: 0\n"_s << plantShape;
    QTest::newRow("--update: maps in another order, other lines; each device keeps its own")
        << tagSetting << update + QStringList{u"chiller.map"_s, u"pumps.map"_s, u"boiler.map"_s}
        << 0
        << u"~ COM1  COMSpeed 9600 -> 19200\n~ COM2  COMSpeed 19200 -> 9600\n"_s + kept
               + u"изменений: 2 (+0 -0 ~2), сохранено: 1\n"_s
        << QStringList{u"COM1=1 19200: chiller@1"_s, u"COM2=2 9600: pumps@2 boiler@1"_s};
    QTest::newRow("--update: a map left out takes its device and its line")
        << tagSetting << update + QStringList{u"boiler.map"_s, u"pumps.map"_s} << 0
        << u"- COM2\n- chiller\n- chiller/Group1\n- chiller/Group1/T_chilled\n"_s + kept
               + u"изменений: 4 (+0 -4 ~0), сохранено: 1\n"
                 u"удалено групп и тегов: 2; без прежней карты (--old-map) не отличить "
                 u"удалённые из карты от добавленных в сервере\n"_s
        << QStringList{u"COM1=1 9600: boiler@1 pumps@2"_s};
    QTest::newRow("--update: --port moves a device, which keeps its settings")
        << tagSetting << update + QStringList{u"--port"_s, u"3=pumps.map"_s} + plant << 0
        << u"+ COM3\n"_s + kept + u"изменений: 1 (+1 -0 ~0), сохранено: 1\n"_s
        << QStringList{u"COM1=1 9600: boiler@1"_s, u"COM2=2 19200: chiller@1"_s,
                       u"COM3=3 9600: pumps@2"_s};
}

void TestPlantCommand::comparisons()
{
    QFETCH(Edits, edits);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, report);
    QFETCH(QStringList, shape);
    PlantFolder folder;
    // The last of its lines: of pumps' tag, of the second bus.
    QVERIFY(writeEditedPlant(folder, {u"boiler.map"_s, u"pumps.map"_s, u"chiller.map"_s}, edits,
                             [](const QString &line) {
                                 return line.contains(u"KoffA"_s) ? u"Pump"_s : u"COM2"_s;
                             }));
    const CommandRun run = runMap2qcf(arguments, folder.dir.path());
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.out.startsWith(report), qPrintable(run.out));
    if (shape.isEmpty()) {
        QCOMPARE(run.out, report);
        return;
    }
    const QString updated = folder.dir.filePath(u"new.qcf"_s);
    QCOMPARE(shapeOfFile(updated), shape);
    // What an update kept, a preview of the same finds already there.
    QCOMPARE(runMap2qcf(QStringList{u"--diff"_s, u"new.qcf"_s} + arguments.mid(5),
                        folder.dir.path())
                 .exitCode,
             0);
}

// One map's bus is COM1 whatever the map says: the port set in the server is the engineer's,
// and an update keeps it (a plant's is the conversion's: comparisons above).
void TestPlantCommand::oneMapKeepsThePortSetInTheServer()
{
    PlantFolder folder;
    QCOMPARE(runMap2qcf({u"-q"_s, u"-o"_s, u"one.qcf"_s, u"boiler.map"_s}, folder.dir.path())
                 .exitCode,
             0);
    const QString written = folder.dir.filePath(u"one.qcf"_s);
    const QByteArray bytes = fileBytes(written);
    QByteArray edited = bytes;
    edited.replace("<Property value = \"1\" name = \"COMPort\"  />",
                   "<Property value = \"3\" name = \"COMPort\"  />");
    QVERIFY(edited != bytes);
    writeFileBytes(written, edited);
    const CommandRun run = runMap2qcf(
        {u"-q"_s, u"--update"_s, u"one.qcf"_s, u"-o"_s, u"new.qcf"_s, u"boiler.map"_s},
        folder.dir.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.startsWith(u"= COM1  COMPort 3 (сохранено)\n"_s), qPrintable(run.out));
    QCOMPARE(fileBytes(folder.dir.filePath(u"new.qcf"_s)), edited);
}

// Two devices with the same group and tag: a setting made on the second's stays with it when
// the maps are given the other way round (a tag pairs only within its device).
void TestPlantCommand::sameTagsOnTwoDevicesStayWithTheirDevice()
{
    PlantFolder folder;
    QCOMPARE(runMap2qcf({u"-q"_s, u"-o"_s, u"plant.qcf"_s, u"pump1.map"_s, u"pump2.map"_s},
                        folder.dir.path())
                 .exitCode,
             0);
    const QString written = folder.dir.filePath(u"plant.qcf"_s);
    const QString koff = u"<Property value = \"1.0\" name = \"KoffA\"  />"_s;
    const QString set = u"<Property value = \"2.5\" name = \"KoffA\"  />"_s;
    const QString second = u"\"pump2\" name = \"NameInTree\""_s;
    QString text = Cp1251::decode(fileBytes(written));
    const qsizetype at = text.indexOf(koff, text.indexOf(second));
    QVERIFY(at > 0);
    writeFileBytes(written, Cp1251::encode(text.replace(at, koff.size(), set)));

    const CommandRun run = runMap2qcf({u"-q"_s, u"--update"_s, u"plant.qcf"_s, u"-o"_s,
                                       u"new.qcf"_s, u"pump2.map"_s, u"pump1.map"_s},
                                      folder.dir.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.startsWith(u"= pump2/Group1/Pump  KoffA 2.5 (сохранено)\n"
                                u"изменений: 0 (+0 -0 ~0), сохранено: 1\n"_s),
             qPrintable(run.out));
    const QString updated = Cp1251::decode(fileBytes(folder.dir.filePath(u"new.qcf"_s)));
    const qsizetype pump2 = updated.indexOf(second);
    const qsizetype pump1 = updated.indexOf(u"\"pump1\" name = \"NameInTree\""_s);
    QVERIFY(pump2 > 0 && pump1 > pump2); // pump2 first now
    QCOMPARE(updated.indexOf(set), updated.indexOf(set, pump2));
    QVERIFY(updated.indexOf(set) < pump1);
    QCOMPARE(updated.count(set), 1);
}

// The plant of boiler and pumps written from the previous maps (prev/, the maps as they were
// then), the engineer's settings made in the server (edits, in the lines of pumps' tag), the
// maps changed since (changedMaps), then --diff or --update with ARGUMENTS in the folder. With
// the previous maps (--old-map, one per controller it had) the comparison is three-way: a value
// the server changed is kept where the two-way one takes the map's back, and a value the map
// changed since is the map's, marked so.
void TestPlantCommand::threeWayComparisons_data()
{
    QTest::addColumn<Edits>("edits");
    QTest::addColumn<Maps>("changedMaps");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("report"); // stdout before the lines of written files
    QTest::addColumn<QString>("errStart"); // empty: no failure

    const QStringList plant{u"boiler.map"_s, u"pumps.map"_s};
    const QStringList previous{u"--old-map"_s, u"prev/boiler.map"_s, u"--old-map"_s,
                               u"prev/pumps.map"_s};
    const QStringList diff{u"--diff"_s, u"plant.qcf"_s, u"--verbose"_s};
    const QStringList update{u"-q"_s, u"--update"_s, u"plant.qcf"_s, u"-o"_s, u"new.qcf"_s};
    const Edits accessSetting{{u"<Property value = \"ReadOnly\" name = \"Access\"  />"_s,
                               u"<Property value = \"ReadWrite\" name = \"Access\"  />"_s}};
    const Maps registerMoved{{u"pumps.map"_s, "Baudrate=9600\nAddress=2\nPeriod=1000\n[Request1]\n"
                                              "Direction=read\nType=bit\nvar_1=0002#bool#Pump\n"}};
    const QString kept = u"= pumps/Group1/Pump  Access ReadWrite (сохранено)\n"
                         u"изменений: 0 (+0 -0 ~0), сохранено: 1\n"_s;
    // The tag's register set in the server (0x0003) and moved by the map (0x0002) since.
    const Edits accessAndRegister =
        accessSetting
        + Edits{{u"<Property value = \"1\" name = \"Address\"  />"_s,
                 u"<Property value = \"3\" name = \"Address\"  />"_s}};
    const QString mapWins =
        u"~ pumps/Group1/Pump  Address 0x0003 (3) -> 0x0002 (2) (изменено в карте)\n"
        u"= pumps/Group1/Pump  Access ReadWrite (сохранено)\n"
        u"изменений: 1 (+0 -0 ~1), сохранено: 1\n"_s;

    QTest::newRow("a plant compared three-way with itself")
        << Edits{} << Maps{} << diff + previous + plant << 0
        << u"изменений: 0 (+0 -0 ~0), сохранено: 0\n"_s << QString();
    QTest::newRow("two-way: a setting made in the server goes back to the map's")
        << accessSetting << Maps{} << diff + plant << 1
        << u"~ pumps/Group1/Pump  Access ReadWrite -> ReadOnly\n"
           u"изменений: 1 (+0 -0 ~1), сохранено: 0\n"_s
        << QString();
    QTest::newRow("three-way: a setting made in the server on the second device is kept")
        << accessSetting << Maps{} << diff + previous + plant << 0 << kept << QString();
    QTest::newRow("three-way --update keeps it")
        << accessSetting << Maps{} << update + previous + plant << 0 << kept << QString();
    QTest::newRow("three-way: a value set in the server that the map changed since is the map's")
        << accessAndRegister << registerMoved << diff + previous + plant << 1 << mapWins
        << QString();
    QTest::newRow("three-way --update writes the map's value, keeps the server's other")
        << accessAndRegister << registerMoved << update + previous + plant << 0 << mapWins
        << QString();
    QTest::newRow("one previous map for a plant of two: its device pairs by name")
        << accessSetting << Maps{}
        << diff + QStringList{u"--old-map"_s, u"prev/pumps.map"_s} + plant << 0 << kept
        << QString();
    QTest::newRow("a previous plant refused")
        << Edits{} << Maps{}
        << update + QStringList{u"--old-map"_s, u"a/boiler.map"_s, u"--old-map"_s,
                                u"b/boiler.map"_s} + plant
        << 2 << QString()
        << u"--old-map: Карты a/boiler.map и b/boiler.map дают устройству одно имя «boiler»: "
           u"переименуйте одну из них\n"_s;
    QTest::newRow("a previous map missing")
        << Edits{} << Maps{}
        << diff + QStringList{u"--old-map"_s, u"prev/boiler.map"_s, u"--old-map"_s,
                              u"prev/absent.map"_s} + plant
        << 2 << QString() << u"prev/absent.map: "_s;
}

void TestPlantCommand::threeWayComparisons()
{
    QFETCH(Edits, edits);
    QFETCH(Maps, changedMaps);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, report);
    QFETCH(QString, errStart);
    PlantFolder folder;
    QVERIFY(QDir(folder.dir.path()).mkpath(u"prev"_s));
    for (const QString &map : {u"boiler.map"_s, u"pumps.map"_s})
        QVERIFY(QFile::copy(folder.dir.filePath(map), folder.dir.filePath(u"prev/"_s + map)));
    QVERIFY(writeEditedPlant(folder, {u"prev/boiler.map"_s, u"prev/pumps.map"_s}, edits,
                             [](const QString &) { return u"Pump"_s; }));
    for (const auto &[map, bytes] : changedMaps)
        writeFileBytes(folder.dir.filePath(map), bytes);

    const CommandRun run = runMap2qcf(arguments, folder.dir.path());
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.out.startsWith(report), qPrintable(run.out));
    QVERIFY2(run.err.startsWith(errStart), qPrintable(run.err));
    if (!errStart.isEmpty() || arguments.first() == u"--diff"_s) {
        QCOMPARE(run.out, report);
        QVERIFY(!QFile::exists(folder.dir.filePath(u"new.qcf"_s)));
        return;
    }
    // What the update kept and took from the map, a three-way preview of it finds there.
    QCOMPARE(runMap2qcf(QStringList{u"--diff"_s, u"new.qcf"_s} + arguments.mid(5),
                        folder.dir.path())
                 .exitCode,
             0);
}

void TestPlantCommand::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("--port naming a map not given")
        << QStringList{u"-o"_s, u"p.qcf"_s, u"--port"_s, u"2=chiller.map"_s, u"boiler.map"_s,
                       u"pumps.map"_s}
        << u"--port 2=chiller.map: карты «chiller.map» нет среди карт (MAP)"_s;
    QTest::newRow("--port without -o")
        << QStringList{u"--port"_s, u"2=boiler.map"_s, u"boiler.map"_s, u"pumps.map"_s}
        << u"--port допускается только с -o: все карты в одну конфигурацию"_s;
    QTest::newRow("--port without a number")
        << QStringList{u"-o"_s, u"p.qcf"_s, u"--port"_s, u"boiler.map"_s, u"boiler.map"_s}
        << u"для --port нужен номер порта от 1 и карта: N=MAP («boiler.map»)"_s;
    QTest::newRow("--port 0")
        << QStringList{u"-o"_s, u"p.qcf"_s, u"--port"_s, u"0=boiler.map"_s, u"boiler.map"_s}
        << u"для --port нужен номер порта от 1 и карта: N=MAP («0=boiler.map»)"_s;
    QTest::newRow("--port twice for a map")
        << QStringList{u"-o"_s, u"p.qcf"_s, u"--port"_s, u"2=boiler.map"_s, u"--port"_s,
                       u"3=boiler.map"_s, u"boiler.map"_s}
        << u"для карты «boiler.map» --port указан больше одного раза"_s;
    QTest::newRow("--port without its value")
        << QStringList{u"-o"_s, u"p.qcf"_s, u"boiler.map"_s, u"--port"_s}
        << u"после «--port» нужно указать порт и карту: N=MAP"_s;
    QTest::newRow("the standard input in a plant")
        << QStringList{u"-o"_s, u"p.qcf"_s, u"boiler.map"_s, u"-"_s}
        << u"в конфигурации из нескольких карт или с --port карта со стандартного ввода («-») "
           u"не допускается: укажите файл карты"_s;
    QTest::newRow("--update of a plant without -o")
        << QStringList{u"--update"_s, u"p.qcf"_s, u"boiler.map"_s, u"pumps.map"_s}
        << u"для --update из нескольких карт или с --port нужен -o"_s;
    QTest::newRow("--port of --update naming a map not given")
        << QStringList{u"--update"_s, u"p.qcf"_s, u"-o"_s, u"p.qcf"_s, u"--port"_s,
                       u"2=fan.map"_s, u"boiler.map"_s}
        << u"--port 2=fan.map: карты «fan.map» нет среди карт (MAP)"_s;
    QTest::newRow("several --old-map with one map: no plant")
        << QStringList{u"--update"_s, u"p.qcf"_s, u"-o"_s, u"q.qcf"_s, u"--old-map"_s,
                       u"boiler.map"_s, u"--old-map"_s, u"pumps.map"_s, u"boiler.map"_s}
        << u"параметр --old-map указан больше одного раза"_s;
    QTest::newRow("--diff of a plant with a configuration among its maps")
        << QStringList{u"--diff"_s, u"p.qcf"_s, u"boiler.map"_s, u"q.qcf"_s}
        << u"для --diff нужна ровно одна карта (MAP)"_s;
    QTest::newRow("the standard input in a plant's --diff")
        << QStringList{u"--diff"_s, u"p.qcf"_s, u"boiler.map"_s, u"-"_s}
        << u"в конфигурации из нескольких карт или с --port карта со стандартного ввода («-») "
           u"не допускается: укажите файл карты"_s;
}

void TestPlantCommand::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    PlantFolder folder;
    const CommandRun run = runMap2qcf(arguments, folder.dir.path());
    QCOMPARE(run.exitCode, int(ExitUsage));
    QCOMPARE(run.err, u"map2qcf: "_s + error + u"\nСправка: map2qcf --help\n"_s);
    QCOMPARE(folder.written(), QStringList());
}

QTEST_GUILESS_MAIN(TestPlantCommand)
#include "tst_plantcommand.moc"
