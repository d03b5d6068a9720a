// The notes of a conversion: which map lines raise which kind of note, the node a note points
// at, the limit on kept notes, and that notes leave the converted tree as it was.
#include "export/ConfigWriter.h"
#include "import/MapImport.h"
#include "model/ConfigTree.h"
#include "model/Templates.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

QString kindName(NoteKind kind)
{
    switch (kind) {
    case NoteKind::DuplicateName: return u"duplicate"_s;
    case NoteKind::UnknownTypeWord: return u"type-word"_s;
    case NoteKind::NoRegionForType: return u"no-region"_s;
    case NoteKind::KeywordInVariableLine: return u"keyword"_s;
    case NoteKind::MissingHeaderValue: return u"missing-header"_s;
    case NoteKind::RepeatedHeaderValue: return u"repeated-header"_s;
    case NoteKind::AddressOutOfRange: return u"address"_s;
    case NoteKind::EmptyGroup: return u"empty-group"_s;
    }
    return u"?"_s;
}

// The map as LoadMapFile converts it, with its notes (or without, when withNotes is false).
struct Converted
{
    ConfigTree tree;
    ConversionNotes notes;

    explicit Converted(const QStringList &lines, bool withNotes = true)
    {
        ConfigNode *server = tree.AddChildObject(nullptr, u"Сервер"_s, {});
        FillMainProperties(tree, server->Data);
        BuildTreeFromMap(tree, StringList(lines), server, withNotes ? &notes : nullptr);
    }

    // "line:kind" per kept note, in order; line 0 for a note without one.
    QStringList lineAndKinds() const
    {
        QStringList result;
        for (const ConversionNote &note : notes.kept())
            result.append(u"%1:%2"_s.arg(note.line).arg(kindName(note.kind)));
        return result;
    }
};

// A header that raises nothing, to put in front of the maps that test pass 2.
const QStringList kHeader{u"Baudrate=19200"_s, u"Address=5"_s, u"Period=500"_s};

QStringList withHeader(const QStringList &lines)
{
    return kHeader + lines;
}

} // namespace

class TestConversionNotes : public QObject
{
    Q_OBJECT

private slots:
    void linesAndKinds_data();
    void linesAndKinds();
    void notesPointAtTheirNode_data();
    void notesPointAtTheirNode();
    void textsNameWhatHappened_data();
    void textsNameWhatHappened();
    void keepsAtMostTheLimitAndCountsTheRest();
    void notesChangeNothingInTheTree();
    void describedWithTheirLine();
};

