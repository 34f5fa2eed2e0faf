#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

// Deletes from s every : / \ * ? " < > | and every control byte, so that the text can
// become a file name that stays in its folder.
void StripInvalidFileChars(QByteArray &s);

// The sent copy's name for a subject: n 0 is the first 27 characters and ".txt"; n 1-9
// the first 26, n and ".txt"; n 10-99 the first 25; from 100 on the first 24. The
// subject is cut before the invalid characters are removed.
namespace SentCopy {

QByteArray name(const QByteArray &subject, int n);

// "Subject: ", "Date: ", "From: ", "To: ", an empty line, then the letter's lines.
QByteArrayList lines(const QByteArray &subject, const QByteArray &dateText,
                     const QByteArray &from, const QByteArray &to,
                     const QByteArrayList &letterLines);

// Does the folder hold an entry (file or folder) of this name, compared with the a-z fold?
bool nameTaken(const QString &folder, const QByteArray &name);

// Writes the copy into a new file under the first name not yet taken and returns its
// path. An existing file is never replaced. Raises std::runtime_error when the file
// cannot be created or written.
QString write(const QString &folder, const QByteArray &subject, const QByteArrayList &lines);

} // namespace SentCopy
