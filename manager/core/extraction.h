#pragma once

#include <functional>
#include <stdexcept>

#include <QByteArray>
#include <QByteArrayView>

class QIODevice;

// Harvesting e-mail addresses from a text file: at most one address per line, the text
// around the line's first "@" up to the characters that end an address.
namespace Extraction {

inline constexpr qsizetype AddressSlot = 100;

// True for the bytes that end the scan left of the "@" (the right scan also ends at a
// second "@"). Control bytes other than the tab end both, so no address holds a line break
// or a NUL.
bool endsLeftScan(unsigned char c);
bool endsRightScan(unsigned char c);

// The address that one line yields, cut to the address slot; empty when it yields none.
QByteArray scanLine(QByteArrayView line);

// scanLine over a line that comes in pieces, in memory bounded by the address slot however
// long the line is.
class LineScanner
{
public:
    void feed(QByteArrayView piece);
    // The line's address (as scanLine gives it); the scanner is then ready for the next line.
    QByteArray finish();

private:
    enum class State { BeforeAt, AfterAt, Done };
    State m_state = State::BeforeAt;
    QByteArray m_candidate; // its first bytes, at most the slot
    char m_last = 0;        // the candidate's last byte
};

// A read of the file that failed; the message is for the error box.
class ReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Hands every line of the device to onLine, in order, without its end. A line ends at CR
// LF, at CR and at LF; the byte 26 ends the text. onLine returns false to stop. Throws
// ReadError when the device fails.
void readLines(QIODevice &device, const std::function<bool(QByteArrayView)> &onLine);

// As readLines, with each line in pieces of at most a read's size: endsLine is true for the
// last piece of a line (which may be empty). Holds no more than one read however long a line
// is.
void readLinePieces(QIODevice &device,
                    const std::function<bool(QByteArrayView piece, bool endsLine)> &onPiece);

// The address of every line of the device that yields one, in order, to onAddress, which
// returns false to stop. Lines are read in pieces (readLinePieces), so a line without an end
// costs no more memory than a read; beforePiece, when given, runs before each piece. Throws
// ReadError when the device fails.
void scanAddresses(QIODevice &device, const std::function<bool(const QByteArray &)> &onAddress,
                   const std::function<void()> &beforePiece = {});

} // namespace Extraction
