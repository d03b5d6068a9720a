#pragma once

#include <QStringView>

#include <array>
#include <bit>
#include <cstring>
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

// A fixed set of up to 32 words, all tested against a text in one pass over it. Each word is
// anchored on one of its ASCII characters, preferably punctuation (rare in ordinary text, so
// few candidates); a table from character to the words anchored on it picks the candidates,
// which are then compared whole.
class WordSet
{
public:
    WordSet(std::initializer_list<QStringView> words) : m_words(words)
    {
        for (size_t i = 0; i < m_words.size(); ++i) {
            const qsizetype anchor = anchorOf(m_words[i]);
            if (anchor < 0) {
                m_slow |= 1u << i;
                continue;
            }
            m_anchorOffset[i] = anchor;
            m_byAnchor[m_words[i][anchor].unicode()] |= 1u << i;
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
            for (quint32 candidates = m_byAnchor[c] & ~found; candidates;
                 candidates &= candidates - 1) {
                const int i = std::countr_zero(candidates);
                if (occursAt(text, at - m_anchorOffset[size_t(i)], m_words[size_t(i)]))
                    found |= 1u << i;
            }
        }
        return found;
    }

private:
    // Index of the word's anchor: its first ASCII punctuation character, else its first ASCII
    // character; -1 when it has none.
    static qsizetype anchorOf(QStringView word)
    {
        qsizetype firstAscii = -1;
        for (qsizetype i = 0; i < word.size(); ++i) {
            const char16_t c = word[i].unicode();
            if (c >= 0x80)
                continue;
            if (firstAscii < 0)
                firstAscii = i;
            if (c != u' ' && !QChar::isLetterOrNumber(c))
                return i;
        }
        return firstAscii;
    }

    static bool occursAt(QStringView text, qsizetype start, QStringView word)
    {
        return start >= 0 && start + word.size() <= text.size()
               && std::memcmp(text.utf16() + start, word.utf16(),
                              size_t(word.size()) * sizeof(char16_t)) == 0;
    }

    std::vector<QStringView> m_words;
    std::array<qsizetype, 32> m_anchorOffset{};
    std::array<quint32, 0x80> m_byAnchor{};
    quint32 m_slow = 0; // words without an ASCII character
    quint32 m_all = 0;
};
