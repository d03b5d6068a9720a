// The stamp line that replaces the server's RZ1 line on its way into the document, in both
// forms of the fix-up stage: the writer's, which reads name and value of each line, and the
// reference over a finished line list (SaveFixupsReference), which searches the lines.
#include "ConfigTreeFixture.h"
#include "TestSupport.h"
#include "export/ConfigWriter.h"
#include "export/SaveFixups.h"
#include "format/XmlEscape.h"
#include "SaveFixupsReference.h"
#include "model/Encoders.h"
#include "model/Stamp.h"

#include <QTest>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// A node of a test tree, the nodes listed in pre-order: its depth (0 for a top-level node),
// its display text and its property lines.
struct NodeLines
{
    int depth;
    QString text;
    QStringList lines;
};
using Nodes = QList<NodeLines>;

void addNodes(ConfigTree &tree, const Nodes &nodes)
{
    std::vector<ConfigNode *> lastAtDepth;
    for (const NodeLines &node : nodes) {
        ConfigNode *parent = node.depth == 0 ? nullptr : lastAtDepth[size_t(node.depth - 1)];
        lastAtDepth.resize(size_t(node.depth));
        lastAtDepth.push_back(addNode(tree, parent, node.text, node.lines));
    }
}

// Stands in an expected list for the stamp line of the tree.
const QString kStampLine = u"<the stamp line>"_s;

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

QString escaped(QStringView text)
{
    QByteArray bytes(text.size() * kMaxEscapedBytesPerUnit, Qt::Uninitialized);
    return Cp1251::decode(QByteArrayView(bytes.constData(), writeXmlEscaped(text, bytes.data())));
}

// The Property lines of the nodes as the writer composes them before the fix-ups.
QStringList unfixedPropertyLines(const Nodes &nodes)
{
    QStringList lines;
    for (const NodeLines &node : nodes) {
        for (const QString &line : node.lines) {
            const qsizetype eq = line.indexOf(u'=');
            const QString name = eq < 0 ? QString() : line.left(eq);
            const QString value = eq < 0 ? line : line.mid(eq + 1);
            lines.append(propertyLine(node.depth + 1, escaped(value), escaped(name)));
        }
    }
    return lines;
}

QStringList allLines(const ConfigTree &tree)
{
    QStringList lines;
    for (qsizetype i = 0; i < tree.Count(); ++i)
        lines += linesOf(tree.GetNodeFromIndex(i)->Data);
    return lines;
}

} // namespace

Q_DECLARE_METATYPE(Nodes)

class TestSaveFixups : public QObject
{
    Q_OBJECT

private slots:
    void stampLineReplacesTheServersRz1_data();
    void stampLineReplacesTheServersRz1();
};

