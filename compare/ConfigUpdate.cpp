#include "compare/ConfigUpdate.h"

#include "compare/ConfigMatch.h"
#include "compare/PropertyLines.h"
#include "format/FileFormat.h"
#include "model/ConfigTree.h"
#include "model/Templates.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

using FileFormat::NodeKind;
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

// Whether a line of a node of kind is never carried: the node's kind itself, and the server's
// stamp, which the writer makes from the tree.
bool neverCarried(NodeKind kind, const PropertyLines::Line &line)
{
    return line.isFirstNamed(FileFormat::kCategory)
           || (kind == NodeKind::Main && line.isFirstNamed(FileFormat::kStamp));
}

} // namespace

// Walks the converted tree with the old one beside it.
class ConfigUpdate::Updater
{
public:
    Updater(const ConfigTree &old, ConfigTree &converted, const ConfigTree *base,
            const ConfigMatch::Prepared &prepared)
        : m_match(base ? std::make_unique<ConfigMatch>(old, converted, *base, prepared)
                       : std::make_unique<ConfigMatch>(old, converted, prepared))
        , m_tree(converted)
    {
    }

    void carryOver()
    {
        TreeUpdateBracket bracket(m_tree);
        visitChildren(nullptr, nullptr);
    }

    const std::vector<QString> &keptWithoutLines() const { return m_report.keptWithoutLines; }

    // Reads the trees, writes none of them.
    ConfigUpdateReport report()
    {
        m_report.threeWay = m_match->hasBase();
        m_report.changes = CompareConfigs(*m_match);
        describeChanges();
        return std::move(m_report);
    }

private:
    void visitChildren(const ConfigNode *oldParent, ConfigNode *parent)
    {
        qsizetype row = 0;
        for (const auto &[oldNode, newNode] : m_match->childrenSideBySide(oldParent, parent)) {
            if (newNode) {
                ConfigNode *node = const_cast<ConfigNode *>(newNode); // a node of m_tree
                if (oldNode)
                    carryProperties(oldNode, node);
                visitChildren(oldNode, node);
                ++row;
            } else if (!m_match->conversionKindOf(oldNode)
                       || m_match->addedInServer(oldNode)) { // else no longer made: gone
                keepElement(oldNode, parent, row++);
            }
        }
    }

    void keepElement(const ConfigNode *oldNode, ConfigNode *parent, qsizetype row)
    {
        const ConfigNode *copy = copySubtree(oldNode, parent, row);
        m_match->pairCopy(oldNode, copy);
        m_report.kept.push_back({m_match->pathOf(copy), {}, {}, copy});
    }

    // A node of a kind the writer does not know is copied without its lines (and so without
    // its name): the document carries none of them, and the stamp, made of the tree's names,
    // must be that of the names the document holds.
    const ConfigNode *copySubtree(const ConfigNode *node, ConfigNode *parent, qsizetype row)
    {
        const bool written = node->Data.Count() == 0 || kindOf(*node);
        ConfigNode *copy = written ? m_tree.InsertChildCopy(parent, row, node->Text(), node->Data)
                                   : m_tree.InsertChildCopy(parent, row, QString(), PropertyList());
        if (!written)
            m_report.keptWithoutLines.push_back(m_match->pathOf(node));
        qsizetype childRow = 0;
        for (const ConfigNode *child = node->getFirstChild(); child; child = child->getNextSibling())
            copySubtree(child, copy, childRow++);
        return copy;
    }

    FileFormat::Converted converted() const
    {
        return m_match->isPlant() ? FileFormat::Converted::Plant : FileFormat::Converted::OneMap;
    }

    void carryProperties(const ConfigNode *oldNode, ConfigNode *node)
    {
        const std::optional<NodeKind> kind = m_match->conversionKindOf(node);
        if (!kind)
            return;
        if (const ConfigNode *base = m_match->baseFor(oldNode)) {
            // Nothing set in the server: the map's values stand, as nearly always.
            if (!PropertyLines::sameLines(oldNode->Data, base->Data))
                carry(oldNode, node, EngineersValues{base, *kind});
            return;
        }
        TemplateLines defaults(*kind, oldNode);
        if (!nothingToCarry(oldNode->Data, node->Data, defaults, *kind, converted()))
            carry(oldNode, node, TemplateSettings{&defaults, *kind, converted()});
    }

