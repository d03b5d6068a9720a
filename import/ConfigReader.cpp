#include "import/ConfigReader.h"

#include "format/Cp1251.h"
#include "format/FileFormat.h"
#include "import/ConfigLineScan.h"
#include "io/TextFile.h"
#include "model/ConfigTree.h"
#include "model/Errors.h"

#include <QFileInfo>
#include <QXmlStreamReader>

#include <cstring>
#include <functional>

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
        m_open.push_back({});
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
        OpenNode &open = m_open.back();
        open.node->Data.Add(m_line);
        if (!open.named && PropertyList::lineHasName(QStringView(m_line), FileFormat::kNameInTree)) {
            m_tree.SetText(open.node, value.toString());
            open.named = true;
        }
    }

    // The same for a line of the document's own whose name and value are given as the bytes
    // that PropertyList::AddOwnedCp1251 takes; false when the line is to be given as text
    // instead (it belongs to a node already added, or it is too long for that).
    bool addPlainProperty(QByteArrayView name, QByteArrayView value)
    {
        if (!m_hasPending
            || name.size() + 1 + value.size() > CompactText::Encoder::kLargestBufferedText)
            return false;
        m_bytes.resize(name.size() + 1 + value.size());
        char *out = m_bytes.data();
        if (!name.isEmpty())
            std::memcpy(out, name.data(), size_t(name.size()));
        out[name.size()] = '=';
        if (!value.isEmpty())
            std::memcpy(out + name.size() + 1, value.data(), size_t(value.size()));
        m_pending.AddOwnedCp1251(m_bytes);
        return true;
    }

    // The same for a line of the shared pool, by its id.
    void addSharedProperty(PropertyList::SharedLineId id)
    {
        if (m_hasPending) {
            m_pending.AddShared(id);
            return;
        }
        OpenNode &open = m_open.back();
        open.node->Data.AddShared(id);
        const QStringView line(SharedLines::instance().at(id));
        if (!open.named && PropertyList::lineHasName(line, FileFormat::kNameInTree)) {
            m_tree.SetText(open.node, FileFormat::valueOf(line).toString());
            open.named = true;
        }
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
        ConfigNode *parent = m_open.size() >= 2 ? m_open[m_open.size() - 2].node : nullptr;
        const qsizetype named = m_pending.IndexOfName(FileFormat::kNameInTree);
        const QString text = named < 0 ? QString() : m_pending.Values(FileFormat::kNameInTree);
        m_open.back() = {m_tree.AddChildCopy(parent, text, m_pending), named >= 0};
        m_hasPending = false;
    }

    // An open Element's node, and whether a line of it has given the node its text: a
    // Property after a child Element gives it only when none before did, found without a
    // look at the lines before (an Element may hold any number of them).
    struct OpenNode
    {
        ConfigNode *node = nullptr;
        bool named = false;
    };

    ConfigTree &m_tree;
    std::vector<OpenNode> m_open; // the open Elements' nodes; the last null while pending
    PropertyList m_pending; // the lines of the innermost Element while its node is pending
    bool m_hasPending = false;
    QString m_line; // keeps its room from line to line
    QByteArray m_bytes; // the same for the lines given as bytes
};

// Looks at the bytes before the parser is given them, for what would cost the parser a time
// growing with the square of its size. The parser compares an element's attributes with each
// other: no element of the format has many (a Property two, Root its namespace declarations),
// so the document is cut short at the attribute past kMostAttributes. It compares the
// attributes a document type declaration declares in the same way: the reader refuses any
// declaration once the parser reports it, at its end, so a declaration is cut short past
// kMostDeclarationBytes. Where it cut, the reader refuses the document. Comments, processing
// instructions and CDATA sections are passed over as the parser passes them.
class AttributeGuard
{
public:
    static constexpr int kMostAttributes = 64;
    static constexpr qsizetype kMostDeclarationBytes = 64 * 1024;

    enum class Cut { None, Attributes, Declaration };

