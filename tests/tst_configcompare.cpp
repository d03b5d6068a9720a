// An old configuration beside a new one: which nodes match, what changed (--diff), and what an
// update carries over from the old file (--update).
#include "WrittenBytes.h"
#include "TestSupport.h"
#include "compare/ConfigDiff.h"
#include "compare/ConfigMatch.h"
#include "compare/ConfigUpdate.h"
#include "compare/TreeCopy.h"
#include "export/ConfigWriter.h"
#include "format/Cp1251.h"
#include "format/FileFormat.h"
#include "import/ConfigReader.h"
#include "import/MapImport.h"
#include "model/ConfigTree.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The map the cases start from: two request sections, a register and a bit one.
const QByteArray kBaseMap = "Baudrate=9600\r\nAddress=1\r\nPeriod=1000\r\n"
                            "[Request1]\r\nDirection=read\r\nType=reg\r\n"
                            "var_1=0010#int#Fan#\xc2\xe5\xed\xf2\xe8\xeb\xff\xf2\xee\xf0\r\n"
                            "var_2=0011#int#Pump\r\n"
                            "[Request2]\r\nType=bit\r\nvar_3=00A0#bool#Alarm\r\n";

// The map with each (from, to) replaced; every from must be in it.
QByteArray withReplaced(QByteArray text, const QList<std::pair<QByteArray, QByteArray>> &edits)
{
    for (const auto &[from, to] : edits) {
        const qsizetype at = text.indexOf(from);
        if (at < 0)
            qFatal("the case edits what its text does not hold: %s", from.constData());
        text.replace(at, from.size(), to);
    }
    return text;
}

void convertMap(const QByteArray &map, ConfigTree &tree)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"case.map"_s);
    writeFileBytes(path, map);
    LoadMapFile(path, tree);
}

// The old configuration: the document of a map's conversion, edited as the server might have
// edited it (each edit (anchor, from, to) replaces the first from after anchor).
struct DocumentEdit
{
    QByteArray anchor;
    QByteArray from;
    QByteArray to;
};

void readOldConfig(const QByteArray &map, const QList<DocumentEdit> &edits, ConfigTree &old)
{
    ConfigTree converted;
    convertMap(map, converted);
    QByteArray document = writtenBytes(converted);
    for (const DocumentEdit &edit : edits) {
        const qsizetype anchor = document.indexOf(edit.anchor);
        const qsizetype at = anchor < 0 ? -1 : document.indexOf(edit.from, anchor);
        if (at < 0)
            qFatal("the case edits what the document does not hold: %s", edit.from.constData());
        document.replace(at, edit.from.size(), edit.to);
    }
    ReadConfigDocument(document, u"old.qcf"_s, old);
}

QByteArray propertyLine(int tabs, const QByteArray &value, const QByteArray &name)
{
    return QByteArray(tabs, '\t') + "<Property value = \"" + value + "\" name = \"" + name
           + "\"  />\r\n";
}

QStringList changeLines(const std::vector<ConfigChange> &changes)
{
    QStringList lines;
    for (const ConfigChange &change : changes)
        lines.append(changeLine(change));
    return lines;
}

const ConfigNode *nodeAt(const ConfigTree &tree, const QStringList &texts)
{
    const ConfigNode *node = nullptr;
    for (const QString &text : texts) {
        const qsizetype count = node ? node->childCount() : tree.topLevelCount();
        const ConfigNode *found = nullptr;
        for (qsizetype i = 0; i < count && !found; ++i) {
            const ConfigNode *child = node ? node->child(i) : tree.topLevelNode(i);
            if (child->Text() == text)
                found = child;
        }
        if (!found)
            return nullptr;
        node = found;
    }
    return node;
}

const QStringList kDevice{u"Сервер"_s, u"COM1"_s, u"Segnetics"_s};

QStringList pathTo(const QStringList &below)
{
    return kDevice + below;
}

// Whether node is one of tree's.
bool holds(const ConfigTree &tree, const ConfigNode *node)
{
    for (qsizetype i = 0; i < tree.Count(); ++i) {
        if (tree.GetNodeFromIndex(i) == node)
            return true;
    }
    return false;
}

// An update's written document taken as the old file of an update with the same map (three-way:
// with that map as the previous one too): its report, and what it writes.
struct UpdatedAgain
{
    UpdatedAgain(const QByteArray &document, const QByteArray &map, bool threeWay)
    {
        ConfigTree old;
        ReadConfigDocument(document, u"updated.qcf"_s, old);
        ConfigTree base;
        convertMap(map, base);
        ConfigTree again;
        convertMap(map, again);
        report = UpdateConfig(old, again, threeWay ? &base : nullptr);
        written = writtenBytes(again);
    }

    ConfigUpdateReport report;
    QByteArray written;
};

QStringList childTexts(const ConfigNode *node)
{
    QStringList texts;
    for (qsizetype i = 0; i < node->childCount(); ++i)
        texts.append(node->child(i)->Text());
    return texts;
}

} // namespace

class TestConfigCompare : public QObject
{
    Q_OBJECT

private slots:
    void changesBetweenMaps_data();
    void changesBetweenMaps();
    void changesAgainstAnEditedFile_data();
    void changesAgainstAnEditedFile();
    void shownAddresses_data();
    void shownAddresses();
    void shownValues_data();
    void shownValues();
    void renamingIsUndone_data();
    void renamingIsUndone();
    void updateOfAnUnchangedFileWritesThePlainConversion();
    void updateKeepsWhatWasSetOutside_data();
    void updateKeepsWhatWasSetOutside();
    void updateTakesWhatTheConversionOwns_data();
    void updateTakesWhatTheConversionOwns();
    void updateKeepsAnUnknownPropertyInPlace();
    void updateKeepsAnUnknownElementInPlace();
    void updateOfAKeptSubDeviceChangesNothingInIt();
    void sectionsOfTheSameNamesPairByPlace();
    void updateDropsWhatTheMapNoLongerHas();
    void updateOfARenamedGroupKeepsItsOwnSettings();
    void repeatedNamesPairByRegister();
    void groupsOfTheSameNamesPairByRegister();
    void removedNodeNamesItsSettings();
    void threeWayUpdate_data();
    void threeWayUpdate();
    void tagAddedOnBothSidesIsOneTag();
    void twoWayUpdateCountsWhatItCannotTellApart();
    void updatedFileUpdatesToItself_data();
    void updatedFileUpdatesToItself();
    void copyIsTheSameTree_data();
    void copyIsTheSameTree();
};

