#include "export/XmlEscape.h"

#include "model/Cp1251.h"

#include <array>

namespace {

// ASCII characters written as they are.
constexpr std::array<bool, 0x80> kOrdinaryAscii = [] {
    std::array<bool, 0x80> ordinary{};
    for (char16_t u = 0x20; u < 0x80; ++u)
        ordinary[u] = u != u'&' && u != u'<' && u != u'>' && u != u'"';
    return ordinary;
}();

bool isOrdinary(char16_t u)
{
    if (u < 0x80)
        return kOrdinaryAscii[u];
    return !QChar::isSurrogate(u) && Cp1251::inStandardTable(u);
}

bool forbiddenInXml(char32_t codePoint)
{
    return (codePoint < 0x20 && codePoint != 0x9 && codePoint != 0xA && codePoint != 0xD)
           || codePoint == 0xFFFE || codePoint == 0xFFFF
           || QChar::isSurrogate(codePoint);
}

void appendSpecial(QString &out, char32_t codePoint)
{
    switch (codePoint) {
    case u'&': out.append(u"&amp;"); return;
    case u'<': out.append(u"&lt;"); return;
    case u'>': out.append(u"&gt;"); return;
    case u'"': out.append(u"&quot;"); return;
    default: break;
    }
    if (forbiddenInXml(codePoint)) {
        out.append(u'?');
        return;
    }
    // TAB, LF, CR and every character the code page cannot carry: a character reference.
    out.append(u"&#").append(QString::number(codePoint)).append(u';');
}

} // namespace

void appendXmlEscaped(QString &out, QStringView text)
{
    const char16_t *data = text.utf16();
    const qsizetype size = text.size();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = data[i];
        if (isOrdinary(u))
            continue;
        out.append(QStringView(data + runStart, i - runStart));
        char32_t codePoint = u;
        if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(data[i + 1]))
            codePoint = QChar::surrogateToUcs4(u, data[++i]);
        appendSpecial(out, codePoint);
        runStart = i + 1;
    }
    out.append(QStringView(data + runStart, size - runStart));
}
