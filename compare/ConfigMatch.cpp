#include "compare/ConfigMatch.h"

#include "format/FileFormat.h"
#include "model/Beside.h"
#include "model/ConfigTree.h"

#include <QHash>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <tuple>

using namespace Qt::Literals::StringLiterals;

namespace {

using FileFormat::NodeKind;

// The conversion makes no SubDevice: a switch over a node's kind as one of the conversion's
// nodes takes this for a foreign node.
constexpr NodeKind kForeign = NodeKind::SubDevice;

bool isKind(const ConfigNode *node, NodeKind kind)
{
    return kindOf(*node) == kind;
}

const ConfigNode *firstOfKind(std::span<const ConfigNode *const> nodes, NodeKind kind)
{
    const auto found =
        std::ranges::find_if(nodes, [kind](const ConfigNode *node) { return isKind(node, kind); });
    return found == nodes.end() ? nullptr : *found;
}

// A tag's name as the tree holds it (no copy), without the "_(S" n ")" that the conversion adds
// to a repeated name, and its hash. A text is held in the same form in either tree (its
// Windows-1251 bytes where they carry it exactly), so names are hashed and compared as held.
struct TagName
{
    CompactTextView text;
    size_t hash = 0;

    bool operator==(const TagName &other) const
    {
        if (text.size() != other.text.size() || text.isCp1251() != other.text.isCp1251())
            return false;
        const size_t bytes = size_t(text.size()) * (text.isCp1251() ? 1 : 2);
        const void *a = text.isCp1251() ? static_cast<const void *>(text.cp1251().data())
                                        : text.utf16().data();
        const void *b = other.text.isCp1251()
                            ? static_cast<const void *>(other.text.cp1251().data())
                            : other.text.utf16().data();
        return bytes == 0 || std::memcmp(a, b, bytes) == 0;
    }
};

TagName tagNameOf(const ConfigNode *tag)
{
    TagName name{FileFormat::withoutRenaming(tag->textView())};
    const QByteArrayView bytes =
        name.text.isCp1251()
            ? name.text.cp1251()
            : QByteArrayView(reinterpret_cast<const char *>(name.text.utf16().data()),
                             name.text.size() * 2);
    name.hash = qHashBits(bytes.data(), size_t(bytes.size()), name.text.isCp1251() ? 1 : 2);
    return name;
}

// A register: a tag's Region and Address values. Compared character by character, as either
// tree may hold such a value in either of the text's two forms.
struct RegisterKey
{
    CompactTextView region;
    CompactTextView address;
    size_t hash = 0;

    static bool same(CompactTextView a, CompactTextView b)
    {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (a.at(i) != b.at(i))
                return false;
        }
        return true;
    }
    bool operator==(const RegisterKey &other) const
    {
        return same(region, other.region) && same(address, other.address);
    }
};

size_t hashOfCharacters(CompactTextView text, size_t seed)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        seed = (seed ^ text.at(i)) * 1099511628211ull; // FNV-1a over the UTF-16 units
    return seed;
}

// The tag's register, hashed when asked; nothing for a tag without an Address (a tag
// calculated in the server). Two trees of the same shape are told by their registers
// compared in place, which need no hash.
enum class KeyHash { Made, Skipped };
std::optional<RegisterKey> registerOf(const ConfigNode *tag, KeyHash hash = KeyHash::Made)
{
    static const PropertyName region(FileFormat::kRegion);
    static const PropertyName address(FileFormat::kAddress);
    const qsizetype a = tag->Data.IndexOfName(address);
    if (a < 0)
        return std::nullopt;
    RegisterKey key;
    key.address = FileFormat::valueOf(tag->Data.lineAt(a));
    if (key.address.size() == 0)
        return std::nullopt;
    const qsizetype r = tag->Data.IndexOfName(region);
    if (r >= 0)
        key.region = FileFormat::valueOf(tag->Data.lineAt(r));
    if (hash == KeyHash::Made) {
        key.hash =
            hashOfCharacters(key.address, hashOfCharacters(key.region, 14695981039346656037ull));
    }
    return key;
}

// The keys (tag names, registers) of both trees, each once, with how many tags of each tree
// carry it and the first of them. Open addressing on the keys' hashes: a table of a few hundred
// thousand keys is looked into once per tag.
template <typename Key>
class KeyTable
{
public:
    struct Entry
    {
        Key key;
        qsizetype count[2] = {0, 0};
        const ConfigNode *first[2] = {nullptr, nullptr};
    };

    explicit KeyTable(qsizetype tags)
    {
        size_t places = 16;
        while (places < size_t(2 * tags))
            places *= 2;
        m_places.assign(places, -1);
        m_mask = places - 1;
        m_entries.reserve(size_t(tags));
    }

    // The entry of the key, with the tag counted for side (0 old, 1 new).
    qint32 add(const Key &key, const ConfigNode *tag, int side)
    {
        size_t i = key.hash & m_mask;
        for (; m_places[i] >= 0; i = (i + 1) & m_mask) {
            if (m_entries[size_t(m_places[i])].key == key)
                break;
        }
        if (m_places[i] < 0) {
            m_places[i] = qint32(m_entries.size());
            m_entries.push_back({key});
        }
        Entry &entry = m_entries[size_t(m_places[i])];
        if (entry.count[side]++ == 0)
            entry.first[side] = tag;
        return m_places[i];
    }

    const Entry &operator[](qint32 index) const { return m_entries[size_t(index)]; }
    const std::vector<Entry> &entries() const { return m_entries; }

private:
    std::vector<qint32> m_places; // entry index, -1 for an empty place
    size_t m_mask = 0;
    std::vector<Entry> m_entries;
};

