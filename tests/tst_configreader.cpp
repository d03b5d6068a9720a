// The configuration reader: what this program writes reads back into a tree that writes the
// same bytes; what it reads of other documents; and what it refuses, with where and why.
#include "DocumentCheck.h"
#include "TestSupport.h"
#include "WrittenBytes.h"
#include "export/ConfigWriter.h"
#include "format/Cp1251.h"
#include "format/FileFormat.h"
#include "format/PropertyLine.h"
#include "import/ConfigLineScan.h"
#include "import/ConfigReader.h"
#include "import/MapImport.h"
#include "io/TextFile.h"
#include "model/ConfigTree.h"
#include "model/Errors.h"
#include "model/PropertyList.h"
#include "model/Stamp.h"
#include "model/Templates.h"

#include "SpecialFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n";
const QByteArray kRootStart =
    "<Root xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\r\n";

// A document of the declaration, Root and body, in Windows-1251.
QByteArray documentOf(const QString &body)
{
    return kDeclaration + kRootStart + Cp1251::encode(body) + "</Root>\r\n";
}

void readDocument(const QByteArray &bytes, ConfigTree &tree)
{
    ReadConfigDocument(bytes, u"test.qcf"_s, tree);
}

// The whole tree, or the refusal, of a read, as one text.
template <typename Read>
QString outcomeOf(Read &&read, const QByteArray &bytes)
{
    ConfigTree tree;
    try {
        read(bytes, u"test.qcf"_s, tree);
    } catch (const ConfigFormatError &error) {
        return u"refused: "_s + error.message();
    }
    QString outcome;
    for (qsizetype i = 0; i < tree.Count(); ++i) {
        const ConfigNode *node = tree.GetNodeFromIndex(i);
        outcome += u"%1/%2 "_s.arg(node->parent() ? node->parent()->row() : -1).arg(node->row())
                   + node->Text() + u" | "_s + linesOf(node->Data).join(u" | "_s) + u'\n';
    }
    return outcome;
}

// The node's text and lines, one text, for comparing trees node by node.
QString describeNode(const ConfigNode *node, bool withoutStamp)
{
    QStringList lines = linesOf(node->Data);
    if (withoutStamp && node->Data.Values(FileFormat::kCategory) == u"Main")
        lines.removeAll(u"RZ1="_s + node->Data.Values(FileFormat::kStamp));
    return node->Text() + u" | "_s + lines.join(u" | "_s);
}

// Whether every one of the first nodes the stamp sums up reads back with the same text: a
// character XML cannot carry at all is written as "?", and the stamp is that of the texts.
bool stampedTextsReadBackAlike(const ConfigTree &tree)
{
    for (qsizetype i = 0; i < qMin<qsizetype>(tree.Count(), 32); ++i) {
        const QString text = tree.GetNodeFromIndex(i)->Text();
        if (xmlReadBack(text) != text)
            return false;
    }
    return true;
}

// A map's tree as the conversion leaves it; a map that fails leaves the nodes before the
// failing line, which save like any tree.
void convertMap(const QString &path, ConfigTree &tree)
{
    try {
        LoadMapFile(path, tree);
    } catch (const MapConversionError &) {
    }
}

QString generatedMap(const QTemporaryDir &dir, int variables)
{
    const QString path = dir.filePath(u"generated.map"_s);
    QProcess generator;
    generator.start(QStringLiteral(M2Q_MAPGEN_PATH), {QString::number(variables), path});
    if (!generator.waitForFinished(-1) || generator.exitCode() != 0)
        return {};
    return path;
}

} // namespace

class TestConfigReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writtenDocumentsReadBackAlike_data();
    void writtenDocumentsReadBackAlike();
    void readsNodesAndLinesAsTheyStand();
    void resolvesReferences_data();
    void resolvesReferences();
    void refuses_data();
    void refuses();
    void refusesAFileOverTheLimit();
    void readsTheDeepestNesting();
    void readsWhatTheParserAloneReads_data();
    void readsWhatTheParserAloneReads();
    void readsWhatFollowsTheDocumentElement_data();
    void readsWhatFollowsTheDocumentElement();
    void aFailureLeavesTheTreeEmpty();
    void readsCraftedDocuments_data();
    void readsCraftedDocuments();
    void scanGivesBackTheDocument_data();
    void scanGivesBackTheDocument();
    void scanTakesEverySharedLineAsTheWriterWritesIt();
    void readsAStreamOnce_data();
    void readsAStreamOnce();

