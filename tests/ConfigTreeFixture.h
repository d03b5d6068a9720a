#pragma once

// Small hand-made trees for the document tests: each node with only the property lines a
// test needs.

#include "model/ConfigTree.h"

#include <QStringList>

inline PropertyList propertyListOf(const QStringList &lines)
{
    PropertyList list;
    for (const QString &line : lines)
        list.Add(line);
    return list;
}

inline ConfigNode *addNode(ConfigTree &tree, ConfigNode *parent, const QString &text,
                           const QStringList &lines)
{
    return tree.AddChildObject(parent, text, propertyListOf(lines));
}
