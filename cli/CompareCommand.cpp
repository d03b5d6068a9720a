#include "cli/CompareCommand.h"

#include "cli/CommandLine.h"
#include "cli/StandardStreams.h"

#include "compare/ConfigDiff.h"
#include "compare/ConfigUpdate.h"
#include "import/ConfigReader.h"
#include "model/ConfigTree.h"
#include "model/Errors.h"

#include <QTextStream>

#include <cstdio>
#include <system_error>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Exit codes of --diff, as diff's.
enum DiffExit : int { NoDifference = 0, Differences = 1, DiffTrouble = 2 };

// "PATH: description" for the failure being handled.
void writeFailure(QTextStream &err, const QString &path) noexcept
{
    try {
        err << printable(path) << u": "_s;
        for (const QString &line : describeCurrentFailureLines())
            err << printable(line) << QChar(u'\n');
        err.flush();
    } catch (...) {
        fputs("map2qcf: недостаточно памяти\n", stderr);
    }
}

// A second file named *.qcf is a configuration to compare with; anything else is a map.
bool isConfigFile(const QString &path)
{
    return path.endsWith(u".qcf"_s, Qt::CaseInsensitive);
}

void writeChanges(QTextStream &out, const std::vector<ConfigChange> &changes)
{
    for (const ConfigChange &change : changes)
        out << printable(changeLine(change)) << QChar(u'\n');
}

} // namespace

bool readOldConfig(const QString &path, ConfigTree &tree, QTextStream &err)
{
    try {
        ReadConfigFile(path, tree);
        return true;
    } catch (...) {
        writeFailure(err, path);
    }
    return false;
}

OldConfigReading::OldConfigReading(const QString &path)
    : m_path(path), m_tree(std::make_unique<ConfigTree>())
{
    try {
        m_thread = std::thread([this] { read(); });
    } catch (const std::system_error &) {
        read();
    }
}

OldConfigReading::~OldConfigReading()
{
    if (m_thread.joinable())
        m_thread.join();
}

void OldConfigReading::read() noexcept
{
    try {
        ReadConfigFile(m_path, *m_tree);
    } catch (...) {
        m_failure = std::current_exception();
    }
}

const ConfigTree *OldConfigReading::wait(QTextStream &err)
{
    if (m_thread.joinable())
        m_thread.join();
    if (!m_failure)
        return m_tree.get();
    if (!std::exchange(m_failureWritten, true)) {
        try {
            std::rethrow_exception(m_failure);
        } catch (...) {
            writeFailure(err, m_path);
        }
    }
    return nullptr;
}

int runDiffCommand(const CommandLine &line, const StandardStreams &streams, QTextStream &out,
                   QTextStream &err)
{
    ConfigTree old;
    if (!readOldConfig(line.oldConfig, old, err))
        return DiffTrouble;
    const QString &other = line.maps.first();
    ConfigTree current;
    try {
        if (isConfigFile(other))
            ReadConfigFile(other, current);
        else
            loadMapArgument(other, streams, current, nullptr);
    } catch (...) {
        writeFailure(err, other);
        return DiffTrouble;
    }
    const std::vector<ConfigChange> changes = CompareConfigs(old, current);
    writeChanges(out, changes);
    out << changeCountText(changes) << QChar(u'\n');
    out.flush();
    if (out.status() != QTextStream::Ok) {
        err << u"map2qcf: не удаётся вывести отчёт в стандартный вывод\n"_s;
        return DiffTrouble;
    }
    return changes.empty() ? NoDifference : Differences;
}

void writeUpdateReport(QTextStream &out, const ConfigUpdateReport &report)
{
    writeChanges(out, report.changes);
    for (const KeptSetting &kept : report.kept)
        out << printable(keptLine(kept)) << QChar(u'\n');
    out << changeCountText(report.changes) << u", сохранено: "_s << report.kept.size() << QChar(u'\n');
    out.flush();
}

void writeUpdateNotes(QTextStream &notes, const QString &oldPath, const ConfigUpdateReport &report)
{
    for (const QString &path : report.keptWithoutLines) {
        notes << printable(oldPath) << u": замечание: "_s << printable(keptWithoutLinesNote(path))
              << QChar(u'\n');
    }
    notes.flush();
}
