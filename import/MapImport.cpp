#include "import/MapImport.h"

#include "format/FileFormat.h"
#include "import/GroupNames.h"
#include "import/MapLine.h"
#include "import/TagConversion.h"
#include "io/TextFile.h"
#include "model/ConfigTree.h"
#include "model/Templates.h"

#include <QHashFunctions>

#include <array>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The header lines: the keyword that marks each, and the property of the bus or the device
// that takes its value, in the order the conversion sets them.
struct HeaderRow
{
    MapLine::Kind kind;
    QStringView property;
    bool onBus; // else on the device
};

constexpr HeaderRow kHeaderRows[] = {
    {MapLine::Baudrate, FileFormat::kComSpeed, true},
    {MapLine::DeviceAddress, FileFormat::kAddress, false},
    {MapLine::Period, FileFormat::kReadingInterval, false},
};
constexpr qsizetype kHeaderCount = std::size(kHeaderRows);

struct HeaderValue
{
    QString value; // a copy: a map line lives only while it is read
    qsizetype line = 0; // 0 until a line gives it
};

struct BusAndDevice
{
    ConfigNode *bus;
    ConfigNode *device;
    ConfigNode *nodeFor(const HeaderRow &row) const { return row.onBus ? bus : device; }
};

using HeaderValues = std::array<HeaderValue, kHeaderCount>;

// One walk over the map's lines, from the first to the last, each line as the file holds it
// (decoded only where the conversion reads it closely).
using LineWalk = std::function<void(const TextFile::Lines::StoredVisit &visit)>;

// The kinds of every line (MapLine::kindsOf), found once by pass 1 for both passes.
using LineKinds = std::vector<quint8>;

// What pass 1 finds in a map, for pass 2 and the bus and device that do not exist yet.
struct MapHeader
{
    HeaderValues values;
    LineKinds kinds;
    // Kept notes about a header value given twice, by index, with the row of the header
    // (kHeaderRows) whose node they are about: they are made before that node exists.
    std::vector<std::pair<qsizetype, qsizetype>> notesOnNodes;
};

// Pass 1: the last baud rate, address and period line of the whole file wins.
MapHeader readHeaderValues(const LineWalk &walk, ConversionNotes *notes)
{
    static_assert(MapLine::Variable < 0x100, "the kinds of a line fit a byte");
    MapHeader header;
    qsizetype i = -1;
    walk([&](CompactTextView line) {
        ++i;
        const unsigned kinds = MapLine::kindsOf(line);
        header.kinds.push_back(quint8(kinds));
        for (qsizetype h = 0; h < kHeaderCount; ++h) {
            if (!(kinds & kHeaderRows[h].kind))
                continue;
            HeaderValue &value = header.values[size_t(h)];
            const QString later = MapLine::valueOf(line).toString();
            if (notes && value.line > 0 && value.value != later) {
                const QStringView keyword = MapLine::keywordOf(kHeaderRows[h].kind);
                const qsizetype index = qsizetype(notes->kept().size());
                notes->add(NoteKind::RepeatedHeaderValue, i + 1, nullptr, [&] {
                    return NoteText::repeatedHeaderValue(keyword, value.value, value.line, later);
                });
                if (qsizetype(notes->kept().size()) > index)
                    header.notesOnNodes.emplace_back(index, h);
            }
            value = {later, i + 1};
        }
    });
    return header;
}

void pointHeaderNotes(const MapHeader &header, const BusAndDevice &nodes, ConversionNotes *notes)
{
    for (const auto &[index, row] : header.notesOnNodes)
        notes->setNode(index, nodes.nodeFor(kHeaderRows[row]));
}

// Lists up to this size are copied into the tree (bytes, spare room included).
constexpr qsizetype kLargestCopiedList = 64 * 1024;

// The node takes a copy of list, so a caller may make node after node in one list. A list that
// holds a huge text (a name or a comment of megabytes) is handed over instead, and list is
// left empty: such room is not worth keeping, and the tree's copy is then not made beside it.
ConfigNode *addNode(ConfigTree &tree, ConfigNode *parent, QStringView text, PropertyList &list)
{
    tree.SetReadOnly(true);
    if (list.allocatedBytes() > kLargestCopiedList)
        return tree.AddChildObject(parent, text, std::exchange(list, PropertyList()));
    return tree.AddChildCopy(parent, text, list);
}

// The bus and the device of a map converted alone.
BusAndDevice addBusAndDevice(ConfigTree &tree, ConfigNode *server)
{
    ConfigNode *bus = AddSerialBus(tree, server, 1);
    return {bus, AddModbusDevice(tree, bus, kSingleMapDevice.toString())};
}

