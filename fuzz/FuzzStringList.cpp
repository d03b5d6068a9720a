// Fuzz target: any sequence of operations on a PropertyList and a StringList at once, each
// checked against a plain QStringList that follows the Name=Value rules as they are stated:
// the name is the text before the first "=", found without regard to letter case, the value
// everything after it; writing a non-empty value rewrites the first such line with the name
// as passed or appends one, writing an empty value deletes the first such line; an index
// outside 0 .. Count-1 fails with "List index out of bounds (i)" and changes nothing.
// After every operation both lists must hold exactly the reference's lines.

#include "model/Errors.h"
#include "model/PropertyList.h"
#include "model/StringList.h"
#include "model/TemplateLines.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <type_traits>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

[[noreturn]] void fault(const QString &what)
{
    std::fprintf(stderr, "FUZZ FAULT: %s\n", qPrintable(what));
    std::abort();
}

// Pieces texts are built from: names in several letter cases, the separator, values, Cyrillic
// in both cases, characters Windows-1251 lacks (a PropertyList keeps such lines in UTF-16), a
// long run (a few of them take a PropertyList past what its 2-byte slots reach), and the
// well-known template lines a PropertyList holds by reference.
const QStringList &pieces()
{
    static const QStringList list = [] {
        QStringList p = {u"Category"_s, u"category"_s, u"CATEGORY"_s, u"Level"_s, u"level"_s,
                         u"="_s, u"="_s, u"=="_s, u"Teg"_s, u"Group"_s, u"4"_s, u" "_s,
                         u"Имя"_s, u"ИМЯ"_s, u"имя"_s, u"#"_s, u"\t"_s, u"RZ1"_s, u""_s,
                         u"✓"_s, u"😀"_s, u"\u0098"_s, QString(20000, u'y')};
        p += Templates::wellKnownLines();
        return p;
    }();
    return list;
}

QString makeText(FuzzedDataProvider &input)
{
    QString text;
    const int parts = input.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < parts; ++i)
        text += pieces().at(input.ConsumeIntegralInRange<qsizetype>(0, pieces().size() - 1));
    return text;
}

// The rules, written out plainly. Each line's name is kept case-folded beside it (a lookup
// compares it with every line's name, and folding them all for each lookup would cost the
// fuzzer most of its time).
class ReferenceList
{
public:
    const QStringList &lines() const { return m_lines; }

    static std::optional<QString> nameOf(const QString &line)
    {
        const qsizetype eq = line.indexOf(u'=');
        return eq < 0 ? std::nullopt : std::optional<QString>(line.left(eq));
    }
    qsizetype indexOfName(const QString &name) const
    {
        const QString folded = name.toCaseFolded();
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            if (m_foldedNames[size_t(i)] == folded)
                return i;
        }
        return -1;
    }
    QString value(const QString &name) const
    {
        const qsizetype i = indexOfName(name);
        return i < 0 ? QString() : m_lines[i].mid(name.size() + 1);
    }
    void setValue(const QString &name, const QString &value)
    {
        const qsizetype i = indexOfName(name);
        if (value.isEmpty()) {
            if (i >= 0)
                remove(i);
        } else if (i < 0) {
            add(name + u'=' + value);
        } else {
            set(i, name + u'=' + value);
        }
    }
    void add(const QString &line)
    {
        m_lines.append(line);
        m_foldedNames.push_back(foldedNameOf(line));
    }
    void set(qsizetype i, const QString &line)
    {
        m_lines[i] = line;
        m_foldedNames[size_t(i)] = foldedNameOf(line);
    }
    void remove(qsizetype i)
    {
        m_lines.removeAt(i);
        m_foldedNames.erase(m_foldedNames.begin() + i);
    }
    void clear()
    {
        m_lines.clear();
        m_foldedNames.clear();
    }
    bool inBounds(qsizetype i) const { return i >= 0 && i < m_lines.size(); }

private:
    static std::optional<QString> foldedNameOf(const QString &line)
    {
        const std::optional<QString> name = nameOf(line);
        return name ? std::optional<QString>(name->toCaseFolded()) : std::nullopt;
    }

    QStringList m_lines;
    std::vector<std::optional<QString>> m_foldedNames; // no name: a line without "="
};

// The operations, by the code the input gives; the codes are what the corpus holds.
enum Operation : int {
    Add = 0,
    ReadStrings = 1,
    SetStrings = 2,
    ReadNames = 3,
    IndexOfName = 4,
    ReadValues = 5,
    SetValues = 6,
    Clear = 7,
    Copy = 8,
    // A PropertyList by a prepared name (PropertyName, SetShared); a StringList by the text.
    IndexOfPreparedName = 9,
    SetValuesByPreparedName = 10,
    LastOperation = SetValuesByPreparedName,
};

// Line i of list is text. Every line is looked at after every operation, and a few are long,
// so a PropertyList's line is compared as it is stored, without a copy made of it each time
// (ReadStrings checks Strings()).
template <typename List>
bool lineIs(const List &list, qsizetype i, const QString &text)
{
    if constexpr (std::is_same_v<List, PropertyList>)
        return list.lineAt(i) == QStringView(text);
    else
        return list.Strings(i) == text;
}

