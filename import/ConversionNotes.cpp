/*
 * Keeps conversion notes up to a fixed limit, counts the rest, and turns the facts of each note
 * into a Russian sentence. attachNode() and the header's setNode() find notes by index, so both
 * have to run before sortByLine() moves the notes around. The NoteText functions hold no state and
 * work from their arguments alone. Text that comes from a map goes through quoted(), which bounds
 * its length, and describeNote() puts the place in front of the finished text.
 */
#include "import/ConversionNotes.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

void ConversionNotes::clear()
{
    // Both members go together, because total() and isEmpty() add them up.
    m_kept.clear();
    m_notKept = 0;
}

void ConversionNotes::attachNode(qsizetype first, const ConfigNode *node)
{
    // When the limit was already reached, first equals the number of kept notes and the loop does
    // nothing; first must never exceed that number.
    for (auto note = m_kept.begin() + first; note != m_kept.end(); ++note) {
        // A note that was given its node when it was made keeps it.
        if (!note->node)
            note->node = node;
    }
}

void ConversionNotes::sortByLine()
{
    std::stable_sort(m_kept.begin(), m_kept.end(),
                     [](const ConversionNote &a, const ConversionNote &b) { return a.line < b.line; });
}

void ConversionNotes::append(const ConversionNotes &other, const QString &map)
{
    // other must be a different object, since push_back may move the very vector being walked.
    for (const ConversionNote &note : other.kept()) {
        // With 9990 notes here and 30 in other, ten are copied and twenty counted.
        if (qsizetype(m_kept.size()) >= kMaxKept) {
            ++m_notKept;
            continue;
        }
        m_kept.push_back(note);
        m_kept.back().map = map;
    }
    // Notes the other load had itself only counted are added too, so total() stays the sum of both
    // loads.
    m_notKept += other.notKept();
}

QString describeNote(const ConversionNote &note)
{
    if (note.map.isEmpty()) {
        if (note.line <= 0)
            return note.text;
        // The text goes in last, so a "%2" inside it is not taken for a place to fill.
        return u"Строка %1: %2"_s.arg(note.line).arg(note.text);
    }
    // Both strings go in with one arg() call, which does not look for places inside what it has
    // inserted.
    if (note.line <= 0)
        return u"%1: %2"_s.arg(note.map, note.text);
    return u"%1, строка %2: %3"_s.arg(note.map).arg(note.line).arg(note.text);
}