// A header value that is empty or not a number is noted; the tree takes it as it is.
void noteHeaderValue(const HeaderRow &row, const HeaderValue &header, const ConfigNode *node,
                     ConversionNotes &notes)
{
    const QStringView keyword = MapLine::keywordOf(row.kind);
    if (header.value.isEmpty()) {
        notes.add(NoteKind::MissingHeaderValue, 0, node, [&] {
            return NoteText::missingHeaderValue(keyword, node->Text(), row.property.toString());
        });
    } else if (!MapLine::isDecimalNumber(header.value)) {
        notes.add(NoteKind::HeaderValueNotNumber, header.line, node, [&] {
            return NoteText::headerValueNotNumber(keyword, header.value, node->Text(),
                                                  row.property.toString());
        });
    }
}

// An empty value removes the template's line.
void setHeaderValues(const BusAndDevice &nodes, const HeaderValues &header,
                     ConversionNotes *notes)
{
    for (qsizetype h = 0; h < kHeaderCount; ++h) {
        const HeaderRow &row = kHeaderRows[h];
        ConfigNode *node = nodes.nodeFor(row);
        node->Data.SetValues(row.property, header[size_t(h)].value);
        if (notes)
            noteHeaderValue(row, header[size_t(h)], node, *notes);
    }
}

// What a keyword does when a variable line holds it as well.
struct KeywordEffect
{
    MapLine::Kind kind;
    QStringView effect;
};

constexpr KeywordEffect kKeywordEffects[] = {
    {MapLine::Baudrate, u"задаёт скорость шины"},
    {MapLine::DeviceAddress, u"задаёт адрес устройства"},
    {MapLine::Period, u"задаёт период опроса"},
    {MapLine::Request, u"открывает новую группу"},
    {MapLine::Direction, u"меняет текущее направление"},
    {MapLine::Type, u"меняет текущий тип"},
};

// Modbus register addresses are 16 bits wide.
constexpr quint32 kHighestModbusAddress = 0xFFFF;

const QStringList &typeWords()
{
    static const QStringList words = [] {
        QStringList list;
        for (const Conversion::TagType &row : Conversion::TagTypes)
            list.append(row.word.toString());
        return list;
    }();
    return words;
}

QStringList regionTypes()
{
    QStringList types;
    for (const Conversion::TagRegion &row : Conversion::TagRegions) {
        if (!types.contains(row.type))
            types.append(row.type.toString());
    }
    return types;
}

// Pass 2: groups and tags, line by line.
class GroupAndTagBuilder
{
public:
    GroupAndTagBuilder(ConfigTree &tree, ConfigNode *device, ConversionNotes *notes)
        : m_tree(tree)
        , m_device(device)
        , m_notes(notes)
    {
    }

    // line has the kinds kinds (MapLine::kindsOf).
    void apply(QStringView line, qsizetype lineNumber, unsigned kinds)
    {
        if (kinds & MapLine::Request)
            addGroup(lineNumber);
        if (kinds & MapLine::Direction)
            m_direction = MapLine::valueOf(line).toString();
        if (kinds & MapLine::Type) {
            m_type = MapLine::valueOf(line).toString();
            m_regionNoted = false;
        }
        if (kinds & (MapLine::Direction | MapLine::Type))
            m_region = Conversion::tagRegionFor(m_type, m_direction);
        if (kinds & MapLine::Variable) {
            const ConfigNode *tag = addTag(line, lineNumber);
            if (kinds & ~unsigned(MapLine::Variable))
                noteKeywords(kinds, lineNumber, tag);
        }
    }

    // After the last line.
    void finish()
    {
        noteIfGroupEmpty();
        noteIfNoGroup();
    }

private:
    void addGroup(qsizetype lineNumber);
    const ConfigNode *addTag(QStringView line, qsizetype lineNumber);
    // hash: GroupNames::hashOf(name) on the way in, that of the name given back on the way out.
    QStringView uniqueName(QStringView name, size_t &hash, qsizetype lineNumber);
    PropertyList &tagProperties(const MapLine::VariableFields &variable, QStringView name,
                                qsizetype lineNumber);
    void noteIfGroupEmpty();
    void noteIfNoGroup();
    void noteKeywords(unsigned kinds, qsizetype lineNumber, const ConfigNode *tag);
    void noteAddress(const MapLine::VariableFields &variable, qsizetype lineNumber);
    QString unknownTypeWordText(QStringView word, const Conversion::TagType &type);

