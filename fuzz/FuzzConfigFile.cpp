// Fuzz target: any bytes as a configuration document, through the reader and back through the
// writer.
//
// The reader (which finds the writer's own lines without the XML parser) must give exactly what
// the XML parser alone gives (ParseConfigDocument): the same refusal, or the same tree. Every
// input must either be refused with ConfigFormatError (a line and column of at least 1, the
// tree left empty) or read into a tree. A tree that was read writes a document that reads
// back into the same tree as far as the document carries it (an Element of a kind the writer
// does not know keeps its place but not its lines, so not its text either), and that second
// tree writes the very same document: the stamp line alone may differ, where such a node is
// among the nodes the stamp sums up. The reader's scan, which holds the document for the
// parser when the scan cannot vouch for it, gives back the very bytes scanned. Any other
// outcome aborts, so libFuzzer records the input.

#include "WrittenBytes.h"
#include "export/ConfigWriter.h"
#include "format/Cp1251.h"
#include "format/FileFormat.h"
#include "import/ConfigLineScan.h"
#include "import/ConfigReader.h"
#include "model/ConfigTree.h"
#include "model/Errors.h"
#include "model/Stamp.h"

#include <QByteArray>
#include <QStringList>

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

bool isWrittenKind(const ConfigNode *node)
{
    return FileFormat::nodeKindOf(node->Data.Values(FileFormat::kCategory)).has_value();
}

QStringList linesOf(const PropertyList &list)
{
    QStringList lines;
    for (qsizetype i = 0; i < list.Count(); ++i)
        lines.append(list.Strings(i));
    return lines;
}

// Whether the line read back is the line of the tree as its document carries it: the same,
// or for a line the save-time fix-up replaced (its name begins with RZ1), the stamp of the tree.
bool readsBackAs(const QString &line, const QString &read, const QString &stampLine)
{
    return read == line || (line.startsWith(u"RZ1") && read == stampLine);
}

// The tree the document of tree reads back as: the same nodes, those of an unknown kind
// without lines and text.
void checkReadBack(const ConfigTree &tree, const ConfigTree &readBack)
{
    if (readBack.Count() != tree.Count())
        fault(u"%1 nodes read back as %2"_s.arg(tree.Count()).arg(readBack.Count()));
    const QString stampLine = u"RZ1="_s + Encoders::ConfigStamp(tree);
    for (qsizetype i = 0; i < tree.Count(); ++i) {
        const ConfigNode *node = tree.GetNodeFromIndex(i);
        const ConfigNode *read = readBack.GetNodeFromIndex(i);
        const bool written = isWrittenKind(node);
        const QStringList expected = written ? linesOf(node->Data) : QStringList();
        const QStringList lines = linesOf(read->Data);
        if (lines.size() != expected.size())
            fault(u"node %1 reads back with %2 lines"_s.arg(i).arg(lines.size()));
        for (qsizetype k = 0; k < lines.size(); ++k) {
            if (!readsBackAs(expected[k], lines[k], stampLine))
                fault(u"line %1 of node %2 reads back as '%3'"_s.arg(k).arg(i).arg(lines[k]));
        }
        if (read->Text() != (written ? node->Text() : QString()))
            fault(u"the text of node %1 reads back as '%2'"_s.arg(i).arg(read->Text()));
        if ((read->parent() == nullptr) != (node->parent() == nullptr)
            || read->childCount() != node->childCount())
            fault(u"node %1 reads back elsewhere"_s.arg(i));
    }
}

// Whether a node whose text the document does not carry is among those the stamp sums up.
bool stampedTextLost(const ConfigTree &tree)
{
    for (qsizetype i = 0; i < qMin<qsizetype>(tree.Count(), 32); ++i) {
        const ConfigNode *node = tree.GetNodeFromIndex(i);
        if (!isWrittenKind(node) && !node->Text().isEmpty())
            return true;
    }
    return false;
}

void checkSameDocument(const QByteArray &first, const QByteArray &second, bool stampMayDiffer)
{
    if (first == second)
        return;
    const QList<QByteArray> a = first.split('\n');
    const QList<QByteArray> b = second.split('\n');
    if (!stampMayDiffer || a.size() != b.size())
        fault(u"the document read back writes other bytes"_s);
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && !(a[i].startsWith("\t<Property value = \"")
                              && a[i].endsWith("\" name = \"RZ1\"  />\r")))
            fault(u"line %1 of the document read back differs"_s.arg(i + 1));
    }
}

// The tree or the refusal of a read.
template <typename Read>
QString outcomeOf(Read &&read, QByteArrayView bytes, ConfigTree &tree)
{
    try {
        read(bytes, u"input.qcf"_s, tree);
    } catch (const ConfigFormatError &error) {
        if (error.line() < 1 || error.column() < 1)
            fault(u"a refusal at line %1, column %2"_s.arg(error.line()).arg(error.column()));
        if (tree.Count() != 0)
            fault(u"a refusal left nodes in the tree"_s);
        return u"refused: "_s + error.message();
    }
    QString outcome = u"read"_s;
    for (qsizetype i = 0; i < tree.Count(); ++i) {
        const ConfigNode *node = tree.GetNodeFromIndex(i);
        outcome += u"\n%1 %2 %3|"_s.arg(node->parent() ? node->parent()->row() : -1)
                       .arg(node->row())
                       .arg(node->Text());
        outcome += linesOf(node->Data).join(u'|');
    }
    return outcome;
}

// Scanned in pieces of 7 bytes (lines cut between pieces), given back 5 at a time.
void checkScanGivesBack(QByteArrayView bytes)
{
    ConfigLineScan::Scanner scanner(bytes.size());
    for (qsizetype at = 0; at < bytes.size(); at += 7)
        scanner.add(bytes.sliced(at, qMin<qsizetype>(7, bytes.size() - at)));
    const ConfigLineScan::Scan scan = scanner.finish();
    ConfigLineScan::DocumentBytes document(scan);
    QByteArray givenBack;
    for (QByteArrayView piece = document.next(5); !piece.isEmpty(); piece = document.next(5))
        givenBack += piece;
    if (givenBack != bytes)
        fault(u"the scan gives back other bytes than it was given"_s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    checkScanGivesBack(bytes);
    ConfigTree tree;
    ConfigTree parsed;
    const QString outcome = outcomeOf(ReadConfigDocument, bytes, tree);
    if (outcome != outcomeOf(ParseConfigDocument, bytes, parsed))
        fault(u"the reader and the parser alone differ: "_s + outcome.left(200));
    if (tree.Count() == 0 && outcome.startsWith(u"refused"))
        return 0;
    if (tree.Count() == 0) // Root without Elements: nothing to write
        return 0;
    const QByteArray written = writtenBytes(tree);
    ConfigTree readBack;
    try {
        ReadConfigDocument(written, u"written.qcf"_s, readBack);
    } catch (const ConfigFormatError &error) {
        fault(u"a written document is refused: "_s + error.message());
    }
    checkReadBack(tree, readBack);
    checkSameDocument(written, writtenBytes(readBack), stampedTextLost(tree));
    return 0;
}
