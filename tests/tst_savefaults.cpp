// Saves that fail part of the way and opens of files that are not there: a failed save leaves
// the target as it was and no temporary file beside it; a failed open leaves the tree as it
// was. A full disk is simulated with a file-size limit on a map2qcf process (the command
// ignores SIGXFSZ, so the write fails with EFBIG instead of killing the process); a disk that
// loses data, and a system with no thread to spare, with system calls made to fail in the
// process (FailingCalls.cpp). The owner and permissions a replaced file keeps, and saves on a
// system without /proc, are here too. Saves into device nodes and FIFOs, made in a folder of
// their own, are tst_specialfiles' business.
#include "TestSupport.h"
#include "export/ConfigWriter.h"
#include "import/MapImport.h"
#include "model/ConfigTree.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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
        if (fileLimit > 0) {
            const rlimit limit{rlim_t(fileLimit), rlim_t(fileLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
    });
}

// The document the command writes for a map, made in this process into a folder of its own.
QByteArray documentOf(const QString &map)
{
    QTemporaryDir dir;
    ConfigTree tree;
    LoadMapFile(map, tree);
    const QString path = dir.filePath(u"reference.qcf"_s);
    SaveConfigDocument(tree, path);
    return fileBytes(path);
}

// Every file of a folder with its bytes (a symbolic link as "-> target"), to compare what a
// run left on the disk with what it should have.
QMap<QString, QByteArray> folderContents(const QString &path)
{
    QMap<QString, QByteArray> contents;
    const QDir dir(path);
    for (const QFileInfo &entry : dir.entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries
                                                    | QDir::System | QDir::Hidden)) {
        contents.insert(entry.fileName(),
                        entry.isSymLink()
                            ? "-> " + QFile::encodeName(dir.relativeFilePath(entry.symLinkTarget()))
                            : fileBytes(entry.filePath()));
    }
    return contents;
}

// What a run of the fault table changes about the process before it starts.
enum class Process {
    AsItIs,
    FileLimit200K, // every file it writes is limited to 200 KB
    NoStandardInput, // started with the standard input closed
    NoStandardOutput, // ... the standard output closed
    FullStandardOutput, // the standard output is /dev/full
    OutputWithoutReader, // ... a pipe whose reader has gone (`map2qcf ... | head -1`)
    SmallAddressSpace, // address space for the program but not for a conversion
};

std::function<void()> limitAddressSpace(rlim_t bytes)
{
    return [bytes] {
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_AS, &limit);
    };
}

// The least address space (in whole MB) in which map2qcf starts and answers --version: its
// libraries and the application object, but no room to speak of for a conversion. Found by
// trying, as it depends on the libraries of this system.
rlim_t addressSpaceToStart()
{
    rlim_t fails = 1, starts = 1024; // MB
    while (starts - fails > 1) {
        const rlim_t middle = (fails + starts) / 2;
        const CommandRun run = runMap2qcf({u"--version"_s}, {}, limitAddressSpace(middle << 20));
        (run.exitCode == 0 ? starts : fails) = middle;
    }
    return starts << 20;
}