    // Notes about the tag being made name the line; the node is filled in once it exists.
    template <typename MakeText>
    void noteOnTag(NoteKind kind, qsizetype lineNumber, MakeText &&makeText)
    {
        if (m_notes)
            m_notes->add(kind, lineNumber, nullptr, std::forward<MakeText>(makeText));
    }

    ConfigTree &m_tree;
    ConfigNode *m_device;
    ConversionNotes *m_notes; // null when nobody asked for notes
    ConfigNode *m_group = nullptr;
    qsizetype m_groupLine = 0;
    bool m_groupHasTags = false;
    bool m_regionNoted = false; // for the current group and type
    // Kept across request lines, never reset; copies, since a line lives only while it is read.
    QString m_direction;
    QString m_type;
    // Of the current type and direction (Conversion::tagRegionFor), or null.
    const Conversion::TagRegion *m_region = nullptr;
    MapLine::VariableFields m_variable; // of the line at hand; its strings keep their room
    QString m_renamed; // the name of the tag at hand when uniqueName renames it
    qint64 m_groupCounter = 1;
    qint64 m_duplicateCounter = 1; // runs over the whole file
    GroupNames m_groupNames;
    PropertyList m_tagList; // each tag's list is made here, then copied into the tree
    // Note texts by unknown type word: a map repeats such a word on thousands of lines.
    static constexpr size_t kKeptUnknownTypeWords = 16;
    std::vector<std::pair<QString, QString>> m_unknownTypeWordTexts;
};

void GroupAndTagBuilder::addGroup(qsizetype lineNumber)
{
    noteIfGroupEmpty();
    m_groupNames.clear();
    const QString name = u"Group"_s.append(QString::number(m_groupCounter++));
    PropertyList list;
    FillGroupProperties(list, name);
    Conversion::SetGroupLevel(list);
    m_group = addNode(m_tree, m_device, name, list);
    m_groupLine = lineNumber;
    m_groupHasTags = false;
    m_regionNoted = false;
}

void GroupAndTagBuilder::noteIfGroupEmpty()
{
    if (!m_notes || !m_group || m_groupHasTags)
        return;
    m_notes->add(NoteKind::EmptyGroup, m_groupLine, m_group,
                 [&] { return NoteText::emptyGroup(m_group->Text()); });
}

// A map without a request line has no variable line either (one would have failed).
void GroupAndTagBuilder::noteIfNoGroup()
{
    if (!m_notes || m_group)
        return;
    m_notes->add(NoteKind::NoRequestSection, 0, m_device, [&] {
        return NoteText::noRequestSection(MapLine::keywordOf(MapLine::Request), m_device->Text());
    });
}

// A name already in the group gets "_(S" n ")" once (made in m_renamed); the new name is not
// tested again (the caller enters it into m_groupNames once its tag is in the tree). Gives
// name itself when it is free: no copy of it.
QStringView GroupAndTagBuilder::uniqueName(QStringView name, size_t &hash, qsizetype lineNumber)
{
    if (!m_groupNames.contains(name, hash))
        return name;
    m_renamed.resize(0); // keeps the room
    FileFormat::appendRenamed(m_renamed, name, m_duplicateCounter++);
    noteOnTag(NoteKind::DuplicateName, lineNumber,
              [&] { return NoteText::duplicateName(name, m_group->Text(), m_renamed); });
    hash = GroupNames::hashOf(m_renamed);
    return m_renamed;
}

const ConfigNode *GroupAndTagBuilder::addTag(QStringView line, qsizetype lineNumber)
{
    MapLine::VariableFields &variable = m_variable;
    MapLine::parseVariable(line, lineNumber, variable);
    if (!m_group)
        throw MapConversionError::outsideRequest(lineNumber, line.toString());
    const qsizetype firstNote = m_notes ? qsizetype(m_notes->kept().size()) : 0;
    size_t hash = GroupNames::hashOf(variable.name);
    const QStringView name = uniqueName(variable.name, hash, lineNumber);
    noteAddress(variable, lineNumber);
    const ConfigNode *tag =
        addNode(m_tree, m_group, name, tagProperties(variable, name, lineNumber));
    m_groupNames.insert(hash, tag);
    m_groupHasTags = true;
    if (m_notes)
        m_notes->attachNode(firstNote, tag);
    return tag;
}

void GroupAndTagBuilder::noteAddress(const MapLine::VariableFields &variable,
                                     qsizetype lineNumber)
{
    if (variable.addressBits <= kHighestModbusAddress)
        return;
    noteOnTag(NoteKind::AddressOutOfRange, lineNumber, [&] {
        return NoteText::addressOutOfRange(variable.address, variable.addressBits,
                                           kHighestModbusAddress);
    });
}

