// Hostile SMTP server streams, in arbitrary fragments and with no TCP, through the reply
// reader of a whole send: greeting, HELO, envelope, DATA, body, "." and QUIT, and the further
// transactions of a recipient limit. The input shapes the body lines too, up to the longest
// line the owner may hand out. Whatever the server says, what the client sends is a
// beginning of that send, whole CR LF lines in order, every body line whole and, when it
// starts with a dot, with the dot doubled; nothing follows QUIT (also one sent from inside
// the trace), and trace lines are single lines. The trace, read step by step with the reply
// each command got, is what the client's rules make of those replies (which recipients are
// taken, when a further transaction or RSET follows), and so are Mail's result and error
// message, never taken from the reply to a QUIT the owner sent from inside the trace.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QApplication>
#include <QTimer>

#include "fuzz/fuzzsupport.h"
#include "mailclients/smtpcli.h"
#include "platform/sockettransport.h"
#include "platform/wait.h"
#include "platform/wsocket.h"

namespace {

void noPause(int) {}

const QByteArrayList Recipients = {"b@example.com", "c@example.com"};

// Body lines from two bytes each: a length from 0 up, or down from the longest line the owner
// may hand out (1023 characters); a filler, dots among them; and a start of one dot or two.
QByteArrayList shapeBody(const uint8_t *shape, int lines)
{
    QByteArrayList body;
    for (int i = 0; i < lines; ++i) {
        const uint8_t kind = shape[2 * i];
        const int byte = shape[2 * i + 1];
        const int length = (kind & 0x80) ? TCustomSmtpClient::BodyLineMax - byte : byte;
        QByteArray line(length, (kind & 0x04) ? '.' : char('a' + ((kind >> 3) & 15)));
        const int dots = qMin(kind & 3, length);
        for (int d = 0; d < dots && d < 2; ++d)
            line[d] = '.';
        body << line;
    }
    return body;
}

QByteArray stuffed(const QByteArray &line)
{
    return line.startsWith('.') ? '.' + line : line;
}

// The header lines and the empty line of a message; an empty entry stands for the date
// after "Date: ".
const QByteArrayList Header = {"From: a@example.com", "To: b@example.com", "Subject: Fuzz",
                               "Mime-Version: 1.0",
                               "Content-Type: text/plain; charset=\"iso-8859-1\"", "Date: ", ""};

// The lines sent are a beginning of the send: HELO, then transactions, each MAIL FROM, the
// recipients in order (a later transaction starts again at the one that ended the one before),
// DATA, the message and "."; or RSET and nothing more, when every recipient offered was
// refused. The first message is the header and the body, dots doubled; a later one repeats it
// line for line.
void checkSent(const QByteArrayList &lines, const QByteArrayList &body,
               const QByteArrayList &recipients)
{
    checkQuitLast(lines);
    const qsizetype n = lines.size() - (lines.endsWith("QUIT") ? 1 : 0);
    qsizetype i = 0;
    const auto more = [&] { return i < n; };
    if (!more())
        return;
    check(lines[i].startsWith("HELO ") && lines[i].size() > 5);
    ++i;
    QByteArrayList message; // as the first transaction sent it
    qsizetype resume = 0;
    for (bool first = true; more(); first = false) {
        check(lines[i++] == "MAIL FROM:<a@example.com>");
        qsizetype r = resume;
        qsizetype offered = 0;
        while (more() && lines[i].startsWith("RCPT TO:")) {
            check(r < recipients.size() && lines[i] == "RCPT TO:<" + recipients[r] + ">");
            ++i;
            ++r;
            ++offered;
        }
        if (!more())
            return;
        // With every recipient offered refused, RSET ends the send instead of DATA.
        if (lines[i] == "RSET") {
            check(offered > 0 && i + 1 == n);
            return;
        }
        check(offered > 0 && lines[i++] == "DATA");
        if (first) {
            QByteArrayList want = Header;
            for (const QByteArray &line : body)
                want << stuffed(line);
            for (const QByteArray &w : want) {
                if (!more())
                    return;
                if (w == "Date: ")
                    check(lines[i].startsWith(w) && lines[i].size() > w.size());
                else
                    check(lines[i] == w);
                message << lines[i++];
            }
        } else {
            for (const QByteArray &w : message) {
                if (!more())
                    return;
                check(lines[i++] == w);
            }
        }
        if (!more())
            return;
        check(lines[i++] == ".");
        resume = r - 1;
    }
}

// One line of the client's trace, with what the owner's handler of it left.
struct TraceLine
{
    QByteArray text;
    bool connectedAfter = false; // the client's state once the handler returned
    qsizetype nestedEnd = 0;     // the lines before it were traced from inside the handler
};
using Trace = std::vector<TraceLine>;

// The code of a reply line: its first three characters when all are digits. Read here
// rather than by the client's own reader, so that a fault in that one shows.
int replyCode(const QByteArray &line)
{
    if (line.size() < 3)
        return 0;
    for (int i = 0; i < 3; ++i)
        if (line[i] < '0' || line[i] > '9')
            return 0;
    return line.left(3).toInt();
}

bool endsReply(const QByteArray &line)
{
    return line.size() < 4 || line[3] != '-';
}

// The rest of a reply that the owner quit inside, the trace lines [from, to): continuation
// lines, then one line that ends the reply (the client's own "554 ..." ends it too).
bool restEndsReply(const Trace &trace, qsizetype from, qsizetype to)
{
    if (to <= from)
        return false;
    for (qsizetype i = from; i < to; ++i)
        if (endsReply(trace[size_t(i)].text.mid(2)) != (i == to - 1))
            return false;
    return true;
}

struct Outcome
{
    bool valid = true; // the trace is a conversation the client's rules allow
    bool result = false;
    QByteArray error;
};

// Mail as the trace shows it: the commands the rules call for, one at a time, each with its
// reply, and from those the result and the error message. A connection that is gone shows
// no further commands, and every further reply is the client's own "554 not connected".
// When the owner quit from the trace of a reply, that reply stays the step's reply: the
// QUIT's never is. Where the owner quit in the middle of a reply, the client reads its rest
// first, and the rest's last line is the step's reply.
class MailModel
{
public:
    MailModel(const Trace &trace, qsizetype end, const QByteArrayList &recipients)
        : m_trace(trace)
        , m_end(end)
        , m_recipients(recipients)
    {
    }