std::function<void()> childSetUp(Process process)
{
    if (process == Process::SmallAddressSpace) {
        static const rlim_t toStart = addressSpaceToStart();
        return limitAddressSpace(toStart + (1 << 20));
    }
    return [process] {
        switch (process) {
        case Process::AsItIs:
            break;
        case Process::FileLimit200K: {
            const rlimit limit{200 * 1024, 200 * 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
            break;
        }
        case Process::NoStandardInput:
            ::close(STDIN_FILENO);
            break;
        case Process::NoStandardOutput:
            ::close(STDOUT_FILENO);
            break;
        case Process::FullStandardOutput:
            ::dup2(::open("/dev/full", O_WRONLY), STDOUT_FILENO);
            break;
        case Process::OutputWithoutReader: {
            std::signal(SIGPIPE, SIG_DFL); // as a shell starts a pipeline's programs
            int ends[2];
            if (::pipe(ends) == 0) {
                ::dup2(ends[1], STDOUT_FILENO);
                ::close(ends[0]);
                ::close(ends[1]);
            }
            break;
        }
        case Process::SmallAddressSpace:
            break;
        }
    };
}

// The map every row converts (worked.map) and a second, different one (controller.map).
const QByteArray &workedMap()
{
    static const QByteArray bytes = fileBytes(examplePath(u"worked.map"_s));
    return bytes;
}
const QByteArray &controllerMap()
{
    static const QByteArray bytes = fileBytes(examplePath(u"controller.map"_s));
    return bytes;
}
const QByteArray kOldTarget = "<?xml version=\"1.0\"?>\r\n<Root>old</Root>\r\n";
// A file name of 255 bytes, the most a name may have: the new file beside it must still fit.
const QString kLongName = QString(251, u'a') + u".qcf"_s;
// In a row's files, before and after: stands for the document of worked.map.
const QByteArray kWorkedDocument = "<document of worked.map>";
const QByteArray kBigDocument = "<document of big.map>";

// Every node text and property line, in tree order.
QStringList snapshot(const ConfigTree &tree)
{
    QStringList lines;
    for (qsizetype i = 0; i < tree.Count(); ++i) {
        const ConfigNode *node = tree.GetNodeFromIndex(i);
        lines.append(u"node "_s + node->Text());
        lines.append(linesOf(node->Data));
    }
    return lines;
}


// Who a file belongs to and what may be done with it: owner, group, permission bits with the
// set-id and sticky bits.
struct Ownership
{
    uint owner = 0;
    uint group = 0;
    uint mode = 0;
    bool operator==(const Ownership &) const = default;
};

QDebug operator<<(QDebug debug, const Ownership &ownership)
{
    return debug << ownership.owner << ':' << ownership.group << " 0" << Qt::oct << ownership.mode
                 << Qt::dec;
}

Ownership ownershipOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {uint(info.st_uid), uint(info.st_gid), uint(info.st_mode & 07777)};
}

// Users and groups without an account, for files of "another user"; kOurs stands for the
// test's own user (or group).
constexpr int kOurs = -1;
constexpr int kService = 4321;
constexpr int kOtherUser = 4322;

