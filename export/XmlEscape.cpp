/*
 * Escapes text for XML attributes along two paths that have to agree: UTF-16 through
 * appendXmlEscaped, Windows-1251 bytes through a table. The table is filled on first use by
 * running each of the 256 byte values through appendXmlEscaped, so a changed escaping rule reaches
 * both. Each path scans for characters that need replacing and copies the stretch before one in a
 * single piece.
 */
#include "export/XmlEscape.h"

#include "model/Cp1251.h"

#include <array>
#include <cstring>

namespace {

// ASCII characters written as they are.
constexpr std::array<bool, 0x80> kOrdinaryAscii = [] {
    std::array<bool, 0x80> ordinary{};
    // Starts at 0x20, so the control characters stay false and go to appendSpecial; 0x7F counts as
    // ordinary.
    for (char16_t u = 0x20; u < 0x80; ++u)
        ordinary[u] = u != u'&' && u != u'<' && u != u'>' && u != u'"';
    return ordinary;
}();

bool isOrdinary(char16_t u)
{
    if (u < 0x80)
        return kOrdinaryAscii[u];
    return !QChar::isSurrogate(u) && Cp1251::inStandardTable(u);
}

bool forbiddenInXml(char32_t codePoint)
{
    return (codePoint < 0x20 && codePoint != 0x9 && codePoint != 0xA && codePoint != 0xD)
           || codePoint == 0xFFFE || codePoint == 0xFFFF
           || QChar::isSurrogate(codePoint);
}

void appendSpecial(QString &out, char32_t codePoint)
{
    switch (codePoint) {
    case u'&': out.append(u"&amp;"); return;
    case u'<': out.append(u"&lt;"); return;
    case u'>': out.append(u"&gt;"); return;
    case u'"': out.append(u"&quot;"); return;
    default: break;
    }
    if (forbiddenInXml(codePoint)) {
        out.append(u'?');
        return;
    }
    // TAB, LF, CR and every character the code page cannot carry: a character reference.
    out.append(u"&#").append(QString::number(codePoint)).append(u';');
}

} // namespace

void appendXmlEscaped(QString &out, QStringView text)
{
    const char16_t *data = text.utf16();
    const qsizetype size = text.size();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = data[i];
        if (isOrdinary(u))
            continue;
        out.append(QStringView(data + runStart, i - runStart));
        char32_t codePoint = u;
        // A valid pair becomes one reference, the increment consuming its second half: D83D DE00
        // is U+1F600, written as &#128512;. An unpaired half keeps its own value and ends as "?".
        if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(data[i + 1]))
            codePoint = QChar::surrogateToUcs4(u, data[++i]);
        appendSpecial(out, codePoint);
        runStart = i + 1;
    }
    out.append(QStringView(data + runStart, size - runStart));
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
            QString escaped;
            appendXmlEscaped(escaped, Cp1251::decode(QByteArrayView(&byte, 1)));
            replacement[size_t(b)] = Cp1251::encode(escaped);
            // Byte 0x41 comes back unchanged and is ordinary; 0x26 comes back as five bytes and
            // 0x01 as "?", so neither is.
            ordinary[size_t(b)] = replacement[size_t(b)] == QByteArrayView(&byte, 1);
        }
    }
};

const ByteEscapes &byteEscapes()
{
    static const ByteEscapes escapes;
    return escapes;
}

} // namespace

// text and out must not overlap, since the output can run ahead of what has been read. No
// terminating zero is written.
char *writeXmlEscapedCp1251(QByteArrayView text, char *out)
{
    const ByteEscapes &escapes = byteEscapes();
    if (text.isEmpty()) // an empty view may have no data at all
        return out;
    const char *data = text.data();
    const qsizetype size = text.size();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < size; ++i) {
        // Where char is signed, a byte from 0x80 up would otherwise be a negative index.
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
    std::memcpy(out, data + runStart, size_t(size - runStart));
    return out + (size - runStart);
}
