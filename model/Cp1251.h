#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Windows-1251, the code page of map files without a byte-order mark and of every file the
// converter writes. Fixed for this program so that a load followed by a save loses nothing:
// byte 0x98, undefined in the standard table, decodes to U+0098 and encodes back to 0x98.
// Any other character the code page lacks encodes as "?" (a surrogate pair as one "?").
namespace Cp1251 {

QString decode(QByteArrayView bytes);
QByteArray encode(QStringView text);
// Appends the encoding of text to out; the hot path of every file save.
void appendEncoded(QByteArray &out, QStringView text);

// True when the standard Windows-1251 table holds the code point (U+0098 is not in it).
bool inStandardTable(char32_t codePoint);

} // namespace Cp1251