uint idOrOurs(int id, uint ours)
{
    return id == kOurs ? ours : uint(id);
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
    void faults_data();
    void faults();
    void replacementTakesOwnerAndPermissions_data();
    void replacementTakesOwnerAndPermissions();
    void savesWithoutProc_data();
    void savesWithoutProc();
    void refusesWhatTheDiskHasNoRoomFor_data();
    void refusesWhatTheDiskHasNoRoomFor();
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

using Files = QMap<QString, QByteArray>; // name -> bytes; "-> x" a symbolic link to x

// The fault table of the command: each row sets up a folder (before), runs the command in it
// with the process changed and some system calls failing, and says what the exit code must
// be, what must stand in the error output, and what the folder must hold afterwards.
void TestSaveFaults::faults_data()
{
    QTest::addColumn<Files>("before");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("standardInput"); // a file of the folder; empty: the null device
    QTest::addColumn<int>("process"); // Process
    QTest::addColumn<QString>("failingCalls");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errorPart"); // must stand in stderr (empty: anything may)
    QTest::addColumn<Files>("after");

    const QString sync = u"Не удаётся записать файл \"out.qcf\": "_s
        + QString::fromLocal8Bit(std::strerror(EIO));
    const Files oldOutput{{u"worked.map"_s, workedMap()}, {u"out.qcf"_s, kOldTarget}};
    const QStringList toOut{u"-o"_s, u"out.qcf"_s, u"worked.map"_s};
    const int asItIs = int(Process::AsItIs);

    QTest::newRow("the new file's sync fails: the old file stays")
        << oldOutput << toOut << QString() << asItIs << u"fdatasync"_s << 1 << sync << oldOutput;
    QTest::newRow("the folder's sync fails: the file is replaced, the save fails")
        << oldOutput << toOut << QString() << asItIs << u"fsync"_s << 1 << sync
        << Files{{u"worked.map"_s, workedMap()}, {u"out.qcf"_s, kWorkedDocument}};
    QTest::newRow("no thread to write behind: saved without one")
        << Files{{u"big.map"_s, mapOf(10, 100)}} << QStringList{u"big.map"_s} << QString()
        << asItIs << u"pthread_create"_s << 0 << QString()
        << Files{{u"big.map"_s, mapOf(10, 100)}, {u"big.qcf"_s, kBigDocument}};
    // Reading the old file, converting the previous map, matching and reporting each run
    // beside the conversion where a thread can be started, and in turn where none can.
    QTest::newRow("no thread for a three-way update in place: its work done in turn")
        << Files{{u"worked.map"_s, workedMap()}, {u"out.qcf"_s, kWorkedDocument}}
        << QStringList{u"--update"_s, u"out.qcf"_s, u"--old-map"_s, u"worked.map"_s, u"-o"_s,
                       u"out.qcf"_s, u"worked.map"_s}
        << QString() << asItIs << u"pthread_create"_s << 0 << QString()
        << Files{{u"worked.map"_s, workedMap()}, {u"out.qcf"_s, kWorkedDocument},
                 {u"out.qcf.bak"_s, kWorkedDocument}};
    QTest::newRow("a file-size limit fails one map, the next is written")
        << Files{{u"big.map"_s, mapOf(10, 100)}, {u"worked.map"_s, workedMap()}}
        << QStringList{u"big.map"_s, u"worked.map"_s} << QString() << int(Process::FileLimit200K)
        << QString() << 1 << QString::fromLocal8Bit(std::strerror(EFBIG))
        << Files{{u"big.map"_s, mapOf(10, 100)}, {u"worked.map"_s, workedMap()},
                 {u"worked.qcf"_s, kWorkedDocument}};

    const Files twoMaps{{u"y.map"_s, workedMap()}, {u"y.qcf"_s, controllerMap()}};
    QTest::newRow("an output that is another map of the run")
        << twoMaps << QStringList{u"y.map"_s, u"y.qcf"_s} << QString() << asItIs << QString() << 1
        << u"y.map: Файл конфигурации \"y.qcf\" - одна из карт этого запуска"_s << twoMaps;
    QTest::newRow("two maps of the run with one output: the second is refused")
        << Files{{u"z"_s, workedMap()}, {u"z.map"_s, controllerMap()}}
        << QStringList{u"z"_s, u"z.map"_s} << QString() << asItIs << QString() << 1
        << u"z.map: Файл конфигурации \"z.qcf\" уже записан для другой карты этого запуска"_s
        << Files{{u"z"_s, workedMap()}, {u"z.map"_s, controllerMap()},
                 {u"z.qcf"_s, kWorkedDocument}};
    const Files linkedMap{{u"worked.map"_s, workedMap()}, {u"out.qcf"_s, "-> worked.map"}};
    QTest::newRow("an output that links to the map")
        << linkedMap << toOut << QString() << asItIs << QString() << 1
        << u"совпадает с файлом карты"_s << linkedMap;
    const Files fromInput{{u"s.map"_s, workedMap()}};
    QTest::newRow("the map on the standard input is the output")
        << fromInput << QStringList{u"-o"_s, u"s.map"_s, u"-"_s} << u"s.map"_s << asItIs
        << QString() << 1 << u"-: Файл конфигурации совпадает с файлом карты: \"s.map\""_s
        << fromInput;
    const Files loop{{u"worked.map"_s, workedMap()}, {u"a.qcf"_s, "-> b.qcf"},
                     {u"b.qcf"_s, "-> a.qcf"}};
    QTest::newRow("a loop of symbolic links as output: refused, the links stay")
        << loop << QStringList{u"-o"_s, u"a.qcf"_s, u"worked.map"_s} << QString() << asItIs
        << QString() << 1 << QString::fromLocal8Bit(std::strerror(ELOOP)) << loop;
    QTest::newRow("an output name of 255 bytes is replaced")
        << Files{{u"worked.map"_s, workedMap()}, {kLongName, kOldTarget}}
        << QStringList{u"-o"_s, kLongName, u"worked.map"_s} << QString() << asItIs << QString()
        << 0 << QString() << Files{{u"worked.map"_s, workedMap()}, {kLongName, kWorkedDocument}};

    const Files worked{{u"worked.map"_s, workedMap()}};
    QTest::newRow("the standard input closed")
        << worked << QStringList{u"-o"_s, u"out.qcf"_s, u"-"_s} << QString()
        << int(Process::NoStandardInput) << QString() << 1
        << u"Не удаётся открыть файл \"-\": стандартный ввод закрыт"_s << worked;
    QTest::newRow("the report into a full standard output")
        << worked << QStringList{u"--check"_s, u"worked.map"_s} << QString()
        << int(Process::FullStandardOutput) << QString() << 1
        << u"не удаётся вывести отчёт в стандартный вывод: "_s
               + QString::fromLocal8Bit(std::strerror(ENOSPC))
        << worked;
    QTest::newRow("the report into a closed standard output: the file is still written")
        << worked << QStringList{u"worked.map"_s} << QString() << int(Process::NoStandardOutput)
        << QString() << 1 << u"стандартный вывод закрыт"_s
        << Files{{u"worked.map"_s, workedMap()}, {u"worked.qcf"_s, kWorkedDocument}};
    const QString brokenPipe = QString::fromLocal8Bit(std::strerror(EPIPE));
    const Files twoToWrite{{u"big.map"_s, mapOf(10, 100)}, {u"worked.map"_s, workedMap()}};
    QTest::newRow("the reports into a pipe without a reader: every map is still written")
        << twoToWrite << QStringList{u"big.map"_s, u"worked.map"_s} << QString()
        << int(Process::OutputWithoutReader) << QString() << 1
        << u"не удаётся вывести отчёт в стандартный вывод: "_s + brokenPipe
        << Files{{u"big.map"_s, mapOf(10, 100)}, {u"worked.map"_s, workedMap()},
                 {u"big.qcf"_s, kBigDocument}, {u"worked.qcf"_s, kWorkedDocument}};
    QTest::newRow("the document into a pipe without a reader")
        << worked << QStringList{u"-o"_s, u"-"_s, u"worked.map"_s} << QString()
        << int(Process::OutputWithoutReader) << QString() << 1
        << u"worked.map: Не удаётся записать файл \"-\": "_s + brokenPipe << worked;
#ifndef M2Q_SANITIZED // the sanitizers' shadow memory alone is larger than any such limit
    const Files largeMap{{u"large.map"_s, mapOf(100, 100)}, {u"out.qcf"_s, kOldTarget}};
    QTest::newRow("memory runs out in a conversion: the old file stays")
        << largeMap << QStringList{u"-o"_s, u"out.qcf"_s, u"large.map"_s} << QString()
        << int(Process::SmallAddressSpace) << QString() << 1
        << u"large.map: недостаточно памяти"_s << largeMap;
    // Reading the old file or comparing the trees, whichever runs out: the status of --diff's
    // trouble, never an abort.
    const Files manyElements{
        {u"old.qcf"_s, "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n<Root>\r\n"
                           + QByteArray("<Element/>\r\n").repeated(100000) + "</Root>\r\n"},
        {u"large.map"_s, mapOf(100, 100)}};
    QTest::newRow("memory runs out in a comparison")
        << manyElements << QStringList{u"--diff"_s, u"old.qcf"_s, u"large.map"_s} << QString()
        << int(Process::SmallAddressSpace) << QString() << 2 << u"недостаточно памяти"_s
        << manyElements;
    QTest::newRow("memory runs out in an update: nothing is written")
        << manyElements
        << QStringList{u"--update"_s, u"old.qcf"_s, u"-o"_s, u"out.qcf"_s, u"large.map"_s}
        << QString() << int(Process::SmallAddressSpace) << QString() << 2
        << u"недостаточно памяти"_s << manyElements;
#endif
}

void TestSaveFaults::faults()
{
    QFETCH(Files, before);
    QFETCH(QStringList, arguments);
    QFETCH(QString, standardInput);
    QFETCH(int, process);
    QFETCH(QString, failingCalls);
    QFETCH(int, exitCode);
    QFETCH(QString, errorPart);
    QFETCH(Files, after);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The stand-ins for documents, in the files before (as old files) and after.
    const auto withDocuments = [&](Files &files) {
        for (QByteArray &bytes : files) {
            if (bytes == kWorkedDocument)
                bytes = documentOf(examplePath(u"worked.map"_s));
            else if (bytes == kBigDocument)
                bytes = documentOf(dir.filePath(u"big.map"_s));
        }
    };
    withDocuments(before);
    for (auto file = before.cbegin(); file != before.cend(); ++file) {
        if (file->startsWith("-> "))
            QVERIFY(QFile::link(QString::fromUtf8(file->mid(3)), dir.filePath(file.key())));
        else
            writeFileBytes(dir.filePath(file.key()), *file);
    }
    QStringList environment;
    if (!failingCalls.isEmpty()) {
        environment << u"LD_PRELOAD="_s + QString::fromUtf8(TestPaths::failingCallsPath)
                    << u"M2Q_FAILING_CALLS="_s + failingCalls
                    << u"ASAN_OPTIONS=verify_asan_link_order=0"_s;
    }

    const CommandRun run = runMap2qcf(arguments, dir.path(), childSetUp(Process(process)),
                                      standardInput, environment);

    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(errorPart), qPrintable(run.err));
    withDocuments(after);
    QCOMPARE(folderContents(dir.path()), after);
}

