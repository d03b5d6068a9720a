#pragma once

#include "format/CompactText.h"

#include <QString>
#include <QStringView>

class ConfigTree;

// The save-time fix-up of the configuration document: the first RZ1 Property line after a
// server node's Category line is replaced by the line carrying the stamp of the tree.
//
// The rule is stated in fixed text fragments of the Property line form, searched as
// case-sensitive substrings: the server's Category line (value "Main") raises a flag, a bus
// Category line (value "Bus") lowers it, and while it is raised the first line with the RZ1
// fragment is replaced and the flag lowered. No fragment ends with the quote that closes the
// name, so a name that begins with Category or RZ1 and goes on counts as well. The stage looks
// at one line at a time, so it sits in the writer's path between the tree and any sink.
class SaveFixups
{
public:
    enum Fragment : quint8 { MainCategory = 1, BusCategory = 2, StampName = 4 };

    explicit SaveFixups(const ConfigTree &tree) : m_tree(tree) {}

    // The fragments that the Property line of name and value holds, read off name and value,
    // which the writer has at hand. Escaping cannot make or break a fragment: it keeps letters
    // and digits, starts every replacement with "&" or "?", and leaves no quote inside a value
    // or name, so the fragments can only stand where the line's own quotes put them.
    static quint8 fragmentsOf(CompactTextView name, CompactTextView value);

    // Moves the flag on past a line holding these fragments; true when that line is to be
    // replaced by the Property line of RZ1 with stamp() as its value and one tab, the
    // indentation of a top-level node's lines.
    bool replaces(quint8 fragments);

    // The stamp of the tree, computed once (the tree does not change while a document is
    // made). Throws TreeIndexError for an empty tree.
    const QString &stamp();

private:
    const ConfigTree &m_tree;
    bool m_inMainNode = false;
    QString m_stamp;
};
