#include "cli/ConvertCommand.h"

#include "cli/CompareCommand.h"
#include "cli/SharedStream.h"
#include "cli/StandardStreams.h"

#include "compare/ConfigUpdate.h"
#include "export/ConfigWriter.h"
#include "export/UpdatedSave.h"
#include "import/MapImport.h"
#include "model/Beside.h"
#include "model/ConfigTree.h"
#include "model/Errors.h"
#include "platform/FileIdentity.h"

#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <future>
#include <new>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// One run of the command over its maps. It knows every map of the run and every file it has
// written, so that no map's output destroys a map still to be read or a configuration just
// written for another map.
class ConvertRun
{
public:
    // old: for --update, the old configuration being read; previous: the conversion of the
    // map it was made from (--old-map), if given.
    ConvertRun(const CommandLine &line, const StandardStreams &streams, QTextStream &out,
               QTextStream &err, BackgroundTree *old = nullptr, BackgroundTree *previous = nullptr)
        : m_line(line)
        , m_streams(streams)
        , m_out(out)
        , m_err(err)
        , m_old(old)
        , m_previous(previous)
    {
        if (previous) {
            if (const auto identity = identityOf(previous->path()))
                m_inputs.push_back(*identity);
        }
        for (const QString &map : line.maps) {
            const auto identity = map == kStandardStream ? identityOfDescriptor(descriptorOf(stdin))
                                                         : identityOf(map);
            if (identity)
                m_inputs.push_back(*identity);
        }
    }

    // Converts one map and reports it; false when it counts as failed. Every failure, memory
    // running out included, is that map's alone: the run goes on with the next one.
    bool convert(const QString &mapPath)
    {
        try {
            return convertOrThrow(mapPath);
        } catch (const std::bad_alloc &) {
            m_outOfMemory = true;
            writeFailure(mapPath);
        } catch (...) {
            writeFailure(mapPath);
        }
        return false;
    }

    // Whether memory ran out in a map's conversion (or its update).
    bool ranOutOfMemory() const { return m_outOfMemory; }

private:
    bool convertOrThrow(const QString &mapPath);
    void refuseUnsafeOutput(const QString &mapPath, const QString &outputPath) const;
    QString saveConfig(const ConfigTree &tree, const QString &outputPath);
    QTextStream &successStream(const QString &outputPath) const;
    void writeNotes(const QString &mapPath, const ConversionNotes &notes);
    void writeFailure(const QString &mapPath) noexcept;
    void writeFailure(const QString &mapPath, const QStringList &lines);

    const CommandLine &m_line;
    const StandardStreams &m_streams;
    QTextStream &m_out;
    QTextStream &m_err;
    std::vector<FileIdentity> m_inputs; // every map of the run that could be looked at
    std::vector<FileIdentity> m_written; // every configuration file written so far
    BackgroundTree *m_old; // --update: the old configuration
    BackgroundTree *m_previous; // ... and the previous map's conversion (--old-map)
    bool m_outOfMemory = false;
};

