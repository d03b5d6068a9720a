// Text files: code page, byte-order marks, line splitting, and saving that never damages an
// existing file.
#include "CraftedMaps.h"
#include "LineFiles.h"
#include "TestSupport.h"
#include "format/Cp1251.h"
#include "io/FileReplacement.h"
#include "io/FileWriter.h"
#include "io/TextFile.h"
#include "model/Errors.h"
#include "model/StringList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

class TestTextFile : public QObject
{
    Q_OBJECT

private slots:
    void loadsLines_data();
    void loadsLines();
    void savesCp1251WithCrLf_data();
    void savesCp1251WithCrLf();
    void cp1251RoundTripsEveryByte();
    void cp1251UpperHalfMatchesStandardTable();
    void missingFileFails();
    void folderFailsToLoad();
    void failedSaveLeavesOldFileAndNoTemporary();
    void saveReplacesExistingFile();
    void writerCrossesBufferEdgeAtEveryOffset();
    void readerCrossesChunkEdgeAtEveryOffset();
    void tellsWhatReadingLeftOut_data();
    void tellsWhatReadingLeftOut();
    void findsUtf8AcrossChunkEdges();
    void exactEncodingAgreesWithTheTable();
    void decodingAgreesWithTheTable();
    void writerGivesRoomOfEverySize();
    void temporaryNameFits_data();
    void temporaryNameFits();
};

// Expected lines are worked out from the splitting rule by hand.
void TestTextFile::loadsLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("CR LF breaks") << QByteArray("a\r\nb\r\n") << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QStringList{u"a"_s, QString(), u"b"_s};
    QTest::newRow("CR CR is two breaks") << QByteArray("a\r\rb") << QStringList{u"a"_s, QString(), u"b"_s};
    QTest::newRow("no final break") << QByteArray("a") << QStringList{u"a"_s};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("lone break") << QByteArray("\n") << QStringList{QString()};
    QTest::newRow("two final breaks") << QByteArray("a\n\n") << QStringList{u"a"_s, QString()};
    QTest::newRow("UTF-8 mark skipped")
        << QByteArray("\xEF\xBB\xBF\xD0\xA1=1\n") << QStringList{u"С=1"_s};
    QTest::newRow("UTF-16 LE mark")
        << QByteArray("\xFF\xFE" "a\0\n\0\x21\x04", 8) << QStringList{u"a"_s, u"С"_s};
    QTest::newRow("UTF-16 BE mark")
        << QByteArray("\xFE\xFF\0a\0\r\0\n\x04\x21", 10) << QStringList{u"a"_s, u"С"_s};
    // Only the first mark is skipped; a second one is text.
    QTest::newRow("UTF-8 mark twice")
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF;a") << QStringList{u"\uFEFF;a"_s};
    QTest::newRow("UTF-16 LE mark twice")
        << QByteArray("\xFF\xFE\xFF\xFE;\0", 6) << QStringList{u"\uFEFF;"_s};
    QTest::newRow("UTF-16 BE mark twice")
        << QByteArray("\xFE\xFF\xFE\xFF\0;", 6) << QStringList{u"\uFEFF;"_s};
    QTest::newRow("Windows-1251 without mark")
        << QByteArray("\xD1\xE5\xF0\xE2\xE5\xF0\r\n") << QStringList{u"Сервер"_s};
    QTest::newRow("NUL ends the text") << QByteArray("a\nb\0c\nd", 7) << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("NUL after UTF-16 mark")
        << QByteArray("\xFF\xFE" "a\0\0\0b\0", 8) << QStringList{u"a"_s};
    QTest::newRow("byte 0x98 kept as U+0098") << QByteArray("\x98") << QStringList{u"\u0098"_s};
}

void TestTextFile::loadsLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"in.map"_s);
    writeFileBytes(path, bytes);
    QCOMPARE(readLines(path), lines);
}

