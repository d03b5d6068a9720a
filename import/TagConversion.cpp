#include "import/TagConversion.h"

#include "format/CompactText.h"
#include "format/FileFormat.h"
#include "model/Templates.h"

#include <algorithm>
#include <vector>

using namespace Conversion;

namespace {

// The names of the lines the map conversion writes over the defaults, and of the tag
// template's lines made of a converted tag's own texts.
using FileFormat::kAccess;
using FileFormat::kAddress;
using FileFormat::kComment;
using FileFormat::kLevel;
using FileFormat::kRegion;
using FileFormat::kType;
using FileFormat::kTypeInDevice;
using FileFormat::kNameInTree;
using FileFormat::kGroupLevel;
using FileFormat::kTagLevel;

// A setting written on every group or tag, prepared once: its name for lookups and the
// well-known line it makes, so that setting it composes and looks up nothing. (Same result as
// SetValues: every value here is non-empty, and its line is in the pool.)
struct PoolSetting
{
    PoolSetting(QStringView name, QStringView value)
        : name(name), line(SharedLines::instance().idOf(Templates::lineOf(name, value)))
    {
    }
    void writeInto(PropertyList &list) const { list.SetShared(name, line); }

    PropertyName name;
    PropertyList::SharedLineId line;
};

using PoolSettings = std::pair<PoolSetting, PoolSetting>;

// The settings of each row of a table, in the table's order.
template <typename Row, size_t N, typename Make>
std::vector<PoolSettings> settingsOf(const std::array<Row, N> &rows, Make make)
{
    std::vector<PoolSettings> settings;
    for (const Row &row : rows)
        settings.push_back(make(row));
    return settings;
}

// The settings of row, which must be a row of rows itself.
template <typename Row, size_t N>
const PoolSettings &settingsFor(const Row &row, const std::array<Row, N> &rows,
                                const std::vector<PoolSettings> &settings)
{
    for (size_t i = 0; i < N; ++i) {
        if (&rows[i] == &row)
            return settings[i];
    }
    qFatal("a tag type or region that is not a row of the conversion's tables");
}

} // namespace

const TagType &Conversion::tagTypeFor(QStringView word)
{
    for (const TagType &row : TagTypes) {
        if (row.word == word)
            return row;
    }
    return OtherTagType;
}

const TagRegion *Conversion::tagRegionFor(QStringView type, QStringView direction)
{
    const bool read = direction == u"read";
    for (const TagRegion &row : TagRegions) {
        if (row.type == type && row.readDirection == read)
            return &row;
    }
    return nullptr;
}

namespace {

const PoolSetting &tagLevel()
{
    static const PoolSetting level(kLevel, kTagLevel);
    return level;
}

PoolSettings typeSettings(const TagType &row)
{
    return {PoolSetting(kType, row.type), PoolSetting(kTypeInDevice, row.typeInDevice)};
}

// The prepared settings of a row of TagTypes or OtherTagType.
const PoolSettings &typeSettingsFor(const TagType &type)
{
    static const auto rows = settingsOf(TagTypes, typeSettings);
    static const auto other = typeSettings(OtherTagType);
    return &type == &OtherTagType ? other
                                             : settingsFor(type, TagTypes, rows);
}

// The prepared settings of a row of TagRegions.
const PoolSettings &regionSettingsFor(const TagRegion &region)
{
    static const auto rows = settingsOf(TagRegions, [](const TagRegion &row) {
        return PoolSettings(PoolSetting(kRegion, row.region), PoolSetting(kAccess, row.access));
    });
    return settingsFor(region, TagRegions, rows);
}

// Where the lines the conversion sets sit in the tag template. No line before any of them
// has its name, so SetValues and SetShared on a freshly filled list find exactly these.
struct TagTemplatePlaces
{
    size_t name, comment, address, level, type, typeInDevice, region, access;
};

size_t placeOf(const Templates::Template &lines, QStringView name)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        if (PropertyList::lineHasName(QStringView(lines[i].text), name))
            return i;
    }
    qFatal("the tag template has no %s line", qPrintable(name.toString()));
}

const TagTemplatePlaces &tagTemplatePlaces()
{
    static const TagTemplatePlaces places = [] {
        const Templates::Template &lines = Templates::tegTemplate();
        return TagTemplatePlaces{placeOf(lines, kNameInTree),
                                 placeOf(lines, kComment),
                                 placeOf(lines, kAddress),
                                 placeOf(lines, kLevel),
                                 placeOf(lines, kType),
                                 placeOf(lines, kTypeInDevice),
                                 placeOf(lines, kRegion),
                                 placeOf(lines, kAccess)};
    }();
    return places;
}