// Each row: the old and the new map as edits of the base map, and the change lines from the
// old map's conversion to the new one's, as a person reads them (worked out by hand from the
// matching rules).
void TestConfigCompare::changesBetweenMaps_data()
{
    using Edits = QList<std::pair<QByteArray, QByteArray>>;
    QTest::addColumn<Edits>("oldEdits");
    QTest::addColumn<Edits>("edits");
    QTest::addColumn<QStringList>("changes");

    QTest::newRow("nothing changed") << Edits{} << Edits{} << QStringList{};
    QTest::newRow("added tag")
        << Edits{} << Edits{{"var_2=0011#int#Pump\r\n", "var_2=0011#int#Pump\r\nvar_4=0012#int#Pump_3\r\n"}}
        << QStringList{u"+ Group1/Pump_3  Address 0x0012 (18) int16 INPUT_REGISTERS"_s};
    QTest::newRow("removed tag") << Edits{} << Edits{{"var_2=0011#int#Pump\r\n", ""}}
                                 << QStringList{u"- Group1/Pump"_s};
    QTest::newRow("moved address") << Edits{} << Edits{{"0010#int#Fan", "0013#int#Fan"}}
                                   << QStringList{u"~ Group1/Fan  Address 0x0010 (16) -> 0x0013 (19)"_s};
    QTest::newRow("changed type")
        << Edits{} << Edits{{"#int#Fan", "#real#Fan"}}
        << QStringList{u"~ Group1/Fan  Type int32 -> float"_s,
                       u"~ Group1/Fan  TypeInDevice int16 -> float"_s};
    QTest::newRow("bus speed") << Edits{} << Edits{{"Baudrate=9600", "Baudrate=19200"}}
                               << QStringList{u"~ COM1  COMSpeed 9600 -> 19200"_s};
    // A section inserted before the others: every later group's number shifts, and its tags
    // still match where they are.
    QTest::newRow("renamed group")
        << Edits{} << Edits{{"[Request1]\r\n", "[Request0]\r\nDirection=read\r\nType=reg\r\n"
                                    "var_9=0001#int#New\r\n[Request1]\r\n"}}
        << QStringList{u"+ Group1"_s,
                       u"+ Group1/New  Address 0x0001 (1) int16 INPUT_REGISTERS"_s,
                       u"~ Group2  NameInTree Group1 -> Group2"_s,
                       u"~ Group2  Comment Group1 -> Group2"_s,
                       u"~ Group3  NameInTree Group2 -> Group3"_s,
                       u"~ Group3  Comment Group2 -> Group3"_s};
    QTest::newRow("removed group") << Edits{} << Edits{{"[Request2]\r\nType=bit\r\nvar_3=00A0#bool#Alarm\r\n", ""}}
                                   << QStringList{u"- Group2"_s, u"- Group2/Alarm"_s};
    // A name found once in each file matches wherever it stands.
    QTest::newRow("tag moved to another section")
        << Edits{} << Edits{{"var_2=0011#int#Pump\r\n", ""}, {"#bool#Alarm\r\n", "#bool#Alarm\r\nvar_2=0011#int#Pump\r\n"}}
        << QStringList{u"~ Group2/Pump  группа Group1 -> Group2"_s,
                       u"~ Group2/Pump  Region INPUT_REGISTERS -> DISCRETE_INPUTS"_s};
    // A repeated name matches within its group, the first with the first.
    QTest::newRow("duplicate names")
        << Edits{{"#int#Pump", "#int#Fan"}}
        << Edits{{"var_2=0011#int#Pump\r\n", "var_2=0011#int#Fan\r\nvar_5=0015#int#Fan\r\n"}}
        << QStringList{u"+ Group1/Fan_(S2)  Address 0x0015 (21) int16 INPUT_REGISTERS"_s};
    // The renaming number runs over the whole file: a repeated name added earlier renumbers a
    // later one, which still matches.
    QTest::newRow("renamed duplicate keeps its match")
        << Edits{{"var_3=00A0#bool#Alarm\r\n", "var_3=00A0#bool#Alarm\r\nvar_7=00A1#bool#Alarm\r\n"}}
        << Edits{{"var_2=0011#int#Pump\r\n", "var_2=0011#int#Pump\r\nvar_6=0016#int#Pump\r\n"},
                 {"var_3=00A0#bool#Alarm\r\n", "var_3=00A0#bool#Alarm\r\nvar_7=00A1#bool#Alarm\r\n"}}
        << QStringList{u"+ Group1/Pump_(S1)  Address 0x0016 (22) int16 INPUT_REGISTERS"_s,
                       u"~ Group2/Alarm_(S2)  NameInTree Alarm_(S1) -> Alarm_(S2)"_s};
}

void TestConfigCompare::changesBetweenMaps()
{
    using Edits = QList<std::pair<QByteArray, QByteArray>>;
    QFETCH(Edits, oldEdits);
    QFETCH(Edits, edits);
    QFETCH(QStringList, changes);
    ConfigTree oldTree;
    ConfigTree newTree;
    convertMap(withReplaced(kBaseMap, oldEdits), oldTree);
    convertMap(withReplaced(kBaseMap, edits), newTree);
    const ConfigMatch match(oldTree, newTree);
    const std::vector<ConfigChange> found = CompareConfigs(match);
    QCOMPARE(changeLines(found), changes);
    // A change names the node of the new tree it is about (the window selects it); a removed
    // node has none.
    for (const ConfigChange &change : found) {
        if (change.kind == ConfigChange::Kind::Removed) {
            QVERIFY(!change.node);
        } else {
            QVERIFY2(holds(newTree, change.node), qPrintable(changeLine(change)));
            QCOMPARE(match.pathOf(change.node), change.path);
        }
    }
}

// Each row: an edit of the old document (as the server might make it), and the change lines
// from it to the base map's conversion.
void TestConfigCompare::changesAgainstAnEditedFile_data()
{
    QTest::addColumn<QList<DocumentEdit>>("edits");
    QTest::addColumn<QStringList>("changes");

    QTest::newRow("the file as written") << QList<DocumentEdit>{} << QStringList{};
    QTest::newRow("a setting of a tag")
        << QList<DocumentEdit>{{"\"Fan\" name = \"NameInTree\"", "\"1.0\" name = \"KoffA\"",
                                "\"2.5\" name = \"KoffA\""}}
        << QStringList{u"~ Group1/Fan  KoffA 2.5 -> 1.0"_s};
    QTest::newRow("a property the templates do not have")
        << QList<DocumentEdit>{{"\"Fan\" name = \"NameInTree\"", "\t\t\t\t\t<Property value = \"true\" name = \"Enabled\"",
                                "\t\t\t\t\t<Property value = \"500\" name = \"ScanRate\"  />\r\n"
                                "\t\t\t\t\t<Property value = \"true\" name = \"Enabled\""}}
        << QStringList{u"~ Group1/Fan  ScanRate 500 -> (нет)"_s};
    QTest::newRow("an Element the conversion does not make")
        << QList<DocumentEdit>{{"\"Segnetics\" name = \"NameInTree\"", "\t\t\t<Element>",
                                "\t\t\t<Element>\r\n" + propertyLine(4, "SubDevice", "Category")
                                    + propertyLine(4, "Modem", "NameInTree")
                                    + "\t\t\t</Element>\r\n\t\t\t<Element>"}}
        << QStringList{u"- Segnetics/Modem"_s};
    // The stamps differ (the file's is the whole tree's, the tree's the template's) and are not
    // compared.
    QTest::newRow("a blank value")
        << QList<DocumentEdit>{{"\"COM1\" name = \"NameInTree\"", "\"1000\" name = \"ModemBreakTimeOut\"",
                                "\"\" name = \"ModemBreakTimeOut\""}}
        << QStringList{u"~ COM1  ModemBreakTimeOut \"\" -> 1000"_s};
}

