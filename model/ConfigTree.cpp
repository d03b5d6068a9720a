#include "model/ConfigTree.h"

#include "model/Errors.h"
#include "platform/LargePages.h"

namespace {

// The store's first block. Small, so that a small tree (a small map, each input of a fuzzer)
// costs little: the store grows its blocks by half each time, and those of a large tree soon
// reach the size that LargePageMemory maps in large pages.
constexpr size_t kFirstStoreBlock = 16 * 1024;

// The text of the hidden root: empty, and in no store, so that an empty tree takes no block.
alignas(quint32) constexpr char kEmptyText[CompactText::kHeaderBytes] = {};

} // namespace

ConfigNode *ConfigNode::child(qsizetype row) const
{
    return row >= 0 && row < childCount() ? m_children[size_t(row)] : nullptr;
}

ConfigTree::ConfigTree()
    : m_store(kFirstStoreBlock, &LargePageMemory::instance())
    , m_nodes(std::make_unique<Nodes>(&m_store))
{
    m_root.m_text = kEmptyText;
}

ConfigNode *ConfigTree::AddObject(ConfigNode *sibling, QStringView text, PropertyList data)
{
    return addUnder(sibling ? sibling->m_parent : &m_root, text, std::move(data));
}

ConfigNode *ConfigTree::AddChildObject(ConfigNode *parent, QStringView text, PropertyList data)
{
    return addUnder(parent ? parent : &m_root, text, std::move(data));
}

ConfigNode *ConfigTree::AddChildCopy(ConfigNode *parent, QStringView text,
                                     const PropertyList &data)
{
    TreeUpdateBracket bracket(*this);
    ConfigNode &node = newNode(parent ? parent : &m_root, text);
    node.Data = data.copyInto(m_store);
    return &node;
}

ConfigNode *ConfigTree::InsertChildCopy(ConfigNode *parent, qsizetype row, QStringView text,
                                        const PropertyList &data)
{
    TreeUpdateBracket bracket(*this);
    ConfigNode &node = newNode(parent ? parent : &m_root, text, row);
    node.Data = data.copyInto(m_store);
    return &node;
}

ConfigNode *ConfigTree::addUnder(ConfigNode *parent, QStringView text, PropertyList data)
{
    TreeUpdateBracket bracket(*this);
    // Kept as long as the node: no spare room. Moved into the store before the text is stored,
    // so that a list holding a huge text has given back its own block by then.
    data.squeezeInto(m_store);
    ConfigNode &node = newNode(parent, text);
    node.Data = std::move(data);
    return &node;
}

// A child of parent with text and an empty list, at row (the last one for -1).
ConfigNode &ConfigTree::newNode(ConfigNode *parent, QStringView text, qsizetype row)
{
    forgetLastLookup();
    const char *storedText = storeText(text);
    ConfigNode &node = m_nodes->emplace_back();
    node.m_text = storedText;
    node.m_parent = parent;
    if (row < 0 || row >= parent->childCount()) {
        node.m_row = parent->childCount();
        parent->m_children.push_back(&node);
        return node;
    }
    parent->m_children.insert(parent->m_children.begin() + row, &node);
    for (qsizetype i = row; i < parent->childCount(); ++i)
        parent->m_children[size_t(i)]->m_row = i;
    return node;
}

void ConfigTree::SetText(ConfigNode *node, const QString &text)
{
    node->m_text = storeText(text); // the old text stays in the store until Clear
}

const char *ConfigTree::storeText(QStringView text)
{
    m_textEncoder.prepare(text);
    auto *entry = static_cast<char *>(
        m_store.allocate(size_t(m_textEncoder.storedSize()), alignof(quint32)));
    m_textEncoder.store(entry);
    return entry;
}

void ConfigTree::Clear()
{
    TreeUpdateBracket bracket(*this);
    forgetLastLookup();
    m_root.m_children.clear();
    m_nodes.reset(); // before the store they live in
    m_store.release();
    m_nodes = std::make_unique<Nodes>(&m_store);
}

void ConfigTree::BeginUpdate()
{
    if (m_updateDepth++ == 0 && m_listener)
        m_listener->treeAboutToChange();
}

void ConfigTree::EndUpdate()
{
    if (m_updateDepth > 0 && --m_updateDepth == 0 && m_listener)
        m_listener->treeChanged();
}

ConfigNode *ConfigTree::GetNodeFromIndex(qsizetype index) const
{
    if (index < 0 || index >= Count())
        throw TreeIndexError(index);
    ConfigNode *node = nullptr;
    if (index == m_lastIndex)
        node = m_lastNode;
    else if (m_lastNode && index == m_lastIndex + 1)
        node = nextInPreOrder(m_lastNode);
    else if (m_lastNode && index == m_lastIndex - 1)
        node = previousInPreOrder(m_lastNode);
    else {
        node = m_root.getFirstChild();
        for (qsizetype i = 0; i < index; ++i)
            node = nextInPreOrder(node);
    }
    m_lastIndex = index;
    m_lastNode = node;
    return node;
}

ConfigNode *ConfigTree::nextInPreOrder(ConfigNode *node)
{
    if (ConfigNode *first = node->getFirstChild())
        return first;
    for (; node->m_parent; node = node->m_parent) {
        if (ConfigNode *next = node->getNextSibling())
            return next;
    }
    return nullptr;
}

ConfigNode *ConfigTree::previousInPreOrder(ConfigNode *node) const
{
    if (node->m_row == 0)
        return node->m_parent == &m_root ? nullptr : node->m_parent;
    ConfigNode *previous = node->m_parent->m_children[size_t(node->m_row) - 1];
    while (!previous->m_children.empty())
        previous = previous->m_children.back();
    return previous;
}

void ConfigTree::forgetLastLookup() const
{
    m_lastIndex = -1;
    m_lastNode = nullptr;
}

void ClearTree(ConfigTree &tree)
{
    const qsizetype count = tree.Count();
    for (qsizetype i = 0; i < count; ++i)
        tree.GetNodeFromIndex(i)->Data.Clear();
    tree.Clear();
}

std::optional<FileFormat::NodeKind> kindOf(const PropertyList &list)
{
    static const PropertyName category(FileFormat::kCategory);
    const qsizetype i = list.IndexOfName(category);
    if (i < 0)
        return std::nullopt;
    return FileFormat::nodeKindOf(FileFormat::valueOf(list.lineAt(i)));
}
