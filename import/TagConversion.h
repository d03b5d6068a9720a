#pragma once

#include "format/FileFormat.h"
#include "model/PropertyList.h"

#include <QStringView>

#include <array>

// What the map conversion writes over the template defaults of a group and a tag. The map's
// words (a variable's type word, the section's type and direction) stand here; the values
// written for them are FileFormat's, named by its constants, so every line these make is a
// well-known line (FileFormat's value lists) and a million tags hold no copy of them.
namespace Conversion {

// Type word of a variable line -> Type and TypeInDevice of its tag.
struct TagType
{
    QStringView word;
    QStringView type;
    QStringView typeInDevice;
};

inline constexpr std::array<TagType, 4> TagTypes = {{
    {u"bool", FileFormat::kBool, FileFormat::kBool},
    {u"long", FileFormat::kInt32, FileFormat::kInt32},
    {u"real", FileFormat::kFloat, FileFormat::kFloat},
    {u"int", FileFormat::kInt32, FileFormat::kInt16},
}};

// What any other type word gives, the empty one included.
inline constexpr TagType OtherTagType = {{}, FileFormat::kInt32, FileFormat::kInt16};

// The row of a type word (exact, case-sensitive), else OtherTagType.
const TagType &tagTypeFor(QStringView word);

// Current type and direction -> Region and Access of a tag. Other types set neither, and the
// tag keeps the defaults of its template.
struct TagRegion
{
    QStringView type;
    bool readDirection; // the direction is exactly "read"
    QStringView region;
    QStringView access;
};

inline constexpr std::array<TagRegion, 4> TagRegions = {{
    {u"reg", true, FileFormat::kInputRegisters, FileFormat::kReadOnly},
    {u"reg", false, FileFormat::kHoldingRegisters, FileFormat::kReadWrite},
    {u"bit", true, FileFormat::kDiscreteInputs, FileFormat::kReadOnly},
    {u"bit", false, FileFormat::kCoils, FileFormat::kReadWrite},
}};

// The row of a type and direction (exact, case-sensitive), or nullptr when the type has none.
const TagRegion *tagRegionFor(QStringView type, QStringView direction);

// Level 3 for a group, 4 for a tag, over the template's 0.
void SetGroupLevel(PropertyList &list);
void SetTagLevel(PropertyList &list);
// Type and TypeInDevice of the row, which must be a row of TagTypes or OtherTagType (their
// lines are prepared once; any other row ends the program as a fault of the caller).
void SetTagType(PropertyList &list, const TagType &type);
// Region and Access of the row, which must be a row of TagRegions.
void SetTagRegion(PropertyList &list, const TagRegion &region);

// What the map conversion gives a tag: its name, the variable's address and comment, the rows
// of its type and (when the current type has one) its region, rows of the tables above.
struct ConvertedTag
{
    QStringView name;
    QStringView address;
    QStringView comment;
    const TagType *type = &OtherTagType;
    const TagRegion *region = nullptr;
};

// Makes list the list of a converted tag, in one pass: the same lines as FillTegProperties
// on an empty list followed by SetTagLevel, SetValues("Address", address),
// SetValues("Comment", comment), SetTagType and SetTagRegion (when a region is given). An
// empty address or comment removes its line. The list's lines are replaced; its room is kept
// for the next tag.
void ConvertedTagProperties(PropertyList &list, const ConvertedTag &tag);

} // namespace Conversion