void TestConfigCompare::changesAgainstAnEditedFile()
{
    QFETCH(QList<DocumentEdit>, edits);
    QFETCH(QStringList, changes);
    ConfigTree old;
    readOldConfig(kBaseMap, edits, old);
    ConfigTree converted;
    convertMap(kBaseMap, converted);
    QCOMPARE(changeLines(CompareConfigs(old, converted)), changes);
}

void TestConfigCompare::shownAddresses_data()
{
    QTest::addColumn<QString>("decimal");
    QTest::addColumn<QString>("shown");
    QTest::newRow("four digits at least") << u"16"_s << u"0x0010 (16)"_s;
    QTest::newRow("zero") << u"0"_s << u"0x0000 (0)"_s;
    QTest::newRow("past 16 bits") << u"1048576"_s << u"0x100000 (1048576)"_s;
    QTest::newRow("FFFFFFFF written as -1") << u"-1"_s << u"0xFFFFFFFF (-1)"_s;
    QTest::newRow("not a number, as it stands") << u"x1"_s << u"x1"_s;
    QTest::newRow("empty, quoted") << QString() << u"\"\""_s;
    QTest::newRow("blanks at an edge, as they stand") << u" 16"_s << u"\" 16\""_s;
}

void TestConfigCompare::shownAddresses()
{
    QFETCH(QString, decimal);
    QFETCH(QString, shown);
    QCOMPARE(shownAddress(decimal), shown);
}

// A long value (a script, a crafted file's megabytes) is cut in a change line, which says how
// much it left out.
void TestConfigCompare::shownValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    const QString longest(kShownCharacters, u'я');
    QTest::newRow("short, as it stands") << u"Насос 1"_s << u"Насос 1"_s;
    QTest::newRow("as long as is shown, whole") << longest << longest;
    QTest::newRow("a character longer, cut")
        << longest + u'!' << longest + u"… (ещё знаков: 1)"_s;
    QTest::newRow("a million characters, cut")
        << QString(1000000, u'x') << QString(kShownCharacters, u'x') + u"… (ещё знаков: 999800)"_s;
    QTest::newRow("cut at a blank, the part shown quoted")
        << QString(kShownCharacters - 1, u'a') + u"  b"_s
        << u'"' + QString(kShownCharacters - 1, u'a') + u" \"… (ещё знаков: 2)"_s;
}

void TestConfigCompare::shownValues()
{
    QFETCH(QString, value);
    QFETCH(QString, shown);
    QCOMPARE(shownValue(value), shown);
}

// A repeated tag name's renaming is taken off again, and nothing else is: a name that only
// looks renamed keeps what the conversion would not have added.
void TestConfigCompare::renamingIsUndone_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qsizetype>("n");
    QTest::addColumn<QString>("renamed");
    QTest::newRow("a name") << u"Pump"_s << qsizetype(1) << u"Pump_(S1)"_s;
    QTest::newRow("a Russian name, n of several digits")
        << u"Насос"_s << qsizetype(12345) << u"Насос_(S12345)"_s;
    QTest::newRow("a name renamed already") << u"Pump_(S1)"_s << qsizetype(2) << u"Pump_(S1)_(S2)"_s;
    QTest::newRow("an empty name") << QString() << qsizetype(0) << u"_(S0)"_s;
}

void TestConfigCompare::renamingIsUndone()
{
    QFETCH(QString, name);
    QFETCH(qsizetype, n);
    QFETCH(QString, renamed);
    QString made;
    FileFormat::appendRenamed(made, name, n);
    QCOMPARE(made, renamed);
    QCOMPARE(FileFormat::withoutRenaming(CompactTextView(QStringView(made))).toString(), name);
    for (const QString &unrenamed : {u"Pump_(S)"_s, u"Pump(S1)"_s, u"Pump_(S1"_s, u"Pump_S1)"_s})
        QCOMPARE(FileFormat::withoutRenaming(CompactTextView(QStringView(unrenamed))).toString(), unrenamed);
}

// An old file that is the plain conversion's own document updates to that very document:
// nothing is carried, nothing changes, and the bytes are the plain conversion's.
void TestConfigCompare::updateOfAnUnchangedFileWritesThePlainConversion()
{
    for (const QString &name : {u"worked"_s, u"controller"_s, u"notes"_s}) {
        ConfigTree plain;
        LoadMapFile(examplePath(name + u".map"_s), plain);
        const QByteArray written = writtenBytes(plain);
        QCOMPARE(written, fileBytes(examplePath(name + u".expected.qcf"_s)));
        ConfigTree old;
        ReadConfigDocument(written, name, old);
        ConfigTree converted;
        LoadMapFile(examplePath(name + u".map"_s), converted);
        const ConfigUpdateReport report = UpdateConfig(old, converted);
        QVERIFY(report.changes.empty());
        QVERIFY(report.kept.empty());
        QCOMPARE(writtenBytes(converted), written);
    }
}

