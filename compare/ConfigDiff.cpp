/*
 * Turns a finished match of two trees into a flat list of changes, and words each change as a line
 * of text. The walk starts at the top level and goes down the pairs that ConfigMatch gives for
 * each level, noting a node's own changes before those of its children. The match is borrowed and
 * must live until the walk ends; the changes keep pointers into the trees, so the trees must
 * outlive any use of those pointers. The text functions keep no state.
 */
#include "compare/ConfigDiff.h"

#include "compare/ConfigMatch.h"
#include "compare/PropertyLines.h"
#include "format/FileFormat.h"
#include "model/ConfigTree.h"

#include <QHash>

using namespace Qt::Literals::StringLiterals;

namespace {

using FileFormat::NodeKind;
using Kind = std::optional<NodeKind>; // one of the conversion's nodes, or none: foreign

// Unquoted, so that a missing line differs from one with an empty value, which shownValue writes
// as "".
const QString kMissing = u"(нет)"_s;

QString shownValueOf(const PropertyLines::Line &line, bool tagAddress)
{
    return tagAddress ? shownAddress(line.value) : shownValue(line.value);
}

// Walks both trees side by side and collects the changes.
class DiffWalk
{
public:
    explicit DiffWalk(const ConfigMatch &match) : m_match(match) {}

    // Moves the list out, so a walk is good for one run.
    std::vector<ConfigChange> run()
    {
        for (const auto &[oldNode, newNode] : m_match.childrenSideBySide(nullptr, nullptr))
            visit(oldNode, newNode);
        return std::move(m_changes);
    }

private:
    // At least one node must be given: two nulls mean the top level to childrenSideBySide, and the
    // walk would start over.
    void visit(const ConfigNode *oldNode, const ConfigNode *newNode)
    {
        const Kind kind = m_match.conversionKindOf(newNode ? newNode : oldNode);
        if (oldNode && newNode) {
            compareNodes(oldNode, newNode, kind);
        } else {
            const ConfigNode *node = newNode ? newNode : oldNode;
            ConfigChange change;
            change.kind = newNode ? ConfigChange::Kind::Added : ConfigChange::Kind::Removed;
            change.path = m_match.pathOf(node);
            change.detail = newNode ? addedDetail(newNode, kind) : QString();
            change.node = newNode;
            change.oldNode = newNode ? nullptr : oldNode;
            m_changes.push_back(std::move(change));
            // A foreign node or a tag goes as a whole; the conversion's other nodes list what
            // they hold.
            if (!kind || kind == NodeKind::Teg)
                return;
        }
        // Below an added or removed node one parent is null. A tag that went from a removed group
        // to another is not listed under the old group, as it has a new node; it turns up once, as
        // a pair, under its new group.
        for (const auto &[oldChild, newChild] : m_match.childrenSideBySide(oldNode, newNode))
            visit(oldChild, newChild);
    }

    QString addedDetail(const ConfigNode *node, Kind kind) const
    {
        if (kind != NodeKind::Teg)
            return {};
        QStringList parts;
        const QString address = node->Data.Values(FileFormat::kAddress);
        if (!address.isEmpty())
            parts << FileFormat::kAddress.toString() << shownAddress(address);
        for (const QStringView name : {FileFormat::kTypeInDevice, FileFormat::kRegion}) {
            const QString value = node->Data.Values(name);
            if (!value.isEmpty())
                parts << value;
        }
        return parts.join(u' ');
    }

    void compareNodes(const ConfigNode *oldNode, const ConfigNode *newNode, Kind kind)
    {
        // The old group's counterpart is compared, not its name: a tag in a group that was only
        // renamed has not moved. A group without a counterpart gives null, which counts as a move.
        const bool moved =
            kind == NodeKind::Teg && m_match.newFor(oldNode->parent()) != newNode->parent();
        if (!moved && PropertyLines::sameLines(oldNode->Data, newNode->Data))
            return; // as nearly every node
        const QString path = m_match.pathOf(newNode);
        if (moved) {
            ConfigChange change;
            change.path = path;
            change.detail = u"группа %1 -> %2"_s.arg(oldNode->parent()->Text(),
                                                     newNode->parent()->Text());
            change.node = newNode;
            m_changes.push_back(std::move(change));
        }
        // A moved tag gets this far even with equal lines; its move is already noted.
        if (PropertyLines::sameLines(oldNode->Data, newNode->Data))
            return;
        const bool server = kind == NodeKind::Main;
        const PropertyLines oldLines(oldNode->Data);
        const PropertyLines newLines(newNode->Data);
        for (const PropertyLines::Line &line : newLines.lines()) {
            if (server && line.isFirstNamed(FileFormat::kStamp))
                continue;
            const PropertyLines::Line *old = oldLines.counterpartOf(line);
            const bool address = kind == NodeKind::Teg && line.isFirstNamed(FileFormat::kAddress);
            if (!old) {
                changed(newNode, path, line.name, kMissing, shownValueOf(line, address));
            } else if (old->value != line.value) {
                changed(newNode, path, line.name, shownValueOf(*old, address),
                        shownValueOf(line, address));
            }
        }
        // The first pass compared the lines that have a counterpart, so this one reports just
        // those the new node lacks.
        for (const PropertyLines::Line &line : oldLines.lines()) {
            if (server && line.isFirstNamed(FileFormat::kStamp))
                continue;
            if (!newLines.counterpartOf(line)) {
                const bool address = kind == NodeKind::Teg && line.isFirstNamed(FileFormat::kAddress);
                changed(newNode, path, line.name, shownValueOf(line, address), kMissing);
            }
        }
    }

