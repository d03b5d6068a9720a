#include "export/PropertyLine.h"

#include "export/XmlEscape.h"

namespace PropertyLine {

Parts partsOf(QStringView line)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return {QStringView(), line};
    return {line.first(eq), line.sliced(eq + 1)};
}

void compose(QString &out, int tabs, QStringView name, QStringView value)
{
    out.resize(0);
    out.fill(u'\t', tabs);
    out.append(Open).append(ValueStart);
    appendXmlEscaped(out, value);
    out.append(ValueEnd).append(NameStart);
    appendXmlEscaped(out, name);
    out.append(Close);
}

} // namespace PropertyLine
