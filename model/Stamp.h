#pragma once

#include <QString>

class ConfigTree;

// The stamp that the server node carries as RZ1: a checksum of the tree's first node texts,
// encoded with EncodePadded (model/Encoders.h).
namespace Encoders {

// Checksum separator and no-password marker of the stamp.
inline constexpr char16_t ChecksumSeparator[] = u"{:}";
inline constexpr char16_t NoPasswordMarker[] = u":::EMPTYLOCKS:::";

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
