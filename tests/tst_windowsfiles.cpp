// Saving on Windows: what Windows answers when a replace is refused, and how the save words it
// (the rule, checked on every system); on Windows itself (or Wine), saves into devices, over a
// file open in another program or read-only, and along paths past 260 characters, where a
// file's identity is found too.
#include "LineFiles.h"
#include "TestSupport.h"
#include "model/Errors.h"
#include "platform/FileIdentity.h"
#include "platform/Files.h"
#include "platform/WindowsFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include "platform/windows/Win32.h"

#include <windows.h>
#endif

using namespace Qt::Literals::StringLiterals;
using WindowsFiles::TargetState;

class TestWindowsFiles : public QObject
{
    Q_OBJECT

private slots:
    void wordsARefusedReplace_data();
    void wordsARefusedReplace();
#ifdef Q_OS_WIN
    void tellsDevicesFromFiles_data();
    void tellsDevicesFromFiles();
    void savesIntoTheNullDevice();
    void keepsATargetOpenElsewhere();
    void keepsAReadOnlyTarget();
    void savesAlongALongPath();
    void identifiesAFileAlongALongPath();
#endif
};

// The codes are those MoveFileExW documents through GetLastError (winerror.h). Windows refuses
// to replace a file that another program holds open without FILE_SHARE_DELETE with
// ERROR_ACCESS_DENIED, the same code as for a read-only file or a folder the user may not
// write: only a look at the target tells them apart.
void TestWindowsFiles::wordsARefusedReplace_data()
{
    QTest::addColumn<quint32>("error");
    QTest::addColumn<TargetState>("state");
    QTest::addColumn<QString>("reason"); // empty: the system's own words

    const QString inUse = u"файл открыт в другой программе; закройте его там и сохраните снова "
                          u"(прежний файл не изменён)"_s;
    const QString readOnly = u"файл только для чтения (прежний файл не изменён)"_s;
    QTest::newRow("sharing violation") << quint32(32) << TargetState::Unknown << inUse;
    QTest::newRow("lock violation") << quint32(33) << TargetState::Unknown << inUse;
    QTest::newRow("access denied, open elsewhere") << quint32(5) << TargetState::OpenElsewhere
                                                   << inUse;
    QTest::newRow("access denied, read-only") << quint32(5) << TargetState::ReadOnly << readOnly;
    QTest::newRow("access denied, the folder's rights") << quint32(5) << TargetState::Unknown
                                                        << QString();
    QTest::newRow("disk full") << quint32(112) << TargetState::Unknown << QString();
    QTest::newRow("read-only attribute, other error") << quint32(112) << TargetState::ReadOnly
                                                      << QString();
}

void TestWindowsFiles::wordsARefusedReplace()
{
    QFETCH(quint32, error);
    QFETCH(TargetState, state);
    QFETCH(QString, reason);
    QCOMPARE(WindowsFiles::replaceFailureReason(error, state).value_or(QString()), reason);
}

#ifdef Q_OS_WIN

namespace {

// Wine runs Windows programs on Linux and follows POSIX where Windows' rules would need more
// than the Unix system offers.
bool runsOnWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// The message of the FileError that saving throws, or "(no failure)".
QString saveFailure(const QString &path)
{
    const auto error = expectThrow<FileError>([&] { saveLines(QStringList{u"новое"_s}, path); });
    return error ? error->message() : u"(no failure)"_s;
}

// Folders with Cyrillic names nested in dir past MAX_PATH (260), made; empty when they could
// not be.
QString longFolderIn(const QTemporaryDir &dir)
{
    QString folder = dir.path();
    while (folder.size() < 300)
        folder += u"/Конфигурация котельной №2"_s;
    return QDir().mkpath(folder) ? folder : QString();
}

} // namespace

void TestWindowsFiles::tellsDevicesFromFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("device");
    QTest::newRow("NUL") << u"NUL"_s << true;
    QTest::newRow("nul, in small letters") << u"nul"_s << true;
    QTest::newRow("NUL by its device path") << u"\\\\.\\NUL"_s << true;
    QTest::newRow("a file") << u"file.qcf"_s << false;
    QTest::newRow("a folder") << u"folder"_s << false;
    QTest::newRow("nothing") << u"missing.qcf"_s << false;
}

