// The notes of a load: which map lines raise which kind of note, what reading a file left
// out, the node a note points at, the limit on kept notes, and that notes leave the converted
// tree as it was.
#include "CraftedMaps.h"
#include "TestSupport.h"
#include "export/ConfigWriter.h"
#include "import/MapImport.h"
#include "model/ConfigTree.h"
#include "model/Templates.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Gives the short word that the expected lists of the tables below use for a kind. The switch has
// no default, so a compiler that warns about unhandled enumerators can point at a newly added
// kind; a value without a case falls through to "?", which matches no expected entry.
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
    case NoteKind::HeaderValueNotNumber: return u"not-number"_s;
    case NoteKind::NoRequestSection: return u"no-request"_s;
    case NoteKind::TextEndsAtNul: return u"nul"_s;
    case NoteKind::Utf16WithoutMark: return u"utf16"_s;
    case NoteKind::Utf8WithoutMark: return u"utf8"_s;
    case NoteKind::LaterPort: return u"later-port"_s;
    }
    return u"?"_s;
}

// The map file as LoadMapFile reads and converts it, with its notes (or without).
struct Loaded
{
    ConfigTree tree;
    ConversionNotes notes;

    // Goes through a real file, so that the notes about reading (NUL, UTF-16, UTF-8) can arise
    // too. The temporary directory is removed when the constructor ends; tree and notes stay in
    // the object, and the nodes the notes point at belong to that tree, so neither may be used
    // after the object is gone.
    explicit Loaded(const QByteArray &bytes, bool withNotes = true)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"crafted.map"_s);
        writeFileBytes(path, bytes);
        // A null pointer asks for a load without notes; the member then stays empty.
        LoadMapFile(path, tree, withNotes ? &notes : nullptr);
    }
};

QStringList lineAndKindsOf(const ConversionNotes &notes)
{
    QStringList result;
    for (const ConversionNote &note : notes.kept())
        result.append(u"%1:%2"_s.arg(note.line).arg(kindName(note.kind)));
    return result;
}

// The map as LoadMapFile converts it, with its notes (or without, when withNotes is false).
struct Converted
{
    ConfigTree tree;
    ConversionNotes notes;

    // Builds the server node by hand and hands the lines straight to BuildTreeFromMap. No file is
    // read, so the notes about encodings and NUL bytes can't come from here; Loaded is for those.
    explicit Converted(const QStringList &lines, bool withNotes = true)
    {
        ConfigNode *server = tree.AddChildObject(nullptr, u"Сервер"_s, {});
        FillMainProperties(tree, server->Data);
        BuildTreeFromMap(tree, StringList(lines), server, withNotes ? &notes : nullptr);
    }

    // "line:kind" per kept note, in order; line 0 for a note without one.
    QStringList lineAndKinds() const { return lineAndKindsOf(notes); }
};

// A header that raises nothing, to put in front of the maps that test pass 2.
const QStringList kHeader{u"Baudrate=19200"_s, u"Address=5"_s, u"Period=500"_s};

QStringList withHeader(const QStringList &lines)
{
    return kHeader + lines;
}

// A section with a tag that raises nothing, to put behind the maps that test the header.
const QStringList kSection{u"[Request1]"_s, u"Type=reg"_s, u"var_1=1#int#A"_s};

} // namespace

// Qt Test runs the private slots in order of declaration and calls a slot once per row of the slot
// with the same name plus "_data", so both names of a pair must change together. The class stands
// in a .cpp file, which is why the generated .moc is included at the end.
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
    void appendedNotesKeepTheLimit();
    void notesChangeNothingInTheTree();
    void describedWithTheirLine();
    void readingNotes_data();
    void readingNotes();
    void readingNotesTexts_data();
    void readingNotesTexts();
};