// A name held by more groups than this tells little about which groups belong together (a
// "Reserve" in every section), and counting it for every pair would cost groups squared.
constexpr qsizetype kMostGroupsPerName = 64;

// The end of the run of items that share the key of the one at from, in a vector sorted by it.
template <typename Item, typename Key>
size_t runEnd(const std::vector<Item> &items, size_t from, Key keyOf)
{
    size_t to = from;
    while (to < items.size() && keyOf(items[to]) == keyOf(items[from]))
        ++to;
    return to;
}

// The groups of one tree that hold each key (a name or a register): (key, group) once each,
// sorted.
using KeyGroups = std::vector<std::pair<qint32, qint32>>;

KeyGroups keyGroupsOf(const std::vector<std::vector<qint32>> &keysOfGroups)
{
    KeyGroups pairs;
    for (qint32 g = 0; g < qint32(keysOfGroups.size()); ++g) {
        for (const qint32 key : keysOfGroups[size_t(g)]) {
            if (key >= 0)
                pairs.emplace_back(key, g);
        }
    }
    std::ranges::sort(pairs);
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return pairs;
}

// How many keys each pair of an old and a new group share, by (old << 32 | new). A key held by
// more than kMostGroupsPerName groups of a tree is not counted.
std::unordered_map<quint64, qsizetype> sharedKeys(const std::vector<std::vector<qint32>> &oldKeys,
                                                  const std::vector<std::vector<qint32>> &newKeys)
{
    const KeyGroups oldPairs = keyGroupsOf(oldKeys);
    const KeyGroups newPairs = keyGroupsOf(newKeys);
    std::unordered_map<quint64, qsizetype> shared;
    const auto rangeOf = [](const KeyGroups &pairs, size_t from) {
        return runEnd(pairs, from, [](const auto &pair) { return pair.first; });
    };
    for (size_t o = 0, n = 0; o < oldPairs.size() && n < newPairs.size();) {
        if (oldPairs[o].first != newPairs[n].first) {
            (oldPairs[o].first < newPairs[n].first ? o : n) += 1;
            continue;
        }
        const size_t oldEnd = rangeOf(oldPairs, o);
        const size_t newEnd = rangeOf(newPairs, n);
        if (qsizetype(oldEnd - o) <= kMostGroupsPerName && qsizetype(newEnd - n) <= kMostGroupsPerName) {
            for (size_t i = o; i < oldEnd; ++i) {
                for (size_t k = n; k < newEnd; ++k)
                    ++shared[(quint64(quint32(oldPairs[i].second)) << 32) | quint32(newPairs[k].second)];
            }
        }
        o = oldEnd;
        n = newEnd;
    }
    return shared;
}

// The tag keys of each group of both trees: names and registers (-1 for a tag without one).
struct GroupKeys
{
    std::vector<std::vector<qint32>> names[2];
    std::vector<std::vector<qint32>> registers[2];
};

// Groups paired by their shared tag names, the pairs with most first; a tie goes to the pair
// that shares most registers, then to the pair whose places differ least, then to the earlier
// old group. Pairs that share registers alone come after every pair that shares names. Groups
// left over pair with one of the same name.
std::vector<std::pair<qsizetype, qsizetype>>
pairGroups(const std::vector<const ConfigNode *> &oldGroups,
           const std::vector<const ConfigNode *> &newGroups, const GroupKeys &keys)
{
    struct Candidate
    {
        qsizetype names = 0, registers = 0, oldGroup = 0, newGroup = 0;
    };
    std::unordered_map<quint64, Candidate> byPair;
    const auto candidate = [&](quint64 key) -> Candidate & {
        Candidate &found = byPair[key];
        found.oldGroup = qsizetype(key >> 32);
        found.newGroup = qsizetype(key & 0xFFFFFFFFu);
        return found;
    };
    for (const auto &[key, count] : sharedKeys(keys.names[0], keys.names[1]))
        candidate(key).names = count;
    for (const auto &[key, count] : sharedKeys(keys.registers[0], keys.registers[1]))
        candidate(key).registers = count;
    std::vector<Candidate> candidates;
    candidates.reserve(byPair.size());
    for (const auto &[key, found] : byPair)
        candidates.push_back(found);
    std::ranges::sort(candidates, [](const Candidate &a, const Candidate &b) {
        if (a.names != b.names)
            return a.names > b.names;
        if (a.registers != b.registers)
            return a.registers > b.registers;
        const qsizetype da = std::abs(a.oldGroup - a.newGroup);
        const qsizetype db = std::abs(b.oldGroup - b.newGroup);
        return da != db ? da < db : a.oldGroup < b.oldGroup;
    });

    std::vector<bool> oldPaired(oldGroups.size()), newPaired(newGroups.size());
    std::vector<std::pair<qsizetype, qsizetype>> pairs;
    const auto take = [&](qsizetype o, qsizetype n) {
        oldPaired[size_t(o)] = newPaired[size_t(n)] = true;
        pairs.emplace_back(o, n);
    };
    for (const Candidate &found : candidates) {
        if (!oldPaired[size_t(found.oldGroup)] && !newPaired[size_t(found.newGroup)])
            take(found.oldGroup, found.newGroup);
    }
    // The groups left over pair by name, that is by place ("Group3" with "Group3"): groups
    // that share nothing that tells (emptied, or only names and registers held by many
    // groups) stay where they were.
    QHash<QString, qsizetype> unpairedNewByName;
    for (qsizetype n = qsizetype(newGroups.size()) - 1; n >= 0; --n) {
        if (!newPaired[size_t(n)])
            unpairedNewByName.insert(newGroups[size_t(n)]->Text(), n);
    }
    for (qsizetype o = 0; o < qsizetype(oldGroups.size()); ++o) {
        if (oldPaired[size_t(o)])
            continue;
        const auto found = unpairedNewByName.constFind(oldGroups[size_t(o)]->Text());
        if (found != unpairedNewByName.constEnd() && !newPaired[size_t(*found)])
            take(o, *found);
    }
    return pairs;
}

