// Hostile POP3 server streams, in arbitrary fragments and with no TCP, through a whole
// session of both client variants: log-in, STAT, RETR, DELE, RSET, QUIT. Whatever the server
// says, the password leaves only in the PASS line, the trace and the error message never
// show it, trace lines are single lines, nothing is sent after QUIT, the counts are the
// numbers of the STAT reply (never negative in the notifier), and a retrieved message is
// the server's lines with the dot-stuffing undone, each line one line however long: the
// socket's pieces of a line longer than 254 characters are never unstuffed nor taken for the
// end of the message.
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <type_traits>

#include <QApplication>

#include "fuzz/fuzzsupport.h"
#include "mailclients/pop3cli.h"
#include "platform/sockettransport.h"
#include "platform/wait.h"
#include "platform/wsocket.h"

namespace {

const QByteArray PassWord = "Sesame-7kq";

struct Count
{
    quint64 count = 0, size = 0; // 0 to 2^32 - 1, or above 2^31 - 1 when one overflowed
    bool ok = false;
    bool overflow = false;
};

// What STAT's reply says: the first number anywhere in it, then after blanks the second.
// The reply is read as a C string: a NUL ends it.
Count statNumbers(QByteArray reply)
{
    if (const qsizetype nul = reply.indexOf('\0'); nul >= 0)
        reply.truncate(nul);
    Count c;
    qsizetype i = 0;
    while (i < reply.size() && !(reply[i] >= '0' && reply[i] <= '9'))
        ++i;
    if (i == reply.size())
        return c;
    const auto number = [&](quint64 &value) {
        for (; i < reply.size() && reply[i] >= '0' && reply[i] <= '9'; ++i) {
            value = value * 10 + quint64(reply[i] - '0');
            if (value > 2147483647u)
                c.overflow = true;
            value &= 0xFFFFFFFFu;
        }
    };
    number(c.count);
    const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
    while (i < reply.size() && blank(reply[i]))
        ++i;
    if (i == reply.size()) {
        c = Count{0, 0, false, c.overflow};
        return c;
    }
    number(c.size);
    c.ok = true;
    return c;
}

// One line of the server as the line reader hands it out: in pieces of at most 254
// characters when it is longer than a line may be. Only the first piece starts a line.
using Pieces = QByteArrayList;

// The server's lines as the line reader takes them: split at LF, one CR before it dropped; a
// line of more than 254 characters is cut after its 254th, and the rest is read again by the
// same rule. Of an unended tail, only the pieces that were certainly cut arrive (the 255th
// character, not a CR, shows it); the rest is lost.
QList<Pieces> serverLines(const QByteArray &stream)
{
    constexpr qsizetype Limit = 254;
    QList<Pieces> lines;
    qsizetype start = 0;
    for (;;) {
        const qsizetype lf = stream.indexOf('\n', start);
        QByteArray rest = stream.mid(start, (lf < 0 ? stream.size() : lf) - start);
        Pieces pieces;
        for (;;) {
            if (lf >= 0) {
                const qsizetype content = rest.size() - (rest.endsWith('\r') ? 1 : 0);
                if (content <= Limit) {
                    pieces << rest.left(content);
                    break;
                }
            } else if (!(rest.size() > Limit + 1
                         || (rest.size() == Limit + 1 && rest[Limit] != '\r'))) {
                break;
            }
            pieces << rest.left(Limit);
            rest = rest.mid(Limit);
        }
        if (!pieces.isEmpty())
            lines << pieces;
        if (lf < 0)
            return lines;
        start = lf + 1;
    }
}

// The message RETR took in matches the server's lines after the RETR reply, each line its
// pieces joined with only the line start unstuffed, up to the "." line when it was complete
// (never the rest of a cut line), up to the end of the stream when not.
void checkMessage(const QByteArray &stream, const QByteArrayList &trace,
                  const QByteArrayList &message, bool complete)
{
    if (trace.contains("-ERR Receive Timeout"))
        return;
    const QList<Pieces> lines = serverLines(stream);
    // One reply line, with every piece of it, was read for the greeting and for each command
    // sent on the connection that retrieved.
    const qsizetype retr = trace.lastIndexOf("> RETR 1");
    check(retr >= 0);
    const qsizetype connected = trace.lastIndexOf("Connected with POP3 server", retr);
    check(connected >= 0);
    qsizetype at = 0;
    for (qsizetype i = connected; i <= retr; ++i)
        at += trace[i].startsWith("> ");
    ++at;
    QByteArrayList expected; // the message lines, and the end mark when the server sent one
    bool endMark = false;
    for (; at < lines.size() && !endMark; ++at) {
        const QByteArray line = lines[at].join();
        if (lines[at].size() == 1 && line == ".")
            endMark = true;
        else
            expected << (line.startsWith("..") ? line.mid(1) : line);
    }
    check(complete == endMark);
    check(message == expected);
}

// USER, PASS, then the transaction commands in the session's order; QUIT last. The password
// is sent once, in its PASS line, and shown masked.
void checkConnection(const QByteArray &bytes, QByteArrayList &shown)
{
    const QByteArrayList lines = sentLines(bytes);
    checkQuitLast(lines);
    check(bytes.count(PassWord) == lines.count("PASS " + PassWord));
    const QByteArrayList order = {"USER joe", "PASS " + PassWord, "STAT", "RETR 1", "DELE 1", "RSET"};
    qsizetype next = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        shown << (line.startsWith("PASS ") ? QByteArray("PASS ****") : line);
        if (line == "QUIT")
            continue;
        if (i < 2) {
            check(line == order[i]);
            next = i + 1;
            continue;
        }
        const qsizetype k = order.indexOf(line, next);
        check(k >= 2);
        next = k + 1;
    }
}