private:
    QTemporaryDir m_dir;
    QString m_generatedMap;
};

void TestConfigReader::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_generatedMap = generatedMap(m_dir, 3000);
    QVERIFY2(!m_generatedMap.isEmpty(), "the map generator failed");
}

// Maps whose documents are read back: the examples, every map of the fuzz corpus (hostile
// ones among them), and a generated map of every type word, Russian comments and repeated
// names.
void TestConfigReader::writtenDocumentsReadBackAlike_data()
{
    QTest::addColumn<QString>("map");
    for (const QString &name : {u"worked"_s, u"controller"_s, u"notes"_s, u"malformed"_s})
        QTest::newRow(qPrintable(u"example "_s + name)) << examplePath(name + u".map"_s);
    const QDir corpus(QString::fromUtf8(TestPaths::sourceDir) + u"/fuzz/corpus/mapfile"_s);
    for (const QString &name : corpus.entryList(QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(u"fuzz corpus "_s + name)) << corpus.filePath(name);
    QTest::newRow("generated, 3000 variables") << m_generatedMap;
}

// The read tree equals the written one node for node and line for line (the server's stamp
// aside: the tree holds the template's form, the document the stamp of the whole tree; and a
// character XML cannot carry at all reads back as the "?" written for it), and writes the
// same bytes. Where a name among the stamped nodes held a character XML cannot
// carry (written as "?"), the stamp is that of the names as they read back, so only the
// stamp line differs.
void TestConfigReader::writtenDocumentsReadBackAlike()
{
    QFETCH(QString, map);
    ConfigTree converted;
    convertMap(map, converted);
    if (converted.Count() == 0)
        QSKIP("the map fails before its first node");
    const QByteArray written = writtenBytes(converted);

    ConfigTree read;
    readDocument(written, read);
    QCOMPARE(read.Count(), converted.Count());
    for (qsizetype i = 0; i < read.Count(); ++i) {
        QCOMPARE(describeNode(read.GetNodeFromIndex(i), true),
                 xmlReadBack(describeNode(converted.GetNodeFromIndex(i), true)));
    }

    const QByteArray rewritten = writtenBytes(read);
    if (stampedTextsReadBackAlike(converted)) {
        QCOMPARE(rewritten, written);
        return;
    }
    const QList<QByteArray> before = written.split('\n');
    const QList<QByteArray> after = rewritten.split('\n');
    QCOMPARE(after.size(), before.size());
    const QByteArray stampLine =
        "\t<Property value = \"" + Encoders::ConfigStamp(read).toLatin1() + "\" name = \"RZ1\"  />\r";
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (before[i] != after[i])
            QCOMPARE(after[i], stampLine);
    }
    QVERIFY(after.contains(stampLine));
}

// A document no writer of ours made: lines of unknown names in their place, an Element of an
// unknown kind with its own lines, an Element without NameInTree, a Property after a child
// Element, blanks, a comment and a processing instruction.
void TestConfigReader::readsNodesAndLinesAsTheyStand()
{
    const QString body =
        u"<Element>\r\n"
        u"  <Property name=\"Category\" value=\"Main\"/>\r\n"
        u"  <Property value = \"Сервер\" name = \"NameInTree\"  />\r\n"
        u"  <Property value = \"500\" name = \"ScanRate\"  />\r\n"
        u"  <!-- a comment -->\r\n"
        u"  <?server hint?>\r\n"
        u"  <Element>\r\n"
        u"    <Property value = \"Alarm\" name = \"Category\"  />\r\n"
        u"    <Property value = \"A1\" name = \"nameintree\"  />\r\n"
        u"    <Property value = \"\" name = \"\"  />\r\n"
        u"  </Element>\r\n"
        u"  <Element></Element>\r\n"
        u"  <Property value = \"late\" name = \"Late\"  />\r\n"
        u"</Element>\r\n"
        u"<Element><Property value = \"Second\" name = \"NameInTree\"  /></Element>\r\n"_s;
    ConfigTree tree;
    readDocument(documentOf(body), tree);

    QCOMPARE(tree.topLevelCount(), 2);
    const ConfigNode *server = tree.topLevelNode(0);
    QCOMPARE(server->Text(), u"Сервер"_s);
    QCOMPARE(linesOf(server->Data), (QStringList{u"Category=Main"_s, u"NameInTree=Сервер"_s,
                                                 u"ScanRate=500"_s, u"Late=late"_s}));
    QCOMPARE(server->childCount(), 2);
    QCOMPARE(server->child(0)->Text(), u"A1"_s); // NameInTree found as any lookup finds it
    QCOMPARE(linesOf(server->child(0)->Data),
             (QStringList{u"Category=Alarm"_s, u"nameintree=A1"_s, u"="_s}));
    QCOMPARE(server->child(1)->Text(), QString());
    QCOMPARE(server->child(1)->Data.Count(), 0);
    QCOMPARE(tree.topLevelNode(1)->Text(), u"Second"_s);
}

