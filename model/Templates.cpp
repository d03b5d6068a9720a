#include "model/Templates.h"

#include "model/ConfigTree.h"
#include "model/Encoders.h"
#include "model/FileFormat.h"

#include <algorithm>
#include <array>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace Templates {

namespace {

QString scriptText(std::initializer_list<QStringView> lines)
{
    QString text;
    for (const QStringView line : lines)
        text.append(line).append(u"\r\n");
    return text;
}

} // namespace

const QString &BusScript()
{
    static const QString script = scriptText({
        u"-- инициализация",
        u" function OnInit()",
        u" end",
        u"-- деинициализация",
        u" function OnClose()",
        u" end",
        u"-- функция,выполняющаяся перед попыткой чтения устройств",
        u" function OnBeforeReading()",
        u" end",
        u"-- функция,выполняющаяся после попытки чтения устройств",
        u" function OnAfterReading()",
        u" end",
    });
    return script;
}

const QString &DeviceScript()
{
    static const QString script = scriptText({
        u"-- инициализация",
        u" function OnInit()",
        u" end",
        u"-- деинициализация",
        u" function OnClose()",
        u" end",
        u"-- функция,выполняющаяся перед чтением тегов",
        u" function OnBeforeReading()",
        u" end",
        u"-- функция,выполняющаяся после чтения тегов",
        u" function OnAfterReading()",
        u" end",
    });
    return script;
}

const QString &TagReadScript()
{
    static const QString script = scriptText({
        u"-- инициализация ",
        u" function OnInit()",
        u" end",
        u"-- деинициализация",
        u" function OnClose()",
        u" end",
        u"-- обработка",
        u" function OnRead()",
        u" end",
    });
    return script;
}

const QString &TagWriteScript()
{
    static const QString script = scriptText({
        u"-- инициализация ",
        u" function OnInit()",
        u" end",
        u"-- деинициализация",
        u" function OnClose()",
        u" end",
        u"-- обработка",
        u" function OnWrite()",
        u" end",
    });
    return script;
}

} // namespace Templates

