#include "import/MapImport.h"

#include "import/MapLine.h"
#include "model/ConfigTree.h"
#include "model/Templates.h"

#include <QSet>

#include <type_traits>

using namespace Qt::Literals::StringLiterals;

QStringList SplitText(const QString &text, const QString &separator)
{
    QStringList fields;
    MapLine::FieldSplitter splitter(text, separator);
    QStringView field;
    while (splitter.next(field))
        fields.append(field.toString());
    return fields;
}

bool ListContains(const QStringList &list, const QString &text)
{
    return list.contains(text, Qt::CaseSensitive);
}

namespace {

struct HeaderValues
{
    QStringView baudrate;
    QStringView deviceAddress;
    QStringView period;
};

// Pass 1: the last baud rate, address and period line of the whole file wins.
HeaderValues readHeaderValues(const StringList &lines)
{
    HeaderValues header;
    const qsizetype count = lines.Count();
    for (qsizetype i = 0; i < count; ++i) {
        const QString &line = lines.Strings(i);
        const unsigned kinds = MapLine::kindsOf(line);
        if (kinds & MapLine::Baudrate)
            header.baudrate = MapLine::valueOf(line);
        if (kinds & MapLine::DeviceAddress)
            header.deviceAddress = MapLine::valueOf(line);
        if (kinds & MapLine::Period)
            header.period = MapLine::valueOf(line);
    }
    return header;
}

ConfigNode *addNode(ConfigTree &tree, ConfigNode *parent, const QString &text, PropertyList list)
{
    tree.SetReadOnly(true);
    return tree.AddChildObject(parent, text, std::move(list));
}

ConfigNode *addBusAndDevice(ConfigTree &tree, ConfigNode *server, const HeaderValues &header)
{
    const QString busName = u"COM1"_s;
    PropertyList bus;
    FillBusProperties(bus, busName, u"COM"_s);
    bus.SetValues(u"COMSpeed", header.baudrate);
    ConfigNode *busNode = addNode(tree, server, busName, std::move(bus));

    const QString deviceName = u"Segnetics"_s;
    PropertyList device;
    FillDeviceProperties(device, deviceName);
    device.SetValues(u"Address", header.deviceAddress);
    device.SetValues(u"ReadingInterval", header.period);
    return addNode(tree, busNode, deviceName, std::move(device));
}

// Pass 2: groups and tags, line by line.
class GroupAndTagBuilder
{
public:
    GroupAndTagBuilder(ConfigTree &tree, ConfigNode *device) : m_tree(tree), m_device(device) {}

    void apply(const QString &line, qsizetype lineNumber)
    {
        const unsigned kinds = MapLine::kindsOf(line);
        if (kinds & MapLine::Request)
            addGroup();
        if (kinds & MapLine::Direction)
            m_direction = MapLine::valueOf(line).toString();
        if (kinds & MapLine::Type)
            m_type = MapLine::valueOf(line).toString();
        if (kinds & MapLine::Variable)
            addTag(line, lineNumber);
    }

private:
    void addGroup();
    void addTag(const QString &line, qsizetype lineNumber);
    QString uniqueName(const QString &name);
    PropertyList tagProperties(const MapLine::VariableFields &variable, const QString &name) const;

    ConfigTree &m_tree;
    ConfigNode *m_device;
    ConfigNode *m_group = nullptr;
    // Kept across request lines, never reset; copies, since a converted map line may be dropped.
    QString m_direction;
    QString m_type;
    qint64 m_groupCounter = 1;
    qint64 m_duplicateCounter = 1; // runs over the whole file
    QSet<QString> m_groupNames; // final names of the current group's tags
};

void GroupAndTagBuilder::addGroup()
{
    m_groupNames.clear();
    const QString name = u"Group"_s.append(QString::number(m_groupCounter++));
    PropertyList list;
    FillGroupProperties(list, name);
    Templates::SetGroupLevel(list);
    m_group = addNode(m_tree, m_device, name, std::move(list));
}

// A name already in the group gets "_(S" n ")" once; the new name is not tested again.
QString GroupAndTagBuilder::uniqueName(const QString &name)
{
    QString unique = name;
    if (m_groupNames.contains(name))
        unique.append(u"_(S").append(QString::number(m_duplicateCounter++)).append(u')');
    m_groupNames.insert(unique);
    return unique;
}

void GroupAndTagBuilder::addTag(const QString &line, qsizetype lineNumber)
{
    const MapLine::VariableFields variable = MapLine::parseVariable(line, lineNumber);
    if (!m_group)
        throw MapConversionError::outsideRequest(lineNumber, line);
    const QString name = uniqueName(variable.name);
    addNode(m_tree, m_group, name, tagProperties(variable, name));
}

PropertyList GroupAndTagBuilder::tagProperties(const MapLine::VariableFields &variable,
                                               const QString &name) const
{
    PropertyList list;
    FillTegProperties(list, name);
    Templates::SetTagLevel(list);
    list.SetValues(u"Address", variable.address);
    list.SetValues(u"Comment", variable.comment);
    Templates::SetTagType(list, Templates::tagTypeFor(variable.typeWord));
    if (const Templates::TagRegion *region = Templates::tagRegionFor(m_type, m_direction))
        Templates::SetTagRegion(list, *region);
    return list;
}

// Every UTF-16 unit up to U+0020 at the start of a line goes; the rest stays.
void leftTrimLines(StringList &lines)
{
    const qsizetype count = lines.Count();
    for (qsizetype i = 0; i < count; ++i) {
        const QString &line = lines.Strings(i);
        qsizetype start = 0;
        while (start < line.size() && line[start].unicode() <= 0x20)
            ++start;
        if (start > 0)
            lines.SetStrings(i, line.sliced(start));
    }
}

// Both passes over the map lines. Given lines it may change, the second pass drops each line
// once it is converted: the new nodes then reuse that memory, so the peak of a load holds the
// tree and only what is left of the map, not both whole.
template <typename Lines>
void buildTree(ConfigTree &tree, Lines &lines, ConfigNode *server)
{
    ConfigNode *device = addBusAndDevice(tree, server, readHeaderValues(lines));
    GroupAndTagBuilder builder(tree, device);
    const qsizetype count = lines.Count();
    for (qsizetype i = 0; i < count; ++i) {
        builder.apply(lines.Strings(i), i + 1);
        if constexpr (!std::is_const_v<Lines>)
            lines.SetStrings(i, QString());
    }
}

} // namespace

void BuildTreeFromMap(ConfigTree &tree, const StringList &lines, ConfigNode *server)
{
    buildTree(tree, lines, server);
}

void LoadMapFile(const QString &path, ConfigTree &tree)
{
    StringList lines;
    lines.LoadFromFile(path);
    leftTrimLines(lines);
    // The bracket also takes in the emptying of the old tree, so a view resets once per load.
    TreeUpdateBracket bracket(tree);
    ClearTree(tree);
    ConfigNode *server = tree.AddChildObject(nullptr, u"Сервер"_s, PropertyList());
    FillMainProperties(tree, server->Data);
    buildTree(tree, lines, server); // lines is ours alone: converted lines are dropped
}
