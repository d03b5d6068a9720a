// Map files into the configuration tree: the conversion of the lines (groups, tags, header
// values, renaming, failures) and the load around it (left-trim, update bracket, old tree).
#include "CraftedMaps.h"
#include "TestSupport.h"
#include "import/MapImport.h"
#include "model/ConfigTree.h"
#include "model/Encoders.h"
#include "import/TagConversion.h"
#include "model/Templates.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <new>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// The tree as LoadMapFile starts it, then the conversion of lines.
struct Converted
{
    // The server pointer refers to a node held by this tree, so it can be used only while the tree
    // lives; nothing here deletes it.
    ConfigTree tree;
    ConfigNode *server = nullptr;

    // Adds the root before the conversion starts, because BuildTreeFromMap takes the finished
    // server node as an argument. The template is filled while the tree still holds that one node.
    void addServer()
    {
        // A null parent makes the node top-level. Its list starts empty and the next call fills it
        // in place.
        server = tree.AddChildObject(nullptr, u"Сервер"_s, {});
        FillMainProperties(tree, server->Data);
    }
    // An exception from the conversion leaves the constructor, and the tree is lost with it. A
    // test that inspects the tree after a failure has to repeat these steps with its own tree, as
    // failures() does.
    explicit Converted(const QStringList &lines)
    {
        addServer();
        BuildTreeFromMap(tree, StringList(lines), server);
    }
};

// Lists the texts in index order: the server is 0, the bus 1, the device 2, then each group is
// followed by its tags. The row number of a text is therefore the index to give GetNodeFromIndex.
QStringList nodeTexts(const ConfigTree &tree)
{
    QStringList texts;
    for (qsizetype i = 0; i < tree.Count(); ++i)
        texts.append(tree.GetNodeFromIndex(i)->Text());
    return texts;
}

// "Group/Name @Address Type/TypeInDevice Region/Access «Comment»", the comment only when the
// tag has a Comment line.
QString tagSummary(const ConfigNode *tag)
{
    // The tag must have a parent, since the group name is read from it. The name comes from the
    // node's text, which is the name after renaming.
    const PropertyList &p = tag->Data;
    QString summary = QStringList{tag->parent()->Text(), tag->Text()}.join(u'/');
    summary.append(u" @").append(p.Values(u"Address"));
    summary.append(u' ').append(p.Values(u"Type")).append(u'/').append(p.Values(u"TypeInDevice"));
    summary.append(u' ').append(p.Values(u"Region")).append(u'/').append(p.Values(u"Access"));
    // Asking for the index tells a missing line from an empty one: a Comment line with no value
    // would print «». A summary without the quotes therefore proves that the line is gone.
    if (p.IndexOfName(u"Comment") >= 0)
        summary.append(u" «").append(p.Values(u"Comment")).append(u'»');
    return summary;
}

// Picks the tags by their Category line and keeps index order, so comparing the whole list also
// catches extra, lost or reordered tags.
QStringList tagSummaries(const ConfigTree &tree)
{
    QStringList summaries;
    for (qsizetype i = 0; i < tree.Count(); ++i) {
        const ConfigNode *node = tree.GetNodeFromIndex(i);
        if (node->Data.Values(u"Category") == u"Teg")
            summaries.append(tagSummary(node));
    }
    return summaries;
}

// Remembers the node count at every outermost bracket, so a test can see when the view would
// repaint.
class BracketRecorder : public TreeListener
{
public:
    // Keeps a reference and reads the count at the moment of each event, so the recorder must not
    // be used after the tree is gone.
    explicit BracketRecorder(const ConfigTree &tree) : m_tree(tree) {}
    QStringList events;
    // The count is taken before the change starts: reloading a tree of 10 nodes records "begin
    // 10", although the tree is emptied afterwards.
    void treeAboutToChange() override { events.append(u"begin %1"_s.arg(m_tree.Count())); }
    void treeChanged() override { events.append(u"end %1"_s.arg(m_tree.Count())); }

private:
    const ConfigTree &m_tree;
};

} // namespace

class TestMapImport : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus _data: the data slot builds the
    // table, then the test slot runs once for each row. Renaming one of a pair means renaming the
    // other.
    void workedExampleNodes_data();
    void workedExampleNodes();
    void workedExampleKeepsTemplateOrder();
    void serverStampCoversTheServerAlone();
    void headerValues_data();
    void headerValues();
    void nodes_data();
    void nodes();
    void tags_data();
    void tags();
    void convertedNodesOwnOnlyTheirOwnLines();
    void failures_data();
    void failures();
    void otherFailuresAreDescribedByTheirMessage();
    void currentFailureIsDescribedByItsKind();
    void leadingBlanksAreIgnored();
    void filesConvertAsTheirTextReads_data();
    void filesConvertAsTheirTextReads();
    void missingFileLeavesTheTreeUntouched();
    void secondLoadReplacesTheFirst();
    void failedLoadKeepsThePartialTree();
    void loadBuildsInsideOneBracket();
};