// Each row: a value as the file holds it, and the value it reads as.
void TestConfigReader::resolvesReferences_data()
{
    QTest::addColumn<QString>("inFile");
    QTest::addColumn<QString>("value");
    QTest::newRow("the five entities") << u"&amp;&lt;&gt;&quot;&apos;"_s << u"&<>\"'"_s;
    QTest::newRow("escaped ampersand stays one level")
        << u"ATE0&amp;amp;C0"_s << u"ATE0&amp;C0"_s;
    QTest::newRow("TAB, LF, CR by reference") << u"a&#9;b&#10;c&#13;d"_s << u"a\tb\nc\rd"_s;
    QTest::newRow("literal TAB and LF are blanks in a value") << u"a\tb\r\nc"_s << u"a b c"_s;
    QTest::newRow("hexadecimal reference") << u"&#x41;&#x44F;"_s << u"Aя"_s;
    QTest::newRow("outside the code page") << u"&#945;&#128512;"_s << u"α\U0001F600"_s;
    QTest::newRow("undefined byte 0x98 by reference") << u"&#152;"_s << u"\u0098"_s;
    QTest::newRow("Russian as bytes") << u"мс"_s << u"мс"_s;
}

void TestConfigReader::resolvesReferences()
{
    QFETCH(QString, inFile);
    QFETCH(QString, value);
    ConfigTree tree;
    readDocument(documentOf(u"<Element><Property value=\""_s + inFile + u"\" name=\"N\"/></Element>"_s),
                 tree);
    QCOMPARE(tree.Count(), 1);
    QCOMPARE(tree.GetNodeFromIndex(0)->Data.Strings(0), u"N="_s + value);
}

