#include "import/ConfigReader.h"

#include "model/ConfigTree.h"
#include "model/Cp1251.h"
#include "model/Errors.h"
#include "model/FileFormat.h"
#include "model/TextFile.h"

#include <QXmlStreamReader>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The elements and attributes of the format.
constexpr QStringView kRoot = u"Root";
constexpr QStringView kElement = u"Element";
constexpr QStringView kProperty = u"Property";
constexpr QStringView kValueAttribute = u"value";
constexpr QStringView kNameAttribute = u"name";
constexpr QStringView kEncoding = u"Windows-1251";

// Builds the tree as the document's elements arrive. An Element's node is added once its
// Property lines are known, at its first child Element or at its end, so that its text (its
// NameInTree) is known and its list goes into the tree's store at its exact size. A Property
// after a child Element (no writer of ours puts one there) goes straight into the node's list.
class TreeBuilder
{
public:
    explicit TreeBuilder(ConfigTree &tree) : m_tree(tree) {}

    void openElement()
    {
        addPendingNode();
        m_open.push_back(nullptr);
        m_pending.clearKeepingRoom();
        m_hasPending = true;
    }

    void addProperty(QStringView name, QStringView value)
    {
        m_line.resize(0);
        m_line.append(name).append(u'=').append(value);
        if (m_hasPending) {
            m_pending.Add(m_line);
            return;
        }
        ConfigNode *node = m_open.back();
        const qsizetype index = node->Data.Add(m_line);
        if (node->Data.IndexOfName(FileFormat::kNameInTree) == index)
            m_tree.SetText(node, value.toString());
    }

    void closeElement()
    {
        addPendingNode();
        m_open.pop_back();
    }

private:
    void addPendingNode()
    {
        if (!m_hasPending)
            return;
        ConfigNode *parent = m_open.size() >= 2 ? m_open[m_open.size() - 2] : nullptr;
        m_open.back() =
            m_tree.AddChildCopy(parent, m_pending.Values(FileFormat::kNameInTree), m_pending);
        m_hasPending = false;
    }

    ConfigTree &m_tree;
    std::vector<ConfigNode *> m_open; // the open Elements' nodes; the last null while pending
    PropertyList m_pending; // the lines of the innermost Element while its node is pending
    bool m_hasPending = false;
    QString m_line; // keeps its room from line to line
};

// Walks the document with QXmlStreamReader and tells the builder what it finds; refuses
// whatever the format does not have.
class DocumentReader
{
public:
    DocumentReader(const QString &shownPath, TreeBuilder &builder)
        : m_path(shownPath), m_builder(builder)
    {
        // Names are compared as written: the format has no namespaces of its own, and the
        // prefixes of Root's declarations are never used.
        m_xml.setNamespaceProcessing(false);
    }

    void read(QByteArrayView bytes);

private:
    enum class Open { Root, Element, Property };

    // Decoded a piece at a time: the parser takes its own copy of what it is given.
    static constexpr qsizetype kPieceBytes = 1 << 20;

    void feed(QByteArrayView bytes, qsizetype &fed);
    void take(QXmlStreamReader::TokenType token);
    void startDocument();
    void startElement();
    void startProperty();
    void endElement();
    [[noreturn]] void failParsing() const;

    qint64 line() const { return m_xml.lineNumber(); }
    qint64 column() const { return m_xml.columnNumber() + 1; }
    QString openName() const;

    QString m_path;
    TreeBuilder &m_builder;
    QXmlStreamReader m_xml;
    std::vector<Open> m_open;
    bool m_declarationChecked = false;
};

void DocumentReader::read(QByteArrayView bytes)
{
    qsizetype fed = 0;
    feed(bytes, fed);
    for (;;) {
        const QXmlStreamReader::TokenType token = m_xml.readNext();
        if (token == QXmlStreamReader::Invalid) {
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError
                && fed < bytes.size()) {
                feed(bytes, fed);
                continue;
            }
            failParsing();
        }
        if (token == QXmlStreamReader::EndDocument)
            return;
        take(token);
    }
}

void DocumentReader::feed(QByteArrayView bytes, qsizetype &fed)
{
    const qsizetype piece = qMin(kPieceBytes, bytes.size() - fed);
    m_xml.addData(Cp1251::decode(bytes.sliced(fed, piece)));
    fed += piece;
}