    // How many of the bytes of piece, the next of the document, the parser may be given: all
    // of them, or those before the "=" of the attribute that is one too many.
    qsizetype allowed(QByteArrayView piece)
    {
        const char *begin = piece.data();
        const char *end = begin + piece.size();
        for (const char *p = begin; p < end && m_cut == Cut::None; ++p) {
            if (m_state == State::Text) {
                p = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
                if (!p)
                    break;
                m_state = State::Open;
                continue;
            }
            if (m_state == State::Declaration) {
                if (end - p <= kMostDeclarationBytes - m_declared) {
                    m_declared += end - p;
                    break;
                }
                m_cut = Cut::Declaration;
                return p + (kMostDeclarationBytes - m_declared) - begin;
            }
            if (!take(*p)) {
                m_cut = Cut::Attributes;
                return p - begin;
            }
        }
        return m_cut == Cut::None ? piece.size() : 0;
    }

    // Whether a piece was cut short, and why.
    Cut cut() const { return m_cut; }
    bool tripped() const { return m_cut != Cut::None; }

private:
    // Declaration: from "<!" of anything but a comment or CDATA section on, to the end.
    enum class State : quint8 { Text, Open, Bang, Tag, Quoted, EndTag, Comment, Instruction, CData, Declaration };

    // Takes the next character after the text; false at an attribute too many.
    bool take(char c)
    {
        switch (m_state) {
        case State::Open:
            m_state = c == '!' ? State::Bang : c == '?' ? State::Instruction
                    : c == '/' ? State::EndTag : State::Tag;
            m_count = 0;
            m_matched = 0;
            return true;
        case State::Bang: // "--" or "[CDATA[" after "<!"; anything else: a declaration
            bang(c);
            return true;
        case State::Tag:
            if (c == '"' || c == '\'') {
                m_quote = c;
                m_state = State::Quoted;
            } else if (c == '=') {
                return ++m_count <= kMostAttributes;
            } else if (c == '>') {
                m_state = State::Text;
            }
            return true;
        case State::Quoted:
            if (c == m_quote)
                m_state = State::Tag;
            return true;
        case State::EndTag:
            if (c == '>')
                m_state = State::Text;
            return true;
        case State::Comment:
            endAfter(c, '-', 2);
            return true;
        case State::Instruction:
            endAfter(c, '?', 1);
            return true;
        case State::CData:
            endAfter(c, ']', 2);
            return true;
        case State::Text:
        case State::Declaration:
            break;
        }
        return true;
    }

    void bang(char c)
    {
        static constexpr QByteArrayView kComment = "--";
        static constexpr QByteArrayView kCData = "[CDATA[";
        const QByteArrayView opening = m_matched > 0 && m_cdata ? kCData : m_matched > 0 ? kComment
                                     : c == '[' ? kCData : kComment;
        if (c != opening[m_matched]) {
            m_state = State::Declaration;
            return;
        }
        m_cdata = opening == kCData;
        if (++m_matched == opening.size()) {
            m_state = m_cdata ? State::CData : State::Comment;
            m_matched = 0;
        }
    }

    // Ends a construct at ">" after at least `least` characters `closing` ("-->", "?>", "]]>").
    void endAfter(char c, char closing, int least)
    {
        if (c == '>' && m_matched >= least)
            m_state = State::Text;
        m_matched = c == closing ? m_matched + 1 : 0;
    }

    State m_state = State::Text;
    char m_quote = 0;
    bool m_cdata = false;
    int m_count = 0; // attributes of the tag so far
    int m_matched = 0; // characters of an opening or closing matched so far
    qsizetype m_declared = 0; // bytes of a declaration let through
    Cut m_cut = Cut::None;
};

// Walks the document with QXmlStreamReader and tells the builder what it finds; refuses
// whatever the format does not have.
class DocumentReader
{
public:
    // scan: of the document, whose runs of written lines stand in its parserText as
    // stand-ins; the reader is then given that parserText.
    DocumentReader(const QString &shownPath, TreeBuilder &builder,
                   const ConfigLineScan::Scan *scan = nullptr)
        : m_path(shownPath), m_builder(builder), m_scan(scan)
    {
        // Names are compared as written: the format has no namespaces of its own, and the
        // prefixes of Root's declarations are never used.
        m_xml.setNamespaceProcessing(false);
    }

    // The document's bytes a piece at a time: about most bytes (more or fewer), none at its
    // end. A piece is valid until the next one is asked for.
    using Source = std::function<QByteArrayView(qsizetype most)>;

