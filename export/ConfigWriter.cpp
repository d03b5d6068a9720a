#include "export/ConfigWriter.h"

#include "export/PropertyLine.h"
#include "export/SaveFixups.h"
#include "model/ConfigTree.h"
#include "model/Cp1251.h"
#include "model/TextFile.h"

#include <QByteArray>
#include <QStringView>

#include <array>
#include <optional>
#include <vector>

namespace {

constexpr QStringView kDeclaration = u"<?xml version=\"1.0\" encoding=\"Windows-1251\"?>";
constexpr QStringView kRootStart =
    u"<Root xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    u"xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">";
constexpr QStringView kRootEnd = u"</Root>";

// Node kinds whose property lines are written; any other Category value writes none.
constexpr std::array<QStringView, 6> kWrittenKinds = {u"Main", u"Bus", u"Device", u"SubDevice",
                                                      u"Group", u"Teg"};

// Template lines are prepared for this many levels; deeper trees take the plain path.
constexpr int kPreparedDepths = 16;

bool isWrittenKind(const QString &category)
{
    for (const QStringView kind : kWrittenKinds) {
        if (category == kind)
            return true;
    }
    return false;
}

// A document line that is written again and again (the Element lines of a level, the Property
// lines of template defaults at a level), prepared once: its text, its Windows-1251 bytes and
// the fix-up fragments it holds.
struct PreparedLine
{
    QString text;
    QByteArray cp1251;
    quint8 fragments = 0;
};

PreparedLine prepare(QString text, quint8 fragments = 0)
{
    PreparedLine line;
    line.cp1251 = Cp1251::encode(text);
    line.fragments = fragments;
    line.text = std::move(text);
    return line;
}

// Receives the document one line at a time (without line terminator).
class LineSink
{
public:
    virtual ~LineSink() = default;
    virtual void writeLine(QStringView line) = 0;
    // Same as writeLine(line.text); a sink may use the prepared forms instead.
    virtual void writePrepared(const PreparedLine &line) = 0;
};

class StringListSink : public LineSink
{
public:
    explicit StringListSink(StringList &list) : m_list(list) {}
    void writeLine(QStringView line) override { m_list.Add(line.toString()); }
    void writePrepared(const PreparedLine &line) override { m_list.Add(line.text); }

private:
    StringList &m_list;
};

class FileSink : public LineSink
{
public:
    explicit FileSink(Cp1251FileWriter &writer) : m_writer(writer) {}
    void writeLine(QStringView line) override { m_writer.writeLine(line); }
    void writePrepared(const PreparedLine &line) override { m_writer.writeEncodedLine(line.cp1251); }

private:
    Cp1251FileWriter &m_writer;
};

// Walks the tree: an Element block per node, its Property lines indented one tab deeper than
// its Element lines, children inside. ElementDepth is the number of tabs in front of the
// Element lines being written, and of the Property lines once WriteNode has raised it. Every
// Property line passes the save-time fix-ups on its way to the sink.
class ConfigDocumentWriter
{
public:
    ConfigDocumentWriter(const ConfigTree &tree, LineSink &sink) : m_fixups(tree), m_sink(sink) {}

    void writeDocument(const ConfigTree &tree)
    {
        const ConfigNode *node = tree.GetNodeFromIndex(0);
        m_sink.writeLine(kDeclaration);
        m_sink.writeLine(kRootStart);
        ElementDepth = 0;
        for (; node; node = node->getNextSibling())
            writeElement(node);
        m_sink.writeLine(kRootEnd);
    }

    // The node's Property lines and the Element blocks of its children.
    void WriteNode(const ConfigNode *node)
    {
        ++ElementDepth;
        if (isWrittenKind(node->Data.Values(u"Category"))) {
            for (qsizetype i = 0; i < node->Data.Count(); ++i)
                writeProperty(node->Data, i);
        }
        for (const ConfigNode *child = node->getFirstChild(); child; child = child->getNextSibling())
            writeElement(child);
        --ElementDepth;
    }

    void WriteElementOpen() { m_sink.writePrepared(elementLine(m_elementOpen, u"<Element>")); }
    void WriteElementClose() { m_sink.writePrepared(elementLine(m_elementClose, u"</Element>")); }

private:
    void writeElement(const ConfigNode *node)
    {
        WriteElementOpen();
        WriteNode(node);
        WriteElementClose();
    }

    const PreparedLine &elementLine(std::vector<PreparedLine> &byDepth, QStringView tag)
    {
        while (qsizetype(byDepth.size()) <= ElementDepth)
            byDepth.push_back(prepare(QString(qsizetype(byDepth.size()), u'\t').append(tag)));
        return byDepth[size_t(ElementDepth)];
    }

    void writeProperty(const PropertyList &list, qsizetype i)
    {
        const qint64 shared = list.sharedIdAt(i);
        if (shared < 0 || ElementDepth >= kPreparedDepths) {
            const PropertyLine::Parts parts = PropertyLine::partsOf(list.Strings(i));
            if (m_fixups.replaces(SaveFixups::fragmentsOf(parts.name, parts.value))) {
                m_sink.writeLine(m_fixups.stampLine());
                return;
            }
            PropertyLine::compose(m_line, ElementDepth, parts.name, parts.value);
            m_sink.writeLine(m_line);
            return;
        }
        const PreparedLine &line = preparedProperty(list.Strings(i), shared);
        if (m_fixups.replaces(line.fragments))
            m_sink.writeLine(m_fixups.stampLine());
        else
            m_sink.writePrepared(line);
    }

    // The Property line of a shared line at ElementDepth, prepared on first use.
    const PreparedLine &preparedProperty(const QString &sharedLine, qint64 shared)
    {
        auto &byId = m_preparedShared[size_t(ElementDepth)];
        if (qsizetype(byId.size()) <= shared)
            byId.resize(size_t(shared) + 1);
        std::optional<PreparedLine> &prepared = byId[size_t(shared)];
        if (!prepared) {
            const PropertyLine::Parts parts = PropertyLine::partsOf(sharedLine);
            QString text;
            PropertyLine::compose(text, ElementDepth, parts.name, parts.value);
            prepared = prepare(std::move(text), SaveFixups::fragmentsOf(parts.name, parts.value));
        }
        return *prepared;
    }

    SaveFixups m_fixups;
    LineSink &m_sink;
    int ElementDepth = 0;
    QString m_line;
    std::vector<PreparedLine> m_elementOpen;
    std::vector<PreparedLine> m_elementClose;
    std::array<std::vector<std::optional<PreparedLine>>, kPreparedDepths> m_preparedShared;
};

// Writes the whole document of the tree into sink (fix-ups applied).
void writeConfigDocument(const ConfigTree &tree, LineSink &sink)
{
    ConfigDocumentWriter(tree, sink).writeDocument(tree);
}

} // namespace

StringList BuildConfigDocument(const ConfigTree &tree)
{
    StringList document;
    StringListSink sink(document);
    writeConfigDocument(tree, sink);
    return document;
}

void SaveConfigDocument(const ConfigTree &tree, const QString &path)
{
    Cp1251FileWriter writer(path);
    FileSink sink(writer);
    writeConfigDocument(tree, sink);
    writer.commit();
}
