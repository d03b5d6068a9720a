// The map2qcf command, run as a process: exit codes, files written and left alone, and what
// it says on stdout and stderr.
#include "CraftedMaps.h"
#include "TestSupport.h"
#include "cli/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// A map that raises no note: int and bool tags in reg and bit sections.
const QByteArray kCleanMap = "Baudrate=19200\nAddress=5\nPeriod=500\n[Request1]\n"
                             "Direction=read\nType=reg\nvar_1=10#int#Temp\n[Request2]\n"
                             "Type=bit\nvar_2=A0#bool#Pump\n";

// A folder with copies of the example maps, so the command writes nothing into the sources.
struct Workspace
{
    // QTemporaryDir deletes the folder with all it holds when the Workspace goes out of scope. A
    // test function makes its Workspace inside its own body, so each data row starts again from
    // the same five maps and no row sees what another wrote.
    QTemporaryDir dir;
    Workspace()
    {
        for (const QString &name :
             {u"worked.map"_s, u"controller.map"_s, u"malformed.map"_s, u"notes.map"_s})
            QFile::copy(examplePath(name), dir.filePath(name));
        // clean.map is written from kCleanMap instead of being copied. The QFile closes when the
        // constructor returns, which flushes the bytes to disk before a test can start the
        // command.
        QFile clean(dir.filePath(u"clean.map"_s));
        if (clean.open(QIODevice::WriteOnly))
            clean.write(kCleanMap);
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    // Lists plain files only, sorted by name. Folders such as "out" do not appear, so a test can
    // make one and still compare with kMapsOnly; hidden files are left out too, because
    // QDir::Hidden is not asked for.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
};

// Must name exactly what the Workspace constructor puts into the folder, in the order files()
// returns it. Comparing with this list is how a test shows that a run left nothing new behind, so
// a map added to Workspace has to be added here as well.
const QStringList kMapsOnly{u"clean.map"_s, u"controller.map"_s, u"malformed.map"_s,
                            u"notes.map"_s, u"worked.map"_s};

// What map2qcf says of examples/notes.map on stderr: one note of each kind.
QString notesOfTheNotesExample()
{
    // The expected text lies in a UTF-8 file beside the example map. Its lines begin with
    // "notes.map:", which tests that read the map under another name have to replace.
    return QString::fromUtf8(fileBytes(examplePath(u"notes.stderr"_s)));
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is not a test: it fills the table for the slot of the same name, which then runs once per row
// and reads its row with QFETCH. The column names and types given to addColumn must therefore
// match the QFETCH lines exactly. The expected texts are Russian and mostly compared whole, so a
// change of wording in the command has to be made here too.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void helpAndVersion_data();
    void helpAndVersion();
    void usageErrors_data();
    void usageErrors();
    void writesBesideTheMap();
    void writesWhereOutputSays();
    void standardStreams_data();
    void standardStreams();
    void standardInputToFile();
    void standardInputFromAPipe();
    void failedMapWritesNothing();
    void otherMapsAreStillWritten();
    void notesOptions_data();
    void notesOptions();
    void printsAtMostAHundredNotesPerMap();
    void readingNotesCountForCheckAndStrict_data();
    void readingNotesCountForCheckAndStrict();
    void refusesToOverwriteTheMap();
    void diffExitCodes_data();
    void diffExitCodes();
    void updateKeepsAndReports();
    void updateNotesCountForStrict();
    void previewAfterAnUpdateIsClean();
    void unreadablePreviousMapWritesNothing();
    void backupThatIsAnInputIsRefused();
    void updateInPlaceKeepsABackup_data();
    void updateInPlaceKeepsABackup();
    void updateOfAnUnreadableOldFileWritesNothing();
    void oldConfigurationFromAPipe_data();
    void oldConfigurationFromAPipe();
    void escapesControlCharacters();
    void unwritableOutputFails();
    void defaultOutputPath_data();
    void defaultOutputPath();
#ifdef Q_OS_WIN
    // Declared under the same condition as the definitions at the end: a slot known to moc but
    // without a body would not link on other systems.
    void windowsPaths_data();
    void windowsPaths();
#endif
};

void TestCli::helpAndVersion_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("firstLine");

    // Only the first line of the help is held here. Both spellings of the option share it, so they
    // cannot drift apart.
    const QString usage = u"Использование: map2qcf [--check] [--strict] [-q] [-o ВЫХОД.qcf] MAP..."_s;
    QTest::newRow("--help") << u"--help"_s << usage;
    QTest::newRow("-h") << u"-h"_s << usage;
    // M2Q_VERSION has to expand to a plain string literal: the compiler joins the three adjacent
    // literals into one, and the u prefix and the _s suffix then apply to the whole.
    QTest::newRow("--version") << u"--version"_s << u"map2qcf " M2Q_VERSION ""_s;
    QTest::newRow("-v") << u"-v"_s << u"map2qcf " M2Q_VERSION ""_s;
}

// A valid map is named after the option, so the unchanged file list shows that help and version
// end the run before any conversion: otherwise worked.qcf would be there.
void TestCli::helpAndVersion()
{
    QFETCH(QString, argument);
    QFETCH(QString, firstLine);
    Workspace space;
    const CommandRun run = runMap2qcf({argument, u"worked.map"_s}, space.dir.path());
    QCOMPARE(run.exitCode, int(ExitConverted));
    // section() with 0, 0 takes the text before the first line break, so the rest of the help may
    // change without touching this test.
    QCOMPARE(run.out.section(u'\n', 0, 0), firstLine);
    QCOMPARE(run.err, QString());
    QCOMPARE(space.files(), kMapsOnly);
}

