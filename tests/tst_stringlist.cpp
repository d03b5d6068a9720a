// Name=Value rules of the string lists, checked on both storages: the plain StringList and
// the PropertyList that shares well-known lines.
#include "TestSupport.h"
#include "format/Cp1251.h"
#include "model/PropertyList.h"
#include "model/StringList.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

template <typename List>
List listOf(const QStringList &lines)
{
    List list;
    for (const QString &line : lines)
        list.Add(line);
    return list;
}

} // namespace

class TestStringList : public QObject
{
    Q_OBJECT

private slots:
    void setValues_data();
    void setValues() { checkSetValues<StringList>(); checkSetValues<PropertyList>(); }
    void readsValuesAndNames() { checkReads<StringList>(); checkReads<PropertyList>(); }
    void indexOutOfBounds_data();
    void indexOutOfBounds() { checkBounds<StringList>(); checkBounds<PropertyList>(); }
    void addGivesFormerCount() { checkAdd<StringList>(); checkAdd<PropertyList>(); }
    void propertyListSharesWellKnownLinesTransparently();
    void propertyListReusesFreedEntries();
    void propertyListOutgrowsNarrowSlots();
    void preparedNameActsLikeItsText_data();
    void preparedNameActsLikeItsText();
    void ownedCp1251LineActsLikeItsText_data();
    void ownedCp1251LineActsLikeItsText();

private:
    template <typename List> void checkSetValues();
    template <typename List> void checkReads();
    template <typename List> void checkBounds();
    template <typename List> void checkAdd();
};

// Expected lines follow the rules: the first line of a name (any letter case) is rewritten in
// place with the name as passed; a missing name is appended; an empty value deletes.
void TestStringList::setValues_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("rewrite in place with the case as passed")
        << QStringList{u"a=1"_s, u"category=Bus"_s, u"z=2"_s} << u"Category"_s << u"Group"_s
        << QStringList{u"a=1"_s, u"Category=Group"_s, u"z=2"_s};
    QTest::newRow("empty value deletes the first match")
        << QStringList{u"Comment="_s, u"Address=1"_s} << u"Comment"_s << QString()
        << QStringList{u"Address=1"_s};
    QTest::newRow("empty value for a missing name changes nothing")
        << QStringList{u"Address=1"_s} << u"Missing"_s << QString()
        << QStringList{u"Address=1"_s};
    QTest::newRow("new name appended last")
        << QStringList{u"Comment="_s, u"Address=1"_s} << u"X"_s << u"1"_s
        << QStringList{u"Comment="_s, u"Address=1"_s, u"X=1"_s};
    QTest::newRow("only the first of two equal names")
        << QStringList{u"Level=0"_s, u"Level=9"_s} << u"Level"_s << u"4"_s
        << QStringList{u"Level=4"_s, u"Level=9"_s};
    QTest::newRow("deleting the first of two equal names")
        << QStringList{u"Level=0"_s, u"Level=9"_s} << u"LEVEL"_s << QString()
        << QStringList{u"Level=9"_s};
    QTest::newRow("line without = is never found")
        << QStringList{u"abc"_s} << u"abc"_s << u"1"_s << QStringList{u"abc"_s, u"abc=1"_s};
    QTest::newRow("value with further = signs")
        << QStringList{u"Script=x"_s} << u"Script"_s << u"a=b"_s << QStringList{u"Script=a=b"_s};
    QTest::newRow("shared template line replaced by an owned one")
        << QStringList{u"Category=Teg"_s, u"Level=0"_s} << u"Level"_s << u"17"_s
        << QStringList{u"Category=Teg"_s, u"Level=17"_s};
}

template <typename List>
void TestStringList::checkSetValues()
{
    QFETCH(QStringList, before);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QStringList, after);
    List list = listOf<List>(before);
    list.SetValues(name, value);
    QCOMPARE(linesOf(list), after);
}

template <typename List>
void TestStringList::checkReads()
{
    // Names longer than the blocks a stored line is compared in, Russian (Windows-1251) and not.
    const QString longName = QString(3000, u'я');
    const QString longWideName = QString(3000, u'Ω');
    const List list = listOf<List>({u"Script=a=b"_s, u"abc"_s, u"Comment="_s, u"category=Bus"_s,
                                    u"=orphan"_s, u"Level=1"_s, u"Level=2"_s, u"a=b=c"_s,
                                    longName + u"=1"_s, longWideName + u"=2"_s});
    QCOMPARE(list.Values(u"Script"), u"a=b"_s);
    QCOMPARE(list.Names(0), u"Script"_s);
    QCOMPARE(list.Names(1), QString());
    QCOMPARE(list.IndexOfName(u"abc"), -1);
    QCOMPARE(list.Values(u"Comment"), QString());
    QCOMPARE(list.IndexOfName(u"Comment"), 2);
    QCOMPARE(list.Values(u"CATEGORY"), u"Bus"_s);
    QCOMPARE(list.Names(4), QString());
    QCOMPARE(list.IndexOfName(u""), 4); // a line starting with "=" has the empty name
    QCOMPARE(list.Values(u"Level"), u"1"_s);
    QCOMPARE(list.Values(u"Missing"), QString());
    QCOMPARE(list.IndexOfName(u"Level=1"), -1);
    QCOMPARE(list.IndexOfName(u"a=b"), -1); // the line's name is "a"
    QCOMPARE(list.IndexOfName(u"A"), 7);
    QCOMPARE(list.Values(longName), u"1"_s);
    QCOMPARE(list.Values(longName.chopped(1) + u'Я'), u"1"_s);
    QCOMPARE(list.IndexOfName(longName.chopped(1) + u'ю'), -1);
    QCOMPARE(list.Values(longWideName.chopped(1) + u'ω'), u"2"_s);
}