// Each row: an edit of the old document, the node and property the new configuration then
// holds with its value, and the line that says it was kept.
void TestConfigCompare::updateKeepsWhatWasSetOutside_data()
{
    QTest::addColumn<DocumentEdit>("edit");
    QTest::addColumn<QStringList>("node");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("kept");

    QTest::newRow("a tag's default changed")
        << DocumentEdit{"\"Fan\" name = \"NameInTree\"", "\"1.0\" name = \"KoffA\"", "\"2.5\" name = \"KoffA\""}
        << pathTo({u"Group1"_s, u"Fan"_s}) << u"KoffA"_s << u"2.5"_s
        << u"= Group1/Fan  KoffA 2.5 (сохранено)"_s;
    QTest::newRow("a device's time-out")
        << DocumentEdit{"\"Segnetics\" name = \"NameInTree\"", "\"1000\" name = \"AnswerTimeOut\"",
                        "\"3000\" name = \"AnswerTimeOut\""}
        << kDevice << u"AnswerTimeOut"_s << u"3000"_s << u"= Segnetics  AnswerTimeOut 3000 (сохранено)"_s;
    QTest::newRow("a group's comment")
        << DocumentEdit{"\"Group2\" name = \"NameInTree\"", "\"Group2\" name = \"Comment\"",
                        "\"Alarms &amp; faults\" name = \"Comment\""}
        << pathTo({u"Group2"_s}) << u"Comment"_s << u"Alarms & faults"_s
        << u"= Group2  Comment Alarms & faults (сохранено)"_s;
    QTest::newRow("the server's log switched on")
        << DocumentEdit{"\"Main\"", "\"false\" name = \"LogError\"", "\"true\" name = \"LogError\""}
        << QStringList{u"Сервер"_s} << u"LogError"_s << u"true"_s
        << u"= Сервер  LogError true (сохранено)"_s;
    QTest::newRow("a value emptied")
        << DocumentEdit{"\"COM1\" name = \"NameInTree\"", "\"1000\" name = \"ModemBreakTimeOut\"",
                        "\"\" name = \"ModemBreakTimeOut\""}
        << QStringList{u"Сервер"_s, u"COM1"_s} << u"ModemBreakTimeOut"_s << QString()
        << u"= COM1  ModemBreakTimeOut \"\" (сохранено)"_s;
}

void TestConfigCompare::updateKeepsWhatWasSetOutside()
{
    QFETCH(DocumentEdit, edit);
    QFETCH(QStringList, node);
    QFETCH(QString, property);
    QFETCH(QString, value);
    QFETCH(QString, kept);
    ConfigTree old;
    readOldConfig(kBaseMap, {edit}, old);
    ConfigTree converted;
    convertMap(kBaseMap, converted);
    const qsizetype linesBefore = nodeAt(converted, node)->Data.Count();

    const ConfigUpdateReport report = UpdateConfig(old, converted);
    const ConfigNode *updated = nodeAt(converted, node);
    QVERIFY(updated);
    QCOMPARE(updated->Data.Count(), linesBefore); // in its own line, in its place
    const qsizetype line = updated->Data.IndexOfName(property);
    QVERIFY(line >= 0);
    QCOMPARE(updated->Data.Strings(line), property + u'=' + value);
    QCOMPARE(report.kept.size(), size_t(1));
    QCOMPARE(keptLine(report.kept.front()), kept);
    QVERIFY(report.changes.empty());
}

// Every property the conversion owns, of every kind, as FileFormat lists them: a value the
// server holds for one is not kept, the map's is written. (The kind and the name say what a
// node is; the server's stamp follows from the tree when it is written.)
void TestConfigCompare::updateTakesWhatTheConversionOwns_data()
{
    QTest::addColumn<QByteArray>("anchor");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QStringList>("node");

    const std::pair<FileFormat::NodeKind, QStringList> nodes[] = {
        {FileFormat::NodeKind::Main, {u"Сервер"_s}},
        {FileFormat::NodeKind::Bus, {u"Сервер"_s, u"COM1"_s}},
        {FileFormat::NodeKind::Device, kDevice},
        {FileFormat::NodeKind::Group, pathTo({u"Group1"_s})},
        {FileFormat::NodeKind::Teg, pathTo({u"Group1"_s, u"Fan"_s})},
    };
    for (const FileFormat::OwnedProperties &owned : FileFormat::kConversionOwns) {
        for (const auto &[kind, node] : nodes) {
            if (kind != owned.kind)
                continue;
            for (const QStringView name : owned.names) {
                if (name.isEmpty() || name == FileFormat::kCategory || name == FileFormat::kNameInTree
                    || name == FileFormat::kStamp)
                    continue;
                const QByteArray anchor = "\"" + Cp1251::encode(node.last()) + "\" name = \"NameInTree\"";
                QTest::newRow(qPrintable(FileFormat::categoryOf(kind).toString() + u' ' + name.toString()))
                    << anchor << name.toString() << node;
            }
        }
    }
}

void TestConfigCompare::updateTakesWhatTheConversionOwns()
{
    QFETCH(QByteArray, anchor);
    QFETCH(QString, property);
    QFETCH(QStringList, node);
    ConfigTree converted;
    convertMap(kBaseMap, converted);
    const QString mapValue = nodeAt(converted, node)->Data.Values(property);
    QVERIFY(!mapValue.isEmpty());
    const QByteArray name = "name = \"" + property.toLatin1() + "\"";
    ConfigTree old;
    readOldConfig(kBaseMap, {{anchor, "\"" + Cp1251::encode(mapValue) + "\" " + name, "\"77777\" " + name}}, old);
    QCOMPARE(nodeAt(old, node)->Data.Values(property), u"77777"_s);

    const ConfigUpdateReport report = UpdateConfig(old, converted);
    QCOMPARE(nodeAt(converted, node)->Data.Values(property), mapValue);
    QVERIFY(report.kept.empty());
    QCOMPARE(report.changes.size(), size_t(1));
    QVERIFY2(report.changes.front().detail.startsWith(property + u' '),
             qPrintable(changeLine(report.changes.front())));
}

void TestConfigCompare::updateKeepsAnUnknownPropertyInPlace()
{
    ConfigTree old;
    readOldConfig(kBaseMap,
                  {{"\"Fan\" name = \"NameInTree\"", "\t\t\t\t\t<Property value = \"true\" name = \"Enabled\"",
                    propertyLine(5, "500", "ScanRate") + "\t\t\t\t\t<Property value = \"true\" name = \"Enabled\""}},
                  old);
    ConfigTree converted;
    convertMap(withReplaced(kBaseMap, {{"0010#int#Fan", "0013#int#Fan"}}), converted);
    const ConfigUpdateReport report = UpdateConfig(old, converted);

    const ConfigNode *fan = nodeAt(converted, pathTo({u"Group1"_s, u"Fan"_s}));
    const QStringList lines = linesOf(fan->Data);
    const qsizetype scanRate = lines.indexOf(u"ScanRate=500"_s);
    QVERIFY(scanRate > 0);
    QCOMPARE(lines[scanRate + 1], u"Enabled=true"_s); // where it stood: before Enabled
    QCOMPARE(fan->Data.Values(FileFormat::kAddress), u"19"_s);
    QCOMPARE(report.kept.size(), size_t(1));
    QCOMPARE(keptLine(report.kept.front()), u"= Group1/Fan  ScanRate 500 (сохранено)"_s);
    QCOMPARE(report.kept.front().node, fan);
    QCOMPARE(changeLines(report.changes), QStringList{u"~ Group1/Fan  Address 0x0010 (16) -> 0x0013 (19)"_s});
}