void TestTextFile::savesCp1251WithCrLf_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("two lines") << QStringList{u"x"_s, u"y"_s} << QByteArray("x\r\ny\r\n");
    QTest::newRow("empty list") << QStringList{} << QByteArray();
    QTest::newRow("empty line") << QStringList{QString()} << QByteArray("\r\n");
    QTest::newRow("Cyrillic") << QStringList{u"мс"_s} << QByteArray("\xEC\xF1\r\n");
    QTest::newRow("U+0098 back to 0x98") << QStringList{u"\u0098"_s} << QByteArray("\x98\r\n");
    QTest::newRow("missing character") << QStringList{u"a\u03A9b"_s} << QByteArray("a?b\r\n");
    QTest::newRow("surrogate pair is one ?") << QStringList{u"a\U0001F600b"_s} << QByteArray("a?b\r\n");
    QTest::newRow("lone surrogate") << QStringList{QString(QChar(0xD800))} << QByteArray("?\r\n");
    QTest::newRow("euro and numero") << QStringList{u"€№"_s} << QByteArray("\x88\xB9\r\n");
}

void TestTextFile::savesCp1251WithCrLf()
{
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.qcf"_s);
    saveLines(lines, path);
    QCOMPARE(fileBytesOrMissing(path), bytes);
}

void TestTextFile::cp1251RoundTripsEveryByte()
{
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        all.append(char(b));
    QCOMPARE(Cp1251::encode(Cp1251::decode(all)), all);
}

// Spot checks against the published Windows-1251 table, one row per block of the upper half.
void TestTextFile::cp1251UpperHalfMatchesStandardTable()
{
    const QList<QPair<int, char16_t>> rows = {
        {0x80, 0x0402}, {0x88, 0x20AC}, {0x97, 0x2014}, {0x99, 0x2122}, {0xA0, 0x00A0},
        {0xA8, 0x0401}, {0xB9, 0x2116}, {0xBF, 0x0457}, {0xC0, 0x0410}, {0xFF, 0x044F}};
    for (const auto &[byte, unit] : rows) {
        QCOMPARE(Cp1251::decode(QByteArray(1, char(byte))), QString(QChar(unit)));
        QVERIFY(Cp1251::inStandardTable(unit));
    }
    QVERIFY(!Cp1251::inStandardTable(0x98));
    QVERIFY(!Cp1251::inStandardTable(0x3A9));
    QVERIFY(!Cp1251::inStandardTable(0x1F600));
}

void TestTextFile::missingFileFails()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"nothing.map"_s);
    const auto error = expectThrow<FileError>([&] { readLines(path); });
    QVERIFY2(error, "no exception");
    QVERIFY2(error->message().contains(path), qPrintable(error->message()));
}

void TestTextFile::folderFailsToLoad()
{
    QTemporaryDir dir;
    QVERIFY_THROWS_EXCEPTION(FileError, readLines(dir.path()));
}

void TestTextFile::failedSaveLeavesOldFileAndNoTemporary()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"missing-folder/out.qcf"_s);
    const auto error = expectThrow<FileError>([&] { saveLines(QStringList{u"x"_s}, path); });
    QVERIFY2(error, "no exception");
    QVERIFY2(error->message().contains(path), qPrintable(error->message()));
    // A folder as target: the old folder stays and nothing else appears beside it.
    const QString folder = dir.filePath(u"target"_s);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY_THROWS_EXCEPTION(FileError, saveLines(QStringList{u"x"_s}, folder));
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{u"target"_s});
}

