// The command's messages on their way to a Windows console: UTF-8 in, whole characters out,
// whichever way the bytes are cut into writes.
#include "cli/ConsoleOutput.h"

#include <QTest>
#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

class TestConsoleOutput : public QObject
{
    Q_OBJECT

private slots:
    void passesCharactersWholeAcrossWrites_data();
    void passesCharactersWholeAcrossWrites();
    void failsWhenTheConsoleRefuses();
    void textStreamReachesTheConsole();
};

// Text of every UTF-8 length: ASCII (1 byte), Cyrillic (2), the euro sign (3) and a
// character beyond the BMP (4 bytes, a surrogate pair in UTF-16).
static const QString kMixedText = u"a: Строка 1: €, 𝄞\n"_s;

void TestConsoleOutput::passesCharactersWholeAcrossWrites_data()
{
    QTest::addColumn<qsizetype>("cut");
    const QByteArray bytes = kMixedText.toUtf8();
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut)
        QTest::addRow("cut after byte %lld", qlonglong(cut)) << cut;
}

void TestConsoleOutput::passesCharactersWholeAcrossWrites()
{
    QFETCH(qsizetype, cut);
    QString shown;
    bool everyPieceValid = true;
    ConsoleOutput console([&](QStringView text) {
        everyPieceValid = everyPieceValid && text.isValidUtf16();
        shown += text;
        return true;
    });
    const QByteArray bytes = kMixedText.toUtf8();
    QCOMPARE(console.write(bytes.first(cut)), cut);
    QCOMPARE(console.write(bytes.sliced(cut)), bytes.size() - cut);
    QCOMPARE(shown, kMixedText);
    QVERIFY2(everyPieceValid, "a character was split between two console writes");
}

void TestConsoleOutput::failsWhenTheConsoleRefuses()
{
    ConsoleOutput console([](QStringView) { return false; });
    QCOMPARE(console.write("x\n"), qint64(-1));
}

void TestConsoleOutput::textStreamReachesTheConsole()
{
    QString shown;
    ConsoleOutput console([&](QStringView text) {
        shown += text;
        return true;
    });
    QTextStream stream(&console);
    stream << u"карта.map: конфигурация записана в карта.qcf\n"_s;
    stream.flush();
    QCOMPARE(shown, u"карта.map: конфигурация записана в карта.qcf\n"_s);
}

QTEST_GUILESS_MAIN(TestConsoleOutput)
#include "tst_consoleoutput.moc"