template <class Client>
void runSession(const QByteArray &stream, uint8_t seed)
{
    std::deque<QByteArray> written;
    playServer(stream, seed, written);
    TWait wait;
    Client client;
    client.setWait(&wait);
    client.setHost("127.0.0.1");
    client.setUserName("joe");
    // Blanks around it are trimmed before it is sent.
    client.setPassWord(" " + PassWord + "\t");
    client.setTimeOut(1);
    QByteArrayList trace;
    client.OnDisplay = [&](QObject *, const QByteArray &msg) { trace << msg; };
    QByteArrayList message;
    bool inMessage = false;
    bool retrieved = false;
    client.OnMessageBegin = [&](QObject *) {
        check(!retrieved);
        inMessage = retrieved = true;
    };
    client.OnMessageEnd = [&](QObject *) { inMessage = false; };
    client.OnMessageLine = [&](QObject *sender) {
        check(inMessage);
        message << static_cast<Client *>(sender)->LastResponse();
    };
    const bool notifier = std::is_same_v<Client, TNotifierPop3Client>;
    bool complete = false;
    try {
        if (client.Connect() && client.User() && client.Pass()) {
            std::optional<Count> expected;
            bool statOk = false;
            try {
                statOk = client.Stat();
                if (statOk)
                    expected = statNumbers(client.LastResponse());
            } catch (const EIntOverflow &) {
                // Only the notifier's reader refuses a number past 2147483647.
                check(notifier && statNumbers(client.LastResponse()).overflow);
                throw;
            }
            if (!statOk) {
                check(client.MsgCount() == 0 && client.MsgSize() == 0);
            } else {
                check(expected->ok);
                check(client.MsgCount() == int(quint32(expected->count)));
                check(client.MsgSize() == int(quint32(expected->size)));
                if (notifier)
                    check(!expected->overflow && client.MsgCount() >= 0 && client.MsgSize() >= 0);
                client.setMsgNum(1);
                complete = client.Retr();
                check(!complete || retrieved);
                check(!inMessage);
                client.Dele();
                client.Rset();
            }
        }
        client.Quit();
    } catch (const EIntOverflow &) {
    }

    for (const QByteArray &line : trace) {
        check(!line.contains('\n'));
        if (!stream.contains(PassWord))
            check(!line.contains(PassWord));
    }
    if (!stream.contains(PassWord))
        check(!client.ErrorMessage().contains(PassWord));
    QByteArrayList shown;
    for (const QByteArray &bytes : written)
        checkConnection(bytes, shown);
    checkTracedInOrder(shown, trace);
    if (retrieved)
        checkMessage(stream, trace, message, complete);
    else
        check(message.isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startFuzzApplication("pop3_fuzz", 110);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t seed = data[0];
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (seed & 0x80)
        runSession<TNotifierPop3Client>(stream, seed & 0x7f);
    else
        runSession<TPop3Client>(stream, seed);
    return 0;
}
