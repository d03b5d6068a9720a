#include "export/UpdatedSave.h"

#include "export/ConfigWriter.h"
#include "io/FileReplacement.h"
#include "model/Errors.h"
#include "platform/FileIdentity.h"

#include <QFile>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Copies the bytes of from into a new file that replaces to once it is complete and on the
// disk, a piece at a time: an old configuration may be larger than memory allows to hold twice.
void copyDurably(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw FileError::cannotOpen(from, source.errorString());
    FileReplacement copy(to, to);
    // The backup is as private as the file it keeps.
    if (!copy.file().setPermissions(source.permissions()))
        throw FileError::cannotCreate(to, copy.file().errorString());
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 read = source.read(piece.data(), piece.size());
        if (read < 0)
            throw FileError::cannotOpen(from, source.errorString());
        if (read == 0)
            break;
        if (copy.file().write(piece.constData(), read) != read)
            throw FileError::cannotCreate(to, copy.file().errorString());
    }
    copy.commit();
}

} // namespace

QString backupPathFor(const QString &oldPath)
{
    return oldPath + u".bak"_s;
}

QString SaveUpdatedConfig(const ConfigTree &tree, const QString &path, const QString &oldPath)
{
    const std::optional<FileIdentity> output = identityOf(path);
    QString backup;
    if (output && output == identityOf(oldPath)) {
        backup = backupPathFor(oldPath);
        copyDurably(oldPath, backup);
    }
    SaveConfigDocument(tree, path);
    return backup;
}