void TestWindowsFiles::tellsDevicesFromFiles()
{
    QFETCH(QString, name);
    QFETCH(bool, device);
    QTemporaryDir dir;
    writeFileBytes(dir.filePath(u"file.qcf"_s), "old\r\n");
    QVERIFY(QDir(dir.path()).mkdir(u"folder"_s));
    QVERIFY(QDir::setCurrent(dir.path()));
    QCOMPARE(Platform::isDeviceOrPipe(name), device);
}

// NUL takes the document as /dev/null does on Linux: the save succeeds and no file appears.
void TestWindowsFiles::savesIntoTheNullDevice()
{
    QTemporaryDir dir;
    QVERIFY(QDir::setCurrent(dir.path()));
    saveLines(QStringList{u"строка"_s}, u"NUL"_s);
    saveLines(QStringList{u"строка"_s}, dir.filePath(u"nul"_s));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

// The OPC server or an editor may hold the configuration open. Windows then refuses the
// replace; the old file stays and the message says what to do.
void TestWindowsFiles::keepsATargetOpenElsewhere()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(u"held.qcf"_s);
    writeFileBytes(target, "old\r\n");
    const HANDLE held = CreateFileW(WindowsFiles::systemPath(target).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    QVERIFY(held != INVALID_HANDLE_VALUE);
    const QString failure = saveFailure(target);
    CloseHandle(held);
    if (runsOnWine() && failure == u"(no failure)")
        QSKIP("Wine replaces a file held open without FILE_SHARE_DELETE, as a POSIX rename "
              "does; Windows refuses it (wordsARefusedReplace checks how that answer is worded)");
    QCOMPARE(failure, u"Не удаётся записать файл \"%1\": файл открыт в другой программе; "
                      u"закройте его там и сохраните снова (прежний файл не изменён)"_s.arg(target));
    QCOMPARE(fileBytes(target), QByteArray("old\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"held.qcf"_s});
}

void TestWindowsFiles::keepsAReadOnlyTarget()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(u"locked.qcf"_s);
    writeFileBytes(target, "old\r\n");
    QVERIFY(SetFileAttributesW(WindowsFiles::systemPath(target).c_str(), FILE_ATTRIBUTE_READONLY));
    const QString failure = saveFailure(target);
    SetFileAttributesW(WindowsFiles::systemPath(target).c_str(), FILE_ATTRIBUTE_NORMAL);
    QCOMPARE(failure, u"Не удаётся записать файл \"%1\": файл только для чтения (прежний файл "
                      u"не изменён)"_s.arg(target));
    QCOMPARE(fileBytes(target), QByteArray("old\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"locked.qcf"_s});
}

// Folders with Cyrillic names nested past MAX_PATH (260): the file is made, then replaced.
void TestWindowsFiles::savesAlongALongPath()
{
    QTemporaryDir dir;
    const QString folder = longFolderIn(dir);
    QVERIFY(!folder.isEmpty());
    const QString target = folder + u"/котёл.qcf"_s;
    saveLines(QStringList{u"первая"_s}, target);
    saveLines(QStringList{u"вторая"_s}, target);
    QCOMPARE(fileBytes(target), QByteArray("\xE2\xF2\xEE\xF0\xE0\xFF\r\n"));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"котёл.qcf"_s});
}

// A file along a path past 260 characters has its identity, as every file the save can write
// has: a map so named is known as the output it would be written over. The path is looked at
// in its long form, the one every file is opened in.
void TestWindowsFiles::identifiesAFileAlongALongPath()
{
    QTemporaryDir dir;
    const QString folder = longFolderIn(dir);
    QVERIFY(!folder.isEmpty());
    const QString path = folder + u"/котёл.map"_s;
    writeFileBytes(path, "Baudrate=9600\r\n");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const std::optional<FileIdentity> identity = identityOf(path);
    QVERIFY(identity.has_value());
    QVERIFY(identity == identityOfDescriptor(file.handle()));
}

#endif

QTEST_GUILESS_MAIN(TestWindowsFiles)
#include "tst_windowsfiles.moc"
