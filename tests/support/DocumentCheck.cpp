/*
 * Checks a saved document in two passes: its raw bytes for line breaks, then the decoded text as
 * XML read in step with the tree. The walker takes tree nodes by index as Elements open and keeps
 * a stack of the open ones, each with the Property lines still due. Each handler returns an empty
 * string to go on or a fault text, and the first fault ends the walk.
 */
#include "DocumentCheck.h"

#include "format/Cp1251.h"
#include "model/ConfigTree.h"
#include "model/Stamp.h"

#include <QXmlStreamReader>
#include <algorithm>
#include <array>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// A node whose Category is not listed here still needs its Element, but any Property directly in
// it is a fault.
constexpr std::array<QStringView, 6> kWrittenKinds = {u"Main", u"Bus", u"Device", u"SubDevice",
                                                      u"Group", u"Teg"};

// Surrogates are not covered here; xmlReadBack tests for them itself.
bool forbiddenInXml(char32_t c)
{
    return (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) || c == 0xFFFE || c == 0xFFFF;
}

// Every LF is preceded by CR and every CR followed by LF, and the text ends with CR LF.
QString checkLineBreaks(QByteArrayView bytes)
{
    // Empty input fails here too.
    if (!bytes.endsWith("\r\n"))
        return u"the file does not end with CR LF"_s;
    // In "a\r\r\n" the CR at byte 1 is followed by another CR, so byte 1 is reported.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const bool strayCr = bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n');
        const bool strayLf = bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r');
        if (strayCr || strayLf)
            return u"a lone CR or LF at byte %1"_s.arg(i);
    }
    return {};
}

struct ExpectedProperty
{
    QString value;
    QString name;
};

// Follows the document through the tree: which node each Element stands for and which
// Property lines it must carry.
class DocumentWalker
{
public:
    // The walker keeps a reference to the tree, which must outlive it. The stamp is computed once,
    // up front.
    DocumentWalker(const ConfigTree &tree, const QString &text)
        : m_tree(tree), m_reader(text), m_stamp(Encoders::ConfigStamp(tree))
    {
    }

    QString run();

private:
    struct Frame
    {
        const ConfigNode *node;
        std::vector<ExpectedProperty> properties;
        size_t nextProperty = 0;
        bool childSeen = false;
    };

    QString startElement();
    QString openElement();
    QString property();
    QString endElement();
    std::vector<ExpectedProperty> expectedProperties(const ConfigNode *node);
    QString where() const { return u" (document line %1)"_s.arg(m_reader.lineNumber()); }

    const ConfigTree &m_tree;
    QXmlStreamReader m_reader;
    QString m_stamp;
    std::vector<Frame> m_stack;
    // Index of the node the next Element must stand for, and so also the number of Elements opened
    // so far.
    qsizetype m_nextNode = 0;
    bool m_rootSeen = false;
    // Kept across nodes, because the Category line that sets it and the RZ1 line that uses it may
    // belong to different nodes.
    bool m_stampFlag = false;
};

QString DocumentWalker::run()
{
    while (!m_reader.atEnd()) {
        QString fault;
        switch (m_reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            // A document without an XML declaration fails here as well, since its encoding name is
            // empty.
            if (m_reader.documentEncoding() != u"Windows-1251")
                fault = u"the declaration does not name Windows-1251"_s;
            break;
        case QXmlStreamReader::StartElement: fault = startElement(); break;
        case QXmlStreamReader::EndElement: fault = endElement(); break;
        default: break;
        }
        if (!fault.isEmpty())
            return fault;
    }
    // A parse error also ends the loop, so it is tested before the count: a truncated document
    // would otherwise be reported as having too few Elements.
    if (m_reader.hasError())
        return u"not well-formed XML: "_s + m_reader.errorString() + where();
    if (m_nextNode != m_tree.Count())
        return u"%1 Element(s) for %2 tree node(s)"_s.arg(m_nextNode).arg(m_tree.Count());
    return {};
}

QString DocumentWalker::startElement()
{
    const QStringView name = m_reader.name();
    // Root gets no frame, so an Element directly under it meets an empty stack and must belong to
    // a node without a parent.
    if (!m_rootSeen) {
        m_rootSeen = true;
        return name == u"Root" ? QString() : u"the document element is not Root"_s;
    }
    if (name == u"Element")
        return openElement();
    if (name == u"Property")
        return property();
    return u"unexpected element "_s + name.toString() + where();
}

