#include "export/SaveFixups.h"

#include "model/Stamp.h"
#include "model/FileFormat.h"

#include <array>

namespace {

using FileFormat::kCategory;
constexpr QStringView kMain = FileFormat::categoryOf(FileFormat::NodeKind::Main);
constexpr QStringView kBus = FileFormat::categoryOf(FileFormat::NodeKind::Bus);

} // namespace

quint8 SaveFixups::fragmentsOf(CompactTextView name, CompactTextView value)
{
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
