#include "compare/TreeCopy.h"

#include "model/ConfigTree.h"

#include <utility>
#include <vector>

CopyOrigins CopyConfigTree(const ConfigTree &from, ConfigTree &into)
{
    CopyOrigins origins;
    origins.reserve(size_t(from.Count()));
    TreeUpdateBracket bracket(into);
    // Depth first without recursion: a tree read from a file may nest as deep as the file does.
    std::vector<std::pair<const ConfigNode *, ConfigNode *>> pending; // a node, its copy's parent
    for (qsizetype row = from.topLevelCount() - 1; row >= 0; --row)
        pending.emplace_back(from.topLevelNode(row), nullptr);
    while (!pending.empty()) {
        const auto [node, parent] = pending.back();
        pending.pop_back();
        ConfigNode *copy = into.AddChildCopy(parent, node->Text(), node->Data);
        origins.emplace(copy, node);
        for (qsizetype row = node->childCount() - 1; row >= 0; --row)
            pending.emplace_back(node->child(row), copy);
    }
    return origins;
}