// Line numbers count the three header lines of withHeader() where a row uses it.
void TestConversionNotes::linesAndKinds_data()
{
    // The expected lists run by ascending line, and notes without a line, written with 0, stand in
    // front. Notes of the same line keep a fixed order as well, since whole lists are compared.
    QTest::addColumn<QStringList>("map");
    QTest::addColumn<QStringList>("expected");

    // Addresses are hexadecimal: 0010 is 16 and 00A0 is 160. FFFF is 65535, the highest address
    // that raises nothing.
    QTest::newRow("clean map of int and bool tags in reg and bit sections")
        << withHeader({u"[Request1]"_s, u"Direction=read"_s, u"Type=reg"_s,
                       u"var_1=0010#int#Temp#Outdoor"_s, u"[Request2]"_s, u"Direction=write"_s,
                       u"Type=bit"_s, u"var_2=00A0#bool#Pump"_s, u"var_3=FFFF#bool#Last"_s})
        << QStringList{};
    // Names have to be unique within their group only. The second section has no Type line and
    // still raises no no-region note, because the type set in the first section stays in force.
    QTest::newRow("same name in two groups is no duplicate")
        << withHeader({u"[Request1]"_s, u"Type=reg"_s, u"var_1=1#int#A"_s, u"[Request2]"_s,
                       u"var_2=2#int#A"_s})
        << QStringList{};
    QTest::newRow("repeated name in a group")
        << withHeader({u"[Request1]"_s, u"Type=reg"_s, u"var_1=1#int#A"_s, u"var_2=2#int#A"_s})
        << QStringList{u"7:duplicate"_s};
    // Type words are compared with their case, so "Int" is as unknown as "dword". The last line
    // shows that "long" is known.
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
    // One line raises three notes: it replaces the address 5 from the header, the new value isn't
    // made of digits, and the keyword stands in a variable line.
    QTest::newRow("address keyword in a variable line after the header")
        << withHeader({u"[Request1]"_s, u"Type=reg"_s, u"var_1=1#int#A#Address of pump"_s})
        << QStringList{u"6:repeated-header"_s, u"6:not-number"_s, u"6:keyword"_s};
    QTest::newRow("no header at all")
        << QStringList{u"[Request1]"_s, u"Type=reg"_s, u"var_1=1#int#A"_s}
        << QStringList{u"0:missing-header"_s, u"0:missing-header"_s, u"0:missing-header"_s};
    // A value that is present but empty counts as missing. The Address line has one, so two header
    // notes remain, followed by the one for the absent section.
    QTest::newRow("header values with nothing after the =")
        << QStringList{u"Baudrate="_s, u"Address=5"_s, u"Period="_s}
        << QStringList{u"0:missing-header"_s, u"0:missing-header"_s, u"0:no-request"_s};
    QTest::newRow("header value repeated: only a different value is noted")
        << QStringList{u"Baudrate=9600"_s, u"Address=5"_s, u"Period=500"_s, u"Baudrate=9600"_s,
                       u"Baudrate=19200"_s, u"Period=500"_s}
        << QStringList{u"0:no-request"_s, u"5:repeated-header"_s};
    // 10000 is 65536, one past the range. FFFFFFFF is read as a signed 32-bit number, giving -1,
    // and is below the range.
    QTest::newRow("addresses beyond 16 bits and negative")
        << withHeader({u"[Request1]"_s, u"Type=reg"_s, u"var_1=FFFF#int#A"_s,
                       u"var_2=10000#int#B"_s, u"var_3=FFFFFFFF#int#C"_s})
        << QStringList{u"7:address"_s, u"8:address"_s};
    QTest::newRow("request sections without a variable line, also the last one")
        << withHeader({u"[Request1]"_s, u"[Request2]"_s, u"Type=reg"_s, u"var_1=1#int#A"_s,
                       u"[Request3]"_s})
        << QStringList{u"4:empty-group"_s, u"8:empty-group"_s};
    QTest::newRow("header values other than digits, also from a variable line")
        << QStringList{u"Baudrate=fast"_s, u"Address=0x05"_s, u"Period=500 ms"_s,
                       u"Period=-1"_s, u"[Request1]"_s, u"Type=reg"_s,
                       u"var_1=1#int#A#Baudrate"_s}
        << QStringList{u"2:not-number"_s, u"4:repeated-header"_s, u"4:not-number"_s,
                       u"7:repeated-header"_s, u"7:not-number"_s, u"7:keyword"_s};
    // Values are compared as text: "0500" differs from "500" and counts as a repeat, although both
    // mean the same number. Being digits, it raises no second note.
    QTest::newRow("header values of digits, leading zeros too")
        << withHeader({u"Period=0500"_s, u"[Request1]"_s, u"Type=reg"_s, u"var_1=1#int#A"_s})
        << QStringList{u"4:repeated-header"_s};
    QTest::newRow("header without a request section")
        << kHeader << QStringList{u"0:no-request"_s};
    QTest::newRow("empty map: no header, no section")
        << QStringList{} << QStringList{u"0:missing-header"_s, u"0:missing-header"_s,
                                        u"0:missing-header"_s, u"0:no-request"_s};
    // The leading semicolon takes the line out of the conversion, whatever keywords it holds:
    // Address=7 doesn't replace the 5 of the header.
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
    // With nothing dropped by the limit, the list compared above is the complete set of notes.
    QCOMPARE(converted.notes.notKept(), 0);
}

