#pragma once

#include "model/Errors.h"

#include <QString>
#include <QStringView>

// The Name=Value rules shared by every string list of the program (property lists, map line
// lists, document line lists). The name of a line is its text before the first "=", the
// value everything after it; a line without "=" has no name and is never found by name.
// Names compare without regard to letter case; the first line of a name wins.
//
// Derived supplies the storage: rawCount, rawAt, rawSet, rawAppend, rawRemove, rawClear;
// rawSet and rawAppend take a view and copy what they keep.
template <typename Derived>
class StringListOps
{
public:
    // Appends the line unchanged; gives its index.
    qsizetype Add(const QString &line) { return self().rawAppend(line); }

    qsizetype Count() const { return self().rawCount(); }

    // Line i; throws ListIndexError outside 0 .. Count-1.
    const QString &Strings(qsizetype i) const
    {
        checkIndex(i);
        return self().rawAt(i);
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
        const QString &line = Strings(i);
        const qsizetype eq = line.indexOf(u'=');
        return eq < 0 ? QString() : line.left(eq);
    }

    // Index of the first line whose name equals name without regard to case, or -1.
    qsizetype IndexOfName(QStringView name) const
    {
        const qsizetype count = Count();
        for (qsizetype i = 0; i < count; ++i) {
            if (lineHasName(self().rawAt(i), name))
                return i;
        }
        return -1;
    }

    // The value of the first line named name; empty when there is none.
    QString Values(QStringView name) const
    {
        const qsizetype i = IndexOfName(name);
        return i < 0 ? QString() : self().rawAt(i).mid(name.size() + 1);
    }

    // A non-empty value rewrites the first line of that name in place (with the name as
    // passed) or appends a new line; an empty value deletes the first line of that name.
    void SetValues(QStringView name, QStringView value)
    {
        const qsizetype i = IndexOfName(name);
        if (value.isEmpty()) {
            if (i >= 0)
                self().rawRemove(i);
            return;
        }
        // Composed in a reused buffer: most values the conversion writes make a well-known
        // line that a PropertyList shares instead of copying.
        static thread_local QString line;
        line.resize(0);
        line.append(name).append(u'=').append(value);
        if (i < 0)
            self().rawAppend(QStringView(line));
        else
            self().rawSet(i, QStringView(line));
        if (line.capacity() > kLargestKeptBuffer)
            line = QString(); // one huge value must not stay allocated for the program's life
    }

    void Clear() { self().rawClear(); }

    // True when the name of line (its text before the first "=") equals name, ignoring case.
    static bool lineHasName(QStringView line, QStringView name)
    {
        if (line.size() <= name.size() || line[name.size()] != u'=')
            return false;
        const QStringView head = line.first(name.size());
        return !head.contains(u'=') && equalIgnoringCase(head, name);
    }

private:
    // Property names are Latin letters and digits: fold ASCII inline (this runs for every line
    // of every lookup) and leave anything else to Qt's comparison.
    static bool equalIgnoringCase(QStringView a, QStringView b)
    {
        for (qsizetype i = 0; i < a.size(); ++i) {
            char16_t x = a[i].unicode();
            char16_t y = b[i].unicode();
            if (x == y)
                continue;
            if (x >= 0x80 || y >= 0x80)
                return a.compare(b, Qt::CaseInsensitive) == 0;
            if (x >= u'A' && x <= u'Z')
                x += u'a' - u'A';
            if (y >= u'A' && y <= u'Z')
                y += u'a' - u'A';
            if (x != y)
                return false;
        }
        return true;
    }

private:
    // Capacity of the SetValues buffer, in UTF-16 units, beyond which it is freed after use.
    static constexpr qsizetype kLargestKeptBuffer = 64 * 1024;

    const Derived &self() const { return static_cast<const Derived &>(*this); }
    Derived &self() { return static_cast<Derived &>(*this); }

    void checkIndex(qsizetype i) const
    {
        if (i < 0 || i >= Count())
            throw ListIndexError(i);
    }
};
