// Default property sets of the five node kinds and the default scripts.
#include "TestSupport.h"
#include "format/Cp1251.h"
#include "import/TagConversion.h"
#include "model/ConfigTree.h"
#include "model/Encoders.h"
#include "model/Templates.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The server kind is not handled here; its lines come from serverLines(). Whatever is not "bus",
// "device" or "group" falls through to the tag list, so the tests' "tag" works without a branch of
// its own, and a misspelt kind would yield tag lines instead of a failure.
QStringList filled(const QString &kind, const QString &name)
{
    PropertyList list;
    if (kind == u"bus")
        FillBusProperties(list, name, u"COM"_s);
    else if (kind == u"device")
        FillDeviceProperties(list, name);
    else if (kind == u"group")
        FillGroupProperties(list, name);
    else
        FillTegProperties(list, name);
    return linesOf(list);
}

// FillMainProperties takes the whole tree besides the list it fills, so a tree holding just the
// server node is built first, and the list filled is that node's own Data. The lines are returned
// as a separate QStringList because the tree ends with this function.
QStringList serverLines()
{
    ConfigTree tree;
    ConfigNode *server = tree.AddChildObject(nullptr, u"Сервер"_s, {});
    FillMainProperties(tree, server->Data);
    return linesOf(server->Data);
}

} // namespace

// Builds property lists through the Fill functions and compares them, as plain text lines, with
// literal expectations. Qt Test runs the private slots and pairs each slot with the one of the
// same name plus _data, calling it once per row; renaming one of a pair breaks the link. Each test
// builds its own lists, so the slots don't depend on their order.
class TestTemplates : public QObject
{
    Q_OBJECT

private slots:
    void lineCountsAndSampleLines_data();
    void lineCountsAndSampleLines();
    void serverStampLineForServerOnlyTree();
    void scriptsHaveTheirByteCountsAndEncodedLengths_data();
    void scriptsHaveTheirByteCountsAndEncodedLengths();
    void scriptLinesEndWithCrLf();
    void namesAreTakenVerbatim();
    void tagListsDifferOnlyInNameAndComment();
    void fillingAppendsAfterExistingLines();
    void convertedTagMatchesTheSettersOneByOne_data();
    void convertedTagMatchesTheSettersOneByOne();
};

// Each row pins one line by its zero-based index together with the full length of its kind's list,
// so adding, removing or moving a template line means updating the rows of that kind. Every kind
// but the server is filled with the name "COM1".
void TestTemplates::lineCountsAndSampleLines_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("line");

    // 1-based row numbers of the templates' tables minus one.
    QTest::newRow("server first") << u"server"_s << 40 << 0 << u"Category=Main"_s;
    QTest::newRow("server comment is one space") << u"server"_s << 40 << 2 << u"Comment= "_s;
    QTest::newRow("server OPCUAConfig3") << u"server"_s << 40 << 16 << u"OPCUAConfig3= "_s;
    QTest::newRow("server OpenFromTray") << u"server"_s << 40 << 30 << u"OpenFromTray=true"_s;
    QTest::newRow("server last") << u"server"_s << 40 << 39 << u"RZ9=false"_s;
    // The bus comment is the name passed in, here COM1, while the server's comment is a fixed
    // single space.
    QTest::newRow("bus comment has no space") << u"bus"_s << 37 << 2 << u"Comment=COM1"_s;
    QTest::newRow("bus node type") << u"bus"_s << 37 << 4 << u"TypeNode=COM"_s;
    QTest::newRow("bus unit") << u"bus"_s << 37 << 8 << u"TCPTBreakTimeOut=мин"_s;
    QTest::newRow("bus parity") << u"bus"_s << 37 << 12 << u"COMParitet=Нет"_s;
    QTest::newRow("bus phone") << u"bus"_s << 37 << 18 << u"ModemPhoneNumber= "_s;
    QTest::newRow("bus modem") << u"bus"_s << 37 << 19
                               << u"ModemInitString=ATE0Q0V1X4&C0&D2&S1S0=0S7=60+CBST=71,0,1"_s;
    QTest::newRow("bus last") << u"bus"_s << 37 << 36 << u"RZ09=false"_s;
    QTest::newRow("device address") << u"device"_s << 41 << 5 << u"Address=1"_s;
    QTest::newRow("device preambula empty") << u"device"_s << 41 << 18 << u"Preambula="_s;
    QTest::newRow("device ascii") << u"device"_s << 41 << 31 << u"ProtocolIsAscii=false"_s;
    QTest::newRow("device first flag") << u"device"_s << 41 << 32 << u"RZ01=false"_s;
    QTest::newRow("group level after comment") << u"group"_s << 15 << 3 << u"Level=0"_s;
    QTest::newRow("group last") << u"group"_s << 15 << 14 << u"RZ09=false"_s;
    QTest::newRow("tag region") << u"tag"_s << 34 << 5 << u"Region=HOLDING_REGISTERS"_s;
    QTest::newRow("tag byte order") << u"tag"_s << 34 << 10 << u"StringChangeBytes=10325476"_s;
    QTest::newRow("tag level after scripts") << u"tag"_s << 34 << 26 << u"Level=0"_s;
    QTest::newRow("tag single flag") << u"tag"_s << 34 << 33 << u"RZ01=false"_s;
}