void TestStringList::indexOutOfBounds_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("minus one") << -1;
    QTest::newRow("count") << 2;
    QTest::newRow("far above") << 1000;
}

template <typename List>
void TestStringList::checkBounds()
{
    QFETCH(int, index);
    List list = listOf<List>({u"a=1"_s, u"b=2"_s});
    const QString expected = u"List index out of bounds (%1)"_s.arg(index);
    for (const auto &attempt : std::initializer_list<std::function<void()>>{
             [&] { (void)list.Strings(index); },
             [&] { list.SetStrings(index, u"x"_s); },
             [&] { (void)list.Names(index); }}) {
        const auto error = expectThrow<ListIndexError>(attempt);
        QVERIFY2(error, "no exception");
        QCOMPARE(error->message(), expected);
    }
    QCOMPARE(linesOf(list), (QStringList{u"a=1"_s, u"b=2"_s}));
}

template <typename List>
void TestStringList::checkAdd()
{
    List list;
    QCOMPARE(list.Add(u"a"_s), 0);
    QCOMPARE(list.Add(u"Category=Teg"_s), 1);
    QCOMPARE(list.Count(), 2);
    list.SetStrings(0, u"b=1"_s);
    QCOMPARE(linesOf(list), (QStringList{u"b=1"_s, u"Category=Teg"_s}));
    list.Clear();
    QCOMPARE(list.Count(), 0);
}

// Replacing owned lines by shared ones and back must never mix up which text a slot holds.
void TestStringList::propertyListSharesWellKnownLinesTransparently()
{
    PropertyList list;
    list.AddShared(SharedLines::instance().idOf(u"Category=Teg"));
    list.Add(u"NameInTree=Pump"_s);
    list.Add(u"Comment=own"_s);
    list.SetValues(u"Comment", u"Level=0"_s);  // still owned: "Comment=Level=0"
    list.SetValues(u"NameInTree", u"x"_s);
    list.SetStrings(0, u"Level=4"_s);           // shared line over a shared one
    list.SetStrings(1, u"Access=ReadOnly"_s);   // shared line over an owned one
    list.SetStrings(1, u"Mine=1"_s);            // owned again
    list.SetValues(u"Comment", QString());
    list.Add(u"Tail=2"_s);
    QCOMPARE(linesOf(list), (QStringList{u"Level=4"_s, u"Mine=1"_s, u"Tail=2"_s}));
}

// Lines written over and over, replaced by shared ones or removed, must not pile up freed
// owned entries: the list keeps to the size of its lines, and every line stays right.
void TestStringList::propertyListReusesFreedEntries()
{
    PropertyList list;
    for (int round = 0; round < 10000; ++round) {
        const QString own = u"Comment=round %1"_s.arg(round);
        const qsizetype last = list.Add(own);     // owned
        list.SetValues(u"Comment", u"Level=4"_s); // owned again: "Comment=Level=4"
        list.SetStrings(last, u"Level=4"_s);      // a shared line over the owned one
        list.SetStrings(last, own);               // owned over shared
        list.SetValues(u"Comment", QString());    // removed
        list.Add(u"Name=%1"_s.arg(round % 3));
        if (list.Count() > 2)
            list.SetValues(u"Name", QString());   // the first Name line goes
    }
    QCOMPARE(linesOf(list), (QStringList{u"Name=2"_s, u"Name=0"_s})); // rounds 9998 and 9999
    // Two short lines: the slots and two entries, never the text of 10 000 rounds.
    QVERIFY2(list.allocatedBytes() <= 256, qPrintable(QString::number(list.allocatedBytes())));
}

