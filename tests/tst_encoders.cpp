// The two 6-bit encoders, the tree checksum and the stamp.
#include "model/ConfigTree.h"
#include "model/Encoders.h"
#include "model/Stamp.h"
#include "model/Errors.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace Encoders;

namespace {

// Symbols written as alphabet indices, -1 for "=": the expected values below are the 6-bit
// groups of the input worked out by hand from the bit layout.
QString symbols(std::initializer_list<int> values)
{
    QString out;
    // An index must lie between 0 and 63; any negative number gives "=".
    for (const int v : values)
        out.append(v < 0 ? QChar(u'=') : QChar(QLatin1Char(CodeAlphabet[v])));
    return out;
}

// Puts the texts side by side at the top level, in the given order, which matters to the
// checksum's limit on nodes. The caller owns the returned tree; the tests hold it in a unique_ptr.
ConfigTree *treeOf(const QStringList &texts)
{
    auto *tree = new ConfigTree;
    for (const QString &text : texts)
        tree->AddChildObject(nullptr, text, {});
    return tree;
}

} // namespace

class TestEncoders : public QObject
{
    Q_OBJECT

private slots:
    void alphabetIsFixedAndXmlSafe();
    void encode_data();
    void encode();
    void paddedAcceptsAnyLength();
    void checksumOfServerNode();
    void checksumCoversFirst32Nodes();
    void checksumOfTwoNodesAndOfEmptyTree();
    void checksumWrapsAt32Bits();
    void stampOfServerOnlyTree();
};

void TestEncoders::alphabetIsFixedAndXmlSafe()
{
    const QByteArray alphabet(CodeAlphabet);
    QCOMPARE(alphabet.size(), 64);
    QCOMPARE(alphabet.front(), '.');
    QCOMPARE(alphabet.back(), 'z');
    // "=" must stay out because the padded form uses it for zero groups and filling; the others
    // would need escaping in XML.
    for (const char forbidden : {'=', '&', '<', '>', '"', '\''})
        QVERIFY(!alphabet.contains(forbidden));
    // 64 distinct symbols in 64 places: no two 6-bit values share one.
    QCOMPARE(QSet<char>(alphabet.begin(), alphabet.end()).size(), 64);
}

void TestEncoders::encode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("padded");
    QTest::addColumn<QString>("packed");

    QTest::newRow("empty") << QByteArray() << QString() << QString();
    // 0x41 is 01000001. Padded fills the two left-over bits with zeros, 010000 and 010000, giving
    // 16 and 16; packed drops them and keeps the one complete group.
    QTest::newRow("A") << QByteArray("A") << symbols({16, 16, -1, -1}) << symbols({16});
    QTest::newRow("AB") << QByteArray("AB") << symbols({16, 20, 8, -1}) << symbols({16, 20});
    QTest::newRow("ABC") << QByteArray("ABC") << symbols({16, 20, 9, 3}) << symbols({16, 20, 9, 3});
    QTest::newRow("ABCD") << QByteArray("ABCD") << symbols({16, 20, 9, 3, 17, -1, -1, -1})
                          << symbols({16, 20, 9, 3, 17});
    // The padded form writes every zero group as "=", in data as well as in filling, so one zero
    // byte and three look alike. The packed form uses symbol 0 and keeps them apart by length.
    QTest::newRow("one zero byte") << QByteArray(1, '\0') << symbols({-1, -1, -1, -1}) << symbols({0});
    QTest::newRow("three zero bytes") << QByteArray(3, '\0') << symbols({-1, -1, -1, -1})
                                      << symbols({0, 0, 0, 0});
    QTest::newRow("0xFF 0xFF 0xFF") << QByteArray("\xFF\xFF\xFF") << symbols({63, 63, 63, 63})
                                    << symbols({63, 63, 63, 63});
    // 04 00 41 splits into 1, 0, 1, 1, so "=" can also stand in the middle. The explicit size
    // keeps the bytes after the NUL in the literal.
    QTest::newRow("zero inside") << QByteArray("\x04\x00\x41", 3) << symbols({1, -1, 1, 1})
                                 << symbols({1, 0, 1, 1});
}

void TestEncoders::encode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, padded);
    QFETCH(QString, packed);
    QCOMPARE(EncodePadded(QByteArrayView(bytes)), padded);
    QCOMPARE(EncodePacked(QByteArrayView(bytes)), packed);
}