    Outcome run()
    {
        m_out.result = mail();
        // Nothing traced during Mail is left over.
        if (m_at != m_end)
            m_out.valid = false;
        return m_out;
    }

    bool connected() const { return m_connected; }

private:
    const TraceLine *current() const { return m_at < m_end ? &m_trace[m_at] : nullptr; }

    // A line sent: traced unless the connection is gone; the owner does nothing on it.
    void command(const QByteArray &line, bool prefixOnly = false)
    {
        if (!m_connected)
            return;
        const TraceLine *l = current();
        const QByteArray want = "> " + line;
        if (l && (prefixOnly ? l->text.startsWith(want) && l->text.size() > want.size()
                             : l->text == want)) {
            if (l->nestedEnd != m_at + 1)
                m_out.valid = false;
            ++m_at;
            return;
        }
        // Not sent: the client found the connection gone.
        m_connected = false;
    }

    QByteArray reply()
    {
        if (!m_connected) {
            const TraceLine *l = current();
            if (!l || l->text != "< 554 not connected" || l->connectedAfter
                || l->nestedEnd != m_at + 1)
                m_out.valid = false;
            ++m_at;
            return "554 not connected";
        }
        for (;;) {
            const TraceLine *l = current();
            if (!l || !l->text.startsWith("< ")) {
                m_out.valid = false;
                return QByteArray();
            }
            QByteArray line = l->text.mid(2);
            const qsizetype lineAt = m_at;
            m_at = l->nestedEnd;
            if (l->nestedEnd > lineAt + 1) {
                quitInside(lineAt, &line);
                return line;
            }
            if (!l->connectedAfter) {
                m_connected = false;
                return line;
            }
            if (endsReply(line))
                return line;
        }
    }