    // The usual case, seen line by line without composing anything: the old list has the
    // lines of the new one in the same order, and where a line differs the conversion owns it
    // or the old one holds the template's value.
    static bool nothingToCarry(const PropertyList &old, const PropertyList &converted,
                               TemplateLines &defaults, NodeKind kind,
                               FileFormat::Converted shape)
    {
        if (old.Count() != converted.Count())
            return false;
        for (qsizetype i = 0; i < old.Count(); ++i) {
            if (PropertyLines::sameLine(old, i, converted, i))
                continue;
            const CompactTextView name = FileFormat::nameOf(old.lineAt(i));
            if (!FileFormat::sameName(name, FileFormat::nameOf(converted.lineAt(i))))
                return false;
            if (FileFormat::nameLengthOf(old.lineAt(i)) >= 0
                && FileFormat::conversionOwns(kind, name.toString(), shape))
                continue;
            const PropertyList &standard = defaults.list();
            if (i >= standard.Count() || !PropertyLines::sameLine(old, i, standard, i))
                return false;
        }
        return true;
    }

    // Without the previous map: a value set in the server is one the conversion does not own
    // that differs from the template's.
    struct TemplateSettings
    {
        TemplateLines *defaults;
        NodeKind kind;
        FileFormat::Converted shape;

        bool isSetting(const PropertyLines::Line &line) const
        {
            if (!line.name.isEmpty() && line.occurrence == 0
                && FileFormat::conversionOwns(kind, line.name, shape))
                return false;
            const PropertyLines::Line *standard = defaults->lines().counterpartOf(line);
            return !standard || standard->value != line.value;
        }
        bool mapChangedSince(const PropertyLines::Line &, const PropertyLines::Line *) const
        {
            return false;
        }
    };

    // With the previous map: a value set in the server is any that differs from the one the
    // previous map gave (its conversion, the base); the map changed it since when the new
    // conversion's value (or its lack) is not the base's.
    struct EngineersValues
    {
        EngineersValues(const ConfigNode *base, NodeKind kind) : baseLines(base->Data), kind(kind) {}

        PropertyLines baseLines;
        NodeKind kind;

        bool isSetting(const PropertyLines::Line &line) const
        {
            if (neverCarried(kind, line))
                return false;
            const PropertyLines::Line *base = baseLines.counterpartOf(line);
            return !base || base->value != line.value;
        }
        bool mapChangedSince(const PropertyLines::Line &line,
                             const PropertyLines::Line *converted) const
        {
            const PropertyLines::Line *base = baseLines.counterpartOf(line);
            if (!base || !converted)
                return (base == nullptr) != (converted == nullptr);
            return base->value != converted->value;
        }
    };