void TestTextFile::saveReplacesExistingFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.qcf"_s);
    writeFileBytes(path, QByteArray(10000, 'z'));
    saveLines(QStringList{u"new"_s}, path);
    QCOMPARE(fileBytesOrMissing(path), QByteArray("new\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"out.qcf"_s});
}

// Tiny blocks hand a buffer on at every position of the lines.
void TestTextFile::writerCrossesBufferEdgeAtEveryOffset()
{
    QTemporaryDir dir;
    for (int blockSize = 1; blockSize <= 9; ++blockSize) {
        const QString path = dir.filePath(u"edge%1.qcf"_s.arg(blockSize));
        FileWriter writer(path, blockSize);
        writeLine(writer, u"абв");
        writeLine(writer, u"");
        writeLine(writer, u"0123456789");
        writer.finish();
        QCOMPARE(fileBytesOrMissing(path), QByteArray("\xE0\xE1\xE2\r\n\r\n0123456789\r\n"));
    }
}

// A file is read in chunks that a line, a CR LF pair or a byte-order mark may straddle; every
// chunk size must give the lines of the splitting rule, in a walk that keeps the text and in
// one that gives it back.
void TestTextFile::readerCrossesChunkEdgeAtEveryOffset()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"edge.map"_s);
    const QList<QPair<QByteArray, QStringList>> cases = {
        {QByteArray("\xE0\xE1\r\n\r\nab\r\rc\n\rd\r\n"),
         {u"аб"_s, QString(), u"ab"_s, QString(), u"c"_s, QString(), u"d"_s}},
        {QByteArray("x\r\ny\0z\r\n", 8), {u"x"_s, u"y"_s}},
        {QByteArray("\xEF\xBB\xBF\xD0\xA1\r\n=1"), {u"С"_s, u"=1"_s}},
    };
    for (const auto &[bytes, expected] : cases) {
        writeFileBytes(path, bytes);
        for (qsizetype chunkSize = 1; chunkSize <= bytes.size() + 1; ++chunkSize) {
            TextFile::Lines lines = TextFile::Lines::read(path, chunkSize);
            QStringList kept;
            lines.forEach([&](QStringView line) { kept.append(line.toString()); });
            QStringList consumed;
            lines.consume([&](CompactTextView line) { consumed.append(line.toString()); });
            QCOMPARE(kept, expected);
            QCOMPARE(consumed, expected);
        }
    }
}

namespace {

QString lookalikeName(TextFile::Lookalike lookalike)
{
    switch (lookalike) {
    case TextFile::Lookalike::None: return u"none"_s;
    case TextFile::Lookalike::Utf8: return u"UTF-8"_s;
    case TextFile::Lookalike::Utf16LE: return u"UTF-16 LE"_s;
    case TextFile::Lookalike::Utf16BE: return u"UTF-16 BE"_s;
    }
    return u"?"_s;
}

// "line:unread lookalike" of a file read as a map is.
QString findingsOf(const QString &path, qsizetype chunkSize = TextFile::Lines::kDefaultChunkSize)
{
    const TextFile::Lines lines = TextFile::Lines::read(path, chunkSize);
    return u"%1:%2 %3"_s.arg(lines.textEnd().line)
        .arg(lines.textEnd().unreadBytes)
        .arg(lookalikeName(lines.lookalike()));
}

} // namespace

