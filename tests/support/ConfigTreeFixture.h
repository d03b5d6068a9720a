#pragma once

// Small hand-made trees for the document tests, each node with only the property lines a
// test needs, and the Property line form the documents are compared with.

#include "model/ConfigTree.h"

#include <QString>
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

// The Property line for name=value at the given indentation, unescaped.
inline QString propertyLine(int tabs, const QString &value, const QString &name)
{
    return QString(tabs, u'\t') + QStringLiteral("<Property value = \"") + value
           + QStringLiteral("\" name = \"") + name + QStringLiteral("\"  />");
}