void TestEncoders::paddedAcceptsAnyLength()
{
    // Lengths with and without a remainder by 3. For 14998 bytes the padded form has 4 * 5000 =
    // 20000 symbols, the packed one 59992 / 3 rounded down, 19997.
    for (const qsizetype n : {14997, 14998, 20000, 100001}) {
        const QByteArray bytes(n, 'x');
        QCOMPARE(EncodePadded(QByteArrayView(bytes)).size(), 4 * ((n + 2) / 3));
        QCOMPARE(EncodePacked(QByteArrayView(bytes)).size(), 4 * n / 3);
    }
}

void TestEncoders::checksumOfServerNode()
{
    std::unique_ptr<ConfigTree> tree(treeOf({u"Сервер"_s}));
    // The sum of the UTF-16 codes: 1057 + 1077 + 1088 + 1074 + 1077 + 1088 = 6461, followed by a
    // fixed "{:}".
    QCOMPARE(TreeChecksum(*tree), u"6461{:}"_s);
}

void TestEncoders::checksumCoversFirst32Nodes()
{
    QStringList texts;
    for (int i = 0; i < 40; ++i)
        texts.append(u"n"_s);
    std::unique_ptr<ConfigTree> base(treeOf(texts));
    QCOMPARE(TreeChecksum(*base), u"%1{:}"_s.arg(32 * int(u'n')));

    // Index 32 is the 33rd node, the first one outside the sum. It stays changed below, where
    // index 31, the last one inside, adds 0x416 for its extra letter.
    texts[32] = u"changed 33rd"_s;
    std::unique_ptr<ConfigTree> late(treeOf(texts));
    QCOMPARE(TreeChecksum(*late), TreeChecksum(*base));

    texts[31] = u"nЖ"_s;
    std::unique_ptr<ConfigTree> covered(treeOf(texts));
    QCOMPARE(TreeChecksum(*covered), u"%1{:}"_s.arg(32 * int(u'n') + 0x416));
}

void TestEncoders::checksumOfTwoNodesAndOfEmptyTree()
{
    std::unique_ptr<ConfigTree> two(treeOf({u"a"_s, u"\U0001F600"_s}));
    // A character beyond the BMP counts as its two surrogates, not as one code point: 97 + 55357 +
    // 56832 = 112286.
    QCOMPARE(TreeChecksum(*two), u"%1{:}"_s.arg(0x61 + 0xD83D + 0xDE00));
    ConfigTree empty;
    QVERIFY_THROWS_EXCEPTION(TreeIndexError, TreeChecksum(empty));
}

void TestEncoders::checksumWrapsAt32Bits()
{
    // 32 texts of 1100 units of U+FFFF: 35200 * 65535 = 2306832000 > 2^31 - 1.
    std::unique_ptr<ConfigTree> tree(treeOf(QStringList(32, QString(1100, QChar(0xFFFF)))));
    // The sum wraps as a signed 32-bit number: 2306832000 - 4294967296 = -1988135296, so the text
    // starts with a minus sign.
    QCOMPARE(TreeChecksum(*tree), u"%1{:}"_s.arg(qint64(2306832000LL) - (qint64(1) << 32)));
}

// Expected stamps were computed by hand (a separate three-bytes-to-four-symbols walk over
// the ASCII text) and are pinned here because the server reads them.
void TestEncoders::stampOfServerOnlyTree()
{
    std::unique_ptr<ConfigTree> tree(treeOf({u"Сервер"_s}));
    // Checksum and marker are encoded as one text: 7 + 16 = 23 bytes give 32 symbols with one "=".
    // It therefore parts from the checksum encoded alone at the tenth symbol, where the bits left
    // over from "}" are joined by the marker's first ones instead of zeros.
    QCOMPARE(ConfigStamp(*tree), u"BXEqALguTHcuCYJBI3FNH2x1GpAuCXc="_s);
    QCOMPARE(EncodePadded(QStringView(TreeChecksum(*tree))), u"BXEqALguTE=="_s);
    // The template's form: the checksum alone encoded, the marker after it as it stands.
    QCOMPARE(TemplateStamp(*tree), u"BXEqALguTE==:::EMPTYLOCKS:::"_s);
}

QTEST_GUILESS_MAIN(TestEncoders)
#include "tst_encoders.moc"
