#pragma once

#include <QByteArrayView>
#include <QString>

class ConfigTree;

// The two 6-bit encoders of the configuration file, their shared alphabet, and the stamp
// that the server node carries as RZ1. Both encoders work on the Windows-1251 bytes of a text.
namespace Encoders {

// 64 distinct printable ASCII symbols, none of = & < > " ': encoded values never need XML
// escaping and "=" stays free as the zero mark of EncodePadded.
inline constexpr char CodeAlphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Checksum separator and no-password marker of the stamp.
inline constexpr char16_t ChecksumSeparator[] = u"{:}";
inline constexpr char16_t NoPasswordMarker[] = u":::EMPTYLOCKS:::";

// Three bytes become four symbols; a last group of one or two bytes is completed with zero
// bytes, and every 6-bit value 0 is written as "=". Gives 4 * ceil(n / 3) symbols; sized
// from its input, so any length is accepted.
QString EncodePadded(QByteArrayView bytes);
QString EncodePadded(QStringView text);

// The bytes as one bit stream, most significant bits first, 6 bits a symbol; the 0, 2 or 4
// bits left at the end are dropped. Gives floor(4n / 3) symbols.
QString EncodePacked(QByteArrayView bytes);
QString EncodePacked(QStringView text);

// Sum of the UTF-16 code units of the display texts of the first min(Count, 32) nodes in
// absolute order (signed 32-bit, wrapping), in decimal, followed by "{:}". Throws
// TreeIndexError on an empty tree.
QString TreeChecksum(const ConfigTree &tree);

// The two stamps of the server's RZ1 line. The template fills the line with TemplateStamp
// while the tree holds the server alone; a save writes ConfigStamp of the whole tree in its
// place. They differ in where the no-password marker goes: TemplateStamp encodes the checksum
// and appends the marker as plain text, ConfigStamp encodes checksum and marker together.
// Both throw TreeIndexError on an empty tree.
QString TemplateStamp(const ConfigTree &tree);
QString ConfigStamp(const ConfigTree &tree);

} // namespace Encoders
