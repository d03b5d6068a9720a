#pragma once

#include <QStringView>

#include <array>
#include <bit>
#include <initializer_list>
#include <vector>

// Exact, case-sensitive substring tests, as the map conversion and the save fix-ups make them
// on every line of files with millions of lines.

// True when needle occurs in haystack. Candidates are found by a scan for the needle's first
// character and then compared whole, which beats a general substring search on short needles
// in short lines.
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

// A fixed set of up to 32 words, all tested against a text in one pass over it: a table from
// an ASCII first character to the words that start with it picks the candidates.
class WordSet
{
public:
    WordSet(std::initializer_list<QStringView> words) : m_words(words)
    {
        for (size_t i = 0; i < m_words.size(); ++i) {
            const char16_t first = m_words[i].isEmpty() ? 0 : m_words[i].front().unicode();
            if (first > 0 && first < 0x80)
                m_byFirst[first] |= 1u << i;
            else
                m_slow |= 1u << i;
        }
        m_all = m_words.size() == 32 ? ~0u : (1u << m_words.size()) - 1;
    }

    // Bit i is set when word i occurs in text.
    quint32 foundIn(QStringView text) const
    {
        quint32 found = 0;
        for (quint32 slow = m_slow; slow; slow &= slow - 1) {
            const int i = std::countr_zero(slow);
            if (containsText(text, m_words[size_t(i)]))
                found |= 1u << i;
        }
        const char16_t *data = text.utf16();
        const qsizetype size = text.size();
        for (qsizetype at = 0; at < size && found != m_all; ++at) {
            const char16_t c = data[at];
            if (c >= 0x80)
                continue;
            for (quint32 candidates = m_byFirst[c] & ~found; candidates;
                 candidates &= candidates - 1) {
                const int i = std::countr_zero(candidates);
                if (text.sliced(at).startsWith(m_words[size_t(i)]))
                    found |= 1u << i;
            }
        }
        return found;
    }

private:
    std::vector<QStringView> m_words;
    std::array<quint32, 0x80> m_byFirst{};
    quint32 m_slow = 0; // words that do not start with an ASCII character
    quint32 m_all = 0;
};