void GroupAndTagBuilder::noteKeywords(unsigned kinds, qsizetype lineNumber,
                                      const ConfigNode *tag)
{
    if (!m_notes)
        return;
    m_notes->add(NoteKind::KeywordInVariableLine, lineNumber, tag, [&] {
        std::vector<std::pair<QStringView, QString>> keywords;
        for (const KeywordEffect &row : kKeywordEffects) {
            if (kinds & row.kind)
                keywords.emplace_back(MapLine::keywordOf(row.kind), row.effect.toString());
        }
        return NoteText::keywordInVariableLine(keywords);
    });
}

// The text depends on the word alone, so the text of each of the first few words is made once
// and shared by its notes (a map has a handful of such words, each on many lines).
QString GroupAndTagBuilder::unknownTypeWordText(QStringView word, const Conversion::TagType &type)
{
    for (const auto &[known, text] : m_unknownTypeWordTexts) {
        if (known == word)
            return text;
    }
    QString text = NoteText::unknownTypeWord(word, typeWords(), type.type.toString(),
                                             type.typeInDevice.toString());
    if (m_unknownTypeWordTexts.size() < kKeptUnknownTypeWords)
        m_unknownTypeWordTexts.emplace_back(word.toString(), text);
    return text;
}

// The tag's list, made in m_tagList.
PropertyList &GroupAndTagBuilder::tagProperties(const MapLine::VariableFields &variable,
                                                QStringView name, qsizetype lineNumber)
{
    const Conversion::TagType &type = Conversion::tagTypeFor(variable.typeWord);
    if (&type == &Conversion::OtherTagType) {
        noteOnTag(NoteKind::UnknownTypeWord, lineNumber,
                  [&] { return unknownTypeWordText(variable.typeWord, type); });
    }
    Conversion::ConvertedTagProperties(m_tagList,
                                      {name, variable.address, variable.comment, &type, m_region});
    if (!m_region && !m_regionNoted) {
        m_regionNoted = true;
        noteOnTag(NoteKind::NoRegionForType, lineNumber, [&] {
            return NoteText::noRegionForType(m_type, regionTypes(), name,
                                             m_tagList.Values(FileFormat::kRegion),
                                             m_tagList.Values(FileFormat::kAccess));
        });
    }
    return m_tagList;
}

// Every UTF-16 unit up to U+0020 at the start of a line goes; the rest stays. (No byte of
// Windows-1251 above 0x20 stands for a character up to U+0020, so a line held in its bytes is
// trimmed alike.)
template <typename Line>
Line leftTrimmed(Line line)
{
    qsizetype start = 0;
    while (start < line.size() && line.at(start) <= u' ')
        ++start;
    return line.sliced(start);
}

// Pass 2 over the map lines, once pass 1 has read the header and the bus and device are in
// the tree: the header values, then groups and tags. Decodes only lines of some kind (not
// comments, blank or unknown lines).
void convertBelowDevice(ConfigTree &tree, const BusAndDevice &nodes, const MapHeader &header,
                        const LineWalk &groupPass, ConversionNotes *notes)
{
    if (notes)
        pointHeaderNotes(header, nodes, notes);
    setHeaderValues(nodes, header.values, notes);
    GroupAndTagBuilder builder(tree, nodes.device, notes);
    qsizetype lineNumber = 0;
    CompactText::Decoder decode;
    groupPass([&](CompactTextView line) {
        const unsigned lineKinds = header.kinds[size_t(lineNumber++)];
        if (lineKinds != 0)
            builder.apply(decode(line), lineNumber, lineKinds);
    });
    builder.finish();
    if (notes)
        notes->sortByLine();
}

// What reading the map left out, and an encoding the file seems to be in other than the one
// it was read in.
void noteReading(const TextFile::Lines &lines, ConversionNotes &notes)
{
    const TextFile::TextEnd &end = lines.textEnd();
    switch (lines.lookalike()) {
    case TextFile::Lookalike::Utf16LE:
    case TextFile::Lookalike::Utf16BE: {
        // About the whole file, in place of the NUL's note: the zero byte of the first Latin
        // letter ends the text at once.
        const QStringView encoding =
            lines.lookalike() == TextFile::Lookalike::Utf16LE ? u"UTF-16 LE" : u"UTF-16 BE";
        notes.add(NoteKind::Utf16WithoutMark, 0, nullptr,
                  [&] { return NoteText::utf16WithoutMark(encoding, end.unreadBytes); });
        return;
    }
    case TextFile::Lookalike::Utf8:
        notes.add(NoteKind::Utf8WithoutMark, 0, nullptr,
                  [] { return NoteText::utf8WithoutMark(); });
        break;
    case TextFile::Lookalike::None:
        break;
    }
    if (end.line > 0) {
        notes.add(NoteKind::TextEndsAtNul, end.line, nullptr,
                  [&] { return NoteText::textEndsAtNul(end.unreadBytes); });
    }
}