namespace {

// A template line: constant text, or a prefix completed at fill time by an argument.
enum class Completion { None, Name, NodeType, Stamp };

struct TemplateLine
{
    QString text;
    Completion completion = Completion::None;
};

using Template = std::vector<TemplateLine>;

QString lineOf(QStringView name, QStringView value)
{
    return name.toString().append(u'=').append(value);
}

TemplateLine categoryLine(FileFormat::NodeKind kind)
{
    return {lineOf(FileFormat::kCategory, FileFormat::categoryOf(kind))};
}

// The line of name, its value given at fill time.
TemplateLine byName(QStringView name)
{
    return {lineOf(name, {}), Completion::Name};
}

QStringList reserveFlags(QStringView prefix, int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(prefix.toString() + QString::number(i) + u"=false"_s);
    return lines;
}

Template withLines(Template head, const QStringList &tail)
{
    for (const QString &line : tail)
        head.push_back({line});
    return head;
}

const Template &mainTemplate()
{
    static const Template lines = withLines(
        {
            categoryLine(FileFormat::NodeKind::Main), {lineOf(FileFormat::kNameInTree, u"Сервер")},
            {lineOf(FileFormat::kComment, u" ")},
            {u"CreateLogFile=false"_s}, {u"MaxSizeRecords=100"_s}, {u"MaxSizeDisplay=256"_s},
            {u"LogInfo=false"_s}, {u"LogWarning=false"_s}, {u"LogError=false"_s},
            {u"LogTrace=false"_s}, {u"LogWrite=false"_s}, {u"LogScript=false"_s},
            {u"OPCUAEnable=false"_s}, {u"OPCUAPort=55000"_s}, {u"OPCUAConfig1= "_s},
            {u"OPCUAConfig2= "_s}, {u"OPCUAConfig3= "_s}, {u"OPC61850Enable=false"_s},
            {u"OPC61850Port=102"_s}, {u"OPC61850Config1= "_s}, {u"OPC61850Config2= "_s},
            {u"OPC61850Config3= "_s}, {u"RemoteNode=false"_s}, {u"RemotePort=52525"_s},
            {u"WebServer=false"_s}, {u"WebPort=80"_s}, {u"WebConfig1=false"_s},
            {u"WebConfig2=false"_s}, {u"WebConfig3=false"_s}, {u"Invisible=false"_s},
            {u"OpenFromTray=true"_s}, {lineOf(FileFormat::kStamp, {}), Completion::Stamp},
        },
        reserveFlags(u"RZ", 9).mid(1));
    return lines;
}

const Template &busTemplate()
{
    static const Template lines = withLines(
        {
            categoryLine(FileFormat::NodeKind::Bus), byName(FileFormat::kNameInTree),
            byName(FileFormat::kComment),
            {u"Enabled=true"_s}, {u"TypeNode="_s, Completion::NodeType},
            {u"IPAddress=127.0.0.1"_s}, {u"IPPort=502"_s}, {u"TCPBreakTimeOut=30"_s},
            {u"TCPTBreakTimeOut=мин"_s}, {u"COMPort=1"_s}, {u"COMSpeed=9600"_s},
            {u"COMData=8"_s}, {u"COMParitet=Нет"_s}, {u"COMStop=1"_s},
            {u"GSMModem=false"_s}, {u"ModemWaitConnect=60"_s}, {u"ModemBreakTimeOut=1000"_s},
            {u"ModemTBreakTimeOut=мс"_s}, {u"ModemPhoneNumber= "_s},
            {u"ModemInitString=ATE0Q0V1X4&C0&D2&S1S0=0S7=60+CBST=71,0,1"_s},
            {u"CharacterInterval=0"_s}, {u"EnableScript=false"_s},
            {u"SourceCodeScript="_s + Encoders::EncodePacked(QStringView(Templates::BusScript()))},
            {u"CycleOnTimer=100"_s}, {u"RemoteNode=false"_s}, {u"RemoteIp=127.0.0.1"_s},
            {u"RemotePort=52525"_s}, {u"Invisible=false"_s},
        },
        reserveFlags(u"RZ0", 9));
    return lines;
}

const Template &deviceTemplate()
{
    static const Template lines = withLines(
        {
            categoryLine(FileFormat::NodeKind::Device), byName(FileFormat::kNameInTree),
            byName(FileFormat::kComment),
            {u"Enabled=true"_s}, {u"TypeDevice=MODBUS"_s}, {u"Address=1"_s},
            {u"AnswerTimeOut=1000"_s}, {u"RepeatCount=3"_s}, {u"RepeatConnection=10"_s},
            {u"ReinitNode=false"_s}, {u"ReadingInterval=1000"_s}, {u"TReadingInterval=мс"_s},
            {u"BReadingInterval=0"_s}, {u"TBReadingInterval=мс"_s}, {u"StartNow=true"_s},
            {u"WriteCoilsSingle=true"_s}, {u"WriteHoldingsSingle=true"_s},
            {u"PreambulaEnable=false"_s}, {u"Preambula="_s}, {u"OwnerIpEnable=false"_s},
            {u"OwnerIp=127.0.0.1"_s}, {u"OwnerPort=502"_s}, {u"EnableScript=false"_s},
            {u"SourceCodeScript="_s + Encoders::EncodePacked(QStringView(Templates::DeviceScript()))},
            {u"EnableGroupQ=true"_s}, {u"MaxCountCoils=2000"_s},
            {u"MaxCountDiscreteInputs=2000"_s}, {u"MaxCountHoldingsRegisters=125"_s},
            {u"MaxCountInputRegisters=125"_s}, {u"MaxCountBreakInRegisters=0"_s},
            {u"Invisible=false"_s}, {u"ProtocolIsAscii=false"_s},
        },
        reserveFlags(u"RZ0", 9));
    return lines;
}

const Template &groupTemplate()
{
    static const Template lines = withLines(
        {
            categoryLine(FileFormat::NodeKind::Group), byName(FileFormat::kNameInTree),
            byName(FileFormat::kComment),
            {u"Level=0"_s}, {u"Enabled=true"_s}, {u"Invisible=false"_s},
        },
        reserveFlags(u"RZ0", 9));
    return lines;
}

const Template &tegTemplate()
{
    static const Template lines = {
        categoryLine(FileFormat::NodeKind::Teg), byName(FileFormat::kNameInTree),
        byName(FileFormat::kComment),
        {u"Enabled=true"_s}, {u"Address=0"_s}, {u"Region=HOLDING_REGISTERS"_s},
        {u"Type=int32"_s}, {u"TypeInDevice=int16"_s}, {u"Access=ReadWrite"_s},
        {u"ChangeBytes=true"_s}, {u"StringChangeBytes=10325476"_s}, {u"CountBytes=1"_s},
        {u"TypeString=ascii"_s}, {u"TegCalculation=false"_s}, {u"KoffA=1.0"_s},
        {u"KoffB=0.0"_s}, {u"IsWriteRegister=false"_s}, {u"AddressWriteRegister=0"_s},
        {u"IsBitFromData=false"_s}, {u"NumberBitFromData=0"_s}, {u"ReadAfterWrite=false"_s},
        {u"IsBoundRegister=false"_s}, {u"EnableProgramAfterTagRead=false"_s},
        {u"SourceCodeRead="_s + Encoders::EncodePacked(QStringView(Templates::TagReadScript()))},
        {u"EnableProgramBeforeTagWrite=false"_s},
        {u"SourceCodeWrite="_s + Encoders::EncodePacked(QStringView(Templates::TagWriteScript()))},
        {u"Level=0"_s}, {u"IsHDA=false"_s}, {u"HDACountRecords=1000"_s},
        {u"HDASaveToFile=false"_s}, {u"HDASaveAutomatic=true"_s}, {u"HDASaveIfChange=false"_s},
        {u"Invisible=false"_s}, {u"RZ01=false"_s},
    };
    return lines;
}

const std::vector<const Template *> &allTemplates()
{
    static const std::vector<const Template *> templates = {
        &mainTemplate(), &busTemplate(), &deviceTemplate(), &groupTemplate(), &tegTemplate()};
    return templates;
}

// Shared-pool ids of a template's constant lines (unused for completed lines).
std::vector<PropertyList::SharedLineId> sharedIds(const Template &lines)
{
    std::vector<PropertyList::SharedLineId> ids;
    for (const TemplateLine &line : lines) {
        ids.push_back(line.completion == Completion::None
                          ? SharedLines::instance().idOf(line.text)
                          : 0);
    }
    return ids;
}

struct FillArguments
{
    QString name;
    QString nodeType;
    const ConfigTree *tree = nullptr;
};

QString completionOf(Completion completion, const FillArguments &args)
{
    switch (completion) {
    case Completion::Name:
        return args.name;
    case Completion::NodeType:
        return args.nodeType;
    case Completion::Stamp:
        return Encoders::TemplateStamp(*args.tree);
    case Completion::None:
        break;
    }
    return {};
}

void fill(PropertyList &list, const Template &lines,
          const std::vector<PropertyList::SharedLineId> &ids, const FillArguments &args)
{
    // Room for every line, and for twice the text of the completed ones at a byte a character
    // (as names and comments take it in Windows-1251): the conversion then writes a few owned
    // lines more without the list growing step by step (the tree gives the spare room back).
    qsizetype ownedText = 0;
    for (const TemplateLine &line : lines) {
        if (line.completion != Completion::None)
            ownedText += 2 * (8 + line.text.size() + args.name.size());
    }
    list.reserve(list.Count() + qsizetype(lines.size()), ownedText);
    for (size_t i = 0; i < lines.size();) {
        if (lines[i].completion != Completion::None) {
            list.AddOwned(lines[i].text, completionOf(lines[i].completion, args));
            ++i;
            continue;
        }
        size_t end = i + 1; // a run of constant lines goes in at once
        while (end < lines.size() && lines[end].completion == Completion::None)
            ++end;
        list.AddShared(ids.data() + i, qsizetype(end - i));
        i = end;
    }
}

} // namespace

