// The one-pass word search agrees with a plain substring test on awkward placements.
#include "model/TextSearch.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Each data row supplies only a text. The test searches it for six fixed words, through one
// WordSet and through containsText word by word, and takes the expected answers from
// QStringView::contains, so a new row needs no result worked out by hand.
class TestTextSearch : public QObject
{
    Q_OBJECT

private slots:
    void agreesWithSubstringTest_data();
    void agreesWithSubstringTest();
};

void TestTextSearch::agreesWithSubstringTest_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("word at start") << u"var_1=1#int"_s;
    QTest::newRow("word at very end") << u"x=Typ Type"_s;
    QTest::newRow("cut off at the end") << u"xx Typ"_s;
    QTest::newRow("repeated first character") << u"vvvar"_s;
    // The first candidate fails at its eighth character, which is itself the "[" that starts the
    // real match at index 7.
    QTest::newRow("overlapping candidates") << u"[Reques[Request"_s;
    QTest::newRow("two words sharing a first character") << u"Address Addr Period"_s;
    QTest::newRow("non-ASCII first character") << u"Ωмега=1"_s;
    QTest::newRow("wrong case") << u"TYPE var VAR"_s;
    QTest::newRow("fragment") << u"\t<Property value = \"Main\" name = \"Category\"  />"_s;
}

void TestTextSearch::agreesWithSubstringTest()
{
    QFETCH(QString, text);
    const std::array<QStringView, 6> words = {u"var", u"Type", u"[Request", u"Address",
                                              u"Ωмега", u"value = \"Main\" name = \"Category"};
    // The order must stay that of the array, since bit i of the result is checked against
    // words[i].
    const WordSet set = {words[0], words[1], words[2], words[3], words[4], words[5]};
    const quint32 found = set.foundIn(text);
    for (size_t i = 0; i < words.size(); ++i) {
        const bool expected = QStringView(text).contains(words[i]);
        // For "TYPE var VAR" only bit 0 is expected, because the comparison is case-sensitive.
        QCOMPARE(bool(found & (1u << i)), expected);
        QCOMPARE(containsText(text, words[i]), expected);
    }
}

QTEST_GUILESS_MAIN(TestTextSearch)
#include "tst_textsearch.moc"
