/*
 * Turns the Send To memo's text into the To header value and into a list of single recipients.
 * normalizedTo trims line breaks from both ends and walks the rest once, copying bytes until it
 * meets a separator run, which it writes as ", ". sendList appends one comma to that text so every
 * recipient ends in one. take then cuts the list at each comma, consuming it. For example,
 * "a,\r\n\r\nb\r\n" gives "a, b", the send list "a, b," and the pieces "a" and " b", with the
 * blank left in place.
 */
#include "recipients.h"

namespace {

bool isBreak(char c)
{
    return c == '\r' || c == '\n';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

namespace Recipients {

QByteArray normalizedTo(const QByteArray &memoText)
{
    qsizetype begin = 0;
    qsizetype end = memoText.size();
    while (begin < end && isBreak(memoText[begin]))
        ++begin;
    while (end > begin && isBreak(memoText[end - 1]))
        --end;

    QByteArray out;
    out.reserve(end - begin + 16);
    qsizetype i = begin;
    while (i < end) {
        // A comma, blanks and then a line break join the run that follows.
        qsizetype j = i;
        // A comma is only part of a run when blanks and then a break follow it. "a,b" keeps its
        // comma as it is and writes no ", ".
        if (memoText[j] == ',') {
            ++j;
            while (j < end && isBlank(memoText[j]))
                ++j;
        }
        if (j < end && isBreak(memoText[j])) {
            // The run goes on over further breaks and the blanks between them.
            qsizetype k = j;
            for (;;) {
                while (k < end && isBreak(memoText[k]))
                    ++k;
                qsizetype m = k;
                while (m < end && isBlank(memoText[m]))
                    ++m;
                // A line holding only blanks joins the run, so "a\r\n  \r\nb" still gives one ",
                // ". Blanks before text on the next line end the run and are copied, so "a\r\n  b"
                // gives "a,   b".
                if (m < end && isBreak(memoText[m]))
                    k = m;
                else
                    break;
            }
            out += ", ";
            i = k;
            continue;
        }
        out += memoText[i];
        ++i;
    }
    return out;
}

QByteArray sendList(const QByteArray &memoText)
{
    return normalizedTo(memoText) + ',';
}

QByteArrayList take(QByteArray &sendList)
{
    QByteArrayList out;
    while (!sendList.isEmpty()) {
        const qsizetype comma = sendList.indexOf(',');
        // With no comma left, the rest is the last piece. From a sendList value this is always
        // empty, because the list ends in a comma. An empty memo still yields one empty recipient,
        // since its send list is ",".
        if (comma < 0) {
            out.append(sendList);
            sendList.clear();
            break;
        }
        out.append(sendList.left(comma));
        sendList.remove(0, comma + 1);
    }
    return out;
}

} // namespace Recipients
