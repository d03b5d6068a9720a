#include "export/SaveFixups.h"

#include "format/FileFormat.h"
#include "model/Stamp.h"

#include <array>

namespace {

using FileFormat::kCategory;
constexpr QStringView kMain = FileFormat::categoryOf(FileFormat::NodeKind::Main);
constexpr QStringView kBus = FileFormat::categoryOf(FileFormat::NodeKind::Bus);

} // namespace

quint8 SaveFixups::fragmentsOf(CompactTextView name, CompactTextView value)
{
    // Most names start otherwise than either fragment: their first character decides, without
    // the comparison of a whole fragment (a text in Windows-1251 is decoded for it).
    if (name.size() == 0)
        return 0;
    const char16_t first = name.at(0);
    if (first != kCategory.front().unicode() && first != FileFormat::kStamp.front().unicode())
        return 0;
    quint8 fragments = 0;
    if (name.startsWith(kCategory)) {
        if (value == kMain)
            fragments |= MainCategory;
        else if (value == kBus)
            fragments |= BusCategory;
    }
    if (name.startsWith(FileFormat::kStamp))
        fragments |= StampName;
    return fragments;
}

bool SaveFixups::replaces(quint8 fragments)
{
    if (fragments & MainCategory)
        m_inMainNode = true;
    if (fragments & BusCategory)
        m_inMainNode = false;
    if (!m_inMainNode || !(fragments & StampName))
        return false;
    m_inMainNode = false;
    return true;
}

const QString &SaveFixups::stamp()
{
    if (m_stamp.isEmpty())
        m_stamp = Encoders::ConfigStamp(m_tree);
    return m_stamp;
}
