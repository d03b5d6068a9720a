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

// An output a configuration may not be written into (export/OutputRule.h): the message names
// the output (or, for the backup of an update, the backup) as the front end shows it.
class OutputError : public Error
{
public:
    using Error::Error;
    // The output is the map it is made from.
    static OutputError sameAsMap(const QString &output);
    // The output is the previous map of an update.
    static OutputError sameAsPreviousMap(const QString &output);
    // The output is another map the command's run reads.
    static OutputError oneOfTheMaps(const QString &output);
    // The output is a file the run has already written for another map.
    static OutputError writtenBefore(const QString &output);
    // The update replaces its old configuration, and the backup of its bytes would be a file the
    // work reads or writes.
    static OutputError backupNowhere(const QString &backup);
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

// A plant (several maps in one configuration) that cannot be built as it is given; the
// message names the maps concerned.
class PlantError : public Error
{
public:
    static PlantError noMaps();
    // Two maps whose file names without folder and extension, their devices' name, are one.
    static PlantError sameDeviceName(const QString &name, const QString &firstMap,
                                     const QString &secondMap);
    // A port number outside 1 .. most given for a map.
    static PlantError portOutOfRange(const QString &map, int port, int most);
    // Two maps given one port whose controllers cannot share a line: other baud rates ...
    static PlantError ratesOnOnePort(int port, const QString &firstMap, const QString &firstRate,
                                     const QString &secondMap, const QString &secondRate);
    // ... or one device address.
    static PlantError addressOnOnePort(int port, const QString &firstMap,
                                       const QString &secondMap, const QString &address);

private:
    using Error::Error;
};

// A map of a plant that could not be read or converted: which map, and the failure itself,
// whose message and description (describeFailure) this error carries as they are.
class PlantMapError : public Error
{
public:
    PlantMapError(qsizetype mapIndex, const QString &map, const Error &failure);

    qsizetype mapIndex() const { return m_mapIndex; }
    const QString &map() const { return m_map; }
    const QStringList &failureLines() const { return m_failureLines; }

private:
    qsizetype m_mapIndex;
    QString m_map;
    QStringList m_failureLines;
};

// A file that is not a configuration document this program can read. The message names the
// file, the 1-based line and column where the reading stopped, and the reason; every reason
// is worded by one of the functions below.
class ConfigFormatError : public Error
{
public:
    // What the XML parser found wrong (its own words in detail).
    static ConfigFormatError notXml(const QString &path, qint64 line, qint64 column,
                                    const QString &detail);
    // The file ends before the document does (an empty file too).
    static ConfigFormatError truncated(const QString &path, qint64 line, qint64 column);
    // A document type declaration: none is read, so no entity of one is ever expanded.
    static ConfigFormatError documentType(const QString &path, qint64 line, qint64 column);
    // The declaration names another encoding than Windows-1251, or there is none.
    static ConfigFormatError notWindows1251(const QString &path, qint64 line, qint64 column,
                                            const QString &encoding);
    // The document element is not Root.
    static ConfigFormatError notRoot(const QString &path, qint64 line, qint64 column,
                                     const QString &element);
    // An element where the format has none: an unknown one, Root inside the document, an
    // Element or Property inside a Property, a Property directly in Root.
    static ConfigFormatError misplacedElement(const QString &path, qint64 line, qint64 column,
                                              const QString &element, const QString &parent);
    // A Property without its value or name attribute.
    static ConfigFormatError missingAttribute(const QString &path, qint64 line, qint64 column,
                                              const QString &attribute);
    // An attribute the format does not have on that element (it could not be kept).
    static ConfigFormatError unknownAttribute(const QString &path, qint64 line, qint64 column,
                                              const QString &element, const QString &attribute);
    // A Property name with "=" in it: a property line could not carry it.
    static ConfigFormatError equalsInName(const QString &path, qint64 line, qint64 column,
                                          const QString &name);
    // Elements nested deeper than FileFormat::kMostElementDepth.
    static ConfigFormatError tooDeep(const QString &path, qint64 line, qint64 column, int most);
    // A start tag with more attributes than most (no element of the format has that many).
    static ConfigFormatError tooManyAttributes(const QString &path, qint64 line, qint64 column,
                                               int most);
    // Text (not blanks) between the elements.
    static ConfigFormatError textContent(const QString &path, qint64 line, qint64 column);

    qint64 line() const { return m_line; }
    qint64 column() const { return m_column; }

private:
    ConfigFormatError(const QString &path, qint64 line, qint64 column, const QString &reason);

    qint64 m_line;
    qint64 m_column;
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
