#pragma once

#include <QStringView>

// Exact, case-sensitive substring test, as the map conversion and the save fix-ups use it on
// every line of files with millions of lines. Candidates are found by a vectorised scan for
// the needle's first character and then compared whole, which beats a general substring
// search on short needles in short lines.
inline bool containsText(QStringView haystack, QStringView needle)
{
    if (needle.isEmpty())
        return true;
    const QChar first = needle.front();
    const QStringView rest = needle.sliced(1);
    const qsizetype lastStart = haystack.size() - needle.size();
    for (qsizetype at = haystack.indexOf(first); at >= 0 && at <= lastStart;
         at = haystack.indexOf(first, at + 1)) {
        if (haystack.sliced(at + 1, rest.size()) == rest)
            return true;
    }
    return false;
}
