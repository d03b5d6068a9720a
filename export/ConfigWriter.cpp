#include "export/ConfigWriter.h"

#include "export/SaveFixups.h"
#include "export/XmlEscape.h"
#include "model/ConfigTree.h"
#include "model/TextFile.h"

#include <array>

namespace {

constexpr QStringView kDeclaration = u"<?xml version=\"1.0\" encoding=\"Windows-1251\"?>";
constexpr QStringView kRootStart =
    u"<Root xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    u"xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">";
constexpr QStringView kRootEnd = u"</Root>";

// Node kinds whose property lines are written; any other Category value writes none.
constexpr std::array<QStringView, 6> kWrittenKinds = {u"Main", u"Bus", u"Device", u"SubDevice",
                                                      u"Group", u"Teg"};

bool isWrittenKind(const QString &category)
{
    for (const QStringView kind : kWrittenKinds) {
        if (category == kind)
            return true;
    }
    return false;
}

// Passes every line through the save-time fix-ups on its way to the next sink.
class FixupSink : public LineSink
{
public:
    FixupSink(const ConfigTree &tree, LineSink &next) : m_fixups(tree), m_next(next) {}
    void writeLine(QStringView line) override
    {
        if (const auto fixed = m_fixups.fixLine(line))
            m_next.writeLine(*fixed);
        else
            m_next.writeLine(line);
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

private:
    StringList &m_list;
};

class FileSink : public LineSink
{
public:
    explicit FileSink(Cp1251FileWriter &writer) : m_writer(writer) {}
    void writeLine(QStringView line) override { m_writer.writeLine(line); }

private:
    Cp1251FileWriter &m_writer;
};

// Walks the tree: an Element block per node, its Property lines indented one tab deeper than
// its Element lines, children inside. ElementDepth is the number of tabs in front of the
// Element lines being written.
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
                writeProperty(node->Data.Strings(i));
        }
        for (const ConfigNode *child = node->getFirstChild(); child; child = child->getNextSibling())
            writeElement(child);
        --ElementDepth;
    }

    void WriteElementOpen() { writeIndented(u"<Element>"); }
    void WriteElementClose() { writeIndented(u"</Element>"); }

private:
    void writeElement(const ConfigNode *node)
    {
        WriteElementOpen();
        WriteNode(node);
        WriteElementClose();
    }

    void writeIndented(QStringView text)
    {
        m_line.resize(0); // keeps the capacity: one buffer serves every line
        m_line.fill(u'\t', ElementDepth);
        m_line.append(text);
        m_sink.writeLine(m_line);
    }

    // <Property value = "V" name = "N"  /> for the line N=V (no "=": empty name, whole line
    // as value), name and value escaped.
    void writeProperty(const QString &line)
    {
        const qsizetype eq = line.indexOf(u'=');
        const QStringView name = eq < 0 ? QStringView() : QStringView(line).first(eq);
        const QStringView value = eq < 0 ? QStringView(line) : QStringView(line).sliced(eq + 1);
        m_line.resize(0);
        m_line.fill(u'\t', ElementDepth);
        m_line.append(u"<Property value = \"");
        appendXmlEscaped(m_line, value);
        m_line.append(u"\" name = \"");
        appendXmlEscaped(m_line, name);
        m_line.append(u"\"  />");
        m_sink.writeLine(m_line);
    }

    LineSink &m_sink;
    int ElementDepth = 0;
    QString m_line;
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

void SaveConfigDocument(const ConfigTree &tree, const QString &path)
{
    Cp1251FileWriter writer(path);
    FileSink sink(writer);
    WriteConfigDocument(tree, sink);
    writer.commit();
}