void TestTemplates::lineCountsAndSampleLines()
{
    QFETCH(QString, kind);
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(QString, line);
    const QStringList lines = kind == u"server" ? serverLines() : filled(kind, u"COM1"_s);
    // The count goes first: a failed QCOMPARE leaves the function, so at(index) is not reached
    // with a list of the wrong length.
    QCOMPARE(lines.size(), count);
    QCOMPARE(lines.at(index), line);
}

void TestTemplates::serverStampLineForServerOnlyTree()
{
    // EncodePadded of "6461{:}" (worked out by hand), then the plain marker.
    QCOMPARE(serverLines().at(31), u"RZ1=BXEqALguTE==:::EMPTYLOCKS:::"_s);
}

// The encoded length is bytes * 4 / 3 rounded down, with no padding: 275 bytes give 1100 / 3 = 366
// characters, 133 give 177, and 132 divide evenly into 176. A change to a script's text shifts
// both numbers.
void TestTemplates::scriptsHaveTheirByteCountsAndEncodedLengths_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("encoded");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::newRow("bus") << Templates::BusScript() << 275 << 366 << u"bus"_s << u"SourceCodeScript"_s;
    QTest::newRow("device") << Templates::DeviceScript() << 251 << 334 << u"device"_s << u"SourceCodeScript"_s;
    QTest::newRow("tag read") << Templates::TagReadScript() << 132 << 176 << u"tag"_s << u"SourceCodeRead"_s;
    QTest::newRow("tag write") << Templates::TagWriteScript() << 133 << 177 << u"tag"_s << u"SourceCodeWrite"_s;
}

void TestTemplates::scriptsHaveTheirByteCountsAndEncodedLengths()
{
    QFETCH(QString, script);
    QFETCH(int, bytes);
    QFETCH(int, encoded);
    QFETCH(QString, kind);
    QFETCH(QString, name);
    // Counted in Windows-1251, where a Russian letter takes one byte; UTF-8 would take two and
    // give other totals.
    QCOMPARE(Cp1251::encode(script).size(), bytes);
    PropertyList list;
    // filled() returns bare strings, so they go back into a PropertyList to make the lookup by
    // name available.
    for (const QString &line : filled(kind, u"n"_s))
        list.Add(line);
    const QString value = list.Values(name);
    QCOMPARE(value.size(), encoded);
    QCOMPARE(value, Encoders::EncodePacked(QStringView(script)));
}

// Line ends and stray spaces are part of the script text that gets encoded, so they are pinned
// exactly: the tag read script has a space before its first CR LF and another at the start of the
// next line, the bus script has no space before its first CR LF.
void TestTemplates::scriptLinesEndWithCrLf()
{
    QVERIFY(Templates::TagReadScript().startsWith(u"-- инициализация \r\n function OnInit()\r\n"));
    QVERIFY(Templates::BusScript().startsWith(u"-- инициализация\r\n"));
    QVERIFY(Templates::TagWriteScript().endsWith(u" function OnWrite()\r\n end\r\n"));
    QCOMPARE(Templates::DeviceScript().count(u"\r\n"_s), 12);
}

// An empty name still leaves its lines in place as "NameInTree=" and "Comment=", unlike SetValues,
// which deletes a line when given an empty value. A name holding "=" is not escaped: "Comment=a=b"
// splits at the first "=", so the value reads back as "a=b".
void TestTemplates::namesAreTakenVerbatim()
{
    const QStringList empty = filled(u"group"_s, QString());
    QCOMPARE(empty.at(1), u"NameInTree="_s);
    QCOMPARE(empty.at(2), u"Comment="_s);
    PropertyList bus;
    FillBusProperties(bus, u"a=b"_s, QString());
    QCOMPARE(bus.Names(1), u"NameInTree"_s);
    QCOMPARE(bus.Values(u"Comment"), u"a=b"_s);
    QCOMPARE(bus.Strings(4), u"TypeNode="_s);
}

void TestTemplates::tagListsDifferOnlyInNameAndComment()
{
    const QStringList a = filled(u"tag"_s, u"Temp"_s);
    const QStringList b = filled(u"tag"_s, u"Pump"_s);
    for (int i = 0; i < a.size(); ++i)
        QCOMPARE(a.at(i) == b.at(i), i != 1 && i != 2);
}