    void changed(const ConfigNode *node, const QString &path, const QString &name,
                 const QString &from, const QString &to)
    {
        ConfigChange change;
        change.path = path;
        change.detail = name + u' ' + from + u" -> "_s + to;
        change.node = node;
        change.property = name;
        m_changes.push_back(std::move(change));
    }

    const ConfigMatch &m_match;
    std::vector<ConfigChange> m_changes;
};

} // namespace

QString changeLine(const ConfigChange &change)
{
    // Indexed by ConfigChange::Kind, so the marks must keep the order of its values, as must the
    // counts in changeCountText.
    static constexpr char16_t kMarks[] = {u'+', u'-', u'~'};
    QString line = QChar(kMarks[int(change.kind)]) + u' ' + change.path;
    if (!change.detail.isEmpty())
        line += u"  "_s + change.detail;
    // CompareConfigs leaves lost and mapWon unset, so its changes get neither this ending nor the
    // next.
    if (!change.lost.isEmpty())
        line += u"  ("_s + change.lost + u')';
    if (change.mapWon)
        line += u" (изменено в карте)"_s;
    return line;
}

QString changeCountText(const std::vector<ConfigChange> &changes)
{
    qsizetype counts[3] = {};
    for (const ConfigChange &change : changes)
        ++counts[int(change.kind)];
    return u"изменений: %1 (+%2 -%3 ~%4)"_s.arg(changes.size()).arg(counts[0]).arg(counts[1]).arg(
        counts[2]);
}

std::vector<ConfigChange> CompareConfigs(const ConfigMatch &match)
{
    return DiffWalk(match).run();
}

std::vector<ConfigChange> CompareConfigs(const ConfigTree &oldTree, const ConfigTree &newTree)
{
    // The temporary match lives until the walk returns, and the changes point into the trees, not
    // into it.
    return CompareConfigs(ConfigMatch(oldTree, newTree));
}

QString shownValue(QStringView value)
{
    // The cut piece is exactly kShownCharacters long, so the call goes one level deep. 250
    // characters give the first 200 and "… (ещё знаков: 50)"; quotes, if the piece has a blank
    // edge, go around the piece alone.
    if (value.size() > kShownCharacters) {
        return shownValue(value.first(kShownCharacters))
               + u"… (ещё знаков: %1)"_s.arg(value.size() - kShownCharacters);
    }
    if (value.isEmpty() || value.front() == u' ' || value.back() == u' ')
        return u'"' + value.toString() + u'"';
    return value.toString();
}

QString shownAddress(QStringView decimal)
{
    // Blanks at an edge are shown (in quotes), not read past as the number reader would.
    if (decimal.isEmpty() || decimal.front().isSpace() || decimal.back().isSpace())
        return shownValue(decimal);
    bool ok = false;
    const qlonglong address = decimal.toLongLong(&ok);
    // The conversion writes the register's 32 bits as a signed number ("FFFFFFFF" as -1).
    if (!ok || address < -0x80000000ll || address > 0xFFFFFFFFll)
        return shownValue(decimal);
    // The cast folds both spellings of a register into its 32 bits: 18 gives "0x0012 (18)", and -1
    // gives "0xFFFFFFFF (-1)". Without the range check above, 4294967296 would wrap to 0x0000.
    return u"0x"_s + QString::number(quint32(address), 16).toUpper().rightJustified(4, u'0')
           + u" ("_s + decimal.toString() + u')';
}

QString shownPropertyValue(const ConfigNode &node, QStringView name, QStringView value)
{
    // With no match at hand the node's own kind decides, so a tag that a match holds for foreign
    // has its address read this way too.
    const bool tagAddress = kindOf(node) == FileFormat::NodeKind::Teg
                            && FileFormat::sameName(name, FileFormat::kAddress);
    return tagAddress ? shownAddress(value) : value.toString();
}