// The index column is the node's place in the whole tree. "set" holds complete Name=value lines
// that must be present, "absent" holds names that must have no line. The server at index 0 has a
// test of its own.
void TestMapImport::workedExampleNodes_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("set");
    QTest::addColumn<QStringList>("absent");

    // The worked example of the conversion: what each node carries on top of its template.
    const QStringList noComment{u"Comment"_s};
    // The bus takes the Baudrate header value under the name COMSpeed; headerValues() covers the
    // odd forms of that line.
    QTest::newRow("bus") << 1 << u"Сервер"_s << u"COM1"_s << QStringList{u"COMSpeed=19200"_s}
                         << QStringList{};
    // The device takes the other two header values: Address under its own name and Period as
    // ReadingInterval.
    QTest::newRow("device") << 2 << u"COM1"_s << u"Segnetics"_s
                            << QStringList{u"Address=5"_s, u"ReadingInterval=500"_s}
                            << QStringList{};
    QTest::newRow("Group1") << 3 << u"Segnetics"_s << u"Group1"_s << QStringList{u"Level=3"_s}
                            << QStringList{};
    // The tree stores addresses in decimal, while a map line is read as hexadecimal. The pair
    // int32 and int16 is what the type word "int" gives.
    QTest::newRow("tag of line 8")
        << 4 << u"Group1"_s << u"Temp"_s
        << QStringList{u"Level=4"_s, u"Address=16"_s, u"Comment=Outdoor temperature"_s,
                       u"Type=int32"_s, u"TypeInDevice=int16"_s,
                       u"Region=INPUT_REGISTERS"_s, u"Access=ReadOnly"_s}
        << QStringList{};
    QTest::newRow("tag of line 9")
        << 5 << u"Group1"_s << u"Setpoint"_s
        << QStringList{u"Level=4"_s, u"Address=17"_s, u"Type=float"_s, u"TypeInDevice=float"_s,
                       u"Region=INPUT_REGISTERS"_s, u"Access=ReadOnly"_s}
        << noComment;
    // With no third field the text left of "=" becomes the name, and with no fourth field the
    // template's Comment line is removed.
    QTest::newRow("tag of line 10, two fields")
        << 6 << u"Group1"_s << u"var_3"_s
        << QStringList{u"Level=4"_s, u"Address=18"_s, u"Type=int32"_s, u"TypeInDevice=int32"_s,
                       u"Region=INPUT_REGISTERS"_s, u"Access=ReadOnly"_s}
        << noComment;
    QTest::newRow("Group2") << 7 << u"Segnetics"_s << u"Group2"_s << QStringList{u"Level=3"_s}
                            << QStringList{};
    QTest::newRow("tag of line 14")
        << 8 << u"Group2"_s << u"Pump"_s
        << QStringList{u"Level=4"_s, u"Address=160"_s, u"Type=bool"_s, u"TypeInDevice=bool"_s,
                       u"Region=COILS"_s, u"Access=ReadWrite"_s}
        << noComment;
    // A name repeated within its group gets a suffix with a running number. The comment from the
    // map is kept as it is and does not follow the new name.
    QTest::newRow("tag of line 15, renamed")
        << 9 << u"Group2"_s << u"Pump_(S1)"_s
        << QStringList{u"Level=4"_s, u"Address=161"_s, u"Comment=Second pump"_s,
                       u"Type=bool"_s, u"TypeInDevice=bool"_s, u"Region=COILS"_s,
                       u"Access=ReadWrite"_s}
        << QStringList{};
}

void TestMapImport::workedExampleNodes()
{
    QFETCH(int, index);
    QFETCH(QString, parent);
    QFETCH(QString, text);
    QFETCH(QStringList, set);
    QFETCH(QStringList, absent);

    // This function runs once per row, so each row loads the file into a new tree and cannot be
    // affected by another row.
    ConfigTree tree;
    LoadMapFile(examplePath(u"worked.map"_s), tree);
    // Server, bus, device, two groups and five tags make 10. Checking this first ensures that the
    // indexes 1 to 9 in the table exist.
    QCOMPARE(tree.Count(), 10);
    const ConfigNode *node = tree.GetNodeFromIndex(index);
    QCOMPARE(node->Text(), text);
    QCOMPARE(node->parent()->Text(), parent);
    // The name is held twice, as the node's text and as its NameInTree line, and renaming has to
    // change both.
    QCOMPARE(node->Data.Values(u"NameInTree"), text);
    for (const QString &line : set) {
        // Cuts at the first "=", so a value may contain further ones.
        const QString name = line.section(u'=', 0, 0);
        const qsizetype at = node->Data.IndexOfName(name);
        // Must pass before the next line uses the index; it also reports which name is missing
        // instead of a bare mismatch.
        QVERIFY2(at >= 0, qPrintable(name));
        QCOMPARE(node->Data.Strings(at), line);
    }
    for (const QString &name : absent)
        QCOMPARE(node->Data.IndexOfName(name), -1);
}

// Values are replaced where the template put them; a removed line closes the gap.
void TestMapImport::workedExampleKeepsTemplateOrder()
{
    ConfigTree tree;
    LoadMapFile(examplePath(u"worked.map"_s), tree);

    PropertyList expected;
    // Starts from the tag template for the same name, so the expected order comes from the
    // template itself and is not spelled out here.
    FillTegProperties(expected, u"Setpoint"_s);
    QStringList lines = linesOf(expected);
    // Overwrites a line at its present position. QFAIL returns from the lambda alone: the failure
    // is recorded, but the rest of the test still runs.
    const auto replace = [&lines](const QString &line) {
        // The "=" belongs to the prefix: without it "Type" would also match a line starting with
        // "TypeInDevice".
        const QString prefix = line.section(u'=', 0, 0) + u'=';
        for (QString &existing : lines) {
            if (existing.startsWith(prefix)) {
                existing = line;
                return;
            }
        }
        QFAIL(qPrintable(line));
    };
    for (const QString &line : {u"Level=4"_s, u"Address=17"_s, u"Type=float"_s,
                                u"TypeInDevice=float"_s, u"Region=INPUT_REGISTERS"_s,
                                u"Access=ReadOnly"_s})
        replace(line);
    // The template uses the tag's name as its comment. This tag has no comment in the map, so the
    // conversion removes the line and the ones below move up.
    lines.removeOne(u"Comment=Setpoint"_s);

    QCOMPARE(linesOf(tree.GetNodeFromIndex(5)->Data), lines);
    // The expected lines come from the same template code, so a template that lost a line would
    // still compare equal above. The fixed count catches that.
    QCOMPARE(tree.GetNodeFromIndex(5)->Data.Count(), 33);
}

