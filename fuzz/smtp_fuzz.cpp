// Hostile SMTP server streams, in arbitrary fragments and with no TCP, through the reply
// reader of a whole send: greeting, HELO, envelope, DATA, body, "." and QUIT. Whatever the
// server says, what the client sends is a beginning of that send, whole CR LF lines in
// order, with every body line that starts with a dot doubled; nothing follows QUIT (also one
// sent from inside the trace), and trace lines are single lines.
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

// The body the owner hands out: dots at the start in every way the stuffing must handle.
const QByteArrayList Body = {"line 1", ".", "..two", ".line 4", "", "x.", "."};

QByteArray stuffed(const QByteArray &line)
{
    return line.startsWith('.') ? '.' + line : line;
}

// The lines of the whole send; an empty entry stands for the local host name after "HELO "
// or the date after "Date: ".
QByteArrayList wholeSend()
{
    QByteArrayList send = {"HELO ", "MAIL FROM:<a@example.com>", "RCPT TO:<b@example.com>",
                           "RCPT TO:<c@example.com>", "DATA", "From: a@example.com",
                           "To: b@example.com", "Subject: Fuzz", "Mime-Version: 1.0",
                           "Content-Type: text/plain; charset=\"iso-8859-1\"", "Date: ", ""};
    for (const QByteArray &line : Body)
        send << stuffed(line);
    send << ".";
    return send;
}

void checkSent(const QByteArrayList &lines)
{
    static const QByteArrayList send = wholeSend();
    checkQuitLast(lines);
    const qsizetype n = lines.size() - (lines.endsWith("QUIT") ? 1 : 0);
    check(n <= send.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QByteArray &want = send[i];
        if (want == "HELO " || want == "Date: ")
            check(lines[i].startsWith(want) && lines[i].size() > want.size());
        else
            check(lines[i] == want);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startFuzzApplication("smtp_fuzz", 25);
    TCustomSmtpClient::RecipientPause = noPause;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t seed = data[0];
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    std::deque<QByteArray> written;
    playServer(stream, seed, written);

    TWait wait;
    TSmtpClient client;
    client.setWait(&wait);
    client.setHost("127.0.0.1");
    client.setTimeOut(1);
    client.setFromName("a@example.com");
    client.setRcptName({"b@example.com", "c@example.com"});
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
    client.OnGetData = [](QObject *, int lineNum, char *msgLine, int maxLen, bool &more) {
        if (lineNum > Body.size()) {
            more = false;
            return;
        }
        const QByteArray &line = Body[lineNum - 1];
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
        checkSent(lines);
        checkTracedInOrder(lines, trace);
    }
    return 0;
}
