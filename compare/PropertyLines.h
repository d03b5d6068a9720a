#pragma once

#include "format/FileFormat.h"
#include "model/PropertyList.h"

#include <QHash>
#include <QString>

#include <vector>

// A property list seen line by line for comparing it with another: each line's name, value and
// place among the lines of its name. Lines of two lists correspond when their names are equal
// (without regard to letter case, as lookups find them) and they are the same occurrence of
// that name: the first with the first, as a lookup by name finds only the first.
class PropertyLines
{
public:
    struct Line
    {
        QString name; // as the line has it; empty without "="
        QString value; // the whole line without "="
        qsizetype index = 0; // in the list
        qsizetype occurrence = 0; // lines of the same name before it

        bool isFirstNamed(QStringView property) const
        {
            return occurrence == 0 && FileFormat::sameName(QStringView(name), property);
        }
    };

    explicit PropertyLines(const PropertyList &list);

    const std::vector<Line> &lines() const { return m_lines; }
    // The line of this list that corresponds to line of another, or null.
    const Line *counterpartOf(const Line &line) const;

    // Whether the lists hold the same lines in the same order (shared lines compared by id,
    // so that two lists of a million converted tags compare at a glance).
    static bool sameLines(const PropertyList &a, const PropertyList &b);
    // Inline for the usual case of two shared lines: the lists of every tag of two trees are
    // compared line by line.
    static bool sameLine(const PropertyList &a, qsizetype i, const PropertyList &b, qsizetype k)
    {
        const qint32 sharedA = a.sharedIdAt(i);
        const qint32 sharedB = b.sharedIdAt(k);
        if (sharedA >= 0 && sharedB >= 0) // the pool holds each line once
            return sharedA == sharedB;
        return sameText(a.lineAt(i), b.lineAt(k));
    }

private:
    static bool sameText(CompactTextView x, CompactTextView y);
    static QString keyOf(const QString &name, qsizetype occurrence);

    std::vector<Line> m_lines;
    QHash<QString, qsizetype> m_byKey; // index into m_lines
};
