#include "cli/ConvertCommand.h"

#include "cli/CommandLine.h"
#include "cli/Report.h"
#include "cli/StandardStreams.h"

#include "export/OutputRule.h"
#include "import/ConversionNotes.h"
#include "import/MapImport.h"
#include "model/ConfigTree.h"

#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

namespace {

// One run of the command over its maps. It knows every map of the run and every file it has
// written, so that no map's output destroys a map still to be read or a configuration just
// written for another map.
class ConvertRun
{
public:
    ConvertRun(const CommandLine &line, const StandardStreams &streams, QTextStream &out,
               QTextStream &err)
        : m_line(line), m_streams(streams), m_out(out), m_err(err)
    {
        for (const QString &map : line.maps)
            m_outputs.addInput(OutputRule::Input::Map, mapIdentity(map));
    }

    // Converts one map and reports it; false when it counts as failed. Every failure, memory
    // running out included, is that map's alone.
    bool convert(const QString &mapPath)
    {
        try {
            return convertOrThrow(mapPath);
        } catch (...) {
            writeFailure(m_err, mapPath);
        }
        return false;
    }

private:
    bool convertOrThrow(const QString &mapPath);

    const CommandLine &m_line;
    const StandardStreams &m_streams;
    QTextStream &m_out;
    QTextStream &m_err;
    OutputRule m_outputs;
};

bool ConvertRun::convertOrThrow(const QString &mapPath)
{
    const QString outputPath = m_line.output.isEmpty() ? defaultOutputPath(mapPath) : m_line.output;
    const bool toFile = !m_line.check && outputPath != kStandardStream;
    if (toFile)
        m_outputs.check(outputPath, outputPath, mapIdentity(mapPath));
    ConfigTree converted;
    ConversionNotes notes;
    loadMapArgument(mapPath, m_streams, converted, &notes);
    const bool refused = m_line.strict && notes.total() > 0;
    if (!m_line.check && !refused) {
        QTextStream &report = successStream(outputPath, m_out, m_err); // before it is replaced
        saveConfigArgument(converted, outputPath);
        if (toFile)
            m_outputs.addWritten(outputPath);
        writeSaved(report, mapPath, outputPath);
    }
    if (!m_line.quiet)
        writeNotes(m_err, mapPath, notes);
    if (refused) {
        writeStrictRefusal(m_err, mapPath, notes.total());
        return false;
    }
    if (m_line.check) {
        m_out << printable(mapPath) << u": проверено, замечаний: "_s << notes.total()
              << QChar(u'\n');
        m_out.flush();
    }
    return true;
}

} // namespace

int runConvertCommand(const CommandLine &line, const StandardStreams &streams, QTextStream &out,
                      QTextStream &err)
{
    ConvertRun run(line, streams, out, err);
    bool allConverted = true;
    for (const QString &map : line.maps)
        allConverted = run.convert(map) && allConverted;
    if (!reportsWritten(out, streams, err))
        return ExitFailed;
    return allConverted ? ExitConverted : ExitFailed;
}