    void read(QByteArrayView bytes);
    void read(const Source &source);

    // Whether the parser met every stand-in as an element (else some stood where a run of
    // lines does not mean its elements, such as in a comment).
    bool tookEveryRun() const { return m_scan && m_runsTaken == qsizetype(m_scan->runEnds.size()); }

private:
    enum class Open { Root, Element, Property, StandIn };

    // Decoded a piece at a time: the parser takes its own copy of what it is given.
    static constexpr qsizetype kPieceBytes = 1 << 20;

    bool feed(const Source &source);
    QByteArray restOf(const Source &source);
    void checkRest(QByteArrayView rest) const;
    void take(QXmlStreamReader::TokenType token);
    void startDocument();
    void startElement();
    void startProperty();
    void takeRun();
    void takeOwnProperty(quint32 offset);
    void checkPropertyPlace() const;
    void takeElementStart(QStringView name);
    void addProperty(QStringView name, QStringView value);
    void endElement();
    void refuseWhereCut() const;
    [[noreturn]] void failParsing() const;
    void refuseByteOrderMark(QByteArrayView bytes) const;

    qint64 line() const { return m_xml.lineNumber(); }
    qint64 column() const { return m_xml.columnNumber() + 1; }
    QString openName() const;

    QString m_path;
    TreeBuilder &m_builder;
    QXmlStreamReader m_xml;
    std::vector<Open> m_open;
    bool m_declarationChecked = false;
    const ConfigLineScan::Scan *m_scan;
    qsizetype m_runsTaken = 0;
    QString m_name; // of an own line of a run, kept from line to line
    QString m_value;
    qsizetype m_pieceBytes = kPieceBytes; // of the next piece fed
    bool m_tokenSinceFeed = false;
    bool m_atEnd = false; // the source has given its last piece
    AttributeGuard m_guard;
};

void DocumentReader::read(QByteArrayView bytes)
{
    qsizetype at = 0;
    read([&](qsizetype most) {
        const QByteArrayView piece = bytes.sliced(at, qMin(most, bytes.size() - at));
        at += piece.size();
        return piece;
    });
}

void DocumentReader::read(const Source &source)
{
    const QByteArrayView first = source(kPieceBytes);
    refuseByteOrderMark(first);
    m_xml.addData(Cp1251::decode(first.first(m_guard.allowed(first))));
    m_atEnd = first.isEmpty() || m_guard.tripped();
    for (;;) {
        const QXmlStreamReader::TokenType token = m_xml.readNext();
        if (token == QXmlStreamReader::Invalid) {
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && feed(source))
                continue;
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                refuseWhereCut();
            failParsing();
        }
        if (token == QXmlStreamReader::EndDocument) {
            checkRest(restOf(source));
            return;
        }
        m_tokenSinceFeed = true;
        take(token);
    }
}

// The parser, short of data within a token, reads that token again from its start when given
// more: a token longer than a piece (a long comment or value) would be read again piece after
// piece. So while no token comes, each piece is twice the one before, and a token is read at
// most about twice in all.
bool DocumentReader::feed(const Source &source)
{
    if (m_atEnd)
        return false;
    m_pieceBytes = m_tokenSinceFeed ? kPieceBytes : 2 * m_pieceBytes;
    m_tokenSinceFeed = false;
    const QByteArrayView piece = source(m_pieceBytes);
    const qsizetype allowed = m_guard.allowed(piece);
    m_atEnd = piece.isEmpty() || m_guard.tripped();
    if (allowed > 0) {
        // Given text once (the first piece), the parser reads bytes in UTF-8 whatever the
        // declaration says, and turns any text it is given into UTF-8 first: the later pieces
        // go to it as UTF-8 straight from the file's bytes, without text in between.
        QByteArray utf8;
        Cp1251::appendUtf8(utf8, piece.first(allowed));
        m_xml.addData(utf8);
    }
    return allowed > 0;
}

// What the source holds after the pieces fed, up to where the guard cuts it short.
QByteArray DocumentReader::restOf(const Source &source)
{
    QByteArray rest;
    while (!m_atEnd) {
        const QByteArrayView piece = source(kPieceBytes);
        rest.append(piece.first(m_guard.allowed(piece)));
        m_atEnd = piece.isEmpty() || m_guard.tripped();
    }
    return rest;
}