void TestConversionNotes::notesPointAtTheirNode_data()
{
    // Every map here must raise exactly one note, because the test checks the count and then looks
    // at that note alone. That is why header rows end in kSection and tag rows start with
    // withHeader().
    QTest::addColumn<QStringList>("map");
    QTest::addColumn<QString>("nodeText");

    // The note points at the second tag under its new name, not at the first one, which keeps "A".
    QTest::newRow("duplicate: the renamed tag")
        << withHeader({u"[Request1]"_s, u"Type=reg"_s, u"var_1=1#int#A"_s, u"var_2=2#int#A"_s})
        << u"A_(S1)"_s;
    QTest::newRow("type word: its tag")
        << withHeader({u"[Request1]"_s, u"Type=reg"_s, u"var_1=1#dword#A"_s}) << u"A"_s;
    // The note covers B as well, but it is raised once and so points at the tag where the missing
    // type first mattered.
    QTest::newRow("no region: the first tag")
        << withHeader({u"[Request1]"_s, u"var_1=1#int#A"_s, u"var_2=2#int#B"_s}) << u"A"_s;
    // Direction is used because it raises just the keyword note; Type or a header keyword would
    // add others.
    QTest::newRow("keyword: its tag")
        << withHeader({u"[Request1]"_s, u"Type=reg"_s, u"var_1=1#int#A#Direction"_s})
        << u"A"_s;
    QTest::newRow("address: its tag")
        << withHeader({u"[Request1]"_s, u"Type=reg"_s, u"var_1=12345#int#A"_s}) << u"A"_s;
    QTest::newRow("empty group: the group") << withHeader({u"[Request1]"_s}) << u"Group1"_s;
    // The baud rate is a property of the bus, while address and period belong to the device, so a
    // header note points at the node that holds or lacks the property.
    QTest::newRow("baud rate: the bus")
        << QStringList{u"Address=5"_s, u"Period=500"_s} + kSection << u"COM1"_s;
    QTest::newRow("address: the device")
        << QStringList{u"Baudrate=19200"_s, u"Address=5"_s, u"Period=500"_s, u"Address=6"_s}
               + kSection
        << u"Segnetics"_s;
    QTest::newRow("baud rate not a number: the bus")
        << QStringList{u"Baudrate=fast"_s, u"Address=5"_s, u"Period=500"_s} + kSection
        << u"COM1"_s;
    QTest::newRow("period not a number: the device")
        << QStringList{u"Baudrate=19200"_s, u"Address=5"_s, u"Period=1s"_s} + kSection
        << u"Segnetics"_s;
    QTest::newRow("no request section: the device") << kHeader << u"Segnetics"_s;
}

void TestConversionNotes::notesPointAtTheirNode()
{
    QFETCH(QStringList, map);
    QFETCH(QString, nodeText);
    const Converted converted(map);
    // Compared first because QCOMPARE leaves the function on failure, so front() is never called
    // on an empty list.
    QCOMPARE(converted.notes.kept().size(), size_t(1));
    // The pointer leads into the tree inside converted and is valid only as long as that object
    // lives.
    const ConfigNode *node = converted.notes.kept().front().node;
    QVERIFY(node);
    QCOMPARE(node->Text(), nodeText);
}

