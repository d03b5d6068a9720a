// Files at either end that are not plain maps and configurations: a save aimed at a FIFO, a
// device node, a socket or a symbolic link, and maps too large to read (a regular file, the
// standard input redirected from a file or fed by a pipe). Every node is made inside the
// test's own folder; nothing here aims at /dev. The oversize maps are sparse files: they
// take no room on the disk.
#include "LineFiles.h"
#include "SpecialFiles.h"
#include "TestSupport.h"
#include "export/ConfigWriter.h"
#include "import/MapImport.h"
#include "io/TextFile.h"
#include "model/ConfigTree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kMap = examplePath(u"worked.map"_s);
const QString kExpected = examplePath(u"worked.expected.qcf"_s);

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QString err;
};

Run finished(QProcess &process)
{
    Run run;
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

Run runCommand(const QStringList &arguments, const QString &standardInput = {})
{
    QProcess process;
    process.setStandardInputFile(standardInput.isEmpty() ? QProcess::nullDevice() : standardInput);
    process.start(QString::fromUtf8(TestPaths::cliPath), arguments);
    return finished(process);
}

#ifdef Q_OS_UNIX // the special files below are made with POSIX calls
// Saves the example map's configuration into target, through the core or as the command
// does it (without its notes); gives the failure's text, empty when the save succeeded.
QString saveExample(const QString &target, bool viaCommand)
{
    if (viaCommand) {
        const Run run = runCommand({u"-q"_s, u"-o"_s, target, kMap});
        if (run.exitCode == 0)
            return run.err;
        return run.err.startsWith(kMap + u": "_s) ? run.err.mid(kMap.size() + 2).chopped(1)
                                                   : run.err;
    }
    ConfigTree tree;
    LoadMapFile(kMap, tree);
    try {
        SaveConfigDocument(tree, target);
    } catch (const Error &error) {
        return error.message();
    }
    return {};
}

QStringList entries(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden
                                      | QDir::NoDotAndDotDot);
}
#endif

// A sparse file of the given size that starts with a small, valid map; the rest reads as NUL
// bytes, which would end the text.
void writeSparseMap(const QString &path, qint64 size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write("[Request1]\r\nvar_1=1#int#A\r\n") > 0);
    QVERIFY(file.resize(size));
}

QString tooLarge(const QString &shown)
{
    return u"Не удаётся открыть файл \"%1\": файл больше 1 ГиБ"_s.arg(shown);
}

} // namespace

class TestSpecialFiles : public QObject
{
    Q_OBJECT

private slots:
    void saveKeepsWhatTheTargetIs_data();
    void saveKeepsWhatTheTargetIs();
    void loadRefusesOversizeMap_data();
    void loadRefusesOversizeMap();
    void readStopsAtTheLimit_data();
    void readStopsAtTheLimit();
    void commandRefusesOversizeMap_data();
    void commandRefusesOversizeMap();
    void commandGoesOnPastAFifoWhoseReaderLeaves();
};

// target: what stands at the path before the save. failure: the system's reason the save
// must give, empty when it succeeds.
void TestSpecialFiles::saveKeepsWhatTheTargetIs_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("viaCommand");
    QTest::addColumn<int>("failure");

    for (const bool viaCommand : {false, true}) {
        const char *via = viaCommand ? "command" : "core";
        QTest::addRow("%s: FIFO", via) << u"fifo"_s << viaCommand << 0;
        QTest::addRow("%s: link to a FIFO", via) << u"link to fifo"_s << viaCommand << 0;
        QTest::addRow("%s: link to a regular file", via) << u"link to file"_s << viaCommand << 0;
        QTest::addRow("%s: device that takes everything", via)
            << u"null device"_s << viaCommand << 0;
        QTest::addRow("%s: device that is always full", via)
            << u"full device"_s << viaCommand << ENOSPC;
        QTest::addRow("%s: socket", via) << u"socket"_s << viaCommand << ENXIO;
    }
}

