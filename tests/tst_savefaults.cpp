// Saves that fail part of the way and opens of files that are not there: a failed save leaves
// the target as it was and no temporary file beside it; a failed open leaves the tree as it
// was. A full disk is simulated with a file-size limit on a map2qcf process (SIGXFSZ ignored,
// so the write fails with EFBIG instead of killing the process). No test here writes to a
// device node: the tests run as root, and a rename over one would replace it.
#include "TestSupport.h"
#include "export/ConfigWriter.h"
#include "import/MapImport.h"
#include "model/ConfigTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A map of groups x tags variables; its document is about 2.2 KB per tag.
QByteArray mapOf(int groups, int tags)
{
    QByteArray map = "Baudrate=9600\r\nAddress=3\r\nPeriod=100\r\n";
    for (int g = 1; g <= groups; ++g) {
        map += "[Request" + QByteArray::number(g) + "]\r\nDirection=read\r\nType=reg\r\n";
        for (int t = 1; t <= tags; ++t) {
            map += "var_" + QByteArray::number(t) + '=' + QByteArray::number(t, 16) + "#int#T"
                   + QByteArray::number(g * 1000 + t) + "#comment\r\n";
        }
    }
    return map;
}

// Runs map2qcf -o output map with the size of every file it writes limited to fileLimit
// bytes (no limit when fileLimit is 0).
CommandRun convertLimited(const QString &map, const QString &output, qint64 fileLimit)
{
    return runMap2qcf({u"-o"_s, output, map}, {}, [fileLimit] {
        std::signal(SIGXFSZ, SIG_IGN); // stays ignored across exec
        if (fileLimit > 0) {
            const rlimit limit{rlim_t(fileLimit), rlim_t(fileLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
    });
}

// Every node text and property line, in tree order.
QStringList snapshot(const ConfigTree &tree)
{
    QStringList lines;
    for (qsizetype i = 0; i < tree.Count(); ++i) {
        const ConfigNode *node = tree.GetNodeFromIndex(i);
        lines.append(u"node "_s + node->Text);
        lines.append(linesOf(node->Data));
    }
    return lines;
}

} // namespace

class TestSaveFaults : public QObject
{
    Q_OBJECT

private slots:
    void failedSaveKeepsTarget_data();
    void failedSaveKeepsTarget();
    void limitAboveDocumentSaves();
    void failedOpenKeepsTree_data();
    void failedOpenKeepsTree();
};

void TestSaveFaults::failedSaveKeepsTarget_data()
{
    QTest::addColumn<qint64>("fileLimit");
    QTest::addColumn<QString>("target"); // relative to the work folder
    QTest::addColumn<QByteArray>("oldTarget"); // empty: no file there before
    QTest::addColumn<int>("systemError"); // the reason the message must give

    const QByteArray old = "<?xml version=\"1.0\"?>\r\n<Root>old</Root>\r\n";
    // The document is about 2.2 MB and is written in chunks of 256 KB.
    const QString out = u"out.qcf"_s;
    QTest::newRow("disk full at the first chunk, target exists")
        << qint64(1024) << out << old << EFBIG;
    QTest::newRow("disk full after several chunks, target exists")
        << qint64(700 * 1024) << out << old << EFBIG;
    QTest::newRow("disk full in the last chunk, target exists")
        << qint64(2200 * 1024) << out << old << EFBIG;
    QTest::newRow("disk full midway, no target yet")
        << qint64(64 * 1024) << out << QByteArray() << EFBIG;
    QTest::newRow("folder does not exist")
        << qint64(0) << u"missing/out.qcf"_s << QByteArray() << ENOENT;
}

void TestSaveFaults::failedSaveKeepsTarget()
{
    QFETCH(qint64, fileLimit);
    QFETCH(QString, target);
    QFETCH(QByteArray, oldTarget);
    QFETCH(int, systemError);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString map = dir.filePath(u"big.map"_s);
    const QString output = dir.filePath(target);
    writeFileBytes(map, mapOf(10, 100));
    if (!oldTarget.isEmpty())
        writeFileBytes(output, oldTarget);
    const QStringList before = QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);

    const CommandRun run = convertLimited(map, output, fileLimit);

    QCOMPARE(run.exitCode, 1);
    const QString reason = QString::fromLocal8Bit(std::strerror(systemError));
    const QString cannotWrite = u"Не удаётся записать файл \""_s + output + u"\": "_s;
    QCOMPARE(run.err, map + u": "_s + cannotWrite + reason + u'\n');
    QCOMPARE(QFile::exists(output), !oldTarget.isEmpty());
    QCOMPARE(fileBytes(output), oldTarget);
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
}

// The same process set-up with a limit the document fits under converts normally, so the
// failures above come from the limit and not from the set-up.
void TestSaveFaults::limitAboveDocumentSaves()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString map = dir.filePath(u"big.map"_s);
    const QString output = dir.filePath(u"out.qcf"_s);
    writeFileBytes(map, mapOf(10, 100));
    const CommandRun run = convertLimited(map, output, 64 << 20);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));

    ConfigTree tree;
    LoadMapFile(map, tree);
    const QString reference = dir.filePath(u"reference.qcf"_s);
    SaveConfigDocument(tree, reference);
    QVERIFY(fileBytes(output).size() > 2200 * 1024); // above every limit that fails
    QCOMPARE(fileBytes(output), fileBytes(reference));
}

void TestSaveFaults::failedOpenKeepsTree_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("missing file") << u"missing"_s;
    QTest::newRow("folder") << u"folder"_s;
    QTest::newRow("link whose file has disappeared") << u"dangling link"_s;
}

void TestSaveFaults::failedOpenKeepsTree()
{
    QFETCH(QString, fault);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"chosen.map"_s);
    if (fault == u"folder") {
        QVERIFY(QDir().mkdir(path));
    } else if (fault == u"dangling link") {
        QVERIFY(QFile::link(dir.filePath(u"gone.map"_s), path));
    }

    ConfigTree tree;
    LoadMapFile(examplePath(u"worked.map"_s), tree);
    const QStringList before = snapshot(tree);
    QVERIFY(before.size() > 100);

    const auto error = expectThrow<FileError>([&] { LoadMapFile(path, tree); });
    QVERIFY2(error, "the open did not fail");
    QVERIFY2(error->message().contains(path), qPrintable(error->message()));
    QCOMPARE(snapshot(tree), before);
    QCOMPARE(tree.updateDepth(), 0);
    QVERIFY(tree.ReadOnly());
}

QTEST_GUILESS_MAIN(TestSaveFaults)
#include "tst_savefaults.moc"