// Line numbers count the three header lines of withHeader() where a row uses it.
void TestConversionNotes::linesAndKinds_data()
{
    QTest::addColumn<QStringList>("map");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("clean map of int and bool tags in reg and bit sections")
        << withHeader({u"[Request1]"_s, u"Direction=read"_s, u"Type=reg"_s,
                       u"var_1=0010#int#Temp#Outdoor"_s, u"[Request2]"_s, u"Direction=write"_s,
                       u"Type=bit"_s, u"var_2=00A0#bool#Pump"_s, u"var_3=FFFF#bool#Last"_s})
        << QStringList{};
    QTest::newRow("same name in two groups is no duplicate")
        << withHeader({u"[Request1]"_s, u"Type=reg"_s, u"var_1=1#int#A"_s, u"[Request2]"_s,
                       u"var_2=2#int#A"_s})
        << QStringList{};
    QTest::newRow("repeated name in a group")
        << withHeader({u"[Request1]"_s, u"Type=reg"_s, u"var_1=1#int#A"_s, u"var_2=2#int#A"_s})
        << QStringList{u"7:duplicate"_s};
    QTest::newRow("unknown, misspelt and empty type words")
        << withHeader({u"[Request1]"_s, u"Type=reg"_s, u"var_1=1#dword#A"_s,
                       u"var_2=2#Int#B"_s, u"var_3=3##C"_s, u"var_4=4#long#D"_s})
        << QStringList{u"6:type-word"_s, u"7:type-word"_s, u"8:type-word"_s};
    QTest::newRow("no type line: once per group")
        << withHeader({u"[Request1]"_s, u"var_1=1#int#A"_s, u"var_2=2#int#B"_s, u"[Request2]"_s,
                       u"var_3=3#int#C"_s})
        << QStringList{u"5:no-region"_s, u"8:no-region"_s};
    QTest::newRow("type other than reg or bit, then a new type line")
        << withHeader({u"[Request1]"_s, u"Type=reg "_s, u"var_1=1#int#A"_s, u"Type=REG"_s,
                       u"var_2=2#int#B"_s, u"Type=reg"_s, u"var_3=3#int#C"_s})
        << QStringList{u"6:no-region"_s, u"8:no-region"_s};
    QTest::newRow("keyword in a variable line")
        << withHeader({u"[Request1]"_s, u"Type=reg"_s, u"var_1=1#int#A#Type of sensor"_s})
        << QStringList{u"6:no-region"_s, u"6:keyword"_s};
    QTest::newRow("request keyword in a variable line opens a group that is not empty")
        << withHeader({u"[Request1]"_s, u"Type=reg"_s, u"var_1=1#int#A#see [Request2]"_s})
        << QStringList{u"4:empty-group"_s, u"6:keyword"_s};
    QTest::newRow("address keyword in a variable line after the header")
        << withHeader({u"[Request1]"_s, u"Type=reg"_s, u"var_1=1#int#A#Address of pump"_s})
        << QStringList{u"6:repeated-header"_s, u"6:keyword"_s};
    QTest::newRow("no header at all")
        << QStringList{u"[Request1]"_s, u"Type=reg"_s, u"var_1=1#int#A"_s}
        << QStringList{u"0:missing-header"_s, u"0:missing-header"_s, u"0:missing-header"_s};
    QTest::newRow("header values with nothing after the =")
        << QStringList{u"Baudrate="_s, u"Address=5"_s, u"Period="_s}
        << QStringList{u"0:missing-header"_s, u"0:missing-header"_s};
    QTest::newRow("header value repeated: only a different value is noted")
        << QStringList{u"Baudrate=9600"_s, u"Address=5"_s, u"Period=500"_s, u"Baudrate=9600"_s,
                       u"Baudrate=19200"_s, u"Period=500"_s}
        << QStringList{u"5:repeated-header"_s};
    QTest::newRow("addresses beyond 16 bits and negative")
        << withHeader({u"[Request1]"_s, u"Type=reg"_s, u"var_1=FFFF#int#A"_s,
                       u"var_2=10000#int#B"_s, u"var_3=FFFFFFFF#int#C"_s})
        << QStringList{u"7:address"_s, u"8:address"_s};
    QTest::newRow("request sections without a variable line, also the last one")
        << withHeader({u"[Request1]"_s, u"[Request2]"_s, u"Type=reg"_s, u"var_1=1#int#A"_s,
                       u"[Request3]"_s})
        << QStringList{u"4:empty-group"_s, u"8:empty-group"_s};
    QTest::newRow("comment lines raise nothing")
        << withHeader({u"; Address=7 Type [Request var"_s, u"[Request1]"_s, u"Type=reg"_s,
                       u"var_1=1#int#A"_s})
        << QStringList{};
}

void TestConversionNotes::linesAndKinds()
{
    QFETCH(QStringList, map);
    QFETCH(QStringList, expected);
    const Converted converted(map);
    QCOMPARE(converted.lineAndKinds(), expected);
    QCOMPARE(converted.notes.notKept(), 0);
}

