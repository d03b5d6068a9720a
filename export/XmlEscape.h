#pragma once

#include <QString>
#include <QStringView>

// Appends text to out escaped for an XML attribute value in a Windows-1251 document, one
// character (code point) at a time:
//   & < > "            -> &amp; &lt; &gt; &quot;
//   TAB LF CR          -> &#9; &#10; &#13;   (so attribute normalisation keeps them)
//   other characters XML 1.0 forbids (C0 controls, U+FFFE, U+FFFF, unpaired surrogates) -> ?
//   a character standard Windows-1251 lacks (C1 controls, Greek, CJK, emoji, ...) -> &#N;
//   anything else      -> itself
// Runs of ordinary characters are copied in bulk.
void appendXmlEscaped(QString &out, QStringView text);
