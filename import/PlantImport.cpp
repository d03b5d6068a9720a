/*
 * Builds one configuration tree from a list of maps in four steps: name the controllers, read the
 * maps, choose ports, then create buses, devices and what hangs below them. The tree is touched
 * only in the last step, so a failure in an earlier one leaves it as it was. Maps, controllers,
 * pending maps and placements are parallel vectors joined by index, so none may be reordered or
 * filtered on its own. Port choice relies on the baud rates and addresses taken during reading.
 */
#include "import/PlantImport.h"

#include "import/MapImport.h"
#include "import/PlantLines.h"
#include "model/ConfigTree.h"
#include "model/Errors.h"

#include <QFileInfo>
#include <QHash>

#include <map>

namespace {

// Runs work for the map at index; a failure of it names that map.
template <typename Work>
void forMap(const std::vector<PlantMap> &maps, qsizetype index, Work &&work)
{
    try {
        work();
    } catch (const Error &failure) {
        // Only Error is wrapped; std::bad_alloc passes through as it is.
        throw PlantMapError(index, maps[size_t(index)].path, failure);
    }
}

// A single map without a fixed port keeps the device name a load of it alone gives, so its
// configuration is that load's, byte for byte.
bool isSingleMap(const std::vector<PlantMap> &maps)
{
    return maps.size() == 1 && maps.front().fixedPort == 0;
}

// The controllers with their maps and device names; two maps of one name are refused before
// anything is read.
std::vector<PlantController> namedControllers(const std::vector<PlantMap> &maps)
{
    if (maps.empty())
        throw PlantError::noMaps();
    // Sized once and not grown afterwards, because readMaps hands out addresses of the notes
    // inside these elements.
    std::vector<PlantController> controllers(maps.size());
    QHash<QString, qsizetype> mapByName;
    for (qsizetype i = 0; i < qsizetype(maps.size()); ++i) {
        PlantController &c = controllers[size_t(i)];
        c.map = maps[size_t(i)].path;
        c.name = isSingleMap(maps) ? kSingleMapDevice.toString() : PlantDeviceName(c.map);
        // Folders do not count and case does: "a/pump.map" and "b/pump.map" both give "pump" and
        // are refused, while "Pump.map" beside "pump.map" passes.
        const auto named = mapByName.constFind(c.name);
        if (named != mapByName.cend())
            throw PlantError::sameDeviceName(c.name, maps[size_t(*named)].path, c.map);
        mapByName.insert(c.name, i);
    }
    return controllers;
}

PendingMap readMap(const PlantMap &map, ConversionNotes *notes)
{
    if (map.stream)
        return PendingMap::read(*map.stream, map.path, notes);
    return PendingMap::read(map.path, notes);
}

// Every map read, its header values taken into its controller; notes go into the controllers,
// which must stay where they are while the maps are converted.
std::vector<PendingMap> readMaps(const std::vector<PlantMap> &maps,
                                 std::vector<PlantController> &controllers, PlantNotes notes)
{
    std::vector<PendingMap> pending;
    pending.reserve(maps.size());
    for (qsizetype i = 0; i < qsizetype(maps.size()); ++i) {
        PlantController &c = controllers[size_t(i)];
        forMap(maps, i, [&] {
            pending.push_back(
                readMap(maps[size_t(i)], notes == PlantNotes::Keep ? &c.notes : nullptr));
        });
        // Reached only when the read succeeded, so back() is the map of this index.
        c.baudRate = pending.back().baudRate();
        c.address = pending.back().deviceAddress();
    }
    return pending;
}

std::vector<PlantLines::Placement> placeOnLines(const std::vector<PlantMap> &maps,
                                                const std::vector<PlantController> &controllers)
{
    std::vector<PlantLines::Controller> choices;
    for (size_t i = 0; i < maps.size(); ++i) {
        const PlantController &c = controllers[i];
        // Pushed in map order, so the index in PassedOver::by also finds the controller in the
        // controllers vector.
        choices.push_back({c.map, c.baudRate, c.address, maps[i].fixedPort});
    }
    return PlantLines::assign(choices);
}

// One bus per port in use, in the order of their numbers.
std::map<int, ConfigNode *> addBuses(ConfigTree &tree, ConfigNode *server,
                                     const std::vector<PlantLines::Placement> &placements)
{
    std::map<int, ConfigNode *> buses;
    // The keys are gathered first so that repeats collapse and the buses are made in ascending
    // order: ports 2, 1, 2 give COM1, then COM2.
    for (const PlantLines::Placement &placement : placements)
        buses.emplace(placement.port, nullptr);
    for (auto &[port, bus] : buses)
        bus = AddSerialBus(tree, server, port);
    return buses;
}

QString passedOverText(const PlantLines::PassedOver &passed, const PlantController &c,
                       const std::vector<PlantController> &controllers)
{
    const PlantController &other = controllers[size_t(passed.by)];
    // The list holds real clashes only, so anything but OtherRate is SameAddress. A controller
    // differing in rate is reported for its rate, whatever its address.
    if (passed.clash == PlantLines::Clash::OtherRate)
        return NoteText::portHasOtherRate(passed.port, other.name, other.baudRate, c.baudRate);
    return NoteText::portHasSameAddress(passed.port, other.name, c.address);
}

// Three maps with one rate and one address and no fixed port go on COM1, COM2 and COM3; the third
// one's note then gives two reasons, one for COM1 and one for COM2.
void noteLaterPort(PlantController &c, const PlantLines::Placement &placement,
                   const std::vector<PlantController> &controllers)
{
    // Empty for a controller on COM1 and for one with a fixed port, so neither gets a note.
    if (placement.passedOver.empty())
        return;
    c.notes.add(NoteKind::LaterPort, 0, c.device, [&] {
        QStringList passedOver;
        for (const PlantLines::PassedOver &passed : placement.passedOver)
            passedOver.append(passedOverText(passed, c, controllers));
        return NoteText::laterPort(c.name, placement.port, passedOver);
    });
}

void buildPlant(ConfigTree &tree, const std::vector<PlantMap> &maps,
                std::vector<PendingMap> &pending, std::vector<PlantController> &controllers,
                const std::vector<PlantLines::Placement> &placements, PlantNotes notes)
{
    // Lives until the function is left, also when a conversion throws.
    TreeUpdateBracket bracket(tree);
    const std::map<int, ConfigNode *> buses = addBuses(tree, StartNewTree(tree), placements);
    for (qsizetype i = 0; i < qsizetype(maps.size()); ++i) {
        PlantController &c = controllers[size_t(i)];
        c.port = placements[size_t(i)].port;
        // Cannot miss: the buses were made from these same placements.
        ConfigNode *bus = buses.at(c.port);
        ConfigNode *device = AddModbusDevice(tree, bus, c.name);
        // Set before noteLaterPort, which attaches its note to this device.
        c.device = device;
        if (notes == PlantNotes::Keep)
            noteLaterPort(c, placements[size_t(i)], controllers);
        forMap(maps, i, [&] { pending[size_t(i)].convertBelow(tree, bus, device); });
    }
}

} // namespace