// Each row holds only the middle of the message; usageErrors() adds the program name before it and
// the hint about --help after it. Names such as a.qcf, b.qcf and prev.map do not exist in the
// workspace, so these rows also show that the arguments are judged before a file is opened:
// otherwise the error would be about a missing file.
void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("no map") << QStringList{} << u"не указан файл карты (MAP)"_s;
    // The value after -o is taken as the output, so x.qcf does not count as a map and none is
    // left.
    QTest::newRow("output without map")
        << QStringList{u"-o"_s, u"x.qcf"_s} << u"не указан файл карты (MAP)"_s;
    // The short and the long spelling are one option: -o followed by --output counts as giving it
    // twice, and the message names it -o either way.
    QTest::newRow("output twice")
        << QStringList{u"-o"_s, u"x.qcf"_s, u"--output"_s, u"y.qcf"_s, u"worked.map"_s}
        << u"параметр -o указан больше одного раза"_s;
    // An empty argument is still an argument: it is accepted as the value of -o and then refused
    // as a name, which is a different message from a missing value.
    QTest::newRow("empty output") << QStringList{u"-o"_s, QString(), u"worked.map"_s}
                                  << u"пустое имя файла конфигурации после -o"_s;
    QTest::newRow("output value missing")
        << QStringList{u"worked.map"_s, u"-o"_s}
        << u"после «-o» нужно указать имя файла конфигурации"_s;
    QTest::newRow("unknown long option")
        << QStringList{u"--force"_s, u"worked.map"_s} << u"неизвестный параметр «--force»"_s;
    QTest::newRow("unknown short option")
        << QStringList{u"-x"_s, u"worked.map"_s} << u"неизвестный параметр «-x»"_s;
    // The part after "=" is cut from the message, which names the option alone.
    QTest::newRow("value given to a flag")
        << QStringList{u"--version=2"_s, u"worked.map"_s}
        << u"параметр «--version» не принимает значения"_s;
    QTest::newRow("value given to --quiet")
        << QStringList{u"--quiet=1"_s, u"worked.map"_s}
        << u"параметр «--quiet» не принимает значения"_s;
    // The default output name is made from the map's name, and the standard input has none, so -o
    // is required.
    QTest::newRow("standard input without output")
        << QStringList{u"-"_s} << u"для карты со стандартного ввода («-») нужен параметр -o"_s;
    QTest::newRow("standard input among maps without output")
        << QStringList{u"worked.map"_s, u"-"_s}
        << u"для карты со стандартного ввода («-») нужен параметр -o"_s;
    QTest::newRow("check with an output")
        << QStringList{u"--check"_s, u"-o"_s, u"x.qcf"_s, u"worked.map"_s}
        << u"с --check ничего не записывается: -o не допускается"_s;
    QTest::newRow("--diff without its file")
        << QStringList{u"worked.map"_s, u"--diff"_s}
        << u"после «--diff» нужно указать старый файл конфигурации"_s;
    // Both options bring an old file of their own, a.qcf and b.qcf; the pair is refused as such.
    QTest::newRow("--diff and --update")
        << QStringList{u"--diff"_s, u"a.qcf"_s, u"--update"_s, u"b.qcf"_s, u"worked.map"_s}
        << u"--diff и --update не допускаются вместе"_s;
    QTest::newRow("--diff with an output")
        << QStringList{u"--diff"_s, u"a.qcf"_s, u"-o"_s, u"x.qcf"_s, u"worked.map"_s}
        << u"--diff ничего не записывает: -o и --strict не допускаются"_s;
    QTest::newRow("--update with --check")
        << QStringList{u"--update"_s, u"a.qcf"_s, u"--check"_s, u"worked.map"_s}
        << u"--check не допускается вместе с --update"_s;
    // a.map is the value of --diff, which leaves two maps, worked.map and notes.map, where exactly
    // one is allowed.
    QTest::newRow("--diff of a map with two maps")
        << QStringList{u"--diff"_s, u"a.map"_s, u"worked.map"_s, u"notes.map"_s}
        << u"для --diff нужна ровно одна карта (MAP)"_s;
    QTest::newRow("--update without a map") << QStringList{u"--update"_s, u"a.qcf"_s}
                                            << u"для --update нужна ровно одна карта (MAP)"_s;
    QTest::newRow("old configuration on standard input")
        << QStringList{u"--update"_s, u"-"_s, u"worked.map"_s}
        << u"для --update нужен старый файл конфигурации по имени"_s;
    // --update does not lend its old file's name to the output: a map from the standard input
    // still needs -o.
    QTest::newRow("--update of standard input without an output")
        << QStringList{u"--update"_s, u"a.qcf"_s, u"-"_s}
        << u"для карты со стандартного ввода («-») нужен параметр -o"_s;
    QTest::newRow("--old-map without --diff or --update")
        << QStringList{u"--old-map"_s, u"prev.map"_s, u"worked.map"_s}
        << u"--old-map допускается только с --diff или --update"_s;
    QTest::newRow("--old-map without its file")
        << QStringList{u"--update"_s, u"a.qcf"_s, u"worked.map"_s, u"--old-map"_s}
        << u"после «--old-map» нужно указать прежний файл карты"_s;
    QTest::newRow("--old-map on standard input")
        << QStringList{u"--update"_s, u"a.qcf"_s, u"--old-map"_s, u"-"_s, u"worked.map"_s}
        << u"для --old-map нужен файл карты по имени"_s;
    QTest::newRow("--old-map twice")
        << QStringList{u"--update"_s, u"a.qcf"_s, u"--old-map"_s, u"a.map"_s, u"--old-map"_s,
                       u"b.map"_s, u"worked.map"_s}
        << u"параметр --old-map указан больше одного раза"_s;
    // b.qcf stands where the map would, so this compares two configurations. A previous map makes
    // sense only between an old configuration and a map, and the message says so.
    QTest::newRow("--old-map comparing two configurations")
        << QStringList{u"--diff"_s, u"a.qcf"_s, u"--old-map"_s, u"a.map"_s, u"b.qcf"_s}
        << u"--old-map допускается с --diff только для файла конфигурации и карты "
           u"(СТАРЫЙ.qcf MAP)"_s;
    QTest::newRow("--verbose without --diff")
        << QStringList{u"--verbose"_s, u"worked.map"_s} << u"--verbose допускается только с --diff"_s;
    QTest::newRow("--verbose with --update")
        << QStringList{u"--update"_s, u"a.qcf"_s, u"--verbose"_s, u"worked.map"_s}
        << u"--verbose допускается только с --diff"_s;
}

// Runs each bad command line among real maps and expects four things: the usage exit code, the
// exact text on stderr, an empty stdout and an untouched folder.
void TestCli::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    Workspace space;
    const CommandRun run = runMap2qcf(arguments, space.dir.path());
    QCOMPARE(run.exitCode, int(ExitUsage));
    // The whole of stderr is compared, so a second complaint after the first would fail the row.
    QCOMPARE(run.err, u"map2qcf: "_s + error + u"\nСправка: map2qcf --help\n"_s);
    QCOMPARE(run.out, QString());
    QCOMPARE(space.files(), kMapsOnly);
}

// Without -o the configuration goes beside the map, with the extension replaced: worked.map gives
// worked.qcf. The command runs inside the workspace, so the messages show the short names as they
// were given.
void TestCli::writesBesideTheMap()
{
    Workspace space;
    const CommandRun run = runMap2qcf({u"worked.map"_s}, space.dir.path());
    QCOMPARE(run.exitCode, int(ExitConverted));
    QCOMPARE(run.out, u"worked.map: конфигурация записана в worked.qcf\n"_s);
    // The second "Pump" in the group is renamed instead of being dropped, and the note carries the
    // line of the map, 15. Success goes to stdout and the note to stderr.
    QCOMPARE(run.err, u"worked.map:15: замечание: «Pump» уже есть в группе Group2; тег назван "
                      u"«Pump_(S1)»\n"_s);
    // Compared as bytes, so the encoding and the line ends of the configuration count as well as
    // its text.
    QCOMPARE(fileBytes(space.path(u"worked.qcf"_s)), fileBytes(examplePath(u"worked.expected.qcf"_s)));
}

void TestCli::writesWhereOutputSays()
{
    Workspace space;
    // The folder has to exist beforehand: the command does not make it, as unwritableOutputFails()
    // shows.
    QVERIFY(QDir(space.dir.path()).mkdir(u"out"_s));
    const CommandRun run = runMap2qcf({u"--output"_s, u"out/boiler.qcf"_s, u"controller.map"_s},
                               space.dir.path());
    QCOMPARE(run.exitCode, int(ExitConverted));
    QCOMPARE(run.out, u"controller.map: конфигурация записана в out/boiler.qcf\n"_s);
    QCOMPARE(fileBytes(space.path(u"out/boiler.qcf"_s)), fileBytes(examplePath(u"controller.expected.qcf"_s)));
    // files() lists no folders, so "out" is not in the way; the check is that nothing was written
    // beside the map in addition.
    QCOMPARE(space.files(), kMapsOnly);
}

// "-" as MAP reads the standard input and is named "-" in messages; "-o -" puts the
// document, and nothing else, on the standard output and reports success and notes on stderr.
void TestCli::standardStreams_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("input"); // the file on the standard input, if any
    QTest::addColumn<QString>("expectedStdout"); // a file whose bytes stdout must hold
    QTest::addColumn<QString>("expectedErr");
    QTest::addColumn<int>("exitCode");

    const QString worked = examplePath(u"worked.expected.qcf"_s);
    // Begins with the colon so that each row can put the name of the map before it: "worked.map"
    // or "-".
    const QString note = u":15: замечание: «Pump» уже есть в группе Group2; тег назван «Pump_(S1)»\n"_s;
    // The document takes stdout, so the line about success moves to stderr and stands before the
    // notes there.
    QTest::newRow("map to standard output")
        << QStringList{u"-o"_s, u"-"_s, u"worked.map"_s} << QString() << worked
        << u"worked.map: конфигурация записана в -\nworked.map"_s + note << int(ExitConverted);
    // The value of the long option is joined with "=" here, and "-" must mean the standard output
    // in this form too.
    QTest::newRow("standard input to standard output")
        << QStringList{u"--output=-"_s, u"-"_s} << u"worked.map"_s << worked
        << u"-: конфигурация записана в -\n-"_s + note << int(ExitConverted);