// Where a NUL ended the text (its line, the bytes from it on) and what a file without a mark
// looks like; the lines are those of the reading rule whatever is found.
void TestTextFile::tellsWhatReadingLeftOut_data()
{
    using namespace CraftedMaps;
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("findings");

    QTest::newRow("pure ASCII") << QByteArray("a=1\r\nb") << QStringList{u"a=1"_s, u"b"_s}
                                << u"0:0 none"_s;
    QTest::newRow("empty file") << QByteArray() << QStringList{} << u"0:0 none"_s;
    QTest::newRow("Windows-1251 Russian is no UTF-8")
        << QByteArray("; \xCA\xE0\xF0\xF2\xE0\r\n") << QStringList{u"; Карта"_s}
        << u"0:0 none"_s;
    // Р and Рё are the bytes D0 A0, D0 B8 in Windows-1251 and "Р", "и" in UTF-8.
    QTest::newRow("Windows-1251 that is valid UTF-8 as well")
        << QByteArray("\xD0\xA0\xD0\xB8") << QStringList{u"Р\u00A0Рё"_s} << u"0:0 UTF-8"_s;
    QTest::newRow("UTF-8 Russian without a mark, read as Windows-1251")
        << QByteArray("; \xD0\x9A\xD0\xB0\r\n") << QStringList{u"; Р\u0459Р\u00B0"_s}
        << u"0:0 UTF-8"_s;
    QTest::newRow("UTF-8 of four bytes") << QByteArray("a\xF0\x9F\x98\x80")
                                         << QStringList{u"aрџ\u0098\u0402"_s} << u"0:0 UTF-8"_s;
    QTest::newRow("UTF-8 cut at the end is no UTF-8")
        << QByteArray("a\xD0\x9A\xD0") << QStringList{u"aР\u0459Р"_s} << u"0:0 none"_s;
    QTest::newRow("overlong UTF-8 is no UTF-8")
        << QByteArray("\xC0\xAF") << QStringList{u"АЇ"_s} << u"0:0 none"_s;
    QTest::newRow("UTF-8 of a surrogate is no UTF-8")
        << QByteArray("\xED\xA0\x80") << QStringList{u"н\u00A0\u0402"_s} << u"0:0 none"_s;
    QTest::newRow("UTF-8 beyond U+10FFFF is no UTF-8")
        << QByteArray("\xF4\x90\x80\x80") << QStringList{u"ф\u0452\u0402\u0402"_s}
        << u"0:0 none"_s;
    QTest::newRow("UTF-8 with a mark is read as UTF-8")
        << QByteArray("\xEF\xBB\xBF\xD0\x9A") << QStringList{u"К"_s} << u"0:0 none"_s;
    QTest::newRow("NUL in the middle of a line")
        << bytes("a\nb\0c\nd") << QStringList{u"a"_s, u"b"_s} << u"2:4 none"_s;
    QTest::newRow("NUL at the start") << bytes("\0abc") << QStringList{} << u"1:4 none"_s;
    QTest::newRow("NUL right after a break")
        << bytes("a\r\n\0b") << QStringList{u"a"_s} << u"2:2 none"_s;
    QTest::newRow("NUL between CR and LF")
        << bytes("a\r\0\nb") << QStringList{u"a"_s} << u"2:3 none"_s;
    QTest::newRow("UTF-8 Russian before a NUL") << bytes("\xD0\x9A\0\xFF")
                                                << QStringList{u"Р\u0459"_s} << u"1:2 UTF-8"_s;
    QTest::newRow("Windows-1251 with one NUL is no UTF-16")
        << bytes("Baudrate=9600\0\r\nAddress=5\r\n") << QStringList{u"Baudrate=9600"_s}
        << u"1:14 none"_s;
    QTest::newRow("NUL after a UTF-8 mark")
        << bytes("\xEF\xBB\xBFx\n\0yz") << QStringList{u"x"_s} << u"2:3 none"_s;
    QTest::newRow("NUL after a broken letter behind a UTF-8 mark")
        << bytes("\xEF\xBB\xBF\xD0\0yz") << QStringList{u"\uFFFD"_s} << u"1:3 none"_s;
    QTest::newRow("NUL after a UTF-16 LE mark")
        << bytes("\xFF\xFE" "a\0\0\0b\0") << QStringList{u"a"_s} << u"1:4 none"_s;
    QTest::newRow("NUL after a UTF-16 BE mark, on line 2")
        << bytes("\xFE\xFF\0a\0\n\0\0\0b") << QStringList{u"a"_s} << u"2:4 none"_s;
    QTest::newRow("UTF-16 LE without a mark")
        << bytes("B\0a\0u\0d\0") << QStringList{u"B"_s} << u"1:7 UTF-16 LE"_s;
    QTest::newRow("UTF-16 BE without a mark")
        << bytes("\0B\0a") << QStringList{} << u"1:4 UTF-16 BE"_s;
    QTest::newRow("UTF-16 LE without a mark, Russian first")
        << bytes("\x1A\x04\x30\x04\r\0\n\0") << QStringList{u"\x1A\x04" "0\x04"_s}
        << u"2:3 UTF-16 LE"_s;
    QTest::newRow("UTF-16 LE map without a mark")
        << utf16LeWithoutMark() << QStringList{u";"_s} << u"1:%1 UTF-16 LE"_s.arg(
               utf16LeWithoutMark().size() - 1);
    QTest::newRow("UTF-16 BE map without a mark")
        << utf16BeWithoutMark() << QStringList{} << u"1:%1 UTF-16 BE"_s.arg(
               utf16BeWithoutMark().size());
    QTest::newRow("binary garbage") << binaryGarbage() << QStringList{u"\x7F" "ELF\x02\x01\x01"_s}
                                    << u"1:57 none"_s;
}

