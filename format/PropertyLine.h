#pragma once

#include "format/CompactText.h"
#include "format/FileFormat.h"
#include "format/XmlEscape.h"

#include <QByteArray>
#include <QStringView>

#include <cstring>
#include <string_view>

// The Property line of the configuration document, one for every property-list line N=V:
//     TABS<Property value = "V" name = "N"  />CR LF
// with N and V escaped (format/XmlEscape.h), written as the document's bytes. Every Property
// line of the document goes through write(): a list's own lines as the writer meets them, the
// well-known lines once when the writer prepares their bytes, and the stamp line of the
// save-time fix-up.
namespace PropertyLine {

// The pieces of the form in their order: Open, ValueStart, the value, ValueEnd, NameStart,
// the name, Close (the words of the file format), and the line break.
inline constexpr std::string_view Open = FileFormat::kPropertyOpen;
inline constexpr std::string_view ValueStart = FileFormat::kValueStart;
inline constexpr std::string_view ValueEnd = FileFormat::kValueEnd;
inline constexpr std::string_view NameStart = FileFormat::kNameStart;
inline constexpr std::string_view Close = FileFormat::kPropertyClose;
inline constexpr std::string_view LineBreak = "\r\n";

// Texts longer than this go out a piece at a time, so that a line of any length takes no more
// room at once than a piece (a value may be hundreds of megabytes).
inline constexpr qsizetype kPieceUnits = 4096;

namespace Detail {

inline constexpr qsizetype kFixedBytes = qsizetype(
    Open.size() + ValueStart.size() + ValueEnd.size() + NameStart.size() + Close.size()
    + LineBreak.size());

inline char *put(char *out, std::string_view text)
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

inline qsizetype mostEscapedBytes(CompactTextView text)
{
    return text.size() * (text.isCp1251() ? kMaxEscapedBytes : kMaxEscapedBytesPerUnit);
}

inline char *putEscaped(char *out, CompactTextView text)
{
    return text.isCp1251() ? writeXmlEscapedCp1251(text.cp1251(), out)
                           : writeXmlEscaped(text.utf16(), out);
}

template <typename Out>
void putPiece(Out &out, std::string_view text)
{
    out.commit(put(out.room(qsizetype(text.size())), text));
}

// Escaping goes character by character, so the pieces give what the whole text would, as long
// as no piece ends between the two halves of a surrogate pair (apart, each would become "?").
template <typename Out>
void putEscapedInPieces(Out &out, CompactTextView text)
{
    for (qsizetype at = 0; at < text.size();) {
        qsizetype size = qMin(kPieceUnits, text.size() - at);
        if (!text.isCp1251() && at + size < text.size()
            && text.utf16()[at + size - 1].isHighSurrogate()) {
            ++size;
        }
        const CompactTextView piece = text.sliced(at, size);
        out.commit(putEscaped(out.room(mostEscapedBytes(piece)), piece));
        at += size;
    }
}

} // namespace Detail

// Writes the Property line of name and value with tabs tabs in front into out, which gives
// room as the file writer does: char *room(qsizetype bytes), then commit(char *end).
// A line of usual length takes one room for all of it.
template <typename Out>
void write(Out &out, int tabs, CompactTextView name, CompactTextView value)
{
    using namespace Detail;
    const qsizetype most =
        tabs + kFixedBytes + mostEscapedBytes(name) + mostEscapedBytes(value);
    if (name.size() <= kPieceUnits && value.size() <= kPieceUnits) {
        char *at = out.room(most);
        std::memset(at, '\t', size_t(tabs));
        at = put(put(at + tabs, Open), ValueStart);
        at = put(put(putEscaped(at, value), ValueEnd), NameStart);
        at = put(put(putEscaped(at, name), Close), LineBreak);
        out.commit(at);
        return;
    }
    char *at = out.room(tabs);
    std::memset(at, '\t', size_t(tabs));
    out.commit(at + tabs);
    putPiece(out, Open);
    putPiece(out, ValueStart);
    putEscapedInPieces(out, value);
    putPiece(out, ValueEnd);
    putPiece(out, NameStart);
    putEscapedInPieces(out, name);
    putPiece(out, Close);
    putPiece(out, LineBreak);
}

// A QByteArray taking the bytes of lines: the lines prepared once, the document kept whole.
class ByteArrayOut
{
public:
    explicit ByteArrayOut(QByteArray &bytes) : m_bytes(bytes) {}
    char *room(qsizetype size)
    {
        const qsizetype used = m_bytes.size();
        m_bytes.resize(used + size);
        return m_bytes.data() + used;
    }
    void commit(const char *end) { m_bytes.resize(end - m_bytes.constData()); }
    void put(QByteArrayView bytes) { m_bytes.append(bytes); }

private:
    QByteArray &m_bytes;
};

// The bytes of one Property line.
inline QByteArray bytesOf(int tabs, CompactTextView name, CompactTextView value)
{
    QByteArray bytes;
    ByteArrayOut out(bytes);
    write(out, tabs, name, value);
    return bytes;
}

} // namespace PropertyLine
