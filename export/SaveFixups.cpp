#include "export/SaveFixups.h"

#include "model/Encoders.h"
#include "model/TextSearch.h"

namespace {

constexpr QStringView kMainCategoryFragment = u"value = \"Main\" name = \"Category";
constexpr QStringView kBusCategoryFragment = u"value = \"Bus\" name = \"Category";
constexpr QStringView kStampFragment = u"name = \"RZ1";

} // namespace

quint8 SaveFixups::fragmentsIn(QStringView line)
{
    static const WordSet fragments = {kMainCategoryFragment, kBusCategoryFragment,
                                      kStampFragment};
    const quint32 found = fragments.foundIn(line);
    return quint8(((found & 1) ? MainCategory : 0) | ((found & 2) ? BusCategory : 0)
                  | ((found & 4) ? StampName : 0));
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

std::optional<QString> SaveFixups::fixLine(QStringView line)
{
    if (replaces(fragmentsIn(line)))
        return stampLine();
    return std::nullopt;
}

const QString &SaveFixups::stampLine()
{
    if (m_stampLine.isEmpty())
        m_stampLine = stampLine(Encoders::ConfigStamp(m_tree));
    return m_stampLine;
}

QString SaveFixups::stampLine(const QString &stamp)
{
    return QStringLiteral("\t<Property value = \"").append(stamp).append(u"\" name = \"RZ1\"  />");
}

void ApplySaveFixups(const ConfigTree &tree, StringList &document)
{
    SaveFixups fixups(tree);
    for (qsizetype i = 0; i < document.Count(); ++i) {
        if (auto fixed = fixups.fixLine(document.Strings(i)))
            document.SetStrings(i, *fixed);
    }
}