std::vector<PlantController> LoadPlant(const std::vector<PlantMap> &maps, ConfigTree &tree,
                                       PlantNotes notes)
{
    std::vector<PlantController> controllers = namedControllers(maps);
    std::vector<PendingMap> pending = readMaps(maps, controllers, notes);
    const std::vector<PlantLines::Placement> placements = placeOnLines(maps, controllers);
    buildPlant(tree, maps, pending, controllers, placements, notes);
    return controllers;
}

void LoadPreviousPlant(std::vector<PlantMap> maps, ConfigTree &tree)
{
    // The fixed port also makes isSingleMap false inside LoadPlant, and that is what names the
    // device after its map.
    if (isSingleMap(maps))
        maps.front().fixedPort = 1; // where the only controller goes anyway
    LoadPlant(maps, tree, PlantNotes::Skip);
}

QString PlantDeviceName(const QString &mapPath)
{
    const QFileInfo file(mapPath);
    // A name that is all extension (".map") keeps it: a device needs a name.
    const QString name = file.completeBaseName();
    // "pump.v2.map" gives "pump.v2", as only the last extension is dropped; ".map" stays ".map".
    return name.isEmpty() ? file.fileName() : name;
}

ConversionNotes PlantNotesInOne(const std::vector<PlantController> &controllers)
{
    if (controllers.size() == 1)
        return controllers.front().notes;
    ConversionNotes notes;
    // File names suffice to tell the maps of a loaded plant apart, since two equal ones would give
    // equal device names, which namedControllers refuses.
    for (const PlantController &c : controllers)
        notes.append(c.notes, QFileInfo(c.map).fileName());
    return notes;
}