// A rename over a node that is not a regular file would replace it by a regular file (and,
// run as root, could replace a system device); such a target is written in place instead.
void TestSpecialFiles::saveKeepsWhatTheTargetIs()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, target);
    QFETCH(bool, viaCommand);
    QFETCH(int, failure);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"out.qcf"_s);
    const QString fileBehindLink = dir.filePath(u"real.qcf"_s);
    QString fifo;
    std::optional<BoundSocket> socket;
    if (target == u"fifo") {
        fifo = path;
        QVERIFY(makeFifo(fifo));
    } else if (target == u"link to fifo") {
        fifo = dir.filePath(u"pipe"_s);
        QVERIFY(makeFifo(fifo));
        QVERIFY(QFile::link(fifo, path));
    } else if (target == u"link to file") {
        writeFileBytes(fileBehindLink, "old");
        QVERIFY(QFile::link(fileBehindLink, path));
    } else if (target == u"socket") {
        socket.emplace(path);
        QVERIFY(socket->isBound());
    } else if (!makeCharacterDevice(path, 1, target == u"null device" ? 3 : 7)) {
        QSKIP("device nodes cannot be made or opened here");
    }
    const QString kindBefore = fileKind(path);
    const QStringList before = entries(dir);

    std::optional<FifoReader> reader;
    if (!fifo.isEmpty())
        reader.emplace(fifo);
    const QString message = saveExample(path, viaCommand);
    const QByteArray received = reader ? reader->finish() : QByteArray();

    if (failure == 0) {
        QVERIFY2(message.isEmpty(), qPrintable(message));
    } else {
        QCOMPARE(message, u"Не удаётся записать файл \"%1\": %2"_s.arg(
                              path, QString::fromLocal8Bit(std::strerror(failure))));
    }
    QCOMPARE(fileKind(path), kindBefore);
    QCOMPARE(entries(dir), before); // no temporary file left beside it
    const QByteArray expected = fileBytes(kExpected);
    QVERIFY(!expected.isEmpty());
    if (!fifo.isEmpty())
        QCOMPARE(received, expected);
    if (target == u"link to file")
        QCOMPARE(fileBytes(fileBehindLink), expected);
#else
    QSKIP("FIFOs, device nodes and sockets are POSIX things");
#endif
}

// A map larger than the limit is refused before anything of the tree changes. The far row
// catches a size cut to 32 bits (2^40 would pass for 0).
void TestSpecialFiles::loadRefusesOversizeMap_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("one byte over the limit") << TextFile::kMaxReadBytes + 1;
    QTest::newRow("far over the limit") << (qint64(1) << 40);
}

void TestSpecialFiles::loadRefusesOversizeMap()
{
    QFETCH(qint64, size);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"huge.map"_s);
    writeSparseMap(path, size);

    ConfigTree tree;
    LoadMapFile(kMap, tree);
    const qsizetype nodesBefore = tree.Count();
    QString message;
    try {
        LoadMapFile(path, tree);
    } catch (const FileError &error) {
        message = error.message();
    }
    QCOMPARE(message, tooLarge(path));
    QCOMPARE(tree.Count(), nodesBefore);
}

// The edges of the limit, with a limit of 1000 bytes instead of a gigabyte: a regular file
// is measured before it is read, a FIFO is counted as it is read.
void TestSpecialFiles::readStopsAtTheLimit_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("refused");

    for (const bool fifo : {false, true}) {
        const char *kind = fifo ? "FIFO" : "regular file";
        QTest::addRow("%s of exactly the limit", kind) << fifo << qint64(1000) << false;
        QTest::addRow("%s one byte over the limit", kind) << fifo << qint64(1001) << true;
    }
}

void TestSpecialFiles::readStopsAtTheLimit()
{
    QFETCH(bool, fifo);
    QFETCH(qint64, size);
    QFETCH(bool, refused);
    constexpr qint64 kLimit = 1000;

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"small.map"_s);
    const QByteArray line = QByteArray(9, 'x') + '\n';
    const QByteArray bytes = line.repeated(int(size / line.size())) + QByteArray(size % line.size(), 'y');
#ifdef Q_OS_UNIX
    std::optional<FifoWriter> writer;
