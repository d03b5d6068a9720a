#include "model/Errors.h"

#include <new>

using namespace Qt::Literals::StringLiterals;

namespace {

QString listIndexMessage(qsizetype index)
{
    return u"List index out of bounds (%1)"_s.arg(index);
}

} // namespace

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
    return FileError(QStringLiteral("Не удаётся открыть файл \"%1\": %2").arg(path, reason));
}

FileError FileError::cannotCreate(const QString &path, const QString &reason)
{
    return FileError(QStringLiteral("Не удаётся записать файл \"%1\": %2").arg(path, reason));
}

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
    return MapConversionError(listIndexMessage(index), lineNumber, lineText);
}

MapConversionError MapConversionError::notAnAddress(QStringView field, qsizetype lineNumber,
                                                    const QString &lineText)
{
    // Appended, not arg(): a "%1" in the field must stay as it is.
    QString message = u"'x"_s;
    message.append(field).append(u"' is not a valid integer value");
    return MapConversionError(std::move(message), lineNumber, lineText);
}

MapConversionError MapConversionError::outsideRequest(qsizetype lineNumber,
                                                      const QString &lineText)
{
    return MapConversionError(u"Переменная вне секции [Request]"_s, lineNumber, lineText);
}

namespace {

QStringList failureLines(const Error &error)
{
    const auto *conversion = dynamic_cast<const MapConversionError *>(&error);
    if (!conversion)
        return {error.message()};
    return {error.message(),
            u"Строка "_s + QString::number(conversion->lineNumber()) + u": "_s
                + conversion->lineText()};
}

} // namespace

QString describeFailure(const Error &error)
{
    return failureLines(error).join(u'\n');
}

QString describeCurrentFailure()
{
    try {
        return describeCurrentFailureLines().join(u'\n');
    } catch (...) {
        return u"недостаточно памяти"_s; // the join itself ran out
    }
}

QStringList describeCurrentFailureLines()
{
    try {
        throw;
    } catch (const Error &error) {
        return failureLines(error);
    } catch (const std::bad_alloc &) {
        return {u"недостаточно памяти"_s};
    } catch (const std::exception &error) {
        return {u"внутренняя ошибка: "_s + QString::fromUtf8(error.what())};
    } catch (...) {
        return {u"внутренняя ошибка"_s};
    }
}
