/*
 * Harvests at most one address per line from a device without holding whole lines in memory.
 * readLinePieces reads the device in chunks and splits them at CR, LF, CR LF and byte 26, marking
 * the last piece of each line. readLines joins those pieces back into whole lines. scanAddresses
 * feeds the pieces to a LineScanner, which keeps only the first AddressSlot bytes of a line's
 * candidate; finish then gives the address and resets the scanner for the next line.
 */
#include "manager/core/extraction.h"

#include <algorithm>
#include <cstring>

#include <QIODevice>

namespace Extraction {

namespace {

constexpr unsigned char EndOfFile = 26;
constexpr qint64 ChunkSize = 1 << 20;

bool isControl(unsigned char c)
{
    // The tab is not counted as a control byte, so a tab never ends a scan and can stay inside a
    // candidate.
    return (c < 32 && c != '\t') || c == 127;
}

} // namespace

bool endsLeftScan(unsigned char c)
{
    switch (c) {
    case ' ': case '<': case '>': case '(': case ')': case ',': case ':': case '!':
    case '/': case '=': case ';': case '\\':
        return true;
    default:
        return isControl(c);
    }
}

bool endsRightScan(unsigned char c)
{
    return c == '@' || endsLeftScan(c);
}

QByteArray scanLine(QByteArrayView line)
{
    LineScanner scanner;
    scanner.feed(line);
    return scanner.finish();
}

void LineScanner::feed(QByteArrayView piece)
{
    const auto keep = [this](QByteArrayView bytes) {
        if (bytes.isEmpty())
            return;
        // Only the first AddressSlot bytes are kept, but m_last always takes the true last byte.
        // With 150 bytes after the "@", 100 are kept, and finish still checks byte 150.
        const qsizetype room = AddressSlot - m_candidate.size();
        if (room > 0)
            m_candidate.append(bytes.first(std::min(room, bytes.size())));
        m_last = bytes.back();
    };
    if (m_state == State::BeforeAt) {
        const qsizetype at = piece.indexOf('@');
        const QByteArrayView before = at < 0 ? piece : piece.first(at);
        // The candidate starts after the last byte before the "@" that ends the left scan.
        qsizetype start = before.size();
        while (start > 0 && !endsLeftScan(static_cast<unsigned char>(before[start - 1])))
            --start;
        if (start > 0)
            m_candidate.clear();
        keep(before.sliced(start));
        if (at < 0)
            return;
        keep("@");
        m_state = State::AfterAt;
        // The text after the "@" goes on to the right scan in this same call.
        piece = piece.sliced(at + 1);
    }
    if (m_state == State::AfterAt) {
        qsizetype end = 0;
        while (end < piece.size() && !endsRightScan(static_cast<unsigned char>(piece[end])))
            ++end;
        keep(piece.first(end));
        // Once the right scan meets a terminator (a second "@" among them), the state is Done.
        // Neither branch runs again, so later pieces of the line are ignored.
        if (end < piece.size())
            m_state = State::Done;
    }
}

QByteArray LineScanner::finish()
{
    QByteArray address;
    // A line with no "@" stays in BeforeAt and yields nothing. Otherwise the candidate holds at
    // least one byte, so front() has a byte to read. Candidates such as "@host", "user@" or
    // "user@host." are rejected.
    if (m_state != State::BeforeAt) {
        const char first = m_candidate.front();
        if (first != '@' && first != '.' && m_last != '@' && m_last != '.')
            address = m_candidate;
    }
    *this = LineScanner();
    return address;
}

void readLines(QIODevice &device, const std::function<bool(QByteArrayView)> &onLine)
{
    // A line that arrives in one piece goes to onLine as a view without being copied. Only lines
    // cut by a chunk end are gathered in pending.
    QByteArray pending; // the start of a line that the last chunk cut
    readLinePieces(device, [&](QByteArrayView piece, bool endsLine) {
        if (!endsLine) {
            pending.append(piece);
            return true;
        }
        if (pending.isEmpty())
            return onLine(piece);
        pending.append(piece);
        const bool goOn = onLine(pending);
        pending.clear();
        return goOn;
    });
}

void readLinePieces(QIODevice &device,
                    const std::function<bool(QByteArrayView piece, bool endsLine)> &onPiece)
{
    // A file smaller than a chunk is read in a buffer of its own size.
    const qint64 chunkSize = device.isSequential()
                                 ? ChunkSize
                                 : std::clamp(device.size() - device.pos() + 1, qint64(1), ChunkSize);
    // A file with 10 bytes left to read gets an 11-byte buffer; a sequential device always gets
    // ChunkSize.
    QByteArray chunk(chunkSize, Qt::Uninitialized);
    bool afterCr = false; // an LF right after a CR belongs to that line end
    bool open = false;    // pieces of an unfinished line were handed over
    for (;;) {
        const qint64 n = device.read(chunk.data(), chunkSize);
        // A negative read throws ReadError carrying the device's message, while a read of zero
        // ends the loop.
        if (n < 0)
            throw ReadError(device.errorString().toStdString());
        if (n == 0)
            break;
        const char *data = chunk.constData();
        qsizetype start = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const unsigned char c = static_cast<unsigned char>(data[i]);
            if (c != '\r' && c != '\n' && c != EndOfFile) {
                afterCr = false;
                continue;
            }
            // An LF that comes straight after a CR, at the start of a piece and with no line open,
            // is the second half of that CR LF. It is skipped. afterCr survives chunk ends, so
            // "a\r" followed by "\nb" still gives only "a" and "b".
            if (c == '\n' && afterCr && i == start && !open) {
                afterCr = false;
                start = i + 1;
                continue;
            }
            open = false;
            // Byte 26 ends its line and the whole read, and no text after it is handed over.
            if (!onPiece(QByteArrayView(data + start, i - start), true) || c == EndOfFile)
                return;
            afterCr = c == '\r';
            start = i + 1;
        }
        // Bytes after the last line end are passed on as an unfinished piece. Setting open means
        // an LF at the start of the next chunk ends that line instead of being skipped.
        if (start < n) {
            open = true;
            if (!onPiece(QByteArrayView(data + start, n - start), false))
                return;
        }
    }
    // A device that ends inside a line gets an empty final piece to close it. An empty device
    // hands over no piece at all.
    if (open)
        onPiece(QByteArrayView(), true);
}

void scanAddresses(QIODevice &device, const std::function<bool(const QByteArray &)> &onAddress,
                   const std::function<void()> &beforePiece)
{
    LineScanner scanner;
    readLinePieces(device, [&](QByteArrayView piece, bool endsLine) {
        if (beforePiece)
            beforePiece();
        scanner.feed(piece);
        if (!endsLine)
            return true;
        const QByteArray address = scanner.finish();
        // A line that yields no address is skipped without stopping the read.
        return address.isEmpty() || onAddress(address);
    });
}

} // namespace Extraction