// Each text names the values involved, so a person needs no other look at the map.
void TestConversionNotes::textsNameWhatHappened_data()
{
    // As above, a row may raise one note and no more, since the test reads the text of the first
    // and requires it to be alone.
    QTest::addColumn<QStringList>("map");
    QTest::addColumn<QString>("text");

    // The first section is there so that the text has to name Group2, the group of the repeated
    // tag, and not simply Group1.
    QTest::newRow("duplicate")
        << withHeader({u"[Request1]"_s, u"Type=bit"_s, u"var_0=0#bool#X"_s, u"[Request2]"_s,
                       u"var_1=1#bool#Pump"_s, u"var_2=2#bool#Pump"_s})
        << u"«Pump» уже есть в группе Group2; тег назван «Pump_(S1)»"_s;
    // A name of 1000 characters is shortened to its first 160 and last 40 with an ellipsis
    // between. The new name has 1005, and its last 40 are 35 letters N plus the five characters of
    // "_(S1)", so the suffix that tells the two apart stays visible. The arg() call with three
    // values fills both places of %1.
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
    // An empty word gets a wording of its own, as quotes around nothing would tell the reader
    // little; the fallback type is the same as for an unknown word.
    QTest::newRow("empty type word")
        << withHeader({u"[Request1]"_s, u"Type=reg"_s, u"var_1=1##A"_s})
        << u"Тип данных не указан (известны: bool, long, real, int); тег записан как "
           u"int32 / int16"_s;
    QTest::newRow("no region")
        << withHeader({u"[Request1]"_s, u"Type=word"_s, u"var_1=1#int#A"_s})
        << u"Тип регистров «word» — не reg и не bit: тег «A» и следующие до смены типа или "
           u"группы получают Region HOLDING_REGISTERS и Access ReadWrite из шаблона"_s;
    // No Type line at all differs in wording from a type that is neither reg nor bit, but the
    // result is the same: region and access come from the template.
    QTest::newRow("no type line")
        << withHeader({u"[Request1]"_s, u"var_1=1#int#A"_s})
        << u"Тип регистров не задан (строки Type ещё не было): тег «A» и следующие до смены "
           u"типа или группы получают Region HOLDING_REGISTERS и Access ReadWrite из шаблона"_s;
    // The line's own "[Request" opens the first group, so no other note comes with it (a
    // header keyword would make the header value the line's, which is no number).
    QTest::newRow("keywords")
        << withHeader({u"Type=reg"_s, u"var_1=1#int#A#Direction [Request"_s})
        << u"Строка переменной содержит также «[Request» (открывает новую группу), «Direction» "
           u"(меняет текущее направление)"_s;
    QTest::newRow("missing header value")
        << QStringList{u"Baudrate=19200"_s, u"Address=5"_s} + kSection
        << u"В карте нет значения «Period»: у узла Segnetics не будет свойства ReadingInterval"_s;
    // The text gives the new value, the old one and the line of the old one; the last value wins.
    QTest::newRow("repeated header value")
        << QStringList{u"Baudrate=9600"_s, u"Address=5"_s, u"Period=500"_s, u"Baudrate=19200"_s}
               + kSection
        << u"«Baudrate» задан ещё раз: «19200» вместо «9600» из строки 1; действует последнее "
           u"значение"_s;
    QTest::newRow("header value not a number")
        << QStringList{u"Baudrate=fast"_s, u"Address=5"_s, u"Period=500"_s} + kSection
        << u"Значение «Baudrate» — не число: «fast»; у узла COM1 оно записано в свойство "
           u"COMSpeed как есть"_s;
    QTest::newRow("no request section")
        << kHeader << u"В карте нет ни одной секции «[Request»: у узла Segnetics не будет ни "
                      u"групп, ни тегов"_s;
    // The digits are shown in capitals with 0x in front. 0x1117F is 65536 + 4096 + 256 + 112 + 15
    // = 70015.
    QTest::newRow("address beyond 16 bits")
        << withHeader({u"[Request1]"_s, u"Type=reg"_s, u"var_1=1117f#int#A"_s})
        << u"Адрес регистра 0x1117F записан как 70015, а в Modbus адреса от 0 до 65535"_s;
    // Read as a signed 32-bit number, 0xFFFFFFFE is -2, and the text shows both forms because the
    // map holds one and the configuration the other.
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
    // Runs from 0 to duplicates inclusive, which makes one tag more than there are notes: the
    // first "Same" is no duplicate.
    for (qsizetype i = 0; i <= duplicates; ++i)
        map.append(u"var_%1=1#int#Same"_s.arg(i));
    const Converted converted(map);
    QCOMPARE(qsizetype(converted.notes.kept().size()), ConversionNotes::kMaxKept);
    QCOMPARE(converted.notes.notKept(), 5);
    QCOMPARE(converted.notes.total(), duplicates);
    QCOMPARE(converted.notes.kept().back().line, 6 + ConversionNotes::kMaxKept);
}

