// Map lines one at a time: line kinds, value and left part, field splitting, the register
// address and the variable line with its failures.
#include "TestSupport.h"
#include "import/MapImport.h"
#include "import/MapLine.h"
#include "model/Errors.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every field the splitter gives, in order.
QStringList fieldsOf(const QString &text, const QString &separator)
{
    QStringList fields;
    MapLine::FieldSplitter splitter(text, separator);
    QStringView field;
    // The loop relies on next() returning false once the fields run out. An empty field still
    // returns true, so a text with no fields and a text with one empty field give different lists.
    // Each view is copied to a string of its own before the next call reuses the variable.
    while (splitter.next(field))
        fields.append(field.toString());
    return fields;
}

} // namespace

// Qt Test pairs each slot with the "_data" slot of the same name: the data slot runs first and
// fills a table, then the test slot runs once per row. The names in QFETCH must match the column
// names and types, and a renamed test needs its data slot renamed too.
class TestMapLine : public QObject
{
    Q_OBJECT

private slots:
    void kindsAreKeywordsAnywhereInTheLine_data();
    void kindsAreKeywordsAnywhereInTheLine();
    void valueAndLeftPart_data();
    void valueAndLeftPart();
    void splitTextFields_data();
    void splitTextFields();
    void hexAddress_data();
    void hexAddress();
    void variableFields_data();
    void variableFields();
    void malformedVariableFails_data();
    void malformedVariableFails();
};

void TestMapLine::kindsAreKeywordsAnywhereInTheLine_data()
{
    QTest::addColumn<QString>("line");
    // The kinds are bits in one unsigned value, because a line can carry several at once. The
    // casts in the rows are needed: a value streamed into a row must have exactly the type its
    // column was declared with.
    QTest::addColumn<unsigned>("kinds");

    using namespace MapLine;
    QTest::newRow("baud rate") << u"Baudrate=19200"_s << unsigned(Baudrate);
    // The keyword is in this line as well, yet the result is 0: a leading semicolon overrules any
    // keyword after it.
    QTest::newRow("comment only when ; is first") << u"; Baudrate=19200"_s << 0u;
    QTest::newRow("; later is no comment") << u"Baudrate=19200 ; COM1"_s << unsigned(Baudrate);
    QTest::newRow("keyword in lower case") << u"baudrate=19200"_s << 0u;
    QTest::newRow("request in lower case") << u"[request1]"_s << 0u;
    QTest::newRow("request without bracket") << u"Request1"_s << 0u;
    QTest::newRow("request") << u"[Request7]"_s << unsigned(Request);
    QTest::newRow("direction") << u"Direction=read"_s << unsigned(Direction);
    QTest::newRow("type") << u"Type=reg"_s << unsigned(Type);
    QTest::newRow("period") << u"Period=500"_s << unsigned(Period);
    // The search does not stop at field borders. The word in the free-text fourth field sets
    // DeviceAddress next to Variable, so code that branches on kinds must expect both bits on an
    // ordinary variable line.
    QTest::newRow("Address in a variable line")
        << u"var_1=0010#int#T#Address of the boiler"_s << unsigned(Variable | DeviceAddress);
    QTest::newRow("Type in a variable name")
        << u"var_1=0010#int#WaterType"_s << unsigned(Variable | Type);
    // The match needs no word boundary: "var" is found inside "Invariant". Case does count, as the
    // next row shows.
    QTest::newRow("var inside a word") << u"Invariant=1"_s << unsigned(Variable);
    QTest::newRow("Var in capitals is no variable") << u"Var_1=0010#int"_s << 0u;
    QTest::newRow("empty line") << QString() << 0u;
}

void TestMapLine::kindsAreKeywordsAnywhereInTheLine()
{
    QFETCH(QString, line);
    QFETCH(unsigned, kinds);
    QCOMPARE(MapLine::kindsOf(line), kinds);
}

