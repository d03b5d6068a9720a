#include "model/Errors.h"

Error::Error(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

ListIndexError::ListIndexError(qsizetype index)
    : Error(QStringLiteral("List index out of bounds (%1)").arg(index))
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