void FillMainProperties(const ConfigTree &tree, PropertyList &list)
{
    static const auto ids = sharedIds(mainTemplate());
    fill(list, mainTemplate(), ids, {{}, {}, &tree});
}

void FillBusProperties(PropertyList &list, const QString &name, const QString &nodeType)
{
    static const auto ids = sharedIds(busTemplate());
    fill(list, busTemplate(), ids, {name, nodeType, nullptr});
}

void FillDeviceProperties(PropertyList &list, const QString &name)
{
    static const auto ids = sharedIds(deviceTemplate());
    fill(list, deviceTemplate(), ids, {name, {}, nullptr});
}

void FillGroupProperties(PropertyList &list, const QString &name)
{
    static const auto ids = sharedIds(groupTemplate());
    fill(list, groupTemplate(), ids, {name, {}, nullptr});
}

void FillTegProperties(PropertyList &list, const QString &name)
{
    static const auto ids = sharedIds(tegTemplate());
    fill(list, tegTemplate(), ids, {name, {}, nullptr});
}

namespace {

// The names of the lines the map conversion writes over the defaults, and of the tag
// template's lines made of a converted tag's own texts.
using FileFormat::kAccess;
using FileFormat::kAddress;
using FileFormat::kComment;
using FileFormat::kLevel;
using FileFormat::kRegion;
using FileFormat::kType;
using FileFormat::kTypeInDevice;
using FileFormat::kNameInTree;
constexpr QStringView kGroupLevel = u"3";
constexpr QStringView kTagLevel = u"4";

// A setting written on every group or tag, prepared once: its name for lookups and the
// well-known line it makes, so that setting it composes and looks up nothing. (Same result as
// SetValues: every value here is non-empty, and its line is in the pool.)
struct PoolSetting
{
    PoolSetting(QStringView name, QStringView value)
        : name(name), line(SharedLines::instance().idOf(lineOf(name, value)))
    {
    }
    void writeInto(PropertyList &list) const { list.SetShared(name, line); }

