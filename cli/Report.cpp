/*
 * Words the command's messages and writes them to the text streams it is handed. Most functions
 * flush when their message is complete, so lines sent to the output and error streams appear in
 * the order they were made; writeChanges leaves that to its caller. Failures of writing to the
 * standard output are not looked at line by line: the stream remembers them, and reportsWritten
 * asks once at the end of a run.
 */
#include "cli/Report.h"

#include "cli/CommandLine.h"
#include "cli/StandardStreams.h"

#include "compare/ConfigUpdate.h"
#include "import/ConversionNotes.h"
#include "model/Errors.h"
#include "platform/FileIdentity.h"

#include <QTextStream>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

void writeFailure(QTextStream &err, const QString &path) noexcept
{
    try {
        try {
            // Rethrows the exception the caller is handling, so that its type can be told here.
            // Outside a catch block this would end the program.
            throw;
        } catch (const PlantMapError &failure) {
            // If this write itself throws, the outer handler takes over, not the empty one beside
            // it.
            writeFailure(err, failure.map(), failure.failureLines());
            return;
        } catch (...) {
        }
        // The inner handler has ended, so the caller's exception is the current one again and can
        // be described.
        writeFailure(err, path, describeCurrentFailureLines());
    } catch (...) {
        // Out of memory even for the message: said without making a text.
        fputs("map2qcf: недостаточно памяти\n", stderr);
    }
}

// The path stands before the first line only: two lines give "PATH: first" and then "second"
// alone. An empty list would leave the line without its end.
void writeFailure(QTextStream &err, const QString &path, const QStringList &lines)
{
    err << printable(path) << u": "_s;
    for (const QString &line : lines)
        err << printable(line) << QChar(u'\n');
    err.flush();
}

void writeStrictRefusal(QTextStream &err, const QString &mapPath, qsizetype noteCount)
{
    writeFailure(err, mapPath,
                 {u"конфигурация не записана: замечаний %1, а задан --strict"_s.arg(noteCount)});
}

QTextStream &successStream(const QString &outputPath, QTextStream &out, QTextStream &err)
{
    if (outputPath == kStandardStream)
        return err;
    // A path that names no existing file has no identity, and the report then goes to out. Once
    // the output is replaced, its path may lead to a different file than the one stdout has open,
    // and the comparison would miss the match.
    const auto output = identityOf(outputPath);
    // Two empty optionals compare equal, so without the first test a new file would match a closed
    // standard output.
    return output && output == identityOfDescriptor(descriptorOf(stdout)) ? err : out;
}

void writeSaved(QTextStream &report, const QString &mapPath, const QString &outputPath,
                const QString &backup)
{
    if (!backup.isEmpty()) {
        report << printable(outputPath) << u": прежняя конфигурация сохранена в "_s
               << printable(backup) << QChar(u'\n');
    }
    report << printable(mapPath) << u": конфигурация записана в "_s << printable(outputPath)
           << QChar(u'\n');
    report.flush();
}

// The count of the rest is worded "не показано замечаний: K", which reads right in Russian for
// every K.
void writeNotes(QTextStream &err, const QString &mapPath, const ConversionNotes &notes)
{
    const QString shownMap = printable(mapPath);
    // Bounded by the notes actually kept as well as by the limit, since the index below runs over
    // kept().
    const qsizetype printed = qMin(kPrintedNotesPerMap, qsizetype(notes.kept().size()));
    for (qsizetype i = 0; i < printed; ++i) {
        const ConversionNote &note = notes.kept()[size_t(i)];
        err << shownMap;
        // A note without a positive line number is printed as "MAP: замечание: …".
        if (note.line > 0)
            err << QChar(u':') << note.line;
        err << u": замечание: "_s << printable(note.text) << QChar(u'\n');
    }
    // Counted from the total, not from the kept notes: 5 printed of 12 in total gives 7.
    if (notes.total() > printed)
        err << shownMap << u": не показано замечаний: "_s << (notes.total() - printed)
            << QChar(u'\n');
    err.flush();
}

void writeMapNotes(QTextStream &err, const std::vector<std::pair<QString, ConversionNotes>> &maps)
{
    for (const auto &[map, notes] : maps)
        writeNotes(err, map, notes);
}

qsizetype noteCount(const std::vector<std::pair<QString, ConversionNotes>> &maps)
{
    qsizetype count = 0;
    for (const auto &[map, notes] : maps)
        count += notes.total();
    return count;
}

void writeChanges(QTextStream &out, const std::vector<ConfigChange> &changes)
{
    for (const ConfigChange &change : changes)
        out << printable(changeLine(change)) << QChar(u'\n');
}

void writeUpdateReport(QTextStream &out, const ConfigUpdateReport &report, bool listKept)
{
    writeChanges(out, report.changes);
    if (listKept) {
        for (const KeptSetting &kept : report.kept)
            out << printable(keptLine(kept)) << QChar(u'\n');
    }
    // Made from the whole report, so it reads the same whether or not the kept settings were
    // listed.
    out << updateCountText(report) << QChar(u'\n');
    const QString untold = droppedUntoldText(report);
    if (!untold.isEmpty())
        out << untold << QChar(u'\n');
    out.flush();
}

void writeUpdateNotes(QTextStream &notes, const QString &oldPath,
                      const std::vector<QString> &keptWithoutLines)
{
    for (const QString &path : keptWithoutLines) {
        notes << printable(oldPath) << u": замечание: "_s << printable(keptWithoutLinesNote(path))
              << QChar(u'\n');
    }
    notes.flush();
}

// Call it after the last report: what is written to out later is not covered by the answer.
bool reportsWritten(QTextStream &out, const StandardStreams &streams, QTextStream &err)
{
    // The text stream buffers, so a failed write may show in its status only after this flush.
    out.flush();
    if (out.status() == QTextStream::Ok)
        return true;
    // A closed output is named first, as the device's own error would not say so; without a device
    // the reason stays empty.
    const QString reason = streams.outputClosed ? u"стандартный вывод закрыт"_s
        : out.device()                          ? out.device()->errorString()
                                                : QString();
    err << kProgram << u": не удаётся вывести отчёт в стандартный вывод: "_s << reason
        << QChar(u'\n');
    err.flush();
    return false;
}
