#pragma once

#include "platform/LargePages.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <memory_resource>
#include <optional>
#include <vector>

// The lines of a configuration document that have the very form the writer gives them, found
// line by line without an XML parser, so that a document of a million tags does not go through
// the parser token by token (it takes about a microsecond a token).
//
// A written line is, after blanks, an Element's start line, its end line, or a Property line
// whose value and name hold only characters the writer leaves as they are and the references
// it writes. Each run of such lines is replaced by the stand-in element kStandIn in the text
// the XML parser is given, all else of the document stays; an open Element whose end is not in
// the run stays too, so that every run is whole (as many ends as starts). Where the parser
// meets a stand-in, the reader takes the run's lines as the elements they are: in element
// content, the lines mean exactly that. A stand-in the parser does not meet as an element (in a
// comment, say) means the run stood somewhere else, and the reader parses the document whole.
namespace ConfigLineScan {

// An element no document holds: scan() gives up on a text that holds its start.
inline constexpr char kStandInName[] = "_";
inline constexpr QByteArrayView kStandIn = "<_/>";

// A written line. An OwnProperty line is kept as its bytes; the others by what they are and
// their blanks (all tabs or all spaces before, a CR or none before the LF), so that the scan
// gives back the document's bytes as they were.
struct Line
{
    enum Kind : quint8 { ElementStart, ElementEnd, SharedProperty, OwnProperty };
    quint32 value; // SharedProperty: the line's id in the shared pool; OwnProperty: where the
                   // line stands in Scan::ownLines
    Kind kind;
    quint8 indent = 0; // blanks before the line's text
    bool spaces = false; // the blanks are spaces, not tabs
    bool carriageReturn = false; // a CR before the LF
};

// The lines and the own lines of a large document run to tens of megabytes, filled once in
// bulk: they take large pages (LargePageMemory), so that filling them faults every 2 MB.
struct Scan
{
    QByteArray parserText; // the document with each run as kStandIn
    std::pmr::vector<Line> lines{&LargePageMemory::instance()}; // the runs' lines, run after run
    std::vector<qsizetype> runEnds; // the end of each run in lines
    std::vector<qsizetype> standIns; // where each run's stand-in starts in parserText
    std::pmr::vector<char> ownLines{&LargePageMemory::instance()}; // the OwnProperty lines, each
                                                                    // up to its LF
    bool holdsStandIn = false; // the document holds the stand-in's start: no run means its
                               // elements for sure, the document is to be parsed whole
};

// Scans a document in Windows-1251 given a piece at a time.
class Scanner
{
public:
    // sizeHint: the document's size as far as known, so that the scan takes its room at once.
    explicit Scanner(qint64 sizeHint = 0);
    ~Scanner();
    Scanner(const Scanner &) = delete;
    Scanner &operator=(const Scanner &) = delete;

    void add(QByteArrayView piece);
    // The scan of everything added.
    Scan finish();

private:
    class Lines;
    std::unique_ptr<Lines> m_lines;
};

// The document's bytes as they were scanned, given back a piece at a time from the scan
// (which must outlive it), for a reader that parses the document whole after its scan: the
// document is read once, and not held a second time.
class DocumentBytes
{
public:
    explicit DocumentBytes(const Scan &scan) : m_scan(scan) {}
    // The next bytes, about most of them (more when a line is longer); empty at the end. Valid
    // until the next call.
    QByteArrayView next(qsizetype most);

private:
    void appendLine(const Line &line);

    const Scan &m_scan;
    qsizetype m_at = 0; // in parserText
    size_t m_run = 0; // the next stand-in
    qsizetype m_line = -1; // the next line of its run while it is being given, else -1
    QByteArray m_piece;
};

// The name and value of an OwnProperty line, the references resolved.
void decodeOwnProperty(const Scan &scan, quint32 offset, QString &name, QString &value);

// The name and value of an OwnProperty line as its bytes, when they hold no references: then
// each byte is one character of the text in Windows-1251 (none is 0x98), and no line of the
// shared pool has that name and value (the scan would have found it). False for a line with
// references, which decodeOwnProperty reads.
bool plainOwnProperty(const Scan &scan, quint32 offset, QByteArrayView &name,
                      QByteArrayView &value);

} // namespace ConfigLineScan