// Everything of a load after the map has been read: the tree is emptied only now, so a map
// that cannot be read leaves it untouched.
void rebuildTree(ConfigTree &tree, PendingMap &map)
{
    // The bracket also takes in the emptying of the old tree, so a view resets once per load.
    TreeUpdateBracket bracket(tree);
    const BusAndDevice nodes = addBusAndDevice(tree, StartNewTree(tree));
    map.convertBelow(tree, nodes.bus, nodes.device);
}

} // namespace

struct PendingMap::Header : MapHeader
{
};

PendingMap::PendingMap(TextFile::Lines lines, ConversionNotes *notes)
    : m_lines(std::move(lines))
    , m_notes(notes)
{
    if (m_notes) {
        m_notes->clear();
        noteReading(m_lines, *m_notes);
    }
    // Lines are left-trimmed as they are read.
    const LineWalk walk = [&](const TextFile::Lines::StoredVisit &visit) {
        m_lines.forEachStored([&](CompactTextView line) { visit(leftTrimmed(line)); });
    };
    m_header = std::make_unique<Header>(Header{readHeaderValues(walk, m_notes)});
}

PendingMap::PendingMap(PendingMap &&other) noexcept = default;
PendingMap &PendingMap::operator=(PendingMap &&other) noexcept = default;
PendingMap::~PendingMap() = default;

PendingMap PendingMap::read(const QString &path, ConversionNotes *notes)
{
    return PendingMap(TextFile::Lines::read(path), notes);
}

PendingMap PendingMap::read(QFile &file, const QString &shownPath, ConversionNotes *notes)
{
    return PendingMap(TextFile::Lines::read(file, shownPath), notes);
}

const QString &PendingMap::baudRate() const
{
    return m_header->values[0].value;
}

const QString &PendingMap::deviceAddress() const
{
    return m_header->values[1].value;
}

void PendingMap::convertBelow(ConfigTree &tree, ConfigNode *bus, ConfigNode *device)
{
    // The walk gives the map's memory back as it goes, so the peak of a load holds the tree
    // and only what is left of the map.
    const LineWalk walk = [&](const TextFile::Lines::StoredVisit &visit) {
        m_lines.consume([&](CompactTextView line) { visit(leftTrimmed(line)); });
    };
    convertBelowDevice(tree, {bus, device}, *m_header, walk, m_notes);
}

ConfigNode *StartNewTree(ConfigTree &tree)
{
    ClearTree(tree);
    ConfigNode *server = tree.AddChildObject(nullptr, u"Сервер"_s, PropertyList());
    FillMainProperties(tree, server->Data);
    return server;
}

ConfigNode *AddSerialBus(ConfigTree &tree, ConfigNode *server, int port)
{
    const QString name = u"COM"_s + QString::number(port);
    PropertyList bus;
    FillBusProperties(bus, name, Templates::kSerialBusNodeType.toString());
    bus.SetValues(FileFormat::kComPort, QString::number(port));
    return addNode(tree, server, name, bus);
}

ConfigNode *AddModbusDevice(ConfigTree &tree, ConfigNode *bus, const QString &name)
{
    PropertyList device;
    FillDeviceProperties(device, name);
    return addNode(tree, bus, name, device);
}

void BuildTreeFromMap(ConfigTree &tree, const StringList &lines, ConfigNode *server,
                      ConversionNotes *notes)
{
    const LineWalk walk = [&](const TextFile::Lines::StoredVisit &visit) {
        for (const QString &line : lines.lines())
            visit(QStringView(line));
    };
    if (notes)
        notes->clear();
    const MapHeader header = readHeaderValues(walk, notes);
    convertBelowDevice(tree, addBusAndDevice(tree, server), header, walk, notes);
}

void LoadMapFile(const QString &path, ConfigTree &tree, ConversionNotes *notes)
{
    PendingMap map = PendingMap::read(path, notes);
    rebuildTree(tree, map);
}

void LoadMapStream(QFile &file, const QString &shownPath, ConfigTree &tree,
                   ConversionNotes *notes)
{
    PendingMap map = PendingMap::read(file, shownPath, notes);
    rebuildTree(tree, map);
}