#endif
    if (fifo) {
#ifdef Q_OS_UNIX
        QVERIFY(makeFifo(path));
        writer.emplace(path, bytes);
#else
        QSKIP("FIFOs are a POSIX thing");
#endif
    } else {
        writeFileBytes(path, bytes);
    }

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList lines;
    QString message;
    try {
        lines = readLines(file, path, kLimit);
    } catch (const FileError &error) {
        message = error.message();
    }
    QCOMPARE(message, refused ? u"Не удаётся открыть файл \"%1\": файл больше 1000 байт"_s.arg(path)
                              : QString());
    QCOMPARE(lines.size(), refused ? 0 : 100);
}

// How the oversize map reaches the command: its path, the standard input redirected from
// the file (its size is known before reading), or a pipe (it is not).
void TestSpecialFiles::commandRefusesOversizeMap_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("path") << u"path"_s;
    QTest::newRow("standard input from the file") << u"redirect"_s;
    QTest::newRow("standard input from a pipe") << u"pipe"_s;
}

void TestSpecialFiles::commandRefusesOversizeMap()
{
    QFETCH(QString, how);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString map = dir.filePath(u"huge.map"_s);
    const QString output = dir.filePath(u"huge.qcf"_s);
    writeSparseMap(map, TextFile::kMaxReadBytes + 1);

    Run run;
    QString shown = u"-"_s;
    if (how == u"path") {
        shown = map;
        run = runCommand({u"-o"_s, output, map});
    } else if (how == u"redirect") {
        run = runCommand({u"-o"_s, output, u"-"_s}, map);
    } else {
        const QString cat = QStandardPaths::findExecutable(u"cat"_s);
        if (cat.isEmpty())
            QSKIP("no cat to feed the pipe");
        QProcess feeder;
        QProcess command;
        feeder.setStandardOutputProcess(&command);
        feeder.start(cat, {map});
        command.start(QString::fromUtf8(TestPaths::cliPath), {u"-o"_s, output, u"-"_s});
        run = finished(command);
        feeder.waitForFinished(-1); // ended by the broken pipe once the command has gone
    }

    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, shown + u": "_s + tooLarge(shown) + u'\n');
    QCOMPARE(run.out, QByteArray());
    QVERIFY(!QFile::exists(output));
}

// A FIFO output whose reader leaves part of the way (`head -c 1` at its other end) fails that
// map with the system's reason; the process is not ended by the broken pipe, and the next map
// is converted. The document is several times what a pipe holds, so the writer is still
// writing when the reader goes.
void TestSpecialFiles::commandGoesOnPastAFifoWhoseReaderLeaves()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray map = "[Request1]\r\nDirection=read\r\nType=reg\r\n";
    for (int i = 1; i <= 200; ++i)
        map += "var_" + QByteArray::number(i) + '=' + QByteArray::number(i) + "#int#T"
               + QByteArray::number(i) + "\r\n";
    writeFileBytes(dir.filePath(u"big.map"_s), map);
    QVERIFY(QFile::copy(kMap, dir.filePath(u"worked.map"_s)));
    QVERIFY(makeFifo(dir.filePath(u"big.qcf"_s)));

    FifoReader reader(dir.filePath(u"big.qcf"_s), FifoReader::Stay::ForOneRead);
    const CommandRun run = runMap2qcf({u"-q"_s, u"big.map"_s, u"worked.map"_s}, dir.path(),
                                      [] { std::signal(SIGPIPE, SIG_DFL); });
    QVERIFY(!reader.finish().isEmpty());

    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, u"big.map: Не удаётся записать файл \"big.qcf\": "_s
                          + QString::fromLocal8Bit(std::strerror(EPIPE)) + u'\n');
    QCOMPARE(run.out, u"worked.map: конфигурация записана в worked.qcf\n"_s);
    QCOMPARE(fileBytes(dir.filePath(u"worked.qcf"_s)), fileBytes(kExpected));
    QCOMPARE(fileKind(dir.filePath(u"big.qcf"_s)), u"fifo"_s);
#else
    QSKIP("FIFOs are a POSIX thing");
#endif
}

QTEST_GUILESS_MAIN(TestSpecialFiles)
#include "tst_specialfiles.moc"
