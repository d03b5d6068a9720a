#pragma once

#include <QString>
#include <QStringView>

// The Property line of the configuration document, one for every property-list line N=V:
//     TABS<Property value = "V" name = "N"  />
// with N and V escaped. compose() makes it as text: the lines the document writer prepares
// once (well-known lines, the stamp line of the save-time fix-up) and lines held in UTF-16. A
// list's own line held in Windows-1251 is written from these same pieces as bytes, escaped by
// writeXmlEscapedCp1251 (export/ConfigWriter.cpp); the escaping table of tst_configwriter goes
// through both.
namespace PropertyLine {

// The pieces of the form in their order: Open, ValueStart, the value, ValueEnd, NameStart,
// the name, Close.
inline constexpr QStringView Open = u"<Property ";
inline constexpr QStringView ValueStart = u"value = \"";
inline constexpr QStringView ValueEnd = u"\" ";
inline constexpr QStringView NameStart = u"name = \"";
inline constexpr QStringView Close = u"\"  />";

// The name and the value of a property-list line: the text before and after its first "=".
// A line without "=" has an empty name and is all value.
struct Parts
{
    QStringView name;
    QStringView value;
};
Parts partsOf(QStringView line);

// Replaces out by the Property line of name and value with tabs tabs in front. out keeps its
// capacity, so one buffer serves every line.
void compose(QString &out, int tabs, QStringView name, QStringView value);

} // namespace PropertyLine