// Each row: the old file's owner, group and mode, the user the command runs as, and what the
// new file must have. Rows of another user or group need root to set up, and are skipped
// otherwise; the command then runs as root or, dropping its rights, as kService.
void TestSaveFaults::replacementTakesOwnerAndPermissions_data()
{
    QTest::addColumn<int>("runAs"); // a user id, or kOurs
    QTest::addColumn<int>("owner"); // the old file's
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("newOwner"); // the file's afterwards
    QTest::addColumn<int>("newGroup");
    QTest::addColumn<int>("newMode");

    QTest::newRow("own file: its permissions")
        << kOurs << kOurs << kOurs << 0640 << 0 << kOurs << kOurs << 0640;
    QTest::newRow("own file: set-id and sticky bits are not carried over")
        << kOurs << kOurs << kOurs << 07755 << 0 << kOurs << kOurs << 0755;
    QTest::newRow("a service's file saved by root stays the service's")
        << 0 << kService << kService << 0640 << 0 << kService << kService << 0640;
    QTest::newRow("a service's set-id program saved by root: owner kept, set-id bits dropped")
        << 0 << kService << kService << 06750 << 0 << kService << kService << 0750;
    QTest::newRow("a user's file of a group not theirs: the group's permissions become the others'")
        << kService << kService << kOtherUser << 0754 << 0 << kService << kService << 0744;
    QTest::newRow("another user's file saved by a user: refused, the old file stays")
        << kService << kOtherUser << kOtherUser << 0666 << 1 << kOtherUser << kOtherUser << 0666;
}

