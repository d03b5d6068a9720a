#include "import/MapLine.h"

#include "model/Errors.h"
#include "model/TextSearch.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace MapLine {

namespace {

struct Keyword
{
    QStringView word;
    Kind kind;
};

// In the order the conversion applies them.
constexpr std::array<Keyword, 7> kKeywords = {{
    {u"Baudrate", Baudrate},
    {u"Address", DeviceAddress},
    {u"Period", Period},
    {u"[Request", Request},
    {u"Direction", Direction},
    {u"Type", Type},
    {u"var", Variable},
}};

// Keyword i is kind bit i, so the word search's result is the kinds as it stands.
static_assert([] {
    for (size_t i = 0; i < kKeywords.size(); ++i) {
        if (kKeywords[i].kind != 1u << i)
            return false;
    }
    return true;
}());

// The characters of the left part that go: the "=" and the 255 that follow it.
constexpr qsizetype kLeftPartCut = 256;

constexpr quint64 kMaxAddress = 0xFFFFFFFFu;

// text into a string that keeps its room when nothing else shares it.
void assign(QString &string, QStringView text)
{
    string.setUnicode(text.isEmpty() ? nullptr : reinterpret_cast<const QChar *>(text.utf16()),
                      text.size());
}

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

} // namespace

unsigned kindsOf(CompactTextView line)
{
    if (line.size() > 0 && line.at(0) == u';')
        return 0;
    static const WordSet words = {kKeywords[0].word, kKeywords[1].word, kKeywords[2].word,
                                  kKeywords[3].word, kKeywords[4].word, kKeywords[5].word,
                                  kKeywords[6].word};
    return words.foundIn(line);
}

QStringView keywordOf(Kind kind)
{
    for (const Keyword &keyword : kKeywords) {
        if (keyword.kind == kind)
            return keyword.word;
    }
    return {};
}

QStringView valueOf(QStringView line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? line : line.sliced(eq + 1);
}

CompactTextView valueOf(CompactTextView line)
{
    const qsizetype eq = line.indexOf('=');
    return eq < 0 ? line : line.sliced(eq + 1);
}

QString leftPartOf(QStringView line)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return line.toString();
    QString left = line.first(eq).toString();
    if (line.size() > eq + kLeftPartCut)
        left.append(line.sliced(eq + kLeftPartCut));
    return left;
}

FieldSplitter::FieldSplitter(QStringView text, QStringView separator)
    : m_text(text)
    , m_separator(separator)
{
    const qsizetype nul = m_text.indexOf(QChar(0));
    if (nul >= 0)
        m_text = m_text.first(nul);
}

bool FieldSplitter::separatorAt(qsizetype i) const
{
    return !m_separator.isEmpty() && m_text.sliced(i).startsWith(m_separator);
}

// Length of the break that starts at i, 0 when none does. A separator wins over a line break
// starting at the same place, and CR LF is one break only when that LF is not the start of a
// separator (which would first have become a CR LF of its own).
qsizetype FieldSplitter::breakLengthAt(qsizetype i) const
{
    if (separatorAt(i))
        return m_separator.size();
    const QChar c = m_text[i];
    if (c == u'\n')
        return 1;
    if (c != u'\r')
        return 0;
    const bool lfFollows = i + 1 < m_text.size() && m_text[i + 1] == u'\n' && !separatorAt(i + 1);
    return lfFollows ? 2 : 1;
}

bool FieldSplitter::next(QStringView &field)
{
    const qsizetype size = m_text.size();
    if (m_position >= size)
        return false;
    if (m_separator.size() == 1 && m_separator[0] != u'\r' && m_separator[0] != u'\n')
        return nextAtCharacter(m_separator[0].unicode(), field);
    for (qsizetype i = m_position; i < size; ++i) {
        const qsizetype breakLength = breakLengthAt(i);
        if (breakLength > 0) {
            field = m_text.sliced(m_position, i - m_position);
            m_position = i + breakLength;
            return true;
        }
    }
    field = m_text.sliced(m_position);
    m_position = size;
    return true;
}

// The same walk for the usual one-character separator (never CR or LF), which is what every
// variable line takes: one look at each character.
bool FieldSplitter::nextAtCharacter(char16_t separator, QStringView &field)
{
    const char16_t *data = m_text.utf16();
    const qsizetype size = m_text.size();
    const char16_t highest = qMax(separator, u'\r'); // most characters are above all three
    for (qsizetype i = m_position; i < size; ++i) {
        const char16_t c = data[i];
        if (c > highest || (c != separator && c != u'\r' && c != u'\n'))
            continue;
        const bool crLf = c == u'\r' && i + 1 < size && data[i + 1] == u'\n';
        field = m_text.sliced(m_position, i - m_position);
        m_position = i + (crLf ? 2 : 1);
        return true;
    }
    field = m_text.sliced(m_position);
    m_position = size;
    return true;
}

bool hexAddressToDecimal(QStringView digits, QString &decimal, quint32 *bits)
{
    if (digits.isEmpty())
        return false;
    quint64 value = 0;
    for (const QChar c : digits) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            return false;
        value = value * 16 + quint64(digit);
        if (value > kMaxAddress)
            return false;
    }
    // The digits of the signed 32-bit value, written back to front.
    const qint32 number = qint32(quint32(value));
    char16_t digitsOut[11];
    qsizetype at = std::size(digitsOut);
    quint32 magnitude = number < 0 ? 0u - quint32(number) : quint32(number);
    do {
        digitsOut[--at] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (number < 0)
        digitsOut[--at] = u'-';
    assign(decimal, QStringView(digitsOut + at, qsizetype(std::size(digitsOut)) - at));
    if (bits)
        *bits = quint32(value);
    return true;
}

void parseVariable(QStringView line, qsizetype lineNumber, VariableFields &variable)
{
    // Only the first four fields are used; further ones are never looked at.
    std::array<QStringView, 4> fields;
    int count = 0;
    FieldSplitter splitter(valueOf(line), u"#");
    while (count < int(fields.size()) && splitter.next(fields[size_t(count)]))
        ++count;

    if (count < 1)
        throw MapConversionError::missingField(0, lineNumber, line.toString());
    if (!hexAddressToDecimal(fields[0], variable.address, &variable.addressBits))
        throw MapConversionError::notAnAddress(fields[0], lineNumber, line.toString());
    if (count < 2)
        throw MapConversionError::missingField(1, lineNumber, line.toString());
    variable.typeWord = fields[1];
    if (count == 2) {
        variable.leftPart = leftPartOf(line);
        variable.name = variable.leftPart;
    } else {
        variable.name = fields[2];
    }
    variable.comment = count > 3 ? fields[3] : QStringView();
}

bool isDecimalNumber(QStringView value)
{
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    return !value.isEmpty() && std::all_of(value.begin(), value.end(), isDigit);
}

} // namespace MapLine