    // The owner quit from the trace of the line at lineAt: what it traced is the rest of an
    // unfinished reply, when one was under way, then QUIT and its reply.
    void quitInside(qsizetype lineAt, QByteArray *line)
    {
        m_connected = false;
        const qsizetype from = lineAt + 1;
        const qsizetype to = m_trace[lineAt].nestedEnd;
        qsizetype quit = from;
        while (quit < to && m_trace[quit].text.startsWith("< "))
            ++quit;
        if (m_trace[lineAt].connectedAfter || (quit > from && endsReply(*line))
            || (!endsReply(*line) && !restEndsReply(m_trace, from, quit)))
            m_out.valid = false;
        // Once DATA is accepted QUIT would be message text: the client closes without it.
        const QByteArray last = quit > from ? m_trace[quit - 1].text.mid(2) : *line;
        if (m_dataStep && replyCode(last) == 354) {
            if (quit != to)
                m_out.valid = false;
        } else {
            for (qsizetype i = quit; i < to; ++i)
                if (i == quit ? m_trace[i].text != "> QUIT" : !m_trace[i].text.startsWith("< "))
                    m_out.valid = false;
        }
        if (quit > from)
            *line = m_trace[quit - 1].text.mid(2);
    }

    // A failed step's reply becomes the error message unless an earlier one did.
    void failed(const QByteArray &line)
    {
        if (m_out.error.isEmpty())
            m_out.error = line;
    }

    // The reply to the step just sent carries the code expected.
    bool accepted(int expected)
    {
        const QByteArray answer = reply();
        if (replyCode(answer) == expected)
            return true;
        failed(answer);
        return false;
    }

    bool mail()
    {
        // A stream that ends at once is a connection that never came up.
        const TraceLine *l = current();
        if (l && l->text == "Can't connect to host '127.0.0.1'") {
            m_out.error = l->text;
            m_connected = false;
            ++m_at;
            return false;
        }
        if (!l || l->text != "Connected with SMTP server") {
            m_out.valid = false;
            return false;
        }
        ++m_at;
        // Connect closes the connection when the greeting or HELO is refused.
        if (!accepted(220)) {
            m_connected = false;
            return false;
        }
        command("HELO ", true);
        if (!accepted(250)) {
            m_connected = false;
            return false;
        }
        // An owner that quit meanwhile leaves Connect nothing to be ready on: Mail sends
        // nothing.
        if (!m_connected) {
            failed("554 not connected");
            return false;
        }

        qsizetype first = 0;
        bool delivered = false;
        for (;;) {
            command("MAIL FROM:<a@example.com>");
            if (!accepted(250))
                return false;
            // A refused recipient is skipped. A 452 after one of the transaction's recipients
            // was accepted leaves the rest for a further transaction; before, it is a refusal.
            qsizetype deferred = -1;
            int taken = 0;
            for (qsizetype i = first; i < m_recipients.size(); ++i) {
                command("RCPT TO:<" + m_recipients[i] + ">");
                const QByteArray answer = reply();
                const int code = replyCode(answer);
                if (code == 250 || code == 251) {
                    ++taken;
                    continue;
                }
                if (code == 452 && taken > 0 && m_connected) {
                    deferred = i;
                    break;
                }
                failed(answer);
            }
            // No DATA without a recipient: RSET, and the send is over. Without a connection,
            // RSET reads no reply either.
            if (taken == 0) {
                command("RSET");
                if (m_connected)
                    reply();
                return delivered;
            }
            command("DATA");
            m_dataStep = true;
            const bool open = accepted(354);
            m_dataStep = false;
            if (!open)
                return false;
            // The message; its lines are checked against what was sent.
            while (m_connected && current() && current()->text.startsWith("> ")
                   && current()->text != "> .") {
                if (current()->nestedEnd != m_at + 1)
                    m_out.valid = false;
                ++m_at;
            }
            command(".");
            if (!accepted(250))
                return false;
            if (deferred < 0)
                return true;
            first = deferred;
            delivered = true;
        }
    }

