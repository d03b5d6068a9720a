// The configuration document: its lines, indentation, escaping, and the two sinks.
#include "LineFiles.h"
#include "TestSupport.h"
#include "ConfigTreeFixture.h"
#include "export/ConfigWriter.h"
#include "format/Cp1251.h"
#include "model/Errors.h"
#include "model/Stamp.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kDeclaration = u"<?xml version=\"1.0\" encoding=\"Windows-1251\"?>"_s;
const QString kRootStart = u"<Root xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                           u"xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"_s;

// An element at level n has its tags behind n tabs and its property lines behind n + 1, so
// expected documents pair element(n, ...) with propertyLine(n + 1, ...).
QString element(int tabs, bool open)
{
    return QString(tabs, u'\t') + (open ? u"<Element>"_s : u"</Element>"_s);
}

// The defaulted comparison lets whole lists of properties be compared in one check, order and
// duplicate names included.
struct NamedProperty
{
    QString name;
    QString value;
    bool operator==(const NamedProperty &) const = default;
};

// Every Property of a saved document, read by a real XML parser from the decoded bytes.
QList<NamedProperty> parsedProperties(const QByteArray &bytes, int *elements)
{
    // The reader gets decoded text, so the encoding named in the declaration plays no part here;
    // only the markup and the escapes are tested.
    QXmlStreamReader reader(Cp1251::decode(bytes));
    QList<NamedProperty> properties;
    *elements = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == u"Element")
            ++*elements;
        if (reader.name() == u"Property") {
            properties.append({reader.attributes().value(u"name"_s).toString(),
                               reader.attributes().value(u"value"_s).toString()});
        }
    }
    if (reader.hasError())
        qWarning() << reader.errorString() << reader.lineNumber();
    // A parse error gives one marker entry instead of the properties read so far, so the caller's
    // comparison fails and shows the parser's message.
    return reader.hasError() ? QList<NamedProperty>{{u"<error>"_s, reader.errorString()}}
                             : properties;
}

} // namespace

class TestConfigWriter : public QObject
{
    Q_OBJECT

private slots:
    void writesTheFiveLevelExample();
    void serverOnlyTree();
    void propertyLineForms_data();
    void propertyLineForms();
    void unrecognisedKindsWriteOnlyChildren();
    void severalTopLevelNodes();
    void deepTreeIndentsEveryLevel();
    void emptyTreeFails();
    void escapes_data();
    void escapes();
    void hostileTextSurvivesARealXmlParser();
    void bothSinksGiveIdenticalBytes();
    void documentSizeIsTheSavedSize_data();
    void documentSizeIsTheSavedSize();
    void failedSaveKeepsOldFile();
    void savedFilePassesXmllint();
};