#ifdef Q_OS_LINUX
    // Another name of the standard output (here a pipe): the report must not join the document.
    QTest::newRow("map to /dev/stdout")
        << QStringList{u"-o"_s, u"/dev/stdout"_s, u"worked.map"_s} << QString() << worked
        << u"worked.map: конфигурация записана в /dev/stdout\nworked.map"_s + note
        << int(ExitConverted);
#endif
    // The example's stderr names the map at the start of a line; only that name changes to "-",
    // and the rest of the failure text must stay the same as for a named file.
    QTest::newRow("malformed map on standard input, nothing on standard output")
        << QStringList{u"-o"_s, u"-"_s, u"-"_s} << u"malformed.map"_s << QString()
        << QString::fromUtf8(fileBytes(examplePath(u"malformed.stderr"_s)))
               .replace(u"malformed.map:"_s, u"-:"_s)
        << int(ExitFailed);
}

void TestCli::standardStreams()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, input);
    QFETCH(QString, expectedStdout);
    QFETCH(QString, expectedErr);
    QFETCH(int, exitCode);

    Workspace space;
    // The fourth argument names the file for the standard input; it is empty in the rows that read
    // a named map.
    const CommandRun run = runMap2qcf(arguments, space.dir.path(), {}, input);
    QCOMPARE(run.err, expectedErr);
    QCOMPARE(run.exitCode, exitCode);
    // An empty name does not mean "not checked": it means that stdout must hold no bytes at all,
    // as after a failed conversion.
    if (expectedStdout.isEmpty()) {
        QCOMPARE(run.outBytes, QByteArray());
    } else {
        // Checked on its own, so that a missing example shows up as that and not as a difference
        // in the document.
        QVERIFY(QFile::exists(expectedStdout));
        // The raw bytes are compared and not run.out, which is already decoded text: the document
        // must pass through stdout without a change of encoding or line ends.
        QCOMPARE(run.outBytes, fileBytes(expectedStdout));
    }
    QCOMPARE(space.files(), kMapsOnly);
}

void TestCli::standardInputToFile()
{
    Workspace space;
    // -q silences the note that controller.map raises, so stderr can be compared with an empty
    // string below.
    const CommandRun run = runMap2qcf({u"-q"_s, u"-o"_s, u"from-stdin.qcf"_s, u"-"_s},
                                      space.dir.path(), {}, u"controller.map"_s);
    QCOMPARE(run.exitCode, int(ExitConverted));
    QCOMPARE(run.out, u"-: конфигурация записана в from-stdin.qcf\n"_s);
    QCOMPARE(run.err, QString());
    QCOMPARE(fileBytes(space.path(u"from-stdin.qcf"_s)),
             fileBytes(examplePath(u"controller.expected.qcf"_s)));

    // --check needs no -o for a map from the standard input, because it writes nothing that would
    // need a name.
    const CommandRun check = runMap2qcf({u"--check"_s, u"-"_s}, space.dir.path(), {},
                                        u"notes.map"_s);
    QCOMPARE(check.exitCode, int(ExitConverted));
    QCOMPARE(check.out, u"-: проверено, замечаний: 8\n"_s);
    QCOMPARE(check.err, notesOfTheNotesExample().replace(u"notes.map:"_s, u"-:"_s));
}

// A map that comes through a pipe: its end is the end of the map, on Windows as well.
void TestCli::standardInputFromAPipe()
{
    // The bytes come from this process through a pipe, not from a file opened as the standard
    // input, so the command can neither ask for the size nor seek. The result must equal that of
    // the named map.
    Workspace space;
    const CommandRun run = runMap2qcfOnPipe({u"-q"_s, u"-o"_s, u"from-pipe.qcf"_s, u"-"_s},
                                            space.dir.path(), fileBytes(examplePath(u"worked.map"_s)));
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, int(ExitConverted));
    QCOMPARE(fileBytes(space.path(u"from-pipe.qcf"_s)),
             fileBytes(examplePath(u"worked.expected.qcf"_s)));
}

// A configuration from an earlier run lies where the default output would go. The failed
// conversion must leave it as it is, which holds only if the output is not opened for writing
// before the map has been converted.
void TestCli::failedMapWritesNothing()
{
    Workspace space;
    QFile old(space.path(u"malformed.qcf"_s));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old configuration");
    // Closed here so that the bytes are on disk before the command starts.
    old.close();

    const CommandRun run = runMap2qcf({u"malformed.map"_s}, space.dir.path());
    QCOMPARE(run.exitCode, int(ExitFailed));
    QCOMPARE(run.err, QString::fromUtf8(fileBytes(examplePath(u"malformed.stderr"_s))));
    QCOMPARE(run.out, QString());
    QCOMPARE(fileBytes(space.path(u"malformed.qcf"_s)), QByteArray("old configuration"));
    // malformed.qcf is the file made above; a temporary or backup file left by the run would show
    // up as an extra name.
    QCOMPARE(space.files(), (QStringList{u"clean.map"_s, u"controller.map"_s, u"malformed.map"_s,
                                         u"malformed.qcf"_s, u"notes.map"_s, u"worked.map"_s}));
}

// Two maps that fail stand between two that convert. A failure does not stop the run: the maps
// after it are still converted, and the exit code tells that at least one failed.
void TestCli::otherMapsAreStillWritten()
{
    Workspace space;
    const CommandRun run = runMap2qcf(
        {u"worked.map"_s, u"malformed.map"_s, u"missing.map"_s, u"controller.map"_s},
        space.dir.path());
    QCOMPARE(run.exitCode, int(ExitFailed));
    QCOMPARE(run.out, u"worked.map: конфигурация записана в worked.qcf\n"
                      u"controller.map: конфигурация записана в controller.qcf\n"_s);
    // SkipEmptyParts drops the empty piece after the last line break. Five lines remain: one note
    // for worked.map, two lines for malformed.map, one for missing.map and one note for
    // controller.map, in the order of the arguments.
    const QStringList errors = run.err.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(errors.size(), 5);
    QVERIFY(errors.at(0).startsWith(u"worked.map:15: замечание: "));
    QCOMPARE(errors.at(1), u"malformed.map: 'x00O2' is not a valid integer value"_s);
    QVERIFY(errors.at(2).startsWith(u"Строка 11: "));
    // Only the start is compared, because the reason after it comes from the system and differs
    // between platforms.
    QVERIFY2(errors.at(3).startsWith(u"missing.map: Не удаётся открыть файл \"missing.map\""),
             qPrintable(errors.at(3)));
    QVERIFY(errors.at(4).startsWith(u"controller.map:26: замечание: "));
    QCOMPARE(fileBytes(space.path(u"controller.qcf"_s)), fileBytes(examplePath(u"controller.expected.qcf"_s)));
    // There is neither malformed.qcf nor missing.qcf: a map that fails leaves no empty output
    // behind.
    QCOMPARE(space.files(), (QStringList{u"clean.map"_s, u"controller.map"_s, u"controller.qcf"_s,
                                         u"malformed.map"_s, u"notes.map"_s, u"worked.map"_s,
                                         u"worked.qcf"_s}));
}