// The server's list is filled while the tree holds the server alone.
void TestMapImport::serverStampCoversTheServerAlone()
{
    ConfigTree tree;
    LoadMapFile(examplePath(u"worked.map"_s), tree);
    const ConfigNode *server = tree.GetNodeFromIndex(0);
    QCOMPARE(server->Text(), u"Сервер"_s);
    QCOMPARE(server->parent(), nullptr);
    QCOMPARE(tree.topLevelCount(), 1);
    QCOMPARE(server->Data.Count(), 40);
    // The expected value is built with the same encoder, so this pins the encoded text and the
    // suffix, not the encoding itself.
    QCOMPARE(server->Data.Values(u"RZ1"),
             Encoders::EncodePadded(u"6461{:}"_s.toLatin1()) + u":::EMPTYLOCKS:::"_s);
}

// The three value columns go to different nodes: speed is looked up on the bus, address and period
// on the device.
void TestMapImport::headerValues_data()
{
    QTest::addColumn<QStringList>("lines");
    // Empty: the line is gone from the list.
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("period");

    QTest::newRow("all three") << QStringList{u"Baudrate=19200"_s, u"Address=5"_s, u"Period=500"_s}
                               << u"19200"_s << u"5"_s << u"500"_s;
    // A ";" makes a comment only at the start of a line; further on it is part of the value.
    QTest::newRow("remark after ; stays in the value")
        << QStringList{u"Baudrate=19200 ; COM1"_s} << u"19200 ; COM1"_s << QString() << QString();
    QTest::newRow("comment line ignored")
        << QStringList{u";Baudrate=19200"_s} << QString() << QString() << QString();
    QTest::newRow("keyword in lower case sets nothing")
        << QStringList{u"baudrate=19200"_s, u"address=5"_s} << QString() << QString() << QString();
    // Each matching line overwrites the value before it, so the order in the file decides.
    QTest::newRow("last line wins")
        << QStringList{u"Baudrate=9600"_s, u"Baudrate=19200"_s} << u"19200"_s << QString()
        << QString();
    // The keyword is found anywhere in a line, variable lines included. Here the tag's comment
    // contains "Address", so the whole text after "=" replaces the 5 set by the header.
    QTest::newRow("variable comment with Address wins")
        << QStringList{u"Address=5"_s, u"[Request1]"_s, u"var_1=0010#int#T#Address of T"_s}
        << QString() << u"0010#int#T#Address of T"_s << QString();
    QTest::newRow("no header lines remove the template lines")
        << QStringList{u"[Request1]"_s} << QString() << QString() << QString();
    // An empty value counts as no value: the template line is removed rather than left with
    // nothing after its "=".
    QTest::newRow("nothing after = removes the template lines")
        << QStringList{u"Baudrate="_s, u"Address="_s, u"Period="_s} << QString() << QString()
        << QString();
    // A single blank is already a value, and blanks at the end of a line are kept. Trimming in the
    // conversion would break both expectations.
    QTest::newRow("blank values stay")
        << QStringList{u"Baudrate= "_s, u"Period=500 "_s} << u" "_s << QString() << u"500 "_s;
    QTest::newRow("line without = gives the whole line")
        << QStringList{u"Baudrate"_s} << u"Baudrate"_s << QString() << QString();
    // Each keyword is looked for on its own, so a line that contains all three sets all three,
    // each to the same text after the first "=".
    QTest::newRow("one line, several keywords")
        << QStringList{u"Baudrate=1 Address Period"_s} << u"1 Address Period"_s
        << u"1 Address Period"_s << u"1 Address Period"_s;
    QTest::newRow("values other than digits stay as they are")
        << QStringList{u"Baudrate=fast"_s, u"Address=0x05"_s, u"Period=500 ms"_s} << u"fast"_s
        << u"0x05"_s << u"500 ms"_s;
}

void TestMapImport::headerValues()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, speed);
    QFETCH(QString, address);
    QFETCH(QString, period);

    // Bus and device exist whatever the lines say, even for an empty list, so indexes 1 and 2 can
    // be read without a count check.
    const Converted converted(lines);
    const PropertyList &bus = converted.tree.GetNodeFromIndex(1)->Data;
    const PropertyList &device = converted.tree.GetNodeFromIndex(2)->Data;
    // An empty expectation demands that the line is absent. A line that is present with an empty
    // value fails the check, which a plain comparison of values could not tell apart.
    const auto check = [](const PropertyList &list, QStringView name, const QString &value) {
        if (value.isEmpty())
            return list.IndexOfName(name) == -1;
        return list.Values(name) == value;
    };
    QVERIFY(check(bus, u"COMSpeed", speed));
    QVERIFY(check(device, u"Address", address));
    QVERIFY(check(device, u"ReadingInterval", period));
}

void TestMapImport::nodes_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("texts");

    // These three nodes come from the load itself and not from map lines, so they head each
    // expected list.
    const QStringList base{u"Сервер"_s, u"COM1"_s, u"Segnetics"_s};
    QTest::newRow("empty file") << QStringList{} << base;
    QTest::newRow("only comments") << QStringList{u"; [Request1]"_s, u";var_1=1#int"_s} << base;
    QTest::newRow("header without request") << QStringList{u"Baudrate=1"_s, u"Period=2"_s} << base;
    // The number inside the brackets is ignored: Request7 comes first and becomes Group1, Request3
    // becomes Group2.
    QTest::newRow("groups numbered by order")
        << QStringList{u"[Request7]"_s, u"[Request3]"_s}
        << base + QStringList{u"Group1"_s, u"Group2"_s};
    // The text "[Request" is matched anywhere in the line, needs no closing bracket and is
    // case-sensitive. So the first line opens a group and the second does nothing.
    QTest::newRow("request keyword anywhere")
        << QStringList{u"x[Request"_s, u"[request2]"_s} << base + QStringList{u"Group1"_s};
    QTest::newRow("tags go into the latest group")
        << QStringList{u"[Request1]"_s, u"var_1=1#int#A"_s, u"[Request2]"_s, u"var_2=2#int#B"_s}
        << base + QStringList{u"Group1"_s, u"A"_s, u"Group2"_s, u"B"_s};
}