// Each row: the document, a piece of the reason the message gives, and the line and column
// the message names (where the parser stood when it stopped, 1-based; each checked by hand
// to stand at or just after the fault).
void TestConfigReader::refuses_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<qint64>("line");
    QTest::addColumn<qint64>("column");

    const QByteArray head = kDeclaration + kRootStart;
    QTest::newRow("not XML") << QByteArray("Baudrate=9600\r\n") << u"это не XML"_s << 1ll << 2ll;
    QTest::newRow("empty file") << QByteArray() << u"обрывается"_s << 1ll << 1ll;
    QTest::newRow("truncated inside a Property")
        << head + "<Element>\r\n\t<Property value = \"Main\" na" << u"обрывается"_s << 4ll << 29ll;
    QTest::newRow("truncated after an Element")
        << head + "<Element>\r\n</Element>\r\n" << u"обрывается"_s << 5ll << 1ll;
    QTest::newRow("another root") << kDeclaration + "<Config/>\r\n"
                                   << u"корневой элемент «Config»"_s << 2ll << 10ll;
    QTest::newRow("Element outside Root")
        << kDeclaration + "<Element>\r\n</Element>\r\n" << u"корневой элемент «Element»"_s
        << 2ll << 10ll;
    QTest::newRow("Property without name")
        << head + "<Element>\r\n<Property value = \"1\"  />\r\n</Element>\r\n</Root>\r\n"
        << u"нет атрибута name"_s << 4ll << 26ll;
    QTest::newRow("Property without value")
        << head + "<Element>\r\n<Property name = \"A\"  />\r\n</Element>\r\n</Root>\r\n"
        << u"нет атрибута value"_s << 4ll << 25ll;
    QTest::newRow("Property directly in Root")
        << head + "<Property value = \"1\" name = \"A\"  />\r\n</Root>\r\n"
        << u"«Property» внутри «Root»"_s << 3ll << 37ll;
    QTest::newRow("Element inside a Property")
        << head + "<Element><Property value=\"1\" name=\"A\"><Element/></Property></Element></Root>"
        << u"«Element» внутри «Property»"_s << 3ll << 49ll;
    QTest::newRow("unknown element") << head + "<Element><Tag/></Element></Root>"
                                     << u"«Tag» внутри «Element»"_s << 3ll << 16ll;
    QTest::newRow("Root inside an Element") << head + "<Element><Root/></Element></Root>"
                                            << u"«Root» внутри «Element»"_s << 3ll << 17ll;
    QTest::newRow("attribute on an Element") << head + "<Element id=\"1\"></Element></Root>"
                                             << u"атрибута «id»"_s << 3ll << 17ll;
    QTest::newRow("third attribute on a Property")
        << head + "<Element><Property value=\"1\" name=\"A\" type=\"int\"/></Element></Root>"
        << u"атрибута «type»"_s << 3ll << 51ll;
    QTest::newRow("\"=\" in a Property name")
        << head + "<Element><Property value=\"1\" name=\"A=B\"/></Element></Root>"
        << u"«A=B» содержит «=»"_s << 3ll << 42ll;
    QTest::newRow("text between elements") << head + "<Element>text</Element></Root>"
                                           << u"текст между элементами"_s << 3ll << 15ll;
    QTest::newRow("CDATA") << head + "<Element><![CDATA[x]]></Element></Root>"
                           << u"текст между элементами"_s << 3ll << 23ll;
    QTest::newRow("mismatched end tag") << head + "<Element></Elemnt></Root>"
                                        << u"это не XML"_s << 3ll << 19ll;
    QTest::newRow("undeclared entity")
        << head + "<Element><Property value=\"&nbsp;\" name=\"A\"/></Element></Root>"
        << u"это не XML"_s << 3ll << 33ll;
    QTest::newRow("reference to a character XML forbids")
        << head + "<Element><Property value=\"&#1;\" name=\"A\"/></Element></Root>"
        << u"это не XML"_s << 3ll << 31ll;
    QTest::newRow("second document element")
        << head + "</Root>\r\n<Root/>\r\n" << u"это не XML"_s << 4ll << 8ll;
    QTest::newRow("encoding UTF-8")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Root/>\r\n")
        << u"кодировка «UTF-8»"_s << 1ll << 39ll;
    QTest::newRow("UTF-8 byte order mark") << "\xEF\xBB\xBF" + kDeclaration + "<Root/>\r\n"
                                           << u"кодировка «UTF-8 (метка"_s << 1ll << 1ll;
    QTest::newRow("UTF-16 byte order mark") << QByteArray("\xFF\xFE<\0?\0", 6)
                                            << u"кодировка «UTF-16 (метка"_s << 1ll << 1ll;
    QTest::newRow("no declaration") << QByteArray("<Root/>\r\n") << u"не указана кодировка"_s
                                    << 1ll << 8ll;
    QTest::newRow("document type")
        << kDeclaration + "<!DOCTYPE Root>\r\n<Root/>\r\n" << u"DOCTYPE"_s << 2ll << 16ll;
    // An entity of ten times ten ... times ten expansions: refused at its declaration,
    // never expanded.
    QByteArray laughs = kDeclaration + "<!DOCTYPE Root [\r\n<!ENTITY l0 \"ha\">\r\n";
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY l" + QByteArray::number(i) + " \"";
        for (int k = 0; k < 10; ++k)
            laughs += "&l" + QByteArray::number(i - 1) + ";";
        laughs += "\">\r\n";
    }
    laughs += "]>\r\n<Root><Element><Property value=\"&l9;\" name=\"A\"/></Element></Root>\r\n";
    QTest::newRow("billion laughs") << laughs << u"DOCTYPE"_s << 13ll << 3ll;
    QTest::newRow("external entity")
        << kDeclaration
               + "<!DOCTYPE Root [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\r\n"
                 "<Root><Element><Property value=\"&x;\" name=\"A\"/></Element></Root>\r\n"
        << u"DOCTYPE"_s << 2ll << 58ll;
    // A declaration the parser would take in a time growing with the square of its size: cut
    // short after 64 KB (where the message stands) and refused as any declaration.
    QByteArray attributeList = kDeclaration + "<!DOCTYPE Root [<!ATTLIST Root";
    for (int i = 0; i < 10000; ++i)
        attributeList += " a" + QByteArray::number(i) + " CDATA \"\"";
    QTest::newRow("a declaration of 10 000 attributes")
        << attributeList + ">]>\r\n<Root/>\r\n" << u"DOCTYPE"_s << 2ll << 65540ll;
    const int tooDeep = FileFormat::kMostElementDepth + 1;
    QByteArray attributes = kDeclaration + "<Root";
    for (int i = 0; i <= 64; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"" + QByteArray(i, '=') + "\"";
    QTest::newRow("one attribute too many on Root")
        << attributes + "/>\r\n" << u"больше 64 атрибутов"_s << 2ll << 2464ll; // at the "="
    QTest::newRow("Elements nested too deep")
        << head + QByteArray("<Element>").repeated(tooDeep) << u"вложены глубже 256"_s << 3ll
        << qint64(tooDeep) * 9 + 1;
}