// A tag of a paired group, with its keys and its place in the group.
struct GroupTag
{
    qint32 name;
    qint32 registerKey; // -1: none
    qint32 order;
    const ConfigNode *tag;
};

// Pairs tags of the same name of a pair of groups: those on the same register first (the
// first with the first where several are), then the rest in order. pair is called with each
// (old tag, new tag).
template <typename Pair>
void pairSameNames(std::vector<GroupTag> oldTags, std::vector<GroupTag> newTags, Pair pair)
{
    const auto byRegister = [](const GroupTag &a, const GroupTag &b) {
        return std::tie(a.name, a.registerKey, a.order) < std::tie(b.name, b.registerKey, b.order);
    };
    std::ranges::sort(oldTags, byRegister);
    std::ranges::sort(newTags, byRegister);
    std::vector<char> oldTaken(oldTags.size()), newTaken(newTags.size());
    for (size_t a = 0, b = 0; a < oldTags.size() && b < newTags.size();) {
        const GroupTag &x = oldTags[a];
        const GroupTag &y = newTags[b];
        if (x.registerKey < 0 || y.registerKey < 0) {
            (x.registerKey < 0 ? a : b) += 1;
        } else if (x.name == y.name && x.registerKey == y.registerKey) {
            pair(x.tag, y.tag);
            oldTaken[a++] = newTaken[b++] = 1;
        } else {
            (std::tie(x.name, x.registerKey) < std::tie(y.name, y.registerKey) ? a : b) += 1;
        }
    }
    const auto leftInOrder = [](const std::vector<GroupTag> &tags, const std::vector<char> &taken) {
        std::vector<GroupTag> left;
        for (size_t i = 0; i < tags.size(); ++i) {
            if (!taken[i])
                left.push_back(tags[i]);
        }
        std::ranges::sort(left, {}, [](const GroupTag &tag) { return std::pair(tag.name, tag.order); });
        return left;
    };
    const std::vector<GroupTag> oldLeft = leftInOrder(oldTags, oldTaken);
    const std::vector<GroupTag> newLeft = leftInOrder(newTags, newTaken);
    for (size_t a = 0, b = 0; a < oldLeft.size() && b < newLeft.size();) {
        if (oldLeft[a].name == newLeft[b].name)
            pair(oldLeft[a++].tag, newLeft[b++].tag);
        else
            (oldLeft[a].name < newLeft[b].name ? a : b) += 1;
    }
}

// Pairs the tags left over in a pair of groups whose register is held by one of them on each
// side. pair is called with each (old tag, new tag).
template <typename Pair>
void pairOneOnRegister(std::vector<GroupTag> oldTags, std::vector<GroupTag> newTags, Pair pair)
{
    const auto byRegister = [](const GroupTag &tag) { return tag.registerKey; };
    std::ranges::sort(oldTags, {}, byRegister);
    std::ranges::sort(newTags, {}, byRegister);
    for (size_t a = 0, b = 0; a < oldTags.size() && b < newTags.size();) {
        if (oldTags[a].registerKey != newTags[b].registerKey) {
            (oldTags[a].registerKey < newTags[b].registerKey ? a : b) += 1;
            continue;
        }
        const size_t oldEnd = runEnd(oldTags, a, byRegister);
        const size_t newEnd = runEnd(newTags, b, byRegister);
        if (oldTags[a].registerKey >= 0 && oldEnd - a == 1 && newEnd - b == 1)
            pair(oldTags[a].tag, newTags[b].tag);
        a = oldEnd;
        b = newEnd;
    }
}

// Whether a tree has more than one device on its server's buses: a plant's.
bool hasSeveralDevices(const ConfigTree &tree, const ConfigMatch::Nodes *prepared)
{
    if (prepared)
        return prepared->devices.size() > 1;
    const ConfigNode *server = firstOfKind(tree.topLevelNodes(), NodeKind::Main);
    qsizetype devices = 0;
    for (const ConfigNode *bus : server ? server->children() : std::span<const ConfigNode *const>()) {
        if (!isKind(bus, NodeKind::Bus))
            continue;
        for (const ConfigNode *device : bus->children())
            devices += isKind(device, NodeKind::Device) ? 1 : 0;
    }
    return devices > 1;
}

} // namespace

ConfigMatch::Nodes::Nodes(const ConfigTree &tree) : tree(&tree)
{
    server = firstOfKind(tree.topLevelNodes(), NodeKind::Main);
    if (!server)
        return;
    for (const ConfigNode *bus : server->children()) {
        if (!isKind(bus, NodeKind::Bus))
            continue;
        buses.push_back(bus);
        for (const ConfigNode *device : bus->children()) {
            if (isKind(device, NodeKind::Device))
                devices.push_back(device);
        }
    }
    firstGroup.reserve(devices.size() + 1);
    firstRow.reserve(devices.size() + 1);
    for (const ConfigNode *device : devices) {
        const size_t rowStart = groupAtRow.size();
        groupAtRow.resize(rowStart + size_t(device->childCount()), -1);
        for (const ConfigNode *group : device->children()) {
            if (!isKind(group, NodeKind::Group))
                continue;
            groupAtRow[rowStart + size_t(group->row())] = qint32(groups.size());
            groups.push_back(group);
            auto &groupTags = tags.emplace_back();
            auto &tagRows = isTagAtRow.emplace_back(size_t(group->childCount()), 0);
            for (const ConfigNode *tag : group->children()) {
                if (isKind(tag, NodeKind::Teg)) {
                    groupTags.push_back(tag);
                    tagRows[size_t(tag->row())] = 1;
                }
            }
        }
        firstGroup.push_back(qint32(groups.size()));
        firstRow.push_back(qint32(groupAtRow.size()));
    }
}