void TestMapImport::nodes()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, texts);
    const Converted converted(lines);
    QCOMPARE(nodeTexts(converted.tree), texts);
    QVERIFY(converted.tree.ReadOnly());
    // Starts after server, bus and device, the nodes that no request line creates.
    for (qsizetype i = 3; i < converted.tree.Count(); ++i) {
        const ConfigNode *node = converted.tree.GetNodeFromIndex(i);
        if (node->Data.Values(u"Category") == u"Group") {
            QCOMPARE(node->Data.Values(u"Level"), u"3"_s);
            // A group's comment repeats its generated name, for example Group1.
            QCOMPARE(node->Data.Values(u"Comment"), node->Text());
        }
    }
}

// The expected strings have the form tagSummary() builds, with the address in decimal, while the
// lines give it in hexadecimal.
void TestMapImport::tags_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("tags");

    // Only the exact words bool, long and real select other types. "Int", "bool " with its blank
    // and an empty field give the same int32/int16 pair as "int".
    QTest::newRow("type words")
        << QStringList{u"[Request1]"_s, u"Direction=read"_s, u"Type=reg"_s,
                       u"var_a=1#bool#A"_s, u"var_b=2#long#B"_s, u"var_c=3#real#C"_s,
                       u"var_d=4#int#D"_s, u"var_e=5#Int#E"_s, u"var_f=6#bool #F"_s,
                       u"var_g=7##G"_s}
        << QStringList{u"Group1/A @1 bool/bool INPUT_REGISTERS/ReadOnly"_s,
                       u"Group1/B @2 int32/int32 INPUT_REGISTERS/ReadOnly"_s,
                       u"Group1/C @3 float/float INPUT_REGISTERS/ReadOnly"_s,
                       u"Group1/D @4 int32/int16 INPUT_REGISTERS/ReadOnly"_s,
                       u"Group1/E @5 int32/int16 INPUT_REGISTERS/ReadOnly"_s,
                       u"Group1/F @6 int32/int16 INPUT_REGISTERS/ReadOnly"_s,
                       u"Group1/G @7 int32/int16 INPUT_REGISTERS/ReadOnly"_s};
    // Type and direction together choose region and access. Requests 2 and 4 set only the
    // direction and rely on the type of the request before them.
    QTest::newRow("regions by type and direction")
        << QStringList{u"[Request1]"_s, u"Direction=read"_s, u"Type=reg"_s, u"var=1#int#A"_s,
                       u"[Request2]"_s, u"Direction=write"_s, u"var=2#int#B"_s,
                       u"[Request3]"_s, u"Direction=read"_s, u"Type=bit"_s, u"var=3#bool#C"_s,
                       u"[Request4]"_s, u"Direction=write"_s, u"var=4#bool#D"_s}
        << QStringList{u"Group1/A @1 int32/int16 INPUT_REGISTERS/ReadOnly"_s,
                       u"Group2/B @2 int32/int16 HOLDING_REGISTERS/ReadWrite"_s,
                       u"Group3/C @3 bool/bool DISCRETE_INPUTS/ReadOnly"_s,
                       u"Group4/D @4 bool/bool COILS/ReadWrite"_s};
    // A new request resets neither setting, so the second group still reads as bit and read
    // without saying so.
    QTest::newRow("direction and type carry over to later groups")
        << QStringList{u"[Request1]"_s, u"Direction=read"_s, u"Type=bit"_s, u"var=1#bool#A"_s,
                       u"[Request2]"_s, u"var=2#bool#B"_s}
        << QStringList{u"Group1/A @1 bool/bool DISCRETE_INPUTS/ReadOnly"_s,
                       u"Group2/B @2 bool/bool DISCRETE_INPUTS/ReadOnly"_s};
    // Direction alone changes nothing: without a known type, region and access both stay as the
    // template has them, which is ReadWrite even after Direction=read.
    QTest::newRow("no type line keeps the template region")
        << QStringList{u"[Request1]"_s, u"Direction=read"_s, u"var=1#int#A"_s}
        << QStringList{u"Group1/A @1 int32/int16 HOLDING_REGISTERS/ReadWrite"_s};
    QTest::newRow("reg with a trailing blank is no reg")
        << QStringList{u"[Request1]"_s, u"Direction=read"_s, u"Type=reg "_s, u"var=1#int#A"_s}
        << QStringList{u"Group1/A @1 int32/int16 HOLDING_REGISTERS/ReadWrite"_s};
    QTest::newRow("REG in capitals is no reg")
        << QStringList{u"[Request1]"_s, u"Direction=read"_s, u"Type=REG"_s, u"var=1#int#A"_s}
        << QStringList{u"Group1/A @1 int32/int16 HOLDING_REGISTERS/ReadWrite"_s};
    // Any direction other than exactly "read" counts as writing, so the trailing blank turns
    // DISCRETE_INPUTS/ReadOnly into COILS/ReadWrite.
    QTest::newRow("read with a trailing blank is writable")
        << QStringList{u"[Request1]"_s, u"Direction=read "_s, u"Type=bit"_s, u"var=1#bool#A"_s}
        << QStringList{u"Group1/A @1 bool/bool COILS/ReadWrite"_s};
    // The keyword Type is found inside "WaterType", so the current type becomes "1#int#WaterType",
    // which matches no region. This happens before the tag is built, so var_1 is affected too, and
    // var_2 after it, until the next Type=reg.
    QTest::newRow("Type in a variable name replaces the current type")
        << QStringList{u"[Request1]"_s, u"Direction=read"_s, u"Type=reg"_s,
                       u"var_1=1#int#WaterType"_s, u"var_2=2#int#B"_s, u"Type=reg"_s,
                       u"var_3=3#int#C"_s}
        << QStringList{u"Group1/WaterType @1 int32/int16 HOLDING_REGISTERS/ReadWrite"_s,
                       u"Group1/B @2 int32/int16 HOLDING_REGISTERS/ReadWrite"_s,
                       u"Group1/C @3 int32/int16 INPUT_REGISTERS/ReadOnly"_s};
    // Hexadecimal 00ff is 255. Eight digits fill a signed 32-bit number, so ffffffff becomes -1
    // instead of failing.
    QTest::newRow("leading zeros and eight F")
        << QStringList{u"[Request1]"_s, u"var=00ff#int#A"_s, u"var=ffffffff#int#B"_s,
                       u"var=0#int#C"_s}
        << QStringList{u"Group1/A @255 int32/int16 HOLDING_REGISTERS/ReadWrite"_s,
                       u"Group1/B @-1 int32/int16 HOLDING_REGISTERS/ReadWrite"_s,
                       u"Group1/C @0 int32/int16 HOLDING_REGISTERS/ReadWrite"_s};
    // The fourth field is the comment, and a fifth is dropped. An empty fourth field removes the
    // Comment line just as a missing one does.
    QTest::newRow("comment present, empty or missing")
        << QStringList{u"[Request1]"_s, u"var=1#int#A#pump; main"_s, u"var=2#int#B#"_s,
                       u"var=3#int#C##"_s, u"var=4#int#D#c#extra"_s}
        << QStringList{u"Group1/A @1 int32/int16 HOLDING_REGISTERS/ReadWrite «pump; main»"_s,
                       u"Group1/B @2 int32/int16 HOLDING_REGISTERS/ReadWrite"_s,
                       u"Group1/C @3 int32/int16 HOLDING_REGISTERS/ReadWrite"_s,
                       u"Group1/D @4 int32/int16 HOLDING_REGISTERS/ReadWrite «c»"_s};
    // An empty third field still counts as a name, so the text left of "=" is not used in its
    // place.
    QTest::newRow("empty third field gives an empty name")
        << QStringList{u"[Request1]"_s, u"var_1=1#int##C"_s}
        << QStringList{u"Group1/ @1 int32/int16 HOLDING_REGISTERS/ReadWrite «C»"_s};
    // The blank before "=" belongs to the name, which is why the summary shows two blanks before
    // the "@".
    QTest::newRow("two fields: the left part, blank kept")
        << QStringList{u"[Request1]"_s, u"var_9 =1#int"_s}
        << QStringList{u"Group1/var_9  @1 int32/int16 HOLDING_REGISTERS/ReadWrite"_s};
    QTest::newRow("A, A_(S1), A")
        << QStringList{u"[Request1]"_s, u"var=1#int#A"_s, u"var=2#int#A_(S1)"_s, u"var=3#int#A"_s}
        << QStringList{u"Group1/A @1 int32/int16 HOLDING_REGISTERS/ReadWrite"_s,
                       u"Group1/A_(S1) @2 int32/int16 HOLDING_REGISTERS/ReadWrite"_s,
                       u"Group1/A_(S1) @3 int32/int16 HOLDING_REGISTERS/ReadWrite"_s};
    // Names are compared within one group, so a repeat in another group keeps its name.
    QTest::newRow("same name in two groups")
        << QStringList{u"[Request1]"_s, u"var=1#int#A"_s, u"[Request2]"_s, u"var=2#int#A"_s}
        << QStringList{u"Group1/A @1 int32/int16 HOLDING_REGISTERS/ReadWrite"_s,
                       u"Group2/A @2 int32/int16 HOLDING_REGISTERS/ReadWrite"_s};
    // The set of names starts anew with each group, but the suffix number does not: Group1 uses
    // S1, so the repeats of B in Group2 get S2 and S3.
    QTest::newRow("renaming numbers run across groups")
        << QStringList{u"[Request1]"_s, u"var=1#int#A"_s, u"var=2#int#A"_s, u"[Request2]"_s,
                       u"var=3#int#B"_s, u"var=4#int#B"_s, u"var=5#int#B"_s}
        << QStringList{u"Group1/A @1 int32/int16 HOLDING_REGISTERS/ReadWrite"_s,
                       u"Group1/A_(S1) @2 int32/int16 HOLDING_REGISTERS/ReadWrite"_s,
                       u"Group2/B @3 int32/int16 HOLDING_REGISTERS/ReadWrite"_s,
                       u"Group2/B_(S2) @4 int32/int16 HOLDING_REGISTERS/ReadWrite"_s,
                       u"Group2/B_(S3) @5 int32/int16 HOLDING_REGISTERS/ReadWrite"_s};
    // Names are compared in full Unicode: a character that Windows-1251 lacks still counts as a
    // repeat and is renamed like any other.
    QTest::newRow("Russian and non-code-page names repeated")
        << QStringList{u"[Request1]"_s, u"var=1#int#Насос"_s, u"var=2#int#名"_s,
                       u"var=3#int#Насос"_s, u"var=4#int#名"_s}
        << QStringList{u"Group1/Насос @1 int32/int16 HOLDING_REGISTERS/ReadWrite"_s,
                       u"Group1/名 @2 int32/int16 HOLDING_REGISTERS/ReadWrite"_s,
                       u"Group1/Насос_(S1) @3 int32/int16 HOLDING_REGISTERS/ReadWrite"_s,
                       u"Group1/名_(S2) @4 int32/int16 HOLDING_REGISTERS/ReadWrite"_s};
    {
        // Enough names to make the set of a group grow several times; the first one repeated
        // last, in a group that follows a larger one.
        QStringList lines{u"[Request1]"_s};
        QStringList tags;
        for (int i = 0; i < 100; ++i) {
            // The address is written in hexadecimal and the name in decimal: i = 99 gives
            // "var=63#int#N99", expected as address 99. In the summary below, one arg call fills
            // both %1.
            lines.append(u"var=%1#int#N%2"_s.arg(i, 0, 16).arg(i));
            tags.append(u"Group1/N%1 @%1 int32/int16 HOLDING_REGISTERS/ReadWrite"_s.arg(i));
        }
        // Hexadecimal 64, 65 and 66 are addresses 100, 101 and 102. The first N0 repeats one in
        // Group1 and becomes S1. In Group2 the next N0 is new and keeps its name, and the last one
        // gets S2.
        lines << u"var=64#int#N0"_s << u"[Request2]"_s << u"var=65#int#N0"_s << u"var=66#int#N0"_s;
        tags << u"Group1/N0_(S1) @100 int32/int16 HOLDING_REGISTERS/ReadWrite"_s
             << u"Group2/N0 @101 int32/int16 HOLDING_REGISTERS/ReadWrite"_s
             << u"Group2/N0_(S2) @102 int32/int16 HOLDING_REGISTERS/ReadWrite"_s;
        QTest::newRow("a repeat found after the group's set has grown") << lines << tags;
    }
    QTest::newRow("names differing in case are no duplicates")
        << QStringList{u"[Request1]"_s, u"var=1#int#a"_s, u"var=2#int#A"_s}
        << QStringList{u"Group1/a @1 int32/int16 HOLDING_REGISTERS/ReadWrite"_s,
                       u"Group1/A @2 int32/int16 HOLDING_REGISTERS/ReadWrite"_s};
}

