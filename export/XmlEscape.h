#pragma once

#include <QByteArrayView>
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

// The same escaping for a text held in Windows-1251 (one byte a character), its result in
// Windows-1251 too: writes the escaped bytes of text to out, which has room for
// kMaxEscapedBytes bytes per byte of text, and gives the end of what it wrote. Equal, byte for
// byte, to Cp1251::encode of appendXmlEscaped of the decoded text: the table behind it is
// made by that very path, one byte at a time.
inline constexpr qsizetype kMaxEscapedBytes = 6; // "&quot;", "&#152;"
char *writeXmlEscapedCp1251(QByteArrayView text, char *out);
