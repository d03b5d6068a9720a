#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>

// Windows-1251, the code page of map files without a byte-order mark and of every file the
// converter writes. Fixed for this program so that a load followed by a save loses nothing:
// byte 0x98, undefined in the standard table, decodes to U+0098 and encodes back to 0x98.
// Any other character the code page lacks encodes as "?" (a surrogate pair as one "?").
namespace Cp1251 {

// Upper half of the code page (bytes 0x80 .. 0xFF); 0x98 carries U+0098 (see above).
inline constexpr std::array<char16_t, 128> kUpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // F8
};

// The character of every byte.
inline constexpr std::array<char16_t, 256> kCharacterOf = [] {
    std::array<char16_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[b] = b < 0x80 ? char16_t(b) : kUpperHalf[b - 0x80];
    return table;
}();

inline char16_t toUnicode(char byte)
{
    return kCharacterOf[static_cast<unsigned char>(byte)];
}

QString decode(QByteArrayView bytes);
// Appends the decoding of bytes to out.
void appendDecoded(QString &out, QByteArrayView bytes);
// Writes the bytes.size() characters of bytes to out.
void decodeInto(char16_t *out, QByteArrayView bytes);
// Appends the decoding of bytes to out in UTF-8 (for a reader that takes UTF-8: no text in
// between).
void appendUtf8(QByteArray &out, QByteArrayView bytes);
QByteArray encode(QStringView text);
// Appends the encoding of text to out; the hot path of every file save.
void appendEncoded(QByteArray &out, QStringView text);
// Writes the text.size() bytes of text into out when every character of text has a byte that
// decodes back to it (no "?" stands in for anything); false, with out undefined, otherwise.
bool encodeExactly(QStringView text, char *out);
// True when encodeExactly would succeed for text, without writing its bytes anywhere.
bool encodesExactly(QStringView text);

// True when the standard Windows-1251 table holds the code point (U+0098 is not in it).
bool inStandardTable(char32_t codePoint);

} // namespace Cp1251
