#pragma once

#include "format/CompactText.h"
#include "format/FileFormat.h"
#include "model/Errors.h"

#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <cstring>

// The Name=Value rules shared by every string list of the program (property lists, map line
// lists, document line lists). The name of a line is its text before the first "=", the
// value everything after it; a line without "=" has no name and is never found by name.
// Names compare without regard to letter case; the first line of a name wins.
//
// Derived supplies the storage: rawCount; rawString (line i as a QString or a reference to
// one) and rawView (line i as a CompactTextView); rawIndexOfName (the first i for which
// lineHasName(rawView(i), name) holds, or -1); rawSet, rawAppend, rawRemove, rawClear.
// rawSet and rawAppend take a view and copy what they keep.
template <typename Derived>
class StringListOps
{
public:
    // Appends the line unchanged; gives its index.
    qsizetype Add(const QString &line) { return self().rawAppend(line); }

    qsizetype Count() const { return self().rawCount(); }

    // Line i; throws ListIndexError outside 0 .. Count-1.
    decltype(auto) Strings(qsizetype i) const
    {
        checkIndex(i);
        return self().rawString(i);
    }

    // Replaces line i; throws ListIndexError outside 0 .. Count-1.
    void SetStrings(qsizetype i, const QString &line)
    {
        checkIndex(i);
        self().rawSet(i, line);
    }

    // The text of line i before its first "=", empty without "="; throws ListIndexError.
    QString Names(qsizetype i) const
    {
        checkIndex(i);
        return FileFormat::nameOf(self().rawView(i)).toString();
    }

    // Index of the first line whose name equals name without regard to case, or -1.
    qsizetype IndexOfName(QStringView name) const { return self().rawIndexOfName(name); }

    // The value of the first line named name; empty when there is none.
    QString Values(QStringView name) const
    {
        const qsizetype i = IndexOfName(name);
        return i < 0 ? QString() : self().rawView(i).sliced(name.size() + 1).toString();
    }

    // A non-empty value rewrites the first line of that name in place (with the name as
    // passed) or appends a new line; an empty value deletes the first line of that name.
    void SetValues(QStringView name, QStringView value) { setValueAt(IndexOfName(name), name, value); }

    void Clear() { self().rawClear(); }

protected:
    // SetValues for line i, the first line named name (-1: none).
    void setValueAt(qsizetype i, QStringView name, QStringView value)
    {
        if (value.isEmpty()) {
            if (i >= 0)
                self().rawRemove(i);
            return;
        }
        // Composed on the stack (the heap only for a long line): most values the conversion
        // writes make a well-known line that a PropertyList shares instead of copying. Not
        // kept per thread: MinGW frees a thread's thread_local storage before it runs their
        // destructors, so one with a destructor corrupts the heap when the thread ends.
        QVarLengthArray<char16_t, 256> line(name.size() + 1 + value.size());
        char16_t *at = line.data();
        if (!name.isEmpty()) // an empty view may have no data to copy from
            std::memcpy(at, name.utf16(), size_t(name.size()) * sizeof(char16_t));
        at[name.size()] = u'=';
        std::memcpy(at + name.size() + 1, value.utf16(), size_t(value.size()) * sizeof(char16_t));
        if (i < 0)
            self().rawAppend(QStringView(line.data(), line.size()));
        else
            self().rawSet(i, QStringView(line.data(), line.size()));
    }

public:
    // True when the name of line (its text before the first "=") is name (FileFormat::sameName).
    // A line's name ends at its first "=", so a name holding "=" is no line's.
    static bool lineHasName(CompactTextView line, QStringView name)
    {
        const qsizetype size = name.size();
        if (line.size() <= size || line.at(size) != u'=')
            return false;
        return FileFormat::sameName(line.first(size), name) && !name.contains(u'=');
    }

private:
    const Derived &self() const { return static_cast<const Derived &>(*this); }
    Derived &self() { return static_cast<Derived &>(*this); }

    void checkIndex(qsizetype i) const
    {
        if (i < 0 || i >= Count())
            throw ListIndexError(i);
    }
};