void TestTextFile::tellsWhatReadingLeftOut()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QFETCH(QString, findings);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"in.map"_s);
    writeFileBytes(path, bytes);
    QCOMPARE(readLines(path), lines);
    QCOMPARE(findingsOf(path), findings);
}

// The check for UTF-8 meets a file's chunks one at a time: a letter split between two, and a
// NUL at any place, must give what Qt's validator says of the whole text.
void TestTextFile::findsUtf8AcrossChunkEdges()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"edge.map"_s);
    const QList<QByteArray> cases = {
        "ab\xD0\x9A\xE2\x82\xAC\xF0\x9F\x98\x80z", // two, three and four bytes
        "ab\xD0\x9A\xE0\x9F\x80", // overlong three bytes after a good letter
        "\xE2\x82z\xAC", // a letter broken by ASCII
        "\xF0\x9F\x98", // cut at the end
        "\xCA\xE0\xF0\xF2\xE0", // Windows-1251
        CraftedMaps::bytes("\xD0\x9A\xD0\0\xB0"), // a NUL inside a letter
        CraftedMaps::bytes("a\r\n\xE2\x82\xAC\0\xFF"),
    };
    for (const QByteArray &bytes : cases) {
        writeFileBytes(path, bytes);
        const qsizetype nul = bytes.indexOf('\0');
        const QByteArray text = nul < 0 ? bytes : bytes.first(nul);
        const bool utf8 = QByteArrayView(text).isValidUtf8()
                          && std::any_of(text.begin(), text.end(), [](char c) { return c & 0x80; });
        const QString expected =
            findingsOf(path).section(u' ', 0, 0) + (utf8 ? u" UTF-8"_s : u" none"_s);
        for (qsizetype chunkSize = 1; chunkSize <= bytes.size() + 1; ++chunkSize)
            QCOMPARE(findingsOf(path, chunkSize), expected);
    }
}

// Room asked for in every size around the block size (more than a block gets a buffer of its
// own), used in part, between whole pieces and lines: the bytes come out in their order
// whatever the sizes, while the buffers take turns with the writer's thread.
void TestTextFile::writerGivesRoomOfEverySize()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"room.qcf"_s);
    for (qsizetype roomSize = 1; roomSize <= 20; ++roomSize) {
        FileWriter writer(path, 8);
        QByteArray expected;
        for (int round = 0; round < 3; ++round) {
            const QByteArray piece(roomSize - 1, char('a' + round)); // one byte of the room unused
            char *at = writer.room(roomSize);
            std::memcpy(at, piece.data(), size_t(piece.size()));
            writer.commit(at + piece.size());
            writer.put(QByteArray(roomSize, char('A' + round)));
            writeLine(writer, u"я");
            expected += piece + QByteArray(roomSize, char('A' + round)) + "\xFF\r\n";
        }
        writer.finish();
        QCOMPARE(fileBytesOrMissing(path), expected);
    }
}

// encodeExactly takes shortcuts (ASCII and Russian letters eight at a time, single Russian
// letters by arithmetic); for every character of the BMP, at every place of a block of such
// units and after it, it must give the byte of the code page's table and refuse exactly the
// characters that have none (every unit of a surrogate pair among them).
void TestTextFile::exactEncodingAgreesWithTheTable()
{
    const QString around = u"aЯbяcАdаeЁf"_s; // ASCII, the ends of А..я, and Ё outside them
    for (char32_t u = 0; u <= 0xFFFF; ++u) {
        const bool hasByte = u == 0 || u == 0x98 || Cp1251::inStandardTable(u);
        for (const qsizetype at : {0, 2, 7, 8, 10}) {
            QString text = around;
            text[at] = QChar(char16_t(u));
            char out[11] = {};
            const bool exact = Cp1251::encodeExactly(text, out);
            QVERIFY2(exact == hasByte, qPrintable(QString::number(u, 16)));
            QCOMPARE(Cp1251::encodesExactly(text), exact);
            if (exact)
                QCOMPARE(QByteArray(out, 11), Cp1251::encode(text));
        }
    }
}

