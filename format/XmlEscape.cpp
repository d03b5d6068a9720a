/*
 * Turns text into the bytes of an XML attribute value by copying runs of ordinary characters in
 * bulk and writing an escape between them. The UTF-16 path holds the whole rule. The Windows-1251
 * path looks each byte up in a table that is filled by running the UTF-16 path once per byte
 * value, so a change to the rule reaches both. Neither path checks the room in the output; the
 * caller provides it.
 */
#include "format/XmlEscape.h"

#include "format/Cp1251.h"

#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

namespace {

// ASCII characters written as they are.
constexpr std::array<bool, 0x80> kOrdinaryAscii = [] {
    std::array<bool, 0x80> ordinary{};
    for (char16_t u = 0x20; u < 0x80; ++u)
        ordinary[u] = u != u'&' && u != u'<' && u != u'>' && u != u'"';
    return ordinary;
}();

bool isOrdinary(char16_t u)
{
    if (u < 0x80)
        return kOrdinaryAscii[u];
    // U+0098 fails this test although the code page has a byte for it, so it leaves as "&#152;".
    return !QChar::isSurrogate(u) && Cp1251::inStandardTable(u);
}

// XML 1.0 does not allow these even as character references, which is why they become "?" and not
// a number.
bool forbiddenInXml(char32_t codePoint)
{
    return (codePoint < 0x20 && codePoint != 0x9 && codePoint != 0xA && codePoint != 0xD)
           || codePoint == 0xFFFE || codePoint == 0xFFFF
           || QChar::isSurrogate(codePoint);
}

// The escape of a character that is not written as itself, in ASCII.
char *writeSpecial(char32_t codePoint, char *out)
{
    const auto put = [&out](std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        out += text.size();
    };
    switch (codePoint) {
    case u'&': put("&amp;"); return out;
    case u'<': put("&lt;"); return out;
    case u'>': put("&gt;"); return out;
    case u'"': put("&quot;"); return out;
    default: break;
    }
    if (forbiddenInXml(codePoint)) {
        put("?");
        return out;
    }
    // TAB, LF, CR and every character the code page cannot carry: a character reference.
    const auto [end, error] = std::to_chars(out + 2, out + 2 + 7, quint32(codePoint));
    // Seven digits hold the largest code point, 1114111, so the conversion cannot run out of room.
    Q_ASSERT(error == std::errc());
    // The digits already stand from out + 2 on; U+03A9 gives "&#937;", 6 bytes.
    out[0] = '&';
    out[1] = '#';
    *end = ';';
    return end + 1;
}

// A run of ordinary characters: each is in the standard table, so each has its byte.
char *writeOrdinary(QStringView run, char *out)
{
    // Kept outside the assertion, which is compiled out of release builds: the call is what writes
    // the bytes.
    const bool exact = Cp1251::encodeExactly(run, out);
    Q_ASSERT(exact);
    Q_UNUSED(exact);
    return out + run.size();
}

} // namespace

char *writeXmlEscaped(QStringView text, char *out)
{
    const char16_t *data = text.utf16();
    const qsizetype size = text.size();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = data[i];
        if (isOrdinary(u))
            continue;
        out = writeOrdinary(QStringView(data + runStart, i - runStart), out);
        char32_t codePoint = u;
        // A pair is consumed as one code point, and the extra step of i keeps its low half out of
        // the next run. An unpaired half stays as it is and ends as "?".
        if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(data[i + 1]))
            codePoint = QChar::surrogateToUcs4(u, data[++i]);
        out = writeSpecial(codePoint, out);
        runStart = i + 1;
    }
    return writeOrdinary(QStringView(data + runStart, size - runStart), out);
}

namespace {

// What each byte becomes: the byte itself for most, an entity or "?" for the rest.
struct ByteEscapes
{
    std::array<bool, 256> ordinary{};
    std::array<QByteArray, 256> replacement;
    ByteEscapes()
    {
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString character = Cp1251::decode(QByteArrayView(&byte, 1));
            char escaped[kMaxEscapedBytes];
            const char *end = writeXmlEscaped(character, escaped);
            replacement[size_t(b)] = QByteArray(escaped, end - escaped);
            // Compared by content, so the byte of "?" itself counts as ordinary while a control
            // byte replaced by "?" does not.
            ordinary[size_t(b)] = replacement[size_t(b)] == QByteArrayView(&byte, 1);
        }
    }
};

const ByteEscapes &byteEscapes()
{
    // Built on first use, once even with several threads. writeXmlEscaped must not call this,
    // since it runs while the table is being built.
    static const ByteEscapes escapes;
    return escapes;
}

} // namespace

bool writtenAsItself(char byte)
{
    return byteEscapes().ordinary[static_cast<unsigned char>(byte)];
}

char *writeXmlEscapedCp1251(QByteArrayView text, char *out)
{
    const ByteEscapes &escapes = byteEscapes();
    if (text.isEmpty()) // an empty view may have no data at all
        return out;
    const char *data = text.data();
    const qsizetype size = text.size();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        if (escapes.ordinary[b])
            continue;
        std::memcpy(out, data + runStart, size_t(i - runStart));
        out += i - runStart;
        const QByteArray &replacement = escapes.replacement[b];
        std::memcpy(out, replacement.constData(), size_t(replacement.size()));
        out += replacement.size();
        runStart = i + 1;
    }
    // The tail after the last escape: for a<b the loop wrote "a" and "&lt;", and "b" goes out
    // here.
    std::memcpy(out, data + runStart, size_t(size - runStart));
    return out + (size - runStart);
}

