#pragma once

#include "import/ConversionNotes.h"
#include "io/TextFile.h"
#include "model/Errors.h"
#include "model/StringList.h"

#include <QString>
#include <QStringList>

#include <memory>

class ConfigNode;
class ConfigTree;
class QFile;

// Reads the map file, left-trims its lines, empties the tree and rebuilds it: the server node
// "Сервер" and everything BuildTreeFromMap adds below it, inside one update bracket (closed on
// every path). A file that cannot be read throws FileError and leaves the tree untouched; a
// malformed variable line throws MapConversionError and leaves the nodes added before it.
// notes, when given, receives what reading the file left out and what the conversion guessed
// (see ConversionNotes); it changes nothing in the tree.
void LoadMapFile(const QString &path, ConfigTree &tree, ConversionNotes *notes = nullptr);
// The same with the map read from a file already open for reading (the standard input);
// shownPath names it in messages.
void LoadMapStream(QFile &file, const QString &shownPath, ConfigTree &tree,
                   ConversionNotes *notes = nullptr);

// Converts the (left-trimmed) map lines into bus, device, groups and tags below server and
// makes the tree read-only. Throws MapConversionError on a malformed variable line, and on a
// variable line before the first request line ("Переменная вне секции [Request]"); the nodes
// added before the failing line stay.
void BuildTreeFromMap(ConfigTree &tree, const StringList &lines, ConfigNode *server,
                      ConversionNotes *notes = nullptr);

// The device of a map converted alone (LoadMapFile).
inline constexpr QStringView kSingleMapDevice = u"Segnetics";

// The start of every conversion: empties the tree and adds the server node "Сервер" with its
// lines (its stamp line that of a tree holding it alone). Gives the server node.
ConfigNode *StartNewTree(ConfigTree &tree);

// The bus of serial port port (1 for COM1): named "COM" and the number, its template's lines
// with COMPort the number; the last child of server.
ConfigNode *AddSerialBus(ConfigTree &tree, ConfigNode *server, int port);

// A Modbus device with its template's lines under name (its NameInTree and Comment), the last
// child of bus.
ConfigNode *AddModbusDevice(ConfigTree &tree, ConfigNode *bus, const QString &name);

// A map read and through its first pass (its header values and the kind of each line),
// waiting for the bus and device it is to be converted below: the header decides which bus
// that is before anything of the map is in a tree. LoadMapFile is read, then convertBelow.
class PendingMap
{
public:
    // Reads the map as LoadMapFile does (FileError when it cannot be read). notes, when given,
    // is emptied and receives what reading left out and the header values given twice; it must
    // outlive the PendingMap, which adds the conversion's notes to it in convertBelow.
    static PendingMap read(const QString &path, ConversionNotes *notes);
    static PendingMap read(QFile &file, const QString &shownPath, ConversionNotes *notes);

    PendingMap(PendingMap &&other) noexcept;
    PendingMap &operator=(PendingMap &&other) noexcept;
    ~PendingMap();

    // The last baud rate and device address of the map, as its lines give them (empty when
    // none does).
    const QString &baudRate() const;
    const QString &deviceAddress() const;

    // Sets the header values on bus and device and adds the groups and tags below device, as
    // BuildTreeFromMap does, with the same failures. Gives the map's memory back as it goes,
    // so it is called once.
    void convertBelow(ConfigTree &tree, ConfigNode *bus, ConfigNode *device);

private:
    struct Header;
    PendingMap(TextFile::Lines lines, ConversionNotes *notes);

    TextFile::Lines m_lines;
    ConversionNotes *m_notes;
    std::unique_ptr<Header> m_header;
};
