// The command's messages on their way to a terminal: what of a name is escaped before it is
// printed, and on a Windows console UTF-8 in, whole characters out, whichever way the bytes
// are cut into writes.
#include "cli/ConsoleOutput.h"
#include "cli/StandardStreams.h"

#include <QTest>
#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

class TestConsoleOutput : public QObject
{
    Q_OBJECT

private slots:
    void printableEscapes_data();
    void printableEscapes();
    void passesCharactersWholeAcrossWrites_data();
    void passesCharactersWholeAcrossWrites();
    void failsWhenTheConsoleRefuses();
    void textStreamReachesTheConsole();
};

// Text of every UTF-8 length: ASCII (1 byte), Cyrillic (2), the euro sign (3) and a
// character beyond the BMP (4 bytes, a surrogate pair in UTF-16).
static const QString kMixedText = u"a: Строка 1: €, 𝄞\n"_s;

// Each row: a name as it stands in a map or on the command line, and as it is printed.
void TestConsoleOutput::printableEscapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plain Latin, Cyrillic and a character beyond the BMP stay")
        << u"Насос_1 𝄞"_s << u"Насос_1 𝄞"_s;
    QTest::newRow("escape sequence") << u"\x1B[31mT"_s << u"\\x1B[31mT"_s;
    QTest::newRow("NUL, line feed and tab") << u"a\0b\nc\t"_s << u"a\\x00b\\x0Ac\\x09"_s;
    QTest::newRow("DEL and the C1 controls' edges")
        << u"\x7F\x80\x9F\xA0"_s << u"\\x7F\\x80\\x9F\xA0"_s;
    QTest::newRow("right-to-left override and its end")
        << u"a\u202Etxt.exe\u202C"_s << u"a\\u202Etxt.exe\\u202C"_s;
    QTest::newRow("embeddings and the left-to-right override")
        << u"\u202A\u202B\u202D"_s << u"\\u202A\\u202B\\u202D"_s;
    QTest::newRow("isolates and their end")
        << u"\u2066\u2067\u2068\u2069"_s << u"\\u2066\\u2067\\u2068\\u2069"_s;
    QTest::newRow("direction marks")
        << u"\u200E\u200F\u061C"_s << u"\\u200E\\u200F\\u061C"_s;
    QTest::newRow("line and paragraph separators")
        << u"a\u2028b\u2029"_s << u"a\\u2028b\\u2029"_s;
    QTest::newRow("their neighbours stay: zero-width joiner, narrow no-break space")
        << u"\u200D\u2027\u202F\u2065\u206A"_s << u"\u200D\u2027\u202F\u2065\u206A"_s;
}

void TestConsoleOutput::printableEscapes()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(printable(text), shown);
}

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