    PropertyName name;
    PropertyList::SharedLineId line;
};

using PoolSettings = std::pair<PoolSetting, PoolSetting>;

// The settings of each row of a table, in the table's order.
template <typename Row, size_t N, typename Make>
std::vector<PoolSettings> settingsOf(const std::array<Row, N> &rows, Make make)
{
    std::vector<PoolSettings> settings;
    for (const Row &row : rows)
        settings.push_back(make(row));
    return settings;
}

// The settings of row, which must be a row of rows itself.
template <typename Row, size_t N>
const PoolSettings &settingsFor(const Row &row, const std::array<Row, N> &rows,
                                const std::vector<PoolSettings> &settings)
{
    for (size_t i = 0; i < N; ++i) {
        if (&rows[i] == &row)
            return settings[i];
    }
    qFatal("a tag type or region that is not a row of the conversion's tables");
}

} // namespace

const Templates::TagType &Templates::tagTypeFor(QStringView word)
{
    for (const TagType &row : TagTypes) {
        if (row.word == word)
            return row;
    }
    return OtherTagType;
}

const Templates::TagRegion *Templates::tagRegionFor(QStringView type, QStringView direction)
{
    const bool read = direction == u"read";
    for (const TagRegion &row : TagRegions) {
        if (row.type == type && row.readDirection == read)
            return &row;
    }
    return nullptr;
}

namespace {

const PoolSetting &tagLevel()
{
    static const PoolSetting level(kLevel, kTagLevel);
    return level;
}

PoolSettings typeSettings(const Templates::TagType &row)
{
    return {PoolSetting(kType, row.type), PoolSetting(kTypeInDevice, row.typeInDevice)};
}

// The prepared settings of a row of TagTypes or OtherTagType.
const PoolSettings &typeSettingsFor(const Templates::TagType &type)
{
    static const auto rows = settingsOf(Templates::TagTypes, typeSettings);
    static const auto other = typeSettings(Templates::OtherTagType);
    return &type == &Templates::OtherTagType ? other
                                             : settingsFor(type, Templates::TagTypes, rows);
}

// The prepared settings of a row of TagRegions.
const PoolSettings &regionSettingsFor(const Templates::TagRegion &region)
{
    static const auto rows = settingsOf(Templates::TagRegions, [](const Templates::TagRegion &row) {
        return PoolSettings(PoolSetting(kRegion, row.region), PoolSetting(kAccess, row.access));
    });
    return settingsFor(region, Templates::TagRegions, rows);
}

// Where the lines the conversion sets sit in the tag template. No line before any of them
// has its name, so SetValues and SetShared on a freshly filled list find exactly these.
struct TagTemplatePlaces
{
    size_t name, comment, address, level, type, typeInDevice, region, access;
};

size_t placeOf(const Template &lines, QStringView name)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        if (PropertyList::lineHasName(QStringView(lines[i].text), name))
            return i;
    }
    qFatal("the tag template has no %s line", qPrintable(name.toString()));
}

const TagTemplatePlaces &tagTemplatePlaces()
{
    static const TagTemplatePlaces places = [] {
        const Template &lines = tegTemplate();
        return TagTemplatePlaces{placeOf(lines, kNameInTree),
                                 placeOf(lines, kComment),
                                 placeOf(lines, kAddress),
                                 placeOf(lines, kLevel),
                                 placeOf(lines, kType),
                                 placeOf(lines, kTypeInDevice),
                                 placeOf(lines, kRegion),
                                 placeOf(lines, kAccess)};
    }();
    return places;
}

// How a converted tag's list is made, line by line of the tag template: runs of the
// template's lines (by their ids, the settings' ids in place), and the three lines made of
// the tag's own texts.
struct TagStep
{
    enum Kind { SharedRun, Name, Comment, Address } kind;
    size_t first = 0, end = 0; // the run's lines
};

