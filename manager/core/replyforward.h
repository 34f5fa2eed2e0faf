#pragma once

#include <QString>
#include <QStringList>

// What Reply and Forward take from the lines of the mail being read. Keys are matched
// anywhere in a line with exact case; a value is the text after the line's first colon.
namespace ReplyForward {

// The text after the first colon; empty when there is none.
QString afterColon(const QString &line);
// Without its leading blanks (only the blank character counts).
QString withoutLeadingBlanks(const QString &text);

struct ReplyHeaders {
    QString subject;
    QString replyTo;
    QString from;
};

// The header scan of Reply: it stops before a line once a subject and a reply-to or from
// value have been taken; a later line replaces a value taken earlier. Values keep their
// leading blanks.
ReplyHeaders scanReply(const QStringList &lines);

// The reply-to value when it holds more than blanks, else the from value likewise, else
// empty; without leading blanks.
QString addressSource(const ReplyHeaders &headers);

// The address around the source's first "@", cut at the stop characters (a second "@"
// stops the right part); empty when the source has no "@".
QString cutAddress(const QString &source);

// The value of the first line holding key, without leading blanks; empty without one.
QString firstValue(const QStringList &lines, const QString &key);

// The letter of a Reply with a selection.
QString quote(const QString &date, const QString &selection);

// The letter of a Forward: an empty line, 50 underscores, an empty line, the mail's lines.
QStringList forwardLines(const QStringList &lines);

} // namespace ReplyForward