// A byte order mark says the file is in a Unicode encoding: read as Windows-1251 it would be
// letters before the declaration, and the parser would tell of a missing start tag.
void DocumentReader::refuseByteOrderMark(QByteArrayView bytes) const
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        throw ConfigFormatError::notWindows1251(m_path, 1, 1, u"UTF-8 (метка в начале файла)"_s);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        throw ConfigFormatError::notWindows1251(m_path, 1, 1, u"UTF-16 (метка в начале файла)"_s);
}

// Given the document a piece at a time, the parser ends it where a piece ends after the
// document element, without the rest: that is read as the end of a document of its own, which
// may hold comments, processing instructions and blanks only.
void DocumentReader::checkRest(QByteArrayView rest) const
{
    if (rest.isEmpty())
        return;
    QXmlStreamReader end(u"<?xml version=\"1.0\"?><_/>"_s + Cp1251::decode(rest));
    end.setNamespaceProcessing(false);
    for (int elements = 0;;) {
        switch (end.readNext()) {
        case QXmlStreamReader::EndDocument:
            return;
        case QXmlStreamReader::Invalid:
            throw ConfigFormatError::notXml(m_path, line(), column(), end.errorString());
        case QXmlStreamReader::StartElement:
        case QXmlStreamReader::DTD:
            if (elements++ == 0)
                break;
            throw ConfigFormatError::notXml(m_path, line(), column(),
                                            u"Extra content at end of document."_s);
        default:
            break;
        }
    }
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
    if (m_scan && name == QLatin1StringView(ConfigLineScan::kStandInName)) {
        takeRun();
        m_open.push_back(Open::StandIn);
        return;
    }
    if (name == kElement && !m_xml.attributes().isEmpty()) {
        throw ConfigFormatError::unknownAttribute(
            m_path, line(), column(), kElement.toString(),
            m_xml.attributes().first().qualifiedName().toString());
    }
    if (name == kProperty && m_open.back() == Open::Element) {
        startProperty();
        return;
    }
    takeElementStart(name);
}

void DocumentReader::takeElementStart(QStringView name)
{
    if (name != kElement || m_open.back() == Open::Property) {
        throw ConfigFormatError::misplacedElement(m_path, line(), column(), name.toString(),
                                                  openName());
    }
    // m_open holds Root below the Elements (no Property is open here).
    if (qsizetype(m_open.size()) > FileFormat::kMostElementDepth) {
        throw ConfigFormatError::tooDeep(m_path, line(), column(),
                                         FileFormat::kMostElementDepth);
    }
    m_open.push_back(Open::Element);
    m_builder.openElement();
}

// The lines of the next run, as the elements they are where the stand-in stood.
void DocumentReader::takeRun()
{
    using ConfigLineScan::Line;
    const std::pmr::vector<Line> &lines = m_scan->lines;
    const qsizetype end = m_scan->runEnds[size_t(m_runsTaken)];
    const qsizetype begin = m_runsTaken == 0 ? 0 : m_scan->runEnds[size_t(m_runsTaken - 1)];
    ++m_runsTaken;
    for (qsizetype i = begin; i < end; ++i) {
        const Line &written = lines[size_t(i)];
        switch (written.kind) {
        case Line::ElementStart:
            if (m_open.empty()) // no Root yet: the document is read whole for the message
                throw ConfigFormatError::notRoot(m_path, line(), column(), kElement.toString());
            takeElementStart(kElement);
            break;
        case Line::ElementEnd:
            m_builder.closeElement();
            m_open.pop_back();
            break;
        case Line::SharedProperty:
            checkPropertyPlace();
            m_builder.addSharedProperty(PropertyList::SharedLineId(written.value));
            break;
        case Line::OwnProperty:
            takeOwnProperty(written.value);
            break;
        }
    }
}

// An own line of a run: as its bytes where they are the text (the usual name, address or
// comment), decoded otherwise.
void DocumentReader::takeOwnProperty(quint32 offset)
{
    QByteArrayView name;
    QByteArrayView value;
    if (ConfigLineScan::plainOwnProperty(*m_scan, offset, name, value)) {
        checkPropertyPlace();
        if (m_builder.addPlainProperty(name, value))
            return;
    }
    ConfigLineScan::decodeOwnProperty(*m_scan, offset, m_name, m_value);
    addProperty(m_name, m_value);
}

