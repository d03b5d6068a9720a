/*
 * Fills the list from a file and writes it back line by line; a load replaces the lines held
 * before.
 */
#include "model/StringList.h"

#include "model/TextFile.h"

void StringList::LoadFromFile(const QString &path)
{
    m_lines = TextFile::readLines(path);
}

void StringList::LoadFromStream(QFile &file, const QString &shownPath)
{
    m_lines = TextFile::readLines(file, shownPath);
}

void StringList::SaveToFile(const QString &path) const
{
    Cp1251FileWriter writer(path);
    for (const QString &line : m_lines)
        writer.writeLine(line);
    writer.commit();
}
