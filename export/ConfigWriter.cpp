#include "export/ConfigWriter.h"

#include "export/SaveFixups.h"
#include "format/Cp1251.h"
#include "format/FileFormat.h"
#include "format/PropertyLine.h"
#include "format/XmlEscape.h"
#include "io/FileWriter.h"
#include "io/TextFile.h"
#include "model/ConfigTree.h"
#include "model/PropertyList.h"
#include "model/Stamp.h"

#include <QByteArray>
#include <QStringView>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace {

constexpr QStringView kDeclaration = u"<?xml version=\"1.0\" encoding=\"Windows-1251\"?>";
constexpr QStringView kRootStart =
    u"<Root xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    u"xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">";
constexpr QStringView kRootEnd = u"</Root>";

// Template lines are prepared for this many levels; deeper trees take the plain path.
constexpr int kPreparedDepths = 16;

// A line's bytes in the document: Windows-1251 and CR LF.
QByteArray documentBytes(QStringView line)
{
    return Cp1251::encode(line).append("\r\n");
}

// A Property line of the pool written again and again at one level, prepared once: its bytes
// and the fix-up fragments it holds.
struct PreparedLine
{
    QByteArray bytes; // empty until prepared
    quint8 fragments = 0;
};

// Consecutive Property lines of the pool at one level (a tag has a few such runs, the same on
// every tag of a kind), prepared once as their bytes.
struct PreparedRun
{
    QByteArray bytes;
    bool hasFragments = false; // then written line by line, through the fix-ups
};

// The prepared lines and runs. They depend on nothing but the pool of well-known lines, which
// never changes, so they are kept from one save to the next (PreparedPiecesLoan): a small
// document uses each of them once or twice, and preparing them all for every save would cost
// it more than writing its lines.
struct PreparedPieces
{
    // A converted tree has a few dozen distinct runs; a tree built otherwise may have more, and
    // writes those beyond this line by line.
    static constexpr size_t kMaxRuns = 4096;

    std::array<std::vector<PreparedLine>, kPreparedDepths> lines; // by level and id
    // By their level and the ids of their lines.
    std::unordered_map<std::u16string, PreparedRun> runs;
};

// The process's prepared pieces, lent to one writer at a time; a writer that finds them lent
// (two saves at once, on two threads) prepares pieces of its own. They are not kept per
// thread: MinGW frees a thread's thread_local storage before it runs their destructors, so
// the pieces of a thread that ends (the window saves on one) would corrupt the heap.
class PreparedPiecesLoan
{
public:
    PreparedPiecesLoan()
    {
        if (lent().exchange(true, std::memory_order_acquire))
            m_own = std::make_unique<PreparedPieces>();
    }
    ~PreparedPiecesLoan()
    {
        if (!m_own)
            lent().store(false, std::memory_order_release);
    }
    PreparedPiecesLoan(const PreparedPiecesLoan &) = delete;
    PreparedPiecesLoan &operator=(const PreparedPiecesLoan &) = delete;

    PreparedPieces &pieces() { return m_own ? *m_own : kept(); }

private:
    static std::atomic<bool> &lent()
    {
        static std::atomic<bool> flag{false};
        return flag;
    }
    static PreparedPieces &kept()
    {
        static PreparedPieces pieces;
        return pieces;
    }

    std::unique_ptr<PreparedPieces> m_own; // when the process's pieces are lent already
};

// Takes the document's bytes only to count them. The writer composes into it as into a file,
// so the count is the file's size to the byte; the pieces it prepares serve the save after.
class CountingOut
{
public:
    char *room(qsizetype size)
    {
        if (qsizetype(m_room.size()) < size)
            m_room.resize(size_t(size));
        return m_room.data();
    }
    void commit(const char *end) { m_count += end - m_room.data(); }
    void put(QByteArrayView bytes) { m_count += bytes.size(); }
    qint64 count() const { return m_count; }

private:
    std::vector<char> m_room;
    qint64 m_count = 0;
};

// Walks the tree: an Element block per node, its Property lines indented one tab deeper than
// its Element lines, children inside. ElementDepth is the number of tabs in front of the
// Element lines being written, and of the Property lines once WriteNode has raised it. Every
// Property line passes the save-time fix-ups on its way out.
//
// The document goes out as bytes into Out (a file writer, or a byte array for the line list),
// which gives room as PropertyLine::write expects and takes whole pieces through put(). Lines
// that recur (Element lines, the pool's lines at each level) are prepared once as their
// bytes, and a list's own lines are written straight into Out's room. Every Property line is
// made by PropertyLine::write.
template <typename Out>
class ConfigDocumentWriter
{
public:
    ConfigDocumentWriter(const ConfigTree &tree, Out &out) : m_fixups(tree), m_out(out) {}

    void writeDocument(const ConfigTree &tree)
    {
        const ConfigNode *node = tree.GetNodeFromIndex(0);
        writeLine(kDeclaration);
        writeLine(kRootStart);
        ElementDepth = 0;
        for (; node; node = node->getNextSibling())
            writeElement(node);
        writeLine(kRootEnd);
    }

