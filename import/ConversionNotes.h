#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <utility>
#include <vector>

class ConfigNode;

// What the conversion did without being told to, on a map it accepted: things an engineer
// almost certainly did not mean, and what reading the file left out. A note changes nothing
// in the tree or the written file; it only tells.
enum class NoteKind {
    DuplicateName, // a repeated tag name in a group got a "_(S n)" suffix
    UnknownTypeWord, // a data type word outside the type table
    NoRegionForType, // tags made while the current type selects no region
    KeywordInVariableLine, // a variable line that also acts as another kind of line
    MissingHeaderValue, // no usable baud rate, device address or period
    RepeatedHeaderValue, // a header value given again with another value; the last one wins
    AddressOutOfRange, // a register address outside Modbus's 16-bit range
    EmptyGroup, // a request section without a variable line
    HeaderValueNotNumber, // a baud rate, device address or period that is not a decimal number
    NoRequestSection, // a map without any request section, so without groups and tags
    TextEndsAtNul, // a NUL ended the map's text before the end of the file
    Utf16WithoutMark, // a map that looks like UTF-16 without a byte-order mark, cut at a NUL
    Utf8WithoutMark, // a map that looks like UTF-8 without a byte-order mark
    LaterPort, // a controller of a plant put on a later port than COM1: it cannot share one
};

struct ConversionNote
{
    qsizetype line = 0; // 1-based map line; 0 when the note is about the map as a whole
    const ConfigNode *node = nullptr; // the tag, group, bus or device concerned, if any
    NoteKind kind = NoteKind::DuplicateName;
    QString text; // for a person, in Russian
    QString map; // in the notes of a plant of several maps, the file name of the note's map
};

// The notes of one load. A hostile map can make a million of them, so only the first
// kMaxKept are kept (and their texts made); the rest are only counted.
class ConversionNotes
{
public:
    static constexpr qsizetype kMaxKept = 10000;

    // Records a note; makeText() is called only when the note is kept.
    template <typename MakeText>
    void add(NoteKind kind, qsizetype line, const ConfigNode *node, MakeText &&makeText)
    {
        if (qsizetype(m_kept.size()) >= kMaxKept) {
            ++m_notKept;
            return;
        }
        m_kept.push_back({line, node, kind, std::forward<MakeText>(makeText)(), {}});
    }

    // The kept notes: those without a line first, then by line (notes of one line in the
    // order they were made); notes appended from other loads follow, each load's in its order.
    const std::vector<ConversionNote> &kept() const { return m_kept; }
    qsizetype notKept() const { return m_notKept; }
    qsizetype total() const { return qsizetype(m_kept.size()) + m_notKept; }
    bool isEmpty() const { return total() == 0; }

    // Points the kept notes from index first on that have no node yet at node: notes about a
    // tag are made before the tag is in the tree.
    void attachNode(qsizetype first, const ConfigNode *node);
    // Points the kept note at index at node: a note about the bus or the device made before
    // they are in the tree.
    void setNode(qsizetype index, const ConfigNode *node) { m_kept[size_t(index)].node = node; }

    // Adds the notes of another load after these, each named by map (the file name of the map
    // that load read); those beyond kMaxKept are only counted.
    void append(const ConversionNotes &other, const QString &map);

    void clear();
    // Brings the kept notes into the order kept() promises; the conversion calls it once
    // it has seen every line.
    void sortByLine();

private:
    std::vector<ConversionNote> m_kept;
    qsizetype m_notKept = 0;
};

// "Строка 12: text", or the text alone for a note without a line; a note named by its map
// reads "boiler.map, строка 12: text" or "boiler.map: text".
QString describeNote(const ConversionNote &note);

// The texts of the notes. Every name and value in them comes from the caller, which takes it
// from where the conversion itself does (the tables, the templates, the map line).
namespace NoteText {

QString duplicateName(QStringView name, const QString &group, QStringView renamed);
QString unknownTypeWord(QStringView word, const QStringList &knownWords, const QString &type,
                        const QString &typeInDevice);
// currentType empty: no type line so far.
QString noRegionForType(QStringView currentType, const QStringList &regionTypes,
                        QStringView tag, const QString &region, const QString &access);
// keywords: each keyword the line holds besides the variable one, with what it does.
QString keywordInVariableLine(const std::vector<std::pair<QStringView, QString>> &keywords);
QString missingHeaderValue(QStringView keyword, const QString &node, const QString &property);
QString repeatedHeaderValue(QStringView keyword, QStringView earlier, qsizetype earlierLine,
                            QStringView later);
QString addressOutOfRange(const QString &decimal, quint32 bits, quint32 highest);
QString emptyGroup(const QString &group);
QString headerValueNotNumber(QStringView keyword, QStringView value, const QString &node,
                             const QString &property);
QString noRequestSection(QStringView keyword, const QString &device);
QString textEndsAtNul(qint64 unreadBytes);
// encoding: "UTF-16 LE" or "UTF-16 BE".
QString utf16WithoutMark(QStringView encoding, qint64 unreadBytes);
QString utf8WithoutMark();
// Why a controller of a plant is not on port: another controller there, other, has another
// baud rate ...
QString portHasOtherRate(int port, const QString &other, QStringView otherRate,
                         QStringView ownRate);
// ... or the same device address.
QString portHasSameAddress(int port, const QString &other, QStringView address);
// The controller's device went on port; passedOver: a text of portHas* for each port before.
QString laterPort(const QString &device, int port, const QStringList &passedOver);

} // namespace NoteText