// The notes of several loads in one list (a plant's) keep no more than one load's: the rest,
// and what the appended load only counted, are counted.
void TestConversionNotes::appendedNotesKeepTheLimit()
{
    ConversionNotes first;
    // Starts at 1 and so adds one note less than the limit, leaving a single free place for
    // append().
    for (qsizetype i = 1; i < ConversionNotes::kMaxKept; ++i)
        first.add(NoteKind::EmptyGroup, i, nullptr, [] { return u"first"_s; });
    ConversionNotes second;
    // Adds kMaxKept + 3 notes, three of which are counted without being kept.
    for (qsizetype i = 0; i <= ConversionNotes::kMaxKept + 2; ++i)
        second.add(NoteKind::DuplicateName, i + 1, nullptr, [i] { return u"second %1"_s.arg(i); });
    QCOMPARE(second.notKept(), 3);

    first.append(second, u"pumps.map"_s);
    QCOMPARE(qsizetype(first.kept().size()), ConversionNotes::kMaxKept);
    // One of the kept notes of second fits. The other kMaxKept - 1 are left out, and the 3 that
    // second had only counted are added to them.
    QCOMPARE(first.notKept(), ConversionNotes::kMaxKept - 1 + 3);
    QCOMPARE(first.total(), ConversionNotes::kMaxKept - 1 + ConversionNotes::kMaxKept + 3);
    QCOMPARE(first.kept().back().text, u"second 0"_s);
    QCOMPARE(describeNote(first.kept().back()), u"pumps.map, строка 1: second 0"_s);
    // append() sets the map name on the notes it takes over; those already in the list keep an
    // empty one and are described without a file name.
    QVERIFY(first.kept().front().map.isEmpty());
}

void TestConversionNotes::notesChangeNothingInTheTree()
{
    const QStringList map{u"Baudrate=9600"_s, u"[Request1]"_s, u"[Request2]"_s,
                          u"var_1=1#dword#A#Address=9 Type"_s, u"var_2=12345#int#A"_s,
                          u"Baudrate=19200"_s};
    const Converted withNotes(map);
    const Converted withoutNotes(map, false);
    QCOMPARE(withNotes.notes.total(), 9);
    const StringList a = BuildConfigDocument(withNotes.tree);
    const StringList b = BuildConfigDocument(withoutNotes.tree);
    // Checked before the loop, so that every index below a.Count() exists in b as well.
    QCOMPARE(a.Count(), b.Count());
    for (qsizetype i = 0; i < a.Count(); ++i)
        QCOMPARE(a.Strings(i), b.Strings(i));
}

void TestConversionNotes::describedWithTheirLine()
{
    // Gives one note without a line and one with, in that order. The first is described by its
    // text alone, the second with its line in front; neither names a map, since none was appended.
    const Converted converted(QStringList{u"Address=5"_s, u"Period=500"_s, u"[Request1]"_s});
    QCOMPARE(converted.notes.kept().size(), size_t(2));
    QCOMPARE(describeNote(converted.notes.kept()[0]),
             u"В карте нет значения «Baudrate»: у узла COM1 не будет свойства COMSpeed"_s);
    QCOMPARE(describeNote(converted.notes.kept()[1]),
             u"Строка 3: В секции Group1 нет ни одной переменной: группа будет пустой"_s);
}