    // The node's Property lines and the Element blocks of its children.
    void WriteNode(const ConfigNode *node)
    {
        ++ElementDepth;
        if (kindOf(*node)) // a node of another kind has its lines left out
            writeProperties(node->Data);
        for (const ConfigNode *child = node->getFirstChild(); child; child = child->getNextSibling())
            writeElement(child);
        --ElementDepth;
    }

    void WriteElementOpen() { m_out.put(elementLine(m_elementOpen, FileFormat::kElementStart)); }
    void WriteElementClose() { m_out.put(elementLine(m_elementClose, FileFormat::kElementEnd)); }

private:
    void writeElement(const ConfigNode *node)
    {
        WriteElementOpen();
        WriteNode(node);
        WriteElementClose();
    }

    void writeLine(QStringView line) { m_out.put(documentBytes(line)); }

    const QByteArray &elementLine(std::vector<QByteArray> &byDepth, QStringView tag)
    {
        while (qsizetype(byDepth.size()) <= ElementDepth)
            byDepth.push_back(documentBytes(QString(qsizetype(byDepth.size()), u'\t').append(tag)));
        return byDepth[size_t(ElementDepth)];
    }

    // Runs of well-known lines go out as one prepared piece each: a tag's thirty-odd lines are
    // three pieces and its own three lines. Below the prepared levels every line is written as
    // a list's own.
    void writeProperties(const PropertyList &list)
    {
        const qsizetype count = list.Count();
        if (ElementDepth >= kPreparedDepths) {
            for (qsizetype i = 0; i < count; ++i)
                writeOwnProperty(list.lineAt(i));
            return;
        }
        if constexpr (std::is_same_v<Out, CountingOut>) {
            // Counted a line at a time: looking up a run costs more than adding its lines.
            for (qsizetype i = 0; i < count; ++i) {
                if (list.sharedIdAt(i) < 0)
                    writeOwnProperty(list.lineAt(i));
                else
                    writeSharedProperty(list, i);
            }
            return;
        }
        for (qsizetype i = 0; i < count;) {
            if (list.sharedIdAt(i) < 0) {
                writeOwnProperty(list.lineAt(i++));
                continue;
            }
            m_runKey.assign(1, char16_t(ElementDepth));
            qsizetype end = i;
            for (qint32 id; end < count && (id = list.sharedIdAt(end)) >= 0; ++end)
                m_runKey.push_back(char16_t(id));
            const PreparedRun *run = preparedRun(list, i, end);
            if (run && !run->hasFragments) {
                m_out.put(run->bytes);
            } else { // each line passes the fix-ups
                for (qsizetype k = i; k < end; ++k)
                    writeSharedProperty(list, k);
            }
            i = end;
        }
    }

    // The run of lines [first, end) of list, all well-known, prepared on first use (m_runKey
    // names it); null past PreparedPieces::kMaxRuns.
    const PreparedRun *preparedRun(const PropertyList &list, qsizetype first, qsizetype end)
    {
        auto &runs = m_prepared.runs;
        if (const auto found = runs.find(m_runKey); found != runs.end())
            return &found->second;
        if (runs.size() >= PreparedPieces::kMaxRuns)
            return nullptr;
        PreparedRun run;
        for (qsizetype k = first; k < end; ++k) {
            const PreparedLine &line = preparedProperty(list, k, list.sharedIdAt(k));
            run.bytes.append(line.bytes);
            run.hasFragments = run.hasFragments || line.fragments != 0;
        }
        return &runs.emplace(m_runKey, std::move(run)).first->second;
    }

    void writeSharedProperty(const PropertyList &list, qsizetype i)
    {
        const PreparedLine &line = preparedProperty(list, i, list.sharedIdAt(i));
        if (line.fragments && m_fixups.replaces(line.fragments))
            writeStampLine();
        else
            m_out.put(line.bytes);
    }

    // The Property line of a shared line at ElementDepth, prepared on first use.
    const PreparedLine &preparedProperty(const PropertyList &list, qsizetype i, qint32 shared)
    {
        auto &byId = m_prepared.lines[size_t(ElementDepth)];
        if (qsizetype(byId.size()) <= shared)
            byId.resize(size_t(shared) + 1);
        PreparedLine &prepared = byId[size_t(shared)];
        if (prepared.bytes.isEmpty()) {
            const CompactTextView line = list.lineAt(i);
            const CompactTextView name = FileFormat::nameOf(line);
            const CompactTextView value = FileFormat::valueOf(line);
            prepared.bytes = PropertyLine::bytesOf(ElementDepth, name, value);
            prepared.fragments = SaveFixups::fragmentsOf(name, value);
        }
        return prepared;
    }

    void writeOwnProperty(CompactTextView line)
    {
        const CompactTextView name = FileFormat::nameOf(line);
        const CompactTextView value = FileFormat::valueOf(line);
        const quint8 fragments = SaveFixups::fragmentsOf(name, value);
        if (fragments && m_fixups.replaces(fragments))
            writeStampLine();
        else
            PropertyLine::write(m_out, ElementDepth, name, value);
    }