void TestMapImport::tags()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, tags);
    const Converted converted(lines);
    QCOMPARE(tagSummaries(converted.tree), tags);
}

// A group owns only its name lines and a tag also its address (none of them a template
// default here); every other line, whatever
// the type word, type and direction, is a shared line. A row added to the type or region
// table whose lines the shared pool lacks would make every such tag copy them.
void TestMapImport::convertedNodesOwnOnlyTheirOwnLines()
{
    // Builds one request per row of the region table and in it one tag per type word, so rows
    // added to either table are covered without changing this test.
    QStringList lines;
    int tagsAdded = 0;
    for (const Conversion::TagRegion &region : Conversion::TagRegions) {
        lines << u"[Request]"_s << (region.readDirection ? u"Direction=read"_s : u"Direction=write"_s)
              << u"Type="_s + region.type.toString();
        // These two words match no row of the type table and so cover the default type.
        QStringList words{u"unknown"_s, QString()};
        for (const Conversion::TagType &type : Conversion::TagTypes)
            words.append(type.word.toString());
        for (const QString &word : words)
            lines << u"var=%1#%2#T%1#comment"_s.arg(0x100 + tagsAdded++).arg(word);
    }
    const Converted converted(lines);

    int tags = 0;
    for (qsizetype i = 0; i < converted.tree.Count(); ++i) {
        const PropertyList &list = converted.tree.GetNodeFromIndex(i)->Data;
        const QString category = list.Values(u"Category");
        QStringList owned;
        for (qsizetype line = 0; line < list.Count(); ++line) {
            // A negative id marks a line that the list stores itself; the others refer to an entry
            // of the shared pool.
            if (list.sharedIdAt(line) < 0)
                owned.append(list.Names(line));
        }
        if (category == u"Group")
            QCOMPARE(owned, (QStringList{u"NameInTree"_s, u"Comment"_s}));
        if (category == u"Teg") {
            QCOMPARE(owned, (QStringList{u"NameInTree"_s, u"Comment"_s, u"Address"_s}));
            ++tags;
        }
    }
    // Without this count the loop would also pass if no tag had been converted at all.
    QCOMPARE(tags, tagsAdded);
}