void DocumentReader::take(QXmlStreamReader::TokenType token)
{
    switch (token) {
    case QXmlStreamReader::StartDocument:
        startDocument();
        return;
    case QXmlStreamReader::DTD:
        throw ConfigFormatError::documentType(m_path, line(), column());
    case QXmlStreamReader::StartElement:
        startElement();
        return;
    case QXmlStreamReader::EndElement:
        endElement();
        return;
    case QXmlStreamReader::Characters:
        if (!m_xml.isWhitespace())
            throw ConfigFormatError::textContent(m_path, line(), column());
        return;
    case QXmlStreamReader::EntityReference:
        throw ConfigFormatError::textContent(m_path, line(), column());
    case QXmlStreamReader::Comment:
    case QXmlStreamReader::ProcessingInstruction:
    case QXmlStreamReader::NoToken:
    case QXmlStreamReader::Invalid:
    case QXmlStreamReader::EndDocument:
        return;
    }
}

// The bytes were decoded as Windows-1251, so the declaration must say so. Without a
// declaration the parser starts the document all the same; the document element is refused
// then, so that what is no XML at all is called so first.
void DocumentReader::startDocument()
{
    if (m_xml.documentVersion().isEmpty())
        return;
    const QStringView encoding = m_xml.documentEncoding();
    if (encoding.compare(kEncoding, Qt::CaseInsensitive) != 0)
        throw ConfigFormatError::notWindows1251(m_path, line(), column(), encoding.toString());
    m_declarationChecked = true;
}

void DocumentReader::startElement()
{
    if (!m_declarationChecked) // no declaration at all
        throw ConfigFormatError::notWindows1251(m_path, line(), column(), {});
    const QStringView name = m_xml.qualifiedName();
    if (m_open.empty()) {
        if (name != kRoot)
            throw ConfigFormatError::notRoot(m_path, line(), column(), name.toString());
        m_open.push_back(Open::Root);
        return;
    }
    const Open parent = m_open.back();
    if (name == kElement && parent != Open::Property) {
        if (!m_xml.attributes().isEmpty()) {
            throw ConfigFormatError::unknownAttribute(
                m_path, line(), column(), kElement.toString(),
                m_xml.attributes().first().qualifiedName().toString());
        }
        m_open.push_back(Open::Element);
        m_builder.openElement();
        return;
    }
    if (name == kProperty && parent == Open::Element) {
        startProperty();
        return;
    }
    throw ConfigFormatError::misplacedElement(m_path, line(), column(), name.toString(),
                                              openName());
}

void DocumentReader::startProperty()
{
    const QXmlStreamAttributes attributes = m_xml.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.qualifiedName();
        if (name != kValueAttribute && name != kNameAttribute) {
            throw ConfigFormatError::unknownAttribute(m_path, line(), column(),
                                                      kProperty.toString(), name.toString());
        }
    }
    for (const QStringView required : {kValueAttribute, kNameAttribute}) {
        if (!attributes.hasAttribute(required.toString()))
            throw ConfigFormatError::missingAttribute(m_path, line(), column(), required.toString());
    }
    const QStringView name = attributes.value(kNameAttribute.toString());
    if (name.contains(u'='))
        throw ConfigFormatError::equalsInName(m_path, line(), column(), name.toString());
    m_open.push_back(Open::Property);
    m_builder.addProperty(name, attributes.value(kValueAttribute.toString()));
}

void DocumentReader::endElement()
{
    if (m_open.back() == Open::Element)
        m_builder.closeElement();
    m_open.pop_back();
}

QString DocumentReader::openName() const
{
    switch (m_open.back()) {
    case Open::Root:
        return kRoot.toString();
    case Open::Element:
        return kElement.toString();
    case Open::Property:
        break;
    }
    return kProperty.toString();
}

void DocumentReader::failParsing() const
{
    if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
        throw ConfigFormatError::truncated(m_path, line(), column());
    throw ConfigFormatError::notXml(m_path, line(), column(), m_xml.errorString());
}

} // namespace

void ReadConfigFile(const QString &path, ConfigTree &tree)
{
    ReadConfigDocument(TextFile::readBytes(path), path, tree);
}

void ReadConfigDocument(QByteArrayView bytes, const QString &shownPath, ConfigTree &tree)
{
    TreeUpdateBracket bracket(tree);
    ClearTree(tree);
    try {
        TreeBuilder builder(tree);
        DocumentReader(shownPath, builder).read(bytes);
    } catch (...) {
        ClearTree(tree);
        throw;
    }
}