// Decoding takes shortcuts too (ASCII and Russian letters sixteen bytes at a time, four such
// blocks to a step); every byte, in a step, in a block after the steps and in the tail after
// the blocks, must give the character of the code page's table.
void TestTextFile::decodingAgreesWithTheTable()
{
    // ASCII and both ends of the letters (0xC0 А, 0xFF я): a step of 64, a block, a tail of 10.
    QByteArray around;
    for (int i = 0; i < 90; ++i)
        around.append("a\xC0z\xFF"[i % 4]);
    for (int byte = 0; byte < 256; ++byte) {
        for (const qsizetype at : {0, 15, 16, 48, 63, 64, 79, 80, 89}) {
            QByteArray bytes = around;
            bytes[at] = char(byte);
            QString expected;
            for (const char c : std::as_const(bytes))
                expected.append(QChar(Cp1251::kCharacterOf[static_cast<unsigned char>(c)]));
            QVERIFY2(Cp1251::decode(bytes) == expected, qPrintable(u"byte %1 at %2"_s.arg(byte).arg(at)));
        }
    }
}

// The new file beside a target is named after it with ".XXXXXX"; where that would pass the
// file system's limit on a name (255), the target's part is shortened by whole characters, so
// that a target whose name fits can always be replaced. The limit counts what the system
// stores: bytes of UTF-8 on Linux (two for a Cyrillic letter, four for a character outside the
// BMP), UTF-16 units on Windows (one for a Cyrillic letter, two outside the BMP).
void TestTextFile::temporaryNameFits_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expectedStem");

    QTest::newRow("short name kept whole") << u"plant.qcf"_s << u"plant.qcf"_s;
    QTest::newRow("248 long: just fits") << QString(248, u'a') << QString(248, u'a');
    QTest::newRow("255 long: seven dropped") << QString(255, u'a') << QString(248, u'a');
    // 247 + 4 bytes + 7 and 247 + 2 units + 7 both pass 255: the pair goes whole.
    QTest::newRow("a character outside the BMP is not split")
        << QString(247, u'a') + u"\U0001F600"_s << QString(247, u'a');
#ifdef Q_OS_WIN
    QTest::newRow("Cyrillic, 255 units: seven dropped") << QString(255, u'ж') << QString(248, u'ж');
    QTest::newRow("Cyrillic, 127 units: kept whole") << QString(127, u'ж') << QString(127, u'ж');
    QTest::newRow("outside the BMP, 255 units in all: kept whole")
        << QString(246, u'a') + u"\U0001F600"_s << QString(246, u'a') + u"\U0001F600"_s;
#else
    QTest::newRow("Cyrillic, 254 bytes: whole letters dropped")
        << QString(127, u'ж') << QString(124, u'ж');
    QTest::newRow("outside the BMP, 257 bytes in all: dropped whole")
        << QString(246, u'a') + u"\U0001F600"_s << QString(246, u'a');
#endif
}

void TestTextFile::temporaryNameFits()
{
    QFETCH(QString, target);
    QFETCH(QString, expectedStem);

    const QString name = FileReplacement::temporaryNameFor(target);

    QCOMPARE(name.left(name.size() - 7), expectedStem);
#ifdef Q_OS_WIN
    QVERIFY(name.size() <= 255);
#else
    QVERIFY(QFile::encodeName(name).size() <= 255);
#endif
    QCOMPARE(name[name.size() - 7], u'.');
    for (const QChar c : name.right(6))
        QVERIFY2(c.isLetterOrNumber() && c.unicode() < 128, qPrintable(name));
}

QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
