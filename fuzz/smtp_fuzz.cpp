// Hostile SMTP server streams, in arbitrary fragments and with no TCP, through the reply
// reader of a whole send: greeting, HELO, envelope, DATA, body, "." and QUIT, and the further
// transactions of a recipient limit. The input shapes the body lines too, up to the longest
// line the owner may hand out. Whatever the server says, what the client sends is a
// beginning of that send, whole CR LF lines in order, every body line whole and, when it
// starts with a dot, with the dot doubled; nothing follows QUIT (also one sent from inside
// the trace), and trace lines are single lines.
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>

#include <QApplication>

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
void checkSent(const QByteArrayList &lines, const QByteArrayList &body)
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
            check(r < Recipients.size() && lines[i] == "RCPT TO:<" + Recipients[r] + ">");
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

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startFuzzApplication("smtp_fuzz", 25);
    TCustomSmtpClient::RecipientPause = noPause;
    return 0;
}

// The input: a seed byte (fragments, a QUIT from the trace), a byte whose low three bits
// count the body lines, two bytes for each of them, then the server's stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t seed = data[0];
    const int bodyLines = data[1] & 7;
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
    client.setRcptName(Recipients);
    client.setHdrFrom("a@example.com");
    client.setHdrTo("b@example.com");
    client.setHdrSubject("Fuzz");
    QByteArrayList trace;
    bool quitFromTrace = false;
    client.OnDisplay = [&](QObject *, const QByteArray &msg) {
        trace << msg;
        // The manager ends a send from inside the trace on an error reply, once.
        if ((seed & 0x40) && msg.startsWith("< 5") && !quitFromTrace) {
            quitFromTrace = true;
            client.Quit();
        }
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
    try {
        client.Mail();
        client.Quit();
    } catch (const std::exception &) {
    }

    for (const QByteArray &line : trace)
        check(!line.contains('\n'));
    // One connection: the send never dials again.
    check(written.size() <= 1);
    if (!written.empty()) {
        const QByteArrayList lines = sentLines(written.front());
        checkSent(lines, body);
        checkTracedInOrder(lines, trace);
    }
    return 0;
}