// One line beforehand plus the 15 of a group make 16. The group's own "Level=0" lands behind the
// existing "Level=9", and a lookup by name stops at the first match, so Level still reads as 9.
void TestTemplates::fillingAppendsAfterExistingLines()
{
    PropertyList list;
    list.Add(u"Level=9"_s);
    FillGroupProperties(list, u"G"_s);
    QCOMPARE(list.Count(), 16);
    QCOMPARE(list.Strings(0), u"Level=9"_s);
    QCOMPARE(list.Values(u"Level"), u"9"_s);
    QCOMPARE(list.Strings(1), u"Category=Group"_s);
}

// The one-pass tag list against the template filled and then set line by line: the same lines,
// and each held the same way (well-known lines shared, the rest owned).
void TestTemplates::convertedTagMatchesTheSettersOneByOne_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<int>("type"); // row of TagTypes; -1: OtherTagType
    QTest::addColumn<int>("region"); // row of TagRegions; -1: none

    QTest::newRow("plain") << u"Temp"_s << u"17"_s << u"Температура"_s << 3 << 1;
    QTest::newRow("every type, no region") << u"T"_s << u"1"_s << u"c"_s << 0 << -1;
    QTest::newRow("long, input registers") << u"T"_s << u"1"_s << u"c"_s << 1 << 0;
    QTest::newRow("real, discrete inputs") << u"T"_s << u"1"_s << u"c"_s << 2 << 2;
    QTest::newRow("other type, coils") << u"T"_s << u"1"_s << u"c"_s << -1 << 3;
    // SetValues deletes the line when the value is empty, so the one-pass list has to leave it out
    // as well.
    QTest::newRow("empty comment removes its line") << u"T"_s << u"5"_s << QString() << 3 << 1;
    QTest::newRow("empty address removes its line") << u"T"_s << QString() << u"c"_s << 3 << 1;
    QTest::newRow("both empty") << QString() << QString() << QString() << 3 << -1;
    QTest::newRow("address line of the template") << u"T"_s << u"0"_s << u"c"_s << 3 << 1;
    QTest::newRow("comment line of the server") << u"T"_s << u"1"_s << u" "_s << 3 << 1;
    QTest::newRow("name of the server") << u"Сервер"_s << u"1"_s << u"Сервер"_s << 3 << 1;
    // The comment's line becomes "Comment=Comment=x"; its name still ends at the first "=".
    QTest::newRow("equals signs") << u"a=b"_s << u"-1"_s << u"Comment=x"_s << 3 << 1;
    QTest::newRow("outside the code page") << u"名前"_s << u"2"_s << u"説明 €"_s << 3 << 1;
    QTest::newRow("longer than every well-known line")
        << QString(40000, u'N') << QString(1000, u'1') << QString(500, u'к') + QString(500, u'Ω')
        << 3 << 1;
}

// The expected list takes the slow path: fill the template, then let each setter rewrite its line
// in place, which keeps the template's order. The fill has to come first, since SetValues appends
// a name it does not find.
void TestTemplates::convertedTagMatchesTheSettersOneByOne()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, comment);
    QFETCH(int, type);
    QFETCH(int, region);
    const Conversion::TagType &typeRow =
        type == -1 ? Conversion::OtherTagType : Conversion::TagTypes[size_t(type)];
    const Conversion::TagRegion *regionRow =
        region == -1 ? nullptr : &Conversion::TagRegions[size_t(region)];

    PropertyList expected;
    FillTegProperties(expected, name);
    Conversion::SetTagLevel(expected);
    expected.SetValues(u"Address", address);
    expected.SetValues(u"Comment", comment);
    Conversion::SetTagType(expected, typeRow);
    // A null region means that no region is set, and the one-pass call gets the same null pointer.
    if (regionRow)
        Conversion::SetTagRegion(expected, *regionRow);

    // Made into a fresh list, and into one that held a tag of long texts before.
    PropertyList fresh;
    Conversion::ConvertedTagProperties(fresh, {name, address, comment, &typeRow, regionRow});
    PropertyList reused;
    const QString longText(300, u'я');
    // The first call leaves long owned texts behind; the second must replace them entirely,
    // neither appending to them nor keeping any of their lines.
    Conversion::ConvertedTagProperties(reused, {longText, longText, longText});
    Conversion::ConvertedTagProperties(reused, {name, address, comment, &typeRow, regionRow});
    for (const PropertyList *list : {&fresh, &reused}) {
        QCOMPARE(linesOf(*list), linesOf(expected));
        // Equal text does not show how a line is held, so the shared ids are compared too, -1
        // standing for an owned line. The comparison before it has already proved the counts
        // equal, which keeps i in range for both lists.
        for (qsizetype i = 0; i < list->Count(); ++i)
            QCOMPARE(list->sharedIdAt(i), expected.sharedIdAt(i));
    }
}

// Runs the slots under a QCoreApplication, without a GUI. As the Q_OBJECT class is defined in a
// .cpp file, its moc output is included below, after the class definition it needs.
QTEST_GUILESS_MAIN(TestTemplates)
#include "tst_templates.moc"
