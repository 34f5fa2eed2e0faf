// Arbitrary bytes as a text file for Extract E-Mail Addresses: the file is read whole and in
// small pieces, both reads must give the lines a plain split gives, and every line's
// address must be a clean piece of that line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QByteArrayList>
#include <QIODevice>

#include "fuzz/fuzzfiles.h"
#include "manager/core/extraction.h"

namespace {

// Hands out its bytes at most `step` at a time, so lines and CR LF pairs fall across reads.
class PiecewiseDevice : public QIODevice
{
public:
    PiecewiseDevice(QByteArray bytes, qint64 step) : m_bytes(std::move(bytes)), m_step(step)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    qint64 size() const override { return m_bytes.size(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(qMin(maxSize, m_step), qint64(m_bytes.size()) - m_at);
        memcpy(data, m_bytes.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_step;
    qint64 m_at = 0;
};

// Lines end at CR LF, CR and LF; the byte 26 ends the text after the line it ends.
QByteArrayList plainSplit(QByteArrayView text)
{
    QByteArrayList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == 26) {
            lines << text.sliced(start, i - start).toByteArray();
            return lines;
        }
        if (c != '\r' && c != '\n')
            continue;
        lines << text.sliced(start, i - start).toByteArray();
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.sliced(start).toByteArray();
    return lines;
}

QByteArrayList readAll(QIODevice &device)
{
    QByteArrayList lines;
    Extraction::readLines(device, [&](QByteArrayView line) {
        lines << line.toByteArray();
        return true;
    });
    return lines;
}

void checkAddress(QByteArrayView line)
{
    const QByteArray address = Extraction::scanLine(line);
    if (address.isEmpty())
        return;
    check(address.size() <= Extraction::AddressSlot);
    check(line.indexOf(address) >= 0);
    check(address.count('@') <= 1);
    check(address.front() != '.' && address.front() != '@');
    for (char c : address)
        check(!Extraction::endsLeftScan(uchar(c)));
    if (address.size() < Extraction::AddressSlot)
        check(address.back() != '.' && address.back() != '@');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qint64 step = 1 + data[0] % 7;
    const QByteArray text(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const QByteArrayList expected = plainSplit(text);

    PiecewiseDevice whole(text, qint64(text.size()) + 1);
    check(readAll(whole) == expected);
    PiecewiseDevice pieces(text, step);
    check(readAll(pieces) == expected);

    for (const QByteArray &line : expected)
        checkAddress(line);
    return 0;
}