void TestMapImport::failures_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("lineNumber");
    QTest::addColumn<QStringList>("texts");

    const QStringList base{u"Сервер"_s, u"COM1"_s, u"Segnetics"_s};
    // Four lines, among them a comment and an empty one, so that the failing line is number 5.
    // This shows that skipped lines count too.
    const QStringList before{u"[Request1]"_s, u"var_1=1#int#A"_s, u"; a comment"_s, QString()};
    const QStringList kept = base + QStringList{u"Group1"_s, u"A"_s};
    // Empty text splits into no fields at all, so the very first one, index 0, is missing.
    QTest::newRow("nothing after =") << before + QStringList{u"var_2="_s}
                                     << u"List index out of bounds (0)"_s << 5 << kept;
    // The address is converted with an "x" put in front of it, and the message quotes it that way.
    // Blanks are not trimmed, hence 'x 10'.
    QTest::newRow("blank after =") << before + QStringList{u"var_2= 10#int#B"_s}
                                   << u"'x 10' is not a valid integer value"_s << 5 << kept;
    QTest::newRow("0x prefix") << before + QStringList{u"var_2=0x10#int#B"_s}
                               << u"'x0x10' is not a valid integer value"_s << 5 << kept;
    // Nine digits without leading zeros do not fit into 32 bits; the eight digits of ffffffff in
    // tags_data() still do.
    QTest::newRow("nine significant digits")
        << before + QStringList{u"var_2=123456789#int#B"_s}
        << u"'x123456789' is not a valid integer value"_s << 5 << kept;
    QTest::newRow("one field") << before + QStringList{u"var_2=10"_s}
                               << u"List index out of bounds (1)"_s << 5 << kept;
    // A trailing "#" adds no empty field, so "10#" fails like "10" at index 1. The request after
    // it must not appear as Group2.
    QTest::newRow("later lines are not converted")
        << before + QStringList{u"var_2=10#"_s, u"[Request2]"_s, u"var_3=1#int#C"_s}
        << u"List index out of bounds (1)"_s << 5 << kept;
    // The line itself is well formed; it fails because no group exists yet to take the tag. The
    // nodes added before the lines remain.
    QTest::newRow("variable before the first request")
        << QStringList{u"Baudrate=1"_s, u"var_1=10#int#A"_s, u"[Request1]"_s}
        << u"Переменная вне секции [Request]"_s << 2 << base;
    // The address is converted before the group is looked for, so a line with both faults reports
    // the number.
    QTest::newRow("malformed before the first request fails on its own")
        << QStringList{u"var_1=zz"_s} << u"'xzz' is not a valid integer value"_s << 1 << base;
}