QString DocumentWalker::openElement()
{
    if (m_nextNode >= m_tree.Count())
        return u"more Elements than tree nodes"_s + where();
    // The index has already moved on after this line, hence the minus one in the message below.
    const ConfigNode *node = m_tree.GetNodeFromIndex(m_nextNode++);
    const ConfigNode *expectedParent = m_stack.empty() ? nullptr : m_stack.back().node;
    if (node->parent() != expectedParent)
        return u"Element of node %1 is nested wrongly"_s.arg(m_nextNode - 1) + where();
    if (!m_stack.empty())
        m_stack.back().childSeen = true;
    // expectedProperties changes the stamp flag, so it must run once per node, in document order.
    m_stack.push_back({node, expectedProperties(node)});
    return {};
}

QString DocumentWalker::property()
{
    // A node's own lines must all precede its first child; a Property after a child has closed is
    // still a fault.
    if (m_stack.empty() || m_stack.back().childSeen)
        return u"Property outside its node's own lines"_s + where();
    Frame &frame = m_stack.back();
    if (frame.nextProperty >= frame.properties.size())
        return u"more Property lines than property-list lines"_s + where();
    const ExpectedProperty &expected = frame.properties[frame.nextProperty++];
    const QXmlStreamAttributes attributes = m_reader.attributes();
    if (attributes.size() != 2 || attributes[0].name() != u"value"
        || attributes[1].name() != u"name")
        return u"a Property without exactly value and name, in this order"_s + where();
    if (attributes[0].value() != expected.value || attributes[1].value() != expected.name) {
        return u"Property reads back as value \"%1\" name \"%2\", expected \"%3\" \"%4\""_s
                   .arg(attributes[0].value().toString(), attributes[1].value().toString(),
                        expected.value, expected.name)
               + where();
    }
    return {};
}

QString DocumentWalker::endElement()
{
    // The ends of Property and Root change nothing on the stack.
    if (m_reader.name() != u"Element")
        return {};
    if (m_stack.empty())
        return u"an Element closes that never opened"_s + where();
    const Frame &frame = m_stack.back();
    // Only missing lines can show up here, as property() has already rejected surplus ones.
    if (frame.nextProperty != frame.properties.size()) {
        return u"node has %1 property line(s), its Element %2 Property line(s)"_s
                   .arg(frame.properties.size())
                   .arg(frame.nextProperty)
               + where();
    }
    m_stack.pop_back();
    return {};
}

// The node's lines as Property value and name, with the stamp where the save puts it: the
// first line named RZ1... after a server Category line, unless a bus Category line comes first.
std::vector<ExpectedProperty> DocumentWalker::expectedProperties(const ConfigNode *node)
{
    std::vector<ExpectedProperty> expected;
    const QString category = node->Data.Values(u"Category");
    // Returns before the loop, so a node of an unlisted kind leaves the stamp flag as it was.
    if (std::find(kWrittenKinds.begin(), kWrittenKinds.end(), category) == kWrittenKinds.end())
        return expected;
    for (qsizetype i = 0; i < node->Data.Count(); ++i) {
        const QString &line = node->Data.Strings(i);
        // Splits at the first equals sign: "A=B=C" gives name "A" and value "B=C", while a line
        // without one becomes a value with an empty name.
        const qsizetype eq = line.indexOf(u'=');
        ExpectedProperty property{eq < 0 ? line : line.mid(eq + 1),
                                  eq < 0 ? QString() : line.left(eq)};
        if (property.name.startsWith(u"Category") && property.value == u"Main")
            m_stampFlag = true;
        if (property.name.startsWith(u"Category") && property.value == u"Bus")
            m_stampFlag = false;
        // Clearing the flag limits the stamp to one line per Main category. A name such as "RZ12"
        // matches too and is then expected as plain "RZ1".
        if (m_stampFlag && property.name.startsWith(u"RZ1")) {
            m_stampFlag = false;
            property = {m_stamp, u"RZ1"_s};
        }
        expected.push_back({xmlReadBack(property.value), xmlReadBack(property.name)});
    }
    return expected;
}

} // namespace

QString xmlReadBack(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A valid pair is copied whole and its second half skipped; a lone half falls through and
        // becomes one "?".
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.append(c).append(text[++i]);
            continue;
        }
        out.append(c.isSurrogate() || forbiddenInXml(c.unicode()) ? u'?' : c);
    }
    return out;
}

QString checkConfigDocument(const ConfigTree &tree, QByteArrayView fileBytes)
{
    // This has to look at the raw bytes, because an XML parser turns CR LF into LF and the
    // difference would be lost.
    const QString breaks = checkLineBreaks(fileBytes);
    if (!breaks.isEmpty())
        return breaks;
    return DocumentWalker(tree, Cp1251::decode(fileBytes)).run();
}
