#pragma once

// The bytes a save writes for a tree, made from the line list of BuildConfigDocument: what the
// tests and the configuration fuzzer compare a read-back or a carried-over document with.

#include "export/ConfigWriter.h"
#include "format/Cp1251.h"
#include "model/ConfigTree.h"
#include "model/StringList.h"

#include <QByteArray>

inline QByteArray writtenBytes(const ConfigTree &tree)
{
    const StringList document = BuildConfigDocument(tree);
    QByteArray bytes;
    for (const QString &line : document.lines())
        bytes.append(Cp1251::encode(line)).append("\r\n");
    return bytes;
}