// A server, bus, device, group and tag, three lines each: the document line by line.
void TestConfigWriter::writesTheFiveLevelExample()
{
    ConfigTree tree;
    // The value "old" must not reach the document: the expected RZ1 line carries the stamp
    // computed from the tree instead.
    ConfigNode *server = addNode(tree, nullptr, u"Сервер"_s,
                                 {u"Category=Main"_s, u"NameInTree=Сервер"_s, u"RZ1=old"_s});
    // The modem string holds further "=" signs and several "&": the line is split at its first "="
    // only, and each "&" is written as "&amp;".
    ConfigNode *bus = addNode(tree, server, u"COM1"_s,
                              {u"Category=Bus"_s, u"NameInTree=COM1"_s,
                               u"ModemInitString=ATE0Q0V1X4&C0&D2&S1S0=0S7=60+CBST=71,0,1"_s});
    ConfigNode *device = addNode(tree, bus, u"Segnetics"_s,
                                 {u"Category=Device"_s, u"NameInTree=Segnetics"_s, u"Address=1"_s});
    ConfigNode *group = addNode(tree, device, u"Group1"_s,
                                {u"Category=Group"_s, u"NameInTree=Group1"_s, u"Level=3"_s});
    addNode(tree, group, u"T1"_s, {u"Category=Teg"_s, u"NameInTree=T1"_s, u"Address=0"_s});

    // An element closes only after its children, so the closing tags of this single chain come
    // together at the end, from level 4 back to level 0. The stamp is computed from the same
    // unchanged tree that is written, so both calls must give the same text.
    const QStringList expected = {
        kDeclaration, kRootStart, element(0, true),
        propertyLine(1, u"Main"_s, u"Category"_s), propertyLine(1, u"Сервер"_s, u"NameInTree"_s),
        u"\t<Property value = \""_s + Encoders::ConfigStamp(tree) + u"\" name = \"RZ1\"  />"_s,
        element(1, true),
        propertyLine(2, u"Bus"_s, u"Category"_s), propertyLine(2, u"COM1"_s, u"NameInTree"_s),
        propertyLine(2, u"ATE0Q0V1X4&amp;C0&amp;D2&amp;S1S0=0S7=60+CBST=71,0,1"_s, u"ModemInitString"_s),
        element(2, true),
        propertyLine(3, u"Device"_s, u"Category"_s), propertyLine(3, u"Segnetics"_s, u"NameInTree"_s),
        propertyLine(3, u"1"_s, u"Address"_s),
        element(3, true),
        propertyLine(4, u"Group"_s, u"Category"_s), propertyLine(4, u"Group1"_s, u"NameInTree"_s),
        propertyLine(4, u"3"_s, u"Level"_s),
        element(4, true),
        propertyLine(5, u"Teg"_s, u"Category"_s), propertyLine(5, u"T1"_s, u"NameInTree"_s),
        propertyLine(5, u"0"_s, u"Address"_s),
        element(4, false), element(3, false), element(2, false), element(1, false),
        element(0, false), u"</Root>"_s};
    QCOMPARE(BuildConfigDocument(tree).lines(), expected);
}

void TestConfigWriter::serverOnlyTree()
{
    ConfigTree tree;
    // A value of one space must be kept, not trimmed to an empty one.
    addNode(tree, nullptr, u"Сервер"_s, {u"Category=Main"_s, u"Comment= "_s});
    QCOMPARE(BuildConfigDocument(tree).lines(),
             (QStringList{kDeclaration, kRootStart, element(0, true),
                          propertyLine(1, u"Main"_s, u"Category"_s), propertyLine(1, u" "_s, u"Comment"_s),
                          element(0, false), u"</Root>"_s}));
}

void TestConfigWriter::propertyLineForms_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("single space value") << u"Comment= "_s << propertyLine(1, u" "_s, u"Comment"_s);
    QTest::newRow("empty value") << u"Preambula="_s << propertyLine(1, QString(), u"Preambula"_s);
    QTest::newRow("further = in value") << u"S=a=b"_s << propertyLine(1, u"a=b"_s, u"S"_s);
    // Without "=" the whole line becomes the value and the name is left empty; the line is not
    // dropped.
    QTest::newRow("no = at all") << u"abc"_s << propertyLine(1, u"abc"_s, QString());
    QTest::newRow("Cyrillic unchanged") << u"T=мс"_s << propertyLine(1, u"мс"_s, u"T"_s);
}

void TestConfigWriter::propertyLineForms()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    ConfigTree tree;
    addNode(tree, nullptr, u"n"_s, {u"Category=Teg"_s, line});
    QCOMPARE(BuildConfigDocument(tree).Strings(4), expected);
}