void TestSaveFaults::replacementTakesOwnerAndPermissions()
{
    QFETCH(int, runAs);
    QFETCH(int, owner);
    QFETCH(int, group);
    QFETCH(int, mode);
    QFETCH(int, exitCode);
    QFETCH(int, newOwner);
    QFETCH(int, newGroup);
    QFETCH(int, newMode);

    const uint ourUser = ::geteuid();
    const uint ourGroup = ::getegid();
    if ((runAs != kOurs || owner != kOurs || group != kOurs) && ourUser != 0)
        QSKIP("only root can make files of other users and run the command as one");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QFile::setPermissions(dir.path(), QFile::Permissions(0x7777))); // any user may write
    writeFileBytes(dir.filePath(u"worked.map"_s), workedMap());
    const QString output = dir.filePath(u"out.qcf"_s);
    writeFileBytes(output, kOldTarget);
    const QByteArray name = QFile::encodeName(output);
    QCOMPARE(::chown(name.constData(), idOrOurs(owner, ourUser), idOrOurs(group, ourGroup)), 0);
    QCOMPARE(::chmod(name.constData(), mode_t(mode)), 0); // after chown, which clears set-id bits

    std::function<void()> setUp;
    if (runAs != kOurs) {
        setUp = [runAs] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(runAs)) != 0
                || ::setuid(uid_t(runAs)) != 0)
                ::_exit(99);
        };
    }
    const CommandRun run =
        runMap2qcf({u"-o"_s, u"out.qcf"_s, u"worked.map"_s}, dir.path(), setUp);

    QCOMPARE(run.exitCode, exitCode);
    const Ownership expected{idOrOurs(newOwner, ourUser), idOrOurs(newGroup, ourGroup),
                             uint(newMode)};
    QCOMPARE(ownershipOf(output), expected);
    if (exitCode == 0) {
        QCOMPARE(fileBytes(output), documentOf(examplePath(u"worked.map"_s)));
    } else {
        QVERIFY2(run.err.contains(u"файл принадлежит другому пользователю"_s), qPrintable(run.err));
        QCOMPARE(fileBytes(output), kOldTarget);
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             (QStringList{u"out.qcf"_s, u"worked.map"_s}));
}

