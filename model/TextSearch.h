#pragma once

#include "format/CompactText.h"
#include "format/Cp1251.h"

#include <QByteArray>
#include <QStringView>

#include <array>
#include <bit>
#include <cstring>
#include <initializer_list>
#include <type_traits>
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
            // A word without an exact Windows-1251 form cannot occur in a text held in it.
            QByteArray encoded(m_words[i].size(), Qt::Uninitialized);
            m_encoded.push_back(Cp1251::encodeExactly(m_words[i], encoded.data()) ? encoded
                                                                                  : QByteArray());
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

    // Bit i is set when word i occurs in text (in either of its forms).
    quint32 foundIn(CompactTextView text) const
    {
        if (text.isCp1251())
            return scan(text.cp1251().data(), text.size());
        return scan(text.utf16().utf16(), text.size());
    }
    quint32 foundIn(QStringView text) const { return scan(text.utf16(), text.size()); }

private:
    // The anchors are ASCII, which has the same units in UTF-16 and in Windows-1251.
    template <typename Char>
    quint32 scan(const Char *data, qsizetype size) const
    {
        quint32 found = 0;
        for (quint32 slow = m_slow; slow; slow &= slow - 1) {
            const int i = std::countr_zero(slow);
            if (containsWord(data, size, size_t(i)))
                found |= 1u << i;
        }
        for (qsizetype at = 0; at < size; ++at) {
            const auto c = std::make_unsigned_t<Char>(data[at]);
            if (sizeof(Char) > 1 && c > 0xFF)
                continue;
            quint32 candidates = m_byAnchor[c & 0xFF] & ~found;
            if (!candidates)
                continue;
            for (; candidates; candidates &= candidates - 1) {
                const int i = std::countr_zero(candidates);
                if (occursAt(data, size, at - m_anchorOffset[size_t(i)], size_t(i)))
                    found |= 1u << i;
            }
            if (found == m_all)
                break;
        }
        return found;
    }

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

    bool occursAt(const char16_t *text, qsizetype size, qsizetype start, size_t i) const
    {
        const QStringView word = m_words[i];
        return start >= 0 && start + word.size() <= size
               && std::memcmp(text + start, word.utf16(), size_t(word.size()) * sizeof(char16_t)) == 0;
    }
    bool occursAt(const char *text, qsizetype size, qsizetype start, size_t i) const
    {
        const QByteArray &word = m_encoded[i];
        return !word.isEmpty() && start >= 0 && start + word.size() <= size
               && std::memcmp(text + start, word.constData(), size_t(word.size())) == 0;
    }
    bool containsWord(const char16_t *text, qsizetype size, size_t i) const
    {
        return containsText(QStringView(text, size), m_words[i]);
    }
    bool containsWord(const char *text, qsizetype size, size_t i) const
    {
        return !m_encoded[i].isEmpty() && QByteArrayView(text, size).indexOf(m_encoded[i]) >= 0;
    }

    std::vector<QStringView> m_words;
    std::vector<QByteArray> m_encoded; // each word in Windows-1251, empty when it has no form there
    std::array<qsizetype, 32> m_anchorOffset{};
    std::array<quint32, 0x100> m_byAnchor{}; // by byte or unit; only ASCII ones anchor a word
    quint32 m_slow = 0; // words without an ASCII character
    quint32 m_all = 0;
};