void TestMapImport::failures()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, message);
    QFETCH(int, lineNumber);
    QFETCH(QStringList, texts);

    ConfigTree tree;
    // The same start as in Converted, written out because the tree has to outlive the exception to
    // be compared below.
    ConfigNode *server = tree.AddChildObject(nullptr, u"Сервер"_s, {});
    FillMainProperties(tree, server->Data);
    const auto error = expectThrow<MapConversionError>(
        [&] { BuildTreeFromMap(tree, StringList(lines), server); });
    // expectThrow gives an empty result when nothing was thrown, so this must come before error is
    // dereferenced.
    QVERIFY2(error, "the conversion succeeded");
    QCOMPARE(error->message(), message);
    QCOMPARE(error->lineNumber(), qsizetype(lineNumber));
    // Line numbers count from 1, list positions from 0.
    const QString line = lines.at(lineNumber - 1);
    QCOMPARE(error->lineText(), line);
    QCOMPARE(describeFailure(*error), message + u"\nСтрока %1: "_s.arg(lineNumber) + line);
    // The nodes converted before the failing line stay, and the failing line leaves no half-built
    // tag behind.
    QCOMPARE(nodeTexts(tree), texts);
}

void TestMapImport::otherFailuresAreDescribedByTheirMessage()
{
    // This kind of error carries no map line, so its description is the message without the part
    // naming line number and text.
    const FileError error = FileError::cannotOpen(u"a.map"_s, u"нет файла"_s);
    QCOMPARE(describeFailure(error), error.message());
}

// The one description the command, the window and the window's start-up give a failure.
void TestMapImport::currentFailureIsDescribedByItsKind()
{
    // describeCurrentFailure takes no argument and works on the exception being handled, so it has
    // to be called inside the catch block.
    const auto describe = [](const std::function<void()> &fail) {
        try {
            fail();
        } catch (...) {
            return describeCurrentFailure();
        }
        // Matches none of the expected texts, so a function that fails to throw shows up in the
        // comparison.
        return u"nothing thrown"_s;
    };
    QCOMPARE(describe([] { throw MapConversionError::outsideRequest(7, u"var_1=1#int"_s); }),
             u"Переменная вне секции [Request]\nСтрока 7: var_1=1#int"_s);
    QCOMPARE(describe([] { throw FileError::cannotOpen(u"a.map"_s, u"нет файла"_s); }),
             u"Не удаётся открыть файл \"a.map\": нет файла"_s);
    QCOMPARE(describe([] { throw std::bad_alloc(); }), u"недостаточно памяти"_s);
    QCOMPARE(describe([] { throw std::runtime_error("сбой"); }), u"внутренняя ошибка: сбой"_s);
    // A thrown value that is no std::exception has no message to add, so the general text stands
    // alone.
    QCOMPARE(describe([] { throw 42; }), u"внутренняя ошибка"_s);
}

// Blanks, tabs and control characters in front of a line go before the line is read, so a
// ";" after them still makes a comment.
void TestMapImport::leadingBlanksAreIgnored()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The reference has the same lines without indentation. The blanks after "A" and "c" are
    // deliberate: trimming applies to the start of a line only.
    const QByteArray plain = "Baudrate=9600\r\n;Address=7\r\n[Request1]\r\nType=reg\r\n"
                             "var_1=1#int#A #c \r\n";
    // The bytes 01 and 1F stand for control characters. Each is followed by a character that is no
    // hexadecimal digit, because the escape would otherwise swallow it.
    const QByteArray indented = "  Baudrate=9600\r\n \t;Address=7\r\n\x01[Request1]\r\n"
                                "\tType=reg\r\n \x1f var_1=1#int#A #c \r\n";
    writeFileBytes(dir.filePath(u"plain.map"_s), plain);
    writeFileBytes(dir.filePath(u"indented.map"_s), indented);

    ConfigTree expected, actual;
    LoadMapFile(dir.filePath(u"plain.map"_s), expected);
    LoadMapFile(dir.filePath(u"indented.map"_s), actual);
    // Equal lists also mean equal node counts, so the loop below can use the same index in both
    // trees.
    QCOMPARE(nodeTexts(actual), nodeTexts(expected));
    for (qsizetype i = 0; i < expected.Count(); ++i)
        QCOMPARE(linesOf(actual.GetNodeFromIndex(i)->Data), linesOf(expected.GetNodeFromIndex(i)->Data));
    QCOMPARE(tagSummaries(actual), QStringList{u"Group1/A  @1 int32/int16 HOLDING_REGISTERS/ReadWrite «c »"_s});
    // Had the indented ";Address=7" been read as a header line, the device would have an Address
    // of 7.
    QCOMPARE(actual.GetNodeFromIndex(2)->Data.IndexOfName(u"Address"), -1);
}

