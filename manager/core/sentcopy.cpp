/*
 * Writes a letter's sent copy as a new text file named from its subject. lines() puts Subject,
 * Date, From and To lines and a blank line before the letter. write() joins those lines with CR
 * LF, then tries name() with n = 0, 1, 2 and so on until no folder entry matches the name and the
 * file can be created new. Characters listed as invalid, and control characters, are dropped from
 * every name.
 */
#include "manager/core/sentcopy.h"

#include <stdexcept>

#include <QDir>
#include <QFile>

#include "platform/codepage.h"
#include "platform/filebytes.h"

void StripInvalidFileChars(QByteArray &s)
{
    static const QByteArray invalid(":/\\*?\"<>|");
    // Kept characters are moved toward the front in place, so "Re: a/b?" becomes "Re ab".
    qsizetype out = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const uchar c = uchar(s[i]);
        if (c < 0x20 || c == 0x7F || invalid.contains(char(c)))
            continue;
        s[out++] = char(c);
    }
    s.truncate(out);
}

namespace SentCopy {

QByteArray name(const QByteArray &subject, int n)
{
    QByteArray result;
    // The subject is cut so that it and the number fill at most 27 characters before ".txt": with
    // n = 12, a 30-character subject keeps 25. Stripping comes afterwards, so a name can end up
    // shorter.
    if (n <= 0)
        result = subject.left(27);
    else if (n <= 9)
        result = subject.left(26) + QByteArray::number(n);
    else if (n <= 99)
        result = subject.left(25) + QByteArray::number(n);
    else
        result = subject.left(24) + QByteArray::number(n);
    result += ".txt";
    StripInvalidFileChars(result);
    return result;
}

QByteArrayList lines(const QByteArray &subject, const QByteArray &dateText,
                     const QByteArray &from, const QByteArray &to,
                     const QByteArrayList &letterLines)
{
    QByteArrayList out;
    out << "Subject: " + subject << "Date: " + dateText << "From: " + from << "To: " + to
        << QByteArray();
    out += letterLines;
    return out;
}

bool nameTaken(const QString &folder, const QByteArray &name)
{
    // Hidden and system entries count too, so a name is skipped when any entry matches it as
    // CodePage::sameTextAZ compares them.
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        if (CodePage::sameTextAZ(CodePage::fromUnicode(entry), name))
            return true;
    return false;
}

QString write(const QString &folder, const QByteArray &subject, const QByteArrayList &lines)
{
    QByteArray bytes;
    for (const QByteArray &line : lines)
        bytes += line + "\r\n";

    for (int n = 0;; ++n) {
        const QByteArray fileName = name(subject, n);
        if (nameTaken(folder, fileName))
            continue;
        const QString path = QDir(folder).filePath(CodePage::toUnicode(fileName));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, OwnerOnly)) {
            // NewOnly makes the open fail on an existing file, so a file created since the test
            // sends the loop on to the next n. Any other failure throws.
            if (QFile::exists(path))
                continue; // taken between the test and the creation
            throw std::runtime_error(QStringLiteral("Cannot create file \"%1\". %2")
                                         .arg(path, f.errorString())
                                         .toLocal8Bit()
                                         .toStdString());
        }
        if (f.write(bytes) != bytes.size() || !f.flush()) {
            const QString why = f.errorString();
            f.close();
            throw std::runtime_error(QStringLiteral("Cannot write file \"%1\". %2")
                                         .arg(path, why)
                                         .toLocal8Bit()
                                         .toStdString());
        }
        f.close();
        return path;
    }
}

} // namespace SentCopy