void TestConfigWriter::unrecognisedKindsWriteOnlyChildren()
{
    ConfigTree tree;
    // The kind's value is matched by case and its name is not: "Category=device" is not
    // recognised, while "category=Group" is, and is written with the spelling it has in the tree.
    // An unrecognised node still writes its element tags and its children one level deeper, but
    // its own lines, such as X=1, are left out.
    ConfigNode *sub = addNode(tree, nullptr, u"s"_s, {u"Category=SubDevice"_s});
    ConfigNode *odd = addNode(tree, sub, u"o"_s, {u"Category=device"_s, u"X=1"_s});
    addNode(tree, odd, u"t"_s, {u"Category=Teg"_s});
    ConfigNode *none = addNode(tree, sub, u"n"_s, {u"X=1"_s});
    addNode(tree, none, u"t2"_s, {u"category=Group"_s});
    QCOMPARE(BuildConfigDocument(tree).lines().mid(2),
             (QStringList{element(0, true), propertyLine(1, u"SubDevice"_s, u"Category"_s),
                          element(1, true),
                          element(2, true), propertyLine(3, u"Teg"_s, u"Category"_s), element(2, false),
                          element(1, false),
                          element(1, true),
                          element(2, true), propertyLine(3, u"Group"_s, u"category"_s), element(2, false),
                          element(1, false),
                          element(0, false), u"</Root>"_s}));
}

void TestConfigWriter::severalTopLevelNodes()
{
    ConfigTree tree;
    addNode(tree, nullptr, u"a"_s, {u"Category=Group"_s});
    addNode(tree, nullptr, u"b"_s, {u"Category=Teg"_s});
    // Top-level nodes follow one another at level 0 inside the one root, each closed before the
    // next opens.
    QCOMPARE(BuildConfigDocument(tree).lines().mid(2),
             (QStringList{element(0, true), propertyLine(1, u"Group"_s, u"Category"_s), element(0, false),
                          element(0, true), propertyLine(1, u"Teg"_s, u"Category"_s), element(0, false),
                          u"</Root>"_s}));
}

// Well-known lines are written from bytes prepared per level for the levels of a converted
// tree and a good many more; deeper levels take every line as a list's own. Both must indent.
void TestConfigWriter::deepTreeIndentsEveryLevel()
{
    // Levels run from 0 to 23 in a single chain, so the deepest property lines stand behind 24
    // tabs.
    constexpr int kLevels = 24;
    ConfigTree tree;
    ConfigNode *parent = nullptr;
    QStringList expected = {kDeclaration, kRootStart};
    for (int level = 0; level < kLevels; ++level) {
        const QString name = u"n%1"_s.arg(level);
        parent = addNode(tree, parent, name, {u"Category=Group"_s, u"NameInTree="_s + name});
        expected << element(level, true) << propertyLine(level + 1, u"Group"_s, u"Category"_s)
                 << propertyLine(level + 1, name, u"NameInTree"_s);
    }
    // Closing tags are expected from the deepest level outwards, in the reverse order of the
    // opening ones.
    for (int level = kLevels - 1; level >= 0; --level)
        expected << element(level, false);
    expected << u"</Root>"_s;
    QCOMPARE(BuildConfigDocument(tree).lines(), expected);
}

void TestConfigWriter::emptyTreeFails()
{
    ConfigTree tree;
    QVERIFY_THROWS_EXCEPTION(TreeIndexError, BuildConfigDocument(tree));
    QTemporaryDir dir;
    QVERIFY_THROWS_EXCEPTION(TreeIndexError, SaveConfigDocument(tree, dir.filePath(u"x.qcf"_s)));
    // The failed save must leave the folder as it was, with no empty or half-written target in it.
    QVERIFY(QDir(dir.path()).isEmpty());
}

