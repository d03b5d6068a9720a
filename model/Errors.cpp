/*
 * Builds the program's exceptions and turns a caught one into text. The factory functions compose
 * the wording from the paths, names and numbers they are given, while some types also keep data,
 * such as a line number, for later use. Reporting rests on failureLines, which picks the lines by
 * the dynamic type of the error. describeFailure joins them, describeCurrentFailure does the same
 * for the exception being handled, and PlantMapError stores them when it wraps another error.
 */
#include "model/Errors.h"

#include <new>

using namespace Qt::Literals::StringLiterals;

namespace {

// Shared by ListIndexError and MapConversionError::missingField, so both word a bad index alike: 3
// gives "List index out of bounds (3)".
QString listIndexMessage(qsizetype index)
{
    return u"List index out of bounds (%1)"_s.arg(index);
}

} // namespace

// The UTF-8 copy is made from the member, since the parameter has been moved from by then;
// m_message must therefore stay declared before m_utf8.
Error::Error(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

ListIndexError::ListIndexError(qsizetype index)
    : Error(listIndexMessage(index))
{
}

TreeIndexError::TreeIndexError(qsizetype index)
    : Error(QStringLiteral("Tree index out of bounds (%1)").arg(index))
{
}

FileError FileError::cannotOpen(const QString &path, const QString &reason)
{
    // One arg() call with both strings replaces the markers in a single pass, so a "%2" inside the
    // path stays as it is. Chained calls would put the reason there. The other messages with
    // several values rely on the same.
    return FileError(QStringLiteral("Не удаётся открыть файл \"%1\": %2").arg(path, reason));
}

FileError FileError::cannotCreate(const QString &path, const QString &reason)
{
    return FileError(QStringLiteral("Не удаётся записать файл \"%1\": %2").arg(path, reason));
}

OutputError OutputError::sameAsMap(const QString &output)
{
    return OutputError(u"Файл конфигурации совпадает с файлом карты: \"%1\""_s.arg(output));
}

OutputError OutputError::sameAsPreviousMap(const QString &output)
{
    return OutputError(u"Файл конфигурации совпадает с прежней картой: \"%1\""_s.arg(output));
}

OutputError OutputError::oneOfTheMaps(const QString &output)
{
    return OutputError(u"Файл конфигурации \"%1\" - одна из карт этого запуска"_s.arg(output));
}

OutputError OutputError::writtenBefore(const QString &output)
{
    return OutputError(
        u"Файл конфигурации \"%1\" уже записан для другой карты этого запуска"_s.arg(output));
}

OutputError OutputError::backupNowhere(const QString &backup)
{
    // The suffix applies to the joined literal, so both halves form one string before arg() runs.
    return OutputError(u"Прежнюю конфигурацию негде сохранить: \"%1\" - файл, который этот "
                       u"запуск читает или записывает"_s.arg(backup));
}

// The line number and text are kept beside the message and are not part of it; failureLines adds
// them as a second line.
MapConversionError::MapConversionError(QString message, qsizetype lineNumber,
                                       const QString &lineText)
    : Error(std::move(message))
    , m_lineNumber(lineNumber)
    , m_lineText(lineText)
{
}

MapConversionError MapConversionError::missingField(qsizetype index, qsizetype lineNumber,
                                                    const QString &lineText)
{
    // Reads the same as a ListIndexError, but the type carries the map line, so the report shows
    // where the field was missing.
    return MapConversionError(listIndexMessage(index), lineNumber, lineText);
}

MapConversionError MapConversionError::notAnAddress(QStringView field, qsizetype lineNumber,
                                                    const QString &lineText)
{
    // Appended, not arg(): a "%1" in the field must stay as it is.
    QString message = u"'x"_s;
    // A field "1G" gives "'x1G' is not a valid integer value"; the x is part of the wording, not
    // of the field.
    message.append(field).append(u"' is not a valid integer value");
    return MapConversionError(std::move(message), lineNumber, lineText);
}

MapConversionError MapConversionError::outsideRequest(qsizetype lineNumber,
                                                      const QString &lineText)
{
    return MapConversionError(u"Переменная вне секции [Request]"_s, lineNumber, lineText);
}

PlantError PlantError::noMaps()
{
    return PlantError(u"Не задано ни одной карты"_s);
}

PlantError PlantError::sameDeviceName(const QString &name, const QString &firstMap,
                                      const QString &secondMap)
{
    return PlantError(u"Карты %1 и %2 дают устройству одно имя «%3»: переименуйте одну из них"_s
                          .arg(firstMap, secondMap, name));
}

PlantError PlantError::portOutOfRange(const QString &map, int port, int most)
{
    // The numbers become strings first, because the arg() overload that takes several values at
    // once accepts only strings.
    return PlantError(u"Для карты %1 задан порт %2, а порты COM нумеруются от 1 до %3"_s.arg(
        map, QString::number(port), QString::number(most)));
}

PlantError PlantError::ratesOnOnePort(int port, const QString &firstMap, const QString &firstRate,
                                      const QString &secondMap, const QString &secondRate)
{
    return PlantError(u"Карты %1 и %2 заданы на один порт COM%3, но скорости у них разные: "
                      u"«%4» и «%5»"_s.arg(firstMap, secondMap, QString::number(port),
                                           firstRate, secondRate));
}

PlantError PlantError::addressOnOnePort(int port, const QString &firstMap,
                                        const QString &secondMap, const QString &address)
{
    return PlantError(u"Карты %1 и %2 заданы на один порт COM%3, но адрес устройства у них "
                      u"один: «%4»"_s.arg(firstMap, secondMap, QString::number(port), address));
}

// The position goes into the message and is also kept as numbers, so a caller need not parse it
// back out. Each factory below supplies only the reason, which lands in %4 and may hold quoted
// input without being expanded again.
ConfigFormatError::ConfigFormatError(const QString &path, qint64 line, qint64 column,
                                     const QString &reason)
    : Error(u"Файл \"%1\" не читается как конфигурация: строка %2, столбец %3: %4"_s.arg(
          path, QString::number(line), QString::number(column), reason))
    , m_line(line)
    , m_column(column)
{
}

ConfigFormatError ConfigFormatError::notXml(const QString &path, qint64 line, qint64 column,
                                            const QString &detail)
{
    // Returning a braced list calls the four-argument constructor implicitly, so that constructor
    // must not become explicit; the factories below depend on it too.
    return {path, line, column, u"это не XML (%1)"_s.arg(detail)};
}

ConfigFormatError ConfigFormatError::truncated(const QString &path, qint64 line, qint64 column)
{
    return {path, line, column, u"файл обрывается до конца документа"_s};
}

ConfigFormatError ConfigFormatError::documentType(const QString &path, qint64 line,
                                                  qint64 column)
{
    return {path, line, column, u"объявление типа документа (DOCTYPE) не допускается"_s};
}

ConfigFormatError ConfigFormatError::notWindows1251(const QString &path, qint64 line,
                                                    qint64 column, const QString &encoding)
{
    // An empty encoding selects the text saying that the declaration does not state Windows-1251;
    // a name such as "UTF-8" is quoted in the other one.
    return {path, line, column,
            encoding.isEmpty()
                ? u"в объявлении XML не указана кодировка Windows-1251"_s
                : u"кодировка «%1», а читается только Windows-1251"_s.arg(encoding)};
}

ConfigFormatError ConfigFormatError::notRoot(const QString &path, qint64 line, qint64 column,
                                             const QString &element)
{
    return {path, line, column, u"корневой элемент «%1», а должен быть Root"_s.arg(element)};
}

ConfigFormatError ConfigFormatError::misplacedElement(const QString &path, qint64 line,
                                                      qint64 column, const QString &element,
                                                      const QString &parent)
{
    return {path, line, column, u"элемент «%1» внутри «%2» не допускается"_s.arg(element, parent)};
}

ConfigFormatError ConfigFormatError::missingAttribute(const QString &path, qint64 line,
                                                      qint64 column, const QString &attribute)
{
    return {path, line, column, u"у элемента Property нет атрибута %1"_s.arg(attribute)};
}

ConfigFormatError ConfigFormatError::unknownAttribute(const QString &path, qint64 line,
                                                      qint64 column, const QString &element,
                                                      const QString &attribute)
{
    return {path, line, column,
            u"у элемента %1 не бывает атрибута «%2»"_s.arg(element, attribute)};
}

ConfigFormatError ConfigFormatError::equalsInName(const QString &path, qint64 line,
                                                  qint64 column, const QString &name)
{
    return {path, line, column, u"имя свойства «%1» содержит «=»"_s.arg(name)};
}

ConfigFormatError ConfigFormatError::tooDeep(const QString &path, qint64 line, qint64 column,
                                             int most)
{
    // The limit is passed in, so the message shows the caller's number and holds no copy of its
    // own to keep in step.
    return {path, line, column, u"элементы Element вложены глубже %1 уровней"_s.arg(most)};
}

ConfigFormatError ConfigFormatError::tooManyAttributes(const QString &path, qint64 line,
                                                       qint64 column, int most)
{
    return {path, line, column, u"у элемента больше %1 атрибутов"_s.arg(most)};
}

ConfigFormatError ConfigFormatError::textContent(const QString &path, qint64 line, qint64 column)
{
    return {path, line, column, u"текст между элементами не допускается"_s};
}

namespace {

// Declared ahead of its definition because the PlantMapError constructor calls it.
QStringList failureLines(const Error &error);

} // namespace

// Takes over the message and the finished report lines, not the failure itself: the reference need
// not outlive the constructor, and the failure's real type, which decides the lines, can still be
// seen here. The map is kept apart and is not added to the message. The leading :: is needed
// because the member failureLines() hides the free function inside the class.
PlantMapError::PlantMapError(qsizetype mapIndex, const QString &map, const Error &failure)
    : Error(failure.message())
    , m_mapIndex(mapIndex)
    , m_map(map)
    , m_failureLines(::failureLines(failure))
{
}

namespace {

QStringList failureLines(const Error &error)
{
    // A wrapped failure is no longer a MapConversionError, so without this test the report would
    // shrink to the message and lose the map line. The lines stored at construction are returned
    // instead.
    if (const auto *plantMap = dynamic_cast<const PlantMapError *>(&error))
        return plantMap->failureLines();
    const auto *conversion = dynamic_cast<const MapConversionError *>(&error);
    if (!conversion)
        return {error.message()};
    // Two entries, for example "List index out of bounds (3)" and "Строка 12: " followed by the
    // text of that line. Joining with + leaves any "%1" in the map text alone.
    return {error.message(),
            u"Строка "_s + QString::number(conversion->lineNumber()) + u": "_s
                + conversion->lineText()};
}

} // namespace

QString describeFailure(const Error &error)
{
    return failureLines(error).join(u'\n');
}

// Call it only while an exception is being handled, as describeCurrentFailureLines rethrows it.
// Entering the try block does not change which exception that is.
QString describeCurrentFailure()
{
    try {
        return describeCurrentFailureLines().join(u'\n');
    } catch (...) {
        // The literal is static data and needs no allocation, so this answer works even when
        // memory has run out.
        return u"недостаточно памяти"_s; // the join itself ran out
    }
}

// Sorts the exception being handled by rethrowing it into its own handlers, so one function serves
// every catch (...) site. Building the list allocates and can throw in turn;
// describeCurrentFailure catches that, a direct caller has to expect it.
QStringList describeCurrentFailureLines()
{
    try {
        // With no exception being handled, this ends the program through std::terminate.
        throw;
    } catch (const Error &error) {
        return failureLines(error);
    } catch (const std::bad_alloc &) {
        // Has to come before the std::exception handler, which would also match bad_alloc and
        // report it as an internal error.
        return {u"недостаточно памяти"_s};
    } catch (const std::exception &error) {
        return {u"внутренняя ошибка: "_s + QString::fromUtf8(error.what())};
    } catch (...) {
        return {u"внутренняя ошибка"_s};
    }
}