bool ConvertRun::convertOrThrow(const QString &mapPath)
{
    const QString outputPath = m_line.output.isEmpty() ? defaultOutputPath(mapPath) : m_line.output;
    if (!m_line.check)
        refuseUnsafeOutput(mapPath, outputPath);
    ConfigTree converted;
    ConversionNotes notes;
    loadMapArgument(mapPath, m_streams, converted, &notes);
    std::optional<ConfigMatch::Nodes> convertedNodes; // found while the old file is read
    if (m_old)
        convertedNodes.emplace(converted);
    const ConfigTree *previous = m_previous ? m_previous->wait(m_err) : nullptr;
    const std::unique_ptr<ConfigMatch> baseNew =
        m_old ? matchBaseWhileOldLoads(*m_old, m_previous, previous, converted, *convertedNodes)
              : nullptr;
    const ConfigTree *old = m_old ? m_old->wait(m_err) : nullptr;
    if ((m_old && !old) || (m_previous && !previous))
        return false; // the run's exit code says so
    std::optional<ConfigUpdate> update;
    std::vector<QString> keptWithoutLines;
    if (old) {
        update.emplace(*old, converted, previous,
                       ConfigMatch::Prepared{m_old->nodes(), &*convertedNodes,
                                             m_previous ? m_previous->nodes() : nullptr,
                                             baseNew.get()});
        keptWithoutLines = update->keptWithoutLines();
    }
    // The update's notes count for --strict as the conversion's do.
    const qsizetype noteCount = notes.total() + qsizetype(keptWithoutLines.size());
    const bool refused = m_line.strict && noteCount > 0;
    if (!m_line.check && !refused) {
        QTextStream &report = successStream(outputPath); // before the output is replaced
        // The update's report is made while its file is written (it only reads the trees), and
        // printed only once the file is: a failed save reports nothing but its failure.
        std::future<ConfigUpdateReport> updateReport;
        if (update)
            updateReport = startBeside([&update] { return update->report(); });
        const QString backup = saveConfig(converted, outputPath);
        if (update)
            writeUpdateReport(report, updateReport.get());
        if (!backup.isEmpty()) {
            report << printable(outputPath) << u": прежняя конфигурация сохранена в "_s
                   << printable(backup) << QChar(u'\n');
        }
        report << printable(mapPath) << u": конфигурация записана в "_s << printable(outputPath)
               << QChar(u'\n');
        report.flush();
    }
    if (!m_line.quiet) {
        if (update)
            writeUpdateNotes(m_err, m_old->path(), keptWithoutLines);
        writeNotes(mapPath, notes);
    }
    if (refused) {
        writeFailure(mapPath, {u"конфигурация не записана: замечаний %1, а задан --strict"_s.arg(
                                  noteCount)});
        return false;
    }
    if (m_line.check) {
        m_out << printable(mapPath) << u": проверено, замечаний: "_s << notes.total()
              << QChar(u'\n');
        m_out.flush();
    }
    return true;
}

// An output that is one of the run's maps (by any name) would destroy a map before or after it
// is read; one that this run has already written would silently lose the other map's result.
void ConvertRun::refuseUnsafeOutput(const QString &mapPath, const QString &outputPath) const
{
    if (outputPath == kStandardStream)
        return;
    const std::optional<FileIdentity> output = identityOf(outputPath);
    if (!output)
        return;
    const auto map = mapPath == kStandardStream ? identityOfDescriptor(descriptorOf(stdin))
                                                : identityOf(mapPath);
    if (map == output)
        throw Error(u"файл конфигурации совпадает с файлом карты: \"%1\""_s.arg(outputPath));
    // The old configuration of --update may be the output: it is read whole before it is
    // replaced, and its bytes are kept beside it (SaveUpdatedConfig), in a file that may not be
    // one the run reads, nor the output itself.
    if (m_old && identityOf(m_old->path()) == output) {
        const QString backupPath = backupPathFor(m_old->path());
        const std::optional<FileIdentity> backup = identityOf(backupPath);
        if (backup && (backup == map || backup == output
                       || std::ranges::find(m_inputs, *backup) != m_inputs.end())) {
            throw Error(u"прежнюю конфигурацию негде сохранить: \"%1\" - файл, который этот "
                        u"запуск читает или записывает"_s.arg(backupPath));
        }
    }
    if (std::ranges::find(m_inputs, *output) != m_inputs.end())
        throw Error(u"файл конфигурации \"%1\" - одна из карт этого запуска"_s.arg(outputPath));
    if (std::ranges::find(m_written, *output) != m_written.end())
        throw Error(u"файл конфигурации \"%1\" уже записан для другой карты этого запуска"_s.arg(
            outputPath));
}

// The path of the old configuration's backup, when the update replaced it; empty otherwise.
QString ConvertRun::saveConfig(const ConfigTree &tree, const QString &outputPath)
{
    if (outputPath == kStandardStream) {
        QFile output;
        if (!openStandardStream(output, stdout, QIODevice::WriteOnly))
            throw FileError::cannotCreate(outputPath, output.errorString());
        SaveConfigStream(tree, output, outputPath);
        return {};
    }
    QString backup;
    if (m_old)
        backup = SaveUpdatedConfig(tree, outputPath, m_old->path());
    else
        SaveConfigDocument(tree, outputPath);
    if (const auto written = identityOf(outputPath))
        m_written.push_back(*written);
    return backup;
}

// With the document on the standard output (by "-" or by any name of the file the output goes
// to, such as /dev/stdout), the report of success goes to the error stream, so that the output
// holds nothing but the document.
QTextStream &ConvertRun::successStream(const QString &outputPath) const
{
    if (outputPath == kStandardStream)
        return m_err;
    const auto output = identityOf(outputPath);
    return output && output == identityOfDescriptor(descriptorOf(stdout)) ? m_err : m_out;
}