// Expected texts follow the escaping table character by character.
void TestConfigWriter::escapes_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("written");
    QTest::newRow("markup") << u"a&b<c>d\"e'"_s << u"a&amp;b&lt;c&gt;d&quot;e'"_s;
    // An "&" is escaped whatever follows it, so text that already looks escaped gains another
    // "amp;" and a parser gives back exactly what the tree held.
    QTest::newRow("already escaped text") << u"&amp;"_s << u"&amp;amp;"_s;
    QTest::newRow("tab LF CR") << u"\t\n\r"_s << u"&#9;&#10;&#13;"_s;
    QTest::newRow("C0 controls") << u"\x01\x08\x0B\x0C\x1F"_s << u"?????"_s;
    QTest::newRow("U+FFFE U+FFFF") << u"\uFFFE\uFFFF"_s << u"??"_s;
    // Each half without its partner becomes its own "?", and the ordinary character between them
    // is kept.
    QTest::newRow("unpaired surrogates") << QString(QChar(0xD800)) + u"x"_s + QChar(0xDC00)
                                         << u"?x?"_s;
    // These characters have no Windows-1251 byte, but XML can carry them as decimal references:
    // 0x98 is 152 and 0x85 is 133.
    QTest::newRow("U+0098 and other C1") << u"\u0098\u0085"_s << u"&#152;&#133;"_s;
    QTest::newRow("Greek and CJK") << u"Ω中"_s << u"&#937;&#20013;"_s;
    // The two UTF-16 halves must be joined before the number is written: 0x1F600 is 128512. Two
    // references to the halves would not be valid XML.
    QTest::newRow("emoji is one reference") << u"\U0001F600"_s << u"&#128512;"_s;
    QTest::newRow("Cyrillic and Windows-1251 signs") << u"Ёж №5 €"_s << u"Ёж №5 €"_s;
    QTest::newRow("fragment lookalike") << u"Main\" name = \"Category"_s
                                        << u"Main&quot; name = &quot;Category"_s;
    // Lines in UTF-16, and lines too long for one block, are escaped a piece of 4096 characters
    // at a time: a pair across the edge of two pieces is still one character.
    QTest::newRow("pair across the edge of two pieces")
        << QString(4095, u'x') + u"\U0001F600"_s + QString(5000, u'y') + u"Ω&"_s
        << QString(4095, u'x') + u"&#128512;"_s + QString(5000, u'y') + u"&#937;&amp;"_s;
    // The lone half is the 4096th character of the value, so whether it has a partner can be told
    // only from the next piece, which starts with "z".
    QTest::newRow("unpaired surrogate at the end of a piece")
        << QString(4095, u'x') + QChar(0xD800) + u"z"_s << QString(4095, u'x') + u"?z"_s;
    // The value has 210000 characters and grows to 490000, since three characters become seven
    // each time.
    QTest::newRow("Windows-1251 text longer than a block")
        << u"a&я"_s.repeated(70000) << u"a&amp;я"_s.repeated(70000);
}

void TestConfigWriter::escapes()
{
    QFETCH(QString, value);
    QFETCH(QString, written);
    ConfigTree tree;
    // The quote in the name checks that names are escaped as well as values; left as it is, it
    // would end the attribute early.
    addNode(tree, nullptr, u"n"_s, {u"Category=Teg"_s, u"Na\"me="_s + value});
    QCOMPARE(BuildConfigDocument(tree).Strings(4), propertyLine(1, written, u"Na&quot;me"_s));
}

