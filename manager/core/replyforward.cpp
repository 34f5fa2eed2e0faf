/*
 * Takes from the lines of the mail being read what Reply and Forward need. scanReply collects the
 * Subject, Reply-To and From values, addressSource picks the text that holds the reply address,
 * and cutAddress cuts the bare address out of it. firstValue, quote and forwardLines build the
 * other parts of the letter. A key matches by a plain substring test, so a key inside a body line
 * matches too.
 */
#include "manager/core/replyforward.h"

namespace ReplyForward {

namespace {

bool stopsLeft(QChar c)
{
    switch (c.unicode()) {
    case u' ': case u'\\': case u'<': case u'>': case u'(': case u')': case u',':
    case u':': case u'!': case u'/': case u'=': case u';':
        return true;
    default:
        return false;
    }
}

bool stopsRight(QChar c)
{
    return c == u'@' || stopsLeft(c);
}

} // namespace

QString afterColon(const QString &line)
{
    const qsizetype colon = line.indexOf(u':');
    return colon < 0 ? QString() : line.mid(colon + 1);
}

QString withoutLeadingBlanks(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    return text.mid(i);
}

ReplyHeaders scanReply(const QStringList &lines)
{
    ReplyHeaders h;
    bool subject = false;
    bool replyTo = false;
    bool from = false;
    for (const QString &line : lines) {
        if (subject && (replyTo || from))
            break;
        if (line.contains(QLatin1String("Subject:"))) {
            h.subject = afterColon(line);
            subject = true;
        }
        // The three tests are independent, so one line can set several values.
        if (line.contains(QLatin1String("Reply-To:"))) {
            h.replyTo = afterColon(line);
            replyTo = true;
        }
        if (line.contains(QLatin1String("From:"))) {
            h.from = afterColon(line);
            from = true;
        }
    }
    return h;
}

QString addressSource(const ReplyHeaders &headers)
{
    const QString replyTo = withoutLeadingBlanks(headers.replyTo);
    if (!replyTo.isEmpty())
        return replyTo;
    return withoutLeadingBlanks(headers.from);
}

QString cutAddress(const QString &source)
{
    const qsizetype at = source.indexOf(u'@');
    if (at < 0)
        return QString();
    qsizetype left = at;
    while (left > 0 && !stopsLeft(source.at(left - 1)))
        --left;
    qsizetype right = at + 1;
    while (right < source.size() && !stopsRight(source.at(right)))
        ++right;
    // An empty side is returned as it is: "x @y" gives "@y".
    return source.mid(left, right - left);
}

QString firstValue(const QStringList &lines, const QString &key)
{
    for (const QString &line : lines) {
        if (line.contains(key))
            return withoutLeadingBlanks(afterColon(line));
    }
    return QString();
}

QString quote(const QString &date, const QString &selection)
{
    // The selection follows a blank line, wrapped in "<<" and ">>".
    return QStringLiteral("In a message dated ") + date + QStringLiteral(", you wrote:\r\n\r\n<<")
           + selection + QStringLiteral(">>");
}

QStringList forwardLines(const QStringList &lines)
{
    QStringList out{QString(), QString(50, u'_'), QString()};
    out += lines;
    return out;
}

} // namespace ReplyForward