void ConfigMatch::Nodes::onlyFirstDevice()
{
    if (buses.size() > 1)
        buses.resize(1);
    const bool onFirstBus = !devices.empty() && devices.front()->parent() == buses.front();
    const size_t kept = onFirstBus ? 1 : 0;
    if (devices.size() == kept)
        return;
    devices.resize(kept);
    firstGroup.resize(kept + 1);
    firstRow.resize(kept + 1);
    groupAtRow.resize(size_t(firstRow.back()));
    groups.resize(size_t(firstGroup.back()));
    tags.resize(groups.size());
    isTagAtRow.resize(groups.size());
}

qint32 ConfigMatch::Nodes::deviceIndexOf(const ConfigNode *node) const
{
    const auto found = std::ranges::find(devices, node);
    return found == devices.end() ? -1 : qint32(found - devices.begin());
}

qint32 ConfigMatch::Nodes::groupIndexOf(const ConfigNode *node) const
{
    const qint32 device = node->parent() ? deviceIndexOf(node->parent()) : -1;
    return device < 0 ? -1 : groupAtRow[size_t(firstRow[size_t(device)] + node->row())];
}

ConfigMatch::Side::Side(const ConfigTree &tree, const Nodes *prepared, bool onlyFirst)
    : Nodes(prepared ? *prepared : Nodes(tree))
{
    if (onlyFirst)
        onlyFirstDevice();
    busOther.assign(buses.size(), nullptr);
    deviceOther.assign(devices.size(), nullptr);
    groupOther.assign(groups.size(), nullptr);
    tagOther.reserve(isTagAtRow.size());
    for (const auto &rows : isTagAtRow)
        tagOther.emplace_back(rows.size(), nullptr);
}

std::optional<NodeKind> ConfigMatch::Side::conversionKindOf(const ConfigNode *node) const
{
    if (!node)
        return std::nullopt;
    if (node == server)
        return NodeKind::Main;
    const ConfigNode *parent = node->parent();
    if (!parent)
        return std::nullopt;
    if (parent == server) {
        if (std::ranges::find(buses, node) != buses.end())
            return NodeKind::Bus;
        return std::nullopt;
    }
    if (devices.empty())
        return std::nullopt;
    if (parent->parent() == server) {
        if (deviceIndexOf(node) >= 0)
            return NodeKind::Device;
        return std::nullopt;
    }
    if (const qint32 device = deviceIndexOf(parent); device >= 0) {
        if (groupAtRow[size_t(firstRow[size_t(device)] + node->row())] >= 0)
            return NodeKind::Group;
    } else if (const qint32 group = groupIndexOf(parent); group >= 0) {
        if (isTagAtRow[size_t(group)][size_t(node->row())])
            return NodeKind::Teg;
    }
    return std::nullopt;
}

const ConfigNode *ConfigMatch::Side::otherOf(const ConfigNode *node) const
{
    switch (conversionKindOf(node).value_or(kForeign)) {
    case NodeKind::Main: return serverOther;
    case NodeKind::Bus: return busOther[size_t(std::ranges::find(buses, node) - buses.begin())];
    case NodeKind::Device: return deviceOther[size_t(deviceIndexOf(node))];
    case NodeKind::Group: return groupOther[size_t(groupIndexOf(node))];
    case NodeKind::Teg:
        return tagOther[size_t(groupIndexOf(node->parent()))][size_t(node->row())];
    case kForeign: break;
    }
    const auto found = foreignOther.find(node);
    return found == foreignOther.end() ? nullptr : found->second;
}

void ConfigMatch::Side::setOther(const ConfigNode *node, const ConfigNode *other)
{
    switch (conversionKindOf(node).value_or(kForeign)) {
    case NodeKind::Main: serverOther = other; return;
    case NodeKind::Bus:
        busOther[size_t(std::ranges::find(buses, node) - buses.begin())] = other;
        return;
    case NodeKind::Device: deviceOther[size_t(deviceIndexOf(node))] = other; return;
    case NodeKind::Group: groupOther[size_t(groupIndexOf(node))] = other; return;
    case NodeKind::Teg:
        tagOther[size_t(groupIndexOf(node->parent()))][size_t(node->row())] = other;
        return;
    case kForeign: break;
    }
    foreignOther[node] = other;
}

ConfigMatch::ConfigMatch(const ConfigTree &oldTree, const ConfigTree &newTree,
                         const Prepared &prepared)
    : ConfigMatch(oldTree, newTree, prepared.oldNodes, prepared.newNodes, LeftoverTags::Unpaired)
{
}

ConfigMatch::ConfigMatch(const ConfigTree &oldTree, const ConfigTree &newTree, const Nodes *oldNodes,
                         const Nodes *newNodes, LeftoverTags leftover, bool plant)
    : m_plant(plant || hasSeveralDevices(newTree, newNodes))
    , m_old(oldTree, oldNodes, !m_plant)
    , m_new(newTree, newNodes, !m_plant)
{
    pairFixedNodes();
    pairGroupsAndTags(leftover);
    pairForeignNodes();
}