void TestConfigReader::refuses()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, reason);
    QFETCH(qint64, line);
    QFETCH(qint64, column);
    ConfigTree tree;
    const auto error = expectThrow<ConfigFormatError>([&] { readDocument(document, tree); });
    QVERIFY2(error, "the document was read");
    QVERIFY2(error->message().startsWith(u"Файл \"test.qcf\" не читается как конфигурация"),
             qPrintable(error->message()));
    QVERIFY2(error->message().contains(reason), qPrintable(error->message()));
    QCOMPARE(error->line(), line);
    QCOMPARE(error->column(), column);
    QVERIFY(error->message().contains(u"строка %1, столбец %2: "_s.arg(line).arg(column)));
}

// The reader finds the lines of the writer's own form without the XML parser; whatever the
// document, it gives what the parser alone gives. Rows: the examples' files, a generated map's
// (several megabytes, so the parser alone takes it a piece at a time), and the fuzz corpus,
// whose seeds put written lines where they do not mean elements (in a comment, in Root, around
// a line of another form).
// The deepest nesting the reader takes: each level a node, the innermost at the bottom.
void TestConfigReader::readsTheDeepestNesting()
{
    const int depth = FileFormat::kMostElementDepth;
    const QByteArray document = kDeclaration + kRootStart + QByteArray("<Element>").repeated(depth)
                                + QByteArray("</Element>").repeated(depth) + "</Root>\r\n";
    ConfigTree tree;
    readDocument(document, tree);
    int levels = 0;
    for (const ConfigNode *node = tree.topLevelNode(0); node; node = node->getFirstChild())
        ++levels;
    QCOMPARE(levels, depth);
}

