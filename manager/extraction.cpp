/*
 * Splits a device's bytes into lines and picks out one address-like word around the first '@' of a
 * line. readLines reads in chunks, joins a line that a chunk boundary cuts, treats CR, LF, CR LF
 * and the EndOfFile byte as line ends, and passes each line to a callback that can stop the
 * reading. scanLine works on one such line and returns an empty result when nothing qualifies.
 */
#include "extraction.h"

#include <algorithm>
#include <cstring>

#include <QIODevice>

namespace Extraction {

namespace {

constexpr unsigned char EndOfFile = 26;
constexpr qint64 ChunkSize = 1 << 20;

bool isControl(unsigned char c)
{
    // Tab is not counted as a control byte, so a tab does not end an address scan, while DEL does.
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
    // A second '@' ends the rightward scan, so "a@b@c" gives "a@b".
    return c == '@' || endsLeftScan(c);
}

QByteArray scanLine(QByteArrayView line)
{
    // Only the first '@' of the line is looked at.
    const qsizetype at = line.indexOf('@');
    if (at < 0)
        return QByteArray();
    qsizetype left = at;
    while (left > 0 && !endsLeftScan(static_cast<unsigned char>(line[left - 1])))
        --left;
    qsizetype right = at + 1;
    while (right < line.size() && !endsRightScan(static_cast<unsigned char>(line[right])))
        ++right;
    const QByteArrayView candidate = line.sliced(left, right - left);
    // The candidate always contains the '@', so it is never empty and front and back both exist.
    const char first = candidate.front();
    const char last = candidate.back();
    // Refuses a word that starts or ends with '@' or '.', such as "bob@" or ".x@y".
    if (first == '@' || first == '.' || last == '@' || last == '.')
        return QByteArray();
    // An overlong word keeps only its first AddressSlot bytes.
    return candidate.first(std::min(candidate.size(), AddressSlot)).toByteArray();
}

void readLines(QIODevice &device, const std::function<bool(QByteArrayView)> &onLine)
{
    QByteArray pending; // the start of a line that the last chunk cut
    // A file smaller than a chunk is read in a buffer of its own size.
    const qint64 chunkSize = device.isSequential()
                                 ? ChunkSize
                                 : std::clamp(device.size() - device.pos() + 1, qint64(1), ChunkSize);
    QByteArray chunk(chunkSize, Qt::Uninitialized);
    bool afterCr = false; // an LF right after a CR belongs to that line end
    for (;;) {
        const qint64 n = device.read(chunk.data(), chunkSize);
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
            // An LF directly after a CR is skipped, so CR LF gives one line, not an extra empty
            // one. afterCr survives chunk boundaries, so the pair is still recognised when it is
            // split across two reads.
            if (c == '\n' && afterCr && i == start && pending.isEmpty()) {
                afterCr = false;
                start = i + 1;
                continue;
            }
            QByteArrayView line(data + start, i - start);
            bool goOn;
            if (!pending.isEmpty()) {
                pending.append(line);
                goOn = onLine(pending);
                pending.clear();
            } else {
                goOn = onLine(line);
            }
            // Reading stops when the callback returns false or at the EndOfFile byte; nothing
            // after that byte is read.
            if (!goOn || c == EndOfFile)
                return;
            afterCr = c == '\r';
            start = i + 1;
        }
        // Bytes after the chunk's last line end are kept and joined to the start of the next
        // chunk.
        pending.append(data + start, n - start);
    }
    // A last line with no line end is still passed on, and its return value no longer matters. A
    // file that ends with a line end gives no extra empty line.
    if (!pending.isEmpty())
        onLine(pending);
}

} // namespace Extraction