void TestMapLine::valueAndLeftPart_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("leftPart");

    QTest::newRow("name and value") << u"var_1=10#int"_s << u"10#int"_s << u"var_1"_s;
    // Without an equals sign both functions give back the whole line, so the value alone cannot
    // tell "var_1" from "=var_1".
    QTest::newRow("no =") << u"var_1"_s << u"var_1"_s << u"var_1"_s;
    QTest::newRow("= last") << u"Baudrate="_s << QString() << u"Baudrate"_s;
    QTest::newRow("value keeps later =") << u"a=b=c"_s << u"b=c"_s << u"a"_s;
    // Neither side is trimmed. The blanks here and in the next row belong to the result and reach
    // whatever is built from it.
    QTest::newRow("blank before = stays") << u"var_1 =10"_s << u"10"_s << u"var_1 "_s;
    QTest::newRow("blank after = stays") << u"Baudrate= 9600 "_s << u" 9600 "_s << u"Baudrate"_s;

    // 255 characters after the "=" are removed with it; from the 256th on they stay.
    const QString tail255 = QString(255, u'y');
    QTest::newRow("255 after =") << u"v="_s + tail255 << tail255 << u"v"_s;
    QTest::newRow("257 after =")
        << u"v="_s + tail255 + u"AB"_s << tail255 + u"AB"_s << u"vAB"_s;
}

void TestMapLine::valueAndLeftPart()
{
    QFETCH(QString, line);
    QFETCH(QString, value);
    QFETCH(QString, leftPart);
    QCOMPARE(MapLine::valueOf(line).toString(), value);
    // QCOMPARE holds a null and an empty QString equal, so the rows with QString() ask for no text
    // and do not tell the two apart.
    QCOMPARE(MapLine::leftPartOf(line), leftPart);
}

void TestMapLine::splitTextFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("fields");

    // The separators become line breaks, then the text is split into lines: a final break
    // opens no further line.
    QTest::newRow("empty text") << QString() << u"#"_s << QStringList{};
    QTest::newRow("one field") << u"a"_s << u"#"_s << QStringList{u"a"_s};
    QTest::newRow("two fields") << u"a#b"_s << u"#"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("final separator dropped") << u"a#b#"_s << u"#"_s << QStringList{u"a"_s, u"b"_s};
    // The text becomes a, b and an empty line, each closed by a break. Only what would follow the
    // last break is left out, so the empty field between the two separators survives.
    QTest::newRow("only one final field dropped")
        << u"a#b##"_s << u"#"_s << QStringList{u"a"_s, u"b"_s, QString()};
    QTest::newRow("empty field inside") << u"a##b"_s << u"#"_s << QStringList{u"a"_s, QString(), u"b"_s};
    QTest::newRow("empty first field") << u"#a"_s << u"#"_s << QStringList{QString(), u"a"_s};
    QTest::newRow("only the separator") << u"#"_s << u"#"_s << QStringList{QString()};
    QTest::newRow("blanks stay") << u" a # b "_s << u"#"_s << QStringList{u" a "_s, u" b "_s};
    // CR, LF and CR LF each count as one break here, so "c\r\nd" gives no empty field between c
    // and d.
    QTest::newRow("line breaks split too")
        << u"a\rb\nc\r\nd"_s << u"#"_s << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    // A separator is a complete break in itself and never pairs with a neighbouring CR or LF. This
    // row rules out treating it as a lone CR, which would merge with the LF; the next row rules
    // out a lone LF, which would merge with the CR before it.
    QTest::newRow("separator then LF is two breaks")
        << u"a#\nb"_s << u"#"_s << QStringList{u"a"_s, QString(), u"b"_s};
    QTest::newRow("CR then separator is two breaks")
        << u"a\r#b"_s << u"#"_s << QStringList{u"a"_s, QString(), u"b"_s};
    // Here the LF is the separator, so it is taken before line breaks are looked for and no longer
    // forms a pair with the CR.
    QTest::newRow("LF separator after CR is two breaks")
        << u"a\r\nb"_s << u"\n"_s << QStringList{u"a"_s, QString(), u"b"_s};
    // The literal suffix keeps the full length, so the NUL and "c#d" really are in the string
    // passed in, and it is the splitter that stops at the NUL.
    QTest::newRow("NUL ends the text") << u"a#b\0c#d"_s << u"#"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("longer separator, left to right")
        << u"xababy"_s << u"ab"_s << QStringList{u"x"_s, QString(), u"y"_s};
    // Matching resumes after the end of each match: "aa" is taken at position 0, which leaves "ab"
    // with no second match.
    QTest::newRow("overlapping separator")
        << u"aaab"_s << u"aa"_s << QStringList{QString(), u"ab"_s};
    QTest::newRow("empty separator splits at breaks only")
        << u"a#b\nc"_s << QString() << QStringList{u"a#b"_s, u"c"_s};
}

