#include "export/SaveFixups.h"

#include "model/Encoders.h"

namespace {

constexpr QStringView kMainCategoryFragment = u"value = \"Main\" name = \"Category";
constexpr QStringView kBusCategoryFragment = u"value = \"Bus\" name = \"Category";
constexpr QStringView kStampFragment = u"name = \"RZ1";

} // namespace

std::optional<QString> SaveFixups::fixLine(QStringView line)
{
    if (line.contains(kMainCategoryFragment))
        m_inMainNode = true;
    if (line.contains(kBusCategoryFragment))
        m_inMainNode = false;
    if (!m_inMainNode || !line.contains(kStampFragment))
        return std::nullopt;
    m_inMainNode = false;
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