    template <typename Rule>
    void carry(const ConfigNode *oldNode, ConfigNode *node, const Rule &rule)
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
        QString text; // the node's new text, when its NameInTree is kept
        std::vector<std::pair<QString, QString>> kept; // name and value
        for (const PropertyLines::Line &line : oldLines.lines()) {
            const PropertyLines::Line *counterpart = newLines.counterpartOf(line);
            if (counterpart)
                anchor = counterpart->index;
            if (!rule.isSetting(line) || (counterpart && counterpart->value == line.value))
                continue;
            if (rule.mapChangedSince(line, counterpart)) {
                m_mapWins.insert({node, FileFormat::nameKey(line.name)});
                continue;
            }
            const QString oldText = oldNode->Data.Strings(line.index);
            if (counterpart) {
                lines[counterpart->index] = counterpart->name.isEmpty()
                                                ? oldText
                                                : counterpart->name + u'=' + line.value;
            } else {
                inserted[size_t(anchor + 1)].append(oldText);
            }
            if (line.isFirstNamed(FileFormat::kNameInTree))
                text = line.value;
            kept.emplace_back(line.name, line.value);
        }
        PropertyList carried;
        for (const QString &inserting : inserted[0])
            carried.Add(inserting);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            carried.Add(lines[i]);
            for (const QString &inserting : inserted[size_t(i + 1)])
                carried.Add(inserting);
        }
        carried.squeeze();
        node->Data = std::move(carried);
        if (!text.isNull())
            m_tree.SetText(node, text);
        const QString path = m_match->pathOf(node); // with the kept text
        for (auto &[name, value] : kept)
            m_report.kept.push_back({path, std::move(name), std::move(value), node});
    }

    // The settings a removed node takes with it, and the lines where the map's new value won
    // over the server's.
    void describeChanges()
    {
        for (ConfigChange &change : m_report.changes) {
            if (change.kind == ConfigChange::Kind::Removed && change.oldNode) {
                change.lost = settingsOf(change.oldNode);
                const std::optional<NodeKind> kind = m_match->conversionKindOf(change.oldNode);
                if (!m_match->hasBase() && (kind == NodeKind::Group || kind == NodeKind::Teg))
                    ++m_report.droppedUntold;
            } else if (change.kind == ConfigChange::Kind::Changed && !change.property.isEmpty()
                       && m_mapWins.contains(
                           {change.node, FileFormat::nameKey(change.property)})) {
                change.mapWon = true;
            }
        }
    }

    // What was set in the server on an old node: "KoffA 0.1, KoffB -50".
    QString settingsOf(const ConfigNode *oldNode)
    {
        const std::optional<NodeKind> kind = m_match->conversionKindOf(oldNode);
        if (!kind)
            return {};
        QStringList settings;
        const ConfigNode *base = m_match->baseFor(oldNode);
        TemplateLines defaults(*kind, oldNode);
        // Nearly every node holds nothing set in the server: told without composing its lines.
        if (base ? PropertyLines::sameLines(oldNode->Data, base->Data)
                 : nothingToCarry(oldNode->Data, defaults.list(), defaults, *kind, converted()))
            return {};
        const PropertyLines lines(oldNode->Data);
        const auto collect = [&](const auto &rule) {
            for (const PropertyLines::Line &line : lines.lines()) {
                if (rule.isSetting(line))
                    settings.append(line.name + u' ' + shownValue(line.value));
            }
        };
        if (base)
            collect(EngineersValues{base, *kind});
        else
            collect(TemplateSettings{&defaults, *kind, converted()});
        return settings.join(u", "_s);
    }

    std::unique_ptr<ConfigMatch> m_match;
    ConfigTree &m_tree;
    ConfigUpdateReport m_report;
    // The node and the property (lower case) of each line where the map's value won.
    std::set<std::pair<const ConfigNode *, QString>> m_mapWins;
};

QString keptLine(const KeptSetting &kept)
{
    if (kept.name.isEmpty() && kept.value.isEmpty())
        return u"= "_s + kept.path + u" (сохранено)"_s;
    return u"= "_s + kept.path + u"  "_s + kept.name + u' ' + shownValue(kept.value)
           + u" (сохранено)"_s;
}

QString keptWithoutLinesNote(const QString &path)
{
    return u"узел «"_s + path + u"» неизвестного вида сохранён, но его свойства в файл не записываются"_s;
}

ConfigUpdateReport UpdateConfig(const ConfigTree &old, ConfigTree &converted,
                                const ConfigTree *base, const ConfigMatch::Prepared &prepared)
{
    ConfigUpdate update(old, converted, base, prepared);
    return update.report();
}

ConfigUpdate::ConfigUpdate(const ConfigTree &old, ConfigTree &converted, const ConfigTree *base,
                           const ConfigMatch::Prepared &prepared)
    : m_updater(std::make_unique<Updater>(old, converted, base, prepared))
{
    m_updater->carryOver();
}

ConfigUpdate::~ConfigUpdate() = default;

const std::vector<QString> &ConfigUpdate::keptWithoutLines() const
{
    return m_updater->keptWithoutLines();
}

ConfigUpdateReport ConfigUpdate::report()
{
    return m_updater->report();
}

QString updateCountText(const ConfigUpdateReport &report)
{
    return changeCountText(report.changes) + u", сохранено: "_s + QString::number(report.kept.size());
}

QString droppedUntoldText(const ConfigUpdateReport &report, QStringView howToGiveIt)
{
    if (report.droppedUntold == 0)
        return {};
    const QString given =
        howToGiveIt.isEmpty() ? QString() : u" ("_s + howToGiveIt.toString() + u')';
    return u"удалено групп и тегов: %1; без прежней карты%2 не отличить удалённые из карты от "
           u"добавленных в сервере"_s.arg(report.droppedUntold).arg(given);
}