std::vector<TagStep> tagSteps(const TagTemplatePlaces &places, size_t lineCount)
{
    std::vector<TagStep> steps;
    for (size_t i = 0; i < lineCount; ++i) {
        if (i == places.name)
            steps.push_back({TagStep::Name});
        else if (i == places.comment)
            steps.push_back({TagStep::Comment});
        else if (i == places.address)
            steps.push_back({TagStep::Address});
        else if (!steps.empty() && steps.back().kind == TagStep::SharedRun)
            steps.back().end = i + 1;
        else
            steps.push_back({TagStep::SharedRun, i, i + 1});
    }
    return steps;
}

// Bytes an owned line of that many characters may take in a list, at most.
qsizetype ownedRoomFor(qsizetype characters)
{
    return (CompactText::kHeaderBytes + 2 * characters + 3) & ~qsizetype(3);
}

} // namespace

void Templates::SetGroupLevel(PropertyList &list)
{
    static const PoolSetting level(kLevel, kGroupLevel);
    level.writeInto(list);
}

void Templates::SetTagLevel(PropertyList &list)
{
    tagLevel().writeInto(list);
}

void Templates::SetTagType(PropertyList &list, const TagType &type)
{
    const PoolSettings &settings = typeSettingsFor(type);
    settings.first.writeInto(list);
    settings.second.writeInto(list);
}

void Templates::SetTagRegion(PropertyList &list, const TagRegion &region)
{
    const PoolSettings &settings = regionSettingsFor(region);
    settings.first.writeInto(list);
    settings.second.writeInto(list);
}

// A million tags pass here: the template's ids are copied with the settings' ids in their
// places, and only the name, address and comment lines are made. No line is looked up by name.
void Templates::ConvertedTagProperties(PropertyList &list, const ConvertedTag &tag)
{
    const PoolSettings &type = typeSettingsFor(*tag.type);
    const PoolSettings *region = tag.region ? &regionSettingsFor(*tag.region) : nullptr;

    static const Template &lines = tegTemplate();
    constexpr size_t kMostTagLines = 64;
    static const auto templateIds = [] {
        const auto ids = sharedIds(lines);
        if (ids.size() > kMostTagLines)
            qFatal("the tag template has more lines than ConvertedTagProperties takes");
        return ids;
    }();
    const TagTemplatePlaces &places = tagTemplatePlaces();
    std::array<PropertyList::SharedLineId, kMostTagLines> ids;
    std::copy(templateIds.begin(), templateIds.end(), ids.begin());
    ids[places.level] = tagLevel().line;
    ids[places.type] = type.first.line;
    ids[places.typeInDevice] = type.second.line;
    if (region) {
        ids[places.region] = region->first.line;
        ids[places.access] = region->second.line;
    }

    list.clearKeepingRoom();
    list.reserve(qsizetype(lines.size()),
                 ownedRoomFor(kNameInTree.size() + 1 + tag.name.size())
                     + ownedRoomFor(kComment.size() + 1 + tag.comment.size())
                     + ownedRoomFor(kAddress.size() + 1 + tag.address.size()));
    static const std::vector<TagStep> steps = tagSteps(places, lines.size());
    static const QString nameInTreeHead = lineOf(kNameInTree, {});
    for (const TagStep &step : steps) {
        switch (step.kind) {
        case TagStep::SharedRun:
            list.AddShared(ids.data() + step.first, qsizetype(step.end - step.first));
            break;
        case TagStep::Name:
            list.AddOwned(nameInTreeHead, tag.name);
            break;
        case TagStep::Comment:
            list.AddValue(kComment, tag.comment);
            break;
        case TagStep::Address:
            list.AddValue(kAddress, tag.address);
            break;
        }
    }
}

QStringList Templates::wellKnownLines()
{
    QStringList lines;
    for (const Template *kind : allTemplates()) {
        for (const TemplateLine &line : *kind) {
            if (line.completion == Completion::None)
                lines.append(line.text);
        }
    }
    // What the setters write into every group and tag.
    lines << lineOf(kLevel, kGroupLevel) << lineOf(kLevel, kTagLevel);
    for (const TagType &type : TagTypes)
        lines << lineOf(kType, type.type) << lineOf(kTypeInDevice, type.typeInDevice);
    lines << lineOf(kType, OtherTagType.type) << lineOf(kTypeInDevice, OtherTagType.typeInDevice);
    for (const TagRegion &region : TagRegions)
        lines << lineOf(kRegion, region.region) << lineOf(kAccess, region.access);
    return lines;
}
