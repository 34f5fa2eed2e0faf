/*
 * Runs TPop3Client against the DovecotServer fixture. initTestCase fills the fixture with
 * kMessages generated messages and starts it with one user and password. The retrieval test checks
 * that STAT's count and octet total match, and compares every RETR line by line with expectedLines
 * of the loaded message. It then marks three messages with DELE and checks that they are removed
 * only by QUIT, and that a second session sees what is left. Messages are added in order, so
 * m_loaded[n - 1] is always message number n. The wrong-password test expects Stat to fail with
 * the server's own -ERR reply.
 */
#include <QTest>

#include "mailclients/pop3cli.h"
#include "platform/wait.h"
#include "tests/support/dovecot.h"

namespace {

// Message numbers run from 1 to kMessages. With 1000, makeMessage's long-line block (n % 10 == 0)
// appears in 100 of them.
constexpr int kMessages = 1000;

// Message n: headers, a dot-stuffing sample, 8-bit bytes and, in every tenth, lines longer
// than the socket's 254-character cut.
QByteArray makeMessage(int n)
{
    QByteArray m;
    m += "From: sender" + QByteArray::number(n) + "@example.org\r\n";
    m += "To: joe@example.org\r\n";
    m += "Subject: message " + QByteArray::number(n) + "\r\n";
    m += "X-Seq: " + QByteArray::number(n) + "\r\n";
    m += "\r\n";
    m += "Body of message " + QByteArray::number(n) + "\r\n";
    // A line holding only a dot, which the POP3 byte-stuffing rule must escape on the server side
    // and undo in the client.
    m += ".\r\n";
    m += "..two dots\r\n";
    m += ".one dot\r\n";
    m += "\r\n";
    QByteArray eight;
    // Starts at 0x80 + n % 16 and steps by 7. For n = 3 this gives 0x83, 0x8A, … 0xFA: 18 bytes,
    // with the start shifting from message to message.
    for (int b = 0x80 + (n % 16); b <= 0xFF; b += 7)
        eight += char(b);
    m += "caf\xe9 " + eight + "\r\n";
    if (n % 10 == 0) {
        m += QByteArray(254, 'w') + ".\r\n";                      // "." after the cut
        m += QByteArray(254, 'v') + "..tail\r\n";                 // ".." after the cut
        // For n = 10 this is 603 'k' bytes, which the 254-character cut splits into 254, 254 and
        // 95.
        m += QByteArray(600 + n % 7, char('a' + n % 26)) + "\r\n"; // three pieces
        m += QByteArray(254, 'u') + "\r\n";                       // exactly the limit
    }
    m += "-- \r\nend " + QByteArray::number(n) + "\r\n";
    return m;
}

// The lines a message arrives as: CR LF split, each line whole however long.
QByteArrayList expectedLines(const QByteArray &message)
{
    QByteArrayList out;
    QByteArrayList lines = message.split('\n');
    // Every message ends in CR LF, so split leaves an empty element after the last LF; dropping it
    // keeps the line count exact.
    lines.removeLast(); // after the final CR LF
    for (QByteArray line : lines) {
        line.chop(1); // CR
        out << line;
    }
    return out;
}

// One POP3 session for a test: the client, the wait object it blocks on, and the lines of the
// current message as OnMessageLine delivered them.
struct Client {
    TWait wait;
    TPop3Client pop3;
    QByteArrayList lines;

    Client(const DovecotServer &server, const QByteArray &pass)
    {
        pop3.setWait(&wait);
        pop3.setHost("127.0.0.1");
        pop3.setPort(server.portText());
        pop3.setUserName("joe");
        pop3.setPassWord(pass);
        pop3.setTimeOut(15);
        // Appends LastResponse once for each message line the client reports, so a test must clear
        // lines before each RETR. The lambda holds this, so a Client has to stay where it was
        // built.
        pop3.OnMessageLine = [this](QObject *) { lines << pop3.LastResponse(); };
    }
};

} // namespace

class TstPop3Dovecot : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void retrievesEveryByteAndDeletes();
    void wrongPasswordGetsTheServersError();

private:
    DovecotServer m_server;
    QList<QByteArray> m_loaded;
};

void TstPop3Dovecot::initTestCase()
{
    for (int n = 1; n <= kMessages; ++n) {
        m_loaded << makeMessage(n);
        m_server.addMessage(m_loaded.last());
    }
    // The messages are added before start, so the mailbox is complete before any client connects.
    QVERIFY2(m_server.start("joe", "s3cret"), qPrintable(m_server.errorText()));
}

void TstPop3Dovecot::retrievesEveryByteAndDeletes()
{
    Client c(m_server, "s3cret");
    QVERIFY2(c.pop3.Stat(), c.pop3.LastResponse().constData());
    QCOMPARE(c.pop3.MsgCount(), kMessages);
    qint64 total = 0;
    for (const QByteArray &m : m_loaded)
        total += m.size();
    // The octet total is summed as qint64 and compared after narrowing to int.
    QCOMPARE(c.pop3.MsgSize(), int(total));

    for (int n = 1; n <= kMessages; ++n) {
        c.lines.clear();
        c.pop3.setMsgNum(n);
        QVERIFY2(c.pop3.Retr(), c.pop3.ErrorMessage().constData());
        // Size and content are compared separately only on a mismatch, so a failure reports the
        // line count first.
        if (c.lines != expectedLines(m_loaded[n - 1])) {
            QCOMPARE(c.lines.size(), expectedLines(m_loaded[n - 1]).size());
            QCOMPARE(c.lines, expectedLines(m_loaded[n - 1]));
        }
    }

    // Marks the first, a middle and the last message for deletion.
    for (int n : {1, 500, kMessages}) {
        c.pop3.setMsgNum(n);
        QVERIFY(c.pop3.Dele());
    }
    // Marked only: nothing is gone before QUIT.
    QCOMPARE(m_server.messages().size(), kMessages);
    QVERIFY(c.pop3.Quit());
    QCOMPARE(c.pop3.ProtocolState(), pop3Disconnected);

    // Removes from the highest index down so that each index still names its own message: indices
    // 999, 499 and 0 are messages 1000, 500 and 1.
    QList<QByteArray> left = m_loaded;
    left.removeAt(kMessages - 1);
    left.removeAt(499);
    left.removeAt(0);
    // Polls for up to 10 000 ms, so the check does not depend on the removal being visible at the
    // moment Quit returns.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.messages().size(), kMessages - 3, 10000);
    QVERIFY(m_server.messages() == left);

    // A new session sees what is left.
    Client again(m_server, "s3cret");
    QVERIFY(again.pop3.Stat());
    QCOMPARE(again.pop3.MsgCount(), kMessages - 3);
    QVERIFY(again.pop3.Quit());
}

void TstPop3Dovecot::wrongPasswordGetsTheServersError()
{
    Client c(m_server, "wrong");
    QVERIFY(!c.pop3.Stat());
    // USER was accepted and PASS refused, so the client is left waiting for a password rather than
    // disconnected.
    QCOMPARE(c.pop3.ProtocolState(), pop3WaitingPass);
    QVERIFY2(c.pop3.LastResponse().startsWith("-ERR "), c.pop3.LastResponse().constData());
    QVERIFY(c.pop3.LastResponse().contains("Authentication failed"));
    QVERIFY(c.pop3.Quit());
}

QTEST_MAIN(TstPop3Dovecot)
#include "tst_pop3_dovecot.moc"