void TestConversionNotes::notesPointAtTheirNode_data()
{
    QTest::addColumn<QStringList>("map");
    QTest::addColumn<QString>("nodeText");

    QTest::newRow("duplicate: the renamed tag")
        << withHeader({u"[Request1]"_s, u"Type=reg"_s, u"var_1=1#int#A"_s, u"var_2=2#int#A"_s})
        << u"A_(S1)"_s;
    QTest::newRow("type word: its tag")
        << withHeader({u"[Request1]"_s, u"Type=reg"_s, u"var_1=1#dword#A"_s}) << u"A"_s;
    QTest::newRow("no region: the first tag")
        << withHeader({u"[Request1]"_s, u"var_1=1#int#A"_s, u"var_2=2#int#B"_s}) << u"A"_s;
    QTest::newRow("keyword: its tag")
        << withHeader({u"[Request1]"_s, u"Type=reg"_s, u"var_1=1#int#A#Direction"_s})
        << u"A"_s;
    QTest::newRow("address: its tag")
        << withHeader({u"[Request1]"_s, u"Type=reg"_s, u"var_1=12345#int#A"_s}) << u"A"_s;
    QTest::newRow("empty group: the group") << withHeader({u"[Request1]"_s}) << u"Group1"_s;
    QTest::newRow("baud rate: the bus")
        << QStringList{u"Address=5"_s, u"Period=500"_s} << u"COM1"_s;
    QTest::newRow("address: the device")
        << QStringList{u"Baudrate=19200"_s, u"Address=5"_s, u"Period=500"_s, u"Address=6"_s}
        << u"Segnetics"_s;
}

void TestConversionNotes::notesPointAtTheirNode()
{
    QFETCH(QStringList, map);
    QFETCH(QString, nodeText);
    const Converted converted(map);
    QCOMPARE(converted.notes.kept().size(), size_t(1));
    const ConfigNode *node = converted.notes.kept().front().node;
    QVERIFY(node);
    QCOMPARE(node->Text(), nodeText);
}

// Each text names the values involved, so a person needs no other look at the map.
void TestConversionNotes::textsNameWhatHappened_data()
{
    QTest::addColumn<QStringList>("map");
    QTest::addColumn<QString>("text");

    QTest::newRow("duplicate")
        << withHeader({u"[Request1]"_s, u"Type=bit"_s, u"var_0=0#bool#X"_s, u"[Request2]"_s,
                       u"var_1=1#bool#Pump"_s, u"var_2=2#bool#Pump"_s})
        << u"«Pump» уже есть в группе Group2; тег назван «Pump_(S1)»"_s;
    const QString longName = QString(1000, u'N');
    QTest::newRow("duplicate of a long name: start and end kept")
        << withHeader({u"[Request1]"_s, u"Type=bit"_s, u"var_1=1#bool#"_s + longName,
                       u"var_2=2#bool#"_s + longName})
        << u"«%1…%2» уже есть в группе Group1; тег назван «%1…%3_(S1)»"_s.arg(
               QString(160, u'N'), QString(40, u'N'), QString(35, u'N'));
    QTest::newRow("type word")
        << withHeader({u"[Request1]"_s, u"Type=reg"_s, u"var_1=1#dword#A"_s})
        << u"Тип данных «dword» неизвестен (известны: bool, long, real, int); тег записан как "
           u"int32 / int16"_s;
    QTest::newRow("empty type word")
        << withHeader({u"[Request1]"_s, u"Type=reg"_s, u"var_1=1##A"_s})
        << u"Тип данных не указан (известны: bool, long, real, int); тег записан как "
           u"int32 / int16"_s;
    QTest::newRow("no region")
        << withHeader({u"[Request1]"_s, u"Type=word"_s, u"var_1=1#int#A"_s})
        << u"Тип регистров «word» — не reg и не bit: тег «A» и следующие до смены типа или "
           u"группы получают Region HOLDING_REGISTERS и Access ReadWrite из шаблона"_s;
    QTest::newRow("no type line")
        << withHeader({u"[Request1]"_s, u"var_1=1#int#A"_s})
        << u"Тип регистров не задан (строки Type ещё не было): тег «A» и следующие до смены "
           u"типа или группы получают Region HOLDING_REGISTERS и Access ReadWrite из шаблона"_s;
    QTest::newRow("keywords")
        << QStringList{u"Baudrate=19200"_s, u"Address=5"_s, u"[Request1]"_s, u"Type=reg"_s,
                       u"var_1=1#int#A#Direction Period"_s}
        << u"Строка переменной содержит также «Period» (задаёт период опроса), «Direction» "
           u"(меняет текущее направление)"_s;
    QTest::newRow("missing header value")
        << QStringList{u"Baudrate=19200"_s, u"Address=5"_s}
        << u"В карте нет значения «Period»: у узла Segnetics не будет свойства ReadingInterval"_s;
    QTest::newRow("repeated header value")
        << QStringList{u"Baudrate=9600"_s, u"Address=5"_s, u"Period=500"_s, u"Baudrate=19200"_s}
        << u"«Baudrate» задан ещё раз: «19200» вместо «9600» из строки 1; действует последнее "
           u"значение"_s;
    QTest::newRow("address beyond 16 bits")
        << withHeader({u"[Request1]"_s, u"Type=reg"_s, u"var_1=1117f#int#A"_s})
        << u"Адрес регистра 0x1117F записан как 70015, а в Modbus адреса от 0 до 65535"_s;
    QTest::newRow("negative address")
        << withHeader({u"[Request1]"_s, u"Type=reg"_s, u"var_1=FFFFFFFE#int#A"_s})
        << u"Адрес регистра 0xFFFFFFFE записан как -2, а в Modbus адреса от 0 до 65535"_s;
    QTest::newRow("empty group")
        << withHeader({u"[Request1]"_s}) << u"В секции Group1 нет ни одной переменной: группа "
                                            u"будет пустой"_s;
}