    const Trace &m_trace;
    const qsizetype m_end;
    const QByteArrayList &m_recipients;
    bool m_dataStep = false; // DATA's reply is being read
    qsizetype m_at = 0;
    bool m_connected = true;
    Outcome m_out;
};

// The trace of a failed input, for whoever runs it again.
void dumpTrace(const Trace &trace)
{
    for (const TraceLine &line : trace)
        std::fprintf(stderr, "%s%s\n", line.text.constData(),
                     line.connectedAfter ? "" : "  [closed]");
}

// Mail's result and error message are what its rules make of the replies the trace shows,
// and Quit after it sends QUIT alone and reads its reply.
void checkReplies(const Trace &trace, qsizetype mailEnd, const QByteArrayList &recipients,
                  bool result, const QByteArray &error)
{
    MailModel model(trace, mailEnd, recipients);
    const Outcome rules = model.run();
    bool ok = rules.valid && rules.result == result && rules.error == error;
    for (qsizetype i = mailEnd; ok && i < qsizetype(trace.size()); ++i)
        ok = i == mailEnd ? model.connected() && trace[size_t(i)].text == "> QUIT"
                          : trace[size_t(i)].text.startsWith("< ");
    if (!ok) {
        std::fprintf(stderr, "Mail gave %d \"%s\"; the rules give %d \"%s\" (valid %d)\n", result,
                     error.constData(), rules.result, rules.error.constData(), rules.valid);
        dumpTrace(trace);
    }
    check(ok);
}

// --- Fields from the input ---------------------------------------------------------------

// A server that answers each command as it comes: 220 first, 354 to DATA, 250 to the end of
// a message and to every other command, 221 to QUIT; what the client wrote goes to log.
class AnsweringTransport : public TSocketTransport
{
public:
    explicit AnsweringTransport(QByteArray *log) : m_log(log) {}

    void connectTo(const QHostAddress &, quint16) override
    {
        m_open = true;
        QTimer::singleShot(0, this, [this] {
            if (!m_open)
                return;
            emit connected();
            answer("220 fuzz");
        });
    }
    void write(const QByteArray &bytes) override
    {
        if (!m_open)
            return;
        *m_log += bytes;
        m_pending += bytes;
        for (qsizetype end; (end = m_pending.indexOf("\r\n")) >= 0;) {
            const QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 2);
            if (m_inData) {
                if (line == ".") {
                    m_inData = false;
                    answer("250 queued");
                }
            } else if (line == "DATA") {
                m_inData = true;
                answer("354 go");
            } else {
                answer(line == "QUIT" ? "221 bye" : "250 ok");
            }
        }
        QTimer::singleShot(0, this, [this] {
            if (m_open)
                emit allWritten();
        });
    }
    QByteArray takeReceived() override { return std::exchange(m_received, QByteArray()); }
    bool hasPendingWrite() const override { return false; }
    void shutdown() override {}
    void close() override { m_open = false; }

private:
    void answer(const QByteArray &reply)
    {
        m_received += reply + "\r\n";
        QTimer::singleShot(0, this, [this] {
            if (m_open)
                emit received();
        });
    }

    QByteArray *m_log;
    QByteArray m_pending;
    QByteArray m_received;
    bool m_open = false;
    bool m_inData = false;
};