// A child Element the conversion does not make stays between the siblings it stood between,
// with what it holds; one of a kind the writer does not know keeps its place without its lines
// (the document cannot carry them), so the file reads back into the tree that wrote it and
// the stamp is that of the names it holds.
void TestConfigCompare::updateKeepsAnUnknownElementInPlace()
{
    const QByteArray modem = "\t\t\t<Element>\r\n" + propertyLine(4, "SubDevice", "Category")
                             + propertyLine(4, "Modem", "NameInTree") + propertyLine(4, "7", "Address")
                             + "\t\t\t\t<Element>\r\n" + propertyLine(5, "Alarm", "Category")
                             + propertyLine(5, "Hi", "NameInTree") + "\t\t\t\t</Element>\r\n"
                             + "\t\t\t</Element>\r\n";
    ConfigTree edited;
    {
        ConfigTree converted;
        convertMap(kBaseMap, converted);
        QByteArray document = writtenBytes(converted);
        const qsizetype group2 = document.indexOf("\"Group2\" name = \"NameInTree\"");
        const qsizetype element = document.lastIndexOf("\t\t\t<Element>", group2);
        document.insert(element, modem);
        ReadConfigDocument(document, u"old.qcf"_s, edited);
    }
    ConfigTree converted;
    convertMap(withReplaced(kBaseMap, {{"var_3=00A0#bool#Alarm\r\n", "var_3=00A0#bool#Alarm\r\nvar_8=00A2#bool#Horn\r\n"}}),
               converted);
    const ConfigUpdateReport report = UpdateConfig(edited, converted);

    const ConfigNode *device = nodeAt(converted, kDevice);
    QCOMPARE(childTexts(device), (QStringList{u"Group1"_s, u"Modem"_s, u"Group2"_s}));
    const ConfigNode *kept = device->child(1);
    QCOMPARE(linesOf(kept->Data),
             (QStringList{u"Category=SubDevice"_s, u"NameInTree=Modem"_s, u"Address=7"_s}));
    QCOMPARE(kept->childCount(), 1);
    QCOMPARE(kept->child(0)->Text(), QString());
    QCOMPARE(kept->child(0)->Data.Count(), 0);
    QCOMPARE(report.kept.size(), size_t(1));
    QCOMPARE(keptLine(report.kept.front()), u"= Segnetics/Modem (сохранено)"_s);
    QCOMPARE(report.kept.front().node, kept);
    QCOMPARE(QStringList(report.keptWithoutLines.begin(), report.keptWithoutLines.end()),
             QStringList{u"Segnetics/Modem/Hi"_s});
    QCOMPARE(changeLines(report.changes),
             (QStringList{u"~ Segnetics/Modem/Hi  Category Alarm -> (нет)"_s,
                          u"~ Segnetics/Modem/Hi  NameInTree Hi -> (нет)"_s,
                          u"+ Group2/Horn  Address 0x00A2 (162) bool DISCRETE_INPUTS"_s}));

    const QByteArray written = writtenBytes(converted);
    ConfigTree readBack;
    ReadConfigDocument(written, u"new.qcf"_s, readBack);
    QCOMPARE(writtenBytes(readBack), written);
}

// A kept sub-device is the same in the updated tree as in the old one, down to its tags: no
// change is told inside it.
void TestConfigCompare::updateOfAKeptSubDeviceChangesNothingInIt()
{
    const QByteArray subDevice = "\t\t\t<Element>\r\n" + propertyLine(4, "SubDevice", "Category")
                                 + propertyLine(4, "Extra", "NameInTree")
                                 + "\t\t\t\t<Element>\r\n" + propertyLine(5, "Group", "Category")
                                 + propertyLine(5, "Inputs", "NameInTree")
                                 + "\t\t\t\t\t<Element>\r\n" + propertyLine(6, "Teg", "Category")
                                 + propertyLine(6, "Temp", "NameInTree")
                                 + "\t\t\t\t\t</Element>\r\n\t\t\t\t</Element>\r\n\t\t\t</Element>\r\n";
    ConfigTree old;
    {
        ConfigTree converted;
        convertMap(kBaseMap, converted);
        QByteArray document = writtenBytes(converted);
        document.insert(document.lastIndexOf("\t\t</Element>"), subDevice);
        ReadConfigDocument(document, u"old.qcf"_s, old);
    }
    ConfigTree converted;
    convertMap(kBaseMap, converted);
    const ConfigUpdateReport report = UpdateConfig(old, converted);
    QCOMPARE(changeLines(report.changes), QStringList());
    QCOMPARE(report.kept.size(), size_t(1));
    QCOMPARE(keptLine(report.kept.front()), u"= Segnetics/Extra (сохранено)"_s);
    QVERIFY(nodeAt(converted, pathTo({u"Extra"_s, u"Inputs"_s, u"Temp"_s})));
}

// Groups that share no name that tells them apart (a "Status" in each of more sections than a
// name is counted for) pair by place: a map matches its own conversion, and an update keeps
// what was set in the last of them.
void TestConfigCompare::sectionsOfTheSameNamesPairByPlace()
{
    QByteArray map = "Baudrate=9600\r\nAddress=1\r\nPeriod=100\r\n";
    for (int section = 0; section < 70; ++section) {
        map += "[Request" + QByteArray::number(section) + "]\r\nType=reg\r\nvar=00"
               + QByteArray::number(section + 16, 16) + "#int#Status\r\n";
    }
    ConfigTree converted;
    convertMap(map, converted);
    QCOMPARE(changeLines(CompareConfigs(converted, converted)), QStringList());

    ConfigTree old;
    readOldConfig(map, {{"\"Group70\" name = \"NameInTree\"", "\"1.0\" name = \"KoffA\"",
                         "\"2.5\" name = \"KoffA\""}},
                  old);
    const ConfigUpdateReport report = UpdateConfig(old, converted);
    QCOMPARE(changeLines(report.changes), QStringList());
    QCOMPARE(report.kept.size(), size_t(1));
    QCOMPARE(keptLine(report.kept.front()), u"= Group70/Status  KoffA 2.5 (сохранено)"_s);
}

void TestConfigCompare::updateDropsWhatTheMapNoLongerHas()
{
    ConfigTree old;
    readOldConfig(kBaseMap,
                  {{"\"Pump\" name = \"NameInTree\"", "\"1.0\" name = \"KoffA\"", "\"2.5\" name = \"KoffA\""}},
                  old);
    ConfigTree converted;
    convertMap(withReplaced(kBaseMap, {{"var_2=0011#int#Pump\r\n", ""}}), converted);
    const ConfigUpdateReport report = UpdateConfig(old, converted);
    QCOMPARE(childTexts(nodeAt(converted, pathTo({u"Group1"_s}))), QStringList{u"Fan"_s});
    QVERIFY(report.kept.empty());
    QCOMPARE(changeLines(report.changes), QStringList{u"- Group1/Pump  (KoffA 2.5)"_s});
}

