#pragma once

#include "model/Cp1251.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstring>
#include <memory>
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
        if (prefix.size() > m_size)
            return false;
        for (qsizetype i = 0; i < prefix.size(); ++i) {
            if (at(i) != prefix[i].unicode())
                return false;
        }
        return true;
    }
    bool operator==(QStringView other) const { return other.size() == m_size && startsWith(other); }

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

// The compact form of a text, prepared in a buffer of the encoder's before it is stored.
class Encoder
{
public:
    // Prepares text, or the text made of head and tail; valid until the next call.
    void prepare(QStringView text) { prepare(text, QStringView()); }
    void prepare(QStringView head, QStringView tail)
    {
        const qsizetype characters = head.size() + tail.size();
        if (characters > kMaxCharacters)
            qBadAlloc();
        m_characters = characters;
        m_size = characters;
        char *bytes = room(m_size);
        m_cp1251 = Cp1251::encodeExactly(head, bytes)
                   && Cp1251::encodeExactly(tail, bytes + head.size());
        if (!m_cp1251) {
            m_size = characters * 2;
            char *units = room(m_size);
            if (!head.isEmpty())
                std::memcpy(units, head.utf16(), size_t(head.size()) * 2);
            if (!tail.isEmpty())
                std::memcpy(units + head.size() * 2, tail.utf16(), size_t(tail.size()) * 2);
        }
    }
    // Bytes the prepared text takes when stored, header included.
    qsizetype storedSize() const { return kHeaderBytes + m_size; }
    // Writes header and data to out (storedSize() bytes).
    void store(char *out) const
    {
        const quint32 header = quint32(m_characters) | (m_cp1251 ? 0u : kUtf16Form);
        std::memcpy(out, &header, sizeof header);
        if (m_size > 0) // an empty text may have no buffer at all
            std::memcpy(out + kHeaderBytes, m_buffer.get(), size_t(m_size));
    }

private:
    static constexpr qsizetype kLargestKeptBuffer = 64 * 1024;

    // The buffer, with room for size bytes. One huge text does not keep its buffer for the
    // program's life: the next text that fits a kept buffer gets a small one again.
    char *room(qsizetype size)
    {
        if (size > m_capacity || (m_capacity > kLargestKeptBuffer && size <= kLargestKeptBuffer)) {
            m_capacity = qMax<qsizetype>(size, 256);
            m_buffer.reset(new char[size_t(m_capacity)]);
        }
        return m_buffer.get();
    }

    std::unique_ptr<char[]> m_buffer;
    qsizetype m_capacity = 0;
    qsizetype m_size = 0;
    qsizetype m_characters = 0;
    bool m_cp1251 = true;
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
