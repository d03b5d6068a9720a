/*
 * Splits a property-list line into its two parts and builds the escaped XML line in a buffer of
 * the caller's.
 */
#include "export/PropertyLine.h"

#include "export/XmlEscape.h"
#include "model/FileFormat.h"

namespace PropertyLine {

Parts partsOf(QStringView line)
{
    return {FileFormat::nameOf(line), FileFormat::valueOf(line)};
}

void compose(QString &out, int tabs, QStringView name, QStringView value)
{
    // name and value must not point into out, whose characters are overwritten before they are
    // read.
    out.resize(0);
    out.fill(u'\t', tabs);
    out.append(Open).append(ValueStart);
    appendXmlEscaped(out, value);
    out.append(ValueEnd).append(NameStart);
    appendXmlEscaped(out, name);
    out.append(Close);
}

} // namespace PropertyLine