// A Property stands only in an Element, whichever way its line was read.
void DocumentReader::checkPropertyPlace() const
{
    if (m_open.empty() || m_open.back() != Open::Element)
        throw ConfigFormatError::misplacedElement(m_path, line(), column(), kProperty.toString(),
                                                  m_open.empty() ? QString() : openName());
}

void DocumentReader::addProperty(QStringView name, QStringView value)
{
    checkPropertyPlace();
    if (name.contains(u'='))
        throw ConfigFormatError::equalsInName(m_path, line(), column(), name.toString());
    m_builder.addProperty(name, value);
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
    addProperty(attributes.value(kNameAttribute.toString()),
                attributes.value(kValueAttribute.toString()));
    m_open.push_back(Open::Property);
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
    case Open::StandIn:
        break;
    }
    return kProperty.toString();
}

// Where the guard cut the document short, and the parser has read up to there.
void DocumentReader::refuseWhereCut() const
{
    switch (m_guard.cut()) {
    case AttributeGuard::Cut::None:
        return;
    case AttributeGuard::Cut::Attributes:
        throw ConfigFormatError::tooManyAttributes(m_path, line(), column(),
                                                   AttributeGuard::kMostAttributes);
    case AttributeGuard::Cut::Declaration:
        throw ConfigFormatError::documentType(m_path, line(), column());
    }
}

void DocumentReader::failParsing() const
{
    if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
        throw ConfigFormatError::truncated(m_path, line(), column());
    throw ConfigFormatError::notXml(m_path, line(), column(), m_xml.errorString());
}


// The document read through its scan: true when that gave the tree, false when the document
// is to be read whole (it holds the stand-in's start, a stand-in stood where a run does not
// mean its elements, or the document is refused and the whole read is to say where).
bool readScanned(const ConfigLineScan::Scan &scan, const QString &shownPath, ConfigTree &tree)
{
    if (scan.holdsStandIn)
        return false;
    try {
        TreeBuilder builder(tree);
        DocumentReader reader(shownPath, builder, &scan);
        reader.read(scan.parserText);
        if (reader.tookEveryRun())
            return true;
    } catch (const ConfigFormatError &) {
    }
    ClearTree(tree);
    return false;
}

// Reads the tree with read, emptied first, and leaves it empty after a failure.
template <typename Read>
void rebuild(ConfigTree &tree, Read &&read)
{
    TreeUpdateBracket bracket(tree);
    ClearTree(tree);
    try {
        read();
    } catch (...) {
        ClearTree(tree);
        throw;
    }
}

} // namespace

void ReadConfigFile(const QString &path, ConfigTree &tree)
{
    rebuild(tree, [&] {
        // The file is read once, a piece at a time, into its scan; a document that is to be
        // parsed whole is given to the parser from the scan, which holds all of its bytes.
        ConfigLineScan::Scanner scanner(QFileInfo(path).size());
        TextFile::readPieces(path, [&](QByteArrayView piece) { scanner.add(piece); },
                             TextFile::kMaxConfigBytes);
        const ConfigLineScan::Scan scan = scanner.finish();
        if (readScanned(scan, path, tree))
            return;
        ConfigLineScan::DocumentBytes bytes(scan);
        TreeBuilder builder(tree);
        DocumentReader(path, builder).read([&](qsizetype most) { return bytes.next(most); });
    });
}

void ReadConfigDocument(QByteArrayView bytes, const QString &shownPath, ConfigTree &tree)
{
    rebuild(tree, [&] {
        ConfigLineScan::Scanner scanner(bytes.size());
        scanner.add(bytes);
        if (!readScanned(scanner.finish(), shownPath, tree))
            ParseConfigDocument(bytes, shownPath, tree);
    });
}

void ParseConfigDocument(QByteArrayView bytes, const QString &shownPath, ConfigTree &tree)
{
    rebuild(tree, [&] {
        TreeBuilder builder(tree);
        DocumentReader(shownPath, builder).read(bytes);
    });
}
