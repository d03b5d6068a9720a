// Fuzz target: any bytes as a map file, through loading, conversion and the streamed writer.
//
// Every input must either convert, and then save as a sound document (checkConfigDocument:
// well-formed XML, one Element per node, one Property per property line, CR LF line ends)
// with the same bytes as the line-list path, or fail with MapConversionError carrying one of
// the conversion's own messages, a line number within the file and that line's text. A load
// with notes must give the same tree (or the same failure), and a NUL's note a line where the
// text ends. Any other outcome aborts, so libFuzzer records the input.

#include "DocumentCheck.h"
#include "LineFiles.h"
#include "export/ConfigWriter.h"
#include "import/MapImport.h"
#include "io/TextFile.h"
#include "model/ConfigTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

[[noreturn]] void fault(const QString &what)
{
    std::fprintf(stderr, "FUZZ FAULT: %s\n", qPrintable(what));
    std::abort();
}

// In memory where the system offers it: a save syncs its file to disk, which would otherwise
// cost more than everything else the target does.
const QTemporaryDir &workDir()
{
    static const QTemporaryDir dir(QFileInfo(u"/dev/shm"_s).isWritable()
                                       ? u"/dev/shm/m2q-fuzz-XXXXXX"_s
                                       : QDir::tempPath() + u"/m2q-fuzz-XXXXXX"_s);
    if (!dir.isValid())
        fault(u"no temporary folder"_s);
    return dir;
}

void writeFile(const QString &path, QByteArrayView bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(bytes.data(), bytes.size()) != bytes.size())
        fault(u"cannot write "_s + path);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fault(u"cannot read back "_s + path);
    return file.readAll();
}

QString leftTrimmed(const QString &line)
{
    qsizetype start = 0;
    while (start < line.size() && line[start].unicode() <= 0x20)
        ++start;
    return line.sliced(start);
}

// Plain text tests: the quoted field may hold unpaired surrogates, which a regular expression
// refuses to look at.
bool isConversionMessage(const QString &message)
{
    const bool notHex =
        message.startsWith(u"'x") && message.endsWith(u"' is not a valid integer value");
    return message == u"List index out of bounds (0)" || message == u"List index out of bounds (1)"
           || message == u"Переменная вне секции [Request]" || notHex;
}

void checkFailure(const MapConversionError &error, const QString &mapPath)
{
    const QStringList lines = readLines(mapPath);
    if (!isConversionMessage(error.message()))
        fault(u"unexpected conversion message: "_s + error.message());
    if (error.lineNumber() < 1 || error.lineNumber() > lines.size())
        fault(u"line number %1 outside 1..%2"_s.arg(error.lineNumber()).arg(lines.size()));
    if (error.lineText() != leftTrimmed(lines.at(error.lineNumber() - 1)))
        fault(u"the failure quotes another line than its line number"_s);
}

// The streamed save and the line-list save give the same bytes, and they read back soundly.
void checkSave(const ConfigTree &tree)
{
    const QString streamed = workDir().filePath(u"streamed.qcf"_s);
    const QString listed = workDir().filePath(u"listed.qcf"_s);
    SaveConfigDocument(tree, streamed);
    saveLines(BuildConfigDocument(tree), listed);
    const QByteArray bytes = readFile(streamed);
    if (bytes != readFile(listed))
        fault(u"streamed and line-list documents differ"_s);
    const QString problem = checkConfigDocument(tree, bytes);
    if (!problem.isEmpty())
        fault(problem);
}

// The same load with notes: the same document (or the same failure), and a NUL's note on the
// last line of the text or the one after it.
void checkNotesChangeNothing(const QString &mapPath, const ConfigTree &tree, bool failed)
{
    ConfigTree noted;
    ConversionNotes notes;
    bool notedFailed = false;
    try {
        LoadMapFile(mapPath, noted, &notes);
    } catch (const MapConversionError &) {
        notedFailed = true;
    }
    if (notedFailed != failed)
        fault(u"a load with notes fails where one without does not, or the other way"_s);
    if (BuildConfigDocument(noted).lines() != BuildConfigDocument(tree).lines())
        fault(u"a load with notes gives another tree"_s);
    if (failed)
        return;
    const qsizetype lineCount = readLines(mapPath).size();
    for (const ConversionNote &note : notes.kept()) {
        if (note.kind == NoteKind::TextEndsAtNul && (note.line < qMax<qsizetype>(lineCount, 1)
                                                     || note.line > lineCount + 1))
            fault(u"NUL noted on line %1 of %2"_s.arg(note.line).arg(lineCount));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString mapPath = workDir().filePath(u"input.map"_s);
    writeFile(mapPath, QByteArrayView(data, qsizetype(size)));
    ConfigTree tree;
    bool failed = false;
    try {
        LoadMapFile(mapPath, tree);
    } catch (const MapConversionError &error) {
        checkFailure(error, mapPath);
        failed = true;
    }
    checkNotesChangeNothing(mapPath, tree, failed);
    // A failed conversion leaves the nodes before the failing line; they save like any tree.
    if (tree.Count() > 0)
        checkSave(tree);
    return 0;
}
