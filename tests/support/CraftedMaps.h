#pragma once

// Maps that reading cuts short or reads in another encoding than they seem to be in, and
// their plain neighbours. fuzz/corpus/mapfile/ holds them as seeds (header-only.map for
// headerWithoutRequest).

#include "format/Cp1251.h"

#include <QByteArray>
#include <QString>

namespace CraftedMaps {

// The bytes of a literal, NULs included.
template <qsizetype N>
QByteArray bytes(const char (&literal)[N])
{
    return QByteArray(literal, N - 1);
}

inline QByteArray utf16(const QString &text, bool bigEndian)
{
    QByteArray out;
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        out.append(bigEndian ? high : low).append(bigEndian ? low : high);
    }
    return out;
}

// A map that raises no note, with Russian comments.
inline QString cleanText()
{
    return QStringLiteral("; Карта насосной\r\nBaudrate=19200\r\nAddress=5\r\nPeriod=500\r\n"
                          "[Request1]\r\nDirection=read\r\nType=reg\r\n"
                          "var_1=10#int#Temp#Температура\r\n");
}

// Lines 1-3 the header, 4-6 a section with one tag; the NUL on line 7 drops var_3 and the
// 16 bytes from the NUL on.
inline QByteArray nulInTheMiddle()
{
    return bytes("Baudrate=19200\r\nAddress=5\r\nPeriod=500\r\n[Request1]\r\nType=reg\r\n"
                 "var_1=1#int#A\r\nvar_2=2#int#B\0var_3=3#int#C\r\n");
}

inline QByteArray utf16LeWithoutMark()
{
    return utf16(cleanText(), false);
}

inline QByteArray utf16BeWithoutMark()
{
    return utf16(cleanText(), true);
}

inline QByteArray headerWithoutRequest()
{
    return "Baudrate=9600\r\nAddress=2\r\nPeriod=250\r\n";
}

// The start of an executable: its first NUL is byte 7, on line 1; 57 bytes are left unread.
inline QByteArray binaryGarbage()
{
    return bytes("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3E\0\x01\0\0\0\x40\x10\0\0"
                 "\0\0\0\0\x40\0\0\0\0\0\0\0\xE8\x3A\0\0\0\0\0\0\0\0\0\0\x40\0\x38\0\x0D\0\x40\0"
                 "\x1F\0\x1E\0");
}

// Every header value other than digits.
inline QByteArray headerValuesNotNumbers()
{
    return "Baudrate=fast\r\nAddress=0x05\r\nPeriod=500 ms\r\n[Request1]\r\nType=reg\r\n"
           "var_1=1#int#A\r\n";
}

inline QByteArray utf8CyrillicWithoutMark()
{
    return cleanText().toUtf8();
}

inline QByteArray asciiOnly()
{
    return "Baudrate=19200\r\nAddress=5\r\nPeriod=500\r\n[Request1]\r\nDirection=read\r\n"
           "Type=reg\r\nvar_1=10#int#Temp#Outdoor\r\n";
}

inline QByteArray cp1251Cyrillic()
{
    return Cp1251::encode(cleanText());
}

} // namespace CraftedMaps