// A group renamed by a section inserted before it keeps a comment set in the server, while a
// comment that was its template's (its old name) becomes that of its new name.
void TestConfigCompare::updateOfARenamedGroupKeepsItsOwnSettings()
{
    ConfigTree old;
    readOldConfig(kBaseMap,
                  {{"\"Group1\" name = \"NameInTree\"", "\"Group1\" name = \"Comment\"",
                    "\"" + Cp1251::encode(u"Насосы") + "\" name = \"Comment\""}},
                  old);
    ConfigTree converted;
    convertMap(withReplaced(kBaseMap, {{"[Request1]\r\n", "[Request0]\r\nvar_9=0001#int#New\r\n[Request1]\r\n"}}),
               converted);
    const ConfigUpdateReport report = UpdateConfig(old, converted);
    QCOMPARE(nodeAt(converted, pathTo({u"Group2"_s}))->Data.Values(FileFormat::kComment), u"Насосы"_s);
    QCOMPARE(nodeAt(converted, pathTo({u"Group3"_s}))->Data.Values(FileFormat::kComment), u"Group3"_s);
    QCOMPARE(report.kept.size(), size_t(1));
    QCOMPARE(keptLine(report.kept.front()), u"= Group2  Comment Насосы (сохранено)"_s);
}

// A map with a name twice in one section, a scaling set in the server on the second, then a
// re-export that puts the name once more in front: the setting stays on its register.
void TestConfigCompare::repeatedNamesPairByRegister()
{
    const QByteArray map = "Baudrate=9600\r\nAddress=1\r\nPeriod=1000\r\n"
                           "[Request1]\r\nType=reg\r\nvar_1=0010#int#Status\r\nvar_2=0011#int#Status\r\n";
    ConfigTree old;
    readOldConfig(map, {{"\"Status_(S1)\" name = \"NameInTree\"", "\"1.0\" name = \"KoffA\"",
                         "\"0.5\" name = \"KoffA\""}},
                  old);
    ConfigTree converted;
    convertMap(withReplaced(map, {{"var_1=", "var_0=000F#int#Status\r\nvar_1="}}), converted);
    const ConfigUpdateReport report = UpdateConfig(old, converted);

    const ConfigNode *group = nodeAt(converted, pathTo({u"Group1"_s}));
    QCOMPARE(group->childCount(), 3);
    QCOMPARE(group->child(2)->Data.Values(FileFormat::kAddress), u"17"_s); // 0x11
    QCOMPARE(group->child(2)->Data.Values(u"KoffA"), u"0.5"_s);
    QCOMPARE(group->child(1)->Data.Values(u"KoffA"), u"1.0"_s);
    QCOMPARE(report.kept.size(), size_t(1));
    QCOMPARE(keptLine(report.kept.front()), u"= Group1/Status_(S2)  KoffA 0.5 (сохранено)"_s);
    QCOMPARE(changeLines(report.changes),
             (QStringList{u"+ Group1/Status  Address 0x000F (15) int16 HOLDING_REGISTERS"_s,
                          u"~ Group1/Status_(S1)  NameInTree Status -> Status_(S1)"_s,
                          u"~ Group1/Status_(S2)  NameInTree Status_(S1) -> Status_(S2)"_s}));
}

// Sections that share all their tag names: a group switched off in the server stays with the
// section whose registers it holds when a section is inserted in front of it.
void TestConfigCompare::groupsOfTheSameNamesPairByRegister()
{
    QByteArray map = "Baudrate=9600\r\nAddress=1\r\nPeriod=1000\r\n";
    for (int section = 1; section <= 3; ++section) {
        const QByteArray first = QByteArray::number(section * 16, 16).rightJustified(4, '0');
        const QByteArray second = QByteArray::number(section * 16 + 1, 16).rightJustified(4, '0');
        map += "[Request" + QByteArray::number(section) + "]\r\nType=reg\r\nvar=" + first
               + "#int#Status\r\nvar=" + second + "#int#Mode\r\n";
    }
    ConfigTree old;
    readOldConfig(map, {{"\"Group2\" name = \"NameInTree\"", "\"true\" name = \"Enabled\"",
                         "\"false\" name = \"Enabled\""}},
                  old);
    ConfigTree converted;
    convertMap(withReplaced(map, {{"[Request1]", "[Request0]\r\nType=reg\r\nvar=0100#int#Status\r\n"
                                                 "var=0101#int#Mode\r\n[Request1]"}}),
               converted);
    const ConfigUpdateReport report = UpdateConfig(old, converted);

    const ConfigNode *device = nodeAt(converted, kDevice);
    for (qsizetype group = 0; group < device->childCount(); ++group) {
        const bool off = group == 2; // the old Group2, now the third
        QCOMPARE(device->child(group)->Data.Values(u"Enabled"), off ? u"false"_s : u"true"_s);
    }
    QCOMPARE(report.kept.size(), size_t(1));
    QCOMPARE(keptLine(report.kept.front()), u"= Group3  Enabled false (сохранено)"_s);
}

void TestConfigCompare::removedNodeNamesItsSettings()
{
    ConfigTree old;
    readOldConfig(kBaseMap,
                  {{"\"Pump\" name = \"NameInTree\"", "\"1.0\" name = \"KoffA\"", "\"0.1\" name = \"KoffA\""},
                   {"\"Pump\" name = \"NameInTree\"", "\"0.0\" name = \"KoffB\"", "\"-50\" name = \"KoffB\""}},
                  old);
    ConfigTree converted;
    convertMap(withReplaced(kBaseMap, {{"var_2=0011#int#Pump\r\n", ""}}), converted);
    const ConfigUpdateReport report = UpdateConfig(old, converted);
    QCOMPARE(changeLines(report.changes), QStringList{u"- Group1/Pump  (KoffA 0.1, KoffB -50)"_s});
}

