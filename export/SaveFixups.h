#pragma once

#include "model/StringList.h"

#include <QString>
#include <QStringView>
#include <optional>

class ConfigTree;

// The save-time fix-up of the configuration document: the first RZ1 Property line after a
// server node's Category line is replaced by the line carrying the stamp of the tree.
//
// Lines are recognised by fixed text fragments of the Property line format, searched as
// case-sensitive substrings: the server's Category line raises a flag, a bus Category line
// lowers it, and while it is raised the first line with the RZ1 fragment (which also matches
// longer names starting with RZ1) is replaced and the flag lowered. The stage looks at one
// line at a time, so it can sit between the writer and any sink.
class SaveFixups
{
public:
    explicit SaveFixups(const ConfigTree &tree) : m_tree(tree) {}

    // The replacement for line, or nothing when the line stays as it is. Throws
    // TreeIndexError when a stamp is needed for an empty tree.
    std::optional<QString> fixLine(QStringView line);

    // The stamp line: one tab, the Property line form, ConfigStamp of the tree, name RZ1.
    static QString stampLine(const QString &stamp);

private:
    const ConfigTree &m_tree;
    bool m_inMainNode = false;
    QString m_stampLine; // computed once: the tree does not change while a document is made
};

// Runs the fix-ups over a whole document line list, in place.
void ApplySaveFixups(const ConfigTree &tree, StringList &document);
