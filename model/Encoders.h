#pragma once

#include <QByteArrayView>
#include <QString>

// The two 6-bit encoders of the configuration file and their shared alphabet. Both work on the
// Windows-1251 bytes of a text. The stamp made with them is in model/Stamp.h.
namespace Encoders {

// 64 distinct printable ASCII symbols, none of = & < > " ': encoded values never need XML
// escaping and "=" stays free as the zero mark of EncodePadded.
inline constexpr char CodeAlphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Three bytes become four symbols; a last group of one or two bytes is completed with zero
// bytes, and every 6-bit value 0 is written as "=". Gives 4 * ceil(n / 3) symbols; sized
// from its input, so any length is accepted.
QString EncodePadded(QByteArrayView bytes);
QString EncodePadded(QStringView text);

// The bytes as one bit stream, most significant bits first, 6 bits a symbol; the 0, 2 or 4
// bits left at the end are dropped. Gives floor(4n / 3) symbols.
QString EncodePacked(QByteArrayView bytes);
QString EncodePacked(QStringView text);

} // namespace Encoders