// What --check, --strict and --quiet do with a map that has notes and with one that has none.
void TestCli::notesOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // The files expected in addition to kMapsOnly; an empty list means that the run must write
    // nothing.
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    const QString notes = notesOfTheNotesExample();
    // The refusal gives the number of notes, 8, which must agree with the count that --check
    // prints for the same map.
    const QString refused = u"notes.map: конфигурация не записана: замечаний 8, а задан --strict\n"_s;
    QTest::newRow("notes follow the success line")
        << QStringList{u"notes.map"_s} << int(ExitConverted) << QStringList{u"notes.qcf"_s}
        << u"notes.map: конфигурация записана в notes.qcf\n"_s << notes;
    QTest::newRow("quiet prints no notes")
        << QStringList{u"-q"_s, u"notes.map"_s} << int(ExitConverted)
        << QStringList{u"notes.qcf"_s} << u"notes.map: конфигурация записана в notes.qcf\n"_s
        << QString();
    // Notes alone do not make --check fail: the exit code is that of a success, and the count goes
    // to stdout while the notes themselves go to stderr.
    QTest::newRow("check writes nothing")
        << QStringList{u"--check"_s, u"notes.map"_s, u"clean.map"_s} << int(ExitConverted)
        << QStringList{}
        << u"notes.map: проверено, замечаний: 8\nclean.map: проверено, замечаний: 0\n"_s
        << notes;
    QTest::newRow("check reports a failure")
        << QStringList{u"--check"_s, u"clean.map"_s, u"malformed.map"_s} << int(ExitFailed)
        << QStringList{} << u"clean.map: проверено, замечаний: 0\n"_s
        << QString::fromUtf8(fileBytes(examplePath(u"malformed.stderr"_s)));
    // The refusal concerns one map only. clean.map comes later on the command line and is still
    // written, though the exit code reports the failure.
    QTest::newRow("strict refuses a map with notes")
        << QStringList{u"--strict"_s, u"notes.map"_s, u"clean.map"_s} << int(ExitFailed)
        << QStringList{u"clean.qcf"_s} << u"clean.map: конфигурация записана в clean.qcf\n"_s
        << notes + refused;
    // --quiet hides the notes but not the refusal, since otherwise the run would fail without a
    // word; the count in it includes the hidden notes.
    QTest::newRow("strict and quiet: only the refusal")
        << QStringList{u"--strict"_s, u"--quiet"_s, u"notes.map"_s} << int(ExitFailed)
        << QStringList{} << QString() << refused;
    // A map refused by --strict gets no "checked" line on stdout; only clean.map, which has no
    // notes, does.
    QTest::newRow("check and strict: refused, nothing written")
        << QStringList{u"--check"_s, u"--strict"_s, u"-q"_s, u"notes.map"_s, u"clean.map"_s}
        << int(ExitFailed) << QStringList{} << u"clean.map: проверено, замечаний: 0\n"_s
        << refused;
}

void TestCli::notesOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, written);
    QFETCH(QString, out);
    QFETCH(QString, err);
    Workspace space;
    const CommandRun run = runMap2qcf(arguments, space.dir.path());
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, out);
    QCOMPARE(run.err, err);
    // Sorted after the new names are added, because files() returns its list by name and QCOMPARE
    // minds the order.
    QStringList files = kMapsOnly + written;
    files.sort();
    QCOMPARE(space.files(), files);
    // Rows that write clean.qcf check only that it exists; its content is not compared here.
    if (written.contains(u"notes.qcf"_s))
        QCOMPARE(fileBytes(space.path(u"notes.qcf"_s)), fileBytes(examplePath(u"notes.expected.qcf"_s)));
}

// Makes a map with more notes than the command prints, to pin three things: where printing stops,
// that the rest are counted, and that the count of the hidden ones is right.
void TestCli::printsAtMostAHundredNotesPerMap()
{
    Workspace space;
    QFile map(space.path(u"many.map"_s));
    QVERIFY(map.open(QIODevice::WriteOnly));
    map.write("Baudrate=19200\nAddress=5\nPeriod=500\n[Request1]\nType=reg\n");
    // The loop runs from 0 to 150, which makes 151 tags named "Same". The first keeps the name
    // without a note and each of the other 150 repeats it, so there are 150 notes.
    for (int i = 0; i <= 150; ++i)
        map.write(QByteArray("var_") + QByteArray::number(i) + "=1#int#Same\n");
    map.close();

    const CommandRun run = runMap2qcf({u"--check"_s, u"many.map"_s}, space.dir.path());
    QCOMPARE(run.exitCode, int(ExitConverted));
    const QStringList lines = run.err.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), kPrintedNotesPerMap + 1);
    QVERIFY(lines.first().startsWith(u"many.map:7: замечание: «Same» уже есть"));
    QVERIFY(lines.at(kPrintedNotesPerMap - 1).startsWith(u"many.map:106: замечание: "));
    QCOMPARE(lines.last(), u"many.map: не показано замечаний: 50"_s);
}

// A map cut short or read in another encoding than it seems to be in is counted by --check
// and refused by --strict like any map with notes; one without notes is written.
void TestCli::readingNotesCountForCheckAndStrict_data()
{
    using namespace CraftedMaps;
    // The maps are built in memory by the CraftedMaps functions, and the number is the count of
    // notes that reading and converting each one raises. A change in what the reader reports moves
    // these numbers. The two rows with 0 are what takes the test into its writing branch.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("notes");

    QTest::newRow("NUL in the middle") << nulInTheMiddle() << 1;
    QTest::newRow("UTF-16 LE without a mark") << utf16LeWithoutMark() << 5;
    QTest::newRow("UTF-16 BE without a mark") << utf16BeWithoutMark() << 5;
    QTest::newRow("header only") << headerWithoutRequest() << 1;
    QTest::newRow("binary garbage") << binaryGarbage() << 5;
    QTest::newRow("header values not numbers") << headerValuesNotNumbers() << 3;
    QTest::newRow("UTF-8 Russian without a mark") << utf8CyrillicWithoutMark() << 1;
    QTest::newRow("Windows-1251 Russian") << cp1251Cyrillic() << 0;
    QTest::newRow("pure ASCII") << asciiOnly() << 0;
}

// Runs the same map under --check and under --strict and expects one count from both. An empty
// temporary folder is enough here, since the examples are not needed.
void TestCli::readingNotesCountForCheckAndStrict()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, notes);
    QTemporaryDir dir;
    writeFileBytes(dir.filePath(u"crafted.map"_s), bytes);

    const CommandRun check = runMap2qcf({u"--check"_s, u"-q"_s, u"crafted.map"_s}, dir.path());
    // Even a map that is mostly unreadable passes --check with a success code: what is wrong with
    // it is told by notes, not by a failure.
    QCOMPARE(check.exitCode, int(ExitConverted));
    QCOMPARE(check.out, u"crafted.map: проверено, замечаний: %1\n"_s.arg(notes));

    const CommandRun strict = runMap2qcf({u"--strict"_s, u"-q"_s, u"crafted.map"_s}, dir.path());
    if (notes == 0) {
        QCOMPARE(strict.exitCode, int(ExitConverted));
        QVERIFY(QFile::exists(dir.filePath(u"crafted.qcf"_s)));
    } else {
        QCOMPARE(strict.exitCode, int(ExitFailed));
        QCOMPARE(strict.err, u"crafted.map: конфигурация не записана: замечаний %1, а задан "
                             u"--strict\n"_s.arg(notes));
        // Covers both runs above, since --check must not have written the file either.
        QVERIFY(!QFile::exists(dir.filePath(u"crafted.qcf"_s)));
    }
}

// The output is the map itself under another spelling: "./worked.map" and "worked.map" differ as
// strings but are one file, so a comparison of the texts would miss it. The map must come out with
// the bytes it had.
void TestCli::refusesToOverwriteTheMap()
{
    Workspace space;
    const QByteArray map = fileBytes(space.path(u"worked.map"_s));
    const CommandRun run = runMap2qcf({u"-o"_s, u"./worked.map"_s, u"worked.map"_s}, space.dir.path());
    QCOMPARE(run.exitCode, int(ExitFailed));
    QCOMPARE(run.err, u"worked.map: Файл конфигурации совпадает с файлом карты: \"./worked.map\"\n"_s);
    QCOMPARE(fileBytes(space.path(u"worked.map"_s)), map);
}

