#include "compare/ConfigUpdate.h"

#include "compare/ConfigMatch.h"
#include "compare/PropertyLines.h"
#include "model/ConfigTree.h"
#include "model/FileFormat.h"
#include "model/Templates.h"

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

using FileFormat::NodeKind;
using Role = ConfigMatch::Role;

std::optional<NodeKind> kindOf(Role role)
{
    switch (role) {
    case Role::Server: return NodeKind::Main;
    case Role::Bus: return NodeKind::Bus;
    case Role::Device: return NodeKind::Device;
    case Role::Group: return NodeKind::Group;
    case Role::Tag: return NodeKind::Teg;
    case Role::Foreign: break;
    }
    return std::nullopt;
}

bool sameName(CompactTextView a, CompactTextView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (QChar::toCaseFolded(a.at(i)) != QChar::toCaseFolded(b.at(i)))
            return false;
    }
    return true;
}

// The template's lines for a node of a kind, named as the old node is, made when first asked
// for: most nodes never need them (nor the name).
class TemplateLines
{
public:
    TemplateLines(NodeKind kind, const ConfigNode *oldNode) : m_kind(kind), m_oldNode(oldNode) {}

    const PropertyList &list()
    {
        if (!m_list)
            m_list = Templates::TemplateProperties(m_kind, m_oldNode->Text());
        return *m_list;
    }
    const PropertyLines &lines()
    {
        if (!m_lines)
            m_lines.emplace(list());
        return *m_lines;
    }

private:
    NodeKind m_kind;
    const ConfigNode *m_oldNode;
    std::optional<PropertyList> m_list;
    std::optional<PropertyLines> m_lines;
};

// Walks the converted tree with the old one beside it.
class Updater
{
public:
    Updater(const ConfigTree &old, ConfigTree &converted)
        : m_match(old, converted), m_tree(converted)
    {
    }

    ConfigUpdateReport run()
    {
        {
            TreeUpdateBracket bracket(m_tree);
            visitChildren(nullptr, nullptr);
        }
        m_report.changes = CompareConfigs(m_match);
        return std::move(m_report);
    }

private:
    void visitChildren(const ConfigNode *oldParent, ConfigNode *parent)
    {
        qsizetype row = 0;
        for (const auto &[oldNode, newNode] : m_match.childrenSideBySide(oldParent, parent)) {
            if (newNode) {
                ConfigNode *node = const_cast<ConfigNode *>(newNode); // a node of m_tree
                if (oldNode)
                    carryProperties(oldNode, node);
                visitChildren(oldNode, node);
                ++row;
            } else if (m_match.roleOf(oldNode) == Role::Foreign) { // else no longer made: gone
                keepElement(oldNode, parent, row++);
            }
        }
    }

    void keepElement(const ConfigNode *oldNode, ConfigNode *parent, qsizetype row)
    {
        const ConfigNode *copy = copySubtree(oldNode, parent, row);
        m_match.pairCopy(oldNode, copy);
        m_report.kept.push_back({m_match.pathOf(copy), {}, {}, copy});
    }

    // A node of a kind the writer does not know is copied without its lines (and so without
    // its name): the document carries none of them, and the stamp, made of the tree's names,
    // must be that of the names the document holds.
    const ConfigNode *copySubtree(const ConfigNode *node, ConfigNode *parent, qsizetype row)
    {
        const bool written = node->Data.Count() == 0
                             || FileFormat::nodeKindOf(node->Data.Values(FileFormat::kCategory));
        ConfigNode *copy = written ? m_tree.InsertChildCopy(parent, row, node->Text(), node->Data)
                                   : m_tree.InsertChildCopy(parent, row, QString(), PropertyList());
        if (!written)
            m_report.keptWithoutLines.push_back(m_match.pathOf(node));
        qsizetype childRow = 0;
        for (const ConfigNode *child = node->getFirstChild(); child; child = child->getNextSibling())
            copySubtree(child, copy, childRow++);
        return copy;
    }

