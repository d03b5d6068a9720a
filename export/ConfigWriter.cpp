#include "export/ConfigWriter.h"

#include "export/PropertyLine.h"
#include "export/SaveFixups.h"
#include "export/XmlEscape.h"
#include "model/ConfigTree.h"
#include "model/Cp1251.h"
#include "model/FileFormat.h"
#include "model/Cp1251FileWriter.h"
#include "model/TextFile.h"

#include <QByteArray>
#include <QStringView>

#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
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

// Where the document's bytes go, a block at a time. A block stays unchanged until the next
// write() or settle(), so a sink may still be writing one when write() returns.
class ByteSink
{
public:
    virtual ~ByteSink() = default;
    virtual void write(QByteArrayView bytes) = 0;
    // Waits until the last block is no longer in use.
    virtual void settle() noexcept {}
};

// The file of a save: the system writes a block while the next one is composed.
class FileSink : public ByteSink
{
public:
    explicit FileSink(Cp1251FileWriter &writer) : m_writer(writer) {}
    void write(QByteArrayView bytes) override { m_writer.writeBytesBehind(bytes); }
    void settle() noexcept override { m_writer.settle(); }

private:
    Cp1251FileWriter &m_writer;
};

// The document kept whole, read back as lines for BuildConfigDocument. Every character of a
// written line has its byte in Windows-1251 (escaping turns the others into references) and
// no line holds a CR or LF of its own, so decoding the bytes and splitting them at CR LF
// gives exactly the lines that were written.
class LinesSink : public ByteSink
{
public:
    void write(QByteArrayView bytes) override { m_bytes.append(bytes); }
    StringList lines() const { return StringList(TextFile::splitLines(Cp1251::decode(m_bytes))); }

private:
    QByteArray m_bytes;
};

// The document's bytes on their way to the sink: composed in place, handed on a block at a
// time. Two buffers take turns, so that the sink may still be writing the last block while
// the next is composed. They start small and double with each block handed on up to kSize:
// a small document (a small map, every input of the fuzzer) takes little memory, a large one
// soon goes in large blocks.
class DocumentBuffer
{
public:
    // The largest block: each hand-over to the sink's thread costs a wake-up.
    static constexpr qsizetype kSize = 1 << 20;
    static constexpr qsizetype kFirstSize = 1 << 14;

    explicit DocumentBuffer(ByteSink &sink) : m_sink(sink) { resize(kFirstSize); }
    DocumentBuffer(const DocumentBuffer &) = delete;
    DocumentBuffer &operator=(const DocumentBuffer &) = delete;
    ~DocumentBuffer() { m_sink.settle(); } // before the buffers go

    void put(QByteArrayView bytes)
    {
        if (bytes.size() <= capacity() - m_used) { // the usual case
            if (!bytes.isEmpty())
                std::memcpy(data() + m_used, bytes.data(), size_t(bytes.size()));
            m_used += bytes.size();
            return;
        }
        while (!bytes.isEmpty()) { // through the buffer, a buffer at a time
            if (m_used == capacity())
                drain();
            const qsizetype piece = qMin(bytes.size(), capacity() - m_used);
            std::memcpy(data() + m_used, bytes.data(), size_t(piece));
            m_used += piece;
            bytes = bytes.sliced(piece);
        }
    }
    // Room for size bytes (at most kSize) at the end; commit() says how many were written.
    char *room(qsizetype size)
    {
        if (size > capacity() - m_used) {
            drain();
            if (size > capacity()) // nothing is in this buffer, and the sink is done with it
                resize(std::bit_ceil(quint64(size)));
        }
        return data() + m_used;
    }
    void commit(const char *end) { m_used = end - data(); }
    void drain()
    {
        if (m_used > 0) {
            m_sink.write(QByteArrayView(data(), m_used));
            const qsizetype next = qMin(kSize, 2 * capacity());
            m_current ^= 1;
            if (capacity() < next) // the sink is done with this buffer
                resize(next);
        }
        m_used = 0;
    }

private:
    struct Buffer
    {
        std::unique_ptr<char[]> bytes;
        qsizetype capacity = 0;
    };

    char *data() { return m_buffers[m_current].bytes.get(); }
    qsizetype capacity() const { return m_buffers[m_current].capacity; }
    void resize(qsizetype size)
    {
        m_buffers[m_current] = {std::make_unique_for_overwrite<char[]>(size_t(size)), size};
    }

    ByteSink &m_sink;
    Buffer m_buffers[2];
    int m_current = 0;
    qsizetype m_used = 0;
};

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
// never changes, so they are kept from one save to the next in the thread that made them (a
// writer runs in one thread): a small document uses each of them once or twice, and preparing
// them all for every save would cost it more than writing its lines.
struct PreparedPieces
{
    // A converted tree has a few dozen distinct runs; a tree built otherwise may have more, and
    // writes those beyond this line by line.
    static constexpr size_t kMaxRuns = 4096;