// --diff exits as diff does: 0 without a change, 1 with one, 2 when a file cannot be read; the
// changes and the count go to stdout, what went wrong to stderr. old.qcf is the worked
// example's expected configuration.
void TestCli::diffExitCodes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("errStart");

    // The summary shows "сохранено" because a configuration is compared with a map here, as an
    // update would do it. The rows with two files of one kind have nothing to keep, and their
    // summary ends after the brackets.
    QTest::newRow("nothing differs") << QStringList{u"--diff"_s, u"old.qcf"_s, u"worked.map"_s}
                                     << 0 << u"изменений: 0 (+0 -0 ~0), сохранено: 0\n"_s << QString();
    // diffExitCodes() recognises this row by its tag and edits the map for it, so the two strings
    // must stay the same. It also gives the option after the map and joined with "=".
    QTest::newRow("a change")
        << QStringList{u"worked.map"_s, u"--diff=old.qcf"_s, }
        << 1 << u"~ COM1  COMSpeed 19200 -> 9600\nизменений: 1 (+0 -0 ~1), сохранено: 0\n"_s
        << QString();
    QTest::newRow("two maps") << QStringList{u"--diff"_s, u"worked.map"_s, u"worked.map"_s} << 0
                              << u"изменений: 0 (+0 -0 ~0)\n"_s << QString();
    QTest::newRow("two configuration files")
        << QStringList{u"--diff"_s, u"old.qcf"_s, u"same.qcf"_s} << 0
        << u"изменений: 0 (+0 -0 ~0)\n"_s << QString();
    // The column holds only the start of stderr: the system's own reason follows, and its wording
    // varies.
    QTest::newRow("no old file") << QStringList{u"--diff"_s, u"missing.qcf"_s, u"worked.map"_s}
                                 << 2 << QString()
                                 << u"missing.qcf: Не удаётся открыть файл \"missing.qcf\": "_s;
    // map.qcf is a copy of notes.map. The extension decides how a file is read, so the command
    // takes it for a configuration and fails on its first line instead of trying it as a map.
    QTest::newRow("a map named as a configuration")
        << QStringList{u"--diff"_s, u"map.qcf"_s, u"worked.map"_s} << 2 << QString()
        << u"map.qcf: Файл \"map.qcf\" не читается как конфигурация: строка 1, столбец "_s;
    QTest::newRow("a map that does not convert")
        << QStringList{u"--diff"_s, u"old.qcf"_s, u"malformed.map"_s} << 2 << QString()
        << u"malformed.map: 'x00O2' is not a valid integer value\n"_s;
}

// Each row finds the same files: two identical configurations, old.qcf and same.qcf, and a map
// under a configuration's name, map.qcf. The exit codes are written as plain numbers in the table
// because here they follow diff.
void TestCli::diffExitCodes()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, errStart);
    Workspace space;
    QVERIFY(QFile::copy(examplePath(u"worked.expected.qcf"_s), space.path(u"old.qcf"_s)));
    QVERIFY(QFile::copy(examplePath(u"worked.expected.qcf"_s), space.path(u"same.qcf"_s)));
    QVERIFY(QFile::copy(examplePath(u"notes.map"_s), space.path(u"map.qcf"_s)));
    // For this row alone the map differs from old.qcf, in one value: 19200 becomes 9600, which the
    // expected output shows as one changed property.
    if (QTest::currentDataTag() == QByteArrayView("a change")) {
        QByteArray map = fileBytes(space.path(u"worked.map"_s));
        map.replace("Baudrate=19200", "Baudrate=9600");
        writeFileBytes(space.path(u"worked.map"_s), map);
    }
    const CommandRun run = runMap2qcf(arguments, space.dir.path());
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, out);
    // An empty errStart demands an empty stderr. startsWith() alone would not do, since every text
    // starts with the empty string.
    QVERIFY2(errStart.isEmpty() ? run.err.isEmpty() : run.err.startsWith(errStart),
             qPrintable(run.err));
}

// A setting made in the server is kept and said so; the file written is the plain conversion
// with that setting; the old file stays as it was.
void TestCli::updateKeepsAndReports()
{
    Workspace space;
    QByteArray old = fileBytes(examplePath(u"worked.expected.qcf"_s));
    // The place is found by text: first the tag's name, then the next "1.0" of a KoffA after it.
    // This relies on the name standing before KoffA within the tag; otherwise the search would
    // land in the next tag.
    const qsizetype temp = old.indexOf("\"Temp\" name = \"NameInTree\"");
    const qsizetype koffA = old.indexOf("\"1.0\" name = \"KoffA\"", temp);
    // indexOf() returns -1 when the text is not found, so this stops the test if the layout of the
    // example has changed, before the edit below damages the wrong place.
    QVERIFY(temp > 0 && koffA > temp);
    // 5 is the length of "1.0" with its quotes. The new value is as long as the old one.
    old.replace(koffA, 5, "\"2.5\"");
    writeFileBytes(space.path(u"old.qcf"_s), old);

    const CommandRun run = runMap2qcf(
        {u"--update"_s, u"old.qcf"_s, u"-q"_s, u"worked.map"_s, u"-o"_s, u"new.qcf"_s},
        space.dir.path());
    QCOMPARE(run.exitCode, int(ExitConverted));
    // --update lists each kept setting with "=" without being asked, whereas --diff does so only
    // with --verbose. A kept value is not a change, so the brackets hold zeros.
    QCOMPARE(run.out, u"= Group1/Temp  KoffA 2.5 (сохранено)\n"
                      u"изменений: 0 (+0 -0 ~0), сохранено: 1\n"
                      u"worked.map: конфигурация записана в new.qcf\n"_s);
    QCOMPARE(run.err, QString());
    // The map is the one old.qcf was made from, so the only difference from a plain conversion is
    // the edited KoffA, and keeping it gives back the edited file byte for byte.
    QCOMPARE(fileBytes(space.path(u"new.qcf"_s)), old);
    QCOMPARE(fileBytes(space.path(u"old.qcf"_s)), old);
}

// An engineer's round: settings made in the server, an update, then the preview of the same
// update finds nothing to do (exit 0); with the previous map, a value the conversion owns that
// the server changed (a write tag made read-only) is kept.
void TestCli::previewAfterAnUpdateIsClean()
{
    Workspace space;
    // The previous map is a copy of the current one, so between the two maps nothing has changed,
    // and any difference in plant.qcf must come from the server.
    QVERIFY(QFile::copy(space.path(u"worked.map"_s), space.path(u"previous.map"_s)));
    QCOMPARE(runMap2qcf({u"-o"_s, u"plant.qcf"_s, u"previous.map"_s}, space.dir.path()).exitCode,
             int(ExitConverted));
    QByteArray plant = fileBytes(space.path(u"plant.qcf"_s));
    const qsizetype temp = plant.indexOf("\"Temp\" name = \"NameInTree\"");
    const qsizetype koffA = plant.indexOf("\"1.0\" name = \"KoffA\"", temp);
    // The quote after Pump matters: it keeps the search from stopping at the renamed tag
    // "Pump_(S1)".
    const qsizetype pump = plant.indexOf("\"Pump\" name = \"NameInTree\"", temp);
    const qsizetype access = plant.indexOf("\"ReadWrite\" name = \"Access\"", pump);
    QVERIFY(temp > 0 && koffA > temp && pump > koffA && access > pump);
    // The later place is edited first. "ReadWrite" with quotes has 11 characters and "ReadOnly"
    // has 10, so everything after it moves by one, while koffA lies before it and stays valid.
    plant.replace(access, 11, "\"ReadOnly\"");
    plant.replace(koffA, 5, "\"0.5\"");
    writeFileBytes(space.path(u"plant.qcf"_s), plant);

    // Without the previous map the command cannot tell who changed Access, so it goes by the map.
    // KoffA is kept all the same, hence one change and one kept setting.
    const CommandRun twoWay =
        runMap2qcf({u"--diff"_s, u"plant.qcf"_s, u"worked.map"_s}, space.dir.path());
    QCOMPARE(twoWay.exitCode, 1); // the read-only Access goes back to the map's
    QCOMPARE(twoWay.out, u"~ Group2/Pump  Access ReadOnly -> ReadWrite\n"
                         u"изменений: 1 (+0 -0 ~1), сохранено: 1\n"_s);
    const QStringList threeWayPreview{u"--diff"_s, u"plant.qcf"_s, u"--old-map"_s,
                                      u"previous.map"_s, u"worked.map"_s};
    // With the previous map both maps say ReadWrite, so the read-only value is seen as the
    // server's and is kept. That makes two kept settings, no change and exit code 0.
    const CommandRun threeWay = runMap2qcf(threeWayPreview, space.dir.path());
    QCOMPARE(threeWay.exitCode, 0);
    QCOMPARE(threeWay.out, u"изменений: 0 (+0 -0 ~0), сохранено: 2\n"_s);
    // The same preview with the kept settings listed: without --verbose only their number is told.
    QStringList verbose = threeWayPreview;
    verbose.append(u"--verbose"_s);
    QCOMPARE(runMap2qcf(verbose, space.dir.path()).out,
             u"= Group1/Temp  KoffA 0.5 (сохранено)\n= Group2/Pump  Access ReadOnly (сохранено)\n"
             u"изменений: 0 (+0 -0 ~0), сохранено: 2\n"_s);

    // Old file and output are the same, plant.qcf, so this is an update in place and leaves a
    // backup.
    const CommandRun update = runMap2qcf({u"-q"_s, u"--update"_s, u"plant.qcf"_s, u"worked.map"_s,
                                          u"--old-map"_s, u"previous.map"_s, u"-o"_s, u"plant.qcf"_s},
                                         space.dir.path());
    QCOMPARE(update.exitCode, int(ExitConverted));
    QCOMPARE(fileBytes(space.path(u"plant.qcf"_s)), plant);
    // Both files hold the same bytes, since there was nothing to change; the backup is made even
    // so.
    QCOMPARE(fileBytes(space.path(u"plant.qcf.bak"_s)), plant);
    // After the update worked.map is the map the configuration was last made from, so it takes the
    // place of the previous map, and the preview again finds nothing.
    QCOMPARE(runMap2qcf({u"--diff"_s, u"plant.qcf"_s, u"worked.map"_s, u"--old-map"_s,
                         u"worked.map"_s},
                        space.dir.path())
                 .exitCode,
             0);
}

