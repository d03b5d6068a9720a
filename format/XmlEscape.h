#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Escaping for an XML attribute value in a Windows-1251 document, one character (code point)
// at a time, straight into the document's bytes:
//   & < > "            -> &amp; &lt; &gt; &quot;
//   TAB LF CR          -> &#9; &#10; &#13;   (so attribute normalisation keeps them)
//   other characters XML 1.0 forbids (C0 controls, U+FFFE, U+FFFF, unpaired surrogates) -> ?
//   a character standard Windows-1251 lacks (C1 controls, Greek, CJK, emoji, ...) -> &#N;
//   anything else      -> its byte
// Runs of ordinary characters are copied in bulk. There is one rule, written once, for a text
// held in either form: writeXmlEscapedCp1251 takes its table of what each byte becomes from
// writeXmlEscaped.

// Writes the escaped bytes of text to out, which has room for kMaxEscapedBytesPerUnit bytes per
// UTF-16 unit of text, and gives the end of what it wrote.
// "&#65533;"; a surrogate pair at most "&#1114111;", 10 bytes for its 2 units
inline constexpr qsizetype kMaxEscapedBytesPerUnit = 8;
char *writeXmlEscaped(QStringView text, char *out);

// The same for a text held in Windows-1251 (one byte a character): out has room for
// kMaxEscapedBytes bytes per byte of text.
inline constexpr qsizetype kMaxEscapedBytes = 6; // "&quot;", "&#152;"
char *writeXmlEscapedCp1251(QByteArrayView text, char *out);

// Whether the escape leaves the Windows-1251 byte as it is (else it becomes a reference or
// "?"): the bytes a reader may take as they stand in a written value or name.
bool writtenAsItself(char byte);
