// The stamp line that replaces the server's RZ1 line on its way into the document.
#include "ConfigTreeFixture.h"
#include "export/ConfigWriter.h"
#include "export/SaveFixups.h"
#include "model/Encoders.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The Property lines of a document, without the Element and Root lines.
QStringList propertyLines(const ConfigTree &tree)
{
    QStringList lines;
    const StringList document = BuildConfigDocument(tree);
    for (const QString &line : document.lines()) {
        if (line.contains(u"<Property"))
            lines.append(line);
    }
    return lines;
}

} // namespace

class TestSaveFixups : public QObject
{
    Q_OBJECT

private slots:
    void stampReplacesServersRz1();
    void rz1OfOtherNodesStays();
    void busCategoryBeforeRz1LowersTheFlag();
    void serverWithoutRz1CarriesTheFlagIntoItsChildren();
    void longerNameStartingWithRz1IsReplacedFirst();
    void twoServersGetEqualStamps();
    void listFormMatchesStreamedForm();
};

void TestSaveFixups::stampReplacesServersRz1()
{
    ConfigTree tree;
    ConfigNode *server = addNode(tree, nullptr, u"Сервер"_s,
                                 {u"Category=Main"_s, u"RZ1=template form"_s, u"RZ2=false"_s});
    addNode(tree, server, u"COM1"_s, {u"Category=Bus"_s, u"RZ01=false"_s});
    // The stamp of a tree with the texts "Сервер" and "COM1", worked out by hand:
    // 6461 + 67 + 79 + 77 + 49 = 6733.
    QCOMPARE(Encoders::TreeChecksum(tree), u"6733{:}"_s);
    const QString stamp = Encoders::EncodePadded(QByteArrayView("6733{:}:::EMPTYLOCKS:::"));
    QCOMPARE(propertyLines(tree),
             (QStringList{propertyLine(1, u"Main"_s, u"Category"_s),
                          u"\t<Property value = \""_s + stamp + u"\" name = \"RZ1\"  />"_s,
                          propertyLine(1, u"false"_s, u"RZ2"_s), propertyLine(2, u"Bus"_s, u"Category"_s),
                          propertyLine(2, u"false"_s, u"RZ01"_s)}));
    // The tree keeps its own RZ1 value.
    QCOMPARE(server->Data.Values(u"RZ1"), u"template form"_s);
}

void TestSaveFixups::rz1OfOtherNodesStays()
{
    ConfigTree tree;
    addNode(tree, nullptr, u"g"_s, {u"Category=Group"_s, u"RZ1=keep"_s});
    QCOMPARE(propertyLines(tree).at(1), propertyLine(1, u"keep"_s, u"RZ1"_s));
}

void TestSaveFixups::busCategoryBeforeRz1LowersTheFlag()
{
    ConfigTree tree;
    addNode(tree, nullptr, u"s"_s, {u"Category=Main"_s, u"X=Bus"_s, u"RZ1=keep"_s});
    ConfigNode *odd = addNode(tree, nullptr, u"s2"_s, {u"Category=Main"_s});
    addNode(tree, odd, u"b"_s, {u"Category=Bus"_s, u"RZ1=keep too"_s});
    const QStringList lines = propertyLines(tree);
    QCOMPARE(lines.at(2), SaveFixups::stampLine(Encoders::ConfigStamp(tree)));
    QCOMPARE(lines.at(4), propertyLine(2, u"Bus"_s, u"Category"_s));
    QCOMPARE(lines.at(5), propertyLine(2, u"keep too"_s, u"RZ1"_s));
}

void TestSaveFixups::serverWithoutRz1CarriesTheFlagIntoItsChildren()
{
    ConfigTree tree;
    ConfigNode *server = addNode(tree, nullptr, u"s"_s, {u"Category=Main"_s});
    addNode(tree, server, u"g"_s, {u"Category=Group"_s, u"RZ1=replaced"_s, u"RZ1=stays"_s});
    const QStringList lines = propertyLines(tree);
    QCOMPARE(lines.at(2), SaveFixups::stampLine(Encoders::ConfigStamp(tree)));
    QCOMPARE(lines.at(3), propertyLine(2, u"stays"_s, u"RZ1"_s));
}

void TestSaveFixups::longerNameStartingWithRz1IsReplacedFirst()
{
    ConfigTree tree;
    addNode(tree, nullptr, u"s"_s, {u"Category=Main"_s, u"RZ10=x"_s, u"RZ1=y"_s});
    const QStringList lines = propertyLines(tree);
    QCOMPARE(lines.at(1), SaveFixups::stampLine(Encoders::ConfigStamp(tree)));
    QCOMPARE(lines.at(2), propertyLine(1, u"y"_s, u"RZ1"_s));
}

void TestSaveFixups::twoServersGetEqualStamps()
{
    ConfigTree tree;
    addNode(tree, nullptr, u"a"_s, {u"Category=Main"_s, u"RZ1=1"_s});
    addNode(tree, nullptr, u"b"_s, {u"Category=Main"_s, u"RZ1=2"_s});
    const QStringList lines = propertyLines(tree);
    const QString stampLine = SaveFixups::stampLine(Encoders::ConfigStamp(tree));
    QCOMPARE(lines.at(1), stampLine);
    QCOMPARE(lines.at(3), stampLine);
}

void TestSaveFixups::listFormMatchesStreamedForm()
{
    ConfigTree tree;
    addNode(tree, nullptr, u"s"_s, {u"Category=Main"_s, u"RZ1=x"_s});
    StringList raw({propertyLine(1, u"Main"_s, u"Category"_s), propertyLine(1, u"x"_s, u"RZ1"_s)});
    ApplySaveFixups(tree, raw);
    QCOMPARE(raw.lines(), propertyLines(tree));
}

QTEST_GUILESS_MAIN(TestSaveFixups)
#include "tst_savefixups.moc"