// The backup of an update in place may not be one of the run's files: the map itself here.
void TestCli::backupThatIsAnInputIsRefused()
{
    // The map bears the name that the backup of plant.qcf would get. Saving the old configuration
    // there would destroy the map, so the run is refused before anything is written, and both
    // files are compared with the bytes they had.
    Workspace space;
    QVERIFY(QFile::copy(examplePath(u"worked.expected.qcf"_s), space.path(u"plant.qcf"_s)));
    QVERIFY(QFile::copy(space.path(u"worked.map"_s), space.path(u"plant.qcf.bak"_s)));
    const QByteArray map = fileBytes(space.path(u"plant.qcf.bak"_s));
    const QByteArray plant = fileBytes(space.path(u"plant.qcf"_s));
    const CommandRun run = runMap2qcf({u"--update"_s, u"plant.qcf"_s, u"plant.qcf.bak"_s, u"-o"_s,
                                       u"plant.qcf"_s},
                                      space.dir.path());
    // A failure and not a usage error: the command line is well formed, and only the files it
    // names collide.
    QCOMPARE(run.exitCode, int(ExitFailed));
    QCOMPARE(run.err, u"plant.qcf.bak: Прежнюю конфигурацию негде сохранить: \"plant.qcf.bak\" - "
                      u"файл, который этот запуск читает или записывает\n"_s);
    QCOMPARE(fileBytes(space.path(u"plant.qcf.bak"_s)), map);
    QCOMPARE(fileBytes(space.path(u"plant.qcf"_s)), plant);
}

// A previous map that cannot be read fails the run as an unreadable old file does, and
// writes nothing.
void TestCli::unreadablePreviousMapWritesNothing()
{
    Workspace space;
    QVERIFY(QFile::copy(examplePath(u"worked.expected.qcf"_s), space.path(u"old.qcf"_s)));
    const CommandRun run = runMap2qcf({u"--update"_s, u"old.qcf"_s, u"--old-map"_s,
                                       u"missing.map"_s, u"worked.map"_s, u"-o"_s, u"new.qcf"_s},
                                      space.dir.path());
    // Not ExitFailed, which stands for a map that did not convert: the files an update compares
    // with are reported by this code, as updateOfAnUnreadableOldFileWritesNothing() also expects.
    QCOMPARE(run.exitCode, int(ExitUsage));
    QVERIFY2(run.err.contains(u"missing.map: Не удаётся открыть файл \"missing.map\""_s),
             qPrintable(run.err));
    QVERIFY(!QFile::exists(space.path(u"new.qcf"_s)));
    // The same missing file under --diff gives the code for trouble, 2, and no summary on stdout,
    // so a script cannot take the run for "no changes".
    const CommandRun diff = runMap2qcf(
        {u"--diff"_s, u"old.qcf"_s, u"--old-map"_s, u"missing.map"_s, u"worked.map"_s},
        space.dir.path());
    QCOMPARE(diff.exitCode, 2);
    QCOMPARE(diff.out, QString());
}

// An Element of a kind the writer does not know loses its lines in the file: a note, which
// --strict counts as it counts the conversion's.
void TestCli::updateNotesCountForStrict()
{
    Workspace space;
    // clean.map raises no notes of its own, so the one note counted below can come only from the
    // element added to old.qcf.
    QCOMPARE(runMap2qcf({u"-o"_s, u"old.qcf"_s, u"clean.map"_s}, space.dir.path()).exitCode,
             int(ExitConverted));
    QByteArray old = fileBytes(space.path(u"old.qcf"_s));
    // The last closing tag with two tabs before it ends the device. The new element goes in front
    // of those tabs, brings its own indentation and line ends, and so becomes the device's last
    // child.
    const qsizetype deviceEnd = old.lastIndexOf("\t\t</Element>");
    QVERIFY(deviceEnd > 0);
    old.insert(deviceEnd, "\t\t\t<Element>\r\n\t\t\t\t<Property value = \"Modem\" name = "
                          "\"Category\"  />\r\n\t\t\t</Element>\r\n");
    writeFileBytes(space.path(u"old.qcf"_s), old);
    const QString note = u"old.qcf: замечание: узел «Segnetics/[Modem]» неизвестного вида "
                         u"сохранён, но его свойства в файл не записываются\n"_s;

    const CommandRun run = runMap2qcf({u"--update"_s, u"old.qcf"_s, u"--strict"_s,
                                       u"clean.map"_s, u"-o"_s, u"new.qcf"_s},
                                      space.dir.path());
    QCOMPARE(run.exitCode, int(ExitFailed));
    // Even the list of changes is held back when --strict refuses, because no file was written
    // that it could describe.
    QCOMPARE(run.out, QString());
    QCOMPARE(run.err, note + u"clean.map: конфигурация не записана: замечаний 1, а задан --strict\n"_s);
    QVERIFY(!QFile::exists(space.path(u"new.qcf"_s)));

    // The same update without --strict: the note is printed, but the file is written and the run
    // succeeds.
    const CommandRun plain = runMap2qcf(
        {u"--update"_s, u"old.qcf"_s, u"clean.map"_s, u"-o"_s, u"new.qcf"_s}, space.dir.path());
    QCOMPARE(plain.exitCode, int(ExitConverted));
    QCOMPARE(plain.err, note);
}

// The old file may be the output, by any name: it is replaced as every save is, with its
// previous bytes kept beside it as OLD.bak; what it holds then is what the update writes
// elsewhere.
void TestCli::updateInPlaceKeepsABackup_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The file that holds the old configuration, beside which the backup appears.
    QTest::addColumn<QString>("oldFile");
    // The name the messages show for the output; it differs from oldFile only where a link is
    // used.
    QTest::addColumn<QString>("output");

    QTest::newRow("named by -o") << QStringList{u"--update"_s, u"old.qcf"_s, u"worked.map"_s,
                                                u"-o"_s, u"old.qcf"_s}
                                 << u"old.qcf"_s << u"old.qcf"_s;
    // No -o is given: the default output for worked.map is worked.qcf, which is the old file
    // itself, so this also has to be seen as an update in place.
    QTest::newRow("the output beside the map")
        << QStringList{u"--update"_s, u"worked.qcf"_s, u"worked.map"_s} << u"worked.qcf"_s
        << u"worked.qcf"_s;
