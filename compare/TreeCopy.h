#pragma once

#include <unordered_map>

class ConfigNode;
class ConfigTree;

// For each node of a copy, the node of the original it was made from.
using CopyOrigins = std::unordered_map<const ConfigNode *, const ConfigNode *>;

// Adds to into a copy of every node of from (its text and its property list), in the same
// order and shape, after the top-level nodes into already has; from is left as it is. Used
// where a tree is worked on while the original stays on show (an update saved from the window).
// Throws only when memory runs out, leaving into with the nodes copied so far.
CopyOrigins CopyConfigTree(const ConfigTree &from, ConfigTree &into);