// Unless it was made ahead, the base is matched with the new tree on a thread of its own while
// the old tree is matched with the base (in turn when no thread can be started): each costs
// about what a two-way match costs.
ConfigMatch::ConfigMatch(const ConfigTree &oldTree, const ConfigTree &newTree, const ConfigTree &base,
                         const Prepared &prepared)
{
    std::future<std::unique_ptr<ConfigMatch>> matching;
    if (!prepared.baseNew) {
        matching = startBeside(
            [&] { return baseWithNew(base, newTree, prepared.baseNodes, prepared.newNodes); });
    }
    m_oldBase.reset(new ConfigMatch(oldTree, base, prepared.oldNodes, prepared.baseNodes,
                                    LeftoverTags::ByRegister,
                                    hasSeveralDevices(newTree, prepared.newNodes)));
    const std::unique_ptr<ConfigMatch> madeHere = prepared.baseNew ? nullptr : matching.get();
    const ConfigMatch &baseNew = prepared.baseNew ? *prepared.baseNew : *madeHere;
    m_plant = baseNew.m_plant;
    m_old = Side(oldTree, &m_oldBase->m_old, false);
    m_new = Side(newTree, &baseNew.m_new, false);
    pairFixedNodes();
    pairThroughBase(baseNew);
    pairForeignNodes();
}

std::unique_ptr<ConfigMatch> ConfigMatch::baseWithNew(const ConfigTree &base,
                                                      const ConfigTree &newTree,
                                                      const Nodes *baseNodes, const Nodes *newNodes)
{
    return std::unique_ptr<ConfigMatch>(
        new ConfigMatch(base, newTree, baseNodes, newNodes, LeftoverTags::ByRegister));
}

ConfigMatch::~ConfigMatch() = default;

void ConfigMatch::pairFixedNodes()
{
    if (m_old.server && m_new.server)
        pair(m_old.server, m_new.server);
    m_devicePairs.clear();
    if (m_plant) {
        pairPlantNodes();
        return;
    }
    if (!m_old.buses.empty() && !m_new.buses.empty())
        pair(m_old.buses.front(), m_new.buses.front());
    if (!m_old.devices.empty() && !m_new.devices.empty()) {
        pair(m_old.devices.front(), m_new.devices.front());
        m_devicePairs.emplace_back(0, 0);
    }
}

// A plant's buses pair by name, and its devices by name wherever they stand: each old one with
// the first new one of its name left.
void ConfigMatch::pairPlantNodes()
{
    const auto pairByText = [](const std::vector<const ConfigNode *> &oldNodes,
                               const std::vector<const ConfigNode *> &newNodes, auto pairIndices) {
        QHash<QString, std::vector<qint32>> byText;
        for (qint32 n = qint32(newNodes.size()) - 1; n >= 0; --n)
            byText[newNodes[size_t(n)]->Text()].push_back(n);
        for (qint32 o = 0; o < qint32(oldNodes.size()); ++o) {
            const auto found = byText.find(oldNodes[size_t(o)]->Text());
            if (found == byText.end() || found->empty())
                continue;
            pairIndices(o, found->back());
            found->pop_back();
        }
    };
    pairByText(m_old.buses, m_new.buses,
               [&](qint32 o, qint32 n) { pair(m_old.buses[size_t(o)], m_new.buses[size_t(n)]); });
    pairByText(m_old.devices, m_new.devices, [&](qint32 o, qint32 n) {
        pair(m_old.devices[size_t(o)], m_new.devices[size_t(n)]);
        m_devicePairs.emplace_back(o, n);
    });
}

// Foreign nodes at the top level and below the matched nodes that have any (a group of tags
// alone has none).
void ConfigMatch::pairForeignNodes()
{
    pairForeignChildren(nullptr, nullptr);
    std::vector<const ConfigNode *> fixed{m_old.server};
    fixed.insert(fixed.end(), m_old.buses.begin(), m_old.buses.end());
    fixed.insert(fixed.end(), m_old.devices.begin(), m_old.devices.end());
    for (const ConfigNode *node : fixed) {
        if (node && newFor(node))
            pairForeignChildren(node, newFor(node));
    }
    for (size_t g = 0; g < m_old.groups.size(); ++g) {
        const ConfigNode *group = m_old.groupOther[g];
        if (group && m_old.groups[g]->childCount() > qsizetype(m_old.tags[g].size()))
            pairForeignChildren(m_old.groups[g], group);
        for (const ConfigNode *tag : m_old.tags[g]) {
            const ConfigNode *newTag = newFor(tag);
            if (newTag && tag->childCount() > 0 && newTag->childCount() > 0)
                pairForeignChildren(tag, newTag);
        }
    }
}

// An old group or tag stands for the new node that its base node stands for, where that is a
// node of the same kind.
void ConfigMatch::pairThroughBase(const ConfigMatch &baseNew)
{
    const auto throughBase = [&](const ConfigNode *oldNode, NodeKind kind) {
        const ConfigNode *baseNode = m_oldBase->newFor(oldNode);
        const ConfigNode *newNode = baseNode ? baseNew.newFor(baseNode) : nullptr;
        if (newNode && m_new.conversionKindOf(newNode) == kind)
            pair(oldNode, newNode);
    };
    for (size_t g = 0; g < m_old.groups.size(); ++g) {
        throughBase(m_old.groups[g], NodeKind::Group);
        for (const ConfigNode *tag : m_old.tags[g])
            throughBase(tag, NodeKind::Teg);
    }
    pairAddedOnBothSides(baseNew);
}

