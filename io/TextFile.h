#pragma once

#include "format/CompactText.h"
#include "platform/LargePages.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Text files as the program reads and writes them.
//
// Reading: a byte-order mark EF BB BF, FF FE or FE FF selects UTF-8, UTF-16 LE or UTF-16 BE
// and is skipped; without one the bytes are Windows-1251. A NUL character ends the text.
// Lines end at CR, LF or CR LF; a break at the very end starts no further line. What that
// leaves out is told beside the lines (TextEnd, Lookalike), never by changing them.
//
// Writing: Windows-1251, CR LF after every line, no byte-order mark (io/FileWriter.h).
namespace TextFile {

// The largest file that is read: a map of a million variables is about 60 MB, and a file
// beyond this (or a stream without end, such as a device) would only exhaust the memory.
inline constexpr qint64 kMaxReadBytes = qint64(1) << 30;
// The largest configuration file that is read: the converter writes about 2.3 KB a variable,
// 2.3 GB for a map of a million. The configuration reader keeps offsets into the file in 32
// bits, which reach this far.
inline constexpr qint64 kMaxConfigBytes = qint64(4) << 30;

QString decode(QByteArrayView bytes);

// Where a NUL ended a file's text before the end of the file.
struct TextEnd
{
    qsizetype line = 0; // the NUL's line, counted as the lines are; 0 when no NUL ended the text
    qint64 unreadBytes = 0; // the file's bytes from the NUL on, the NUL included
};

// An encoding that the bytes of a file without a byte-order mark look like; they are read as
// Windows-1251 all the same. UTF-8: the text holds bytes beyond ASCII and is valid UTF-8 as a
// whole. UTF-16: a NUL ended the text, and the first bytes hold zeros at every other place
// only (odd places for little-endian, even for big-endian), as UTF-16 of Latin text does.
enum class Lookalike { None, Utf8, Utf16LE, Utf16BE };

// The lines of a text, split as a file's are.
QStringList splitLines(QStringView text);

// The file's bytes as they are, for a reader of its own format (the configuration reader);
// same failures and size limit as Lines::read.
QByteArray readBytes(const QString &path, qint64 maxBytes = kMaxReadBytes);
// The same a piece at a time, through one buffer: each piece is valid during its visit. A
// file larger than maxBytes is refused before anything is read, a stream once it has given
// more (after the pieces before).
using PieceVisit = std::function<void(QByteArrayView piece)>;
void readPieces(const QString &path, const PieceVisit &visit, qint64 maxBytes = kMaxReadBytes);

// A text file read whole and kept as it came, its lines decoded one at a time as they are
// visited: a map of a million lines is held as its bytes, not as a million strings. A file in
// Windows-1251 (no byte-order mark) stays in chunks of bytes that a consuming walk gives back
// as it passes them; a file with a mark is decoded whole.
class Lines
{
public:
    using Visit = std::function<void(QStringView line)>;
    // A large page: the bytes of a big map fill fresh memory with a fault every chunk.
    static constexpr qsizetype kDefaultChunkSize = LargePageMemory::kLargePage;

    // Reads and splits a whole file; throws FileError naming the file and the system's
    // reason. A file larger than kMaxReadBytes (or maxBytes) is refused with FileError: a
    // regular file before anything is read, a stream (pipe, FIFO, device) as soon as more has
    // arrived. The second form reads a file already open, such as the standard input;
    // shownPath names it in messages.
    static Lines read(const QString &path, qsizetype chunkSize = kDefaultChunkSize);
    static Lines read(QFile &file, const QString &shownPath, qint64 maxBytes = kMaxReadBytes,
                      qsizetype chunkSize = kDefaultChunkSize);

    // Calls visit for every line from the first to the last; a line is valid during its call.
    void forEach(const Visit &visit) const;
    // The same with each line as the file holds it: the bytes of a Windows-1251 file are not
    // decoded, for a reader that looks at few of the lines closely.
    using StoredVisit = std::function<void(CompactTextView line)>;
    void forEachStored(const StoredVisit &visit) const;

    // forEachStored, giving back the text's memory as it goes; the lines are gone afterwards.
    void consume(const StoredVisit &visit);

    // Where a NUL ended the text, and what a file without a byte-order mark looks like: found
    // while the file is read, and kept after consume.
    const TextEnd &textEnd() const { return m_end; }
    Lookalike lookalike() const { return m_lookalike; }

private:
    // The walk of forEachStored and of consume: a Lines that is not const gives its chunks
    // back as the walk passes them.
    template <typename Self>
    static void walkStored(Self &lines, const StoredVisit &visit);

    std::vector<ByteChunk> m_chunks; // Windows-1251, up to the first NUL
    bool m_hasMark = false;
    QString m_decoded; // the text of a file with a byte-order mark
    TextEnd m_end;
    Lookalike m_lookalike = Lookalike::None;
};

} // namespace TextFile