void TestSaveFaults::savesWithoutProc_data()
{
    QTest::addColumn<QByteArray>("oldTarget"); // empty: no file there before
    QTest::addColumn<QString>("failingCalls");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("a new file") << QByteArray() << QString() << 0;
    QTest::newRow("an old file replaced") << kOldTarget << QString() << 0;
    QTest::newRow("a failed sync: the old file stays, the new one goes")
        << kOldTarget << u"fdatasync"_s << 1;
}

// Without /proc (a chroot, a small container) an unnamed file could not be given a name: the
// save makes a named one instead, and removes it when the save fails. The command runs in a
// mount namespace of its own with an empty file system over /proc (unshare, as root or in a
// user namespace); where that cannot be had, the test is skipped.
void TestSaveFaults::savesWithoutProc()
{
    QFETCH(QByteArray, oldTarget);
    QFETCH(QString, failingCalls);
    QFETCH(int, exitCode);
#ifdef M2Q_SANITIZED
    QSKIP("the sanitizers' runtime reads /proc itself");
#endif

    const QString unshare = QStandardPaths::findExecutable(u"unshare"_s);
    if (unshare.isEmpty())
        QSKIP("no unshare to run the command without /proc");
    const QString hideProc = u"mount -t tmpfs none /proc && test ! -e /proc/self && exec \"$0\" \"$@\""_s;
    const QStringList withoutProc{u"--map-root-user"_s, u"--mount"_s, u"sh"_s, u"-c"_s, hideProc};
    if (QProcess::execute(unshare, withoutProc + QStringList{u"true"_s}) != 0)
        QSKIP("no mount namespace to be had here (unshare needs root or user namespaces)");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeFileBytes(dir.filePath(u"worked.map"_s), workedMap());
    Files expected{{u"worked.map"_s, workedMap()}};
    if (!oldTarget.isEmpty()) {
        writeFileBytes(dir.filePath(u"out.qcf"_s), oldTarget);
        expected.insert(u"out.qcf"_s, oldTarget);
    }
    if (exitCode == 0)
        expected.insert(u"out.qcf"_s, documentOf(examplePath(u"worked.map"_s)));

    QProcess process;
    process.setWorkingDirectory(dir.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!failingCalls.isEmpty()) {
        environment.insert(u"LD_PRELOAD"_s, QString::fromUtf8(TestPaths::failingCallsPath));
        environment.insert(u"M2Q_FAILING_CALLS"_s, failingCalls);
        environment.insert(u"ASAN_OPTIONS"_s, u"verify_asan_link_order=0"_s);
    }
    process.setProcessEnvironment(environment);
    process.start(unshare, withoutProc
                               + QStringList{QString::fromUtf8(TestPaths::cliPath), u"-q"_s,
                                             u"-o"_s, u"out.qcf"_s, u"worked.map"_s});
    const CommandRun run = finishedRun(process);

    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.err, exitCode == 0 ? QString()
                                    : u"worked.map: Не удаётся записать файл \"out.qcf\": "_s
                                          + QString::fromLocal8Bit(std::strerror(EIO)) + u'\n');
    QCOMPARE(folderContents(dir.path()), expected);
}

