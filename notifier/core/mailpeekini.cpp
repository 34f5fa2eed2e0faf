/*
 * Reads and writes the notifier's seven-line settings file. LineReader hands out the lines one at
 * a time. parse fills Settings in file order, stripping control bytes and unscrambling the
 * password, and stops at a bad interval line. format writes the same order back, one CR LF after
 * each line. read and write wrap these two around the file itself.
 */
#include "notifier/core/mailpeekini.h"

#include <limits>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/programnames.h"

namespace MailpeekIni {

namespace {

// CR LF, a lone LF and a lone CR each end a line; every other byte,
// code 26 included, belongs to the line.
class LineReader
{
public:
    // Keeps a reference, so the bytes must outlive the reader. In parse they are the caller's
    // argument.
    explicit LineReader(const QByteArray &bytes) : m_bytes(bytes) {}

    // A line missing at the end of the file reads as an empty text.
    QByteArray next()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_bytes.size() && m_bytes[m_pos] != '\r' && m_bytes[m_pos] != '\n')
            ++m_pos;
        QByteArray line = m_bytes.mid(start, m_pos - start);
        if (m_pos < m_bytes.size()) {
            // A CR followed by LF is consumed as one ending, so "a\r\nb" gives "a" and then "b",
            // not an empty line between them.
            if (m_bytes[m_pos] == '\r' && m_pos + 1 < m_bytes.size() && m_bytes[m_pos + 1] == '\n')
                ++m_pos;
            ++m_pos;
        }
        return line;
    }

private:
    const QByteArray &m_bytes;
    qsizetype m_pos = 0;
};

QByteArray shifted(const QByteArray &text, int amount)
{
    QByteArray out(text.size(), '\0');
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = char((static_cast<unsigned char>(text[i]) + amount) & 0xFF);
    return out;
}

} // namespace

QByteArray scramble(const QByteArray &password)
{
    return shifted(password, -PasswordShift);
}

QByteArray unscramble(const QByteArray &stored)
{
    return shifted(stored, PasswordShift);
}

QByteArray stripControls(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes 128 to 255 are kept, so accented Windows-1252 letters survive.
        if (b >= 32 && b != 127)
            out.append(c);
    }
    return out;
}

bool parseInterval(const QByteArray &line, int *value)
{
    qsizetype i = 0;
    while (i < line.size() && line[i] == ' ')
        ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
        negative = line[i] == '-';
        ++i;
    }
    // An empty line, a line of blanks only, or a lone sign is no number.
    if (i == line.size())
        return false;
    long long v = 0;
    for (; i < line.size(); ++i) {
        if (line[i] < '0' || line[i] > '9')
            return false;
        v = v * 10 + (line[i] - '0');
        // The bound is one past INT_MAX so "-2147483648" can pass. "2147483648" gets through the
        // loop too, and the range check below rejects it. Blanks after the digits fail the digit
        // test.
        if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    *value = static_cast<int>(v);
    return true;
}

ReadResult parse(const QByteArray &bytes)
{
    ReadResult r;
    LineReader lines(bytes);
    lines.next(); // the heading is not looked at
    r.settings.host = stripControls(lines.next());
    r.settings.user = stripControls(lines.next());
    // Unscrambled first, so control bytes produced by the shift are dropped as well.
    r.settings.password = stripControls(unscramble(lines.next()));
    int interval = 0;
    if (!parseInterval(lines.next(), &interval)) {
        r.stop = ReadStop::BadInterval;
        return r;
    }
    r.settings.interval = interval;
    // Only the exact bytes "True" turn the option on; any other text, "true" included, reads as
    // false.
    r.settings.checkAtStartup = lines.next() == "True";
    r.settings.mailClient = stripControls(lines.next());
    r.stop = ReadStop::Complete;
    return r;
}

QByteArray format(const Settings &s)
{
    QByteArray out;
    const auto line = [&out](const QByteArray &text) {
        out.append(text);
        out.append("\r\n");
    };
    line(Heading);
    line(stripControls(s.host));
    line(stripControls(s.user));
    line(scramble(stripControls(s.password)));
    line(QByteArray::number(s.interval));
    line(s.checkAtStartup ? "True" : "False");
    line(stripControls(s.mailClient));
    return out;
}

ReadResult read(const QString &path)
{
    QFile file(path);
    // A directory, a missing path or an unopenable file all give the default result, with stop
    // NoFile.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return ReadResult{};
    return parse(file.readAll());
}

bool write(const QString &path, const Settings &settings)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = format(settings);
    // A short write cancels the save, so the old file stays in place.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString proposedMailClient(const QString &programFolder)
{
    const QString path = QDir(programFolder).absoluteFilePath(QString::fromLatin1(ProgramNames::Manager));
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace MailpeekIni