void TestConfigReader::readsWhatTheParserAloneReads_data()
{
    QTest::addColumn<QByteArray>("document");
    for (const QString &name : {u"worked"_s, u"controller"_s, u"notes"_s})
        QTest::newRow(qPrintable(name)) << fileBytes(examplePath(name + u".expected.qcf"_s));
    ConfigTree generated;
    LoadMapFile(m_generatedMap, generated);
    QTest::newRow("generated, 3000 variables") << writtenBytes(generated);
    const QDir corpus(QString::fromUtf8(TestPaths::sourceDir) + u"/fuzz/corpus/configfile"_s);
    for (const QString &name : corpus.entryList(QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(u"fuzz corpus "_s + name)) << fileBytes(corpus.filePath(name));
}

void TestConfigReader::readsWhatTheParserAloneReads()
{
    QFETCH(QByteArray, document);
    QVERIFY(!document.isEmpty());
    QCOMPARE(outcomeOf(ReadConfigDocument, document), outcomeOf(ParseConfigDocument, document));
}

// What follows the document element, past the first megabyte (the parser takes a document a
// megabyte at a time, and ends the document where its data ends): blanks and comments are read
// past, anything else refused.
void TestConfigReader::readsWhatFollowsTheDocumentElement_data()
{
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<bool>("read");
    QTest::newRow("blanks and a comment") << QByteArray("<!-- saved -->\r\n") << true;
    QTest::newRow("a processing instruction") << QByteArray("<?server done?>\r\n") << true;
    QTest::newRow("a second document element") << QByteArray("<Root/>\r\n") << false;
    QTest::newRow("text") << QByteArray("junk\r\n") << false;
    QTest::newRow("a broken comment") << QByteArray("<!-- a -- b -->\r\n") << false;
}

void TestConfigReader::readsWhatFollowsTheDocumentElement()
{
    QFETCH(QByteArray, tail);
    QFETCH(bool, read);
    const QByteArray document = documentOf(u"<Element><Property value=\"Main\" name=\"Category\"/></Element>"_s)
                                + QByteArray(1 << 21, ' ') + tail;
    for (const auto reader : {ReadConfigDocument, ParseConfigDocument}) {
        ConfigTree tree;
        const auto error = expectThrow<ConfigFormatError>([&] { reader(document, u"test.qcf"_s, tree); });
        QVERIFY2(bool(error) != read, error ? qPrintable(error->message()) : "read");
        QCOMPARE(tree.Count(), read ? 1 : 0);
    }
}

// As a map larger than the limit is: by its size, before anything is read (a sparse file).
void TestConfigReader::refusesAFileOverTheLimit()
{
    const QString path = m_dir.filePath(u"huge.qcf"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(TextFile::kMaxConfigBytes + 1));
    file.close();
    ConfigTree tree;
    const auto error = expectThrow<FileError>([&] { ReadConfigFile(path, tree); });
    QVERIFY2(error, "a file over the limit was read");
    QVERIFY2(error->message().contains(u"файл больше 4 ГиБ"), qPrintable(error->message()));
    QFile::remove(path);
}

void TestConfigReader::aFailureLeavesTheTreeEmpty()
{
    ConfigTree tree;
    readDocument(documentOf(u"<Element><Property value=\"Main\" name=\"Category\"/></Element>"_s),
                 tree);
    QCOMPARE(tree.Count(), 1);
    const QByteArray broken =
        documentOf(u"<Element><Element><Property value=\"1\" name=\"A\"/></Element>"_s);
    QVERIFY(expectThrow<ConfigFormatError>([&] { readDocument(broken, tree); }));
    QCOMPARE(tree.Count(), 0);
}

// Shapes that once cost time growing faster than their size: Property lines after a child
// Element (each looked for its node's name among the lines before), a comment or a value longer
// than the piece the parser is given at a time (read again from its start piece after piece),
// and attributes (the parser compares each with those before; a tag of many is refused, see
// refuses()). Each reads as the parser alone reads it, and as written here. Rows: the document,
// the first node's text and its line count.
void TestConfigReader::readsCraftedDocuments_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("lines");

    const QString line = u"<Property value=\"1\" name=\"X\"/>\r\n"_s;
    QTest::newRow("Property lines after a child Element, its name before the child")
        << documentOf(u"<Element>\r\n<Property value=\"A\" name=\"NameInTree\"/>\r\n<Element/>\r\n"_s
                      + line.repeated(500)
                      + u"<Property value=\"B\" name=\"NameInTree\"/>\r\n</Element>\r\n"_s)
        << u"A"_s << qsizetype(502);
    QTest::newRow("Property lines after a child Element, its name among them")
        << documentOf(u"<Element>\r\n<Element/>\r\n"_s + line.repeated(500)
                      + u"<Property value=\"B\" name=\"nameintree\"/>\r\n"
                        u"<Property value=\"C\" name=\"NameInTree\"/>\r\n</Element>\r\n"_s)
        << u"B"_s << qsizetype(502);
    QTest::newRow("a shared line after a child Element")
        << documentOf(u"<Element>\r\n<Element/>\r\n"
                      u"<Property value = \"Main\" name = \"Category\"  />\r\n</Element>\r\n"_s)
        << QString() << qsizetype(1);
    const QString longText(3 << 20, u'x'); // three pieces of the parser's
    QTest::newRow("a comment three pieces long")
        << documentOf(u"<!--"_s + longText + u"-->\r\n<Element>\r\n"
                      u"<Property value=\"A\" name=\"NameInTree\"/>\r\n</Element>\r\n"_s)
        << u"A"_s << qsizetype(1);
    QTest::newRow("a value three pieces long")
        << documentOf(u"<Element>\r\n<Property value=\""_s + longText
                      + u"\" name=\"NameInTree\"/>\r\n</Element>\r\n"_s)
        << longText << qsizetype(1);
    // Pieces after the first reach the parser in UTF-8: every character of the code page, in
    // values and comments that span them, reads as the first piece's would.
    QString everyCharacter;
    for (int b = 0x20; b < 0x100; ++b) {
        const QChar c = Cp1251::toUnicode(char(b));
        if (c != u'&' && c != u'<' && c != u'"' && b != 0x98)
            everyCharacter += c;
    }
    const QString longLetters = everyCharacter.repeated((3 << 20) / everyCharacter.size());
    QTest::newRow("a comment and a value of every character, each three pieces long")
        << documentOf(u"<!--"_s + QString(longLetters).remove(u'-') + u"-->\r\n<Element>\r\n"
                      u"<Property value=\""_s + longLetters
                      + u"\" name=\"NameInTree\"/>\r\n</Element>\r\n"_s)
        << longLetters << qsizetype(1);
    QByteArray attributes = kDeclaration + "<Root";
    for (int i = 0; i < 64; ++i)
        attributes += " a" + QByteArray::number(i) + "='" + QByteArray(100, '=') + "'";
    QTest::newRow("64 attributes on Root, each value of 100 \"=\"")
        << attributes + "><Element/></Root>\r\n" << QString() << qsizetype(0);
    QTest::newRow("\"=\" in comments, instructions and CDATA-like text of a comment")
        << documentOf(u"<!-- a=1 "_s + u"b=\"2\" "_s.repeated(100) + u"-->\r\n<?pi "_s
                      + u"c=3 "_s.repeated(100) + u"?>\r\n<!-- <![CDATA[ d=4 ]]> -->\r\n"
                      u"<Element><Property value=\"=\" name=\"NameInTree\"/></Element>\r\n"_s)
        << u"="_s << qsizetype(1);
}

