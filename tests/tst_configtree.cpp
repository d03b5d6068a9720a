// The configuration tree: adding, pre-order indices, siblings, brackets and ClearTree.
#include "model/ConfigTree.h"
#include "model/Errors.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Checks the tree mostly against one fixed example of eight nodes, which the tests that use it
// build afresh, so nodes added in one test cannot disturb another. The pointers the example keeps
// let a test add beside or below a known node, while the list of texts gives the expected answer
// for lookups by index. A listener that only counts calls shows when the tree announces a change.
PropertyList listWith(const QString &line)
{
    PropertyList list;
    list.Add(line);
    return list;
}

// server > bus > device > (group A > A1, A2), (group B > B1)
struct ExampleTree
{
    ConfigTree tree;
    ConfigNode *server, *bus, *device, *groupA, *groupB;
    // Parents come before their children because a call needs the pointer its parent's call
    // returned. The tags' pointers are not kept; tests reach the tags by index or through their
    // group.
    ExampleTree()
    {
        server = tree.AddChildObject(nullptr, u"server"_s, listWith(u"Category=Main"_s));
        bus = tree.AddChildObject(server, u"bus"_s, {});
        device = tree.AddChildObject(bus, u"device"_s, {});
        groupA = tree.AddChildObject(device, u"group A"_s, {});
        tree.AddChildObject(groupA, u"tag A1"_s, {});
        tree.AddChildObject(groupA, u"tag A2"_s, {});
        groupB = tree.AddChildObject(device, u"group B"_s, {});
        tree.AddChildObject(groupB, u"tag B1"_s, {});
    }
};

// A text's position here is its expected index: group B is 6, not 4, because both tags of group A
// come before it.
const QStringList kExampleOrder = {u"server"_s, u"bus"_s, u"device"_s, u"group A"_s,
                                   u"tag A1"_s, u"tag A2"_s, u"group B"_s, u"tag B1"_s};

class CountingListener : public TreeListener
{
public:
    int aboutToChange = 0;
    int changed = 0;
    void treeAboutToChange() override { ++aboutToChange; }
    void treeChanged() override { ++changed; }
};

} // namespace

class TestConfigTree : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the _data slot first and then runs the test of the same name once for each row
    // it added.
    void absoluteIndexFollowsPreOrder_data();
    void absoluteIndexFollowsPreOrder();
    void everyWalkOrderGivesTheSameNodes();
    void invalidIndexFails();
    void addObjectAppendsOnTheSiblingsLevel();
    void unanchoredAddsAreTopLevel();
    void siblingsAndChildren();
    void updateBracketsNestAndNotifyOnce();
    void clearTreeEmptiesAndKeepsReadOnly();
};

void TestConfigTree::absoluteIndexFollowsPreOrder_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    for (int i = 0; i < kExampleOrder.size(); ++i)
        QTest::addRow("%d", i) << i << kExampleOrder[i];
}

void TestConfigTree::absoluteIndexFollowsPreOrder()
{
    QFETCH(int, index);
    QFETCH(QString, text);
    ExampleTree example;
    QCOMPARE(example.tree.Count(), 8);
    QCOMPARE(example.tree.GetNodeFromIndex(index)->Text(), text);
}

// Ascending, descending, repeated and jumping lookups take different paths through the
// remembered last index; all must agree with the pre-order.
void TestConfigTree::everyWalkOrderGivesTheSameNodes()
{
    ExampleTree example;
    const QList<int> walk = {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0, 6, 2, 5, 4, 7, 3};
    for (const int i : walk)
        QCOMPARE(example.tree.GetNodeFromIndex(i)->Text(), kExampleOrder[i]);
    // The walk ended on index 3, group A itself. The new tag follows the tags at 4 and 5, so it
    // takes 6 and pushes group B to 7; a position remembered from before the add must not hide
    // that.
    example.tree.AddChildObject(example.groupA, u"tag A3"_s, {});
    QCOMPARE(example.tree.GetNodeFromIndex(6)->Text(), u"tag A3"_s);
    QCOMPARE(example.tree.GetNodeFromIndex(7)->Text(), u"group B"_s);
}

