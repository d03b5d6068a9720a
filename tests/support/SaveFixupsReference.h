#pragma once

// The save-time fix-up run over a finished document line list, by text search: the reference
// the writer's fix-up (which reads each Property line's fragments off its name and value) is
// checked against. Only tests use it.

#include "export/SaveFixups.h"
#include "format/Cp1251.h"
#include "format/FileFormat.h"
#include "format/PropertyLine.h"
#include "model/StringList.h"
#include "model/TextSearch.h"

#include <array>
#include <string_view>

namespace SaveFixupsReference {

// value = "Main" name = "Category, value = "Bus" name = "Category and name = "RZ1, in the
// order of the Fragment bits.
inline quint8 fragmentsIn(QStringView line)
{
    using namespace FileFormat;
    using namespace PropertyLine;
    const auto text = [](std::string_view piece) {
        return QString::fromLatin1(piece.data(), qsizetype(piece.size()));
    };
    const auto category = [&text](NodeKind kind) {
        return text(ValueStart).append(categoryOf(kind)).append(text(ValueEnd)).append(text(NameStart)).append(kCategory);
    };
    static_assert(SaveFixups::MainCategory == 1 << 0 && SaveFixups::BusCategory == 1 << 1
                      && SaveFixups::StampName == 1 << 2,
                  "bit i of the search result is fragment i");
    static const std::array<QString, 3> texts = {category(NodeKind::Main), category(NodeKind::Bus),
                                                 text(NameStart).append(kStamp)};
    static const WordSet fragments = {texts[0], texts[1], texts[2]};
    return quint8(fragments.foundIn(line));
}

// The Property line of RZ1 with the stamp, as a line list holds it.
inline QString stampLine(const QString &stamp)
{
    return Cp1251::decode(PropertyLine::bytesOf(1, FileFormat::kStamp, QStringView(stamp))).chopped(2);
}

// Runs the fix-ups over the whole document, in place.
inline void apply(const ConfigTree &tree, StringList &document)
{
    SaveFixups fixups(tree);
    for (qsizetype i = 0; i < document.Count(); ++i) {
        if (fixups.replaces(fragmentsIn(document.Strings(i))))
            document.SetStrings(i, stampLine(fixups.stamp()));
    }
}

} // namespace SaveFixupsReference
