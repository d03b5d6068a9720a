#pragma once

#include "format/CompactText.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <string_view>

// The words of the configuration file (*.qcf) that several parts of the program read or write:
// the rule of a property line, the property names they look at, the node kinds and what the
// window shows of each. Each stands here once; the templates, the conversion, the document
// writer, its fix-up and the window take them from here.
namespace FileFormat {

// A property line is NAME=VALUE: the name is the text before the first "=", the value all of
// the text after it. A line without "=" has no name (no lookup by name finds it) and is all
// value. nameLengthOf gives the name's length, -1 for a line without "=".
inline qsizetype nameLengthOf(QStringView line)
{
    return line.indexOf(u'=');
}
inline qsizetype nameLengthOf(CompactTextView line)
{
    return line.indexOf('=');
}

// The name of a property line, empty without "=".
template <typename Text>
Text nameOf(Text line)
{
    return line.first(qMax<qsizetype>(nameLengthOf(line), 0));
}

// The value of a property line, the whole line without "=".
template <typename Text>
Text valueOf(Text line)
{
    const qsizetype length = nameLengthOf(line);
    return length < 0 ? line : line.sliced(length + 1);
}

// Property names compare without regard to letter case, as Qt compares texts case-insensitively
// (each character folded). Names are Latin letters and digits, so ASCII is folded inline: this
// runs for every line of every lookup. foldedAscii is that fold of one ASCII unit.
constexpr char16_t foldedAscii(char16_t u)
{
    return char16_t(u | (char16_t(u - u'A') < 26 ? 0x20 : 0));
}

// Whether two property names are the same name.
inline bool sameName(CompactTextView a, CompactTextView b)
{
    const qsizetype size = b.size();
    if (a.size() != size)
        return false;
    if (!b.isCp1251() && a == b.utf16()) // the usual match, compared a block at a time
        return true;
    bool asciiOnly = true;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t x = a.at(i);
        const char16_t y = b.at(i);
        if (x == y)
            continue;
        if (x >= 0x80 || y >= 0x80)
            asciiOnly = false;
        else if (foldedAscii(x) != foldedAscii(y))
            return false;
    }
    return asciiOnly
           || QStringView(a.toString()).compare(b.toString(), Qt::CaseInsensitive) == 0;
}

// The key a name is kept under where names are hashed: equal for the names sameName finds equal.
inline QString nameKey(QStringView name)
{
    return name.toString().toCaseFolded();
}

// The lines of the document as the writer writes them, after the tabs of their depth: an
// Element's start and end line, and the Property line of a property-list line, made of these
// pieces in this order: kPropertyOpen, kValueStart, the value, kValueEnd, kNameStart, the name,
// kPropertyClose (name and value escaped for XML). The Property line's pieces are the
// document's bytes as they stand (ASCII).
inline constexpr QStringView kElementStart = u"<Element>";
inline constexpr QStringView kElementEnd = u"</Element>";
inline constexpr std::string_view kPropertyOpen = "<Property ";
inline constexpr std::string_view kValueStart = "value = \"";
inline constexpr std::string_view kValueEnd = "\" ";
inline constexpr std::string_view kNameStart = "name = \"";
inline constexpr std::string_view kPropertyClose = "\"  />";

// The deepest nesting of Elements a document may have. The conversion writes five levels;
// anything deeper than this is no configuration of a server, and the comparison and the
// update walk subtrees by recursion, which must stay well within a thread's stack (1 MB on
// Windows).
inline constexpr int kMostElementDepth = 256;

// Property names.
inline constexpr QStringView kCategory = u"Category"; // the node's kind, see NodeKind
inline constexpr QStringView kNameInTree = u"NameInTree"; // the node's text in the tree
inline constexpr QStringView kComment = u"Comment";
// The server's reserve flag that carries the stamp of the tree.
inline constexpr QStringView kStamp = u"RZ1";
inline constexpr QStringView kComPort = u"COMPort"; // the bus's serial port number
inline constexpr QStringView kComSpeed = u"COMSpeed"; // the bus's baud rate
inline constexpr QStringView kAddress = u"Address"; // the device's, or the tag's register
inline constexpr QStringView kReadingInterval = u"ReadingInterval"; // the device's polling
inline constexpr QStringView kLevel = u"Level"; // a group's or a tag's depth
inline constexpr QStringView kType = u"Type"; // a tag's data type ...
inline constexpr QStringView kTypeInDevice = u"TypeInDevice"; // ... and the device's
inline constexpr QStringView kRegion = u"Region"; // a tag's register region ...
inline constexpr QStringView kAccess = u"Access"; // ... and what may be done with it

// The values a converted group or tag carries in place of its template's: its level, the
// data types, the register regions and what may be done with a register. The line of each
// (Level=4, Type=int32, ...) is a well-known line (model/TemplateLines.h): a million tags
// share one copy of it. A conversion rule may set only these.
// The conversion's tables (import/TagConversion.h) name their values by these constants.
inline constexpr QStringView kGroupLevel = u"3";
inline constexpr QStringView kTagLevel = u"4";
inline constexpr QStringView kBool = u"bool"; // data types
inline constexpr QStringView kInt32 = u"int32";
inline constexpr QStringView kFloat = u"float";
inline constexpr QStringView kInt16 = u"int16"; // only in the device
inline constexpr QStringView kInputRegisters = u"INPUT_REGISTERS"; // register regions
inline constexpr QStringView kHoldingRegisters = u"HOLDING_REGISTERS";
inline constexpr QStringView kDiscreteInputs = u"DISCRETE_INPUTS";
inline constexpr QStringView kCoils = u"COILS";
inline constexpr QStringView kReadOnly = u"ReadOnly"; // what may be done with a register
inline constexpr QStringView kReadWrite = u"ReadWrite";
inline constexpr std::array<QStringView, 3> kTypeValues = {kBool, kInt32, kFloat};
inline constexpr std::array<QStringView, 4> kTypeInDeviceValues = {kBool, kInt32, kFloat, kInt16};
inline constexpr std::array<QStringView, 4> kRegionValues = {kInputRegisters, kHoldingRegisters,
                                                             kDiscreteInputs, kCoils};