    std::array<std::vector<PreparedLine>, kPreparedDepths> lines; // by level and id
    // By their level and the ids of their lines.
    std::unordered_map<std::u16string, PreparedRun> runs;

    static PreparedPieces &ofThisThread()
    {
        static thread_local PreparedPieces pieces;
        return pieces;
    }
};

// Walks the tree: an Element block per node, its Property lines indented one tab deeper than
// its Element lines, children inside. ElementDepth is the number of tabs in front of the
// Element lines being written, and of the Property lines once WriteNode has raised it. Every
// Property line passes the save-time fix-ups on its way to the sink.
//
// The document goes out as bytes: lines that recur (Element lines, the pool's lines at each
// level) are prepared once as their bytes, and a list's own lines are written straight into
// the buffer. Every Property line is made by PropertyLine::write.
class ConfigDocumentWriter
{
public:
    ConfigDocumentWriter(const ConfigTree &tree, ByteSink &sink) : m_fixups(tree), m_out(sink) {}

    void writeDocument(const ConfigTree &tree)
    {
        const ConfigNode *node = tree.GetNodeFromIndex(0);
        writeLine(kDeclaration);
        writeLine(kRootStart);
        ElementDepth = 0;
        for (; node; node = node->getNextSibling())
            writeElement(node);
        writeLine(kRootEnd);
        m_out.drain();
    }

    // The node's Property lines and the Element blocks of its children.
    void WriteNode(const ConfigNode *node)
    {
        ++ElementDepth;
        if (isWrittenKind(node->Data))
            writeProperties(node->Data);
        for (const ConfigNode *child = node->getFirstChild(); child; child = child->getNextSibling())
            writeElement(child);
        --ElementDepth;
    }

    void WriteElementOpen() { m_out.put(elementLine(m_elementOpen, u"<Element>")); }
    void WriteElementClose() { m_out.put(elementLine(m_elementClose, u"</Element>")); }

private:
    // Whether the list's Category line names a node kind (compared without a copy of it):
    // only such a node's property lines are written.
    static bool isWrittenKind(const PropertyList &list)
    {
        const qsizetype i = list.IndexOfName(FileFormat::kCategory);
        const CompactTextView category =
            i < 0 ? CompactTextView() : FileFormat::valueOf(list.lineAt(i));
        for (const QStringView kind : FileFormat::kCategoryValues) {
            if (category == kind)
                return true;
        }
        return false;
    }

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
    // three pieces and its own three lines.
    void writeProperties(const PropertyList &list)
    {
        const qsizetype count = list.Count();
        for (qsizetype i = 0; i < count;) {
            if (list.sharedIdAt(i) < 0 || ElementDepth >= kPreparedDepths) {
                writeProperty(list, i++);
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
                    writeProperty(list, k);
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

    void writeProperty(const PropertyList &list, qsizetype i)
    {
        const qint32 shared = list.sharedIdAt(i);
        if (shared < 0 || ElementDepth >= kPreparedDepths) {
            writeOwnProperty(list.lineAt(i));
            return;
        }
        const PreparedLine &line = preparedProperty(list, i, shared);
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
    DocumentBuffer m_out;
    int ElementDepth = 0;
    std::vector<QByteArray> m_elementOpen;
    std::vector<QByteArray> m_elementClose;
    PreparedPieces &m_prepared = PreparedPieces::ofThisThread();
    std::u16string m_runKey; // the key of the run at hand (it keeps its room)
};

// Writes the whole document of the tree into sink (fix-ups applied).
void writeConfigDocument(const ConfigTree &tree, ByteSink &sink)
{
    ConfigDocumentWriter(tree, sink).writeDocument(tree);
}

} // namespace

StringList BuildConfigDocument(const ConfigTree &tree)
{
    LinesSink sink;
    writeConfigDocument(tree, sink);
    return sink.lines();
}

namespace {

// The whole document, then the commit that makes it the file.
void saveThrough(Cp1251FileWriter &writer, const ConfigTree &tree)
{
    FileSink sink(writer);
    writeConfigDocument(tree, sink);
    writer.commit();
}

} // namespace

void SaveConfigDocument(const ConfigTree &tree, const QString &path)
{
    Cp1251FileWriter writer(path);
    saveThrough(writer, tree);
}

void SaveConfigStream(const ConfigTree &tree, QFile &file, const QString &shownPath)
{
    Cp1251FileWriter writer(file, shownPath);
    saveThrough(writer, tree);
}