#ifdef Q_OS_LINUX
    // link.qcf is a symbolic link to old.qcf, made by the test. The row is kept to Linux, since on
    // Windows QFile::link() makes a shortcut file instead, which other programs do not open as the
    // target.
    QTest::newRow("by another name") << QStringList{u"--update"_s, u"old.qcf"_s, u"worked.map"_s,
                                                    u"-o"_s, u"link.qcf"_s}
                                     << u"old.qcf"_s << u"link.qcf"_s;
#endif
}

// Runs the update twice from the same old file, first into elsewhere.qcf and then over the file
// itself, and expects the same bytes from both. The first run has to come first, because the
// second replaces the old file that both start from.
void TestCli::updateInPlaceKeepsABackup()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, oldFile);
    QFETCH(QString, output);
    Workspace space;
    QByteArray old = fileBytes(examplePath(u"worked.expected.qcf"_s));
    // A setting changed as if in the server. The update must keep it, so finding 3000 at the end
    // shows that the file was merged and not just converted anew.
    old.replace("\"1000\" name = \"AnswerTimeOut\"", "\"3000\" name = \"AnswerTimeOut\"");
    writeFileBytes(space.path(oldFile), old);
    // A backup is already there, and it must give way to the new one: only the bytes from just
    // before this run are kept.
    writeFileBytes(space.path(oldFile + u".bak"_s), "an earlier backup");
    // The target is a bare name, which a symbolic link resolves from its own folder, so it points
    // to the file inside the workspace.
    if (output != oldFile)
        QVERIFY(QFile::link(oldFile, space.path(output)));
    const CommandRun elsewhere = runMap2qcf(
        {u"--update"_s, oldFile, u"worked.map"_s, u"-o"_s, u"elsewhere.qcf"_s}, space.dir.path());
    QCOMPARE(elsewhere.exitCode, int(ExitConverted));

    const CommandRun run = runMap2qcf(arguments, space.dir.path());
    QCOMPARE(run.exitCode, int(ExitConverted));
    QCOMPARE(run.err, elsewhere.err); // the map's notes
    // Only the end is compared, since the list of changes and kept settings comes before it. The
    // backup is named after the real file: through the link the line reads "link.qcf: ...
    // old.qcf.bak".
    QVERIFY2(run.out.endsWith(u"%1: прежняя конфигурация сохранена в %2.bak\n"
                              u"worked.map: конфигурация записана в %1\n"_s.arg(output, oldFile)),
             qPrintable(run.out));
    QCOMPARE(fileBytes(space.path(oldFile + u".bak"_s)), old);
    QCOMPARE(fileBytes(space.path(oldFile)), fileBytes(space.path(u"elsewhere.qcf"_s)));
    QVERIFY(fileBytes(space.path(oldFile)).contains("\"3000\" name = \"AnswerTimeOut\""));
    // The save must go through the link: replacing the link itself by a new file would leave
    // old.qcf with its old content.
    if (output != oldFile)
        QVERIFY(QFileInfo(space.path(output)).isSymLink());
}

// The old configuration through a pipe is read once: a document the reader's scan cannot
// vouch for alone (written lines inside a comment) reads all the same. The old configuration
// and the map as one stream are refused, whichever command; one regular file named twice is
// read twice.
void TestCli::oldConfigurationFromAPipe_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    // The edited document, with element lines inside a comment, must compare equal to the map: no
    // changes and nothing kept.
    QTest::newRow("--diff, the old file from the pipe")
        << QStringList{u"--diff"_s, u"/dev/stdin"_s, u"worked.map"_s} << 0
        << u"изменений: 0 (+0 -0 ~0), сохранено: 0\n"_s << QString();
    QTest::newRow("--update, the old file from the pipe")
        << QStringList{u"-q"_s, u"--update"_s, u"/dev/stdin"_s, u"-o"_s, u"new.qcf"_s,
                       u"worked.map"_s}
        << 0 << u"изменений: 0 (+0 -0 ~0), сохранено: 0\nworked.map: конфигурация записана в new.qcf\n"_s
        << QString();
    // /dev/stdin and "-" are two names of one stream. Whichever file is read first would use it up
    // and leave the other empty, so the command refuses before reading.
    const QString refusal = u"map2qcf: \"/dev/stdin\" и \"-\" - один поток, а он читается только "
                            u"один раз; сохраните их в файлы\n"_s;
    QTest::newRow("--update, old file and map one stream")
        << QStringList{u"--update"_s, u"/dev/stdin"_s, u"-o"_s, u"new.qcf"_s, u"-"_s} << 2
        << QString() << refusal;
    QTest::newRow("--diff, old file and map one stream")
        << QStringList{u"--diff"_s, u"/dev/stdin"_s, u"-"_s} << 2 << QString() << refusal;
    // The previous map is checked against the map in the same way as the old configuration is; the
    // message names the map first here.
    QTest::newRow("--update, the map and the previous map one stream")
        << QStringList{u"--update"_s, u"old.qcf"_s, u"--old-map"_s, u"/dev/stdin"_s, u"-o"_s,
                       u"new.qcf"_s, u"-"_s}
        << 2 << QString()
        << u"map2qcf: \"-\" и \"/dev/stdin\" - один поток, а он читается только один раз; "
           u"сохраните их в файлы\n"_s;
    // Being the same file is no reason to refuse: a regular file can be opened again from its
    // start, unlike a pipe.
    QTest::newRow("--diff, one regular file twice")
        << QStringList{u"--diff"_s, u"old.qcf"_s, u"old.qcf"_s} << 0
        << u"изменений: 0 (+0 -0 ~0)\n"_s << QString();
}

void TestCli::oldConfigurationFromAPipe()
{
#ifndef Q_OS_LINUX
    QSKIP("/dev/stdin is a Linux name");
#else
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    Workspace space;
    QByteArray old = fileBytes(examplePath(u"worked.expected.qcf"_s));
    // The comment goes before the first real element and holds lines that look exactly like
    // written ones. To an XML reader it means nothing, so the results must be those of the plain
    // example.
    const qsizetype firstElement = old.indexOf("<Element>");
    old.insert(firstElement, "<!--\r\n<Element>\r\n</Element>\r\n-->\r\n");
    // On disk as well as in the pipe, for the rows that name old.qcf.
    writeFileBytes(space.path(u"old.qcf"_s), old);
    // Each row gets the document on the pipe, though the rows that are refused or name only
    // regular files make no use of it.
    const CommandRun run = runMap2qcfOnPipe(arguments, space.dir.path(), old);
    QCOMPARE(run.err, err);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, out);
    // new.qcf must exist exactly when the run succeeded and its arguments name it: for the plain
    // update, but not for a refused one or for --diff.
    QCOMPARE(QFile::exists(space.path(u"new.qcf"_s)), exitCode == 0 && arguments.contains(u"new.qcf"_s));
#endif
}

// An old configuration that breaks off cannot tell which settings were made in the server.
// Converting without it would lose them silently, so the update stops and writes nothing.
void TestCli::updateOfAnUnreadableOldFileWritesNothing()
{
    Workspace space;
    writeFileBytes(space.path(u"old.qcf"_s), "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n"
                                             "<Root>\r\n<Element>\r\n");
    const CommandRun run = runMap2qcf(
        {u"--update"_s, u"old.qcf"_s, u"worked.map"_s, u"-o"_s, u"new.qcf"_s}, space.dir.path());
    QCOMPARE(run.exitCode, int(ExitUsage));
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.endsWith(u"old.qcf: Файл \"old.qcf\" не читается как конфигурация: строка 4, "
                              u"столбец 1: файл обрывается до конца документа\n"_s),
             qPrintable(run.err));
    QVERIFY(!QFile::exists(space.path(u"new.qcf"_s)));
}

