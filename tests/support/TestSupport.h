#pragma once

// What several tests need: the example and data files, whole files as bytes, the lines of a
// list, an exception expected from a call, and the map2qcf command run as a process.

#include "TestPaths.h"

#include <QByteArray>
#include <QFile>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>
#include <optional>

// A file of examples/ (maps of our own and their expected configuration files).
inline QString examplePath(const QString &name)
{
    return QString::fromUtf8(TestPaths::sourceDir) + QStringLiteral("/examples/") + name;
}

// A file of tests/data/.
inline QString dataPath(const QString &name)
{
    return QString::fromUtf8(TestPaths::sourceDir) + QStringLiteral("/tests/data/") + name;
}

// The file's bytes; empty when it cannot be read.
inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file's bytes, or "<missing>" when it cannot be read, so that a file that should have
// been written never passes for an expected empty one.
inline QByteArray fileBytesOrMissing(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Writes bytes as the whole file; the running test fails when that is not possible.
inline void writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The lines of a string or property list, in order.
template <typename List>
QStringList linesOf(const List &list)
{
    QStringList lines;
    for (qsizetype i = 0; i < list.Count(); ++i)
        lines.append(list.Strings(i));
    return lines;
}

// The E that work throws, or nothing when it returns normally; any other exception passes
// through. The exception is copied as an E, so E names the type whose parts the test reads
// (a MapConversionError kept as an Error loses its line). Used as
//     const auto error = expectThrow<FileError>([&] { ... });
//     QVERIFY2(error, "...");
//     QCOMPARE(error->message(), ...);
template <typename E, typename Work>
std::optional<E> expectThrow(Work &&work)
{
    try {
        work();
    } catch (const E &error) {
        return error;
    }
    return std::nullopt;
}

struct CommandRun
{
    int exitCode = -1; // -1 when the process did not end normally
    QByteArray outBytes; // stdout as it came
    QString out; // stdout read as UTF-8
    QString err;
};

// Waits for a run of the command to end and collects what it printed.
inline CommandRun finishedRun(QProcess &process)
{
    CommandRun run;
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.outBytes = process.readAllStandardOutput();
    run.out = QString::fromUtf8(run.outBytes);
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Runs the map2qcf command of this build with arguments in workingDirectory (the current one
// when empty) and waits for its end. childSetUp, when given, runs in the child before the
// program starts (for process limits). The standard input is the file standardInput (relative
// to workingDirectory), or the null device. environment holds NAME=VALUE settings added to the
// child's environment.
inline CommandRun runMap2qcf(const QStringList &arguments, const QString &workingDirectory = {},
                             const std::function<void()> &childSetUp = {},
                             const QString &standardInput = {},
                             const QStringList &environment = {})
{
    QProcess process;
    QProcessEnvironment childEnvironment = QProcessEnvironment::systemEnvironment();
    for (const QString &setting : environment)
        childEnvironment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    process.setProcessEnvironment(childEnvironment);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.setStandardInputFile(standardInput.isEmpty()
                                     ? QProcess::nullDevice()
                                     : QDir(workingDirectory).filePath(standardInput));
    if (childSetUp) {
#ifdef Q_OS_UNIX
        process.setChildProcessModifier(childSetUp);
#else
        return {}; // no child set-up elsewhere: the run counts as not ended normally
#endif
    }
    process.start(QString::fromUtf8(TestPaths::cliPath), arguments);
    return finishedRun(process);
}

// Runs the map2qcf command with input written into its standard input through a pipe, as
// from another program ("unzip -p maps.zip boiler.map | map2qcf -o - -").
inline CommandRun runMap2qcfOnPipe(const QStringList &arguments, const QString &workingDirectory,
                                   const QByteArray &input)
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.start(QString::fromUtf8(TestPaths::cliPath), arguments);
    if (!process.waitForStarted(-1))
        return {};
    process.write(input);
    process.closeWriteChannel();
    return finishedRun(process);
}
