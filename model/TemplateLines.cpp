/*
 * Holds the default property lines of the five node kinds and the default Lua-style scripts that
 * some of those lines carry in encoded form. Each script and template is a function-local static,
 * built on the first call and returned by reference from then on, so construction order follows
 * the calls: a template asks for its script while it is being built. A template line is either
 * complete or marked with a completion, meaning that its value is supplied when a node is filled.
 * wellKnownLines walks the templates and gathers the complete lines, then adds the lines made from
 * the value tables of FileFormat.
 */
#include "model/TemplateLines.h"

#include "format/FileFormat.h"
#include "model/Encoders.h"

using namespace Qt::Literals::StringLiterals;

namespace Templates {

namespace {

// Ends each line with CRLF, the last one included, so a script of 12 lines has 12 line ends. The
// views need to live only for the call, since their text is copied.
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

// Differs from BusScript only in the comments above OnBeforeReading and OnAfterReading.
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
    // The space after the first comment's word is part of the script. Both tag scripts have it and
    // the bus and device scripts do not; trimming it would change the text that goes into the
    // encoded line.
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

// The same text as TagReadScript except for the last function, which is OnWrite here.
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


// An empty value gives the bare prefix, such as "Comment=", which the lines completed later start
// from.
QString lineOf(QStringView name, QStringView value)
{
    return name.toString().append(u'=').append(value);
}

namespace {

TemplateLine categoryLine(FileFormat::NodeKind kind)
{
    return {lineOf(FileFormat::kCategory, FileFormat::categoryOf(kind))};
}

// The line of name, its value given at fill time.
TemplateLine byName(QStringView name)
{
    return {lineOf(name, {}), Completion::Name};
}

// Numbers run from 1 and are not padded: prefix "RZ0" with count 9 gives RZ01=false to RZ09=false,
// while a count of 10 would add RZ010=false.
QStringList reserveFlags(QStringView prefix, int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(prefix.toString() + QString::number(i) + u"=false"_s);
    return lines;
}

// Takes head by value, so the tail is appended to a copy that is then moved out. Tail lines are
// added with no completion given.
Template withLines(Template head, const QStringList &tail)
{
    for (const QString &line : tail)
        head.push_back({line});
    return head;
}

} // namespace

// Unlike the other kinds, the server has a fixed name and comment, so those two lines are complete
// and get into wellKnownLines. Its comment is one space, which is a value and not an empty one.
const Template &mainTemplate()
{
    // reserveFlags gives RZ1=false to RZ9=false, and mid(1) drops the first, because RZ1 is the
    // stamp line that ends the list above. Without it the node would hold two RZ1 lines, and
    // lookups by name would see just the first.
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
    // The value of ModemInitString contains "=" itself. That is fine under the rules of
    // StringListOps, where a name ends at the first "=" and the rest is value. The script is
    // encoded once, when this list is built.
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

// Preambula= stands here with an empty value. StringListOps::SetValues cannot produce such a line,
// since it treats an empty value as a request to delete the name.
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

// Has the single reserve flag RZ01, where bus, device and group carry RZ01 to RZ09, so there is no
// tail to append. Both tag scripts are encoded into it, each in a line of its own.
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

namespace {

// The pointers stay valid because they refer to function-local statics. The first call builds all
// the templates and so encodes their scripts too. A template for a new node kind has to be entered
// here, or its lines will be missing from wellKnownLines.
const std::vector<const Template *> &allTemplates()
{
    static const std::vector<const Template *> templates = {
        &mainTemplate(), &busTemplate(), &deviceTemplate(), &groupTemplate(), &tegTemplate()};
    return templates;
}

} // namespace

// Makes a new list on every call, although the templates behind it are built once. Equal lines are
// kept: Enabled=true comes from four templates and so appears at least four times.
QStringList wellKnownLines()
{
    QStringList lines;
    for (const Template *kind : allTemplates()) {
        for (const TemplateLine &line : *kind) {
            // A line with a completion holds only the part before its value, as in "TypeNode=", so
            // it is not the text a filled node ends up with and is left out. Changing a line's
            // completion therefore also changes this list.
            if (line.completion == Completion::None)
                lines.append(line.text);
        }
    }
    // What the conversion writes over the defaults of every group and tag.
    using namespace FileFormat;
    // These lines may repeat a template default, which does no more than add another equal entry.
    // Each is composed by lineOf, giving the same "name=value" form that SetValues composes, so
    // the two texts can match exactly.
    lines << lineOf(kLevel, kGroupLevel) << lineOf(kLevel, kTagLevel);
    for (const QStringView type : kTypeValues)
        lines << lineOf(kType, type);
    for (const QStringView type : kTypeInDeviceValues)
        lines << lineOf(kTypeInDevice, type);
    for (const QStringView region : kRegionValues)
        lines << lineOf(kRegion, region);
    for (const QStringView access : kAccessValues)
        lines << lineOf(kAccess, access);
    return lines;
}

} // namespace Templates