// What reading a file left out or read in another encoding than the file seems to be in: its
// notes come first, and the tree is the one loaded without notes.
void TestConversionNotes::readingNotes_data()
{
    using namespace CraftedMaps;
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");

    // What remains when the text can't be recognised as a map: three missing header values and no
    // section, none of them tied to a line.
    const QStringList nothingConverted{u"0:missing-header"_s, u"0:missing-header"_s,
                                       u"0:missing-header"_s, u"0:no-request"_s};
    QTest::newRow("NUL in the middle") << nulInTheMiddle() << QStringList{u"7:nul"_s};
    // The encoding note concerns the whole file and has no line. It also covers the early stop at
    // the first NUL, so no separate nul note follows.
    QTest::newRow("UTF-16 LE without a mark")
        << utf16LeWithoutMark() << QStringList{u"0:utf16"_s} + nothingConverted;
    QTest::newRow("UTF-16 BE without a mark")
        << utf16BeWithoutMark() << QStringList{u"0:utf16"_s} + nothingConverted;
    QTest::newRow("header without a request section")
        << headerWithoutRequest() << QStringList{u"0:no-request"_s};
    QTest::newRow("binary garbage")
        << binaryGarbage() << nothingConverted + QStringList{u"1:nul"_s};
    QTest::newRow("header values not numbers")
        << headerValuesNotNumbers()
        << QStringList{u"1:not-number"_s, u"2:not-number"_s, u"3:not-number"_s};
    QTest::newRow("UTF-8 Russian without a mark")
        << utf8CyrillicWithoutMark() << QStringList{u"0:utf8"_s};
    // Unlike in UTF-16, a NUL isn't explained by the encoding here, so both notes appear.
    QTest::newRow("UTF-8 Russian cut by a NUL")
        << utf8CyrillicWithoutMark() + bytes("\0\xD0\x9A") << QStringList{u"0:utf8"_s, u"9:nul"_s};
    // The three bytes in front are the UTF-8 mark. With it the encoding is known and the same
    // content raises nothing.
    QTest::newRow("UTF-8 Russian with a mark") << "\xEF\xBB\xBF" + utf8CyrillicWithoutMark()
                                               << QStringList{};
    // Russian letters alone are no reason for a note: in Windows-1251 they are read as they are
    // meant.
    QTest::newRow("Windows-1251 Russian") << cp1251Cyrillic() << QStringList{};
    QTest::newRow("pure ASCII") << asciiOnly() << QStringList{};
}

void TestConversionNotes::readingNotes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    const Loaded withNotes(bytes);
    QCOMPARE(lineAndKindsOf(withNotes.notes), expected);
    const Loaded withoutNotes(bytes, false);
    const StringList a = BuildConfigDocument(withNotes.tree);
    const StringList b = BuildConfigDocument(withoutNotes.tree);
    QCOMPARE(a.Count(), b.Count());
    for (qsizetype i = 0; i < a.Count(); ++i)
        QCOMPARE(a.Strings(i), b.Strings(i));
}

// Each says where the text ends and how much is left, or which encoding the file seems to be
// in and how to save it.
void TestConversionNotes::readingNotesTexts_data()
{
    using namespace CraftedMaps;
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("NUL in the middle")
        << nulInTheMiddle()
        << u"Строка 7: Байт NUL обрывает текст карты: дальше файл не читается, не прочитано "
           u"байт: 16"_s;
    // The first arg() fills both places of %1 with the encoding's name, the second then fills %2
    // with the number of bytes.
    const QString utf16 = u"Карта похожа на текст в %1 без метки порядка байтов (BOM), а без "
                          u"метки она читается как Windows-1251 и обрывается на первом же байте "
                          u"NUL, не прочитано байт: %2. Сохраните карту в Windows-1251 или в %1 "
                          u"с меткой BOM"_s;
    // In little-endian order the low byte of the first character comes first and the NUL second.
    // One byte is read, and the count of unread bytes includes the NUL itself.
    QTest::newRow("UTF-16 LE without a mark")
        << utf16LeWithoutMark()
        << utf16.arg(u"UTF-16 LE"_s).arg(utf16LeWithoutMark().size() - 1);
    // In big-endian order the very first byte is the NUL, so nothing is read and the whole size is
    // reported.
    QTest::newRow("UTF-16 BE without a mark")
        << utf16BeWithoutMark() << utf16.arg(u"UTF-16 BE"_s).arg(utf16BeWithoutMark().size());
    QTest::newRow("UTF-8 without a mark")
        << utf8CyrillicWithoutMark()
        << u"Карта похожа на текст в UTF-8 без метки порядка байтов (BOM), а без метки она "
           u"читается как Windows-1251: русские буквы в ней станут другими символами. Сохраните "
           u"карту в Windows-1251 или в UTF-8 с меткой BOM"_s;
}

void TestConversionNotes::readingNotesTexts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const Loaded loaded(bytes);
    // Asks for at least one note instead of exactly one, since the UTF-16 maps raise header and
    // section notes too. The encoding or NUL note has to be the first.
    QVERIFY(!loaded.notes.kept().empty());
    QCOMPARE(describeNote(loaded.notes.kept().front()), text);
}

QTEST_GUILESS_MAIN(TestConversionNotes)
#include "tst_conversionnotes.moc"