    // The server's stamp line, always with the one tab of a top-level node's lines.
    void writeStampLine()
    {
        PropertyLine::write(m_out, 1, FileFormat::kStamp, QStringView(m_fixups.stamp()));
    }

    SaveFixups m_fixups;
    Out &m_out;
    int ElementDepth = 0;
    std::vector<QByteArray> m_elementOpen;
    std::vector<QByteArray> m_elementClose;
    PreparedPiecesLoan m_loan;
    PreparedPieces &m_prepared = m_loan.pieces();
    std::u16string m_runKey; // the key of the run at hand (it keeps its room)
};

// Writes the whole document of the tree into out (fix-ups applied).
template <typename Out>
void writeConfigDocument(const ConfigTree &tree, Out &out)
{
    ConfigDocumentWriter<Out>(tree, out).writeDocument(tree);
}

} // namespace

// Every character of a written line has its byte in Windows-1251 (escaping turns the others
// into references) and no line holds a CR or LF of its own, so decoding the document's bytes
// and splitting them at CR LF gives exactly the lines that were written.
StringList BuildConfigDocument(const ConfigTree &tree)
{
    QByteArray bytes;
    PropertyLine::ByteArrayOut out(bytes);
    writeConfigDocument(tree, out);
    return StringList(TextFile::splitLines(Cp1251::decode(bytes)));
}

namespace {

// The whole document, then the file made what was written.
void saveThrough(FileWriter &writer, const ConfigTree &tree)
{
    writeConfigDocument(tree, writer);
    writer.finish();
}

} // namespace

qint64 ConfigDocumentSize(const ConfigTree &tree)
{
    CountingOut out;
    writeConfigDocument(tree, out);
    return out.count();
}

namespace {

// The bytes of the Property line of name and value without tabs in front.
qint64 propertyLineBytes(CompactTextView name, CompactTextView value)
{
    CountingOut out;
    PropertyLine::write(out, 0, name, value);
    return out.count();
}

// The longest Property line a well-known line makes, without tabs in front (once a process).
qint64 longestWellKnownPropertyLine()
{
    static const qint64 longest = [] {
        const SharedLines &lines = SharedLines::instance();
        qint64 most = 0;
        for (qsizetype id = 0; id < lines.count(); ++id) {
            const QStringView line = lines.at(PropertyList::SharedLineId(id));
            most = qMax(most, propertyLineBytes(FileFormat::nameOf(line), FileFormat::valueOf(line)));
        }
        return most;
    }();
    return longest;
}

// The most bytes the Element lines and Property lines of node and the nodes below it can
// take, node's Element lines having elementTabs tabs in front. Every Property line is taken
// as at most longestLine bytes after its tabs, and each line of a list's own besides as long
// as the list's own text escaped at the most bytes a byte can give.
qint64 blockSizeBound(const ConfigNode *node, qint64 elementTabs, qint64 longestLine)
{
    const qint64 propertyTabs = elementTabs + 1;
    qint64 bound = 2 * (elementTabs + FileFormat::kElementEnd.size() + 2)
        + node->Data.Count() * (propertyTabs + longestLine)
        + kMaxEscapedBytes * node->Data.allocatedBytes();
    for (const ConfigNode *child = node->getFirstChild(); child; child = child->getNextSibling())
        bound += blockSizeBound(child, propertyTabs, longestLine);
    return bound;
}

} // namespace

qint64 ConfigDocumentSizeBound(const ConfigTree &tree)
{
    // Any line: a well-known one, the stamp's, or the form of a list's own line around its
    // text (which the list's room bounds).
    const QString stamp = Encoders::ConfigStamp(tree);
    const qint64 longestLine =
        qMax(longestWellKnownPropertyLine(),
             propertyLineBytes(FileFormat::kStamp, QStringView(stamp)));
    qint64 bound = documentBytes(kDeclaration).size() + documentBytes(kRootStart).size()
        + documentBytes(kRootEnd).size();
    for (const ConfigNode *node = tree.GetNodeFromIndex(0); node; node = node->getNextSibling())
        bound += blockSizeBound(node, 0, longestLine);
    return bound;
}

void SaveConfigDocument(const ConfigTree &tree, const QString &path)
{
    FileWriter writer(path);
    // A document too large for the disk is refused before it fills the disk for nothing. Its
    // exact size costs a good part of a save to count, so it is counted only where the disk
    // may not hold the most the tree can make.
    if (const std::optional<qint64> free = writer.freeBytes();
        free && ConfigDocumentSizeBound(tree) > *free)
        writer.requireRoom(ConfigDocumentSize(tree));
    saveThrough(writer, tree);
}

void SaveConfigStream(const ConfigTree &tree, QFile &file, const QString &shownPath)
{
    FileWriter writer(file, shownPath);
    saveThrough(writer, tree);
}