// Each row: edits of the old document (the server's), the previous map's edits of the base
// map (what the old document was made from), the new map's, and then what the update keeps
// and changes, worked out by hand from the three-way rule.
void TestConfigCompare::threeWayUpdate_data()
{
    using Edits = QList<std::pair<QByteArray, QByteArray>>;
    QTest::addColumn<QList<DocumentEdit>>("serverEdits");
    QTest::addColumn<Edits>("previousMap");
    QTest::addColumn<Edits>("newMap");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QStringList>("changes");

    const QByteArray calculated = "\t\t\t\t<Element>\r\n" + propertyLine(5, "Teg", "Category")
                                  + propertyLine(5, "Calc", "NameInTree")
                                  + propertyLine(5, "true", "TegCalculation") + "\t\t\t\t</Element>\r\n";
    QTest::newRow("a tag added in the server stays in its group")
        << QList<DocumentEdit>{{"\"Group2\" name = \"NameInTree\"", "\n\t\t\t</Element>",
                                "\n" + calculated + "\t\t\t</Element>"}}
        << Edits{} << Edits{{"var_2=0011#int#Pump\r\n", ""}}
        << QStringList{u"= Group2/Calc (сохранено)"_s} << QStringList{u"- Group1/Pump"_s};
    QTest::newRow("a write tag hardened to read only")
        << QList<DocumentEdit>{{"\"Fan\" name = \"NameInTree\"", "\"ReadWrite\" name = \"Access\"",
                                "\"ReadOnly\" name = \"Access\""}}
        << Edits{{"[Request1]\r\nDirection=read", "[Request1]\r\nDirection=write"}}
        << Edits{{"[Request1]\r\nDirection=read", "[Request1]\r\nDirection=write"}}
        << QStringList{u"= Group1/Fan  Access ReadOnly (сохранено)"_s} << QStringList{};
    QTest::newRow("a group renamed in the server")
        << QList<DocumentEdit>{{"\"Main\"", "\"Group2\" name = \"NameInTree\"", "\"Alarms\" name = \"NameInTree\""}}
        << Edits{} << Edits{}
        << QStringList{u"= Alarms  NameInTree Alarms (сохранено)"_s} << QStringList{};
    QTest::newRow("a tag renamed in the server keeps its register")
        << QList<DocumentEdit>{{"\"Main\"", "\"Pump\" name = \"NameInTree\"", "\"Pump1\" name = \"NameInTree\""},
                               {"\"Pump1\" name = \"NameInTree\"", "\"1.0\" name = \"KoffA\"", "\"2.5\" name = \"KoffA\""}}
        << Edits{} << Edits{}
        << QStringList{u"= Group1/Pump1  NameInTree Pump1 (сохранено)"_s,
                       u"= Group1/Pump1  KoffA 2.5 (сохранено)"_s}
        << QStringList{};
    // The map changed the very value the server set: the map's stands, and its line says so.
    QTest::newRow("the map changed a value set in the server")
        << QList<DocumentEdit>{{"\"Fan\" name = \"NameInTree\"", "\"16\" name = \"Address\"",
                                "\"20\" name = \"Address\""}}
        << Edits{} << Edits{{"0010#int#Fan", "0013#int#Fan"}}
        << QStringList{}
        << QStringList{u"~ Group1/Fan  Address 0x0014 (20) -> 0x0013 (19) (изменено в карте)"_s};
    QTest::newRow("a tag the map renamed keeps its register's settings")
        << QList<DocumentEdit>{{"\"Pump\" name = \"NameInTree\"", "\"1.0\" name = \"KoffA\"", "\"7.0\" name = \"KoffA\""}}
        << Edits{} << Edits{{"0011#int#Pump", "0011#int#PumpX"}}
        << QStringList{u"= Group1/PumpX  KoffA 7.0 (сохранено)"_s}
        << QStringList{u"~ Group1/PumpX  NameInTree Pump -> PumpX"_s};
    // A default the previous map gave and the server left alone follows the map.
    QTest::newRow("a value the server did not touch follows the map")
        << QList<DocumentEdit>{} << Edits{} << Edits{{"0010#int#Fan", "0013#int#Fan"}}
        << QStringList{} << QStringList{u"~ Group1/Fan  Address 0x0010 (16) -> 0x0013 (19)"_s};
}

void TestConfigCompare::threeWayUpdate()
{
    using Edits = QList<std::pair<QByteArray, QByteArray>>;
    QFETCH(QList<DocumentEdit>, serverEdits);
    QFETCH(Edits, previousMap);
    QFETCH(Edits, newMap);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, changes);
    ConfigTree old;
    readOldConfig(withReplaced(kBaseMap, previousMap), serverEdits, old);
    ConfigTree base;
    convertMap(withReplaced(kBaseMap, previousMap), base);
    ConfigTree converted;
    convertMap(withReplaced(kBaseMap, newMap), converted);
    const ConfigUpdateReport report = UpdateConfig(old, converted, &base);

    QStringList keptLines;
    for (const KeptSetting &setting : report.kept)
        keptLines.append(keptLine(setting));
    QCOMPARE(keptLines, kept);
    QCOMPARE(changeLines(report.changes), changes);
    QCOMPARE(report.droppedUntold, 0);
    // What the update wrote reads back into what it made: the kept values are in the file.
    const QByteArray written = writtenBytes(converted);
    ConfigTree readBack;
    ReadConfigDocument(written, u"new.qcf"_s, readBack);
    QCOMPARE(writtenBytes(readBack), written);

    // The base's match with the conversion made ahead, as the command makes it while the old
    // file is still being read, makes the same update.
    ConfigTree convertedAhead;
    convertMap(withReplaced(kBaseMap, newMap), convertedAhead);
    const std::unique_ptr<ConfigMatch> baseNew = ConfigMatch::baseWithNew(base, convertedAhead);
    const ConfigUpdateReport ahead =
        UpdateConfig(old, convertedAhead, &base, {nullptr, nullptr, nullptr, baseNew.get()});
    QCOMPARE(changeLines(ahead.changes), changes);
    QCOMPARE(ahead.kept.size(), report.kept.size());
    QCOMPARE(writtenBytes(convertedAhead), written);
}

// A tag the server added and one of the same name the map added since are one tag: the map's,
// with what the server set on its own; updated again, the file stays as it is.
void TestConfigCompare::tagAddedOnBothSidesIsOneTag()
{
    QByteArray flow = "\t\t\t\t<Element>\r\n" + propertyLine(5, "Teg", "Category")
                      + propertyLine(5, "Flow", "NameInTree") + propertyLine(5, "2.5", "KoffA")
                      + "\t\t\t\t</Element>\r\n";
    ConfigTree old;
    readOldConfig(kBaseMap, {{"\"Group1\" name = \"NameInTree\"", "\n\t\t\t</Element>", "\n" + flow + "\t\t\t</Element>"}},
                  old);
    ConfigTree base;
    convertMap(kBaseMap, base);
    const QByteArray newMap = withReplaced(kBaseMap, {{"var_2=0011#int#Pump\r\n", "var_2=0011#int#Pump\r\nvar_6=0013#int#Flow\r\n"}});
    ConfigTree converted;
    convertMap(newMap, converted);
    const ConfigUpdateReport report = UpdateConfig(old, converted, &base);
    QCOMPARE(childTexts(nodeAt(converted, pathTo({u"Group1"_s}))),
             (QStringList{u"Fan"_s, u"Pump"_s, u"Flow"_s}));
    const ConfigNode *tag = nodeAt(converted, pathTo({u"Group1"_s, u"Flow"_s}));
    QCOMPARE(tag->Data.Values(u"KoffA"), u"2.5"_s);
    QCOMPARE(tag->Data.Values(FileFormat::kAddress), u"19"_s);
    QCOMPARE(report.kept.size(), size_t(1));
    QCOMPARE(keptLine(report.kept.front()), u"= Group1/Flow  KoffA 2.5 (сохранено)"_s);

    const QByteArray written = writtenBytes(converted);
    const UpdatedAgain again(written, newMap, true);
    QVERIFY(again.report.changesNothing());
    QCOMPARE(again.written, written);
}

