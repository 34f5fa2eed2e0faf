#pragma once

#include <QByteArray>
#include <QString>

// A letter file holds one newsletter: the letter (rich text or plain text), CR LF, the
// subject, CR LF. Which of the two forms a file has is decided by its name alone.
namespace LetterFile {

// True when the file's own name (not its folders), upper-cased, holds ".TXT".
bool isPlainTextName(const QString &path);

// The bytes of a letter file: content, CR LF, subject, CR LF.
QByteArray compose(const QByteArray &content, const QByteArray &subject);

struct Parsed {
    // Rich: the whole file, whose reader stops at the end of the outermost group.
    // Plain: the text before the subject line, without the one line break that
    // separates it from the subject.
    QByteArray content;
    QByteArray subject;
    bool rich = false;
};

// Splits a letter file. A file named rich whose content is not rich text is split as
// plain text, so its subject does not stay in the letter.
Parsed parse(const QByteArray &file, bool plainName);

// Does the content start like a rich-text stream?
bool looksLikeRtf(const QByteArray &content);

// Reads and writes whole files; both raise std::runtime_error with a message for the
// error box. The write replaces the file in one step (a failure leaves the old one).
Parsed read(const QString &path);
void write(const QString &path, const QByteArray &content, const QByteArray &subject);

} // namespace LetterFile
