/*
 * Indexes a list's lines by name key and occurrence, so a line of another list finds its
 * counterpart by one hash lookup, while the static comparisons walk both lists directly and build
 * no index.
 */
#include "compare/PropertyLines.h"

#include "format/FileFormat.h"

#include <cstring>

PropertyLines::PropertyLines(const PropertyList &list)
{
    QHash<QString, qsizetype> seen; // lines of each name so far
    for (qsizetype i = 0; i < list.Count(); ++i) {
        const CompactTextView text = list.lineAt(i);
        Line line{FileFormat::nameOf(text).toString(), FileFormat::valueOf(text).toString(), i, 0};
        // A name not yet seen starts at 0, so A=1 and then A=2 get occurrences 0 and 1.
        line.occurrence = seen[FileFormat::nameKey(line.name)]++;
        m_byKey.insert(keyOf(line.name, line.occurrence), qsizetype(m_lines.size()));
        m_lines.push_back(std::move(line));
    }
}

const PropertyLines::Line *PropertyLines::counterpartOf(const Line &line) const
{
    const auto found = m_byKey.constFind(keyOf(line.name, line.occurrence));
    return found == m_byKey.cend() ? nullptr : &m_lines[size_t(*found)];
}

QString PropertyLines::keyOf(const QString &name, qsizetype occurrence)
{
    // Without the separator, Fan1 at occurrence 0 and Fan at occurrence 10 would share one key.
    return FileFormat::nameKey(name) + u'\n' + QString::number(occurrence);
}

bool PropertyLines::sameLines(const PropertyList &a, const PropertyList &b)
{
    if (a.Count() != b.Count())
        return false;
    for (qsizetype i = 0; i < a.Count(); ++i) {
        if (!sameLine(a, i, b, i))
            return false;
    }
    return true;
}

bool PropertyLines::sameText(CompactTextView x, CompactTextView y)
{
    if (x.size() != y.size())
        return false;
    if (x.size() == 0)
        return true;
    // Bytes can stand for characters only when both views are Windows-1251; other pairs are
    // compared character by character.
    if (x.isCp1251() && y.isCp1251())
        return std::memcmp(x.cp1251().data(), y.cp1251().data(), size_t(x.size())) == 0;
    for (qsizetype c = 0; c < x.size(); ++c) {
        if (x.at(c) != y.at(c))
            return false;
    }
    return true;
}