// Names and values with everything a map may hold come back unchanged from a real parser,
// except characters XML cannot carry at all, which read as "?".
void TestConfigWriter::hostileTextSurvivesARealXmlParser()
{
    // Tabs and line breaks come back only if they are written as references, because an XML parser
    // turns raw ones inside an attribute into spaces. The last entry imitates the writer's own
    // markup and must come back as one property, not two.
    const QStringList hostile = {
        u"Comment=a&b<c>\"d\"'e"_s, u"Tab\tName=x\ty"_s, u"Line=1\n2\r3\r\n4"_s,
        u"Ctl=\x01\x1F"_s, u"Ru=Сервер мс Ё"_s, u"Far=Ω中\u0098\U0001F600"_s,
        u"Half="_s + QString(QChar(0xD800)), u"ModemInitString=A&amp;B"_s, u"=novalue"_s,
        u"noequals"_s, u"Category=Teg\" name = \"x"_s};
    ConfigTree tree;
    ConfigNode *server = addNode(tree, nullptr, u"Сервер"_s, {u"Category=Main"_s});
    addNode(tree, server, u"t"_s, QStringList{u"Category=Teg"_s} + hostile);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"hostile.qcf"_s);
    SaveConfigDocument(tree, path);
    int elements = 0;
    const QList<NamedProperty> parsed = parsedProperties(fileBytesOrMissing(path), &elements);
    QCOMPARE(elements, 2);

    QList<NamedProperty> expected = {{u"Category"_s, u"Main"_s}, {u"Category"_s, u"Teg"_s}};
    for (QString line : hostile) {
        // Only these three characters of the list are lost on the way; U+0098 is allowed in XML
        // 1.0 and must come back unchanged.
        line.replace(QChar(0x01), u'?').replace(QChar(0x1F), u'?').replace(QChar(0xD800), u'?');
        // This splits as the writer is expected to: "=novalue" gives an empty name and the value
        // "novalue", and "noequals" has no "=", so the whole line is the value.
        const qsizetype eq = line.indexOf(u'=');
        expected.append(eq < 0 ? NamedProperty{QString(), line}
                               : NamedProperty{line.left(eq), line.mid(eq + 1)});
    }
    QCOMPARE(parsed, expected);
}

void TestConfigWriter::bothSinksGiveIdenticalBytes()
{
    ConfigTree tree;
    ConfigNode *server = addNode(tree, nullptr, u"Сервер"_s,
                                 {u"Category=Main"_s, u"RZ1=x"_s, u"Ω=\U0001F600&"_s});
    // Two thousand tags make the document far longer than the other small trees give, so the
    // comparison covers more than a few lines.
    for (int i = 0; i < 2000; ++i)
        addNode(tree, server, u"t%1"_s.arg(i), {u"Category=Teg"_s, u"Comment=комментарий %1"_s.arg(i)});

    QTemporaryDir dir;
    const QString listed = dir.filePath(u"listed.qcf"_s);
    const QString streamed = dir.filePath(u"streamed.qcf"_s);
    saveLines(BuildConfigDocument(tree), listed);
    SaveConfigDocument(tree, streamed);
    const QByteArray bytes = fileBytesOrMissing(streamed);
    QCOMPARE(fileBytesOrMissing(listed), bytes);
    // Saving again over the existing file must give the same bytes, so the stamp may not change
    // between saves of an unchanged tree.
    SaveConfigDocument(tree, streamed);
    QCOMPARE(fileBytesOrMissing(streamed), bytes);
    QVERIFY(bytes.endsWith("</Root>\r\n"));
}

// The size counted before a save (to check the disk's room) against the file written, for
// each way a line reaches the file: the stamp's fix-up, escaping, a line written in pieces,
// and levels below those the writer prepares; the bound reckoned without the lines is never
// below it.
void TestConfigWriter::documentSizeIsTheSavedSize_data()
{
    QTest::addColumn<int>("depth"); // of the node holding the lines
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("the server's stamp replaces its RZ1 line")
        << 1 << QStringList{u"Category=Main"_s, u"RZ1=x"_s};
    QTest::newRow("escapes and references")
        << 2 << QStringList{u"Category=Teg"_s, u"Comment=a&b<c>\"Ω\U0001F600\x01"_s};
    // The value has 15000 characters, more than three pieces of 4096, and mixes plain, escaped and
    // referenced characters across their edges.
    QTest::newRow("a line longer than a piece")
        << 2 << QStringList{u"Category=Teg"_s, u"Long="_s + u"я&Ω"_s.repeated(5000)};
    QTest::newRow("below the prepared levels")
        << 24 << QStringList{u"Category=Teg"_s, u"NameInTree=глубоко"_s};
    // Each character is written as "&#20013;", eight bytes, so the value alone grows from 3000
    // characters to 24000 bytes.
    QTest::newRow("every character a reference")
        << 2 << QStringList{u"Category=Teg"_s, u"\u4E2D="_s + QString(3000, QChar(0x4E2D))};
    // Each quote becomes "&quot;", six bytes where Windows-1251 text would need one. A bound that
    // allowed less for a character would fall short here.
    QTest::newRow("every byte escaped the longest way")
        << 2 << QStringList{u"Category=Teg"_s, u"Q="_s + QString(3000, u'"')};
}

