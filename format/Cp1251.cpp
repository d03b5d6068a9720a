#include "format/Cp1251.h"

#include <algorithm>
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

// Writes the sixteen characters of sixteen bytes that are all ASCII or Russian letters (0xC0
// + k is U+0410 + k).
void storeCommonBlock(__m128i bytes, char16_t *out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lastAscii = _mm_set1_epi16(0x7F);
    const __m128i fromByteToLetter = _mm_set1_epi16(0x0410 - 0xC0);
    const __m128i low = _mm_unpacklo_epi8(bytes, zero);
    const __m128i high = _mm_unpackhi_epi8(bytes, zero);
    const __m128i lowLetters = _mm_and_si128(_mm_cmpgt_epi16(low, lastAscii), fromByteToLetter);
    const __m128i highLetters = _mm_and_si128(_mm_cmpgt_epi16(high, lastAscii), fromByteToLetter);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_add_epi16(low, lowLetters));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_add_epi16(high, highLetters));
}

// All ones in every byte that is ASCII or a Russian letter: signed, those are above 0xBF.
__m128i commonBytes(__m128i bytes)
{
    return _mm_cmpgt_epi8(bytes, _mm_set1_epi8(char(0xBF)));
}

__m128i load(const char *at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}

// The inverse of encodeCommonBlocks: decodes the bytes of [src, end) while they are ASCII or
// Russian letters, sixteen at a time, and four such blocks to a step where the text allows;
// gives where it stopped and moves out on as far.
const char *decodeCommonBlocks(const char *src, const char *end, char16_t *&out)
{
    for (; end - src >= 64; src += 64, out += 64) {
        const __m128i blocks[4] = {load(src), load(src + 16), load(src + 32), load(src + 48)};
        const __m128i common =
            _mm_and_si128(_mm_and_si128(commonBytes(blocks[0]), commonBytes(blocks[1])),
                          _mm_and_si128(commonBytes(blocks[2]), commonBytes(blocks[3])));
        if (_mm_movemask_epi8(common) != 0xFFFF)
            break;
        storeCommonBlock(blocks[0], out);
        storeCommonBlock(blocks[1], out + 16);
        storeCommonBlock(blocks[2], out + 32);
        storeCommonBlock(blocks[3], out + 48);
    }
    for (; end - src >= 16; src += 16, out += 16) {
        const __m128i bytes = load(src);
        if (_mm_movemask_epi8(commonBytes(bytes)) != 0xFFFF)
            break;
        storeCommonBlock(bytes, out);
    }
    return src;
}
#else
// Without SSE2: the units of [src, end) copied as bytes while they are ASCII, four at a time
// (most of every text here is ASCII); Russian letters go one by one.
const char16_t *encodeCommonBlocks(const char16_t *src, const char16_t *end, char *&out)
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

const char *decodeCommonBlocks(const char *src, const char *, char16_t *&)
{
    return src;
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

// Most of every text here is ASCII or Russian letters: those go in blocks, any other byte by
// the table, and then blocks again.
void decodeInto(char16_t *out, QByteArrayView bytes)
{
    const char *src = bytes.data();
    const char *end = src + bytes.size();
    while (src < end) {
        src = decodeCommonBlocks(src, end, out);
        const char *stop = src + std::min<qsizetype>(end - src, 16);
        for (; src < stop; ++src)
            *out++ = toUnicode(*src);
    }
}

namespace {

// The UTF-8 form of the character of each byte of the upper half: its length (2 or 3), then
// its bytes.
constexpr std::array<std::array<char, 4>, 128> kUpperHalfUtf8 = [] {
    std::array<std::array<char, 4>, 128> table{};
    for (size_t b = 0; b < 128; ++b) {
        const char16_t c = kUpperHalf[b];
        if (c < 0x800)
            table[b] = {2, char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F)), 0};
        else
            table[b] = {3, char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)),
                        char(0x80 | (c & 0x3F))};
    }
    return table;
}();

} // namespace

void appendUtf8(QByteArray &out, QByteArrayView bytes)
{
    // Sized exactly first: a long text is decoded in one piece, and room to spare would stay.
    qsizetype size = out.size();
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        size += b < 0x80 ? 1 : kUpperHalfUtf8[b - 0x80][0];
    }
    qsizetype at = out.size();
    out.resize(size);
    char *to = out.data();
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        if (b < 0x80) {
            to[at++] = byte;
            continue;
        }
        const auto &utf8 = kUpperHalfUtf8[b - 0x80];
        for (int i = 1; i <= utf8[0]; ++i)
            to[at++] = utf8[size_t(i)];
    }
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
        src = encodeCommonBlocks(src, end, dst);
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

bool encodesExactly(QStringView text)
{
    char bytes[4096];
    for (qsizetype at = 0; at < text.size(); at += qsizetype(sizeof bytes)) {
        if (!encodeExactly(text.sliced(at, qMin(text.size() - at, qsizetype(sizeof bytes))), bytes))
            return false;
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
