// Map files no controller would export: huge lines, masses of empty or request-only lines,
// enormous names, NUL bytes, broken UTF-8 and UTF-16. Each must either convert and save as a
// sound document, or fail with the conversion's own message at the right line, leaving the
// tree's update bracket closed. The sizes here are kept to a few MB; with M2Q_HEAVY_TESTS=1 in
// the environment they grow to the full 50 MB line, million empty lines and 100 000 request
// lines (time and memory of such inputs are the benchmark's business, not this test's).
#include "TestSupport.h"
#include "DocumentCheck.h"
#include "export/ConfigWriter.h"
#include "import/MapImport.h"
#include "model/ConfigTree.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

bool heavy()
{
    return qEnvironmentVariableIntValue("M2Q_HEAVY_TESTS") == 1;
}

qsizetype longLineBytes() { return heavy() ? 50 << 20 : 4 << 20; }
qsizetype emptyLines() { return heavy() ? 1'000'000 : 100'000; }
qsizetype requestLines() { return heavy() ? 100'000 : 10'000; }
constexpr qsizetype kLongName = 100'000;

constexpr auto Utf16LE = QStringConverter::Utf16LE;
constexpr auto Utf16BE = QStringConverter::Utf16BE;

QByteArray utf16(QStringView text, QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding);
    return encoder.encode(text);
}

// A map file as a head, a unit repeated some number of times and a tail, so that a data row
// stays small until its test builds the file.
struct MapBytes
{
    QByteArray head;
    QByteArray unit;
    qsizetype times = 0;
    QByteArray tail;

    QByteArray build() const
    {
        QByteArray bytes = head;
        bytes.reserve(head.size() + unit.size() * times + tail.size());
        for (qsizetype i = 0; i < times; ++i)
            bytes.append(unit);
        return bytes.append(tail);
    }
};

MapBytes plain(const QByteArray &bytes)
{
    return {bytes, {}, 0, {}};
}

} // namespace

Q_DECLARE_METATYPE(MapBytes)

class TestHostileInputs : public QObject
{
    Q_OBJECT

private slots:
    void convertsOrFailsCleanly_data();
    void convertsOrFailsCleanly();
};