// An escape sequence in a map (here one that would turn the terminal red) reaches the terminal
// escaped, in notes and in failure lines alike, and so does a file name that would turn the
// rest of its line around (U+202E); the map with notes is still written.
void TestCli::escapesControlCharacters()
{
    Workspace space;
    // The escape \x1b ends at the bracket, which is no hexadecimal digit, so the bytes are ESC,
    // "[", "3", "1", "m".
    const QByteArray red = "\x1b[31m";
    writeFileBytes(space.path(u"names.map"_s), "[Request1]\r\nvar_1=1#int#" + red
                       + "T\r\nvar_2=2#int#" + red + "T\r\n");
    // Here the sequence stands where a number is expected, which brings it into both lines of a
    // failure: the message and the quoted line of the map.
    writeFileBytes(space.path(u"broken.map"_s), "[Request1]\r\nvar_1=" + red + "1#int\r\n");

    const CommandRun run = runMap2qcf({u"names.map"_s, u"broken.map"_s, u"gone\u202Epam.map"_s},
                                      space.dir.path());

    // Two of the three maps fail, one broken and one missing; names.map only has a note.
    QCOMPARE(run.exitCode, int(ExitFailed));
    QVERIFY2(!run.err.contains(QChar(0x1B)), qPrintable(run.err));
    QVERIFY2(!run.err.contains(QChar(0x202E)), qPrintable(run.err));
    QVERIFY2(run.err.contains(u"gone\\u202Epam.map: Не удаётся открыть файл \"gone\\u202Epam.map\""_s),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(u"names.map:3: замечание: «\\x1B[31mT» уже есть"_s),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(u"broken.map: 'x\\x1B[31m1' is not a valid integer value\n"
                              u"Строка 2: var_1=\\x1B[31m1#int\n"_s),
             qPrintable(run.err));
    QVERIFY(QFile::exists(space.path(u"names.qcf"_s)));
}

// The conversion succeeds and only the saving fails, so the error stands under the map's name but
// tells of the output path. No line about success may be printed, as stdout shows.
void TestCli::unwritableOutputFails()
{
    Workspace space;
    const CommandRun run = runMap2qcf({u"-o"_s, u"no-such-folder/x.qcf"_s, u"worked.map"_s},
                               space.dir.path());
    QCOMPARE(run.exitCode, int(ExitFailed));
    QVERIFY2(run.err.startsWith(u"worked.map: Не удаётся записать файл \"no-such-folder/x.qcf\": "),
             qPrintable(run.err));
    QCOMPARE(run.out, QString());
    QCOMPARE(space.files(), kMapsOnly);
}

// The rule in these rows: what follows the last dot of the file name is replaced by qcf, and where
// the name has no extension .qcf is added.
void TestCli::defaultOutputPath_data()
{
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("output");

    QTest::newRow("extension replaced") << u"a.map"_s << u"a.qcf"_s;
    QTest::newRow("in a folder") << u"maps/a.map"_s << u"maps/a.qcf"_s;
    QTest::newRow("capital extension") << u"a.MAP"_s << u"a.qcf"_s;
    QTest::newRow("only the last extension") << u"boiler.v2.map"_s << u"boiler.v2.qcf"_s;
    QTest::newRow("no extension") << u"a"_s << u"a.qcf"_s;
    // The dot belongs to the folder, so it must not be taken for the start of an extension: the
    // result is maps.d/a.qcf and not maps.qcf.
    QTest::newRow("dot in the folder only") << u"maps.d/a"_s << u"maps.d/a.qcf"_s;
    // A dot at the start of a name begins no extension, so .map is kept whole and .qcf is added.
    QTest::newRow("name starting with a dot") << u"maps/.map"_s << u"maps/.map.qcf"_s;
    // The result is the map's own name; this function only works out the name and does not object.
    QTest::newRow("a .qcf map") << u"a.qcf"_s << u"a.qcf"_s;
#ifdef Q_OS_WIN
    QTest::newRow("dot in the folder only, backslashes") << u"maps.d\\a"_s << u"maps.d\\a.qcf"_s;
#else
    // Outside Windows a backslash is an ordinary character, so the whole text is one file name.
    // Its last dot is the one after "maps", and everything behind it, the letter d, the backslash
    // and a, is replaced.
    QTest::newRow("a backslash belongs to the name") << u"maps.d\\a"_s << u"maps.qcf"_s;
#endif
}

void TestCli::defaultOutputPath()
{
    QFETCH(QString, map);
    QFETCH(QString, output);
    // Calls the function directly, without a process. The leading :: is needed, since inside the
    // class the bare name means this slot.
    QCOMPARE(::defaultOutputPath(map), output);
}

#ifdef Q_OS_WIN
// Paths as Windows users give them: a drive letter and backslashes, Cyrillic names, the long
// form \\?\, and NUL, which takes the document and keeps nothing, as /dev/null does.
void TestCli::windowsPaths_data()
{
    QTest::addColumn<QString>("map"); // in the workspace; {dir} stands for its native path
    QTest::addColumn<QString>("output"); // empty: beside the map
    QTest::addColumn<QString>("written"); // the file that must hold the document; empty: none

    QTest::newRow("drive letter and backslashes")
        << u"{dir}\\worked.map"_s << u"{dir}\\out\\boiler.qcf"_s << u"out/boiler.qcf"_s;
    QTest::newRow("Cyrillic names, beside the map")
        << u"{dir}\\Котельная №2.map"_s << QString() << u"Котельная №2.qcf"_s;
    QTest::newRow("Cyrillic folder, relative")
        << u"worked.map"_s << u"out\\Котёл.qcf"_s << u"out/Котёл.qcf"_s;
    // The prefix goes before an absolute path written with backslashes only, which is why {dir} is
    // replaced by the native form.
    QTest::newRow("the long form") << u"\\\\?\\{dir}\\worked.map"_s
                                   << u"\\\\?\\{dir}\\out\\long.qcf"_s << u"out/long.qcf"_s;
    // The device takes the document, so no file named NUL or nul may appear in the folder.
    QTest::newRow("NUL") << u"worked.map"_s << u"NUL"_s << QString();
    QTest::newRow("nul, small letters") << u"worked.map"_s << u"nul"_s << QString();
}

// Puts the real folder into the row's paths, runs the command and then accounts for every file:
// those in the workspace itself through files(), those in "out" through a listing of their own.
void TestCli::windowsPaths()
{
    QFETCH(QString, map);
    QFETCH(QString, output);
    QFETCH(QString, written);

    Workspace space;
    QVERIFY(QDir(space.dir.path()).mkdir(u"out"_s));
    // Copied for every row and not just for the one that converts it, so the list of expected
    // files below always includes it.
    QVERIFY(QFile::copy(examplePath(u"worked.map"_s), space.path(u"Котельная №2.map"_s)));
    const QString native = QDir::toNativeSeparators(space.dir.path());
    map.replace(u"{dir}"_s, native);
    output.replace(u"{dir}"_s, native);
    QStringList arguments{u"-q"_s, map};
    if (!output.isEmpty())
        arguments = QStringList{u"-q"_s, u"-o"_s, output, map};
    const CommandRun run = runMap2qcf(arguments, space.dir.path());
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, int(ExitConverted));
    // The message has to show the path as the user wrote it, or the default made from the map's
    // name as given, and not a normalised form.
    const QString shownOutput = output.isEmpty() ? ::defaultOutputPath(map) : output;
    QCOMPARE(run.out, map + u": конфигурация записана в "_s + shownOutput + u'\n');
    QStringList files = kMapsOnly;
    files.append(u"Котельная №2.map"_s);
    if (!written.isEmpty()) {
        QCOMPARE(fileBytes(space.path(written)), fileBytes(examplePath(u"worked.expected.qcf"_s)));
        // A document in "out" does not show up in files(), which looks at the top folder only, so
        // it is checked by the second listing.
        if (!written.startsWith(u"out/"))
            files.append(written);
    }
    files.sort();
    QCOMPARE(space.files(), files);
    // Hidden files are listed too, so that a temporary file left after saving would be noticed.
    const QStringList outFiles = QDir(space.path(u"out"_s)).entryList(QDir::Files | QDir::Hidden);
    // mid(4) cuts off "out/", which leaves the bare name as the listing gives it. In the other
    // rows the folder must have stayed empty.
    QCOMPARE(outFiles, written.startsWith(u"out/") ? QStringList{written.mid(4)} : QStringList());
}
#endif

// The main function of the test, with a QCoreApplication and no GUI, so it runs without a display.
// The class is declared in this .cpp, so the code moc makes for it has to be included after it.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
