#pragma once

#include "model/StringListOps.h"

#include <QStringList>

// A plain list of text lines with the Name=Value rules of StringListOps: the lines of a map
// file while it is loaded and the lines of a configuration document.
class StringList : public StringListOps<StringList>
{
public:
    StringList() = default;
    explicit StringList(QStringList lines) : m_lines(std::move(lines)) {}

    const QStringList &lines() const { return m_lines; }

private:
    friend class StringListOps<StringList>;
    qsizetype rawCount() const { return m_lines.size(); }
    const QString &rawString(qsizetype i) const { return m_lines.at(i); }
    CompactTextView rawView(qsizetype i) const { return QStringView(m_lines.at(i)); }
    qsizetype rawIndexOfName(QStringView name) const
    {
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            if (lineHasName(rawView(i), name))
                return i;
        }
        return -1;
    }
    void rawSet(qsizetype i, const QString &line) { m_lines[i] = line; }
    void rawSet(qsizetype i, QStringView line) { m_lines[i] = line.toString(); }
    qsizetype rawAppend(const QString &line)
    {
        m_lines.append(line);
        return m_lines.size() - 1;
    }
    qsizetype rawAppend(QStringView line) { return rawAppend(line.toString()); }
    void rawRemove(qsizetype i) { m_lines.removeAt(i); }
    void rawClear() { m_lines.clear(); }

    QStringList m_lines;
};