// How a converted tag's list is made, line by line of the tag template: runs of the
// template's lines (by their ids, the settings' ids in place), and the three lines made of
// the tag's own texts.
struct TagStep
{
    enum Kind { SharedRun, Name, Comment, Address } kind;
    size_t first = 0, end = 0; // the run's lines
};

std::vector<TagStep> tagSteps(const TagTemplatePlaces &places, size_t lineCount)
{
    std::vector<TagStep> steps;
    for (size_t i = 0; i < lineCount; ++i) {
        if (i == places.name)
            steps.push_back({TagStep::Name});
        else if (i == places.comment)
            steps.push_back({TagStep::Comment});
        else if (i == places.address)
            steps.push_back({TagStep::Address});
        else if (!steps.empty() && steps.back().kind == TagStep::SharedRun)
            steps.back().end = i + 1;
        else
            steps.push_back({TagStep::SharedRun, i, i + 1});
    }
    return steps;
}

// Bytes an owned line of that many characters may take in a list, at most.
qsizetype ownedRoomFor(qsizetype characters)
{
    return (CompactText::kHeaderBytes + 2 * characters + 3) & ~qsizetype(3);
}

} // namespace

void Conversion::SetGroupLevel(PropertyList &list)
{
    static const PoolSetting level(kLevel, kGroupLevel);
    level.writeInto(list);
}

void Conversion::SetTagLevel(PropertyList &list)
{
    tagLevel().writeInto(list);
}

void Conversion::SetTagType(PropertyList &list, const TagType &type)
{
    const PoolSettings &settings = typeSettingsFor(type);
    settings.first.writeInto(list);
    settings.second.writeInto(list);
}

void Conversion::SetTagRegion(PropertyList &list, const TagRegion &region)
{
    const PoolSettings &settings = regionSettingsFor(region);
    settings.first.writeInto(list);
    settings.second.writeInto(list);
}

// A million tags pass here: the template's ids are copied with the settings' ids in their
// places, and only the name, address and comment lines are made. No line is looked up by name.
void Conversion::ConvertedTagProperties(PropertyList &list, const ConvertedTag &tag)
{
    const PoolSettings &type = typeSettingsFor(*tag.type);
    const PoolSettings *region = tag.region ? &regionSettingsFor(*tag.region) : nullptr;

    static const Templates::Template &lines = Templates::tegTemplate();
    constexpr size_t kMostTagLines = 64;
    static const auto templateIds = [] {
        const auto ids = Templates::sharedIdsOf(lines);
        if (ids.size() > kMostTagLines)
            qFatal("the tag template has more lines than ConvertedTagProperties takes");
        return ids;
    }();
    const TagTemplatePlaces &places = tagTemplatePlaces();
    std::array<PropertyList::SharedLineId, kMostTagLines> ids;
    std::copy(templateIds.begin(), templateIds.end(), ids.begin());
    ids[places.level] = tagLevel().line;
    ids[places.type] = type.first.line;
    ids[places.typeInDevice] = type.second.line;
    if (region) {
        ids[places.region] = region->first.line;
        ids[places.access] = region->second.line;
    }

    list.clearKeepingRoom();
    list.reserve(qsizetype(lines.size()),
                 ownedRoomFor(kNameInTree.size() + 1 + tag.name.size())
                     + ownedRoomFor(kComment.size() + 1 + tag.comment.size())
                     + ownedRoomFor(kAddress.size() + 1 + tag.address.size()));
    static const std::vector<TagStep> steps = tagSteps(places, lines.size());
    static const QString nameInTreeHead = Templates::lineOf(kNameInTree, {});
    for (const TagStep &step : steps) {
        switch (step.kind) {
        case TagStep::SharedRun:
            list.AddShared(ids.data() + step.first, qsizetype(step.end - step.first));
            break;
        case TagStep::Name:
            list.AddOwned(nameInTreeHead, tag.name);
            break;
        case TagStep::Comment:
            list.AddValue(kComment, tag.comment);
            break;
        case TagStep::Address:
            list.AddValue(kAddress, tag.address);
            break;
        }
    }
}