// Owned text past what 2-byte slots reach (128 KB) widens the slots; a squeeze after the long
// lines are gone narrows them again. Lines of every form must survive both ways: shared,
// Windows-1251 (Russian), and UTF-16 (characters the code page lacks), the long lines in both
// forms as well.
void TestStringList::propertyListOutgrowsNarrowSlots()
{
    const QString longValues[] = {QString(40000, u'x'), QString(40000, u'✓')};
    const QStringList shortLines = {u"Category=Teg"_s, u"Comment=Насос"_s, u"Name=✓ 😀"_s};
    PropertyList list;
    QStringList expected;
    for (int round = 0; round < 4; ++round) {
        for (const QString &line : shortLines) {
            list.Add(line);
            expected.append(line);
        }
        list.Add(u"Long%1="_s.arg(round) + longValues[round % 2]);
        expected.append(u"Long%1="_s.arg(round) + longValues[round % 2]);
    }
    list.SetValues(u"Name", u"Ω"_s); // written over in place
    expected[2] = u"Name=Ω"_s;
    QCOMPARE(linesOf(list), expected);
    QVERIFY(list.allocatedBytes() > 4 * 40000);

    for (int round = 0; round < 4; ++round)
        list.SetValues(u"Long%1"_s.arg(round), QString());
    expected.removeIf([](const QString &line) { return line.startsWith(u"Long"); });
    list.squeeze();
    QCOMPARE(linesOf(list), expected);
    QVERIFY2(list.allocatedBytes() < 1024, qPrintable(QString::number(list.allocatedBytes())));
    QCOMPARE(list.sharedIdAt(0), qint32(SharedLines::instance().idOf(u"Category=Teg")));
    QCOMPARE(list.sharedIdAt(1), -1);
}

// A PropertyName looks lines up by a number instead of the text; the result must be the
// text's: any letter case, names the pool has and has not, a list's own lines, a name with a
// character outside ASCII (compared as text), the empty name. SetShared must leave what
// SetValues leaves.
void TestStringList::preparedNameActsLikeItsText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("pool name") << u"Level"_s << u"4"_s;
    QTest::newRow("pool name in capitals") << u"LEVEL"_s << u"3"_s;
    QTest::newRow("pool name, value not in the pool") << u"Level"_s << u"17"_s;
    QTest::newRow("a list's own line first") << u"Comment"_s << u"Насос"_s;
    QTest::newRow("name the pool lacks") << u"Mine"_s << u"1"_s;
    QTest::newRow("name outside ASCII") << u"Имя"_s << u"x"_s;
    QTest::newRow("empty name") << QString() << u"orphan"_s;
    QTest::newRow("name not in the list") << u"Access"_s << u"ReadOnly"_s;
}

void TestStringList::preparedNameActsLikeItsText()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    const QStringList lines = {u"Category=Teg"_s, u"comment=own"_s, u"=x"_s, u"Level=0"_s,
                               u"Mine=2"_s, u"имя=y"_s, u"Level=9"_s};
    PropertyList byText = listOf<PropertyList>(lines);
    PropertyList byName = byText;
    const PropertyName prepared(name);
    QCOMPARE(byName.IndexOfName(prepared), byText.IndexOfName(name));

    byText.SetValues(name, value);
    const qint32 shared = SharedLines::instance().find(name + u'=' + value);
    if (shared >= 0)
        byName.SetShared(prepared, PropertyList::SharedLineId(shared));
    else
        byName.SetValues(prepared, value);
    QCOMPARE(linesOf(byName), linesOf(byText));
}

// A line given as its Windows-1251 bytes must be stored as Add stores its decoded text: the
// same line read back, in the same compact form (bytes where they are exact), and found by
// name and copied as any other. Rows: the ends of the byte ranges that stand for themselves
// (0x20, 0x7F, 0x80, 0x97, 0x99, 0xFF), Russian letters, an empty name or value, and the
// longest line the encoder's buffer takes.
void TestStringList::ownedCp1251LineActsLikeItsText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ASCII") << QByteArray("Address=4096");
    QTest::newRow("Russian letters") << QByteArray("Comment=\xcd\xe0\xf1\xee\xf1");
    QTest::newRow("range ends") << QByteArray("Name= \x7f\x80\x97\x99\xff");
    QTest::newRow("empty value") << QByteArray("Comment=");
    QTest::newRow("empty name") << QByteArray("=orphan");
    QTest::newRow("longest buffered")
        << (QByteArray("Comment=")
            + QByteArray(CompactText::Encoder::kLargestBufferedText - 8, '\xe9'));
}

void TestStringList::ownedCp1251LineActsLikeItsText()
{
    QFETCH(QByteArray, bytes);
    const QString text = Cp1251::decode(bytes);
    const QStringList before = {u"Category=Teg"_s, u"NameInTree=Pump"_s};
    PropertyList byText = listOf<PropertyList>(before);
    PropertyList byBytes = byText;
    byText.Add(text);
    byBytes.AddOwnedCp1251(bytes);

    QCOMPARE(linesOf(byBytes), linesOf(byText));
    QCOMPARE(byBytes.sharedIdAt(2), -1);
    QCOMPARE(byBytes.lineAt(2).isCp1251(), byText.lineAt(2).isCp1251());
    const QString name = text.left(text.indexOf(u'='));
    QCOMPARE(byBytes.IndexOfName(name), byText.IndexOfName(name));
    QCOMPARE(linesOf(PropertyList(byBytes)), linesOf(byText));
}

QTEST_GUILESS_MAIN(TestStringList)
#include "tst_stringlist.moc"
