#pragma once

#include "format/Cp1251.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <cstring>
#include <vector>

// Texts the tree keeps by the million (tag names, comments, addresses) in the smaller of two
// exact forms: their Windows-1251 bytes when every character has a byte that decodes back to
// it (ASCII and Russian texts, one byte a character, and the very bytes a saved file carries),
// else their UTF-16 units.

// Reads a text in either form as UTF-16.
class CompactTextView
{
public:
    CompactTextView() = default;
    CompactTextView(QStringView utf16)
        : m_data(utf16.utf16()), m_size(utf16.size()), m_cp1251(false)
    {
    }
    static CompactTextView fromCp1251(const char *bytes, qsizetype size)
    {
        CompactTextView view;
        view.m_data = bytes;
        view.m_size = size;
        view.m_cp1251 = true;
        return view;
    }

    qsizetype size() const { return m_size; }
    bool isCp1251() const { return m_cp1251; }
    // The bytes of a Windows-1251 text; the units of a UTF-16 one.
    QByteArrayView cp1251() const { return {static_cast<const char *>(m_data), m_size}; }
    QStringView utf16() const { return {static_cast<const char16_t *>(m_data), m_size}; }

    char16_t at(qsizetype i) const
    {
        return m_cp1251 ? Cp1251::toUnicode(static_cast<const char *>(m_data)[i])
                        : static_cast<const char16_t *>(m_data)[i];
    }
    // Index of the first ASCII character c, or -1.
    qsizetype indexOf(char c) const
    {
        if (m_cp1251) {
            const void *at = std::memchr(m_data, c, size_t(m_size));
            return at ? static_cast<const char *>(at) - static_cast<const char *>(m_data) : -1;
        }
        return utf16().indexOf(QChar(QLatin1Char(c)));
    }
    CompactTextView sliced(qsizetype from, qsizetype n) const
    {
        CompactTextView view = *this;
        view.m_data = static_cast<const char *>(m_data) + from * (m_cp1251 ? 1 : 2);
        view.m_size = n;
        return view;
    }
    CompactTextView sliced(qsizetype from) const { return sliced(from, m_size - from); }
    CompactTextView first(qsizetype n) const { return sliced(0, n); }

    bool startsWith(QStringView prefix) const
    {
        return prefix.size() <= m_size && first(prefix.size()).sameUnits(prefix);
    }
    bool operator==(QStringView other) const { return other.size() == m_size && sameUnits(other); }

    void appendTo(QString &out) const
    {
        if (m_cp1251)
            Cp1251::appendDecoded(out, cp1251());
        else
            out.append(utf16());
    }
    QString toString() const
    {
        if (!m_cp1251)
            return utf16().toString();
        QString text;
        appendTo(text);
        return text;
    }

private:
    // True when the text holds the units of other (of the same size). A Windows-1251 text is
    // decoded a block at a time and the blocks compared whole.
    bool sameUnits(QStringView other) const
    {
        if (!m_cp1251)
            return utf16() == other;
        constexpr qsizetype kBlock = 1024;
        char16_t units[kBlock];
        for (qsizetype at = 0; at < m_size; at += kBlock) {
            const qsizetype size = qMin(kBlock, m_size - at);
            Cp1251::decodeInto(units, cp1251().sliced(at, size));
            if (std::memcmp(units, other.utf16() + at, size_t(size) * 2) != 0)
                return false;
        }
        return true;
    }

    const void *m_data = nullptr;
    qsizetype m_size = 0;
    bool m_cp1251 = false;
};

// A compact text written into memory of its own: a 4-byte header (the number of characters,
// and which form) followed by the bytes or the UTF-16 units.
namespace CompactText {

constexpr quint32 kUtf16Form = 0x80000000u;
constexpr qsizetype kHeaderBytes = sizeof(quint32);
// Longest text a header can describe, in characters.
constexpr qsizetype kMaxCharacters = 0x7FFFFFFF;

// The compact form of a text, prepared before it is stored. A text of up to
// kLargestBufferedText characters is encoded into a buffer of the encoder's, which the store
// copies; a longer one is only checked, and the store encodes it straight into its place (no
// copy of a huge text on its way into a list or the tree). The texts given to prepare() must
// stay as they are until store() has written them.
class Encoder
{
public:
    static constexpr qsizetype kLargestBufferedText = 32 * 1024;

