#include "io/FileReplacement.h"

#include "model/Errors.h"
#include "platform/Files.h"

#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

namespace {

// Past this many links in a row the path is taken for a loop, as the system itself does.
constexpr int kMaxLinksFollowed = 40;

// The file path names, its symbolic links followed (the last may name no file yet); none when
// they go round in a loop, which would otherwise be replaced by a regular file.
std::optional<QString> followLinks(const QString &path)
{
    QString current = path;
    for (int followed = 0; followed <= kMaxLinksFollowed; ++followed) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        current = info.symLinkTarget();
    }
    return std::nullopt;
}

QString randomSuffix()
{
    static constexpr char kSymbols[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix(u'.');
    for (int i = 0; i < 6; ++i)
        suffix.append(QLatin1Char(kSymbols[QRandomGenerator::global()->bounded(62)]));
    return suffix;
}

} // namespace

QString FileReplacement::temporaryNameFor(const QString &targetName, qsizetype maxBytes)
{
    const QString suffix = randomSuffix();
    QString stem = targetName;
    while (!stem.isEmpty() && Platform::fileNameLength(stem + suffix) > maxBytes) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem + suffix;
}

FileReplacement::FileReplacement(const QString &path, const QString &shownPath)
    : m_shownPath(shownPath)
{
    const std::optional<QString> target = followLinks(path);
    if (!target) // in the system's words for a loop of links
        throw FileError::cannotCreate(shownPath, QString::fromLocal8Bit(std::strerror(ELOOP)));
    m_target = *target;
    if (QFileInfo(m_target).isDir())
        throw FileError::cannotCreate(shownPath, QStringLiteral("это папка, а не файл"));
    open();
}

FileReplacement::~FileReplacement()
{
    cancel();
}

void FileReplacement::cancel() noexcept
{
    if (m_committed)
        return;
    m_file.close();
    if (!m_temporary.isEmpty())
        QFile::remove(m_temporary);
    m_temporary.clear();
}

// Closing can fail too (a network file system reports a late write error there).
void FileReplacement::closeFile()
{
    m_file.close();
    if (m_file.error() != QFileDevice::NoError) {
        const QString reason = m_file.errorString();
        cancel();
        throw FileError::cannotCreate(m_shownPath, reason);
    }
}

void FileReplacement::failWith(const QString &reason)
{
    cancel();
    throw FileError::cannotCreate(m_shownPath, reason);
}

namespace {

// A size as a person reads it ("2,2 ГБ"); in bytes below a kilobyte, or where the rounding
// would make two sizes that differ look alike.
QString shownSize(qint64 bytes, bool exact)
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    return exact || bytes < 1024
        ? QStringLiteral("%1 байт").arg(russian.toString(bytes))
        : russian.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace

void FileReplacement::requireRoom(qint64 bytes)
{
    const std::optional<qint64> free = freeBytes();
    if (!free || bytes <= *free)
        return;
    const bool exact = shownSize(bytes, false) == shownSize(*free, false);
    cancel();
    throw FileError::cannotCreate(m_shownPath,
                                  QStringLiteral("недостаточно места на диске: нужно %1, "
                                                 "свободно %2")
                                      .arg(shownSize(bytes, exact), shownSize(*free, exact)));
}

QString FileReplacement::newPathBeside() const
{
    const QFileInfo target(m_target);
    return target.absolutePath() + u'/' + temporaryNameFor(target.fileName());
}

void FileReplacement::open()
{
    const QString folder = QFileInfo(m_target).absolutePath();
    const auto newPath = [this] { return newPathBeside(); };
    if (const auto created = Platform::createNewFile(folder, newPath, m_file, m_temporary);
        !created.ok())
        failWith(created.reason());
    if (const auto refused = Platform::passOwnerOn(m_target, m_file); !refused.ok()) {
        failWith(QStringLiteral("файл принадлежит другому пользователю, и новый файл не "
                                "удаётся передать ему (%1); прежний файл не изменён")
                     .arg(refused.reason()));
    }
}

std::optional<qint64> FileReplacement::freeBytes()
{
    return Platform::freeBytes(m_file, QFileInfo(m_target).absolutePath());
}

// An unnamed file gets a name beside the target, from which the replace takes it.
void FileReplacement::giveName()
{
    const auto newPath = [this] { return newPathBeside(); };
    if (const auto named = Platform::nameNewFile(m_file, newPath, m_temporary); !named.ok())
        failWith(named.reason());
}

void FileReplacement::commit()
{
    // A sync whose failure went unnoticed would let the rename put a file of holes in the
    // target's place: its result decides whether the old file goes.
    if (const auto synced = Platform::syncData(m_file); !synced.ok())
        failWith(synced.reason());
    if (m_temporary.isEmpty())
        giveName();
    closeFile();
    if (const auto replaced = Platform::replaceFile(m_temporary, m_target); !replaced.ok())
        failWith(replaced.reason());
    m_committed = true;
    m_temporary.clear();
    // The rename is durable only once the folder is on the disk too.
    if (const auto synced = Platform::syncFolder(QFileInfo(m_target).absolutePath()); !synced.ok())
        throw FileError::cannotCreate(m_shownPath, synced.reason());
}