template <typename List>
void expectSame(const List &list, const ReferenceList &reference, const char *kind)
{
    if (list.Count() != reference.lines().size())
        fault(u"%1: %2 lines, reference %3"_s.arg(QLatin1StringView(kind))
                  .arg(list.Count())
                  .arg(reference.lines().size()));
    for (qsizetype i = 0; i < list.Count(); ++i) {
        if (!lineIs(list, i, reference.lines()[i]))
            fault(u"%1: line %2 is \"%3\", reference \"%4\""_s.arg(QLatin1StringView(kind))
                      .arg(i)
                      .arg(list.Strings(i), reference.lines()[i]));
    }
}

// Runs an indexed operation that the reference allows or refuses; a refused one must throw the
// bounds error with the index in its message.
template <typename Operation>
void indexed(qsizetype index, bool inBounds, Operation operation)
{
    try {
        operation();
    } catch (const ListIndexError &error) {
        if (inBounds)
            fault(u"bounds error for a valid index %1"_s.arg(index));
        if (error.message() != u"List index out of bounds (%1)"_s.arg(index))
            fault(u"bounds message: "_s + error.message());
        return;
    }
    if (!inBounds)
        fault(u"no bounds error for index %1"_s.arg(index));
}

template <typename List>
qsizetype indexOfPreparedName(const List &list, const QString &name)
{
    if constexpr (std::is_same_v<List, PropertyList>)
        return list.IndexOfName(PropertyName(name));
    else
        return list.IndexOfName(name);
}

// A value whose line is well-known goes in by SetShared, as the template setters do.
template <typename List>
void setValuesByPreparedName(List &list, const QString &name, const QString &value)
{
    if constexpr (std::is_same_v<List, PropertyList>) {
        const qint32 shared = SharedLines::instance().find(name + u'=' + value);
        if (!value.isEmpty() && shared >= 0)
            list.SetShared(PropertyName(name), PropertyList::SharedLineId(shared));
        else
            list.SetValues(PropertyName(name), value);
    } else {
        list.SetValues(name, value);
    }
}

template <typename List>
void applyTo(List &list, const ReferenceList &before, Operation op, qsizetype index,
             const QString &a, const QString &b)
{
    const bool ok = before.inBounds(index);
    switch (op) {
    case Add:
        if (list.Add(a) != before.lines().size())
            fault(u"Add gave a wrong index"_s);
        break;
    case ReadStrings:
        indexed(index, ok, [&] {
            if (list.Strings(index) != before.lines().value(index))
                fault(u"Strings read differs"_s);
        });
        break;
    case SetStrings: indexed(index, ok, [&] { list.SetStrings(index, a); }); break;
    case ReadNames:
        indexed(index, ok, [&] {
            const QString expected =
                ReferenceList::nameOf(before.lines().value(index)).value_or(QString());
            if (list.Names(index) != expected)
                fault(u"Names differs at %1"_s.arg(index));
        });
        break;
    case IndexOfName:
        if (list.IndexOfName(a) != before.indexOfName(a))
            fault(u"IndexOfName(%1) differs"_s.arg(a));
        break;
    case ReadValues:
        if (list.Values(a) != before.value(a))
            fault(u"Values(%1) differs"_s.arg(a));
        break;
    case SetValues: list.SetValues(a, b); break;
    case Clear: list.Clear(); break;
    case Copy: list = List(list); break; // a copy must hold the same lines
    case IndexOfPreparedName:
        if (indexOfPreparedName(list, a) != before.indexOfName(a))
            fault(u"IndexOfName(PropertyName %1) differs"_s.arg(a));
        break;
    case SetValuesByPreparedName: setValuesByPreparedName(list, a, b); break;
    }
}

void applyToReference(ReferenceList &reference, Operation op, qsizetype index,
                      const QString &a, const QString &b)
{
    switch (op) {
    case Add: reference.add(a); break;
    case SetStrings:
        if (reference.inBounds(index))
            reference.set(index, a);
        break;
    case SetValues:
    case SetValuesByPreparedName: reference.setValue(a, b); break;
    case Clear: reference.clear(); break;
    default: break; // reads and copies change nothing
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    PropertyList properties;
    StringList strings;
    ReferenceList reference;
    while (input.remaining_bytes() > 0) {
        const auto op = Operation(input.ConsumeIntegralInRange<int>(Add, LastOperation));
        const qsizetype index =
            input.ConsumeIntegralInRange<qsizetype>(-2, reference.lines().size() + 1);
        const QString a = makeText(input);
        const QString b = makeText(input);
        applyTo(properties, reference, op, index, a, b);
        applyTo(strings, reference, op, index, a, b);
        applyToReference(reference, op, index, a, b);
        expectSame(properties, reference, "PropertyList");
        expectSame(strings, reference, "StringList");
    }
    return 0;
}
