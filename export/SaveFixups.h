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
    enum Fragment : quint8 { MainCategory = 1, BusCategory = 2, StampName = 4 };

    explicit SaveFixups(const ConfigTree &tree) : m_tree(tree) {}

    // Which fragments the line holds; lines written again and again keep the answer.
    static quint8 fragmentsIn(QStringView line);

    // Moves the flag on past a line holding these fragments; true when that line is to be
    // replaced by stampLine().
    bool replaces(quint8 fragments);

    // The replacement for line, or nothing when the line stays as it is.
    std::optional<QString> fixLine(QStringView line);

    // The stamp line of the tree, computed once (the tree does not change while a document is
    // made). Throws TreeIndexError for an empty tree.
    const QString &stampLine();

    // One tab, the Property line form with the stamp as value and RZ1 as name.
    static QString stampLine(const QString &stamp);

private:
    const ConfigTree &m_tree;
    bool m_inMainNode = false;
    QString m_stampLine;
};

// Runs the fix-ups over a whole document line list, in place.
void ApplySaveFixups(const ConfigTree &tree, StringList &document);
