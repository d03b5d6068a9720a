#include "import/PlantLines.h"

#include "import/MapLine.h"
#include "model/Errors.h"

#include <map>

namespace PlantLines {

namespace {

// A device address as the line knows it: a number without its leading zeros, any other text
// as it stands (two devices without an address both answer to the server's default one).
QStringView addressKey(QStringView address)
{
    if (!MapLine::isDecimalNumber(address))
        return address;
    qsizetype zeros = 0;
    while (zeros + 1 < address.size() && address.at(zeros) == u'0')
        ++zeros;
    return address.sliced(zeros);
}

// The controllers on each port, by index, in the order they were put there.
using Ports = std::map<int, std::vector<qsizetype>>;

// The first controller on port that c cannot share it with, if any.
PassedOver firstClash(const std::vector<Controller> &controllers, const Ports &ports, int port,
                      const Controller &c)
{
    const auto on = ports.find(port);
    if (on == ports.end())
        return {};
    for (qsizetype other : on->second) {
        const Clash clash = clashOf(controllers[size_t(other)], c);
        if (clash != Clash::None)
            return {port, other, clash};
    }
    return {};
}

void refuseSharing(const Controller &first, const Controller &second, int port, Clash clash)
{
    if (clash == Clash::OtherRate)
        throw PlantError::ratesOnOnePort(port, first.map, first.baudRate, second.map,
                                         second.baudRate);
    throw PlantError::addressOnOnePort(port, first.map, second.map, second.address);
}

void placeFixed(const std::vector<Controller> &controllers, qsizetype i, Ports &ports,
                Placement &placement)
{
    const Controller &c = controllers[size_t(i)];
    if (c.fixedPort < 1 || c.fixedPort > kMostPort)
        throw PlantError::portOutOfRange(c.map, c.fixedPort, kMostPort);
    const PassedOver clash = firstClash(controllers, ports, c.fixedPort, c);
    if (clash.clash != Clash::None)
        refuseSharing(controllers[size_t(clash.by)], c, c.fixedPort, clash.clash);
    ports[c.fixedPort].push_back(i);
    placement.port = c.fixedPort;
}

// A port beyond every port in use is free, so the search ends.
void placeFirstFitting(const std::vector<Controller> &controllers, qsizetype i, Ports &ports,
                       Placement &placement)
{
    const Controller &c = controllers[size_t(i)];
    int port = 1;
    for (;; ++port) {
        const PassedOver clash = firstClash(controllers, ports, port, c);
        if (clash.clash == Clash::None)
            break;
        placement.passedOver.push_back(clash);
    }
    ports[port].push_back(i);
    placement.port = port;
}

} // namespace

Clash clashOf(const Controller &a, const Controller &b)
{
    if (a.baudRate != b.baudRate)
        return Clash::OtherRate;
    if (addressKey(a.address) == addressKey(b.address))
        return Clash::SameAddress;
    return Clash::None;
}

std::vector<Placement> assign(const std::vector<Controller> &controllers)
{
    std::vector<Placement> placements(controllers.size());
    Ports ports;
    for (qsizetype i = 0; i < qsizetype(controllers.size()); ++i) {
        if (controllers[size_t(i)].fixedPort != 0)
            placeFixed(controllers, i, ports, placements[size_t(i)]);
    }
    for (qsizetype i = 0; i < qsizetype(controllers.size()); ++i) {
        if (controllers[size_t(i)].fixedPort == 0)
            placeFirstFitting(controllers, i, ports, placements[size_t(i)]);
    }
    return placements;
}

} // namespace PlantLines
