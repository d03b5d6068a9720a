#pragma once

#include "format/CompactText.h"

#include <QString>
#include <QStringView>

// One line of a map file, after left-trim, as the conversion reads it. A line is recognised
// by the keywords it contains (exact, case-sensitive, anywhere in the line) and acts as every
// kind whose keyword it holds; a line whose first character is ";" is a comment and nothing
// else. Everything here is a pure function of the line text.
namespace MapLine {

enum Kind : unsigned {
    Baudrate = 1u << 0, // "Baudrate": bus speed (header pass)
    DeviceAddress = 1u << 1, // "Address": device address (header pass)
    Period = 1u << 2, // "Period": reading period (header pass)
    Request = 1u << 3, // "[Request": a new group
    Direction = 1u << 4, // "Direction": the current direction
    Type = 1u << 5, // "Type": the current type
    Variable = 1u << 6, // "var": one tag
};

// The kinds the line belongs to, or-ed together; 0 for a comment or an unrecognised line.
unsigned kindsOf(CompactTextView line);
inline unsigned kindsOf(QStringView line)
{
    return kindsOf(CompactTextView(line));
}

// The keyword that marks a kind of line ("Type" for Type, ...).
QStringView keywordOf(Kind kind);

// The text after the first "="; the whole line when it holds none.
QStringView valueOf(QStringView line);
CompactTextView valueOf(CompactTextView line);

// The line with 256 characters removed from its first "=" on (the "=" and the 255 after it),
// so a long line keeps its characters beyond them; the whole line when it holds no "=".
QString leftPartOf(QStringView line);

// Walks the fields of a text split at separator the way a string list splits a text into
// lines once every separator has become a line break: CR, LF and CR LF break as well, a break
// at the very end opens no further field, an empty text has no field and a NUL ends the text.
// An empty separator splits at line breaks only.
class FieldSplitter
{
public:
    FieldSplitter(QStringView text, QStringView separator);
    // The next field into field; false when there is none left.
    bool next(QStringView &field);

private:
    bool nextAtCharacter(char16_t separator, QStringView &field);
    bool separatorAt(qsizetype i) const;
    qsizetype breakLengthAt(qsizetype i) const;

    QStringView m_text;
    QStringView m_separator;
    qsizetype m_position = 0;
};

// One or more of the digits 0-9 and nothing else: what a baud rate, a device address and a
// period are.
bool isDecimalNumber(QStringView value);

// Register address "x" + digits read as hexadecimal into a signed 32-bit value and written
// back in decimal ("FFFFFFFF" gives "-1"). digits must be one or more of 0-9, A-F, a-f with
// a value of at most FFFFFFFF (leading zeros allowed). False when they are not. bits, when
// given, receives the value as read.
bool hexAddressToDecimal(QStringView digits, QString &decimal, quint32 *bits = nullptr);

// A variable line's tag, before the duplicate check. The texts are views into the line, so a
// name of any length is not copied on its way into the tree: they are valid while the line is
// (the name of a line of two fields is made in leftPart and viewed there).
struct VariableFields
{
    QString address; // decimal
    quint32 addressBits = 0; // the hexadecimal value as read
    QStringView typeWord; // "bool", "long", "real", "int" or anything else
    QStringView name;
    QStringView comment; // empty when the line has none
    QString leftPart; // the name of a line of two fields
};

// Converts a variable line into variable, whose strings keep their room: a reader of many lines
// passes the same fields each time. Throws MapConversionError carrying lineNumber and the line:
// "List index out of bounds (0)" without any field, "'x…' is not a valid integer value" for an
// address that is not hexadecimal, "List index out of bounds (1)" without a type word; the
// checks come in that order.
void parseVariable(QStringView line, qsizetype lineNumber, VariableFields &variable);

} // namespace MapLine