void TestMapLine::splitTextFields()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(QStringList, fields);
    QCOMPARE(fieldsOf(text, separator), fields);
}

void TestMapLine::hexAddress_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("decimal");

    QTest::newRow("ff") << u"ff"_s << true << u"255"_s;
    QTest::newRow("FF") << u"FF"_s << true << u"255"_s;
    QTest::newRow("leading zeros") << u"00fF"_s << true << u"255"_s;
    QTest::newRow("single 0") << u"0"_s << true << u"0"_s;
    QTest::newRow("highest positive") << u"7FFFFFFF"_s << true << u"2147483647"_s;
    // Eight significant digits fill 32 bits, which are read as a signed number: from 80000000
    // upwards the decimal text is negative, ending at FFFFFFFF as -1.
    QTest::newRow("lowest negative") << u"80000000"_s << true << u"-2147483648"_s;
    QTest::newRow("eight F") << u"FFFFFFFF"_s << true << u"-1"_s;
    // The limit of eight digits counts from the first nonzero one, so the length of the text is no
    // ground for rejecting it.
    QTest::newRow("nine digits with a leading zero") << u"000000010"_s << true << u"16"_s;
    QTest::newRow("many leading zeros") << u"0000000000000000FFFFFFFF"_s << true << u"-1"_s;
    // This is 2 to the power 32, the first value that needs a 33rd bit. It is refused, not cut
    // down to 0.
    QTest::newRow("nine significant digits") << u"100000000"_s << false << QString();
    QTest::newRow("empty") << QString() << false << QString();
    QTest::newRow("0x prefix") << u"0x10"_s << false << QString();
    QTest::newRow("$ prefix") << u"$10"_s << false << QString();
    QTest::newRow("leading blank") << u" 10"_s << false << QString();
    QTest::newRow("trailing blank") << u"10 "_s << false << QString();
    QTest::newRow("sign") << u"-1"_s << false << QString();
    QTest::newRow("plus") << u"+1"_s << false << QString();
    QTest::newRow("letter past F") << u"1G"_s << false << QString();
    // This character is a digit by its Unicode class, so a check based on that class would accept
    // it. Only ASCII digits and letters count.
    QTest::newRow("fullwidth digit") << u"１"_s << false << QString();
}

void TestMapLine::hexAddress()
{
    QFETCH(QString, digits);
    QFETCH(bool, valid);
    QFETCH(QString, decimal);
    QString converted;
    QCOMPARE(MapLine::hexAddressToDecimal(digits, converted), valid);
    // The output starts empty and has to be empty after a failure too, so a refused address leaves
    // no partial number behind.
    QCOMPARE(converted, decimal);
}

void TestMapLine::variableFields_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("typeWord");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("comment");

    QTest::newRow("four fields") << u"var_1=0010#int#Temp#Outdoor temperature"_s << u"16"_s
                                 << u"int"_s << u"Temp"_s << u"Outdoor temperature"_s;
    QTest::newRow("three fields") << u"var_2=0011#real#Setpoint"_s << u"17"_s << u"real"_s
                                  << u"Setpoint"_s << QString();
    // With no third field the name is taken from the left part of the line. The address is read as
    // hexadecimal, so 0012 becomes 18.
    QTest::newRow("two fields: name is the left part")
        << u"var_3=0012#long"_s << u"18"_s << u"long"_s << u"var_3"_s << QString();
    // The splitter drops the final separator, so there are still two fields and the name again
    // comes from the left part.
    QTest::newRow("# after the type word changes nothing")
        << u"var_3=0012#long#"_s << u"18"_s << u"long"_s << u"var_3"_s << QString();
    QTest::newRow("blank before = ends the name")
        << u"var_3 =0012#long"_s << u"18"_s << u"long"_s << u"var_3 "_s << QString();
    // What decides is whether a third field exists, not whether it has text: the fields are 1,
    // int, empty and Comment, so the name is empty and does not fall back to var_4.
    QTest::newRow("empty third field before a fourth")
        << u"var_4=1#int##Comment"_s << u"1"_s << u"int"_s << QString() << u"Comment"_s;
    QTest::newRow("empty fourth field") << u"var_5=1#int#N##"_s << u"1"_s << u"int"_s << u"N"_s
                                        << QString();
    QTest::newRow("fields after the fourth ignored")
        << u"var_6=1#bool#N#C#x#y"_s << u"1"_s << u"bool"_s << u"N"_s << u"C"_s;
    QTest::newRow("empty type word") << u"var_7=1##N"_s << u"1"_s << QString() << u"N"_s
                                     << QString();
    QTest::newRow("later = belong to the fields")
        << u"var_8=1#int#a=b#c=d"_s << u"1"_s << u"int"_s << u"a=b"_s << u"c=d"_s;

    // More than 255 characters after the "=": they stay attached to the two-field name.
    const QString value = u"0010#int"_s + QString(300, u'z');
    // The value has 8 + 300 = 308 characters. The type word is all of it after "0010#", hence
    // sliced(5). The left part loses only the first 255 characters after the equals sign, so the
    // remaining 53 letters z end up behind "var_x" in the name.
    QTest::newRow("long two-field line") << u"var_x="_s + value << u"16"_s << value.sliced(5)
                                         << u"var_x"_s + value.sliced(255) << QString();
}

