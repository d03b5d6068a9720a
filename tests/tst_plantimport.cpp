// A plant: several maps in one configuration. Which line each controller goes on, what the
// buses and devices carry, that each device's subtree is written as its map alone writes it,
// the notes of each map, and the plants that are refused.
#include "ConfigTreeFixture.h"
#include "DocumentCheck.h"
#include "TestSupport.h"
#include "WrittenBytes.h"
#include "export/ConfigWriter.h"
#include "format/Cp1251.h"
#include "format/FileFormat.h"
#include "import/MapImport.h"
#include "import/PlantImport.h"
#include "model/ConfigTree.h"
#include "model/Errors.h"
#include "model/Templates.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Small maps of four controllers: boiler and pumps share a line (9600, addresses 1 and 2);
// chiller runs at another rate; fan has boiler's address, written with a leading zero. Each
// repeats a tag name, so each numbers its own renamings from 1.
const QList<std::pair<QString, QByteArray>> kMaps = {
    {u"boiler.map"_s, "Baudrate=9600\nAddress=1\nPeriod=500\n[Request1]\nDirection=read\n"
                      "Type=reg\nvar_1=0010#int#T_boiler#Boiler water\nvar_2=0011#int#T_boiler\n"
                      "[Request2]\nDirection=write\nType=bit\nvar_3=0020#bool#Burner\n"},
    {u"pumps.map"_s, "Baudrate=9600\nAddress=2\nPeriod=1000\n[Request1]\nDirection=read\n"
                     "Type=bit\nvar_1=0001#bool#Pump\nvar_2=0002#bool#Pump#Second pump\n"},
    {u"chiller.map"_s, "Baudrate=19200\nAddress=1\nPeriod=2000\n[Request1]\nType=reg\n"
                       "var_1=0100#real#T_chilled\nvar_2=0102#real#T_chilled\n"},
    {u"fan.map"_s, "Baudrate=9600\nAddress=01\nPeriod=250\n[Request1]\nDirection=write\n"
                   "Type=reg\nvar_1=0005#int#Speed\nvar_2=0006#int#Speed\n"},
    {u"broken.map"_s, "Baudrate=9600\nAddress=7\n[Request1]\nvar_1=00O2#int#Humidity\n"},
    {u"a/boiler.map"_s, "Baudrate=9600\nAddress=3\n"},
    {u"b/boiler.map"_s, "Baudrate=9600\nAddress=4\n"},
};