// A group or tag the server added and one the map added since (neither has a base node) stand
// for each other when they have the same name: groups first, then tags within paired groups, in
// order. Else an update would keep the server's beside the map's, and again on every update.
void ConfigMatch::pairAddedOnBothSides(const ConfigMatch &baseNew)
{
    const auto addedInServer = [&](const ConfigNode *oldNode) {
        return !m_old.otherOf(oldNode) && !m_oldBase->newFor(oldNode);
    };
    const auto addedInMap = [&](const ConfigNode *newNode) {
        return !m_new.otherOf(newNode) && !baseNew.oldFor(newNode);
    };
    // Pairs each old node that addedInServer with the first one left of its name among the new
    // nodes that addedInMap.
    const auto pairByName = [&](const std::vector<const ConfigNode *> &oldNodes,
                                const std::vector<const ConfigNode *> &newNodes, auto nameOf) {
        QHash<QString, std::vector<const ConfigNode *>> byName;
        for (auto node = newNodes.rbegin(); node != newNodes.rend(); ++node) {
            if (addedInMap(*node))
                byName[nameOf(*node)].push_back(*node);
        }
        if (byName.isEmpty())
            return;
        for (const ConfigNode *oldNode : oldNodes) {
            if (!addedInServer(oldNode))
                continue;
            const auto found = byName.find(nameOf(oldNode));
            if (found == byName.end() || found->empty())
                continue;
            pair(oldNode, found->back());
            found->pop_back();
        }
    };
    for (const auto &[o, n] : m_devicePairs) {
        const auto groupsOf = [](const Side &side, qint32 device) {
            return std::vector<const ConfigNode *>(
                side.groups.begin() + side.firstGroup[size_t(device)],
                side.groups.begin() + side.firstGroup[size_t(device) + 1]);
        };
        pairByName(groupsOf(m_old, o), groupsOf(m_new, n),
                   [](const ConfigNode *group) { return group->Text(); });
    }
    for (size_t g = 0; g < m_old.groups.size(); ++g) {
        const ConfigNode *group = m_old.groupOther[g];
        if (!group)
            continue;
        const qint32 n = m_new.groupIndexOf(group);
        pairByName(m_old.tags[g], m_new.tags[size_t(n)], [](const ConfigNode *tag) {
            return FileFormat::withoutRenaming(tag->textView()).toString();
        });
    }
}

const ConfigNode *ConfigMatch::baseFor(const ConfigNode *oldNode) const
{
    return m_oldBase ? m_oldBase->newFor(oldNode) : nullptr;
}

bool ConfigMatch::addedInServer(const ConfigNode *oldNode) const
{
    if (!m_oldBase)
        return false;
    const std::optional<NodeKind> kind = m_old.conversionKindOf(oldNode);
    return (kind == NodeKind::Group || kind == NodeKind::Teg) && !m_oldBase->newFor(oldNode);
}

// Both trees hold the same groups in the same places (by name), each with the same tags (by
// name and register) in the same order, as a file updated from the map it was made from usually
// does: then the rules below pair every group and tag with the one in its place (each such pair
// shares at least as many names and registers as any other, and is nearer), so they are paired
// so at a glance, with a look at each tag in order and no table of names.
bool ConfigMatch::pairInPlaceWhenSame(GroupRange oldRange, GroupRange newRange)
{
    const qint32 count = oldRange.end - oldRange.begin;
    if (count != newRange.end - newRange.begin)
        return false;
    for (qint32 i = 0; i < count; ++i) {
        const size_t o = size_t(oldRange.begin + i);
        const size_t n = size_t(newRange.begin + i);
        const auto &oldTags = m_old.tags[o];
        const auto &newTags = m_new.tags[n];
        if (oldTags.size() != newTags.size()
            || !(TagName{m_old.groups[o]->textView()} == TagName{m_new.groups[n]->textView()}))
            return false;
        for (size_t t = 0; t < oldTags.size(); ++t) {
            if (!(TagName{FileFormat::withoutRenaming(oldTags[t]->textView())}
                  == TagName{FileFormat::withoutRenaming(newTags[t]->textView())}))
                return false;
            const auto oldRegister = registerOf(oldTags[t], KeyHash::Skipped);
            const auto newRegister = registerOf(newTags[t], KeyHash::Skipped);
            if (oldRegister.has_value() != newRegister.has_value()
                || (oldRegister && !(*oldRegister == *newRegister)))
                return false;
        }
    }
    for (qint32 i = 0; i < count; ++i) {
        const size_t o = size_t(oldRange.begin + i);
        const size_t n = size_t(newRange.begin + i);
        pair(m_old.groups[o], m_new.groups[n]);
        for (size_t t = 0; t < m_old.tags[o].size(); ++t)
            pair(m_old.tags[o][t], m_new.tags[n][t]);
    }
    return true;
}

// Each pair of devices by itself: a tag never pairs with one of another device.
void ConfigMatch::pairGroupsAndTags(LeftoverTags leftover)
{
    const auto rangeOf = [](const Side &side, qint32 device) {
        return GroupRange{side.firstGroup[size_t(device)], side.firstGroup[size_t(device) + 1]};
    };
    for (const auto &[o, n] : m_devicePairs)
        pairGroupsAndTagsOf(rangeOf(m_old, o), rangeOf(m_new, n), leftover);
}

