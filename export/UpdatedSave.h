#pragma once

#include <QString>

class ConfigTree;

// The name under which an update that replaces the old configuration keeps its previous bytes:
// the old file's name with ".bak" appended ("plant.qcf.bak").
QString backupPathFor(const QString &oldPath);

// Saves an update's tree into path as SaveConfigDocument does. When path is the old
// configuration oldPath itself, by whatever name, the old file's bytes are first copied to
// backupPathFor(oldPath), replacing an earlier backup as every save replaces a file, and only
// then is the old file replaced. Returns the backup's path, or an empty string when path is
// another file. Throws FileError (the backup or the save failing: the old file is then as it
// was) or TreeIndexError.
QString SaveUpdatedConfig(const ConfigTree &tree, const QString &path, const QString &oldPath);