// The maps in a folder of their own; a plant names them by their paths in it.
class MapFolder
{
public:
    // The temporary folder is made first, as the member m_dir, then each map is written to it byte
    // for byte. A new entry in kMaps is thus enough to make a map usable by name in the rows
    // below.
    MapFolder()
    {
        for (const auto &[name, bytes] : kMaps) {
            // "a/boiler.map" needs its subfolder before the file can be written. For a plain
            // "fan.map" the path is ".", which is there already.
            QDir(m_dir.path()).mkpath(QFileInfo(name).path());
            writeFileBytes(path(name), bytes);
        }
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // A message without the folder, its paths read as the names of the maps.
    QString withoutFolder(QString message) const
    {
        // message is taken by value, so the caller's text stays whole. The slash goes with the
        // folder, which turns "<folder>/a/boiler.map" into "a/boiler.map" wherever it stands in
        // the text.
        return message.replace(m_dir.path() + u'/', QString());
    }

    // "name" or "name@N" for a map on the fixed port N.
    std::vector<PlantMap> plant(const QStringList &maps) const
    {
        // "pumps.map@3" splits into "pumps.map" and "3" and gets port 3; "pumps.map" alone gets 0,
        // which means no fixed port. The nullptr says that the map is read from its path, not from
        // an open device. toInt() keeps a sign, so "@-1" reaches LoadPlant as -1.
        std::vector<PlantMap> plant;
        for (const QString &map : maps) {
            const QStringList parts = map.split(u'@');
            plant.push_back({path(parts[0]), nullptr, parts.size() > 1 ? parts[1].toInt() : 0});
        }
        return plant;
    }

private:
    // The folder is deleted with this object, so a MapFolder has to live as long as its maps may
    // be read. plants() reads them a second time after LoadPlant, through deviceWrittenAlone().
    QTemporaryDir m_dir;
};

// Gives "Address=1, ReadingInterval=500" in the order of names. A property without a value still
// shows, as "ReadingInterval=", so a lost value can't pass for a property nobody asked about.
QString valuesOf(const ConfigNode *node, const QList<QStringView> &names)
{
    QStringList values;
    for (QStringView name : names)
        values.append(name.toString() + u'=' + node->Data.Values(name.toString()));
    return values.join(u", ");
}

// "COM2 (COMPort=2, COMSpeed=19200): chiller (Address=1, ReadingInterval=2000), ..." a bus.
QStringList shapeOf(const ConfigTree &tree)
{
    // Only the first top-level node is read, and it has to exist. The text holds buses and devices
    // in tree order, so a comparison also checks their order.
    QStringList buses;
    for (const ConfigNode *bus : tree.topLevelNode(0)->children()) {
        QStringList devices;
        for (const ConfigNode *device : bus->children()) {
            // Both places are filled by one arg() call. With chained calls, a "%2" inside a
            // device's name would be taken for a place to fill.
            devices.append(u"%1 (%2)"_s.arg(
                device->Text(),
                valuesOf(device, {FileFormat::kAddress, FileFormat::kReadingInterval})));
        }
        buses.append(u"%1 (%2): %3"_s.arg(
            bus->Text(), valuesOf(bus, {FileFormat::kComPort, FileFormat::kComSpeed}),
            devices.join(u", ")));
    }
    return buses;
}

// The Element blocks of the nodes depth levels down (a device is 2), in document order.
QList<QStringList> elementBlocks(const StringList &document, int depth)
{
    // The whole line is compared, tabs included. Elements nested deeper have more tabs and so
    // neither start nor end a block; they are gathered as part of the one around them.
    const QString start = QString(depth, u'\t') + u"<Element>"_s;
    const QString end = QString(depth, u'\t') + u"</Element>"_s;
    QList<QStringList> blocks;
    bool inside = false;
    for (const QString &line : document.lines()) {
        // The order of the three tests matters: inside is set before the line is appended and
        // cleared after it, so a block holds both its opening and its closing line. It also means
        // that blocks.last() is reached only once a block has been added.
        if (line == start) {
            inside = true;
            blocks.append(QStringList());
        }
        if (inside)
            blocks.last().append(line);
        if (line == end)
            inside = false;
    }
    return blocks;
}

// Every line ends in CR LF, the last one too. Both sides of a comparison go through here, so they
// differ only where the lines themselves do.
QByteArray writtenLines(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes.append(Cp1251::encode(line)).append("\r\n");
    return bytes;
}

// The device's Element block as the map alone writes it, with the device named name.
QByteArray deviceWrittenAlone(const QString &mapPath, const QString &name)
{
    // A fresh tree keeps the reference free of the plant: the map is loaded by LoadMapFile, not
    // LoadPlant, and the single device of that document is cut out.
    ConfigTree tree;
    LoadMapFile(mapPath, tree);
    const QList<QStringList> blocks = elementBlocks(BuildConfigDocument(tree), 2);
    // Returned in place of a block, this text equals no written device, so the caller's QCOMPARE
    // fails and shows it. It also keeps first() off an empty list.
    if (blocks.size() != 1)
        return "<not one device>";
    QStringList block = blocks.first();
    // A map loaded alone names its device kSingleMapDevice, and two of the device's properties
    // carry that name. The full property line is replaced, not the bare name, so the same word in
    // another property stays as it is. The indent is 3 because a device's properties are one level
    // below its Element at 2.
    for (QStringView property : {FileFormat::kNameInTree, FileFormat::kComment}) {
        block.replaceInStrings(propertyLine(3, kSingleMapDevice.toString(), property.toString()),
                               propertyLine(3, name, property.toString()));
    }
    return writtenLines(block);
}

// The devices in the order the document writes them: bus by bus.
std::vector<const ConfigNode *> devicesInTreeOrder(const ConfigTree &tree)
{
    // This order can differ from that of the maps. For boiler, chiller, pumps the plant has them
    // as given, while the tree has boiler and pumps on COM1 before chiller on COM2.
    std::vector<const ConfigNode *> devices;
    for (const ConfigNode *bus : tree.topLevelNode(0)->children()) {
        for (const ConfigNode *device : bus->children())
            devices.push_back(device);
    }
    return devices;
}

// Found by the node's address, not by name, so the device pointers must belong to the tree that
// this plant was loaded into. The result points into plant and is valid while that vector is
// unchanged; null means no controller claims the device.
const PlantController *controllerOf(const std::vector<PlantController> &plant,
                                    const ConfigNode *device)
{
    for (const PlantController &c : plant) {
        if (c.device == device)
            return &c;
    }
    return nullptr;
}

// "chiller: text" for every note about the controller's line.
QStringList laterPortNotes(const std::vector<PlantController> &plant)
{
    // The notes come in the order of the plant, and the controller's name in front shows which one
    // keeps the note. A note stored with the wrong controller therefore fails the comparison even
    // if its text is right.
    QStringList notes;
    for (const PlantController &c : plant) {
        for (const ConversionNote &note : c.notes.kept()) {
            if (note.kind == NoteKind::LaterPort)
                notes.append(c.name + u": "_s + note.text);
        }
    }
    return notes;
}

// "line kind" of each note but those about the line, for comparison with a load alone.
QStringList mapNoteKeys(const ConversionNotes &notes)
{
    // A key such as "4 2" is the line in the map and the number of the kind. The text isn't part
    // of it; singleMapIsTheLoadOfThatMap() compares whole texts, where the device has one name in
    // both loads.
    QStringList keys;
    for (const ConversionNote &note : notes.kept()) {
        if (note.kind != NoteKind::LaterPort)
            keys.append(u"%1 %2"_s.arg(note.line).arg(int(note.kind)));
    }
    return keys;
}

// The device's bus, the device or a node below it.
bool isAbout(const ConfigNode *node, const ConfigNode *device)
{
    // The bus is tested before the loop, which changes node as it climbs. A node of a neighbour on
    // the same line climbs past its own device to the bus and the root, never meets device, and
    // gives false.
    if (node == device->parent())
        return true;
    for (; node; node = node->parent()) {
        if (node == device)
            return true;
    }
    return false;
}

// The plant of the example maps of names, in their order.
std::vector<PlantController> loadExamplePlant(const QStringList &names, ConfigTree &tree)
{
    // Only the path is given for each map, so none has a fixed port and LoadPlant chooses every
    // line.
    std::vector<PlantMap> maps;
    for (const QString &name : names)
        maps.push_back({examplePath(name + u".map"_s)});
    return LoadPlant(maps, tree);
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the one
// it is named after, which then runs once per row. Each test builds its own tree and, where it
// needs one, its own folder, so no test depends on another having run.
class TestPlantImport : public QObject
{
    Q_OBJECT

private slots:
    void plants_data();
    void plants();
    void refusedPlants_data();
    void refusedPlants();
    void failedMapIsNamed_data();
    void failedMapIsNamed();
    void mapNotesAreThoseOfTheMapAlone();
    void notesInOneAreNamedByTheirMap();
    void singleMapIsTheLoadOfThatMap();
    void streamedMapIsNamedByItsShownPath();
    void deviceNames_data();
    void deviceNames();
};

// Each row has the maps as MapFolder::plant() reads them, the buses as shapeOf() writes them and
// the notes as laterPortNotes() gathers them. The column names must match those in QFETCH.
void TestPlantImport::plants_data()
{
    QTest::addColumn<QStringList>("maps");
    QTest::addColumn<QStringList>("shape");
    QTest::addColumn<QStringList>("laterPortNotes");

    const QString boiler = u"boiler (Address=1, ReadingInterval=500)"_s;
    const QString pumps = u"pumps (Address=2, ReadingInterval=1000)"_s;
    const QString chiller = u"chiller (Address=1, ReadingInterval=2000)"_s;
    const QString fan = u"fan (Address=01, ReadingInterval=250)"_s;
    const QString com1 = u"COM1 (COMPort=1, COMSpeed=9600): "_s;

    QTest::newRow("one line") << QStringList{u"boiler.map"_s, u"pumps.map"_s}
                              << QStringList{com1 + boiler + u", "_s + pumps} << QStringList{};
    // chiller can't share COM1 at 9600 and opens COM2. pumps, given after it, still goes back to
    // COM1, because the ports are tried from the first: its rate is the same and address 2 is free
    // there.
    QTest::newRow("two rates, devices in the order given")
        << QStringList{u"boiler.map"_s, u"chiller.map"_s, u"pumps.map"_s}
        << QStringList{com1 + boiler + u", "_s + pumps,
                       u"COM2 (COMPort=2, COMSpeed=19200): "_s + chiller}
        << QStringList{u"chiller: Устройство chiller подключено к COM2: на COM1 уже есть boiler "
                       u"со скоростью «9600», а у этой карты «19200»"_s};
    // "01" and "1" count as one address when a line is chosen, yet the device keeps "01" as its
    // map writes it.
    QTest::newRow("one address, written another way")
        << QStringList{u"boiler.map"_s, u"fan.map"_s}
        << QStringList{com1 + boiler, u"COM2 (COMPort=2, COMSpeed=9600): "_s + fan}
        << QStringList{u"fan: Устройство fan подключено к COM2: на COM1 уже есть boiler с тем же "
                       u"адресом устройства «01»"_s};
    // fan is turned away twice for different reasons, by its address on COM1 and by its rate on
    // COM2. Its one note gives a reason for each port passed over, in port order.
    QTest::newRow("passed over two ports")
        << QStringList{u"boiler.map"_s, u"chiller.map"_s, u"fan.map"_s}
        << QStringList{com1 + boiler, u"COM2 (COMPort=2, COMSpeed=19200): "_s + chiller,
                       u"COM3 (COMPort=3, COMSpeed=9600): "_s + fan}
        << QStringList{u"chiller: Устройство chiller подключено к COM2: на COM1 уже есть boiler "
                       u"со скоростью «9600», а у этой карты «19200»"_s,
                       u"fan: Устройство fan подключено к COM3: на COM1 уже есть boiler с тем же "
                       u"адресом устройства «01»; на COM2 уже есть chiller со скоростью «19200», "
                       u"а у этой карты «9600»"_s};
    // pumps would fit on COM1 beside boiler, but a fixed port wins. COM2 is not created to fill
    // the gap, and there is no note, since the port was asked for.
    QTest::newRow("fixed port, none on the ports between")
        << QStringList{u"boiler.map"_s, u"pumps.map@3"_s}
        << QStringList{com1 + boiler, u"COM3 (COMPort=3, COMSpeed=9600): "_s + pumps}
        << QStringList{};
    // boiler comes first in the list, but chiller's fixed port is settled before any free choice.
    // So boiler is the one that moves to COM2 and has the note.
    QTest::newRow("fixed port taken before the others choose")
        << QStringList{u"boiler.map"_s, u"chiller.map@1"_s}
        << QStringList{u"COM1 (COMPort=1, COMSpeed=19200): "_s + chiller,
                       u"COM2 (COMPort=2, COMSpeed=9600): "_s + boiler}
        << QStringList{u"boiler: Устройство boiler подключено к COM2: на COM1 уже есть chiller "
                       u"со скоростью «19200», а у этой карты «9600»"_s};
    // boiler and pumps may share the fixed COM2, having one rate and addresses 1 and 2. fan finds
    // COM1 empty and takes it, so no port is passed over and no note is made.
    QTest::newRow("two fixed on one port, another joins them")
        << QStringList{u"fan.map"_s, u"boiler.map@2"_s, u"pumps.map@2"_s}
        << QStringList{u"COM1 (COMPort=1, COMSpeed=9600): "_s + fan,
                       u"COM2 (COMPort=2, COMSpeed=9600): "_s + boiler + u", "_s + pumps}
        << QStringList{};
    // With a fixed port even a lone map is treated as a plant: its device is called chiller after
    // the file, not kSingleMapDevice.
    QTest::newRow("one map on a fixed port")
        << QStringList{u"chiller.map@4"_s}
        << QStringList{u"COM4 (COMPort=4, COMSpeed=19200): "_s + chiller} << QStringList{};
}

void TestPlantImport::plants()
{
    QFETCH(QStringList, maps);
    QFETCH(QStringList, shape);
    QFETCH(QStringList, laterPortNotes);
    const MapFolder folder;
    ConfigTree tree;
    const std::vector<PlantController> plant = LoadPlant(folder.plant(maps), tree);

    // Checked first because shapeOf() and the loops below read topLevelNode(0) without a test of
    // their own.
    QCOMPARE(tree.topLevelCount(), 1);
    QCOMPARE(tree.topLevelNode(0)->Text(), u"Сервер"_s);
    QCOMPARE(shapeOf(tree), shape);
    // The :: is needed: QFETCH has declared a local list of the same name, which hides the
    // function.
    QCOMPARE(::laterPortNotes(plant), laterPortNotes);
    QCOMPARE(qsizetype(plant.size()), maps.size());
    for (const ConfigNode *bus : tree.topLevelNode(0)->children()) {
        // The rest of the bus is its template's.
        PropertyList expected =
            Templates::TemplateProperties(FileFormat::NodeKind::Bus, bus->Text());
        // Port and speed are copied from the bus itself, so this comparison says nothing about
        // them; shapeOf() has checked them above. What is left must equal the template for a bus
        // of this name.
        for (QStringView name : {FileFormat::kComPort, FileFormat::kComSpeed})
            expected.SetValues(name, bus->Data.Values(name));
        QCOMPARE(linesOf(bus->Data), linesOf(expected));
    }

    const QByteArray written = writtenBytes(tree);
    QCOMPARE(checkConfigDocument(tree, written), QString()); // the stamp of the whole tree too
    const QList<QStringList> blocks = elementBlocks(BuildConfigDocument(tree), 2);
    const std::vector<const ConfigNode *> devices = devicesInTreeOrder(tree);
    // Blocks and devices are paired by index below, which holds only if there are equally many and
    // both run bus by bus.
    QCOMPARE(qsizetype(devices.size()), blocks.size());
    for (size_t i = 0; i < devices.size(); ++i) {
        const PlantController *c = controllerOf(plant, devices[i]);
        QVERIFY(c);
        QCOMPARE(devices[i]->parent()->Text(), u"COM"_s + QString::number(c->port));
        // The plant may change a device's name and nothing else in its subtree. The map is read
        // again from c->map, so folder must still exist here.
        QCOMPARE(writtenLines(blocks[qsizetype(i)]), deviceWrittenAlone(c->map, c->name));
    }
}

// Where two maps clash, the message names just those two, in the order given: pumps, between
// boiler and chiller in the first row, is left out.
void TestPlantImport::refusedPlants_data()
{
    QTest::addColumn<QStringList>("maps");
    QTest::addColumn<QString>("message");

    // A map path stands for the map's full path in the message.
    QTest::newRow("two rates given one port")
        << QStringList{u"boiler.map@2"_s, u"pumps.map"_s, u"chiller.map@2"_s}
        << u"Карты boiler.map и chiller.map заданы на один порт COM2, но скорости у них разные: "
           u"«9600» и «19200»"_s;
    // The addresses are "1" and "01", equal as addresses; the message quotes the spelling of the
    // later map.
    QTest::newRow("one address given one port")
        << QStringList{u"boiler.map@1"_s, u"fan.map@1"_s}
        << u"Карты boiler.map и fan.map заданы на один порт COM1, но адрес устройства у них "
           u"один: «01»"_s;
    // Addresses 3 and 4 at one rate would fit on one line, so the name alone is the reason for the
    // refusal.
    QTest::newRow("one name from two folders")
        << QStringList{u"pumps.map"_s, u"a/boiler.map"_s, u"b/boiler.map"_s}
        << u"Карты a/boiler.map и b/boiler.map дают устройству одно имя «boiler»: переименуйте "
           u"одну из них"_s;
    // A different port doesn't help, since the device name comes from the file name and must be
    // unique in the whole plant.
    QTest::newRow("one map given twice")
        << QStringList{u"pumps.map"_s, u"pumps.map@2"_s}
        << u"Карты pumps.map и pumps.map дают устройству одно имя «pumps»: переименуйте одну из "
           u"них"_s;
    // 256 is the last port allowed, so 257 is the first value above the range.
    QTest::newRow("port past the last")
        << QStringList{u"boiler.map"_s, u"pumps.map@257"_s}
        << u"Для карты pumps.map задан порт 257, а порты COM нумеруются от 1 до 256"_s;
    // The lower side is tried with -1 because 0 is not an error: it stands for a map without a
    // fixed port.
    QTest::newRow("negative port")
        << QStringList{u"boiler.map@-1"_s, u"pumps.map"_s}
        << u"Для карты boiler.map задан порт -1, а порты COM нумеруются от 1 до 256"_s;
}

// A refused plant leaves the tree as it was.
void TestPlantImport::refusedPlants()
{
    QFETCH(QStringList, maps);
    QFETCH(QString, message);
    const MapFolder folder;
    ConfigTree tree;
    // A null parent makes "old" a top-level node. It shows both ways a refusal could harm the
    // tree: nodes added to it, or the old content cleared before the check.
    tree.AddChildObject(nullptr, u"old"_s, PropertyList());

    const auto error = expectThrow<PlantError>([&] { LoadPlant(folder.plant(maps), tree); });
    QVERIFY2(error, "the plant was not refused");
    QCOMPARE(folder.withoutFolder(error->message()), message);
    QCOMPARE(tree.Count(), 1);
    QCOMPARE(tree.topLevelNode(0)->Text(), u"old"_s);
}

void TestPlantImport::failedMapIsNamed_data()
{
    QTest::addColumn<QStringList>("maps");
    QTest::addColumn<int>("failedMap");
    QTest::addColumn<QString>("failure"); // how its description starts

    QTest::newRow("a malformed variable line")
        << QStringList{u"boiler.map"_s, u"broken.map"_s, u"pumps.map"_s} << 1
        << u"'x00O2' is not a valid integer value\nСтрока 4: var_1=00O2#int#Humidity"_s;
    // missing.map isn't in kMaps and is never written. Only the start of the text is given because
    // the rest is the system's wording.
    QTest::newRow("a map that is not there")
        << QStringList{u"boiler.map"_s, u"pumps.map"_s, u"missing.map"_s} << 2
        << u"Не удаётся открыть файл \"missing.map\": "_s; // then the system's reason
}

void TestPlantImport::failedMapIsNamed()
{
    QFETCH(QStringList, maps);
    QFETCH(int, failedMap);
    QFETCH(QString, failure);
    const MapFolder folder;
    ConfigTree tree;
    // Kept in a variable so that the path in the error can be compared with the entry at the index
    // it reports.
    const std::vector<PlantMap> plant = folder.plant(maps);

    const auto error = expectThrow<PlantMapError>([&] { LoadPlant(plant, tree); });
    QVERIFY2(error, "the plant did not fail");
    QCOMPARE(error->mapIndex(), failedMap);
    QCOMPARE(error->map(), plant[size_t(failedMap)].path);
    const QString described = folder.withoutFolder(describeFailure(*error));
    QVERIFY2(described.startsWith(failure), qPrintable(described));
}

// The notes of each map are those its load alone makes, about its own nodes; only the note
// about its line is the plant's. The example maps raise many (notes.map one of each kind).
void TestPlantImport::mapNotesAreThoseOfTheMapAlone()
{
    const QStringList names{u"worked"_s, u"notes"_s, u"controller"_s};
    ConfigTree tree;
    const std::vector<PlantController> plant = loadExamplePlant(names, tree);

    // worked and notes both have address 5 at 19200.
    QCOMPARE(shapeOf(tree),
             QStringList({u"COM1 (COMPort=1, COMSpeed=19200): worked (Address=5, "
                          u"ReadingInterval=500), controller (Address=3, ReadingInterval=1000)"_s,
                          u"COM2 (COMPort=2, COMSpeed=19200): notes (Address=5, "
                          u"ReadingInterval=)"_s}));
    // Each map is loaded again on its own to get its reference notes. A note may have no node; one
    // that has must point at this controller's device, something below it or its bus, never at a
    // neighbour.
    for (const PlantController &c : plant) {
        ConfigTree alone;
        ConversionNotes notes;
        LoadMapFile(c.map, alone, &notes);
        QCOMPARE(mapNoteKeys(c.notes), mapNoteKeys(notes));
        for (const ConversionNote &note : c.notes.kept())
            QVERIFY2(!note.node || isAbout(note.node, c.device), qPrintable(note.text));
    }
    QVERIFY(!plant[1].notes.isEmpty());
}

// One map without a fixed port is written as its load alone writes it, byte for byte.
// In one list, a plant's notes are each controller's in the plant's order, each named by the
// file name of its map; the notes of a plant of one map are that map's, named by none.
void TestPlantImport::notesInOneAreNamedByTheirMap()
{
    const QStringList names{u"worked"_s, u"notes"_s, u"controller"_s};
    ConfigTree tree;
    const std::vector<PlantController> plant = loadExamplePlant(names, tree);
    const ConversionNotes notes = PlantNotesInOne(plant);

    // The expected list is put together by hand from each controller's own notes, so it checks the
    // order, the file name in front and the form for a note with no line, where line is 0 or less:
    // "notes.map: text".
    QStringList expected;
    for (qsizetype i = 0; i < names.size(); ++i) {
        for (const ConversionNote &note : plant[size_t(i)].notes.kept()) {
            const QString where = names[i] + u".map"_s;
            // The note's text goes in last, since a later arg() would also fill any "%1" found
            // inside it.
            expected.append(note.line > 0
                                ? u"%1, строка %2: %3"_s.arg(where).arg(note.line).arg(note.text)
                                : where + u": "_s + note.text);
        }
    }
    QStringList described;
    for (const ConversionNote &note : notes.kept())
        described.append(describeNote(note));
    QCOMPARE(described, expected);
    QVERIFY(described.size() > 2);

    ConfigTree alone;
    const std::vector<PlantController> one = LoadPlant({{examplePath(u"notes.map"_s)}}, alone);
    const ConversionNotes oneNotes = PlantNotesInOne(one);
    QCOMPARE(oneNotes.total(), one[0].notes.total());
    for (const ConversionNote &note : oneNotes.kept())
        QVERIFY(note.map.isEmpty());
}

void TestPlantImport::singleMapIsTheLoadOfThatMap()
{
    const QString map = examplePath(u"notes.map"_s);
    ConfigTree plantTree;
    const std::vector<PlantController> plant = LoadPlant({{map}}, plantTree);
    ConfigTree alone;
    ConversionNotes notes;
    LoadMapFile(map, alone, &notes);

    // Compared with a stored file rather than with the other load, so a change that altered both
    // loads alike would still be noticed.
    QCOMPARE(writtenBytes(plantTree), fileBytes(examplePath(u"notes.expected.qcf"_s)));
    QCOMPARE(plant.size(), size_t(1));
    // Without a fixed port a lone map's device keeps the general name and isn't called "notes"
    // after its file.
    QCOMPARE(plant[0].name, kSingleMapDevice.toString());
    QCOMPARE(plant[0].port, 1);
    QCOMPARE(plant[0].baudRate, u"19200"_s);
    QCOMPARE(plant[0].address, u"5"_s);
    QCOMPARE(plant[0].device->Text(), kSingleMapDevice.toString());
    // Whole descriptions can be compared here because the device has the same name in both loads.
    QStringList plantNotes, aloneNotes;
    for (const ConversionNote &note : plant[0].notes.kept())
        plantNotes.append(describeNote(note));
    for (const ConversionNote &note : notes.kept())
        aloneNotes.append(describeNote(note));
    QCOMPARE(plantNotes, aloneNotes);
}

void TestPlantImport::streamedMapIsNamedByItsShownPath()
{
    const MapFolder folder;
    // The content comes from this open file, while the path given beside it names no file there.
    // The file is opened before LoadPlant and outlives the call.
    QFile pumps(folder.path(u"pumps.map"_s));
    QVERIFY(pumps.open(QIODevice::ReadOnly));
    ConfigTree tree;
    const std::vector<PlantController> plant = LoadPlant(
        {{folder.path(u"boiler.map"_s)}, {u"from/stdin/tank.map"_s, &pumps}}, tree,
        PlantNotes::Skip);

    // The name tank is taken from the shown path, but address 2 and interval 1000 are those of
    // pumps.map, which proves that the device was read.
    QCOMPARE(shapeOf(tree), QStringList{u"COM1 (COMPort=1, COMSpeed=9600): boiler (Address=1, "
                                        u"ReadingInterval=500), tank (Address=2, "
                                        u"ReadingInterval=1000)"_s});
    QCOMPARE(plant[1].map, u"from/stdin/tank.map"_s);
    QVERIFY(plant[0].notes.isEmpty() && plant[1].notes.isEmpty());
}

// The folder goes first, then the last extension in whatever case: "boiler.v2.map" keeps ".v2",
// and ".MAP" is cut like ".map". A file called just ".map" would be left with no name, so it stays
// whole.
void TestPlantImport::deviceNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("folder and extension") << u"plant/boiler.map"_s << u"boiler"_s;
    QTest::newRow("only the last extension") << u"boiler.v2.map"_s << u"boiler.v2"_s;
    QTest::newRow("no extension") << u"boiler"_s << u"boiler"_s;
    QTest::newRow("Cyrillic") << u"/котельная/Котёл 1.MAP"_s << u"Котёл 1"_s;
    QTest::newRow("all extension keeps it") << u"plant/.map"_s << u".map"_s;
}

void TestPlantImport::deviceNames()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(PlantDeviceName(path), name);
}

// The guiless main creates a QCoreApplication, so the test runs without a display. The .moc file
// is included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestPlantImport)
#include "tst_plantimport.moc"