// "MAP:N: замечание: text" per note, at most kPrintedNotesPerMap, then a count of the rest
// (worded "не показано замечаний: K", which reads right in Russian for every K).
void ConvertRun::writeNotes(const QString &mapPath, const ConversionNotes &notes)
{
    const QString shownMap = printable(mapPath);
    const qsizetype printed = qMin(kPrintedNotesPerMap, qsizetype(notes.kept().size()));
    for (qsizetype i = 0; i < printed; ++i) {
        const ConversionNote &note = notes.kept()[size_t(i)];
        m_err << shownMap;
        if (note.line > 0)
            m_err << QChar(u':') << note.line;
        m_err << u": замечание: "_s << printable(note.text) << QChar(u'\n');
    }
    if (notes.total() > printed)
        m_err << shownMap << u": не показано замечаний: "_s << (notes.total() - printed)
              << QChar(u'\n');
    m_err.flush();
}

// "PATH: description" for the failure being handled.
void ConvertRun::writeFailure(const QString &mapPath) noexcept
{
    try {
        writeFailure(mapPath, describeCurrentFailureLines());
    } catch (...) {
        // Out of memory even for the message: say so without making a text.
        fputs("map2qcf: недостаточно памяти\n", stderr);
    }
}

void ConvertRun::writeFailure(const QString &mapPath, const QStringList &lines)
{
    m_err << printable(mapPath) << u": "_s;
    for (const QString &line : lines)
        m_err << printable(line) << QChar(u'\n');
    m_err.flush();
}

// The reports on the standard output, all written: a report lost on a full disk or a closed
// stream must not pass for success.
bool reportsWritten(QTextStream &out, const StandardStreams &streams, QTextStream &err)
{
    out.flush();
    if (out.status() == QTextStream::Ok)
        return true;
    const QString reason = streams.outputClosed ? u"стандартный вывод закрыт"_s
        : out.device()                          ? out.device()->errorString()
                                                : QString();
    err << kProgram << u": не удаётся вывести отчёт в стандартный вывод: "_s << reason
        << QChar(u'\n');
    err.flush();
    return false;
}

} // namespace

int runConvertCommand(const QStringList &arguments, const StandardStreams &streams,
                      QTextStream &out, QTextStream &err)
{
    const CommandLine line = parseCommandLine(arguments);
    switch (line.action) {
    case CommandLine::Action::Help:
        out << commandHelpText();
        return reportsWritten(out, streams, err) ? ExitConverted : ExitFailed;
    case CommandLine::Action::Version:
        out << kProgram << QChar(u' ') << QStringLiteral(M2Q_VERSION) << QChar(u'\n');
        return reportsWritten(out, streams, err) ? ExitConverted : ExitFailed;
    case CommandLine::Action::UsageError:
        err << kProgram << u": "_s << printable(line.error) << QChar(u'\n')
            << u"Справка: map2qcf --help\n"_s;
        return ExitUsage;
    case CommandLine::Action::Diff:
    case CommandLine::Action::Convert:
        break;
    }
    if (const QString refusal = sharedStreamRefusal(line); !refusal.isEmpty()) {
        err << kProgram << u": "_s << printable(refusal) << QChar(u'\n');
        return ExitUsage;
    }
    if (line.action == CommandLine::Action::Diff)
        return runDiffCommand(line, streams, out, err);
    // The old file is read while the map is converted; the previous map is converted after it,
    // while the old file is still read (two at a time: the machine may have two cores).
    std::optional<BackgroundTree> old, previous;
    if (line.update)
        old.emplace(line.oldConfig, loadConfigTree);
    if (line.update && !line.oldMap.isEmpty())
        previous.emplace(line.oldMap, loadPreviousMap, BackgroundTree::Start::OnWait);
    ConvertRun run(line, streams, out, err, old ? &*old : nullptr, previous ? &*previous : nullptr);
    bool allConverted = true;
    for (const QString &map : line.maps)
        allConverted = run.convert(map) && allConverted;
    // Memory running out in an update is the command's trouble, as a file it cannot read.
    if ((old && (!old->wait(err) || run.ranOutOfMemory())) || (previous && !previous->wait(err)))
        return ExitUsage;
    if (!reportsWritten(out, streams, err))
        return ExitFailed;
    return allConverted ? ExitConverted : ExitFailed;
}