void TestConfigReader::readsCraftedDocuments()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, text);
    QFETCH(qsizetype, lines);
    QCOMPARE(outcomeOf(ReadConfigDocument, document), outcomeOf(ParseConfigDocument, document));
    ConfigTree tree;
    readDocument(document, tree);
    QVERIFY(tree.Count() > 0);
    QCOMPARE(tree.GetNodeFromIndex(0)->Text(), text);
    QCOMPARE(tree.GetNodeFromIndex(0)->Data.Count(), lines);
}

// The scan knows the shared lines by the writer's own bytes: each line of the shared pool, as
// the writer writes it, is taken as that line of the pool.
void TestConfigReader::scanTakesEverySharedLineAsTheWriterWritesIt()
{
    const SharedLines &pool = SharedLines::instance();
    for (const QString &line : Templates::wellKnownLines()) {
        const QByteArray written = PropertyLine::bytesOf(
            4, FileFormat::nameOf(QStringView(line)), FileFormat::valueOf(QStringView(line)));
        ConfigLineScan::Scanner scanner;
        scanner.add("<Element>\r\n" + written + "</Element>\r\n");
        const ConfigLineScan::Scan scan = scanner.finish();
        QVERIFY2(scan.lines.size() == 3, qPrintable(line));
        QCOMPARE(scan.lines[1].kind, ConfigLineScan::Line::SharedProperty);
        QCOMPARE(scan.lines[1].value, quint32(pool.idOf(line)));
    }
}