    void carryProperties(const ConfigNode *oldNode, ConfigNode *node)
    {
        const std::optional<NodeKind> kind = kindOf(m_match.roleOf(node));
        if (!kind)
            return;
        TemplateLines defaults(*kind, oldNode);
        if (!nothingToCarry(oldNode->Data, node->Data, defaults, *kind))
            carry(oldNode, node, defaults, *kind);
    }

    // The usual case, seen line by line without composing anything: the old list has the
    // lines of the new one in the same order, and where a line differs the conversion owns it
    // or the old one holds the template's value.
    static bool nothingToCarry(const PropertyList &old, const PropertyList &converted,
                               TemplateLines &defaults, NodeKind kind)
    {
        if (old.Count() != converted.Count())
            return false;
        for (qsizetype i = 0; i < old.Count(); ++i) {
            if (PropertyLines::sameLine(old, i, converted, i))
                continue;
            const CompactTextView name = FileFormat::nameOf(old.lineAt(i));
            if (!sameName(name, FileFormat::nameOf(converted.lineAt(i))))
                return false;
            if (FileFormat::nameLengthOf(old.lineAt(i)) >= 0
                && FileFormat::conversionOwns(kind, name.toString()))
                continue;
            const PropertyList &standard = defaults.list();
            if (i >= standard.Count() || !PropertyLines::sameLine(old, i, standard, i))
                return false;
        }
        return true;
    }

    void carry(const ConfigNode *oldNode, ConfigNode *node, TemplateLines &defaults, NodeKind kind)
    {
        const PropertyLines oldLines(oldNode->Data);
        const PropertyLines newLines(node->Data);
        QStringList lines;
        for (qsizetype i = 0; i < node->Data.Count(); ++i)
            lines.append(node->Data.Strings(i));
        // Old lines the new list lacks, after the new line the old one before them has (index
        // + 1; 0 for those before any).
        std::vector<QStringList> inserted(size_t(lines.size()) + 1);
        qsizetype anchor = -1;
        const QString path = m_match.pathOf(node);
        for (const PropertyLines::Line &line : oldLines.lines()) {
            const PropertyLines::Line *counterpart = newLines.counterpartOf(line);
            if (counterpart)
                anchor = counterpart->index;
            if (!line.name.isEmpty() && line.occurrence == 0
                && FileFormat::conversionOwns(kind, line.name))
                continue;
            const PropertyLines::Line *standard = defaults.lines().counterpartOf(line);
            if ((standard && standard->value == line.value)
                || (counterpart && counterpart->value == line.value))
                continue;
            const QString oldText = oldNode->Data.Strings(line.index);
            if (counterpart) {
                lines[counterpart->index] = counterpart->name.isEmpty()
                                                ? oldText
                                                : counterpart->name + u'=' + line.value;
            } else {
                inserted[size_t(anchor + 1)].append(oldText);
            }
            m_report.kept.push_back({path, line.name, line.value, node});
        }
        PropertyList carried;
        for (const QString &text : inserted[0])
            carried.Add(text);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            carried.Add(lines[i]);
            for (const QString &text : inserted[size_t(i + 1)])
                carried.Add(text);
        }
        carried.squeeze();
        node->Data = std::move(carried);
    }

    ConfigMatch m_match;
    ConfigTree &m_tree;
    ConfigUpdateReport m_report;
};

} // namespace

QString keptLine(const KeptSetting &kept)
{
    if (kept.name.isEmpty() && kept.value.isEmpty())
        return u"= "_s + kept.path + u" (kept)"_s;
    return u"= "_s + kept.path + u"  "_s + kept.name + u' ' + shownValue(kept.value)
           + u" (kept)"_s;
}

QString keptWithoutLinesNote(const QString &path)
{
    return u"узел «"_s + path + u"» неизвестного вида сохранён, но его свойства в файл не записываются"_s;
}

ConfigUpdateReport UpdateConfig(const ConfigTree &old, ConfigTree &converted)
{
    return Updater(old, converted).run();
}