void TestConversionNotes::textsNameWhatHappened()
{
    QFETCH(QStringList, map);
    QFETCH(QString, text);
    const Converted converted(map);
    QCOMPARE(converted.notes.kept().size(), size_t(1));
    QCOMPARE(converted.notes.kept().front().text, text);
}

void TestConversionNotes::keepsAtMostTheLimitAndCountsTheRest()
{
    QStringList map = withHeader({u"[Request1]"_s, u"Type=reg"_s});
    const qsizetype duplicates = ConversionNotes::kMaxKept + 5;
    for (qsizetype i = 0; i <= duplicates; ++i)
        map.append(u"var_%1=1#int#Same"_s.arg(i));
    const Converted converted(map);
    QCOMPARE(qsizetype(converted.notes.kept().size()), ConversionNotes::kMaxKept);
    QCOMPARE(converted.notes.notKept(), 5);
    QCOMPARE(converted.notes.total(), duplicates);
    QCOMPARE(converted.notes.kept().back().line, 6 + ConversionNotes::kMaxKept);
}

void TestConversionNotes::notesChangeNothingInTheTree()
{
    const QStringList map{u"Baudrate=9600"_s, u"[Request1]"_s, u"[Request2]"_s,
                          u"var_1=1#dword#A#Address=9 Type"_s, u"var_2=12345#int#A"_s,
                          u"Baudrate=19200"_s};
    const Converted withNotes(map);
    const Converted withoutNotes(map, false);
    QCOMPARE(withNotes.notes.total(), 8);
    const StringList a = BuildConfigDocument(withNotes.tree);
    const StringList b = BuildConfigDocument(withoutNotes.tree);
    QCOMPARE(a.Count(), b.Count());
    for (qsizetype i = 0; i < a.Count(); ++i)
        QCOMPARE(a.Strings(i), b.Strings(i));
}

void TestConversionNotes::describedWithTheirLine()
{
    const Converted converted(QStringList{u"Address=5"_s, u"Period=500"_s, u"[Request1]"_s});
    QCOMPARE(converted.notes.kept().size(), size_t(2));
    QCOMPARE(describeNote(converted.notes.kept()[0]),
             u"В карте нет значения «Baudrate»: у узла COM1 не будет свойства COMSpeed"_s);
    QCOMPARE(describeNote(converted.notes.kept()[1]),
             u"Строка 3: В секции Group1 нет ни одной переменной: группа будет пустой"_s);
}

QTEST_GUILESS_MAIN(TestConversionNotes)
#include "tst_conversionnotes.moc"