inline constexpr std::array<QStringView, 2> kAccessValues = {kReadOnly, kReadWrite};

// The node kinds, each named by its value of Category. The conversion makes every kind but
// SubDevice, which only the writer knows: a node of a kind not listed here has its property
// lines left out of the document.
enum class NodeKind { Main, Bus, Device, SubDevice, Group, Teg };

inline constexpr std::array<QStringView, 6> kCategoryValues = {u"Main",      u"Bus",   u"Device",
                                                               u"SubDevice", u"Group", u"Teg"};

constexpr QStringView categoryOf(NodeKind kind)
{
    return kCategoryValues[size_t(kind)];
}

// The kind a Category value names (exact, case-sensitive), none for any other value. (The kind
// of a node is model/ConfigTree.h's kindOf.)
template <typename Text>
std::optional<NodeKind> nodeKindOf(Text category)
{
    for (size_t i = 0; i < kCategoryValues.size(); ++i) {
        if (kCategoryValues[i] == category)
            return NodeKind(i);
    }
    return std::nullopt;
}

// What the window shows of a node besides its text, in this order, one line per row: the
// properties of a row share its line ("Type / TypeInDevice: int32 / int16").
struct ShownProperties
{
    NodeKind kind;
    std::array<QStringView, 2> names; // the second may be empty
};

inline constexpr std::array<ShownProperties, 7> kShownProperties = {{
    {NodeKind::Teg, {kAddress, {}}},
    {NodeKind::Teg, {kType, kTypeInDevice}},
    {NodeKind::Teg, {kRegion, kAccess}},
    {NodeKind::Teg, {kComment, {}}},
    {NodeKind::Device, {kAddress, {}}},
    {NodeKind::Device, {kReadingInterval, {}}},
    {NodeKind::Bus, {kComSpeed, {}}},
}};

// The properties the conversion owns: what it takes from the map (names, register addresses,
// types, regions, comments, the bus speed, the device address, the polling period) and what
// the tree it makes decides (the kind, the depth, the stamp). An update of a configuration
// writes these as the conversion makes them; every other property keeps a value that was set
// outside the converter.
struct OwnedProperties
{
    NodeKind kind;
    std::array<QStringView, 9> names; // the first ones, the rest empty
};

inline constexpr std::array<OwnedProperties, 5> kConversionOwns = {{
    {NodeKind::Main, {kCategory, kNameInTree, kStamp}},
    {NodeKind::Bus, {kCategory, kNameInTree, kComSpeed}},
    {NodeKind::Device, {kCategory, kNameInTree, kAddress, kReadingInterval}},
    {NodeKind::Group, {kCategory, kNameInTree, kLevel}},
    {NodeKind::Teg,
     {kCategory, kNameInTree, kComment, kAddress, kType, kTypeInDevice, kRegion, kAccess, kLevel}},
}};

// Whether the conversion owns the property of that name (compared as property names are,
// without regard to letter case) on a node of that kind. A kind the conversion does not make
// (SubDevice) owns none.
inline bool conversionOwns(NodeKind kind, QStringView name)
{
    for (const OwnedProperties &owned : kConversionOwns) {
        if (owned.kind != kind)
            continue;
        for (const QStringView property : owned.names) {
            if (!property.isEmpty() && sameName(property, name))
                return true;
        }
    }
    return false;
}

// What the conversion owns in a tree of one map (conversionOwns above), or in a plant's, where it
// owns each bus's COMPort too: a plant's bus is named after its port and holds the controllers
// the conversion put on that line (or --port did), so a port set in the server would follow the
// name to whatever controllers are on that line now. One map's bus is COM1 whatever the map
// says: its port is the engineer's to set, and kept.
enum class Converted { OneMap, Plant };
inline bool conversionOwns(NodeKind kind, QStringView name, Converted converted)
{
    return conversionOwns(kind, name)
        || (converted == Converted::Plant && kind == NodeKind::Bus && sameName(kComPort, name));
}

// The renaming a tag name repeated in its group gets in a conversion, "_(S" n ")" after the
// name with n counted over the whole map, and its inverse, with which a comparison pairs the
// renamed tags by the names the map gave them.
inline void appendRenamed(QString &out, QStringView name, qsizetype n)
{
    out.append(name).append(u"_(S").append(QString::number(n)).append(u')');
}

// The name without the renaming at its end; name itself when it has none.
inline CompactTextView withoutRenaming(CompactTextView name)
{
    const qsizetype size = name.size();
    if (size < 5 || name.at(size - 1) != u')')
        return name;
    qsizetype i = size - 2;
    while (i >= 0 && name.at(i) >= u'0' && name.at(i) <= u'9')
        --i;
    if (i == size - 2 || i < 2 || name.at(i) != u'S' || name.at(i - 1) != u'(' || name.at(i - 2) != u'_')
        return name;
    return name.first(i - 2);
}

} // namespace FileFormat
