#pragma once

#include <QString>

#include <vector>

// Which serial line (COM port) each controller of a plant goes on. Controllers on one line
// are polled at one baud rate and told apart by their device address, so a controller cannot
// share a line with another of a different rate or of the same address.
namespace PlantLines {

// Windows numbers serial ports up to COM256.
inline constexpr int kMostPort = 256;

// What a controller brings to the choice: its map (for messages) and its header values.
struct Controller
{
    QString map;
    QString baudRate; // compared as written, since the line carries one COMSpeed text
    QString address; // compared by its number when it is one ("01" is "1"), else as written
    int fixedPort = 0; // the port it must go on; 0 for the first where it fits
};

enum class Clash { None, OtherRate, SameAddress };

// Why controller b cannot share a line with a (None when it can).
Clash clashOf(const Controller &a, const Controller &b);

// A port a controller was not put on, because of the controller by (an index) already there.
struct PassedOver
{
    int port = 0;
    qsizetype by = 0;
    Clash clash = Clash::None;
};

struct Placement
{
    int port = 0;
    std::vector<PassedOver> passedOver; // ports before port, in order; empty for a fixed port
};

// One placement per controller, in their order. Controllers with a fixed port go on it
// first, so that no other takes a place one of them was given; then every other goes on the
// lowest port where it can share the line with those already there. Throws PlantError when a
// fixed port is outside 1 .. kMostPort or two controllers given one port cannot share it.
std::vector<Placement> assign(const std::vector<Controller> &controllers);

} // namespace PlantLines