// The scan holds every byte of the document (the reader parses a document the scan cannot
// vouch for from it, so that a file is read once): given back, a few bytes at a time, they
// are the document's, whatever its blanks and line breaks. The document is scanned in pieces
// of 7 bytes, so that lines are cut between pieces.
void TestConfigReader::scanGivesBackTheDocument_data()
{
    QTest::addColumn<QByteArray>("document");
    ConfigTree generated;
    LoadMapFile(m_generatedMap, generated);
    const QByteArray written = writtenBytes(generated);
    QTest::newRow("generated, 3000 variables") << written;
    QTest::newRow("line feeds alone") << QByteArray(written).replace("\r\n", "\n");
    QTest::newRow("spaces for tabs") << QByteArray(written).replace('\t', "  ");
    QTest::newRow("blanks of both kinds, and 300 of them")
        << documentOf(u"<Element>\r\n \t<Element>\r\n"_s + QString(300, u'\t')
                      + u"<Property value = \"Main\" name = \"Category\"  />\r\n"
                        u"\t </Element>\r\n</Element>\r\n"_s);
    QTest::newRow("Elements open across runs")
        << documentOf(u"<Element>\r\n<!-- a -->\r\n<Element>\r\n</Element>\r\n<?pi?>\r\n"
                      u"<Property value = \"x\" name = \"Y\"  />\r\n</Element>\r\n"_s);
    QTest::newRow("the stand-in's start in a comment")
        << documentOf(u"<!-- <_/> -->\r\n<Element>\r\n</Element>\r\n"_s);
    QTest::newRow("no line break at the end") << documentOf(u"<Element>\r\n</Element>\r\n"_s).chopped(2);
    QTest::newRow("empty") << QByteArray();
}

void TestConfigReader::scanGivesBackTheDocument()
{
    QFETCH(QByteArray, document);
    ConfigLineScan::Scanner scanner(document.size());
    for (qsizetype at = 0; at < document.size(); at += 7)
        scanner.add(QByteArrayView(document).sliced(at, qMin<qsizetype>(7, document.size() - at)));
    const ConfigLineScan::Scan scan = scanner.finish();
    ConfigLineScan::DocumentBytes bytes(scan);
    QByteArray givenBack;
    for (QByteArrayView piece = bytes.next(5); !piece.isEmpty(); piece = bytes.next(5))
        givenBack += piece;
    QCOMPARE(givenBack, document);
}

// A stream (a FIFO here; a pipe or /dev/stdin alike) gives its bytes once: a document the scan
// cannot vouch for is read all the same, as from a file, and so is one it reads alone.
void TestConfigReader::readsAStreamOnce_data()
{
    QTest::addColumn<QByteArray>("document");
    const QByteArray element = "<Element>\r\n\t<Property value = \"x\" name = \"NameInTree\"  />\r\n"
                               "</Element>\r\n";
    QTest::newRow("written lines alone") << kDeclaration + kRootStart + element + "</Root>\r\n";
    QTest::newRow("written lines in a comment")
        << kDeclaration + kRootStart + "<!--\r\n" + element + "-->\r\n" + element + "</Root>\r\n";
    QTest::newRow("the stand-in's start")
        << kDeclaration + kRootStart + "<!-- <_/> -->\r\n" + element + "</Root>\r\n";
    QTest::newRow("refused") << kDeclaration + kRootStart + element + "<_/></Root>\r\n";
}

void TestConfigReader::readsAStreamOnce()
{
#ifndef Q_OS_UNIX
    QSKIP("FIFOs are made on POSIX systems only");
#else
    QFETCH(QByteArray, document);
    const QString path = m_dir.filePath(u"stream.qcf"_s);
    QFile::remove(path);
    QVERIFY(makeFifo(path));
    std::thread writer([&] {
        QFile fifo(path);
        if (fifo.open(QIODevice::WriteOnly))
            fifo.write(document);
    });
    const auto fromFifo = [&](const QByteArray &, const QString &, ConfigTree &tree) {
        ReadConfigFile(path, tree);
    };
    QString outcome = outcomeOf(fromFifo, document);
    writer.join();
    QFile::remove(path);
    QCOMPARE(outcome.replace(path, u"test.qcf"_s), outcomeOf(ParseConfigDocument, document));
#endif
}

QTEST_GUILESS_MAIN(TestConfigReader)
#include "tst_configreader.moc"

