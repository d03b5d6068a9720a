#include "model/Cp1251.h"

#include <array>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

// A table of our own rather than Qt's converter: Qt 6 reaches windows-1251 only through ICU,
// which maps 0x98 and unmappable characters to its own substitutes, while this program needs
// 0x98 <-> U+0098 and "?" for the rest; a 256-entry table and its inverse do both, and fast.
namespace {

// Inverse table over the whole BMP: 0 means "not in the code page" (U+0000 is handled apart).
struct InverseTable
{
    std::array<unsigned char, 0x10000> byteOf{};
    InverseTable()
    {
        for (int b = 0; b < 0x80; ++b)
            byteOf[b] = static_cast<unsigned char>(b);
        for (int i = 0; i < 128; ++i)
            byteOf[Cp1251::kUpperHalf[i]] = static_cast<unsigned char>(0x80 + i);
    }
};

const InverseTable &inverse()
{
    static const InverseTable table;
    return table;
}

// Copies the units of [src, end) to out as bytes while they are ASCII, four at a time (most
// of every text here is ASCII); gives where it stopped and moves out on as far.
const char16_t *copyAscii(const char16_t *src, const char16_t *end, char *&out)
{
    while (end - src >= 4) {
        quint64 four;
        std::memcpy(&four, src, sizeof four);
        if (four & 0xFF80FF80FF80FF80ULL)
            break;
        out[0] = char(src[0]);
        out[1] = char(src[1]);
        out[2] = char(src[2]);
        out[3] = char(src[3]);
        out += 4;
        src += 4;
    }
    return src;
}

#if defined(__SSE2__) || defined(_M_X64)
// Encodes the units of [src, end) eight at a time while all eight are ASCII or Russian
// letters А..я (the bulk of every text here: names, comments, addresses); gives where it
// stopped and moves out on as far. An ASCII unit is its own byte, a letter U+0410 + k is
// 0xC0 + k.
const char16_t *encodeCommonBlocks(const char16_t *src, const char16_t *end, char *&out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i notAscii = _mm_set1_epi16(short(0xFF80));
    const __m128i notLetter = _mm_set1_epi16(short(0xFFC0));
    const __m128i letterA = _mm_set1_epi16(0x0410);
    const __m128i byteOfA = _mm_set1_epi16(0xC0);
    while (end - src >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
        const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(units, notAscii), zero);
        const __m128i fromA = _mm_sub_epi16(units, letterA);
        const __m128i letter = _mm_cmpeq_epi16(_mm_and_si128(fromA, notLetter), zero);
        if (_mm_movemask_epi8(_mm_or_si128(ascii, letter)) != 0xFFFF)
            break;
        const __m128i bytes = _mm_or_si128(_mm_and_si128(ascii, units),
                                           _mm_andnot_si128(ascii, _mm_add_epi16(fromA, byteOfA)));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(bytes, bytes));
        out += 8;
        src += 8;
    }
    return src;
}
#else
const char16_t *encodeCommonBlocks(const char16_t *src, const char16_t *end, char *&out)
{
    return copyAscii(src, end, out);
}
#endif

} // namespace

namespace Cp1251 {

QString decode(QByteArrayView bytes)
{
    QString text;
    appendDecoded(text, bytes);
    return text;
}

void appendDecoded(QString &out, QByteArrayView bytes)
{
    const qsizetype start = out.size();
    out.resize(start + bytes.size());
    decodeInto(reinterpret_cast<char16_t *>(out.data()) + start, bytes);
}

void appendEncoded(QByteArray &out, QStringView text)
{
    const auto &table = inverse().byteOf;
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char *dst = out.data() + start;
    const char16_t *src = text.utf16();
    const char16_t *end = src + text.size();
    while (src < end) {
        src = copyAscii(src, end, dst);
        if (src == end)
            break;
        const char16_t u = *src++;
        const unsigned char b = table[u];
        if (b != 0 || u == 0) {
            *dst++ = static_cast<char>(b);
            continue;
        }
        // A surrogate pair is one character and so one "?".
        if (QChar::isHighSurrogate(u) && src < end && QChar::isLowSurrogate(*src))
            ++src;
        *dst++ = '?';
    }
    out.resize(dst - out.data());
}

bool encodeExactly(QStringView text, char *out)
{
    const auto &table = inverse().byteOf;
    const char16_t *src = text.utf16();
    const char16_t *end = src + text.size();
    // Every unit of a surrogate pair is missing from the table, so pairs fail here too.
    for (; src < end; ++src) {
        src = encodeCommonBlocks(src, end, out);
        if (src == end)
            break;
        const char16_t u = *src;
        if (char16_t(u - 0x0410) < 0x40) { // А..я, the bulk of a Russian text: 0xC0..0xFF
            *out++ = static_cast<char>(u - 0x0350);
            continue;
        }
        const unsigned char b = table[u];
        if (b == 0 && u != 0)
            return false;
        *out++ = static_cast<char>(b);
    }
    return true;
}

QByteArray encode(QStringView text)
{
    QByteArray out;
    appendEncoded(out, text);
    return out;
}

bool inStandardTable(char32_t codePoint)
{
    if (codePoint == 0x98 || codePoint > 0xFFFF)
        return false;
    return codePoint == 0 || inverse().byteOf[codePoint] != 0;
}

} // namespace Cp1251