// Each row: what the command writes, how much room the disk reports (FailingCalls.cpp), and
// what it must say. A refused save runs with a file-size limit of one byte besides, so a
// refusal that came only after writing would give that limit's error instead.
void TestSaveFaults::refusesWhatTheDiskHasNoRoomFor_data()
{
    QTest::addColumn<Files>("before");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<qint64>("room");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");
    QTest::addColumn<Files>("after");

    const qint64 documentSize = 20154; // worked.map's, the size of worked.expected.qcf
    const Files bigAndOld{{u"big.map"_s, mapOf(10, 100)}, {u"out.qcf"_s, kOldTarget}};
    QTest::newRow("a large document, little room: refused at once, the old file stays")
        << bigAndOld << QStringList{u"-q"_s, u"-o"_s, u"out.qcf"_s, u"big.map"_s}
        << qint64(100 * 1024) << 1
        << u"big.map: Не удаётся записать файл \"out.qcf\": недостаточно места на диске: "
           u"нужно 2,2 МБ, свободно 100,0 кБ\n"_s
        << bigAndOld;
    const Files worked{{u"worked.map"_s, workedMap()}};
    const QStringList toOut{u"-q"_s, u"-o"_s, u"out.qcf"_s, u"worked.map"_s};
    QTest::newRow("one byte short: refused, both sizes in bytes")
        << worked << toOut << documentSize - 1 << 1
        << u"worked.map: Не удаётся записать файл \"out.qcf\": недостаточно места на диске: "
           u"нужно 20\u00A0154 байт, свободно 20\u00A0153 байт\n"_s
        << worked;
    QTest::newRow("exactly the room needed: saved")
        << worked << toOut << documentSize << 0 << QString()
        << Files{{u"worked.map"_s, workedMap()}, {u"out.qcf"_s, kWorkedDocument}};
    QTest::newRow("a full disk: refused, the room in bytes")
        << worked << toOut << qint64(0) << 1
        << u"worked.map: Не удаётся записать файл \"out.qcf\": недостаточно места на диске: "
           u"нужно 19,7 кБ, свободно 0 байт\n"_s
        << worked;
    QTest::newRow("a device is not measured")
        << worked << QStringList{u"-q"_s, u"-o"_s, u"/dev/null"_s, u"worked.map"_s}
        << qint64(0) << 0 << QString() << worked;
    QTest::newRow("the standard output is not measured")
        << worked << QStringList{u"-q"_s, u"-o"_s, u"-"_s, u"worked.map"_s} << qint64(0) << 0
        << u"worked.map: конфигурация записана в -\n"_s << worked;
}

void TestSaveFaults::refusesWhatTheDiskHasNoRoomFor()
{
    QFETCH(Files, before);
    QFETCH(QStringList, arguments);
    QFETCH(qint64, room);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    QFETCH(Files, after);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (auto file = before.cbegin(); file != before.cend(); ++file)
        writeFileBytes(dir.filePath(file.key()), *file);
    const QStringList environment{
        u"LD_PRELOAD="_s + QString::fromUtf8(TestPaths::failingCallsPath),
        u"M2Q_FREE_BYTES="_s + QString::number(room), u"ASAN_OPTIONS=verify_asan_link_order=0"_s};
    std::function<void()> setUp;
    if (exitCode != 0) {
        setUp = [] {
            const rlimit limit{1, 1};
            setrlimit(RLIMIT_FSIZE, &limit);
        };
    }

    const CommandRun run = runMap2qcf(arguments, dir.path(), setUp, {}, environment);

    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.err, err);
    const QByteArray document = documentOf(examplePath(u"worked.map"_s));
    if (arguments.contains(u"-"_s))
        QCOMPARE(run.outBytes, document);
    for (QByteArray &bytes : after) {
        if (bytes == kWorkedDocument)
            bytes = document;
    }
    QCOMPARE(folderContents(dir.path()), after);
}

QTEST_GUILESS_MAIN(TestSaveFaults)
#include "tst_savefaults.moc"