// Without the previous map a tag added in the server cannot be told from a variable dropped
// from the map: both go, and the report counts them.
void TestConfigCompare::twoWayUpdateCountsWhatItCannotTellApart()
{
    const QByteArray calculated = "\t\t\t\t<Element>\r\n" + propertyLine(5, "Teg", "Category")
                                  + propertyLine(5, "Calc", "NameInTree") + "\t\t\t\t</Element>\r\n";
    ConfigTree old;
    readOldConfig(kBaseMap, {{"\"Group2\" name = \"NameInTree\"", "\n\t\t\t</Element>",
                           "\n" + calculated + "\t\t\t</Element>"}},
                  old);
    ConfigTree converted;
    convertMap(withReplaced(kBaseMap, {{"var_2=0011#int#Pump\r\n", ""}}), converted);
    const ConfigUpdateReport report = UpdateConfig(old, converted);
    QCOMPARE(changeLines(report.changes), (QStringList{u"- Group1/Pump"_s, u"- Group2/Calc"_s}));
    QCOMPARE(report.droppedUntold, 2);
    QVERIFY(droppedUntoldText(report).contains(u"--old-map"_s));
}

// An update's output, taken as the old file of the same update again, is left as it is: the
// preview of that update lists nothing (two-way and three-way alike).
void TestConfigCompare::updatedFileUpdatesToItself_data()
{
    QTest::addColumn<bool>("threeWay");
    QTest::newRow("two-way") << false;
    QTest::newRow("three-way") << true;
}

void TestConfigCompare::updatedFileUpdatesToItself()
{
    QFETCH(bool, threeWay);
    ConfigTree old;
    readOldConfig(kBaseMap,
                  {{"\"Fan\" name = \"NameInTree\"", "\"1.0\" name = \"KoffA\"", "\"2.5\" name = \"KoffA\""},
                   {"\"Segnetics\" name = \"NameInTree\"", "\"1000\" name = \"AnswerTimeOut\"",
                    "\"3000\" name = \"AnswerTimeOut\""},
                   {"\"Fan\" name = \"NameInTree\"", "\t\t\t\t\t<Property value = \"true\" name = \"Enabled\"",
                    propertyLine(5, "500", "ScanRate") + "\t\t\t\t\t<Property value = \"true\" name = \"Enabled\""}},
                  old);
    const QByteArray newMap = withReplaced(kBaseMap, {{"0010#int#Fan", "0013#int#Fan"}});
    ConfigTree base;
    convertMap(kBaseMap, base);
    ConfigTree updated;
    convertMap(newMap, updated);
    const ConfigUpdateReport first = UpdateConfig(old, updated, threeWay ? &base : nullptr);
    QCOMPARE(first.kept.size(), size_t(3));
    const QByteArray written = writtenBytes(updated);

    const UpdatedAgain again(written, newMap, threeWay);
    QCOMPARE(changeLines(again.report.changes), QStringList());
    QVERIFY(again.report.changesNothing());
    QCOMPARE(again.report.kept.size(), size_t(3));
    QCOMPARE(again.written, written);
}

void TestConfigCompare::copyIsTheSameTree_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("intoATreeWithNodes");

    for (const QString &name : {u"worked"_s, u"notes"_s}) {
        const QByteArray document = fileBytes(examplePath(name + u".expected.qcf"_s));
        QTest::newRow(qPrintable(name)) << document << false;
        QTest::newRow(qPrintable(name + u", after other nodes"_s)) << document << true;
    }
    // Nested Elements the conversion does not make, one of a kind the writer does not know.
    QTest::newRow("foreign Elements")
        << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Root>\r\n"
                      "\t<Element>\r\n\t\t<Property value = \"Main\" name = \"Category\"  />\r\n"
                      "\t\t<Element>\r\n\t\t\t<Element>\r\n\t\t\t\t<Property value = \"x\" name = \"y\"  />\r\n"
                      "\t\t\t</Element>\r\n\t\t</Element>\r\n\t\t<Element>\r\n\t\t</Element>\r\n"
                      "\t</Element>\r\n</Root>\r\n")
        << false;
}

// A copy writes the bytes of its original, and each node of the copy names the node at its
// place in the original; the original is left as it was.
void TestConfigCompare::copyIsTheSameTree()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, intoATreeWithNodes);
    ConfigTree original;
    ReadConfigDocument(document, u"original.qcf"_s, original);
    const QByteArray written = writtenBytes(original);
    ConfigTree copy;
    qsizetype before = 0;
    if (intoATreeWithNodes) {
        convertMap(kBaseMap, copy);
        before = copy.Count();
    }
    const qsizetype topLevelBefore = copy.topLevelCount();

    const CopyOrigins origins = CopyConfigTree(original, copy);
    QCOMPARE(copy.Count(), before + original.Count());
    QCOMPARE(qsizetype(origins.size()), original.Count());
    for (qsizetype i = 0; i < original.Count(); ++i) {
        const ConfigNode *node = copy.GetNodeFromIndex(before + i);
        const auto origin = origins.find(node);
        QVERIFY(origin != origins.end());
        QCOMPARE(origin->second, original.GetNodeFromIndex(i));
        QCOMPARE(node->Text(), original.GetNodeFromIndex(i)->Text());
    }
    QCOMPARE(writtenBytes(original), written);
    if (!intoATreeWithNodes) {
        QCOMPARE(writtenBytes(copy), written);
    } else {
        QCOMPARE(copy.topLevelCount(), topLevelBefore + original.topLevelCount());
        QCOMPARE(linesOf(copy.topLevelNode(topLevelBefore)->Data),
                 linesOf(original.topLevelNode(0)->Data));
    }
}

QTEST_GUILESS_MAIN(TestConfigCompare)
#include "tst_configcompare.moc"