// nodes: the tree's node count afterwards (server, bus and device are 3; a failure keeps the
// nodes before its line). failLine 0 means the map converts.
void TestHostileInputs::convertsOrFailsCleanly_data()
{
    QTest::addColumn<MapBytes>("map");
    QTest::addColumn<qsizetype>("nodes");
    QTest::addColumn<qsizetype>("failLine");
    QTest::addColumn<QString>("messageStart");

    const qsizetype size = longLineBytes();
    QTest::newRow("one long line without keywords")
        << MapBytes{{}, "x", size, {}} << qsizetype(3) << qsizetype(0) << QString();
    QTest::newRow("one long line that is a request and a variable")
        << MapBytes{"[Request1] var_1=00FF#int#Name#", "c", size, {}} << qsizetype(5)
        << qsizetype(0) << QString();
    QTest::newRow("one long address field")
        << MapBytes{"[Request1]\r\nvar_1=", "F", size, {}} << qsizetype(4) << qsizetype(2)
        << u"'xFFFFFFFFF"_s;
    QTest::newRow("one long variable line before any request")
        << MapBytes{"var_1=1#int#A#", "c", size, {}} << qsizetype(3) << qsizetype(1)
        << u"Переменная вне секции [Request]"_s;

    const qsizetype empties = emptyLines();
    QTest::newRow("many empty lines, then a tag")
        << MapBytes{"[Request1]\r\n", "\r\n", empties, "var_1=1#int#A\r\n"} << qsizetype(5)
        << qsizetype(0) << QString();
    QTest::newRow("many empty lines, then a tag without type word")
        << MapBytes{"[Request1]\r\n", "\r\n", empties, "var_1=1\r\n"} << qsizetype(4)
        << empties + 2 << u"List index out of bounds (1)"_s;
    // x LF CR is a line and an empty line: LF followed by CR is two breaks.
    QTest::newRow("many lines ending in LF CR, then an empty variable")
        << MapBytes{{}, "x\n\r", empties, "var_1="} << qsizetype(3) << 2 * empties + 1
        << u"List index out of bounds (0)"_s;

    const qsizetype requests = requestLines();
    QTest::newRow("many request lines without variables")
        << MapBytes{{}, "[Request]\r\n", requests, {}} << 3 + requests << qsizetype(0)
        << QString();

    QTest::newRow("tag name of 100 000 characters")
        << MapBytes{"[Request1]\r\nvar_1=1#int#", "N", kLongName, "#c\r\n"} << qsizetype(5)
        << qsizetype(0) << QString();
    // Past what the writer escapes in one piece, and a list the load hands to the tree instead
    // of copying it; the next tag is made in a list of its own again.
    QTest::newRow("tag name of 300 000 characters, then a tag")
        << MapBytes{"[Request1]\r\nvar_1=1#int#", "N", 3 * kLongName, "#c\r\nvar_2=2#int#B\r\n"}
        << qsizetype(6) << qsizetype(0) << QString();
    QTest::newRow("comment of 300 000 characters outside the code page, then a tag")
        << MapBytes{utf16(u"\uFEFF[Request1]\r\nvar_1=1#int#A#"_s, Utf16LE), utf16(u"😀✓", Utf16LE),
                    kLongName, utf16(u"\r\nvar_2=2#int#B\r\n", Utf16LE)}
        << qsizetype(6) << qsizetype(0) << QString();
    QTest::newRow("left part of 100 000 characters as the name of a two-field line")
        << MapBytes{"[Request1]\r\nvar_", "N", kLongName, "=1#int\r\n"} << qsizetype(5)
        << qsizetype(0) << QString();

    QTest::newRow("NUL byte ends a Windows-1251 text")
        << plain(QByteArray("[Request1]\r\nvar_1=1#int#A\r\n\0var_2=2#int\r\n", 39))
        << qsizetype(5) << qsizetype(0) << QString();
    QTest::newRow("NUL character ends a UTF-16 text")
        << plain(utf16(u"\uFEFF[Request1]\r\nvar_1=1#int#A\0var_2=2#int"_s, Utf16LE))
        << qsizetype(5) << qsizetype(0) << QString();
    QTest::newRow("UTF-16 text, every other byte zero")
        << plain(utf16(u"\uFEFF[Request1]\r\nvar_1=1#int#A\r\nvar_2=2#int#B"_s, Utf16LE))
        << qsizetype(6) << qsizetype(0) << QString();
    QTest::newRow("invalid UTF-8 after a UTF-8 mark")
        << plain("\xEF\xBB\xBF[Request1]\r\nvar_1=1#int#A\xFF\xC3\x28\xED\xA0\x80#\xE0\x80\r\n")
        << qsizetype(5) << qsizetype(0) << QString();
    QTest::newRow("odd byte count after a UTF-16 LE mark")
        << plain(utf16(u"\uFEFF[Request1]\r\nvar_1=1#int#A"_s, Utf16LE) + 'A') << qsizetype(5)
        << qsizetype(0) << QString();
    QTest::newRow("odd byte count after a UTF-16 BE mark")
        << plain(utf16(u"\uFEFF[Request1]\r\nvar_1=1#int#A"_s, Utf16BE) + '\0') << qsizetype(5)
        << qsizetype(0) << QString();
    QTest::newRow("UTF-16 mark and a single byte")
        << plain("\xFF\xFE\x41") << qsizetype(3) << qsizetype(0) << QString();
    QTest::newRow("unpaired surrogates after a UTF-16 mark")
        << plain(utf16(u"\uFEFF[Request1]\r\nvar_1=1#int#"_s, Utf16LE)
                 + QByteArray("\x00\xD8#\x00\x00\xDC", 6))
        << qsizetype(5) << qsizetype(0) << QString();
    QTest::newRow("C0 control characters in name and comment")
        << plain("[Request1]\r\nvar_1=1#int#\x01\x02\x08\x0B\x0C\x0E\x1B\x1F#\x7F\x98\t\r\n")
        << qsizetype(5) << qsizetype(0) << QString();
}

void TestHostileInputs::convertsOrFailsCleanly()
{
    QFETCH(MapBytes, map);
    QFETCH(qsizetype, nodes);
    QFETCH(qsizetype, failLine);
    QFETCH(QString, messageStart);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"hostile.map"_s);
    writeFileBytes(path, map.build());

    ConfigTree tree;
    try {
        LoadMapFile(path, tree);
        QCOMPARE(failLine, 0);
    } catch (const MapConversionError &error) {
        QCOMPARE(error.lineNumber(), failLine);
        QVERIFY2(error.message().startsWith(messageStart), qPrintable(error.message().left(200)));
    }
    QCOMPARE(tree.Count(), nodes);
    QCOMPARE(tree.updateDepth(), 0);

    const QString saved = dir.filePath(u"hostile.qcf"_s);
    SaveConfigDocument(tree, saved);
    QCOMPARE(checkConfigDocument(tree, fileBytes(saved)), QString());
}

QTEST_GUILESS_MAIN(TestHostileInputs)
#include "tst_hostileinputs.moc"
