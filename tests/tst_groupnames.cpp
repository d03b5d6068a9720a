// The set of a group's tag names (import/GroupNames.h) against a plain set of strings: a name
// entered in the current group is found, one of an earlier group is not, whatever the table
// has been through (growth, probe chains that collide or wrap round its end, many groups).
#include "import/GroupNames.h"
#include "model/ConfigTree.h"
#include "model/PropertyList.h"

#include <QSet>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// How a row's names are hashed: as the conversion does, all onto one place (every lookup walks
// one chain), or onto the table's last place (the chain wraps round to its first).
enum class Hashing { Real, AllEqual, LastPlace };

size_t hashFor(const QString &name, Hashing hashing)
{
    switch (hashing) {
    case Hashing::Real: return GroupNames::hashOf(name);
    case Hashing::AllEqual: return 7;
    case Hashing::LastPlace: return 15; // the first table has 16 places
    }
    return 0;
}

// Names "n0" .. "n<count-1>".
QStringList numbered(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(u"n"_s + QString::number(i));
    return names;
}

} // namespace

Q_DECLARE_METATYPE(Hashing)

class TestGroupNames : public QObject
{
    Q_OBJECT

private slots:
    void findsTheCurrentGroupsNamesOnly_data();
    void findsTheCurrentGroupsNamesOnly();
};

void TestGroupNames::findsTheCurrentGroupsNamesOnly_data()
{
    QTest::addColumn<QStringList>("names"); // "|" starts the next group
    QTest::addColumn<Hashing>("hashing");

    QTest::newRow("a repeated name") << QStringList{u"a"_s, u"b"_s, u"a"_s, u"c"_s}
                                     << Hashing::Real;
    QTest::newRow("names of the last group are free again")
        << QStringList{u"a"_s, u"b"_s, u"|"_s, u"b"_s, u"a"_s, u"c"_s, u"|"_s, u"c"_s}
        << Hashing::Real;
    QTest::newRow("past the first table's size") << numbered(40) + numbered(40) << Hashing::Real;
    QTest::newRow("growth after groups that filled the table")
        << numbered(12) + QStringList{u"|"_s} + numbered(5) + QStringList{u"|"_s} + numbered(60)
        << Hashing::Real;
    QTest::newRow("every name on one place")
        << QStringList{u"a"_s, u"b"_s, u"c"_s, u"b"_s, u"|"_s, u"c"_s, u"a"_s, u"c"_s}
        << Hashing::AllEqual;
    QTest::newRow("one place, past the first table's size")
        << numbered(20) + QStringList{u"|"_s} + numbered(20) << Hashing::AllEqual;
    QTest::newRow("the chain wraps round the table's end")
        << QStringList{u"x"_s, u"y"_s, u"z"_s, u"y"_s, u"|"_s, u"z"_s, u"z"_s} << Hashing::LastPlace;
    // Node texts are kept in Windows-1251 where they can be, else in UTF-16.
    QTest::newRow("Russian, letter case and characters outside the code page")
        << QStringList{u"Насос"_s, u"насос"_s, u"Насос 😀"_s, u"Насос"_s, u"Насос 😀"_s}
        << Hashing::Real;
    QTest::newRow("names that are prefixes of each other")
        << QStringList{u"A"_s, u"A_(S1)"_s, u"AB"_s, u"A_(S1)"_s, u""_s, u""_s} << Hashing::Real;
}

// Enters the names as the conversion does (a name is entered unless the group has it) and
// asks for each before it is entered.
void TestGroupNames::findsTheCurrentGroupsNamesOnly()
{
    QFETCH(QStringList, names);
    QFETCH(Hashing, hashing);

    ConfigTree tree;
    GroupNames set;
    QSet<QString> group;
    QStringList earlier; // names of earlier groups, none in the set
    for (const QString &name : std::as_const(names)) {
        if (name == u"|") {
            set.clear();
            earlier += group.values();
            group.clear();
            continue;
        }
        const size_t hash = hashFor(name, hashing);
        QCOMPARE(set.contains(name, hash), group.contains(name));
        if (!group.contains(name)) {
            set.insert(hash, tree.AddChildObject(nullptr, name, PropertyList()));
            group.insert(name);
        }
    }
    for (const QString &name : std::as_const(earlier))
        QCOMPARE(set.contains(name, hashFor(name, hashing)), group.contains(name));
}

QTEST_GUILESS_MAIN(TestGroupNames)
#include "tst_groupnames.moc"