// An envelope command carries one path: "<", the path, ">", nothing after; outside a quoted
// local part at its start the path has no blank (which would start a parameter), bracket,
// quote or control byte.
void checkOnePath(const QByteArray &line, const QByteArray &command)
{
    check(line.startsWith(command + '<') && line.endsWith('>'));
    const QByteArray path = line.mid(command.size() + 1).chopped(1);
    qsizetype i = 0;
    if (path.startsWith('"')) {
        for (i = 1; i < path.size() && path[i] != '"'; ++i)
            if (path[i] == '\\')
                ++i;
        check(i < path.size());
        ++i;
    }
    for (; i < path.size(); ++i) {
        const auto c = quint8(path[i]);
        check(c > ' ' && c != 0x7f && c != '<' && c != '>' && c != '"');
    }
}

// The header as sent: every line within 998 bytes, every line that does not start a field
// a continuation (starting with a blank), and each field's value there whole: the same
// bytes but for blanks, NUL dropped and line breaks made blanks.
void checkHeaderFolded(const QByteArrayList &header, const QByteArrayList &fields)
{
    QByteArrayList unfolded;
    for (const QByteArray &line : header) {
        check(line.size() <= smtpcli::MaxHeaderLine);
        if (line.startsWith(' ') || line.startsWith('\t')) {
            check(!unfolded.isEmpty());
            unfolded.last() += line;
        } else {
            unfolded << line;
        }
    }
    const auto bare = [](QByteArray text) {
        text.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; });
        return text;
    };
    check(unfolded.size() >= fields.size());
    for (qsizetype i = 0; i < fields.size(); ++i)
        check(bare(unfolded[i]) == bare(fields[i]));
}

// A send whose sender, recipients and header values come from the input, to a server that
// takes everything: no NUL leaves the client, every envelope command has one path, and the
// header lines are folded within 998 bytes with every value there whole. A sender that is
// no address sends nothing at all.
void fuzzFields(const QByteArray &input, int repeat)
{
    const QByteArrayList parts = input.split('\xfe');
    const auto part = [&](qsizetype i) { return i < parts.size() ? parts[i] : QByteArray(); };
    const QByteArray from = part(0);
    const QByteArray hdrFrom = part(1);
    const QByteArray hdrTo = part(2).repeated(repeat);
    const QByteArray subject = part(3).repeated(repeat);
    const QByteArrayList recipients = parts.mid(4);

    QByteArray written;
    TWSocket::setTransportFactory([&written] { return std::make_unique<AnsweringTransport>(&written); });
    TWait wait;
    TSmtpClient client;
    client.setWait(&wait);
    client.setHost("127.0.0.1");
    client.setTimeOut(1);
    client.setFromName(from);
    client.setRcptName(recipients);
    client.setHdrFrom(hdrFrom);
    client.setHdrTo(hdrTo);
    client.setHdrSubject(subject);
    const bool sent = client.Mail();
    client.Quit();

    check(!written.contains('\0'));
    const QByteArrayList lines = sentLines(written);
    qsizetype i = 0;
    if (lines.isEmpty()) {
        // Only a sender that is no address sends nothing at all.
        const bool plainSender = std::all_of(from.begin(), from.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '@';
        });
        check(!plainSender);
        return;
    }
    check(lines[i++].startsWith("HELO "));
    check(i < lines.size());
    checkOnePath(lines[i++], "MAIL FROM:");
    qsizetype rcpts = 0;
    for (; i < lines.size() && lines[i].startsWith("RCPT TO:"); ++i, ++rcpts)
        checkOnePath(lines[i], "RCPT TO:");
    check(rcpts <= recipients.size());
    if (i < lines.size() && lines[i] == "RSET")
        return;
    check(sent && i < lines.size() && lines[i++] == "DATA");
    const qsizetype end = lines.indexOf(QByteArray(), i);
    check(end > i);
    checkHeaderFolded(lines.mid(i, end - i),
                      {"From: " + hdrFrom, "To: " + hdrTo, "Subject: " + subject});
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startFuzzApplication("smtp_fuzz", 25);
    TCustomSmtpClient::RecipientPause = noPause;
    return 0;
}