void TestConfigWriter::documentSizeIsTheSavedSize()
{
    QFETCH(int, depth);
    QFETCH(QStringList, lines);
    ConfigTree tree;
    ConfigNode *parent = addNode(tree, nullptr, u"Сервер"_s, {u"Category=Main"_s, u"RZ1=y"_s});
    // The loop adds depth - 1 groups under the server, so the node with the lines ends up at the
    // wanted level: none for depth 1, one for depth 2, and 23 for depth 24.
    for (int level = 1; level < depth; ++level)
        parent = addNode(tree, parent, u"g%1"_s.arg(level), {u"Category=Group"_s});
    addNode(tree, parent, u"t"_s, lines);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"sized.qcf"_s);
    SaveConfigDocument(tree, path);
    const qint64 size = QFileInfo(path).size();
    // The counted size must match the file exactly, while the bound may only be equal or larger.
    QCOMPARE(ConfigDocumentSize(tree), size);
    QVERIFY2(ConfigDocumentSizeBound(tree) >= size,
             qPrintable(u"bound %1, size %2"_s.arg(ConfigDocumentSizeBound(tree)).arg(size)));
}

void TestConfigWriter::failedSaveKeepsOldFile()
{
    ConfigTree tree;
    addNode(tree, nullptr, u"Сервер"_s, {u"Category=Main"_s});
    QTemporaryDir dir;
    const QString missing = dir.filePath(u"no-such-folder/out.qcf"_s);
    const auto error = expectThrow<FileError>([&] { SaveConfigDocument(tree, missing); });
    QVERIFY2(error, "no exception");
    // The message must name the path, so that a user can tell which file could not be written.
    QVERIFY2(error->message().contains(missing), qPrintable(error->message()));
    // A target that is a folder cannot be replaced; the folder stays and nothing is left over.
    const QString folder = dir.filePath(u"old.qcf"_s);
    // The subfolder keeps the target from being empty, and its survival shows that the failed save
    // removed nothing inside it.
    QVERIFY(QDir().mkpath(folder + u"/inside"_s));
    QVERIFY_THROWS_EXCEPTION(FileError, SaveConfigDocument(tree, folder));
    QVERIFY(QFileInfo(folder + u"/inside"_s).isDir());
    // The listing covers both failures: the missing folder of the first save must not have been
    // created either.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{u"old.qcf"_s});
}

// A second, independent parser that honours the Windows-1251 declaration itself.
void TestConfigWriter::savedFilePassesXmllint()
{
    const QString xmllint = QStandardPaths::findExecutable(u"xmllint"_s);
    // The tool is optional on a build machine, so its absence skips the test instead of failing
    // it.
    if (xmllint.isEmpty())
        QSKIP("xmllint is not installed");
    ConfigTree tree;
    ConfigNode *server = addNode(tree, nullptr, u"Сервер"_s, {u"Category=Main"_s, u"RZ1=x"_s});
    addNode(tree, server, u"t"_s, {u"Category=Teg"_s, u"C=<&\"\t\u0098Ω\U0001F600>"_s});
    QTemporaryDir dir;
    const QString path = dir.filePath(u"lint.qcf"_s);
    SaveConfigDocument(tree, path);
    QProcess lint;
    lint.start(xmllint, {u"--noout"_s, path});
    QVERIFY(lint.waitForFinished());
    // Standard error is compared before the exit code so that a failure shows what xmllint
    // complained about, not just a number.
    QCOMPARE(lint.readAllStandardError(), QByteArray());
    QCOMPARE(lint.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestConfigWriter)
#include "tst_configwriter.moc"