void ConfigMatch::pairGroupsAndTagsOf(GroupRange oldRange, GroupRange newRange,
                                      LeftoverTags leftover)
{
    if (pairInPlaceWhenSame(oldRange, newRange))
        return;
    const Side *sides[2] = {&m_old, &m_new};
    const GroupRange ranges[2] = {oldRange, newRange};
    // The tags of the side's group at index (from 0) within its range.
    const auto tagsOf = [&](int side, size_t group) -> const std::vector<const ConfigNode *> & {
        return sides[side]->tags[size_t(ranges[side].begin) + group];
    };
    const auto groupCount = [&](int side) { return size_t(ranges[side].end - ranges[side].begin); };
    qsizetype tagCount = 0;
    for (int side = 0; side < 2; ++side) {
        for (size_t group = 0; group < groupCount(side); ++group)
            tagCount += qsizetype(tagsOf(side, group).size());
    }
    KeyTable<TagName> names(tagCount);
    GroupKeys keys;
    for (int side = 0; side < 2; ++side) {
        for (size_t group = 0; group < groupCount(side); ++group) {
            const auto &tags = tagsOf(side, group);
            auto &groupNames = keys.names[side].emplace_back();
            groupNames.reserve(tags.size());
            for (const ConfigNode *tag : tags)
                groupNames.push_back(names.add(tagNameOf(tag), tag, side));
        }
    }
    for (const auto &entry : names.entries()) {
        if (entry.count[0] == 1 && entry.count[1] == 1)
            pair(entry.first[0], entry.first[1]);
    }
    const auto repeated = [&](qint32 name) {
        return names[name].count[0] > 1 || names[name].count[1] > 1;
    };
    // Registers tell apart only the tags whose names do not (a name repeated in a tree), and
    // the groups that share those names: only their registers are looked up.
    KeyTable<RegisterKey> registers(tagCount);
    const auto registerKeyOf = [&](const ConfigNode *tag, int side) {
        const std::optional<RegisterKey> key = registerOf(tag);
        return key ? registers.add(*key, tag, side) : -1;
    };
    for (int side = 0; side < 2; ++side) {
        for (size_t group = 0; group < groupCount(side); ++group) {
            const auto &tags = tagsOf(side, group);
            auto &groupRegisters = keys.registers[side].emplace_back(tags.size(), -1);
            for (size_t t = 0; t < tags.size(); ++t) {
                if (repeated(keys.names[side][group][t]))
                    groupRegisters[t] = registerKeyOf(tags[t], side);
            }
        }
    }
    const auto pairTags = [this](const ConfigNode *oldTag, const ConfigNode *newTag) {
        pair(oldTag, newTag);
    };
    const auto groupsIn = [&](int side) {
        const auto &groups = sides[side]->groups;
        return std::vector<const ConfigNode *>(groups.begin() + ranges[side].begin,
                                               groups.begin() + ranges[side].end);
    };
    for (const auto &[o, n] : pairGroups(groupsIn(0), groupsIn(1), keys)) {
        pair(m_old.groups[size_t(oldRange.begin + o)], m_new.groups[size_t(newRange.begin + n)]);
        std::vector<GroupTag> sameNames[2];
        std::vector<GroupTag> left[2];
        for (int side = 0; side < 2; ++side) {
            const size_t group = size_t(side == 0 ? o : n);
            const auto &tags = tagsOf(side, group);
            for (size_t t = 0; t < tags.size(); ++t) {
                const GroupTag tag{keys.names[side][group][t], keys.registers[side][group][t],
                                   qint32(t), tags[t]};
                if (repeated(tag.name))
                    sameNames[side].push_back(tag);
            }
        }
        pairSameNames(std::move(sameNames[0]), std::move(sameNames[1]), pairTags);
        if (leftover != LeftoverTags::ByRegister)
            continue;
        for (int side = 0; side < 2; ++side) {
            const size_t group = size_t(side == 0 ? o : n);
            const auto &tags = tagsOf(side, group);
            for (size_t t = 0; t < tags.size(); ++t) {
                if (sides[side]->otherOf(tags[t]))
                    continue;
                qint32 &key = keys.registers[side][group][t];
                if (key < 0)
                    key = registerKeyOf(tags[t], side);
                left[side].push_back({keys.names[side][group][t], key, qint32(t), tags[t]});
            }
        }
        pairOneOnRegister(std::move(left[0]), std::move(left[1]), pairTags);
    }
}

const ConfigNode *ConfigMatch::newFor(const ConfigNode *oldNode) const
{
    return m_old.otherOf(oldNode);
}

const ConfigNode *ConfigMatch::oldFor(const ConfigNode *newNode) const
{
    return m_new.otherOf(newNode);
}

std::optional<NodeKind> ConfigMatch::conversionKindOf(const ConfigNode *node) const
{
    const std::optional<NodeKind> kind = m_old.conversionKindOf(node);
    return kind ? kind : m_new.conversionKindOf(node);
}

void ConfigMatch::pair(const ConfigNode *oldNode, const ConfigNode *newNode)
{
    m_old.setOther(oldNode, newNode);
    m_new.setOther(newNode, oldNode);
}