void TestConfigTree::invalidIndexFails()
{
    ExampleTree example;
    // With eight nodes the valid indices are 0 to 7, so 8 is the first one past the end.
    QVERIFY_THROWS_EXCEPTION(TreeIndexError, example.tree.GetNodeFromIndex(8));
    QVERIFY_THROWS_EXCEPTION(TreeIndexError, example.tree.GetNodeFromIndex(-1));
    ConfigTree empty;
    QVERIFY_THROWS_EXCEPTION(TreeIndexError, empty.GetNodeFromIndex(0));
}

void TestConfigTree::addObjectAppendsOnTheSiblingsLevel()
{
    ExampleTree example;
    // With a second bus already in place, adding beside the first one shows that the new node goes
    // to the end of the level (row 2), not directly after its anchor.
    ConfigNode *secondBus = example.tree.AddChildObject(example.server, u"bus 2"_s, {});
    ConfigNode *added = example.tree.AddObject(example.bus, u"bus 3"_s, {});
    QCOMPARE(added->parent(), example.server);
    QCOMPARE(secondBus->getNextSibling(), added);
    QCOMPARE(added->row(), 2);
    QCOMPARE(added->getNextSibling(), nullptr);
}

void TestConfigTree::unanchoredAddsAreTopLevel()
{
    ExampleTree example;
    ConfigNode *second = example.tree.AddChildObject(nullptr, u"second"_s, {});
    ConfigNode *third = example.tree.AddObject(nullptr, u"third"_s, {});
    ConfigNode *fourth = example.tree.AddObject(example.server, u"fourth"_s, {});
    QCOMPARE(example.server->getNextSibling(), second);
    QCOMPARE(second->getNextSibling(), third);
    QCOMPARE(third->getNextSibling(), fourth);
    QCOMPARE(fourth->parent(), nullptr);
    // The server and its descendants fill indices 0 to 7, so the next top-level node starts at 8.
    QCOMPARE(example.tree.GetNodeFromIndex(8), second);
    QCOMPARE(example.tree.topLevelCount(), 4);
}

void TestConfigTree::siblingsAndChildren()
{
    ExampleTree example;
    QCOMPARE(example.device->getFirstChild(), example.groupA);
    QCOMPARE(example.groupA->getNextSibling(), example.groupB);
    QCOMPARE(example.groupB->getNextSibling(), nullptr);
    QCOMPARE(example.groupB->getFirstChild()->getFirstChild(), nullptr);
    QCOMPARE(example.server->parent(), nullptr);
    QCOMPARE(example.server->Data.Values(u"Category"), u"Main"_s);
}

void TestConfigTree::updateBracketsNestAndNotifyOnce()
{
    ConfigTree tree;
    CountingListener listener;
    tree.setListener(&listener);
    tree.BeginUpdate();
    tree.BeginUpdate();
    tree.AddChildObject(nullptr, u"a"_s, {});
    tree.EndUpdate();
    // The inner EndUpdate only lowers the depth; the single treeChanged waits for the outermost
    // one, after both adds.
    QCOMPARE(listener.changed, 0);
    tree.AddChildObject(nullptr, u"b"_s, {});
    tree.EndUpdate();
    QCOMPARE(listener.aboutToChange, 1);
    QCOMPARE(listener.changed, 1);
    // A change outside any bracket is announced on its own.
    tree.AddChildObject(nullptr, u"c"_s, {});
    QCOMPARE(listener.changed, 2);
    QCOMPARE(tree.updateDepth(), 0);
}

void TestConfigTree::clearTreeEmptiesAndKeepsReadOnly()
{
    ConfigTree empty;
    ClearTree(empty);
    QCOMPARE(empty.Count(), 0);

    ExampleTree example;
    // The flag is set before clearing, so this shows both that it does not stop ClearTree and that
    // it outlives the nodes.
    example.tree.SetReadOnly(true);
    ClearTree(example.tree);
    QCOMPARE(example.tree.Count(), 0);
    QCOMPARE(example.tree.topLevelCount(), 0);
    QVERIFY(example.tree.ReadOnly());
    QVERIFY_THROWS_EXCEPTION(TreeIndexError, example.tree.GetNodeFromIndex(0));
}

QTEST_GUILESS_MAIN(TestConfigTree)
#include "tst_configtree.moc"