namespace NoteText {

namespace {

// A name or value in a note keeps its start and its end (where a renamed tag's suffix is)
// and gives way to "…" in between: a hostile map may have names of a megabyte, and ten
// thousand notes must not each hold a copy.
constexpr qsizetype kQuotedHead = 160;
constexpr qsizetype kQuotedTail = 40;

// Moves a cut between the two halves of a surrogate pair onto the pair's start.
qsizetype characterStart(QStringView text, qsizetype at)
{
    // at must be below text.size(). For a pair at units 159 and 160, a cut at 160 moves to 159: a
    // head then loses the whole pair, while a tail gains it whole.
    return at > 0 && text.at(at).isLowSurrogate() && text.at(at - 1).isHighSurrogate() ? at - 1
                                                                                         : at;
}

QString quoted(QStringView text)
{
    QString out(u"«"_s);
    // Cutting starts only where it saves something: 201 units stay whole, while 202 become 160 + 1
    // + 40 = 201.
    if (text.size() <= kQuotedHead + 1 + kQuotedTail) {
        out.append(text);
    } else {
        out.append(text.first(characterStart(text, kQuotedHead)))
            .append(u'…')
            .append(text.sliced(characterStart(text, text.size() - kQuotedTail)));
    }
    return out.append(u"»");
}

} // namespace

QString duplicateName(QStringView name, const QString &group, QStringView renamed)
{
    return u"%1 уже есть в группе %2; тег назван %3"_s.arg(quoted(name), group, quoted(renamed));
}

QString unknownTypeWord(QStringView word, const QStringList &knownWords, const QString &type,
                        const QString &typeInDevice)
{
    const QString what = word.isEmpty() ? u"Тип данных не указан"_s
                                        : u"Тип данных %1 неизвестен"_s.arg(quoted(word));
    // One arg() call for all four, because what may hold a word from the map with a "%" in it.
    return u"%1 (известны: %2); тег записан как %3 / %4"_s.arg(
        what, knownWords.join(u", "), type, typeInDevice);
}

QString noRegionForType(QStringView currentType, const QStringList &regionTypes,
                        QStringView tag, const QString &region, const QString &access)
{
    // The joined types continue the negation: two types A and B read "не A и не B".
    const QString why = currentType.isEmpty()
        ? u"Тип регистров не задан (строки Type ещё не было)"_s
        : u"Тип регистров %1 — не %2"_s.arg(quoted(currentType), regionTypes.join(u" и не "));
    return u"%1: тег %2 и следующие до смены типа или группы получают Region %3 и Access %4 "
           u"из шаблона"_s.arg(why, quoted(tag), region, access);
}

QString keywordInVariableLine(const std::vector<std::pair<QStringView, QString>> &keywords)
{
    QStringList parts;
    for (const auto &[word, effect] : keywords)
        parts.append(u"%1 (%2)"_s.arg(quoted(word), effect));
    return u"Строка переменной содержит также %1"_s.arg(parts.join(u", "));
}

QString missingHeaderValue(QStringView keyword, const QString &node, const QString &property)
{
    return u"В карте нет значения %1: у узла %2 не будет свойства %3"_s.arg(quoted(keyword), node,
                                                                             property);
}

QString repeatedHeaderValue(QStringView keyword, QStringView earlier, qsizetype earlierLine,
                            QStringView later)
{
    // The line number is made a string first, so that all four values fit the arg() call that
    // fills every place in one pass.
    return u"%1 задан ещё раз: %2 вместо %3 из строки %4; действует последнее значение"_s.arg(
        quoted(keyword), quoted(later), quoted(earlier), QString::number(earlierLine));
}

QString addressOutOfRange(const QString &decimal, quint32 bits, quint32 highest)
{
    // Only the digits are upper-cased, the "0x" stays: bits of 0x1abcd read "0x1ABCD".
    return u"Адрес регистра 0x%1 записан как %2, а в Modbus адреса от 0 до %3"_s.arg(
        QString::number(bits, 16).toUpper(), decimal, QString::number(highest));
}

QString emptyGroup(const QString &group)
{
    return u"В секции %1 нет ни одной переменной: группа будет пустой"_s.arg(group);
}

QString headerValueNotNumber(QStringView keyword, QStringView value, const QString &node,
                             const QString &property)
{
    return u"Значение %1 — не число: %2; у узла %3 оно записано в свойство %4 как есть"_s.arg(
        quoted(keyword), quoted(value), node, property);
}

QString noRequestSection(QStringView keyword, const QString &device)
{
    return u"В карте нет ни одной секции %1: у узла %2 не будет ни групп, ни тегов"_s.arg(
        quoted(keyword), device);
}

// "не прочитано байт: N" reads right in Russian for every N.
QString textEndsAtNul(qint64 unreadBytes)
{
    return u"Байт NUL обрывает текст карты: дальше файл не читается, не прочитано байт: %1"_s.arg(
        unreadBytes);
}

QString utf16WithoutMark(QStringView encoding, qint64 unreadBytes)
{
    // The first arg() fills both "%1" places with the encoding, which leaves "%2" for the byte
    // count.
    return u"Карта похожа на текст в %1 без метки порядка байтов (BOM), а без метки она "
           u"читается как Windows-1251 и обрывается на первом же байте NUL, не прочитано байт: "
           u"%2. Сохраните карту в Windows-1251 или в %1 с меткой BOM"_s.arg(encoding)
        .arg(unreadBytes);
}

QString utf8WithoutMark()
{
    return u"Карта похожа на текст в UTF-8 без метки порядка байтов (BOM), а без метки она "
           u"читается как Windows-1251: русские буквы в ней станут другими символами. Сохраните "
           u"карту в Windows-1251 или в UTF-8 с меткой BOM"_s;
}

QString portHasOtherRate(int port, const QString &other, QStringView otherRate,
                         QStringView ownRate)
{
    // Begins in lower case because laterPort() sets it after a colon.
    return u"на COM%1 уже есть %2 со скоростью %3, а у этой карты %4"_s.arg(
        QString::number(port), other, quoted(otherRate), quoted(ownRate));
}

QString portHasSameAddress(int port, const QString &other, QStringView address)
{
    return u"на COM%1 уже есть %2 с тем же адресом устройства %3"_s.arg(QString::number(port),
                                                                        other, quoted(address));
}

QString laterPort(const QString &device, int port, const QStringList &passedOver)
{
    // The reasons are parted by semicolons, since a reason about the baud rate has a comma of its
    // own.
    return u"Устройство %1 подключено к COM%2: %3"_s.arg(device, QString::number(port),
                                                          passedOver.join(u"; "));
}

} // namespace NoteText
