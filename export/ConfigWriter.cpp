#include "export/ConfigWriter.h"

#include "export/SaveFixups.h"
#include "export/XmlEscape.h"
#include "model/ConfigTree.h"
#include "model/Cp1251.h"
#include "model/TextFile.h"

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

PreparedLine prepare(QString text)
{
    PreparedLine line;
    line.cp1251 = Cp1251::encode(text);
    line.fragments = SaveFixups::fragmentsIn(text);
    line.text = std::move(text);
    return line;
}

// Passes every line through the save-time fix-ups on its way to the next sink.
class FixupSink : public LineSink
{
public:
    FixupSink(const ConfigTree &tree, LineSink &next) : m_fixups(tree), m_next(next) {}
    void writeLine(QStringView line) override
    {
        if (m_fixups.replaces(SaveFixups::fragmentsIn(line)))
            m_next.writeLine(m_fixups.stampLine());
        else
            m_next.writeLine(line);
    }
    void writePrepared(const PreparedLine &line) override
    {
        if (m_fixups.replaces(line.fragments))
            m_next.writeLine(m_fixups.stampLine());
        else
            m_next.writePrepared(line);
    }

private:
    SaveFixups m_fixups;
    LineSink &m_next;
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
// Element lines being written, and of the Property lines once WriteNode has raised it.
class ConfigDocumentWriter
{
public:
    explicit ConfigDocumentWriter(LineSink &sink) : m_sink(sink) {}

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
        if (!node)
            return;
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
            composeProperty(m_line, list.Strings(i));
            m_sink.writeLine(m_line);
            return;
        }
        auto &byId = m_preparedShared[size_t(ElementDepth)];
        if (qsizetype(byId.size()) <= shared)
            byId.resize(size_t(shared) + 1);
        if (!byId[size_t(shared)]) {
            QString text;
            composeProperty(text, list.Strings(i));
            byId[size_t(shared)] = prepare(std::move(text));
        }
        m_sink.writePrepared(*byId[size_t(shared)]);
    }

    // <Property value = "V" name = "N"  /> for the line N=V (no "=": empty name, whole line
    // as value), name and value escaped, ElementDepth tabs in front.
    void composeProperty(QString &out, const QString &line) const
    {
        const qsizetype eq = line.indexOf(u'=');
        const QStringView name = eq < 0 ? QStringView() : QStringView(line).first(eq);
        const QStringView value = eq < 0 ? QStringView(line) : QStringView(line).sliced(eq + 1);
        out.resize(0); // keeps the capacity: one buffer serves every line
        out.fill(u'\t', ElementDepth);
        out.append(u"<Property value = \"");
        appendXmlEscaped(out, value);
        out.append(u"\" name = \"");
        appendXmlEscaped(out, name);
        out.append(u"\"  />");
    }

    LineSink &m_sink;
    int ElementDepth = 0;
    QString m_line;
    std::vector<PreparedLine> m_elementOpen;
    std::vector<PreparedLine> m_elementClose;
    std::array<std::vector<std::optional<PreparedLine>>, kPreparedDepths> m_preparedShared;
};

} // namespace

void WriteConfigDocument(const ConfigTree &tree, LineSink &sink)
{
    FixupSink fixups(tree, sink);
    ConfigDocumentWriter(fixups).writeDocument(tree);
}

StringList BuildConfigDocument(const ConfigTree &tree)
{
    StringList document;
    StringListSink sink(document);
    WriteConfigDocument(tree, sink);
    return document;
}

namespace {

// The whole document, then the commit that makes it the file.
void saveThrough(Cp1251FileWriter &writer, const ConfigTree &tree)
{
    FileSink sink(writer);
    WriteConfigDocument(tree, sink);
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