void ConfigMatch::pairCopy(const ConfigNode *oldNode, const ConfigNode *copy)
{
    // The copy moved the rows of its later siblings: the new side's tables follow.
    const ConfigNode *parent = copy->parent();
    if (const qint32 device = parent ? m_new.deviceIndexOf(parent) : -1; device >= 0) {
        m_new.groupAtRow.insert(
            m_new.groupAtRow.begin() + m_new.firstRow[size_t(device)] + copy->row(), -1);
        for (size_t later = size_t(device) + 1; later < m_new.firstRow.size(); ++later)
            ++m_new.firstRow[later];
    } else if (parent && parent->parent() && !m_new.devices.empty()) {
        const qint32 group = m_new.groupIndexOf(parent);
        if (group >= 0) {
            auto &tagRows = m_new.isTagAtRow[size_t(group)];
            tagRows.insert(tagRows.begin() + copy->row(), 0);
            auto &others = m_new.tagOther[size_t(group)];
            others.insert(others.begin() + copy->row(), nullptr);
        }
    }
    // The whole subtree, node by node in the same places (a kept sub-device's tags too).
    std::vector<std::pair<const ConfigNode *, const ConfigNode *>> pending{{oldNode, copy}};
    while (!pending.empty()) {
        const auto [oldChild, copyChild] = pending.back();
        pending.pop_back();
        pair(oldChild, copyChild);
        const ConfigNode *a = oldChild->getFirstChild();
        const ConfigNode *b = copyChild->getFirstChild();
        for (; a && b; a = a->getNextSibling(), b = b->getNextSibling())
            pending.emplace_back(a, b);
    }
}

// Foreign children (of matched nodes, or the top-level ones with null parents) pair by kind and
// text in order, and so on down their subtrees, all foreign.
void ConfigMatch::pairForeignChildren(const ConfigNode *oldParent, const ConfigNode *newParent)
{
    const auto foreignChildren = [&](const ConfigNode *parent, const ConfigTree &tree) {
        std::vector<const ConfigNode *> children;
        for (const ConfigNode *child :
             oldParent || newParent ? parent->children() : tree.topLevelNodes()) {
            if (!conversionKindOf(child))
                children.push_back(child);
        }
        return children;
    };
    const std::vector<const ConfigNode *> newChildren = foreignChildren(newParent, *m_new.tree);
    if (newChildren.empty())
        return;
    std::vector<bool> taken(newChildren.size());
    for (const ConfigNode *oldChild : foreignChildren(oldParent, *m_old.tree)) {
        const QString category = oldChild->Data.Values(FileFormat::kCategory);
        for (size_t i = 0; i < newChildren.size(); ++i) {
            const ConfigNode *newChild = newChildren[i];
            if (taken[i] || newChild->Text() != oldChild->Text()
                || newChild->Data.Values(FileFormat::kCategory) != category)
                continue;
            taken[i] = true;
            pair(oldChild, newChild);
            pairForeignChildren(oldChild, newChild);
            break;
        }
    }
}

QString ConfigMatch::pathOf(const ConfigNode *node) const
{
    switch (conversionKindOf(node).value_or(kForeign)) {
    case NodeKind::Main:
    case NodeKind::Bus:
    case NodeKind::Device:
        return node->Text();
    case NodeKind::Group:
        // A plant's groups are numbered in each device: the device tells them apart.
        return m_plant ? node->parent()->Text() + u'/' + node->Text() : node->Text();
    case NodeKind::Teg:
        return pathOf(node->parent()) + u'/' + node->Text();
    case kForeign:
        break;
    }
    // A node without lines that stands for an old one with lines (an update keeps an Element
    // of a kind the writer does not know so) is named as the old one.
    const ConfigNode *old = node->Data.Count() == 0 ? oldFor(node) : nullptr;
    const ConfigNode *named = old ? old : node;
    const QString label = named->Text().isEmpty()
                              ? u"["_s + named->Data.Values(FileFormat::kCategory) + u']'
                              : named->Text();
    return node->parent() ? pathOf(node->parent()) + u'/' + label : label;
}

std::vector<std::pair<const ConfigNode *, const ConfigNode *>>
ConfigMatch::childrenSideBySide(const ConfigNode *oldParent, const ConfigNode *newParent) const
{
    std::vector<std::pair<const ConfigNode *, const ConfigNode *>> sideBySide;
    const bool topLevel = !oldParent && !newParent;
    if (!topLevel && (!oldParent || oldParent->childCount() == 0)
        && (!newParent || newParent->childCount() == 0))
        return sideBySide; // a leaf, as nearly every tag is
    const std::span<const ConfigNode *const> oldChildren =
        topLevel ? m_old.tree->topLevelNodes()
        : oldParent ? oldParent->children()
                    : std::span<const ConfigNode *const>();
    const std::span<const ConfigNode *const> newChildren =
        topLevel ? m_new.tree->topLevelNodes()
        : newParent ? newParent->children()
                    : std::span<const ConfigNode *const>();

    // The old children without a node in the new tree, each after the new node of the old
    // sibling before it that has one among the new children (null: before every new child).
    std::unordered_map<const ConfigNode *, std::vector<const ConfigNode *>> after;
    const ConfigNode *anchor = nullptr;
    for (const ConfigNode *oldChild : oldChildren) {
        const ConfigNode *newChild = newFor(oldChild);
        if (!newChild)
            after[anchor].push_back(oldChild);
        else if (newParent && newChild->parent() == newParent)
            anchor = newChild;
        else if (topLevel && !newChild->parent())
            anchor = newChild;
    }

    const auto oldOnlyAfter = [&](const ConfigNode *newNode) {
        const auto found = after.find(newNode);
        if (found != after.end()) {
            for (const ConfigNode *oldChild : found->second)
                sideBySide.emplace_back(oldChild, nullptr);
        }
    };
    oldOnlyAfter(nullptr);
    for (const ConfigNode *newChild : newChildren) {
        sideBySide.emplace_back(oldFor(newChild), newChild);
        oldOnlyAfter(newChild);
    }
    return sideBySide;
}