void TestSaveFixups::stampLineReplacesTheServersRz1_data()
{
    QTest::addColumn<Nodes>("nodes");
    // Worked out by hand where given; the stamp is then EncodePadded of it and the marker.
    QTest::addColumn<QString>("checksum");
    // The document's Property lines, kStampLine where the stamp line of the tree stands.
    QTest::addColumn<QStringList>("expected");

    // 6461 + 67 + 79 + 77 + 49 = 6733.
    QTest::newRow("the server's RZ1, not the template's RZ2 or the bus's RZ01")
        << Nodes{{0, u"Сервер"_s, {u"Category=Main"_s, u"RZ1=template form"_s, u"RZ2=false"_s}},
                 {1, u"COM1"_s, {u"Category=Bus"_s, u"RZ01=false"_s}}}
        << u"6733{:}"_s
        << QStringList{propertyLine(1, u"Main"_s, u"Category"_s), kStampLine,
                       propertyLine(1, u"false"_s, u"RZ2"_s),
                       propertyLine(2, u"Bus"_s, u"Category"_s),
                       propertyLine(2, u"false"_s, u"RZ01"_s)};
    QTest::newRow("RZ1 of another node stays")
        << Nodes{{0, u"g"_s, {u"Category=Group"_s, u"RZ1=keep"_s}}} << QString()
        << QStringList{propertyLine(1, u"Group"_s, u"Category"_s),
                       propertyLine(1, u"keep"_s, u"RZ1"_s)};
    QTest::newRow("a bus Category line before the RZ1 line lowers the flag")
        << Nodes{{0, u"s"_s, {u"Category=Main"_s, u"X=Bus"_s, u"RZ1=keep"_s}},
                 {0, u"s2"_s, {u"Category=Main"_s}},
                 {1, u"b"_s, {u"Category=Bus"_s, u"RZ1=keep too"_s}}}
        << QString()
        << QStringList{propertyLine(1, u"Main"_s, u"Category"_s),
                       propertyLine(1, u"Bus"_s, u"X"_s), kStampLine,
                       propertyLine(1, u"Main"_s, u"Category"_s),
                       propertyLine(2, u"Bus"_s, u"Category"_s),
                       propertyLine(2, u"keep too"_s, u"RZ1"_s)};
    QTest::newRow("a server without RZ1 carries the flag into its children")
        << Nodes{{0, u"s"_s, {u"Category=Main"_s}},
                 {1, u"g"_s, {u"Category=Group"_s, u"RZ1=replaced"_s, u"RZ1=stays"_s}}}
        << QString()
        << QStringList{propertyLine(1, u"Main"_s, u"Category"_s),
                       propertyLine(2, u"Group"_s, u"Category"_s), kStampLine,
                       propertyLine(2, u"stays"_s, u"RZ1"_s)};
    QTest::newRow("a longer name starting with RZ1 is replaced first")
        << Nodes{{0, u"s"_s, {u"Category=Main"_s, u"RZ10=x"_s, u"RZ1=y"_s}}} << QString()
        << QStringList{propertyLine(1, u"Main"_s, u"Category"_s), kStampLine,
                       propertyLine(1, u"y"_s, u"RZ1"_s)};
    QTest::newRow("two servers get equal stamps")
        << Nodes{{0, u"a"_s, {u"Category=Main"_s, u"RZ1=1"_s}},
                 {0, u"b"_s, {u"Category=Main"_s, u"RZ1=2"_s}}}
        << QString()
        << QStringList{propertyLine(1, u"Main"_s, u"Category"_s), kStampLine,
                       propertyLine(1, u"Main"_s, u"Category"_s), kStampLine};
    QTest::newRow("a server of two lines")
        << Nodes{{0, u"s"_s, {u"Category=Main"_s, u"RZ1=x"_s}}} << QString()
        << QStringList{propertyLine(1, u"Main"_s, u"Category"_s), kStampLine};
    QTest::newRow("a longer name starting with Category raises the flag")
        << Nodes{{0, u"g"_s, {u"Category=Group"_s, u"Category2=Main"_s, u"RZ1=x"_s}}}
        << QString()
        << QStringList{propertyLine(1, u"Group"_s, u"Category"_s),
                       propertyLine(1, u"Main"_s, u"Category2"_s), kStampLine};
    QTest::newRow("values other than exactly Main raise nothing")
        << Nodes{{0, u"g"_s, {u"Category=Group"_s, u"Category=Mains"_s, u"Category=main"_s,
                              u"RZ1=x"_s}}}
        << QString()
        << QStringList{propertyLine(1, u"Group"_s, u"Category"_s),
                       propertyLine(1, u"Mains"_s, u"Category"_s),
                       propertyLine(1, u"main"_s, u"Category"_s),
                       propertyLine(1, u"x"_s, u"RZ1"_s)};
    QTest::newRow("a value that looks like the fragment raises nothing")
        << Nodes{{0, u"g"_s, {u"Category=Group"_s, u"Comment=Main\" name = \"Category"_s,
                              u"RZ1=x"_s}}}
        << QString()
        << QStringList{propertyLine(1, u"Group"_s, u"Category"_s),
                       propertyLine(1, u"Main&quot; name = &quot;Category"_s, u"Comment"_s),
                       propertyLine(1, u"x"_s, u"RZ1"_s)};
}

void TestSaveFixups::stampLineReplacesTheServersRz1()
{
    QFETCH(Nodes, nodes);
    QFETCH(QString, checksum);
    QFETCH(QStringList, expected);

    ConfigTree tree;
    addNodes(tree, nodes);
    QString stamp = Encoders::ConfigStamp(tree);
    if (!checksum.isEmpty()) {
        QCOMPARE(Encoders::TreeChecksum(tree), checksum);
        stamp = Encoders::EncodePadded(QByteArrayView(checksum.toLatin1() + ":::EMPTYLOCKS:::"));
    }
    expected.replaceInStrings(kStampLine, u"\t<Property value = \""_s + stamp + u"\" name = \"RZ1\"  />"_s);
    const QStringList before = allLines(tree);

    QCOMPARE(propertyLines(tree), expected);
    StringList listed(unfixedPropertyLines(nodes));
    SaveFixupsReference::apply(tree, listed);
    QCOMPARE(listed.lines(), expected);
    // The tree keeps its own lines, the server's RZ1 value among them.
    QCOMPARE(allLines(tree), before);
}

QTEST_GUILESS_MAIN(TestSaveFixups)
#include "tst_savefixups.moc"
