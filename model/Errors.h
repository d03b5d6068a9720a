#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <exception>

// Every failure of the converter is an exception whose message is fit to show to the user
// as it stands (error box of the window, stderr of the command). Every text of a failure is
// worded in this header's functions and classes.
class Error : public std::exception
{
public:
    explicit Error(QString message);
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A line index outside 0 .. Count-1 of a string list: "List index out of bounds (%d)".
class ListIndexError : public Error
{
public:
    explicit ListIndexError(qsizetype index);
};

// An absolute node index outside 0 .. Count-1 of the configuration tree.
class TreeIndexError : public Error
{
public:
    explicit TreeIndexError(qsizetype index);
};

// A file that cannot be opened, read, created or written; the message names the file and
// gives the system's reason.
class FileError : public Error
{
public:
    using Error::Error;
    static FileError cannotOpen(const QString &path, const QString &reason);
    static FileError cannotCreate(const QString &path, const QString &reason);
};

// A map line that cannot be converted. message() is exactly the conversion's own text; the
// 1-based line number and the line (after left-trim) say where.
class MapConversionError : public Error
{
public:
    // A variable line without the field of that index (0 the address, 1 the type word):
    // "List index out of bounds (N)", as a string list words a missing line.
    static MapConversionError missingField(qsizetype index, qsizetype lineNumber,
                                           const QString &lineText);
    // An address field that is not hexadecimal: "'x" field "' is not a valid integer value".
    static MapConversionError notAnAddress(QStringView field, qsizetype lineNumber,
                                           const QString &lineText);
    // A variable line before the first request line: "Переменная вне секции [Request]".
    static MapConversionError outsideRequest(qsizetype lineNumber, const QString &lineText);

    qsizetype lineNumber() const { return m_lineNumber; }
    const QString &lineText() const { return m_lineText; }

private:
    MapConversionError(QString message, qsizetype lineNumber, const QString &lineText);

    qsizetype m_lineNumber;
    QString m_lineText;
};

// The text a person reads for a failure: the message, and for a conversion failure a second
// line "Строка N: " followed by the line.
QString describeFailure(const Error &error);

// The text a person reads for the exception being handled, whatever its type: describeFailure
// of an Error, "недостаточно памяти" when memory ran out, "внутренняя ошибка: " and the
// description of any other standard exception, "внутренняя ошибка" for anything else. Call it
// only inside a catch block (outside one the program terminates). Never throws.
QString describeCurrentFailure();
// The same text as its lines: the message, then for a conversion failure "Строка N: " and the
// line. A line may hold any character the file or the map held (for a printer that escapes
// control characters line by line). Throws only std::bad_alloc.
QStringList describeCurrentFailureLines();