// A NUL ends the text, and a file without a byte-order mark is Windows-1251 whatever it looks
// like: the notes that say so change nothing of that.
void TestMapImport::filesConvertAsTheirTextReads_data()
{
    using namespace CraftedMaps;
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<qsizetype>("nodeCount");

    const QString temperature = u"Group1/Temp @16 int32/int16 INPUT_REGISTERS/ReadOnly «%1»"_s;
    // Six nodes are the three fixed ones, Group1 and its two tags; what follows the NUL adds
    // nothing.
    QTest::newRow("NUL in the middle: the tags before it")
        << nulInTheMiddle()
        << QStringList{u"Group1/A @1 int32/int16 HOLDING_REGISTERS/ReadWrite"_s,
                       u"Group1/B @2 int32/int16 HOLDING_REGISTERS/ReadWrite"_s}
        << qsizetype(6);
    // Without a mark the bytes are read singly, and the zero byte that UTF-16 stores with an ASCII
    // character ends the text. No request line survives, so the three fixed nodes are left.
    QTest::newRow("UTF-16 LE without a mark: nothing below the device")
        << utf16LeWithoutMark() << QStringList{} << qsizetype(3);
    QTest::newRow("UTF-16 BE without a mark: nothing below the device")
        << utf16BeWithoutMark() << QStringList{} << qsizetype(3);
    QTest::newRow("header only") << headerWithoutRequest() << QStringList{} << qsizetype(3);
    QTest::newRow("binary garbage") << binaryGarbage() << QStringList{} << qsizetype(3);
    // The expected comment is computed by decoding the UTF-8 bytes as Windows-1251, since the
    // garbled text is the required result here.
    QTest::newRow("UTF-8 without a mark: its bytes as Windows-1251")
        << utf8CyrillicWithoutMark()
        << QStringList{temperature.arg(Cp1251::decode(u"Температура"_s.toUtf8()))} << qsizetype(5);
    // The same bytes with the three-byte mark in front are read as UTF-8, and the comment comes
    // out readable.
    QTest::newRow("UTF-8 with a mark")
        << "\xEF\xBB\xBF" + utf8CyrillicWithoutMark()
        << QStringList{temperature.arg(u"Температура"_s)} << qsizetype(5);
    QTest::newRow("Windows-1251") << cp1251Cyrillic()
                                  << QStringList{temperature.arg(u"Температура"_s)} << qsizetype(5);
}

void TestMapImport::filesConvertAsTheirTextReads()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, tags);
    QFETCH(qsizetype, nodeCount);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"crafted.map"_s);
    writeFileBytes(path, bytes);
    ConfigTree tree;
    ConversionNotes notes;
    // The notes are an optional third argument. They are passed here so that the conversion is
    // checked with note-taking switched on.
    LoadMapFile(path, tree, &notes);
    QCOMPARE(tagSummaries(tree), tags);
    QCOMPARE(tree.Count(), nodeCount);
}

void TestMapImport::missingFileLeavesTheTreeUntouched()
{
    ConfigTree tree;
    LoadMapFile(examplePath(u"worked.map"_s), tree);
    const QStringList before = nodeTexts(tree);
    // The file has to be opened before the old tree is emptied; with the order reversed a wrong
    // path would cost the user the loaded tree.
    QVERIFY_THROWS_EXCEPTION(FileError, LoadMapFile(examplePath(u"missing.map"_s), tree));
    QCOMPARE(nodeTexts(tree), before);
    QCOMPARE(tree.GetNodeFromIndex(9)->Data.Values(u"Comment"), u"Second pump"_s);
    // Depth 0 means that no update bracket was left open by the exception.
    QCOMPARE(tree.updateDepth(), 0);
}

void TestMapImport::secondLoadReplacesTheFirst()
{
    ConfigTree tree;
    // The first map gives the larger tree, 21 nodes against 10, so anything left over from it
    // would show in the comparison with a fresh load.
    LoadMapFile(examplePath(u"controller.map"_s), tree);
    LoadMapFile(examplePath(u"worked.map"_s), tree);
    ConfigTree fresh;
    LoadMapFile(examplePath(u"worked.map"_s), fresh);
    QCOMPARE(nodeTexts(tree), nodeTexts(fresh));
    QCOMPARE(tree.topLevelCount(), 1);
}

void TestMapImport::failedLoadKeepsThePartialTree()
{
    ConfigTree tree;
    BracketRecorder recorder(tree);
    tree.setListener(&recorder);
    const auto error = expectThrow<MapConversionError>(
        [&] { LoadMapFile(examplePath(u"malformed.map"_s), tree); });
    QVERIFY2(error, "the malformed map converted");
    // The fourth character of the address is the letter O, not a zero, which makes the number
    // invalid.
    QCOMPARE(error->message(), u"'x00O2' is not a valid integer value"_s);
    QCOMPARE(error->lineNumber(), qsizetype(11));
    QCOMPARE(nodeTexts(tree), (QStringList{u"Сервер"_s, u"COM1"_s, u"Segnetics"_s, u"Group1"_s,
                                           u"T_supply"_s, u"T_room"_s}));
    // The bracket has to be closed on the way out of the exception too; otherwise the listener
    // would wait for an end that does not come.
    QCOMPARE(tree.updateDepth(), 0);
    // The listener is told about the partial tree: three fixed nodes, Group1 and two tags make 6.
    QCOMPARE(recorder.events.last(), u"end 6"_s);
    QVERIFY(tree.ReadOnly());

    // A failed load must not block the next one, which replaces the partial tree completely.
    LoadMapFile(examplePath(u"worked.map"_s), tree);
    QCOMPARE(tree.Count(), 10);
    QCOMPARE(recorder.events.last(), u"end 10"_s);
}

// Emptying the old tree and adding every node of the new one happen inside one bracket, so a
// view resets and repaints once per load.
void TestMapImport::loadBuildsInsideOneBracket()
{
    ConfigTree tree;
    LoadMapFile(examplePath(u"worked.map"_s), tree);
    BracketRecorder recorder(tree);
    // Attached after the first load, so the events of that load are not recorded.
    tree.setListener(&recorder);
    LoadMapFile(examplePath(u"controller.map"_s), tree);
    // The begin comes while the old 10 nodes are still there and the end when all 21 new ones are
    // in. A second bracket, or clearing the tree outside this one, would change the list.
    QCOMPARE(recorder.events,
             (QStringList{u"begin 10"_s, u"end 21"_s}));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestMapImport)
#include "tst_mapimport.moc"
