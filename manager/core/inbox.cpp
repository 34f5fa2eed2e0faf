/*
 * Turns received messages into text files in a folder and fills a message record's fields from its
 * header lines. takeLineValues reads one line at a time into TNewMailRec, and each field keeps the
 * first value found. composeFile reorders a message's raw lines for saving. fileName builds a name
 * from the short date, the long time and the message number. FolderNames holds the folder's
 * existing names upper-cased in A–Z, so taken compares names regardless of case. write picks a
 * free name through freeName and creates the file only if it is new, retrying when the name was
 * taken in the meantime.
 */
#include "manager/core/inbox.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "manager/core/sentcopy.h"
#include "platform/codepage.h"
#include "platform/filebytes.h"

namespace Inbox {

namespace {

// Every line of every message passes here: no copy of the line is made.
bool containsAZ(QByteArrayView text, QByteArrayView key)
{
    // An empty key always matches. Otherwise the first byte is compared upper-cased before the
    // rest, and a match may sit anywhere in the text: "X-Note from: a" contains "From:".
    const qsizetype n = key.size();
    if (n == 0)
        return true;
    const char first = CodePage::upperAZ(key[0]);
    for (qsizetype i = 0; i + n <= text.size(); ++i) {
        if (CodePage::upperAZ(text[i]) != first)
            continue;
        qsizetype k = 1;
        while (k < n && CodePage::upperAZ(text[i + k]) == CodePage::upperAZ(key[k]))
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

QByteArrayView afterFirstColon(QByteArrayView w)
{
    const qsizetype colon = w.indexOf(':');
    // With no colon the view is empty, so no later key on the same line can match.
    return colon < 0 ? QByteArrayView() : w.sliced(colon + 1);
}

QByteArray withoutSpaces(QByteArrayView w)
{
    QByteArray out;
    out.reserve(w.size());
    for (char c : w)
        if (c != ' ')
            out += c;
    return out;
}

QByteArray trimSpaces(QByteArrayView w, bool trailing)
{
    qsizetype begin = 0;
    qsizetype end = w.size();
    while (begin < end && w[begin] == ' ')
        ++begin;
    if (trailing) {
        while (end > begin && w[end - 1] == ' ')
            --end;
    }
    return w.sliced(begin, end - begin).toByteArray();
}

void store(QByteArray &field, const QByteArray &value)
{
    // Every stored value is cut to FieldLimit bytes.
    field = value.left(TNewMailRec::FieldLimit);
}

// Cuts a text at its first separator: the piece before it (at most 2 characters) and the
// rest after it; without a separator the piece is empty and nothing is removed.
QString takePiece(QString &text, QChar separator)
{
    const qsizetype at = text.indexOf(separator);
    if (at < 0)
        return QString();
    // A piece keeps at most 2 characters. When the separator is missing, the text is left whole
    // for the next call.
    const QString piece = text.left(at).left(2);
    text.remove(0, at + 1);
    return piece;
}

QByteArray freeName(const FolderNames &names, const QByteArray &name)
{
    QByteArray candidate = name;
    const QByteArray stem = name.endsWith(".txt") ? name.chopped(4) : name;
    // Numbering goes on until a name is free. With "a.txt" and "a-1.txt" taken, the result is
    // "a-2.txt". A name without ".txt" gets the suffix added: "a" becomes "a-1.txt".
    for (int n = 1; names.taken(candidate); ++n)
        candidate = stem + '-' + QByteArray::number(n) + ".txt";
    return candidate;
}

} // namespace

LineValues takeLineValues(TNewMailRec &record, QByteArrayView line)
{
    LineValues out;
    // After each key that matches, w shrinks to the text after its colon, so later keys are only
    // looked for there. "Subject: Re: To: me" stores "Re: To: me" as the subject and then, if
    // MailTo is empty, "me" as MailTo.
    QByteArrayView w = line;
    if (record.From.isEmpty() && containsAZ(w, "From:")) {
        w = afterFirstColon(w);
        // From and To lose every space, Subject is trimmed at both ends, and Date only at its
        // start. A value left empty fills nothing, so a later line can still supply it.
        const QByteArray value = withoutSpaces(w);
        if (!value.isEmpty()) {
            store(record.From, value);
            out.from = true;
            out.fromText = value;
        }
    }
    if (record.Subject.isEmpty() && containsAZ(w, "Subject:")) {
        w = afterFirstColon(w);
        const QByteArray value = trimSpaces(w, true);
        if (!value.isEmpty()) {
            store(record.Subject, value);
            out.subject = true;
            out.subjectText = value;
        }
    }
    // MailTo is filled without setting any flag in the returned LineValues.
    if (record.MailTo.isEmpty() && containsAZ(w, "To:")) {
        w = afterFirstColon(w);
        const QByteArray value = withoutSpaces(w);
        if (!value.isEmpty())
            store(record.MailTo, value);
    }
    if (record.Date.isEmpty() && containsAZ(w, "Date:")) {
        w = afterFirstColon(w);
        const QByteArray value = trimSpaces(w, false);
        if (!value.isEmpty()) {
            store(record.Date, value);
            out.date = true;
            out.dateText = value;
        }
    }
    return out;
}

QByteArrayList composeFile(const QByteArrayList &rawLines)
{
    // The header ends at the first empty line. Without one, every line counts as header and no
    // body is written.
    qsizetype firstEmpty = -1;
    for (qsizetype i = 0; i < rawLines.size(); ++i) {
        if (rawLines[i].isEmpty()) {
            firstEmpty = i;
            break;
        }
    }
    const qsizetype headerEnd = firstEmpty < 0 ? rawLines.size() : firstEmpty;

    // The rules in their order; "first" rules add only the first header line that meets them.
    struct Rule
    {
        const char *key;
        const char *unless;
        bool firstOnly;
        bool done;
    };
    // Every header line is tested against every rule in this order, so one line can be added more
    // than once. The output follows the header's order. The "unless" texts keep "BCC:" lines out
    // of the CC rule and "In-Reply-To:" lines out of the Reply-To rule. "-To:" keeps lines such as
    // "Reply-To:" out of the To rule, which adds every line it matches.
    Rule rules[] = {
        {"Subject:", nullptr, true, false},
        {"CC:", "BCC:", true, false},
        {"BCC:", nullptr, true, false},
        {"Date:", nullptr, true, false},
        {"From:", nullptr, true, false},
        {"Reply-To:", "In-Reply-To:", true, false},
        {"To:", "-To:", false, false},
    };

    QByteArrayList out;
    out.reserve(2 * rawLines.size() + 16);
    for (qsizetype i = 0; i < headerEnd; ++i) {
        const QByteArray &line = rawLines[i];
        for (Rule &rule : rules) {
            if (rule.done)
                continue;
            if (!containsAZ(line, rule.key))
                continue;
            if (rule.unless && containsAZ(line, rule.unless))
                continue;
            out << line;
            if (rule.firstOnly)
                rule.done = true;
        }
    }
    // The body follows after one empty line that stands for the header's own separator.
    if (firstEmpty >= 0) {
        out << QByteArray();
        for (qsizetype i = firstEmpty + 1; i < rawLines.size(); ++i)
            out << rawLines[i];
    }
    // Two empty lines and a rule of 50 underscores come next. Then the whole raw header, with its
    // empty line when it has one, is appended unchanged.
    out << QByteArray() << QByteArray() << QByteArray(50, '_');
    const qsizetype blockEnd = firstEmpty < 0 ? rawLines.size() : firstEmpty + 1;
    for (qsizetype i = 0; i < blockEnd; ++i)
        out << rawLines[i];
    return out;
}

QByteArray fileName(const QString &shortDate, const QString &longTime, int msgNumber)
{
    // Only the first 8 characters of each input are used. "AA/BB/CC" with "DD:EE:FF" and message 7
    // gives "CC-AA-BB_DDEEFF_7.txt" before invalid characters are stripped.
    QString date = shortDate.left(8);
    const QString a = takePiece(date, QLatin1Char('/'));
    const QString b = takePiece(date, QLatin1Char('/'));
    const QString c = date.left(2);
    QString time = longTime.left(8);
    const QString d = takePiece(time, QLatin1Char(':'));
    const QString e = takePiece(time, QLatin1Char(':'));
    const QString f = time.left(2);
    QByteArray name = CodePage::fromUnicode(c + QLatin1Char('-') + a + QLatin1Char('-') + b
                                            + QLatin1Char('_') + d + e + f + QLatin1Char('_')
                                            + QString::number(msgNumber) + QStringLiteral(".txt"));
    StripInvalidFileChars(name);
    return name;
}

FolderNames::FolderNames(const QString &folder)
    : m_folder(folder)
{
    // Hidden and system entries and subfolders are listed too, so a new file never takes the name
    // of any existing entry.
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System
                                     | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        add(CodePage::fromUnicode(entries.fileName()));
    }
}

bool FolderNames::taken(QByteArrayView name) const
{
    return m_folded.contains(CodePage::upperAZ(name));
}

void FolderNames::add(QByteArrayView name)
{
    m_folded.insert(CodePage::upperAZ(name));
}

QString freePath(const QString &folder, const QByteArray &name)
{
    return freePath(FolderNames(folder), name);
}

QString freePath(const FolderNames &names, const QByteArray &name)
{
    return QDir(names.folder()).filePath(CodePage::toUnicode(freeName(names, name)));
}

QString write(const QString &folder, const QByteArrayList &lines, const QString &shortDate,
              const QString &longTime, int msgNumber)
{
    FolderNames names(folder);
    return write(names, lines, shortDate, longTime, msgNumber);
}

QString write(FolderNames &names, const QByteArrayList &lines, const QString &shortDate,
              const QString &longTime, int msgNumber)
{
    qsizetype size = 0;
    // Every line is written with CR LF, and the total size is worked out first so the buffer is
    // allocated once.
    for (const QByteArray &line : lines)
        size += line.size() + 2;
    QByteArray bytes;
    bytes.reserve(size);
    for (const QByteArray &line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    const QByteArray name = fileName(shortDate, longTime, msgNumber);
    // A name taken since the names were read is looked for again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray free = freeName(names, name);
        const QString path = QDir(names.folder()).filePath(CodePage::toUnicode(free));
        QFile f(path);
        // NewOnly fails when the path exists. That name is then marked as taken and the next free
        // one is tried. Any other open failure throws. After 100 attempts the base name is
        // reported.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, OwnerOnly)) {
            if (QFileInfo::exists(path)) {
                names.add(free);
                continue;
            }
            throw EFCreateError(path);
        }
        names.add(free);
        if (f.write(bytes) != bytes.size() || !f.flush()) {
            f.close();
            throw EFCreateError(path);
        }
        return path;
    }
    throw EFCreateError(QDir(names.folder()).filePath(CodePage::toUnicode(name)));
}

QByteArray proposedSaveName(QByteArrayView subject)
{
    QByteArray name(subject.data(), subject.size());
    StripInvalidFileChars(name);
    // The name is cut to SaveNameLimit bytes after invalid characters are stripped, so the limit
    // applies to what is left.
    name = name.left(SaveNameLimit);
    // "." and ".." name folders, not files.
    if (name.count('.') == name.size())
        name.clear();
    return name;
}

} // namespace Inbox

QByteArray TNewMailRec::saveName() const
{
    // The proposed save name comes only from the record's Subject field.
    return Inbox::proposedSaveName(Subject);
}