    // Prepares text, or the text made of head and tail; valid until the next call.
    void prepare(QStringView text) { prepare(text, QStringView()); }
    void prepare(QStringView head, QStringView tail)
    {
        const qsizetype characters = head.size() + tail.size();
        if (characters > kMaxCharacters)
            qBadAlloc();
        m_characters = characters;
        m_head = head;
        m_tail = tail;
        m_buffered = characters <= kLargestBufferedText;
        if (m_buffered) {
            m_buffer.resize(characters);
            m_cp1251 = Cp1251::encodeExactly(head, m_buffer.data())
                       && Cp1251::encodeExactly(tail, m_buffer.data() + head.size());
        } else {
            m_cp1251 = Cp1251::encodesExactly(head) && Cp1251::encodesExactly(tail);
        }
        m_size = m_cp1251 ? characters : characters * 2;
    }
    // Prepares a text given as Windows-1251 bytes that each stand for the character they
    // decode to and encode back from (any byte but 0x98), of up to kLargestBufferedText: the
    // same entry as prepare() of the decoded text makes, without decoding it.
    void prepareCp1251(QByteArrayView bytes)
    {
        if (bytes.size() > kLargestBufferedText)
            qFatal("CompactText::Encoder::prepareCp1251: a text longer than the buffer");
        m_characters = bytes.size();
        m_head = m_tail = QStringView();
        m_buffered = true;
        m_cp1251 = true;
        m_size = bytes.size();
        m_buffer.resize(bytes.size());
        if (!bytes.isEmpty())
            std::memcpy(m_buffer.data(), bytes.data(), size_t(bytes.size()));
    }
    // Bytes the prepared text takes when stored, header included.
    qsizetype storedSize() const { return kHeaderBytes + m_size; }
    // Writes header and data to out (storedSize() bytes).
    void store(char *out) const
    {
        const quint32 header = quint32(m_characters) | (m_cp1251 ? 0u : kUtf16Form);
        std::memcpy(out, &header, sizeof header);
        char *data = out + kHeaderBytes;
        if (!m_cp1251) {
            copyUnits(m_head, data);
            copyUnits(m_tail, data + m_head.size() * 2);
        } else if (m_buffered) {
            if (m_size > 0) // an empty text may have no buffer at all
                std::memcpy(data, m_buffer.data(), size_t(m_size));
        } else {
            Cp1251::encodeExactly(m_head, data);
            Cp1251::encodeExactly(m_tail, data + m_head.size());
        }
    }

private:
    static void copyUnits(QStringView text, char *out)
    {
        if (!text.isEmpty()) // an empty view may have no data to copy from
            std::memcpy(out, text.utf16(), size_t(text.size()) * 2);
    }

    // The Windows-1251 bytes of a buffered text: most lines fit in the encoder itself, so one
    // made on the stack for each text costs no allocation.
    QVarLengthArray<char, 256> m_buffer;
    QStringView m_head;
    QStringView m_tail;
    qsizetype m_size = 0;
    qsizetype m_characters = 0;
    bool m_cp1251 = true;
    bool m_buffered = true;
};

// Gives the UTF-16 of compact texts: a UTF-16 text as it is, a Windows-1251 one decoded into
// a buffer of the decoder's (valid until the next call).
class Decoder
{
public:
    QStringView operator()(CompactTextView text)
    {
        if (!text.isCp1251())
            return text.utf16();
        if (text.size() > qsizetype(m_buffer.size()))
            m_buffer.resize(size_t(text.size()));
        Cp1251::decodeInto(m_buffer.data(), text.cp1251());
        return QStringView(m_buffer.data(), text.size());
    }

private:
    std::vector<char16_t> m_buffer;
};

// The text stored at entry.
inline CompactTextView read(const char *entry)
{
    quint32 header;
    std::memcpy(&header, entry, sizeof header);
    const qsizetype characters = qsizetype(header & ~kUtf16Form);
    if (header & kUtf16Form)
        return QStringView(reinterpret_cast<const char16_t *>(entry + kHeaderBytes), characters);
    return CompactTextView::fromCp1251(entry + kHeaderBytes, characters);
}

// Bytes the text stored at entry takes, header included.
inline qsizetype storedSizeAt(const char *entry)
{
    quint32 header;
    std::memcpy(&header, entry, sizeof header);
    const qsizetype characters = qsizetype(header & ~kUtf16Form);
    return kHeaderBytes + ((header & kUtf16Form) ? characters * 2 : characters);
}

} // namespace CompactText
