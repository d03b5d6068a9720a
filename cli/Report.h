#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class ConversionNotes;
class QTextStream;
struct ConfigChange;
struct ConfigUpdateReport;
struct StandardStreams;

// What the command prints, worded once for all its forms (cli/Command.h). Every text from a
// map or a file name goes through printable (cli/StandardStreams.h), so control characters
// and those that turn the text arrive escaped.

// "PATH: description" for the failure being handled (call it in a catch block), on as many
// lines as the description has; a plant's map that failed (PlantMapError) is named itself, as
// its failure would be alone. Never throws: without memory even for the message it says so
// without making a text.
void writeFailure(QTextStream &err, const QString &path) noexcept;
// "PATH: " and the lines of a failure the command words itself.
void writeFailure(QTextStream &err, const QString &path, const QStringList &lines);
// The failure of a map --strict refuses for its count of notes.
void writeStrictRefusal(QTextStream &err, const QString &mapPath, qsizetype noteCount);

// Where the line of a written output goes: the error stream when the document itself went to
// the standard output (by "-" or by any name of the file it goes to, such as /dev/stdout), so
// that the output holds nothing but the document; out otherwise. Ask before the output is
// replaced.
QTextStream &successStream(const QString &outputPath, QTextStream &out, QTextStream &err);
// "OUT: прежняя конфигурация сохранена в BACKUP" when an update kept one (backup not empty),
// then "MAP: конфигурация записана в OUT".
void writeSaved(QTextStream &report, const QString &mapPath, const QString &outputPath,
                const QString &backup = {});

// "MAP:N: замечание: text" per note, at most kPrintedNotesPerMap, then a count of the rest.
void writeNotes(QTextStream &err, const QString &mapPath, const ConversionNotes &notes);

// writeNotes for each map of a run that converted several into one tree, and the count of
// their notes.
void writeMapNotes(QTextStream &err, const std::vector<std::pair<QString, ConversionNotes>> &maps);
qsizetype noteCount(const std::vector<std::pair<QString, ConversionNotes>> &maps);

// A line per change (changeLine).
void writeChanges(QTextStream &out, const std::vector<ConfigChange> &changes);
// The change lines, the kept lines (when listKept) and the count line of an update, and the
// line on groups and tags that a two-way update cannot tell apart.
void writeUpdateReport(QTextStream &out, const ConfigUpdateReport &report, bool listKept = true);
// The update's notes: "OLD: замечание: …" for each kept Element whose lines the document
// cannot carry.
void writeUpdateNotes(QTextStream &notes, const QString &oldPath,
                      const std::vector<QString> &keptWithoutLines);

// Whether every report on the standard output was written: a report lost on a full disk or a
// closed stream must not pass for success. When one was lost, says so on err with the reason.
bool reportsWritten(QTextStream &out, const StandardStreams &streams, QTextStream &err);