void TestMapLine::variableFields()
{
    QFETCH(QString, line);
    QFETCH(QString, address);
    QFETCH(QString, typeWord);
    QFETCH(QString, name);
    QFETCH(QString, comment);
    MapLine::VariableFields fields;
    MapLine::parseVariable(line, 1, fields);
    QCOMPARE(fields.address, address);
    QCOMPARE(fields.typeWord.toString(), typeWord);
    QCOMPARE(fields.name.toString(), name);
    QCOMPARE(fields.comment.toString(), comment);
}

void TestMapLine::malformedVariableFails_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("message");

    // An empty value splits into no fields at all, so already the first one, index 0, is out of
    // bounds.
    QTest::newRow("nothing after =") << u"var_1="_s << u"List index out of bounds (0)"_s;
    // Here the first field exists but is empty. The message quotes the address text with an x in
    // front, which leaves just 'x'.
    QTest::newRow("empty address") << u"var_1=#int#N"_s << u"'x' is not a valid integer value"_s;
    QTest::newRow("blank after =") << u"var_1= 10#int#N"_s << u"'x 10' is not a valid integer value"_s;
    QTest::newRow("0x prefix fails at its x")
        << u"var_1=0x10#int#N"_s << u"'x0x10' is not a valid integer value"_s;
    QTest::newRow("nine significant digits")
        << u"var_1=100000000#int#N"_s << u"'x100000000' is not a valid integer value"_s;
    QTest::newRow("only one field") << u"var_1=10"_s << u"List index out of bounds (1)"_s;
    // The final separator opens no second field, so this fails exactly like the row above, at
    // index 1.
    QTest::newRow("single # at the end") << u"var_1=10#"_s << u"List index out of bounds (1)"_s;
    // Both faults are present: zz is no hexadecimal number and there is no second field. The
    // expected message fixes which check comes first.
    QTest::newRow("address is checked before the field count")
        << u"var_1=zz"_s << u"'xzz' is not a valid integer value"_s;
    // The value of a line without an equals sign is the whole line, so var_1 itself is tried as
    // the address.
    QTest::newRow("no = at all") << u"var_1"_s << u"'xvar_1' is not a valid integer value"_s;
    // The address text goes into the message as it stands; a later placeholder substitution over
    // the finished message would change it.
    QTest::newRow("percent sign kept in the message")
        << u"var_1=%1#int"_s << u"'x%1' is not a valid integer value"_s;
}

void TestMapLine::malformedVariableFails()
{
    QFETCH(QString, line);
    QFETCH(QString, message);
    const auto error =
        expectThrow<MapConversionError>([&] {
            MapLine::VariableFields fields;
            MapLine::parseVariable(line, 42, fields);
        });
    // This check has to come before the comparisons, which dereference the result: it tests false
    // when nothing was thrown.
    QVERIFY2(error, "the line converted");
    QCOMPARE(error->message(), message);
    // The number passed in must come back unchanged, and the line text below is the full line, not
    // just its value or the failing field.
    QCOMPARE(error->lineNumber(), qsizetype(42));
    QCOMPARE(error->lineText(), line);
}

// The tests need no window or clipboard, so this main creates only a QCoreApplication and runs
// without a display. The moc output is included below because the Q_OBJECT class is defined in a
// source file, not a header.
QTEST_GUILESS_MAIN(TestMapLine)
#include "tst_mapline.moc"
