#include "export/SaveFixups.h"

#include "export/PropertyLine.h"
#include "model/Encoders.h"
#include "model/TextSearch.h"

#include <array>

namespace {

constexpr QStringView kCategory = u"Category";
constexpr QStringView kMain = u"Main";
constexpr QStringView kBus = u"Bus";
constexpr QStringView kStampName = u"RZ1";

QString categoryFragment(QStringView kind)
{
    using namespace PropertyLine;
    return ValueStart.toString().append(kind).append(ValueEnd).append(NameStart).append(kCategory);
}

// value = "Main" name = "Category, value = "Bus" name = "Category and name = "RZ1, in the
// order of the Fragment bits.
const std::array<QString, 3> &fragmentTexts()
{
    static const std::array<QString, 3> texts = {
        categoryFragment(kMain), categoryFragment(kBus),
        PropertyLine::NameStart.toString().append(kStampName)};
    return texts;
}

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
    if (name.startsWith(kStampName))
        fragments |= StampName;
    return fragments;
}

quint8 SaveFixups::fragmentsIn(QStringView line)
{
    static_assert(MainCategory == 1 << 0 && BusCategory == 1 << 1 && StampName == 1 << 2,
                  "bit i of the search result is fragment i");
    const auto &texts = fragmentTexts();
    static const WordSet fragments = {texts[0], texts[1], texts[2]};
    return quint8(fragments.foundIn(line));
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

const QString &SaveFixups::stampLine()
{
    if (m_stampLine.isEmpty())
        m_stampLine = stampLine(Encoders::ConfigStamp(m_tree));
    return m_stampLine;
}

QString SaveFixups::stampLine(const QString &stamp)
{
    QString line;
    PropertyLine::compose(line, 1, kStampName, stamp); // the stamp's symbols need no escaping
    return line;
}

void ApplySaveFixups(const ConfigTree &tree, StringList &document)
{
    SaveFixups fixups(tree);
    for (qsizetype i = 0; i < document.Count(); ++i) {
        if (fixups.replaces(SaveFixups::fragmentsIn(document.Strings(i))))
            document.SetStrings(i, fixups.stampLine());
    }
}
