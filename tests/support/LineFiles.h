#pragma once

// Line lists and files, for tests and fuzzers: a file read whole into a list of its lines, and
// a line list written as a file, the way the document writer's line-list form is checked
// against its streamed form (every line and CR LF in Windows-1251, through the program's own
// file writer, an existing file replaced only once the new one is complete).

#include "format/Cp1251.h"
#include "io/FileWriter.h"
#include "io/TextFile.h"
#include "model/StringList.h"

#include <QFile>
#include <QStringList>

// The lines of a file as the map loader reads them (same failures and size limit).
inline QStringList readLines(const QString &path)
{
    QStringList lines;
    TextFile::Lines::read(path).forEach([&](QStringView line) { lines.append(line.toString()); });
    return lines;
}

inline QStringList readLines(QFile &file, const QString &shownPath,
                             qint64 maxBytes = TextFile::kMaxReadBytes)
{
    QStringList lines;
    TextFile::Lines::read(file, shownPath, maxBytes).forEach(
        [&](QStringView line) { lines.append(line.toString()); });
    return lines;
}

// The line in Windows-1251, then CR LF.
inline void writeLine(FileWriter &writer, QStringView line)
{
    QByteArray bytes = Cp1251::encode(line);
    bytes.append("\r\n");
    writer.put(bytes);
}

inline void saveLines(const QStringList &lines, const QString &path)
{
    FileWriter writer(path);
    for (const QString &line : lines)
        writeLine(writer, line);
    writer.finish();
}

inline void saveLines(const StringList &list, const QString &path)
{
    saveLines(list.lines(), path);
}