// The input: a seed byte (fragments, and two ways for the owner to quit from the trace), a
// byte whose low three bits count the body lines, whose next bit adds a third recipient and
// whose high four bits name a reply the owner quits on, two bytes for each body line, then
// the server's stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t seed = data[0];
    const int bodyLines = data[1] & 7;
    const QByteArrayList recipients =
        (data[1] & 0x08) ? Recipients + QByteArrayList{"d@example.com"} : Recipients;
    const int quitOnReply = data[1] >> 4;
    const size_t head = 2 + 2 * size_t(bodyLines);
    if (size < head)
        return 0;
    const QByteArrayList body = shapeBody(data + 2, bodyLines);
    const QByteArray stream(reinterpret_cast<const char *>(data + head), qsizetype(size - head));
    std::deque<QByteArray> written;
    playServer(stream, seed, written);

    TWait wait;
    TSmtpClient client;
    client.setWait(&wait);
    client.setHost("127.0.0.1");
    client.setTimeOut(1);
    client.setFromName("a@example.com");
    client.setRcptName(recipients);
    client.setHdrFrom("a@example.com");
    client.setHdrTo("b@example.com");
    client.setHdrSubject("Fuzz");
    Trace trace;
    bool quitFromTrace = false;
    QByteArray lastCommand;
    int replies = 0;
    client.OnDisplay = [&](QObject *, const QByteArray &msg) {
        const qsizetype at = qsizetype(trace.size());
        trace.push_back({msg});
        const bool isReply = msg.startsWith("< ");
        const QByteArray text = msg.mid(2);
        if (msg.startsWith("> "))
            lastCommand = text;
        const bool last = isReply && endsReply(text);
        replies += last;
        // The owner ends a send from inside the trace once: on an error reply, on a step the
        // client's Mail stops at unless it got the code it wants (as the manager does), or on
        // the last line of a reply chosen by the input.
        int wanted = 0;
        if (lastCommand.isEmpty())
            wanted = 220;
        else if (lastCommand == "DATA")
            wanted = 354;
        else if (lastCommand.startsWith("HELO ") || lastCommand.startsWith("MAIL FROM:")
                 || lastCommand == "." || lastCommand == "RSET")
            wanted = 250;
        const bool quit = ((seed & 0x40) && msg.startsWith("< 5"))
                          || ((seed & 0x80) && last && wanted != 0 && replyCode(text) != wanted)
                          || (quitOnReply != 0 && last && replies == quitOnReply);
        if (quit && !quitFromTrace) {
            quitFromTrace = true;
            client.Quit();
        }
        trace[size_t(at)].connectedAfter = client.State() != smtpDisconnected;
        trace[size_t(at)].nestedEnd = qsizetype(trace.size());
    };
    client.OnGetData = [&body](QObject *, int lineNum, char *msgLine, int maxLen, bool &more) {
        if (lineNum > body.size()) {
            more = false;
            return;
        }
        const QByteArray &line = body[lineNum - 1];
        check(line.size() <= maxLen);
        std::memcpy(msgLine, line.constData(), size_t(line.size()) + 1);
    };
    std::optional<bool> result;
    qsizetype mailEnd = 0;
    try {
        result = client.Mail();
        mailEnd = qsizetype(trace.size());
        client.Quit();
    } catch (const std::exception &) {
    }

    QByteArrayList traced;
    for (const TraceLine &line : trace) {
        check(!line.text.contains('\n'));
        traced << line.text;
    }
    // One connection: the send never dials again.
    check(written.size() <= 1);
    if (!written.empty()) {
        const QByteArrayList lines = sentLines(written.front());
        checkSent(lines, body, recipients);
        checkTracedInOrder(lines, traced);
    }
    if (result && !written.empty())
        checkReplies(trace, mailEnd, recipients, *result, client.ErrorMessage());
    fuzzFields(stream, bodyLines + 1);
    return 0;
}
