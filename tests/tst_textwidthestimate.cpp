// The quick text width of the tree control against Qt's own text layout in the window's font.
#include "app/MainFormRules.h"
#include "app/TextWidthEstimate.h"

#include <QFontMetricsF>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestTextWidthEstimate : public QObject
{
    Q_OBJECT

private slots:
    void matchesLaidOutWidth_data();
    void matchesLaidOutWidth();
};

// Texts summed character by character may come out wider than laid out (kerning pulls
// pairs like "AV" together), never narrower by more than rounding; texts with a character
// that needs its neighbours are laid out whole, so their width is exact.
void TestTextWidthEstimate::matchesLaidOutWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("laidOutWhole");

    QTest::newRow("empty") << QString() << false;
    QTest::newRow("Latin name") << u"Temp_Setpoint_12"_s << false;
    QTest::newRow("kerning pairs") << u"WAVAWAVA To Te Yo"_s << false;
    QTest::newRow("Cyrillic capitals") << u"ШЩЖЮ ЁЛКА щётка"_s << false;
    QTest::newRow("Windows-1251 punctuation") << u"№ 5 — «Зима/Лето», °C, м³/ч…"_s << false;
    QTest::newRow("combining accent") << u"Оши\u0301бка"_s << true;
    QTest::newRow("tab") << u"Tab\tin name"_s << true;
    QTest::newRow("characters from another font") << u"温度 sensor"_s << true;
    QTest::newRow("surrogate pair") << u"Temp \U0001F321"_s << true;
    QTest::newRow("joining script") << u"درجة الحرارة"_s << true;
}

void TestTextWidthEstimate::matchesLaidOutWidth()
{
    QFETCH(QString, text);
    QFETCH(bool, laidOutWhole);
    const QFont font = mainFormFont();
    TextWidthEstimate estimate(font);
    const qreal laidOut = QFontMetricsF(font).horizontalAdvance(text);
    const qreal width = estimate.width(text);

    if (laidOutWhole) {
        QCOMPARE(width, laidOut);
    } else {
        QVERIFY2(width >= laidOut - 1 && width <= laidOut * 1.15 + 1,
                 qPrintable(u"%1 against %2"_s.arg(width).arg(laidOut)));
    }
    QCOMPARE(estimate.width(text), width); // the second time from the table
}

QTEST_MAIN(TestTextWidthEstimate)
#include "tst_textwidthestimate.moc"
