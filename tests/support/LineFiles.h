#pragma once

// A line list as a file, the way the document writer's line-list form is checked against its
// streamed form: every line and CR LF in Windows-1251, through the program's own file writer
// (an existing file replaced only once the new one is complete). Used by tests and fuzzers.

#include "io/FileWriter.h"
#include "io/TextFile.h"
#include "model/StringList.h"

#include <QStringList>

inline void saveLines(const QStringList &lines, const QString &path)
{
    FileWriter writer(path);
    for (const QString &line : lines)
        writer.writeLine(line);
    writer.finish();
}

inline void saveLines(const StringList &list, const QString &path)
{
    saveLines(list.lines(), path);
}
