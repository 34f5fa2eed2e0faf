/*
 * Tests TSmtpClient and the smtpcli helpers. The pure helpers (ParseDecimal, ReplyCode,
 * ClassifyRecipientReply, FormatMailDate, MailPath) are checked by data rows. Sessions are checked
 * by playing one dialogue table both ways: serverScript turns it into a ScriptedServer's script,
 * and expectedTrace turns it into the OnDisplay lines the client must report. play runs Mail and
 * compares the trace, result, ErrorMessage and final State. Session pins the Date header to
 * FixedDate so tables can name every byte. init swaps the recipient pause for a no-op, and cleanup
 * restores the blocking one.
 */
#include <QByteArrayList>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include "mailclients/smtpcli.h"
#include "platform/wait.h"
#include "platform/wsocket.h"
#include "tests/support/scriptedserver.h"
#include "tests/support/stalledtransport.h"

// Dialogue tables: "S:" a server line, "C:" a line the client must send exactly, "K:" a line
// the client sends as the continuation of the previous header buffer (one trace line with a
// CR LF inside), "T:" a line of the client's own that only the trace shows; "W:" and "X:"
// go to the server as they stand. The server script and the expected trace both come from
// one table, so every row checks the wire and the OnDisplay contract at once.

namespace {

// The Date line every table expects. Session's OnProcessHeader puts it in place of whatever date
// the client built, and play checks the real one separately with dateLooksRight.
const QByteArray FixedDate = "Tue, 4 Mar 2003 09:05:07 +0100";

// Turns bytes into the printable text table entries use. A backslash is doubled. Control bytes,
// bytes from 0x7F up, and blanks followed only by whitespace become \xNN. For example, "Hi \r"
// becomes "Hi\x20\x0d", because from the blank on only whitespace remains.
QString escaped(const QByteArray &bytes)
{
    QString out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = quint8(bytes.at(i));
        const bool trailingBlank = c == ' ' && bytes.mid(i).trimmed().isEmpty();
        if (c == '\\')
            out += QStringLiteral("\\\\");
        else if (c < 0x20 || c >= 0x7f || trailingBlank)
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char(char(c));
    }
    return out;
}

// S, C, K and T prefix an escaped line with its table tag; see the legend above.
QString S(const QByteArray &line) { return QStringLiteral("S: ") + escaped(line); }
QString C(const QByteArray &line) { return QStringLiteral("C: ") + escaped(line); }
QString K(const QByteArray &line) { return QStringLiteral("K: ") + escaped(line); }
QString T(const QByteArray &line) { return QStringLiteral("T: ") + escaped(line); }

// Builds the ScriptedServer's script from a table. T entries never reach the wire, and a K entry
// is a line of its own on the wire, so the server expects it as a C line.
QStringList serverScript(const QStringList &table)
{
    QStringList out;
    for (const QString &entry : table) {
        if (entry.startsWith(QLatin1String("T:")))
            continue;
        if (entry.startsWith(QLatin1String("K:")))
            out << QStringLiteral("C:") + entry.mid(2);
        else
            out << entry;
    }
    return out;
}

// The OnDisplay lines a table implies. mid(3) drops the two-character tag and its blank, and W, X
// and R entries produce no trace. A K entry is joined to the previous trace line with CR LF,
// because the client traces a whole header buffer at once.
QByteArrayList expectedTrace(const QStringList &table)
{
    QByteArrayList out;
    for (const QString &entry : table) {
        const QByteArray text = ScriptedServer::unescape(entry.mid(3));
        if (entry.startsWith(QLatin1String("S:")))
            out << "< " + text;
        else if (entry.startsWith(QLatin1String("C:")))
            out << "> " + text;
        else if (entry.startsWith(QLatin1String("K:")))
            out.last() += "\r\n" + text;
        else if (entry.startsWith(QLatin1String("T:")))
            out << text;
    }
    return out;
}

// Trace of a successful Connect with the sign-on Session sets: the connect message, the 220
// greeting, HELO and its 250.
QStringList greeting()
{
    return {T("Connected with SMTP server"), S("220 mx.test ESMTP ready"), C("HELO client.test"),
            S("250 mx.test")};
}

// The six header lines and the blank line that ends the header, as Session's defaults produce
// them, with the Date already pinned.
QStringList standardHeader(const QByteArray &subject = "Hello")
{
    return {C("From: Anna <anna@example.test>"), C("To: list@example.test"),
            C("Subject: " + subject), C("Mime-Version: 1.0"),
            C("Content-Type: text/plain; charset=\"iso-8859-1\""), C("Date: " + FixedDate), C("")};
}

// MAIL FROM for the Session's sender, one accepted RCPT TO for each address given, then DATA
// answered 354.
QStringList envelopeLines(const QByteArrayList &rcpts)
{
    QStringList out{C("MAIL FROM:<anna@example.test>"), S("250 ok")};
    for (const QByteArray &r : rcpts)
        out << C("RCPT TO:<" + r + ">") << S("250 ok");
    out << C("DATA") << S("354 go ahead");
    return out;
}

// The end-of-data dot and its acceptance.
QStringList ending() { return {C("."), S("250 queued")}; }

// Prints a trace as one string with a line per entry, percent-encoding everything except letters,
// digits and the listed punctuation. CR LF inside a K-joined entry shows as %0D%0A, so a failing
// QCOMPARE shows both traces readably.
QString joined(const QByteArrayList &lines)
{
    QString out;
    for (const QByteArray &l : lines)
        out += QString::fromLatin1(l.toPercentEncoding(" <>@.:-_=\"/,;()+'")) + QLatin1Char('\n');
    return out;
}

// One client with its wait, a trace, and a header hook that fixes the Date line so the
// dialogue is exact (the Date format has its own table; the real-server test checks it live).
struct Session {
    // Every blocking call of client waits through this object; shortTimeOut changes its tick.
    TWait wait;
    TSmtpClient client;
    // Every OnDisplay line in order, as received.
    QByteArrayList trace;
    // The Date line as the client built it, before the hook replaced it; empty if no header was
    // built.
    QByteArray dateSeen;
    // Optional extra header hook that runs after the Date line has been pinned.
    std::function<void(QByteArrayList &)> processHeader;
    // Optional observer that runs after each line has been added to trace, so a test reacting to a
    // line sees it already recorded.
    std::function<void(const QByteArray &)> onTrace;

    Session()
    {
        client.setWait(&wait);
        client.setHost("127.0.0.1");
        client.setSignOn("client.test");
        client.setFromName("anna@example.test");
        client.setRcptName({"bob@example.test"});
        client.setHdrFrom("Anna <anna@example.test>");
        client.setHdrTo("list@example.test");
        client.setHdrSubject("Hello");
        // Checks that every display event comes from this client. Tests that call Quit from
        // onTrace do so from inside this callback, that is, inside the client's own call.
        client.OnDisplay = [this](QObject *sender, const QByteArray &msg) {
            QCOMPARE(sender, &client);
            trace << msg;
            if (onTrace)
                onTrace(msg);
        };
        // Records and replaces the Date before calling processHeader, so test hooks see FixedDate.
        client.OnProcessHeader = [this](QObject *, QByteArrayList &lines) {
            for (QByteArray &line : lines)
                if (line.startsWith("Date: ")) {
                    dateSeen = line;
                    line = "Date: " + FixedDate;
                }
            if (processHeader)
                processHeader(lines);
        };
    }

    void shortTimeOut()
    {
        // Three ticks of 100 ms: a silent server costs 0.3 s.
        wait.setInterval(100);
        client.setTimeOut(3);
    }

    void setBody(const QByteArrayList &lines)
    {
        // Each call must offer maxLen 1023 with more preset to true. The NUL is written at
        // msgLine[size], so a 1023-byte line needs a buffer of maxLen + 1 bytes.
        client.OnGetData = [lines](QObject *, int lineNum, char *msgLine, int maxLen, bool &more) {
            QVERIFY(maxLen == 1023);
            QVERIFY(more);
            if (lineNum > lines.size()) {
                more = false;
                return;
            }
            const QByteArray &l = lines.at(lineNum - 1);
            QVERIFY(l.size() <= maxLen);
            memcpy(msgLine, l.constData(), size_t(l.size()));
            msgLine[l.size()] = '\0';
        };
    }
};

// Accepts the client's own Date line in the shape FixedDate has: short day name, day without a
// leading zero, short month, four-digit year, hh:mm:ss and a signed four-digit zone.
bool dateLooksRight(const QByteArray &line)
{
    static const QRegularExpression re(QStringLiteral(
        "^Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), [1-9][0-9]? "
        "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} "
        "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] [+-][0-9]{4}$"));
    return re.match(QString::fromLatin1(line)).hasMatch();
}

// Pause seam records: how many RCPT lines had been traced when each pause came.
QByteArrayList *g_pauseTrace = nullptr;
// The count of RCPT TO lines already traced at each pause, in call order. A pause before the first
// recipient records 0.
QList<int> g_pausesAt;
// Stands in for TCustomSmtpClient::RecipientPause. It checks that the client always asks for 1000
// ms, then reads the session's trace through g_pauseTrace, which the test sets beforehand.
void recordPause(int ms)
{
    QCOMPARE(ms, 1000);
    int rcpts = 0;
    for (const QByteArray &l : *g_pauseTrace)
        if (l.startsWith("> RCPT TO:"))
            ++rcpts;
    g_pausesAt << rcpts;
}

// Deterministic attachment content that depends on the index i and on seed. Every fifth byte gets
// 0xC8 added, giving high bytes. From three bytes on, the content begins with a dot, CR and LF, so
// a message line built from raw content would start like an end-of-data mark; base64 keeps it off
// the wire in that form.
QByteArray bytesOf(int n, int seed)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += char((i * 37 + seed * 11 + (i % 5 == 0 ? 0xC8 : 0)) & 0xFF);
    if (n > 2) {
        b[0] = '.';
        b[1] = '\r';
        b[2] = '\n';
    }
    return b;
}

// The expected base64 lines of an attachment: 45 input bytes per line, giving 60 characters. For
// 46 bytes there is one line of 60 and one of 4 ending "==". An empty file is expected as one
// empty line.
QStringList base64Lines(const QByteArray &bytes)
{
    QStringList out;
    if (bytes.isEmpty())
        return {C("")};
    for (qsizetype i = 0; i < bytes.size(); i += 45)
        out << C(bytes.mid(i, 45).toBase64());
    return out;
}

} // namespace

class TestSmtp : public QObject {
    Q_OBJECT

private slots:
    // Every test starts with a pause that returns at once, so a list of 101 recipients costs no
    // blocking second; recipientPauses and realPauses install their own.
    void init() { TCustomSmtpClient::RecipientPause = &recordPauseQuiet; }
    // Puts the product's blocking pause back after each test.
    void cleanup() { TCustomSmtpClient::RecipientPause = &TCustomSmtpClient::blockingPause; }

    void parseDecimal_data();
    void parseDecimal();
    void replyCode_data();
    void replyCode();
    void recipientReply_data();
    void recipientReply();
    void formatMailDate_data();
    void formatMailDate();
    void connectFailures_data();
    void connectFailures();
    void connectWhenReady();
    void envelope_data();
    void envelope();
    void mailPath_data();
    void mailPath();
    void hostileEnvelope_data();
    void hostileEnvelope();
    void refusedSenderSendsNothing_data();
    void refusedSenderSendsNothing();
    void recipientLimit_data();
    void recipientLimit();
    void headers_data();
    void headers();
    void bodyLines_data();
    void bodyLines();
    void quitFromDisplay_data();
    void quitFromDisplay();
    void quitFromQuitReply();
    void quitWhileAReplyIsAwaited_data();
    void quitWhileAReplyIsAwaited();
    void quitWhileConnecting_data();
    void quitWhileConnecting();
    void quitInsideTheMessage_data();
    void quitInsideTheMessage();
    void sessionCommands();
    void endlessReply_data();
    void endlessReply();
    void recipientPauses_data();
    void recipientPauses();
    void realPauses();
    void emailFiles_data();
    void emailFiles();
    void mimeBodies_data();
    void mimeBodies();
    void abandonedBody_data();
    void abandonedBody();

private:
    // The no-op pause init installs; the duration is ignored.
    static void recordPauseQuiet(int) {}
    void play(Session &s, const QStringList &table, bool expectResult, const QByteArray &error,
              bool clientCloses);
};

// Runs one Mail against a ScriptedServer built from the table and checks the server, trace,
// result, error and state. clientCloses tells whether the client must end up disconnected.
void TestSmtp::play(Session &s, const QStringList &table, bool expectResult,
                    const QByteArray &error, bool clientCloses)
{
    ScriptedServer server(serverScript(table));
    s.client.setPort(server.portText());
    const bool result = s.client.Mail();
    // An "X: close" entry means the server hangs up itself. waitForDone is then not asked to see
    // the client close, since there is nothing left for it to close.
    const bool serverCloses = table.contains(QStringLiteral("X: close"));
    QVERIFY2(server.waitForDone(5000, clientCloses && !serverCloses),
             qPrintable(server.failureText()));
    QVERIFY2(server.failures().isEmpty(), qPrintable(server.failureText()));
    // Compared through joined so that a mismatch prints both traces whole, not just the first
    // differing entry.
    QCOMPARE(joined(s.trace), joined(expectedTrace(table)));
    QCOMPARE(result, expectResult);
    QCOMPARE(s.client.ErrorMessage(), error);
    // The client is disconnected exactly when the row says it closes; otherwise it must stay
    // connected.
    QCOMPARE(s.client.State() == smtpDisconnected, clientCloses);
    // Checked only when a header was built; refused envelopes never get that far.
    if (!s.dateSeen.isEmpty())
        QVERIFY2(dateLooksRight(s.dateSeen), s.dateSeen.constData());
}

// ---------------------------------------------------------------------------------------------

void TestSmtp::parseDecimal_data()
{
    // ParseDecimal skips leading whitespace, reads digits until the first non-digit, and yields 0
    // when no digit comes first. Overflow wraps modulo 2^32: 4294967297 is 2^32 + 1, so it reads
    // as 1.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<uint>("value");
    QTest::newRow("code") << QByteArray("250 ok") << 250u;
    QTest::newRow("blanks first") << QByteArray(" \t\r\n354 go") << 354u;
    QTest::newRow("no digit") << QByteArray("hello 250") << 0u;
    QTest::newRow("empty") << QByteArray() << 0u;
    QTest::newRow("wraps at 2^32") << QByteArray("4294967297") << 1u;
    QTest::newRow("continuation") << QByteArray("250-first") << 250u;
}

void TestSmtp::parseDecimal()
{
    QFETCH(QByteArray, text);
    QFETCH(uint, value);
    QCOMPARE(smtpcli::ParseDecimal(text.constData()), quint32(value));
}

void TestSmtp::replyCode_data()
{
    // ReplyCode takes exactly the first three bytes when all are digits, and 0 otherwise. A
    // leading blank or only two digits give 0, and "2500" reads as 250 because the fourth digit is
    // ignored.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("code");
    QTest::newRow("code") << QByteArray("250 ok") << 250;
    QTest::newRow("continuation") << QByteArray("452-4.5.3 more") << 452;
    QTest::newRow("code alone") << QByteArray("221") << 221;
    QTest::newRow("blank first: none") << QByteArray(" 452 4.5.3 too many") << 0;
    QTest::newRow("two digits") << QByteArray("25 ok") << 0;
    QTest::newRow("three digits of more") << QByteArray("2500 ok") << 250;
    QTest::newRow("letters") << QByteArray("okay") << 0;
    QTest::newRow("empty") << QByteArray() << 0;
}

void TestSmtp::replyCode()
{
    QFETCH(QByteArray, line);
    QFETCH(int, code);
    QCOMPARE(smtpcli::ReplyCode(line), code);
}

// What a reply to RCPT TO makes of its recipient, at the edges of the classes of codes.
void TestSmtp::recipientReply_data()
{
    // Only 250 and 251 accept. 252 and the rest up to 399, every 5xx, and a missing code refuse.
    // Every 4xx refuses for now, except 452 after an acceptance in the same transaction, which
    // means the transaction's recipient limit.
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("acceptedBefore"); // a recipient of this transaction was accepted
    QTest::addColumn<int>("reply");
    using R = smtpcli::RecipientReply;
    // The enum is stored as int, the column's type, and compared the same way in recipientReply.
    const auto row = [](const char *name, int code, bool before, R reply) {
        QTest::newRow(name) << code << before << int(reply);
    };
    row("250", 250, false, R::Accepted);
    row("251", 251, true, R::Accepted);
    row("252 is no acceptance", 252, false, R::Refused);
    row("399", 399, false, R::Refused);
    row("400", 400, false, R::RefusedForNow);
    row("450", 450, true, R::RefusedForNow);
    row("451 after an acceptance", 451, true, R::RefusedForNow);
    row("452 first: the recipient's own", 452, false, R::RefusedForNow);
    row("452 after an acceptance: the limit", 452, true, R::LimitReached);
    row("499", 499, true, R::RefusedForNow);
    row("500", 500, true, R::Refused);
    row("550", 550, false, R::Refused);
    row("no code", 0, true, R::Refused);
}

void TestSmtp::recipientReply()
{
    QFETCH(int, code);
    QFETCH(bool, acceptedBefore);
    QFETCH(int, reply);
    QCOMPARE(int(smtpcli::ClassifyRecipientReply(code, acceptedBefore)), reply);
}

void TestSmtp::formatMailDate_data()
{
    // The date column is the Date header value. The boundary column is the fixed prefix followed
    // by the month, two-digit day, two-digit year, hour and minute: 4 Mar 2003 09:05 gives Mar,
    // 04, 03, 09, 05.
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<QByteArray>("boundary");
    // Builds a QDateTime at a fixed UTC offset in seconds, so the zone is known exactly whatever
    // the machine's zone is.
    const auto at = [](int y, int mo, int d, int h, int mi, int s, int offsetSeconds) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone(offsetSeconds));
    };
    QTest::newRow("design example") << at(2003, 3, 4, 9, 5, 7, 3600)
        << QByteArray("Tue, 4 Mar 2003 09:05:07 +0100")
        << QByteArray("= Multipart Boundary Mar04030905");
    QTest::newRow("sunday, UTC, midnight") << at(2000, 1, 2, 0, 0, 0, 0)
        << QByteArray("Sun, 2 Jan 2000 00:00:00 +0000")
        << QByteArray("= Multipart Boundary Jan02000000");
    // An offset of -(3 * 3600 + 1800) = -12600 s is 3 h 30 min west, so the header shows -0330 and
    // the boundary's year is 26.
    QTest::newRow("negative half-hour zone") << at(2026, 12, 31, 23, 59, 59, -(3 * 3600 + 1800))
        << QByteArray("Thu, 31 Dec 2026 23:59:59 -0330")
        << QByteArray("= Multipart Boundary Dec31262359");
    // 5 * 3600 + 2700 = 20700 s is 5 h 45 min, shown as +0545.
    QTest::newRow("quarter-hour zone") << at(2019, 5, 18, 12, 30, 45, 5 * 3600 + 2700)
        << QByteArray("Sat, 18 May 2019 12:30:45 +0545")
        << QByteArray("= Multipart Boundary May18191230");
    QTest::newRow("two-digit day") << at(2011, 10, 10, 7, 8, 9, 2 * 3600)
        << QByteArray("Mon, 10 Oct 2011 07:08:09 +0200")
        << QByteArray("= Multipart Boundary Oct10110708");
}

// Formats every row under a Finnish default locale. The names and separators in the mail must
// still be the fixed English ones, and the default locale must be unchanged after both calls.
void TestSmtp::formatMailDate()
{
    QFETCH(QDateTime, when);
    QFETCH(QByteArray, date);
    QFETCH(QByteArray, boundary);
    // Another language and another time separator: neither may reach the mail.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Finnish, QLocale::Finland));
    // Day 2 is Tuesday. Its Finnish short name is read before the calls and compared after them to
    // catch a formatter that changes the default locale.
    const QString dayName = QLocale().dayName(2, QLocale::ShortFormat);
    QCOMPARE(smtpcli::FormatMailDate(when), date);
    QCOMPARE(TSmtpClient::MakeBoundary(when), boundary);
    QCOMPARE(QLocale().dayName(2, QLocale::ShortFormat), dayName);
    // If the Finnish short name were "Tue", the locale switch would prove nothing.
    QVERIFY(dayName != QLatin1String("Tue"));
    QLocale::setDefault(before);
}

// ---------------------------------------------------------------------------------------------

void TestSmtp::connectFailures_data()
{
    // setup prepares the failure before Connect. "nowait" removes the wait object, "nohost" clears
    // the host, "badport" gives a service name that cannot be resolved, "refused" uses a port with
    // no listener, "short" shortens the time-out, and an empty setup plays the table against a
    // ScriptedServer.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<QByteArray>("lastResponse");
    QTest::addColumn<int>("state");

    const QStringList connected{T("Connected with SMTP server")};
    // Without a wait object or host, Connect fails before any socket work; the reason is both
    // traced and kept as ErrorMessage.
    QTest::newRow("no wait object") << "nowait" << QStringList{T("No wait object")} << false
        << QByteArray("No wait object") << QByteArray() << int(smtpDisconnected);
    QTest::newRow("no host") << "nohost" << QStringList{T("No host specified")} << false
        << QByteArray("No host specified") << QByteArray() << int(smtpDisconnected);
    // An unknown service fails with an error that is not traced, so the expected trace is empty.
    QTest::newRow("unknown service: not traced") << "badport" << QStringList{} << false
        << QByteArray("Connect: Cannot convert port 'no-such-service'") << QByteArray()
        << int(smtpDisconnected);
    QTest::newRow("refused") << "refused" << QStringList{T("Can't connect to host '127.0.0.1'")}
        << false << QByteArray("Can't connect to host '127.0.0.1'") << QByteArray()
        << int(smtpDisconnected);
    // A greeting that is not 2xx fails Connect, and the client closes. The greeting stays both the
    // error and LastResponse, so no QUIT follows it.
    QTest::newRow("greeting 421") << ""
        << (connected + QStringList{S("421 mx.test too busy"), QStringLiteral("X: hold")})
        << false << QByteArray("421 mx.test too busy") << QByteArray("421 mx.test too busy")
        << int(smtpDisconnected);
    QTest::newRow("HELO refused") << ""
        << (connected + QStringList{S("220 hi"), C("HELO client.test"), S("501 bad name"),
                                    QStringLiteral("X: hold")})
        << false << QByteArray("501 bad name") << QByteArray("501 bad name")
        << int(smtpDisconnected);
    // Continuation lines ("220-", "250-") are traced one by one. Only the line with a blank after
    // the code ends the reply, and that last line becomes LastResponse.
    QTest::newRow("multi-line greeting and HELO reply") << ""
        << (connected + QStringList{S("220-mx.test first"), S("220-second"), S("220 last"),
                                    C("HELO client.test"), S("250-mx.test"), S("250-PIPELINING"),
                                    S("250 8BITMIME")})
        << true << QByteArray() << QByteArray("250 8BITMIME") << int(smtpReady);
    // The rest of a cut reply line is dropped; the reply is judged by its first 254 characters.
    const QByteArray long300(300, 'x');
    // An R entry sends raw text. The greeting is "220 " plus 300 x, and only its first 254
    // characters ("220 " and 250 x) are traced. The rest of the line is dropped rather than read
    // as a second reply line.
    QTest::newRow("greeting of 304 characters") << ""
        << (connected + QStringList{QStringLiteral("R: 220 ") + QString::fromLatin1(long300)
                                        + QStringLiteral("\\r\\n"),
                                    T("< 220 " + long300.left(250)), C("HELO client.test"),
                                    S("250 mx.test")})
        << true << QByteArray() << QByteArray("250 mx.test") << int(smtpReady);
    // A 606-character continuation line is cut the same way: "250-" and 250 x are traced, the
    // remaining 352 characters are dropped, and "250 ok" still ends the reply.
    QTest::newRow("long line inside a multi-line reply") << ""
        << (connected + QStringList{S("220 hi"), C("HELO client.test"),
                                    QStringLiteral("R: 250-") + QString::fromLatin1(long300 + long300)
                                        + QStringLiteral("\\r\\n"),
                                    T("< 250-" + long300.left(250)), S("250 ok")})
        << true << QByteArray() << QByteArray("250 ok") << int(smtpReady);
    // A greeting whose first three bytes are not digits has reply code 0. It fails Connect and is
    // kept as both error and LastResponse.
    QTest::newRow("greeting without a number") << ""
        << (connected + QStringList{S("hello there"), QStringLiteral("X: hold")}) << false
        << QByteArray("hello there") << QByteArray("hello there") << int(smtpDisconnected);
    QTest::newRow("short reply") << ""
        << (connected + QStringList{S("22"), QStringLiteral("X: hold")}) << false
        << QByteArray("22") << QByteArray("22") << int(smtpDisconnected);
    // On a time-out, the client traces a 554 reply of its own as if it had been received, and
    // disconnects.
    QTest::newRow("greeting time-out") << "short"
        << (connected + QStringList{T("< 554 receive timeout"), QStringLiteral("X: hold")})
        << false << QByteArray("554 receive timeout") << QByteArray("554 receive timeout")
        << int(smtpDisconnected);
    QTest::newRow("HELO reply time-out") << "short"
        << (connected + QStringList{S("220 hi"), C("HELO client.test"),
                                    T("< 554 receive timeout"), QStringLiteral("X: hold")})
        << false << QByteArray("554 receive timeout") << QByteArray("554 receive timeout")
        << int(smtpDisconnected);
    // A server that closes before greeting produces the client's own "554 not connected", traced
    // after the connect message.
    QTest::newRow("server hangs up instead of greeting") << ""
        << (connected + QStringList{QStringLiteral("X: close"), T("< 554 not connected")})
        << false << QByteArray("554 not connected") << QByteArray("554 not connected")
        << int(smtpDisconnected);
}

void TestSmtp::connectFailures()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, table);
    QFETCH(bool, result);
    QFETCH(QByteArray, error);
    QFETCH(QByteArray, lastResponse);
    QFETCH(int, state);

    Session s;
    std::unique_ptr<ScriptedServer> server;
    if (setup == QLatin1String("nowait")) {
        s.client.setWait(nullptr);
    } else if (setup == QLatin1String("nohost")) {
        s.client.setHost(QByteArray());
    } else if (setup == QLatin1String("badport")) {
        s.client.setPort("no-such-service");
    } else if (setup == QLatin1String("refused")) {
        // Binds a free local port and closes it again, so nothing listens there when Connect
        // tries.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        s.client.setPort(QByteArray::number(probe.serverPort()));
        probe.close();
    } else {
        if (setup == QLatin1String("short"))
            s.shortTimeOut();
        server = std::make_unique<ScriptedServer>(serverScript(table));
        s.client.setPort(server->portText());
    }
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(s.client.Connect(), result);
    // Each failure must be reported within 5 s: the time-out rows use 0.3 s, and the others fail
    // without waiting on the server.
    QVERIFY(clock.elapsed() < 5000);
    if (server) {
        const bool serverCloses = table.contains(QStringLiteral("X: close"));
        // A failed Connect must close the connection itself, unless the server already closed it.
        QVERIFY2(server->waitForDone(5000, !result && !serverCloses),
                 qPrintable(server->failureText()));
        QVERIFY2(server->failures().isEmpty(), qPrintable(server->failureText()));
    }
    QCOMPARE(joined(s.trace), joined(expectedTrace(table)));
    QCOMPARE(s.client.ErrorMessage(), error);
    QCOMPARE(s.client.LastResponse(), lastResponse);
    QCOMPARE(int(s.client.State()), state);
}

void TestSmtp::connectWhenReady()
{
    // A refused sender leaves the client ready with a reason in ErrorMessage.
    Session s;
    ScriptedServer server(serverScript(
        greeting() + QStringList{C("MAIL FROM:<anna@example.test>"), S("553 not you")}));
    s.client.setPort(server.portText());
    QVERIFY(!s.client.Mail());
    QVERIFY(server.waitForDone());
    QCOMPARE(s.client.State(), smtpReady);
    QCOMPARE(s.client.ErrorMessage(), QByteArray("553 not you"));
    // Snapshots the trace and the server's bytes. Connect on a ready client must return true
    // without a line on the wire or in the trace, and must leave the earlier ErrorMessage in
    // place.
    const qsizetype lines = s.trace.size();
    const QByteArray received = server.received();
    QVERIFY(s.client.Connect());
    QCOMPARE(s.trace.size(), lines);
    QCOMPARE(server.received(), received);
    QCOMPARE(s.client.State(), smtpReady);
    QCOMPARE(s.client.ErrorMessage(), QByteArray("553 not you"));
    QVERIFY(server.failures().isEmpty());
}

// ---------------------------------------------------------------------------------------------

void TestSmtp::envelope_data()
{
    // rcpts replaces the Session's recipients; shortWait selects the 0.3 s time-out; closes tells
    // play whether the client must end disconnected.
    QTest::addColumn<QByteArrayList>("rcpts");
    QTest::addColumn<bool>("shortWait");
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<bool>("closes");

    const QStringList head = greeting();
    const QStringList tail = standardHeader() + ending();
    const QStringList mailFrom{C("MAIL FROM:<anna@example.test>"), S("250 ok")};
    const QStringList data{C("DATA"), S("354 go ahead")};

    // The plain success path: one recipient, the standard header, no body.
    QTest::newRow("one recipient") << QByteArrayList{"bob@example.test"} << false
        << (head + envelopeLines({"bob@example.test"}) + tail) << true << QByteArray() << false;
    // Mail succeeds once any recipient is accepted and DATA follows. ErrorMessage keeps the first
    // refusal (550) even though a later one (553) comes too.
    QTest::newRow("refused recipient: recorded, DATA follows")
        << QByteArrayList{"a@x.test", "b@x.test", "c@x.test", "d@x.test"} << false
        << (head + mailFrom
            + QStringList{C("RCPT TO:<a@x.test>"), S("250 ok"), C("RCPT TO:<b@x.test>"),
                          S("550 no such user"), C("RCPT TO:<c@x.test>"), S("553 bad mailbox"),
                          C("RCPT TO:<d@x.test>"), S("251 will forward")}
            + data + tail)
        << true << QByteArray("550 no such user") << false;
    QTest::newRow("multi-line replies") << QByteArrayList{"a@x.test"} << false
        << (head
            + QStringList{C("MAIL FROM:<anna@example.test>"), S("250-sender"), S("250 ok"),
                          C("RCPT TO:<a@x.test>"), S("250-first"), S("250-second"), S("250 ok"),
                          C("DATA"), S("354-go"), S("354 ahead")}
            + tail)
        << true << QByteArray() << false;
    // Blanks, tabs and control bytes around a recipient are trimmed before it goes out as a path.
    QTest::newRow("recipient trimmed") << QByteArrayList{"  \ta@x.test \x01"} << false
        << (head + envelopeLines({"a@x.test"}) + tail) << true << QByteArray() << false;
    QTest::newRow("sender refused") << QByteArrayList{"a@x.test"} << false
        << (head + QStringList{C("MAIL FROM:<anna@example.test>"), S("553 sender rejected")})
        << false << QByteArray("553 sender rejected") << false;
    // With no recipient accepted, the client resets the transaction instead of sending DATA, and
    // Mail fails with the last refusal.
    QTest::newRow("every recipient refused: RSET, no DATA") << QByteArrayList{"a@x.test"} << false
        << (head + mailFrom
            + QStringList{C("RCPT TO:<a@x.test>"), S("550 nobody"), C("RSET"), S("250 ok")})
        << false << QByteArray("550 nobody") << false;
    // An empty recipient list goes straight from MAIL FROM to DATA, and the server's refusal
    // becomes the error.
    QTest::newRow("DATA refused") << QByteArrayList{} << false
        << (head + mailFrom + QStringList{C("DATA"), S("503 need recipients")})
        << false << QByteArray("503 need recipients") << false;
    // A reply without a code refuses only its own recipient: it becomes ErrorMessage, while the
    // next recipient is accepted and the message is sent.
    QTest::newRow("reply without a number fails the step")
        << QByteArrayList{"a@x.test", "b@x.test"} << false
        << (head + mailFrom
            + QStringList{C("RCPT TO:<a@x.test>"), S("okay"), C("RCPT TO:<b@x.test>"),
                          S("250 ok"), C("DATA"), S("354 go")}
            + tail)
        << true << QByteArray("okay") << false;
    // Everything up to the dot is sent, but Mail fails with the dot's refusal and the connection
    // stays open.
    QTest::newRow("final dot refused") << QByteArrayList{"a@x.test"} << false
        << (head + envelopeLines({"a@x.test"}) + standardHeader()
            + QStringList{C("."), S("554 spam")})
        << false << QByteArray("554 spam") << false;
    // A late reply would pass for the next command's: the time-out ends the connection.
    QTest::newRow("recipient time-out closes the connection")
        << QByteArrayList{"a@x.test", "b@x.test", "c@x.test"} << true
        << (head + mailFrom
            + QStringList{C("RCPT TO:<a@x.test>"), S("250 ok"), C("RCPT TO:<b@x.test>"),
                          QStringLiteral("X: hold"), T("< 554 receive timeout"),
                          T("< 554 not connected"), T("< 554 not connected")})
        << false << QByteArray("554 receive timeout") << true;
    // A time-out on the dot's reply closes the connection, so the session ends disconnected.
    QTest::newRow("time-out of the final dot") << QByteArrayList{"a@x.test"} << true
        << (head + envelopeLines({"a@x.test"}) + standardHeader()
            + QStringList{C("."), QStringLiteral("X: hold"), T("< 554 receive timeout")})
        << false << QByteArray("554 receive timeout") << true;
    // After the server hangs up, the first pending step and each following step trace the client's
    // own "554 not connected".
    QTest::newRow("server hangs up after MAIL FROM")
        << QByteArrayList{"a@x.test", "b@x.test"} << false
        << (head + mailFrom
            + QStringList{C("RCPT TO:<a@x.test>"), QStringLiteral("X: close"),
                          T("< 554 not connected"), T("< 554 not connected")})
        << false << QByteArray("554 not connected") << true;
}

void TestSmtp::envelope()
{
    QFETCH(QByteArrayList, rcpts);
    QFETCH(bool, shortWait);
    QFETCH(QStringList, table);
    QFETCH(bool, result);
    QFETCH(QByteArray, error);
    QFETCH(bool, closes);

    Session s;
    if (shortWait)
        s.shortTimeOut();
    s.client.setRcptName(rcpts);
    play(s, table, result, error, closes);
}

// ---------------------------------------------------------------------------------------------

void TestSmtp::mailPath_data()
{
    // sent says whether MailPath yields a path; path is the expected path, or empty when none is
    // sent.
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QByteArray>("path");
    const std::optional<QByteArray> none;
    // A missing path (std::nullopt) is stored as sent = false with an empty path, so the two
    // columns hold every case.
    const auto row = [](const char *name, const QByteArray &field,
                        const std::optional<QByteArray> &path) {
        QTest::newRow(name) << field << path.has_value() << path.value_or(QByteArray());
    };
    // The accepted forms are a bare address, an address with whitespace and control bytes around
    // it, a display name with angle brackets, bare brackets, a quoted local part (kept with its
    // quotes and escapes), an address literal, and 8-bit bytes.
    row("plain", "ann@x.test", QByteArray("ann@x.test"));
    row("blanks and control bytes around", " \tann@x.test\r\n\x01", QByteArray("ann@x.test"));
    row("name and address", "Ann Smith <ann@x.test>", QByteArray("ann@x.test"));
    row("angle brackets alone", "<ann@x.test>", QByteArray("ann@x.test"));
    row("quoted name holding brackets and a comma", "\"Smith, <J>\" <j@x.test>",
        QByteArray("j@x.test"));
    row("quoted local part with blanks and brackets", "\"ann <smith>\"@x.test",
        QByteArray("\"ann <smith>\"@x.test"));
    row("quoted local part with escapes", R"("a\"b\\c"@x.test)", QByteArray(R"("a\"b\\c"@x.test)"));
    row("address literal", "postmaster@[127.0.0.1]", QByteArray("postmaster@[127.0.0.1]"));
    row("8-bit bytes", "j\xf6rg@x.test", QByteArray("j\xf6rg@x.test"));

    // All of these give no path: text after the closing bracket, a second or nested pair of
    // brackets, a stray bracket, whitespace, control bytes, NUL or DEL inside, unbalanced quotes,
    // and an empty result.
    row("parameters after the path", "ann@x.test> NOTIFY=SUCCESS ORCPT=rfc822;spy@x.test", none);
    row("sender parameters", "list@x.test> RET=FULL ENVID=x", none);
    row("nested brackets", "<<b@x.test>>", none);
    row("name and two addresses", "Name <f@x.test> <g@x.test>", none);
    row("text after the brackets", "Name <f@x.test> x", none);
    row("closing bracket only", "a@x.test>", none);
    row("bracket inside a name", "Na>me <f@x.test>", none);
    row("blank inside", "ann smith@x.test", none);
    row("tab inside", "ann\t@x.test", none);
    row("line break inside", "a@x.test\r\nRCPT TO:<v@x.test>", none);
    row("line break in a name", "Ann\r\nSmith <ann@x.test>", none);
    row("NUL inside", QByteArray("a@x.test\0junk", 13), none);
    row("NUL at the end", QByteArray("me@x.test\0", 10), none);
    // 10 bytes of "<" and the address, the NUL, then ">x>" make 14.
    row("NUL inside the brackets", QByteArray("<me@x.test\0>x>", 14), none);
    row("DEL inside", "a\x7f@x.test", none);
    row("quote outside a quoted local part", "a\"b@x.test", none);
    row("quoted local part not ended", "\"ann@x.test> NOTIFY=NEVER", none);
    row("quoted text not before the at", "\"a\"b@x.test", none);
    row("control byte inside quotes", "\"a\x01\"@x.test", none);
    row("empty", "", none);
    row("blanks only", "  \t ", none);
    row("empty brackets", "<>", none);
    row("name and empty brackets", "Nobody <>", none);
}

void TestSmtp::mailPath()
{
    QFETCH(QByteArray, field);
    const std::optional<QByteArray> path = smtpcli::MailPath(field);
    QTEST(path.has_value(), "sent");
    QTEST(path.value_or(QByteArray()), "path");
}

// Fields that would add parameters, a second path or a NUL to an envelope command: the
// client sends each as its one path or leaves it out and traces that, whoever set it.
void TestSmtp::hostileEnvelope_data()
{
    // envelope holds the rows' dialogue after the greeting; error is the expected ErrorMessage.
    QTest::addColumn<QByteArray>("fromName");
    QTest::addColumn<QByteArrayList>("rcpts");
    QTest::addColumn<QStringList>("envelope"); // after the greeting
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("error");

    const QStringList data{C("DATA"), S("354 go ahead")};
    const QStringList tail = standardHeader() + ending();
    // MAIL FROM with the given path, accepted.
    const auto from = [](const QByteArray &path) {
        return QStringList{C("MAIL FROM:<" + path + ">"), S("250 ok")};
    };
    // The text the client traces for a recipient it skips. The first one also becomes
    // ErrorMessage.
    const auto leftOut = [](const QByteArray &shown) {
        return "Left out as no mail address: \"" + shown + '"';
    };
    const QByteArray spy = "ann@x.test> NOTIFY=SUCCESS ORCPT=rfc822;spy@x.test";

    // A field with text after its closing bracket is skipped, with only a trace line and no RCPT
    // TO. The next recipient still goes out, and Mail succeeds.
    QTest::newRow("parameters after an address: left out")
        << QByteArray("anna@example.test") << QByteArrayList{spy, "bob@x.test"}
        << (from("anna@example.test")
            + QStringList{T(leftOut(spy)), C("RCPT TO:<bob@x.test>"), S("250 ok")} + data + tail)
        << true << leftOut(spy);
    // Display names, brackets and a quoted local part reduce to the path that MailPath gives; the
    // sender is reduced the same way.
    QTest::newRow("names and brackets give the address")
        << QByteArray("Anna <anna@example.test>")
        << QByteArrayList{"Bob <bob@x.test>", "<cid@x.test>", "\"Smith, Dee\" <dee@x.test>",
                          "\"ann smith\"@x.test"}
        << (from("anna@example.test")
            + QStringList{C("RCPT TO:<bob@x.test>"), S("250 ok"), C("RCPT TO:<cid@x.test>"),
                          S("250 ok"), C("RCPT TO:<dee@x.test>"), S("250 ok"),
                          C("RCPT TO:<\"ann smith\"@x.test>"), S("250 ok")}
            + data + tail)
        << true << QByteArray();
    QTest::newRow("brackets, a second path, NUL, line breaks, empty: left out")
        << QByteArray("anna@example.test")
        << QByteArrayList{"<<b@x.test>>", "Name <f@x.test> <g@x.test>",
                          QByteArray("a@x.test\0junk", 13), "bob@example.test>\nDATA\n",
                          "", "c@x.test"}
        << (from("anna@example.test")
            + QStringList{T(leftOut("<<b@x.test>>")), T(leftOut("Name <f@x.test> <g@x.test>")),
                          T(leftOut("a@x.test?junk")), T(leftOut("bob@example.test>?DATA?")),
                          T(leftOut("")), C("RCPT TO:<c@x.test>"), S("250 ok")}
            + data + tail)
        << true << leftOut("<<b@x.test>>");
    // With every recipient skipped, the transaction is reset and Mail fails with that recipient's
    // text.
    QTest::newRow("every recipient left out: RSET, no DATA")
        << QByteArray("anna@example.test") << QByteArrayList{"x@x.test> NOTIFY=NEVER"}
        << (from("anna@example.test")
            + QStringList{T(leftOut("x@x.test> NOTIFY=NEVER")), C("RSET"), S("250 ok")})
        << false << leftOut("x@x.test> NOTIFY=NEVER");
    // A sender that trims to nothing goes as MAIL FROM:<>. mailPath's "empty" row shows that
    // MailPath itself yields no path for it, so the sender's empty case is handled apart from
    // MailPath.
    QTest::newRow("an empty sender is the null path")
        << QByteArray(" ") << QByteArrayList{"bob@x.test"}
        << (from("") + QStringList{C("RCPT TO:<bob@x.test>"), S("250 ok")} + data + tail)
        << true << QByteArray();
}

void TestSmtp::hostileEnvelope()
{
    QFETCH(QByteArray, fromName);
    QFETCH(QByteArrayList, rcpts);
    QFETCH(QStringList, envelope);
    QFETCH(bool, result);
    QFETCH(QByteArray, error);

    Session s;
    s.client.setFromName(fromName);
    s.client.setRcptName(rcpts);
    play(s, greeting() + envelope, result, error, false);
}

// A sender that is no address is never sent from: Mail sends nothing, not even when the
// connection stands already, and says why.
void TestSmtp::refusedSenderSendsNothing_data()
{
    // shown is the field as the error text prints it; connectFirst opens the session with Connect
    // before Mail.
    QTest::addColumn<QByteArray>("fromName");
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<bool>("connectFirst");
    QTest::newRow("parameters") << QByteArray("list@x.test> RET=FULL ENVID=x")
                                << QByteArray("list@x.test> RET=FULL ENVID=x") << false;
    QTest::newRow("NUL") << QByteArray("me@x.test\0>x", 12) << QByteArray("me@x.test?>x") << false;
    QTest::newRow("a command after a line break")
        << QByteArray("anna@example.test>\r\nRCPT TO:<victim@evil.test")
        << QByteArray("anna@example.test>??RCPT TO:<victim@evil.test") << true;
    QTest::newRow("nested brackets, connected") << QByteArray("<<a@x.test>>")
                                                << QByteArray("<<a@x.test>>") << true;
}

void TestSmtp::refusedSenderSendsNothing()
{
    QFETCH(QByteArray, fromName);
    QFETCH(QByteArray, shown);
    QFETCH(bool, connectFirst);

    // Without connectFirst the server gets an empty script: any connection at all would be
    // unexpected.
    QStringList script;
    if (connectFirst)
        script = serverScript(greeting()) + QStringList{C("QUIT"), S("221 bye")};
    ScriptedServer server(script);
    Session s;
    s.client.setPort(server.portText());
    s.client.setFromName(fromName);
    if (connectFirst)
        QVERIFY(s.client.Connect());
    // Drops the connect trace, so the comparison below holds only Mail's single line.
    s.trace.clear();
    const QByteArray error = "Not a mail address: \"" + shown + '"';
    QVERIFY(!s.client.Mail());
    QCOMPARE(s.client.ErrorMessage(), error);
    QCOMPARE(s.trace, QByteArrayList{error});
    // A refused sender leaves an open session ready, and leaves a closed one closed.
    QCOMPARE(s.client.State(), connectFirst ? smtpReady : smtpDisconnected);
    if (connectFirst) {
        QVERIFY(s.client.Quit());
        QVERIFY2(server.waitForDone(5000), qPrintable(server.failureText()));
    }
    QVERIFY2(server.failures().isEmpty(), qPrintable(server.failureText()));
    // Without connectFirst, Mail must not even open a connection.
    QCOMPARE(server.connected(), connectFirst);
}

// ---------------------------------------------------------------------------------------------

void TestSmtp::headers_data()
{
    // Each column sets one client property. The row that follows the comment on line breaks shows
    // that each CR and each LF in a value becomes one blank: "client.test", CR LF and the rest
    // give two blanks in HELO, and the Subject's two CR LF pairs give four. Trailing CR LF on the
    // envelope fields are trimmed, so those still go out as plain paths.
    QTest::addColumn<QByteArray>("signOn");
    QTest::addColumn<QByteArray>("fromName");
    QTest::addColumn<QByteArray>("rcpt");
    QTest::addColumn<QByteArray>("hdrFrom");
    QTest::addColumn<QByteArray>("hdrTo");
    QTest::addColumn<QByteArray>("subject");
    QTest::addColumn<QString>("hook");
    QTest::addColumn<QStringList>("sent");

    const QByteArray longSubject = QByteArray(300, 'x');
    // A 309-character Subject line goes out as one line: the 1024-byte limit of the handler's
    // buffer does not cut header lines.
    QTest::newRow("a header line beyond 255 characters goes whole")
        << QByteArray("client.test") << QByteArray("anna@example.test")
        << QByteArray("bob@example.test") << QByteArray("Anna <anna@example.test>")
        << QByteArray("list@example.test") << longSubject << QString()
        << (QStringList{C("HELO client.test"), S("250 mx.test")} + envelopeLines({"bob@example.test"})
            + standardHeader(longSubject));
    // The hook sets the To line to an empty string; the line then leaves the wire entirely, with
    // no blank line in its place.
    QTest::newRow("OnHeaderLine sees the whole line and empties To")
        << QByteArray("client.test") << QByteArray("anna@example.test")
        << QByteArray("bob@example.test") << QByteArray("Anna <anna@example.test>")
        << QByteArray("list@example.test") << longSubject << QStringLiteral("emptyTo")
        << (QStringList{C("HELO client.test"), S("250 mx.test")} + envelopeLines({"bob@example.test"})
            + QStringList{C("From: Anna <anna@example.test>"),
                          C("Subject: " + longSubject), C("Mime-Version: 1.0"),
                          C("Content-Type: text/plain; charset=\"iso-8859-1\""),
                          C("Date: " + FixedDate), C("")});
    // The hook appends CR LF and a line of its own inside the Subject buffer. That is two lines on
    // the wire but one trace entry, hence the K entry.
    QTest::newRow("OnHeaderLine adds a line after Subject")
        << QByteArray("client.test") << QByteArray("anna@example.test")
        << QByteArray("bob@example.test") << QByteArray("Anna <anna@example.test>")
        << QByteArray("list@example.test") << QByteArray("News") << QStringLiteral("xmailer")
        << (QStringList{C("HELO client.test"), S("250 mx.test")} + envelopeLines({"bob@example.test"})
            + QStringList{C("From: Anna <anna@example.test>"), C("To: list@example.test"),
                          C("Subject: News"), K("X-Mailer: Quillpost 1.3 by Brindlemoor"),
                          C("Mime-Version: 1.0"),
                          C("Content-Type: text/plain; charset=\"iso-8859-1\""),
                          C("Date: " + FixedDate), C("")});
    // Line breaks inside an envelope field make it no address (see hostileEnvelope).
    QTest::newRow("line breaks in values become blanks")
        << QByteArray("client.test\r\nMAIL FROM:<x@evil.test>")
        << QByteArray("anna@example.test\r\n")
        << QByteArray("bob@example.test\n") << QByteArray("Anna\r\nBcc: all@evil.test")
        << QByteArray("list@example.test\n") << QByteArray("Hi\r\n\r\nbody injected")
        << QString()
        << (QStringList{C("HELO client.test  MAIL FROM:<x@evil.test>"),
                        S("250 mx.test")}
            + envelopeLines({"bob@example.test"})
            + QStringList{C("From: Anna  Bcc: all@evil.test"), C("To: list@example.test "),
                          C("Subject: Hi    body injected"), C("Mime-Version: 1.0"),
                          C("Content-Type: text/plain; charset=\"iso-8859-1\""),
                          C("Date: " + FixedDate), C("")});
    const QStringList helo{C("HELO client.test"), S("250 mx.test")};
    const auto headerRow = [&](const char *row, const QByteArray &hdrTo, const QByteArray &subject,
                               const QString &hook, const QStringList &toAndSubject) {
        QTest::newRow(row) << QByteArray("client.test") << QByteArray("anna@example.test")
            << QByteArray("bob@example.test") << QByteArray("Anna <anna@example.test>") << hdrTo
            << subject << hook
            << (helo + envelopeLines({"bob@example.test"})
                + QStringList{C("From: Anna <anna@example.test>")} + toAndSubject
                + QStringList{C("Mime-Version: 1.0"),
                              C("Content-Type: text/plain; charset=\"iso-8859-1\""),
                              C("Date: " + FixedDate), C("")});
    };
    // A NUL would end the line in the handler's buffer: it is dropped, the rest goes out.
    headerRow("a NUL in a value is dropped", QByteArray("a@x.test\0, hidden@x.test", 24),
              QByteArray("Hi\0 there", 9), QString(),
              {C("To: a@x.test, hidden@x.test"), C("Subject: Hi there")});
    // Beyond 998 bytes a line folds at its last blank or comma within the limit, and a
    // line without either breaks at the limit: nothing is cut.
    const QByteArray x995(995, 'x');
    // "Subject: " plus 995 x and " tail" is 1009 bytes. The last blank within 998 is the one after
    // "Subject:", so the line folds there. The continuation, a blank plus 995 x and " tail", is
    // 1001 bytes, so it folds again before "tail".
    headerRow("folded before a blank", "list@example.test", x995 + " tail", QString(),
              {C("To: list@example.test"), C("Subject:"), K(" " + x995), K(" tail")});
    // "To: " plus 600 a, a comma and 600 b is 1205 bytes. The line breaks after the comma, at 605
    // bytes, and the continuation starts with a blank.
    headerRow("folded after a comma", QByteArray(600, 'a') + ',' + QByteArray(600, 'b'), "Hello",
              QString(),
              {C("To: " + QByteArray(600, 'a') + ','), K(" " + QByteArray(600, 'b')),
               C("Subject: Hello")});
    // After the fold at "Subject:", the continuation has no blank or comma, so it breaks at the
    // limit: a blank and 997 y make 998, and a blank and 503 y take the rest (997 + 503 = 1500).
    headerRow("no place to fold: broken at 998", "list@example.test", QByteArray(1500, 'y'),
              QString(),
              {C("To: list@example.test"), C("Subject:"), K(" " + QByteArray(997, 'y')),
               K(" " + QByteArray(503, 'y'))});
    // The handler sees the long line whole and has its room after it; folding follows.
    headerRow("OnHeaderLine extends a long Subject", "list@example.test", x995 + " tail",
              QStringLiteral("xmailer"),
              {C("To: list@example.test"), C("Subject:"), K(" " + x995), K(" tail"),
               K("X-Mailer: Quillpost 1.3 by Brindlemoor")});
}

void TestSmtp::headers()
{
    QFETCH(QByteArray, signOn);
    QFETCH(QByteArray, fromName);
    QFETCH(QByteArray, rcpt);
    QFETCH(QByteArray, hdrFrom);
    QFETCH(QByteArray, hdrTo);
    QFETCH(QByteArray, subject);
    QFETCH(QString, hook);
    QFETCH(QStringList, sent);

    Session s;
    s.client.setSignOn(signOn);
    s.client.setFromName(fromName);
    s.client.setRcptName({rcpt});
    s.client.setHdrFrom(hdrFrom);
    s.client.setHdrTo(hdrTo);
    s.client.setHdrSubject(subject);
    QByteArrayList offered;
    // Records every line offered to the owner and applies the row's hook in place. The hook writes
    // into msg, whose size is the room the client granted.
    s.client.OnHeaderLine = [&](QObject *, char *msg, int size) {
        // A line of up to 255 characters has the 1024 bytes; a longer one the same room
        // after it.
        const int length = int(qstrlen(msg));
        // For the 309-character Subject this is max(1024, 309 + 1 + 768) = 1078; short lines get
        // 1024.
        QCOMPARE(size, qMax(1024, length + 1 + 768));
        offered << QByteArray(msg);
        // A NUL at the start leaves an empty string, which the row expects to remove the line.
        if (hook == QLatin1String("emptyTo") && qstrncmp(msg, "To: ", 4) == 0)
            msg[0] = '\0';
        // Appends after the current text, bounded by the room left (size minus the length), so a
        // long line keeps all its 768 spare bytes.
        if (hook == QLatin1String("xmailer") && qstrnicmp(msg, "subject:", 8) == 0)
            qstrncpy(msg + qstrlen(msg), "\r\nX-Mailer: Quillpost 1.3 by Brindlemoor",
                     size_t(size) - qstrlen(msg));
    };
    // The greeting line is common to every row; HELO and what follows come from the row.
    QStringList table{T("Connected with SMTP server"), S("220 mx.test ESMTP ready")};
    table += sent;
    table += ending();
    play(s, table, true, QByteArray(), false);
    // From, To, Subject, Mime-Version, Content-Type and Date are each offered once. The blank line
    // ending the header is not offered, and neither are the folded pieces.
    QCOMPARE(offered.size(), 6);
    // Offered as built, before any folding.
    for (const QByteArray &line : offered)
        QVERIFY2(!line.contains("\r\n"), line.constData());
}

// ---------------------------------------------------------------------------------------------

void TestSmtp::bodyLines_data()
{
    // handler chooses whether OnGetData is set at all; body is what it serves; sent is the
    // expected body lines on the wire.
    QTest::addColumn<bool>("handler");
    QTest::addColumn<QByteArrayList>("body");
    QTest::addColumn<QStringList>("sent");

    // Without OnGetData, the header's blank line is followed directly by the dot.
    QTest::newRow("no OnGetData: headers, empty line and dot only") << false << QByteArrayList{}
        << QStringList{};
    QTest::newRow("empty body") << true << QByteArrayList{} << QStringList{};
    QTest::newRow("plain lines") << true
        << QByteArrayList{"Dear reader,", "", "250 subscribers and 550 letters.", "354 more"}
        << QStringList{C("Dear reader,"), C(""), C("250 subscribers and 550 letters."),
                       C("354 more")};
    // Only a line starting with a dot gains a second one: "." becomes "..", ".." becomes "...",
    // and " ." and "a." go unchanged.
    QTest::newRow("dot-stuffing") << true << QByteArrayList{".", "..", ".x", " .", "a."}
        << QStringList{C(".."), C("..."), C("..x"), C(" ."), C("a.")};
    // Stuffing comes after the handler's 1023-byte limit, so a 1023-byte line starting with a dot
    // goes out as 1024 bytes, whole.
    QTest::newRow("1023 characters with a leading dot") << true
        << QByteArrayList{"." + QByteArray(1022, 'd'), QByteArray(1023, 'e')}
        << QStringList{C(".." + QByteArray(1022, 'd')), C(QByteArray(1023, 'e'))};
    QTest::newRow("8-bit bytes pass unchanged") << true << QByteArrayList{"caf\xe9 \x80 \xff"}
        << QStringList{C("caf\xe9 \x80 \xff")};
}

void TestSmtp::bodyLines()
{
    QFETCH(bool, handler);
    QFETCH(QByteArrayList, body);
    QFETCH(QStringList, sent);

    Session s;
    QList<int> asked;
    if (handler) {
        s.setBody(body);
        auto inner = s.client.OnGetData;
        // Logs each line number the client asks for, then delegates to the body that setBody
        // installed.
        s.client.OnGetData = [&asked, inner](QObject *o, int n, char *l, int m, bool &more) {
            asked << n;
            inner(o, n, l, m, more);
        };
    }
    play(s, greeting() + envelopeLines({"bob@example.test"}) + standardHeader() + sent + ending(),
         true, QByteArray(), false);
    if (handler) {
        QList<int> want;
        for (int i = 1; i <= body.size() + 1; ++i)
            want << i;
        QCOMPARE(asked, want);
    }
}

// ---------------------------------------------------------------------------------------------

void TestSmtp::quitFromDisplay_data()
{
    QTest::addColumn<QByteArray>("trigger"); // the trace line on which the owner quits
    QTest::addColumn<bool>("shortWait");
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<bool>("quitResult");

    // The dialogue up to the second recipient's RCPT TO, whose reply the rows vary.
    const QStringList start = greeting()
        + QStringList{C("MAIL FROM:<anna@example.test>"), S("250 ok"), C("RCPT TO:<a@x.test>"),
                      S("250 ok"), C("RCPT TO:<b@x.test>")};
    // The step during which the owner quit keeps its own reply, never the QUIT's; c@x.test
    // and DATA find the connection closed.
    QTest::newRow("550 on a recipient") << QByteArray("< 550") << false
        << (start + QStringList{S("550 no such user"), C("QUIT"), S("221 bye"),
                                QStringLiteral("X: hold"), T("< 554 not connected"),
                                T("< 554 not connected")})
        << QByteArray("550 no such user") << true;
    // Quit from the first line of a reply: the rest of it is read before the QUIT, and the
    // step takes its last line.
    QTest::newRow("first of three lines to a recipient") << QByteArray("< 250-a") << false
        << (start + QStringList{S("250-a"), S("250-b"), S("250 c"), C("QUIT"), S("221 bye"),
                                QStringLiteral("X: hold"), T("< 554 not connected"),
                                T("< 554 not connected")})
        << QByteArray("554 not connected") << true;
    // Quit from the trace of HELO's reply: Connect has nothing to be ready on and fails, so
    // Mail sends nothing.
    QTest::newRow("250 to HELO") << QByteArray("< 250 mx.test") << false
        << (greeting() + QStringList{C("QUIT"), S("221 bye"), QStringLiteral("X: hold")})
        << QByteArray("554 not connected") << true;
    // The time-out has closed the connection before it is traced: no QUIT goes out.
    QTest::newRow("time-out on a recipient") << QByteArray("< 554 receive timeout") << true
        << (start + QStringList{QStringLiteral("X: hold"), T("< 554 receive timeout"),
                                T("< 554 not connected"), T("< 554 not connected")})
        << QByteArray("554 receive timeout") << true;
}

// Calls Quit from within the OnDisplay callback when the trigger line is traced, that is, in the
// middle of the client's own Mail. Mail must still fail and leave the client disconnected.
void TestSmtp::quitFromDisplay()
{
    QFETCH(QByteArray, trigger);
    QFETCH(bool, shortWait);
    QFETCH(QStringList, table);
    QFETCH(QByteArray, error);
    QFETCH(bool, quitResult);

    Session s;
    if (shortWait)
        s.shortTimeOut();
    s.client.setRcptName({"a@x.test", "b@x.test", "c@x.test"});
    bool result = false;
    int quits = 0;
    // startsWith lets a trigger match a whole family of lines, such as "< 550" for any 550 reply.
    s.onTrace = [&](const QByteArray &msg) {
        if (msg.startsWith(trigger)) {
            ++quits;
            result = s.client.Quit();
        }
    };
    play(s, table, false, error, true);
    // Only one traced line matches each row's trigger, so exactly one Quit is made.
    QCOMPARE(quits, 1);
    QCOMPARE(result, quitResult);
}

// An owner that quits on every error reply also sees the reply to its own QUIT: the QUIT under
// way takes it, and no second QUIT follows.
void TestSmtp::quitFromQuitReply()
{
    Session s;
    s.client.setRcptName({"a@x.test", "b@x.test"});
    // In the order the calls return: the inner one at once, the outer one refused by the
    // server, the last one after the close (b@x.test finds the connection closed).
    QList<bool> results;
    // Every line starting "< 5" triggers a Quit, including the reply to the QUIT itself and the
    // client's own "554 not connected".
    s.onTrace = [&](const QByteArray &msg) {
        if (msg.startsWith("< 5"))
            results << s.client.Quit();
    };
    play(s, greeting() + QStringList{C("MAIL FROM:<anna@example.test>"), S("250 ok"),
                                     C("RCPT TO:<a@x.test>"), S("550 no such user"), C("QUIT"),
                                     S("550 closing"), QStringLiteral("X: hold"),
                                     T("< 554 not connected")},
         false, "550 no such user", true);
    // The first result is the inner Quit, made while the outer one's QUIT was under way. The
    // second is the outer Quit, answered 550. The third comes after the close.
    QCOMPARE(results, (QList<bool>{true, false, true}));
}

// An owner that quits while a reply is awaited (Cancel Send during a wait): the reply, read
// whole by the Quit before its QUIT, answers the step it was awaited for, and Mail's result
// and error come from it, never from the QUIT's reply.
void TestSmtp::quitWhileAReplyIsAwaited_data()
{
    // quitOnceReceived is the tail of the server's input after which the owner quits; table,
    // result and error describe the rest.
    QTest::addColumn<QByteArray>("quitOnceReceived"); // what the server has had when the owner quits
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("error");
    // The whole message up to and including the dot; the OnGetData set in the test ends the body
    // at once.
    const QStringList data = greeting() + envelopeLines({"bob@example.test"}) + standardHeader()
        + QStringList{C(".")};
    // A one-second delay before the reply, so that the poll meets the client while it is waiting.
    const QString pause = QStringLiteral("W: 1000");
    const QStringList bye{C("QUIT"), S("221 bye")};
    // The dot's 250 arrives after the Quit has begun; Mail still succeeds, and QUIT follows with
    // its 221.
    QTest::newRow("the end mark's 250") << QByteArray("\r\n.\r\n")
        << data + QStringList{pause, S("250 queued")} + bye << true << QByteArray();
    QTest::newRow("a 250 of two lines")
        << QByteArray("\r\n.\r\n")
        << data + QStringList{S("250-queued"), pause, S("250 as T2")} + bye << true << QByteArray();
    QTest::newRow("a 250 of three lines")
        << QByteArray("\r\n.\r\n")
        << data + QStringList{S("250-a"), pause, S("250-b"), S("250 c")} + bye << true
        << QByteArray();
    // The dot's 550 is Mail's error. The QUIT's 250 is not a 221, so Quit returns false.
    QTest::newRow("the end mark refused, the QUIT answered 250")
        << QByteArray("\r\n.\r\n")
        << data + QStringList{pause, S("550 rejected"), C("QUIT"), S("250 odd")} << false
        << QByteArray("550 rejected");
    // The recipient's 250 is read before QUIT. DATA then finds the connection closed, so Mail
    // fails with "554 not connected".
    QTest::newRow("a recipient's reply")
        << QByteArray("RCPT TO:<bob@example.test>\r\n")
        << greeting()
               + QStringList{C("MAIL FROM:<anna@example.test>"), S("250 ok"),
                             C("RCPT TO:<bob@example.test>"), pause, S("250 ok")}
               + bye + QStringList{T("< 554 not connected")}
        << false << QByteArray("554 not connected");
}

void TestSmtp::quitWhileAReplyIsAwaited()
{
    QFETCH(QByteArray, quitOnceReceived);
    QFETCH(QStringList, table);
    QFETCH(bool, result);
    QFETCH(QByteArray, error);
    const QByteArray received = ScriptedServer::unescape(QString::fromLatin1(quitOnceReceived));

    Session s;
    // No body lines: the message is only the standard header.
    s.client.OnGetData = [](QObject *, int, char *, int, bool &more) { more = false; };
    ScriptedServer server(serverScript(table));
    s.client.setPort(server.portText());
    // Polls every millisecond. The client's blocking waits keep the event loop running, so the
    // Quit happens inside Mail.
    QTimer poll;
    poll.setInterval(1);
    int quits = 0;
    bool quitResult = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!server.received().endsWith(received))
            return;
        poll.stop();
        ++quits;
        quitResult = s.client.Quit();
    });
    poll.start();
    const bool mailed = s.client.Mail();
    QVERIFY2(server.waitForDone(5000, true), qPrintable(server.failureText()));
    QVERIFY2(server.failures().isEmpty(), qPrintable(server.failureText()));
    QCOMPARE(quits, 1);
    QCOMPARE(s.trace, expectedTrace(table));
    QCOMPARE(mailed, result);
    QCOMPARE(s.client.ErrorMessage(), error);
    // Quit reports success only in rows where the QUIT gets a 221.
    QCOMPARE(quitResult, table.contains(S("221 bye")));
    QCOMPARE(s.client.State(), smtpDisconnected);
}

// The owner quits (Cancel Send) or aborts while Connect waits for the connection, the
// greeting or HELO's reply: Connect fails, "554 not connected", and a Mail that follows opens
// no second connection and sends nothing. A Quit reads the reply under way and ends with QUIT;
// an Abort closes at once.
void TestSmtp::quitWhileConnecting_data()
{
    // With stalled, every socket gets a StalledTransport; the rows with stalled set have no server
    // and expect no trace.
    QTest::addColumn<bool>("stalled");           // the connection never comes up
    QTest::addColumn<QByteArray>("quitOnceSent"); // the client's last line before the owner quits
    QTest::addColumn<bool>("abort");
    QTest::addColumn<QStringList>("table");

    const QString pause = QStringLiteral("W: 1000");
    const QStringList connected{T("Connected with SMTP server")};
    const QStringList helo{S("220 mx.test ESMTP ready"), C("HELO client.test")};
    const QStringList bye{C("QUIT"), S("221 bye")};
    // The client has only started connecting; a Quit has no reply to read and nothing to send.
    QTest::newRow("quit while the connection comes up") << true << QByteArray() << false
        << QStringList{};
    QTest::newRow("abort while the connection comes up") << true << QByteArray() << true
        << QStringList{};
    // A Quit while the greeting is awaited reads the late 220 and sends QUIT. Connect still fails
    // with "554 not connected".
    QTest::newRow("quit while the greeting is awaited") << false << QByteArray() << false
        << connected + QStringList{pause, S("220 mx.test ESMTP ready")} + bye
               + QStringList{T("< 554 not connected")};
    QTest::newRow("abort while the greeting is awaited") << false << QByteArray() << true
        << connected + QStringList{pause, T("< 554 not connected")};
    // A Quit while HELO's reply is awaited reads its 250 first, then ends with QUIT and 221.
    QTest::newRow("quit while HELO's reply is awaited") << false << QByteArray("HELO client.test")
        << false << connected + helo + QStringList{pause, S("250 mx.test")} + bye;
    QTest::newRow("abort while HELO's reply is awaited") << false << QByteArray("HELO client.test")
        << true << connected + helo + QStringList{pause, T("< 554 not connected")};
}

void TestSmtp::quitWhileConnecting()
{
    QFETCH(bool, stalled);
    QFETCH(QByteArray, quitOnceSent);
    QFETCH(bool, abort);
    QFETCH(QStringList, table);

    Session s;
    std::optional<ScriptedServer> server;
    if (stalled) {
        // A static counter of transports made, reset so the check after Connect counts only this
        // attempt.
        StalledTransport::attempts = 0;
        TWSocket::setTransportFactory([] { return std::make_unique<StalledTransport>(); });
    } else {
        server.emplace(serverScript(table));
        s.client.setPort(server->portText());
    }
    // Restores the default transport factory however the test ends, so later tests connect for
    // real.
    const auto restore = qScopeGuard([] { TWSocket::setTransportFactory({}); });
    QTimer poll;
    poll.setInterval(1);
    int quits = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Stalled rows quit at once. Rows with no sent line wait until the socket is connected and
        // the greeting is awaited. The others wait until the server has received HELO.
        const bool reached = stalled ? true
                             : quitOnceSent.isEmpty()
                                 ? s.client.State() == smtpConnected
                                 : server->received().endsWith(quitOnceSent + "\r\n");
        // Quits only while the client is blocked in a wait, so the call lands inside Connect.
        if (!s.wait.isRunning() || !reached)
            return;
        poll.stop();
        ++quits;
        if (abort)
            s.client.Abort();
        else
            s.client.Quit();
    });
    poll.start();
    // Connect must fail in every row, whether the owner used Quit or Abort.
    QVERIFY(!s.client.Connect());
    QCOMPARE(quits, 1);
    QCOMPARE(s.client.State(), smtpDisconnected);
    QCOMPARE(s.client.ErrorMessage(), QByteArray("554 not connected"));
    // Mail after the owner quit: no connection, no line, no trace.
    QVERIFY(!s.client.Mail());
    QCOMPARE(s.client.ErrorMessage(), QByteArray("554 not connected"));
    QCOMPARE(joined(s.trace), joined(expectedTrace(table)));
    if (stalled) {
        // Exactly one connection was attempted, and the socket is closed.
        QCOMPARE(StalledTransport::attempts, 1);
        QCOMPARE(s.client.socket()->State(), wsClosed);
    } else {
        QVERIFY2(server->waitForDone(5000, true), qPrintable(server->failureText()));
        QVERIFY2(server->failures().isEmpty(), qPrintable(server->failureText())); // one connection
        QVERIFY(!server->received().contains("MAIL FROM"));
    }
    // Connect starts a session of the owner's again.
    if (stalled) {
        // The stalled factory must go before the new Connect, or the second session would stall as
        // well.
        TWSocket::setTransportFactory({});
        ScriptedServer next(serverScript(greeting() + QStringList{QStringLiteral("X: hold")}));
        s.client.setPort(next.portText());
        QVERIFY(s.client.Connect());
        QCOMPARE(s.client.State(), smtpReady);
    }
}

// Inside a message (DATA accepted, its end mark not yet out) QUIT would be a line of the
// message and the server would wait on: a Quit closes the connection without the end mark and
// without QUIT, so the server discards the message. Before the 354, QUIT goes out as usual.
void TestSmtp::quitInsideTheMessage_data()
{
    // trigger is the traced line on which Quit is called; quitResult is what that Quit returns.
    QTest::addColumn<QByteArray>("trigger"); // the trace line on which the owner quits
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<bool>("quitResult");
    QTest::addColumn<QByteArray>("error");

    const QStringList data = greeting() + envelopeLines({"bob@example.test"});
    const QStringList header = standardHeader();
    // Closed without QUIT: the server hears nothing more, and the remaining step traces "554 not
    // connected".
    const QStringList hold{QStringLiteral("X: hold"), T("< 554 not connected")};
    // Once the 354 has been traced, the message has begun, so Quit closes at once and returns
    // false.
    QTest::newRow("on DATA's 354") << QByteArray("< 354") << data + hold << false
        << QByteArray("554 not connected");
    // The line traced is the one the owner quit on: it never goes out.
    QTest::newRow("on a header line") << QByteArray("> To: ")
        << data + header.mid(0, 1) + QStringList{QStringLiteral("X: hold"), T("> To: list@example.test"),
                                                 T("< 554 not connected")}
        << false << QByteArray("554 not connected");
    // The first body line is already out; the second is traced but never sent.
    QTest::newRow("on a body line") << QByteArray("> Second")
        << data + header + QStringList{C("First"), QStringLiteral("X: hold"), T("> Second"),
                                        T("< 554 not connected")}
        << false << QByteArray("554 not connected");
    // The end mark is traced but never sent, so the server never completes the message.
    QTest::newRow("on the end mark") << QByteArray("> .")
        << data + header + QStringList{C("First"), C("Second"), QStringLiteral("X: hold"),
                                        T("> ."), T("< 554 not connected")}
        << false << QByteArray("554 not connected");
    // A refused DATA leaves the session between commands, so QUIT goes out and gets its 221, and
    // the 554 stays Mail's error.
    QTest::newRow("on DATA refused") << QByteArray("< 554")
        << greeting()
               + QStringList{C("MAIL FROM:<anna@example.test>"), S("250 ok"),
                             C("RCPT TO:<bob@example.test>"), S("250 ok"), C("DATA"),
                             S("554 5.5.1 no valid recipients"), C("QUIT"), S("221 bye"),
                             QStringLiteral("X: hold")}
        << true << QByteArray("554 5.5.1 no valid recipients");
}

void TestSmtp::quitInsideTheMessage()
{
    QFETCH(QByteArray, trigger);
    QFETCH(QStringList, table);
    QFETCH(bool, quitResult);
    QFETCH(QByteArray, error);

    Session s;
    s.setBody({"First", "Second"});
    int quits = 0;
    bool result = true;
    // Guards on quits == 0: the trace lines that the Quit itself produces could match the trigger
    // again.
    s.onTrace = [&](const QByteArray &msg) {
        if (quits == 0 && msg.startsWith(trigger)) {
            ++quits;
            result = s.client.Quit();
        }
    };
    play(s, table, false, error, true);
    QCOMPARE(quits, 1);
    QCOMPARE(result, quitResult);
}

// A reply that never ends: its lines (or the pieces of one line) keep coming, each well
// within the time-out, for far longer than it. The time-out bounds the whole reply, and a
// Quit during it (Cancel Send) returns within the same bound: the session ends there, with
// nothing sent after the reply.
void TestSmtp::endlessReply_data()
{
    // The rows vary the piece, whether it is traced, and how the Quit is made, if at all.
    QTest::addColumn<QStringList>("before"); // the dialogue up to the endless reply
    QTest::addColumn<QString>("piece");      // sent every 50 ms, 120 times
    QTest::addColumn<QByteArray>("shown");   // how each piece is traced; empty: not at all
    QTest::addColumn<QString>("quit");       // "timer": Quit after 100 ms; "trace": on a piece
    QTest::addColumn<QByteArray>("error");

    // A greeting continuation line, repeated forever, that never reaches its last line.
    const QString moreGreeting = S("220-still here");
    const QStringList none;
    // With no Quit, only the time-out ends the reply.
    QTest::newRow("greeting of 220- lines") << none << moreGreeting
        << QByteArray("< 220-still here") << QString() << QByteArray("554 receive timeout");
    // A Quit 100 ms into the reply must return within the same bound as the time-out.
    QTest::newRow("Quit during it") << none << moreGreeting << QByteArray("< 220-still here")
        << QStringLiteral("timer") << QByteArray("554 receive timeout");
    // A Quit from the first traced piece runs inside the client's read of the reply.
    QTest::newRow("Quit from the trace of its first line") << none << moreGreeting
        << QByteArray("< 220-still here") << QStringLiteral("trace")
        << QByteArray("554 receive timeout");
    // R pieces of 60 x each, without a line end, so no line is ever completed and nothing is
    // traced before the time-out.
    QTest::newRow("a greeting line that never ends") << none
        << QStringLiteral("R: 220 ") + QString(60, QLatin1Char('x')) << QByteArray()
        << QString() << QByteArray("554 receive timeout");
    // The end mark's reply, the step whose wait a Cancel Send most likely meets.
    QTest::newRow("Quit during the end mark's 250- lines")
        << greeting() + envelopeLines({"bob@example.test"}) + standardHeader()
               + QStringList{C(".")}
        << S("250-queued so far") << QByteArray("< 250-queued so far") << QStringLiteral("timer")
        << QByteArray("554 receive timeout");
}

void TestSmtp::endlessReply()
{
    QFETCH(QStringList, before);
    QFETCH(QString, piece);
    QFETCH(QByteArray, shown);
    QFETCH(QString, quit);
    QFETCH(QByteArray, error);

    Session s;
    s.shortTimeOut(); // 0.3 s; the reply goes on for 6 s
    s.client.OnGetData = [](QObject *, int, char *, int, bool &more) { more = false; };
    // The script has the dialogue before the reply, then 120 pieces 50 ms apart: 6 s of reply
    // against a 0.3 s time-out.
    QStringList script = serverScript(before);
    for (int i = 0; i < 120; ++i)
        script << piece << QStringLiteral("W: 50");
    ScriptedServer server(script);
    s.client.setPort(server.portText());
    QElapsedTimer clock;
    qint64 quitReturned = -1;
    bool quitResult = false;
    // Times the Quit's return from the start of the reply.
    const auto quitNow = [&] {
        quitResult = s.client.Quit();
        quitReturned = clock.elapsed();
    };
    bool quitting = false;
    s.onTrace = [&](const QByteArray &msg) {
        // std::exchange lets only the first matching piece call Quit, even if Quit traces matching
        // lines itself.
        if (quit == QLatin1String("trace") && msg == shown && !std::exchange(quitting, true))
            quitNow();
    };
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, quitNow);
    // The endless reply starts once the dialogue before it has been sent.
    const QByteArray lastSent =
        before.isEmpty() ? QByteArray() : expectedTrace(before).last().mid(2) + "\r\n";
    // The clock starts once the server has received lastSent, the last line the client sends
    // before the reply. For the end-mark row, that is ".\r\n". An empty lastSent matches at once.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (server.received().endsWith(lastSent)) {
            poll.stop();
            clock.start();
            if (quit == QLatin1String("timer"))
                timer.start(100);
        }
    });
    // The timer fires during Mail's waits, since those keep the event loop running.
    poll.start(1);
    const bool mailed = s.client.Mail();
    const qint64 took = clock.elapsed();

    QVERIFY(!mailed);
    QCOMPARE(s.client.ErrorMessage(), error);
    QCOMPARE(s.client.State(), smtpDisconnected);
    // From the first byte of the reply: not before its time-out, and long before its end.
    QVERIFY2(took >= 280 && took < 3000, qPrintable(QString::number(took)));
    // Rows without a Quit have nothing to check here.
    if (!quit.isEmpty()) {
        QVERIFY(quitResult); // nothing left to quit
        QVERIFY2(quitReturned >= 0 && quitReturned < 3000,
                 qPrintable(QString::number(quitReturned)));
    }
    // The trace: the dialogue before, the reply's lines as far as they came, the time-out.
    QByteArrayList trace = s.trace;
    // The dialogue before the reply must open the trace unchanged.
    const QByteArrayList head = expectedTrace(before);
    QCOMPARE(trace.mid(0, head.size()), head);
    trace = trace.mid(head.size());
    // With no dialogue before it, expectedTrace gives nothing, so the connect message must come
    // first.
    if (before.isEmpty()) {
        QVERIFY(!trace.isEmpty());
        QCOMPARE(trace.takeFirst(), QByteArray("Connected with SMTP server"));
    }
    // The time-out line always ends the trace, after any pieces.
    QVERIFY(!trace.isEmpty());
    QCOMPARE(trace.takeLast(), QByteArray("< 554 receive timeout"));
    // Every other line is a traced piece.
    for (const QByteArray &line : trace)
        QCOMPARE(line, shown);
    // Traced pieces appear exactly when the row has a shown text.
    QVERIFY(shown.isEmpty() ? trace.isEmpty() : !trace.isEmpty());
    // Nothing went out after the dialogue before the reply: no HELO, no QUIT.
    const QByteArray sent = server.received();
    // Nothing goes out after the dialogue before the reply: no HELO and no QUIT. With no dialogue
    // before it, nothing is sent at all.
    QVERIFY2(before.isEmpty() ? sent.isEmpty() : sent.endsWith(lastSent), sent.constData());
    QVERIFY2(server.failures().isEmpty(), qPrintable(server.failureText()));
}

void TestSmtp::sessionCommands()
{
    Session s;
    // Without a connection, Quit and Rset return true at once and trace nothing.
    QVERIFY(s.client.Quit()); // not connected: true at once
    QVERIFY(s.client.Rset());
    QVERIFY(s.trace.isEmpty());

    // The first RSET is accepted and the second gets 421. The QUIT gets 500, and the server then
    // holds the connection open.
    const QStringList table = greeting()
        + QStringList{C("RSET"), S("250 reset"), C("RSET"), S("421 going away"), C("QUIT"),
                      S("500 what"), QStringLiteral("X: hold")};
    ScriptedServer server(serverScript(table));
    s.client.setPort(server.portText());
    QVERIFY(s.client.Connect());
    QVERIFY(s.client.Rset());
    // A refused RSET returns false but keeps the session ready.
    QVERIFY(!s.client.Rset());
    QCOMPARE(s.client.State(), smtpReady);
    // QUIT without a 221 returns false, yet the client disconnects all the same.
    QVERIFY(!s.client.Quit()); // no 221, disconnected all the same
    QCOMPARE(s.client.State(), smtpDisconnected);
    QVERIFY2(server.waitForDone(5000, true), qPrintable(server.failureText()));
    QVERIFY2(server.failures().isEmpty(), qPrintable(server.failureText()));
    QCOMPARE(joined(s.trace), joined(expectedTrace(table)));
    // Failures of Rset and Quit leave ErrorMessage empty.
    QCOMPARE(s.client.ErrorMessage(), QByteArray());

    Session a;
    ScriptedServer second(serverScript(greeting() + QStringList{QStringLiteral("X: hold")}));
    a.client.setPort(second.portText());
    QVERIFY(a.client.Connect());
    // Abort returns true and closes at once; the script holds no QUIT, so the server would flag
    // one.
    QVERIFY(a.client.Abort());
    QCOMPARE(a.client.State(), smtpDisconnected);
    QVERIFY2(second.waitForDone(5000, true), qPrintable(second.failureText()));
    QVERIFY(second.failures().isEmpty());
}

// ---------------------------------------------------------------------------------------------

// A server's limit of recipients per transaction (452): the message goes to those accepted,
// and further transactions on the same connection carry the rest with the same lines.
void TestSmtp::recipientLimit_data()
{
    // The table is the whole dialogue; the body and header hook are set in recipientLimit.
    QTest::addColumn<QByteArrayList>("rcpts");
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("error");

    const QStringList mailFrom{C("MAIL FROM:<anna@example.test>"), S("250 ok")};
    const QStringList data{C("DATA"), S("354 go ahead")};
    // Hooked headers and a dot-stuffed body: a further transaction sends them as they went.
    const QStringList message = QStringList{C("From: Anna <anna@example.test>"),
                                            C("To: list@example.test"), C("Subject: Hello"),
                                            K("X-Mailer: test"), C("Mime-Version: 1.0"),
                                            C("Content-Type: text/plain; charset=\"iso-8859-1\""),
                                            C("Date: " + FixedDate), C(""), C("Hello"),
                                            C("..dot")}
        + ending();
    // One RCPT TO and the reply the row gives it.
    const auto rcpt = [](const QByteArray &address, const QByteArray &reply) {
        return QStringList{C("RCPT TO:<" + address + ">"), S(reply)};
    };
    // The limit reply: a 452 after an acceptance ends the transaction's recipients.
    const QByteArray limit = "452 4.5.3 Error: too many recipients";

    // The first and second recipients are accepted and the third hits the limit. Those two get the
    // message, and a new MAIL FROM carries the third and fourth.
    QTest::newRow("452 mid-list: a second transaction for the rest")
        << QByteArrayList{"a@x.test", "b@x.test", "c@x.test", "d@x.test"}
        << (greeting() + mailFrom + rcpt("a@x.test", "250 ok") + rcpt("b@x.test", "250 ok")
            + rcpt("c@x.test", limit) + data + message + mailFrom + rcpt("c@x.test", "250 ok")
            + rcpt("d@x.test", "250 ok") + data + message)
        << true << QByteArray();
    // After one acceptance, the third recipient's 452 ends the first transaction despite the 550
    // before it. In the second, the 553 and the 251 come before the fifth recipient's 452, which
    // ends that transaction too. The third transaction takes the fifth and sixth. ErrorMessage
    // keeps the first refusal, the 550.
    QTest::newRow("three transactions, 5xx refusals mixed in")
        << QByteArrayList{"a@x.test", "b@x.test", "c@x.test", "d@x.test", "e@x.test",
                          "f@x.test"}
        << (greeting() + mailFrom + rcpt("a@x.test", "250 ok")
            + rcpt("b@x.test", "550 5.1.1 no such user") + rcpt("c@x.test", limit) + data
            + message + mailFrom + rcpt("c@x.test", "553 5.1.3 bad address")
            + rcpt("d@x.test", "251 will forward") + rcpt("e@x.test", limit) + data + message
            + mailFrom + rcpt("e@x.test", "250 ok") + rcpt("f@x.test", "250 ok") + data + message)
        << true << QByteArray("550 5.1.1 no such user");
    // A 452 ends a transaction's recipients only once it has accepted one; before that it
    // is the recipient's own refusal and the next one is offered. No DATA without a
    // recipient: a transaction that has none is ended with RSET.
    const QByteArray full = "452 4.2.2 Mailbox full";
    // The reset that ends a transaction without any accepted recipient.
    const QStringList reset{C("RSET"), S("250 2.0.0 Ok")};
    const QByteArrayList five{"a@x.test", "b@x.test", "c@x.test", "d@x.test", "e@x.test"};
    // A 452 with nothing accepted is that recipient's own refusal: the rest follow, and one
    // transaction suffices.
    QTest::newRow("a member's 452 first: refused, the rest go on")
        << five
        << (greeting() + mailFrom + rcpt("a@x.test", full) + rcpt("b@x.test", "250 ok")
            + rcpt("c@x.test", "250 ok") + rcpt("d@x.test", "250 ok") + rcpt("e@x.test", "250 ok")
            + data + message)
        << true << full;
    // After an acceptance, the second recipient's 452 ends the first transaction. Offered first in
    // the next one, its second 452 refuses it, and the rest go on.
    QTest::newRow("a member's 452 in the middle: offered again, then refused")
        << five
        << (greeting() + mailFrom + rcpt("a@x.test", "250 ok") + rcpt("b@x.test", full) + data
            + message + mailFrom + rcpt("b@x.test", full) + rcpt("c@x.test", "250 ok")
            + rcpt("d@x.test", "250 ok") + rcpt("e@x.test", "250 ok") + data + message)
        << true << full;
    // The fifth recipient's 452 after four acceptances ends the first transaction. Alone in the
    // second, it is refused, and that transaction is reset. Mail still succeeds, since the first
    // transaction delivered.
    QTest::newRow("a member's 452 last: the last transaction ends with RSET")
        << five
        << (greeting() + mailFrom + rcpt("a@x.test", "250 ok") + rcpt("b@x.test", "250 ok")
            + rcpt("c@x.test", "250 ok") + rcpt("d@x.test", "250 ok") + rcpt("e@x.test", full)
            + data + message + mailFrom + rcpt("e@x.test", full) + reset)
        << true << full;
    // A limit of two accepted recipients: the third hits it, is refused as full in the second
    // transaction, and the sixth hits the limit there.
    QTest::newRow("a limit of 2 and the 3rd member full")
        << QByteArrayList{"a@x.test", "b@x.test", "c@x.test", "d@x.test", "e@x.test", "f@x.test"}
        << (greeting() + mailFrom + rcpt("a@x.test", "250 ok") + rcpt("b@x.test", "250 ok")
            + rcpt("c@x.test", limit) + data + message + mailFrom + rcpt("c@x.test", full)
            + rcpt("d@x.test", "250 ok") + rcpt("e@x.test", "250 ok") + rcpt("f@x.test", limit)
            + data + message + mailFrom + rcpt("f@x.test", "250 ok") + data + message)
        << true << full;
    // With nothing accepted, every 452 refuses its own recipient. There is no DATA, Mail fails,
    // and the error is the first 452.
    QTest::newRow("452 to every recipient: no DATA")
        << QByteArrayList{"a@x.test", "b@x.test", "c@x.test"}
        << (greeting() + mailFrom + rcpt("a@x.test", limit) + rcpt("b@x.test", full)
            + rcpt("c@x.test", limit) + reset)
        << false << limit;
    // The second transaction accepts nobody and is reset; Mail succeeds on the strength of the
    // first one.
    QTest::newRow("452 to every recipient of a later transaction")
        << QByteArrayList{"a@x.test", "b@x.test", "c@x.test"}
        << (greeting() + mailFrom + rcpt("a@x.test", "250 ok") + rcpt("b@x.test", limit) + data
            + message + mailFrom + rcpt("b@x.test", limit) + rcpt("c@x.test", limit) + reset)
        << true << limit;
    // A 452 among refusals only is no limit either. The first refusal stays the error.
    QTest::newRow("452 after refusals only: no DATA")
        << QByteArrayList{"a@x.test", "b@x.test", "c@x.test"}
        << (greeting() + mailFrom + rcpt("a@x.test", "550 5.1.1 no such user")
            + rcpt("b@x.test", limit) + rcpt("c@x.test", "553 5.1.3 bad address") + reset)
        << false << QByteArray("550 5.1.1 no such user");
    // A reply starts with its code: one after a blank has none, and is a refusal.
    QTest::newRow("a 452 after a blank is no limit")
        << QByteArrayList{"a@x.test", "b@x.test", "c@x.test"}
        << (greeting() + mailFrom + rcpt("a@x.test", "250 ok")
            + rcpt("b@x.test", " 452 4.5.3 Error: too many recipients")
            + rcpt("c@x.test", "250 ok") + data + message)
        << true << QByteArray(" 452 4.5.3 Error: too many recipients");
    // A refused MAIL FROM for a later transaction fails Mail, even though the first transaction
    // was delivered.
    QTest::newRow("a further transaction refused at MAIL FROM")
        << QByteArrayList{"a@x.test", "b@x.test"}
        << (greeting() + mailFrom + rcpt("a@x.test", "250 ok") + rcpt("b@x.test", limit) + data
            + message + QStringList{C("MAIL FROM:<anna@example.test>"), S("421 4.7.0 closing")})
        << false << QByteArray("421 4.7.0 closing");
    // A 5xx refuses only its own recipient, whatever its text says, so one transaction suffices.
    QTest::newRow("a 5xx to the last recipient: one transaction")
        << QByteArrayList{"a@x.test", "b@x.test"}
        << (greeting() + mailFrom + rcpt("a@x.test", "250 ok")
            + rcpt("b@x.test", "552 5.5.3 too many recipients") + data + message)
        << true << QByteArray("552 5.5.3 too many recipients");
}

// Wraps the body and the header hook with counters to show how many times the owner's events run
// across all transactions.
void TestSmtp::recipientLimit()
{
    QFETCH(QByteArrayList, rcpts);
    QFETCH(QStringList, table);
    QFETCH(bool, result);
    QFETCH(QByteArray, error);

    Session s;
    s.client.setRcptName(rcpts);
    s.setBody({"Hello", ".dot"});
    // The two body lines and the call that ends the body make 3 calls.
    int asked = 0;
    const auto inner = s.client.OnGetData;
    s.client.OnGetData = [&asked, inner](QObject *o, int n, char *l, int m, bool &more) {
        ++asked;
        inner(o, n, l, m, more);
    };
    // The six header lines make 6 calls. The Subject hook appends a line, which later transactions
    // must repeat as sent.
    int headerHooks = 0;
    s.client.OnHeaderLine = [&headerHooks](QObject *, char *msg, int size) {
        ++headerHooks;
        if (qstrnicmp(msg, "subject:", 8) == 0)
            qstrncpy(msg + qstrlen(msg), "\r\nX-Mailer: test", size_t(size) - qstrlen(msg));
    };
    play(s, table, result, error, false);
    // The owner's events made the message once, whatever the number of transactions.
    const bool sentData = table.contains(C("DATA"));
    // Later transactions resend the message built the first time; the owner's events are not
    // called again.
    QCOMPARE(asked, sentData ? 3 : 0);
    QCOMPARE(headerHooks, sentData ? 6 : 0);
}

// ---------------------------------------------------------------------------------------------

void TestSmtp::recipientPauses_data()
{
    // count recipients are all accepted unless lostAfter or limit says otherwise.
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("lostAfter"); // the server hangs up after this many recipients; 0: never
    QTest::addColumn<int>("limit"); // the server's recipients per transaction; 0: no limit
    QTest::addColumn<QList<int>>("pausesAt");
    // A pause comes before the 1st, 101st and 201st recipient, so 101 recipients pause at 0 and
    // 100 traced RCPT lines.
    QTest::newRow("1 recipient") << 1 << 0 << 0 << QList<int>{0};
    QTest::newRow("100 recipients") << 100 << 0 << 0 << QList<int>{0};
    QTest::newRow("101 recipients") << 101 << 0 << 0 << QList<int>{0, 100};
    QTest::newRow("250 recipients") << 250 << 0 << 0 << QList<int>{0, 100, 200};
    // The server hangs up at the sixth recipient, long before the 101st, so only the first pause
    // happens.
    QTest::newRow("no pause once the connection is gone") << 250 << 5 << 0 << QList<int>{0};
    // Each recipient pauses at most once: the one offered again after a 452 does not.
    QTest::newRow("250 recipients, 100 a transaction") << 250 << 0 << 100
                                                      << QList<int>{0, 100, 201};
    // With 99 a transaction, the 100th recipient (index 99) gets the 452 and is offered again, so
    // the 101st is paused when 101 RCPT lines have been traced. Each later repeat shifts the next
    // count by one more, giving 202.
    QTest::newRow("250 recipients, 99 a transaction") << 250 << 0 << 99
                                                     << QList<int>{0, 101, 202};
}

void TestSmtp::recipientPauses()
{
    QFETCH(int, count);
    QFETCH(int, lostAfter);
    QFETCH(int, limit);
    QFETCH(QList<int>, pausesAt);

    Session s;
    QByteArrayList rcpts;
    for (int i = 0; i < count; ++i)
        rcpts << "r" + QByteArray::number(i) + "@x.test";
    s.client.setRcptName(rcpts);
    const QStringList mailFrom{C("MAIL FROM:<anna@example.test>"), S("250 ok")};
    const QStringList message =
        QStringList{C("DATA"), S("354 go ahead")} + standardHeader() + ending();
    // Builds the dialogue recipient by recipient, following the limit and the hang-up.
    QStringList table = greeting() + mailFrom;
    int inTransaction = 0;
    for (int i = 0; i < count; ++i) {
        // At lostAfter, the RCPT goes out and the server closes. Every recipient from there traces
        // "554 not connected", and so does one further step after them.
        if (lostAfter && i == lostAfter) {
            table << C("RCPT TO:<" + rcpts.at(i) + ">") << QStringLiteral("X: close");
            for (int j = i; j < count; ++j)
                table << T("< 554 not connected");
            table << T("< 554 not connected");
            break;
        }
        // Once limit recipients are in the transaction, the next one gets a 452. The message is
        // sent, a new MAIL FROM begins, and that same recipient is offered first in it.
        if (limit && inTransaction == limit) {
            table << C("RCPT TO:<" + rcpts.at(i) + ">") << S("452 4.5.3 too many recipients");
            table += message + mailFrom;
            inTransaction = 0;
        }
        table << C("RCPT TO:<" + rcpts.at(i) + ">") << S("250 ok");
        ++inTransaction;
    }
    // Only a connection that survives sends the last transaction's message.
    if (!lostAfter)
        table += message;

    // recordPause reads this session's trace through the global pointer while Mail runs.
    g_pauseTrace = &s.trace;
    g_pausesAt.clear();
    TCustomSmtpClient::RecipientPause = &recordPause;
    // Mail succeeds unless the connection is lost; a lost connection ends with "554 not connected"
    // and disconnected.
    play(s, table, lostAfter == 0, lostAfter ? QByteArray("554 not connected") : QByteArray(),
         lostAfter != 0);
    QCOMPARE(g_pausesAt, pausesAt);
}

void TestSmtp::realPauses()
{
    // The product's own pause: one blocking second before the 1st, 101st and 201st RCPT TO.
    TCustomSmtpClient::RecipientPause = &TCustomSmtpClient::blockingPause;
    // 250 accepted recipients and the real one-second pause: the test takes about three seconds.
    Session s;
    QByteArrayList rcpts;
    QStringList table = greeting() + QStringList{C("MAIL FROM:<anna@example.test>"), S("250 ok")};
    for (int i = 0; i < 250; ++i) {
        rcpts << "r" + QByteArray::number(i) + "@x.test";
        table << C("RCPT TO:<" + rcpts.last() + ">") << S("250 ok");
    }
    table += QStringList{C("DATA"), S("354 go ahead")} + standardHeader() + ending();
    s.client.setRcptName(rcpts);
    QElapsedTimer clock;
    clock.start();
    QList<qint64> stamps;
    // Stamps every trace line with the time since the start, at the moment it is reported.
    s.onTrace = [&](const QByteArray &) { stamps << clock.elapsed(); };
    play(s, table, true, QByteArray(), false);

    QList<int> slow;
    int rcpt = 0;
    // Starts at 1 because a gap needs the previous trace line.
    for (qsizetype i = 1; i < s.trace.size(); ++i) {
        if (!s.trace.at(i).startsWith("> RCPT TO:"))
            continue;
        // The time between a RCPT line and the line traced before it covers the pause before that
        // RCPT.
        const qint64 gap = stamps.at(i) - stamps.at(i - 1);
        // A gap of 950 ms or more counts as the pause. Any other gap must stay under 700 ms, so a
        // paused recipient cannot pass as unpaused.
        if (gap >= 950)
            slow << rcpt;
        else
            QVERIFY2(gap < 700, qPrintable(QStringLiteral("recipient %1 waited %2 ms").arg(rcpt).arg(gap)));
        ++rcpt;
    }
    QCOMPARE(rcpt, 250);
    // Recipients are counted from 0, so these are the 1st, 101st and 201st.
    QCOMPARE(slow, (QList<int>{0, 100, 200}));
}

// ---------------------------------------------------------------------------------------------

void TestSmtp::emailFiles_data()
{
    QTest::addColumn<QStringList>("lines");   // A and B are files, D a folder, M missing
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("missing");     // the name in the exception, empty: none
    // Lines that are empty or only blanks are skipped and do not stop the list.
    QTest::newRow("blank line between two files") << QStringList{"A", "", "  ", "B"}
        << QStringList{"A", "B"} << QString();
    // Whitespace and line ends around a name are trimmed before it is stored.
    QTest::newRow("trimmed") << QStringList{" \tA \r\n"} << QStringList{"A"} << QString();
    // The setter stops at the missing name and keeps the names stored before it, not the ones
    // after.
    QTest::newRow("missing file stops, earlier names stay") << QStringList{"A", "M", "B"}
        << QStringList{"A"} << QStringLiteral("M");
    // A folder exists on disk but fails the check, like a missing file.
    QTest::newRow("a folder is no file") << QStringList{"D"} << QStringList{}
        << QStringLiteral("D");
    QTest::newRow("empty") << QStringList{} << QStringList{} << QString();
}

void TestSmtp::emailFiles()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, stored);
    QFETCH(QString, missing);

    QTemporaryDir dir;
    // Maps a key such as "A" to a file named A.bin in the temporary folder.
    const auto path = [&](const QString &key) {
        return (dir.path() + QLatin1Char('/') + key + QStringLiteral(".bin")).toLatin1();
    };
    // A and B exist as empty files, D as a folder, and M never exists.
    for (const char *name : {"A", "B"}) {
        QFile f(QString::fromLatin1(path(QLatin1String(name))));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir().mkdir(QString::fromLatin1(path(QStringLiteral("D")))));

    QByteArrayList input;
    for (const QString &l : lines) {
        const QString key = l.trimmed();
        // Replaces only the key with the full path and keeps the surrounding whitespace and line
        // ends, so trimming is tested on real paths.
        input << (key.isEmpty() ? l.toLatin1() : l.toLatin1().replace(key.toLatin1(), path(key)));
    }
    QByteArrayList want;
    for (const QString &k : stored)
        want << path(k);

    TSmtpClient client;
    // A list set beforehand must be replaced, even when the new one raises partway.
    client.setEmailFiles({path(QStringLiteral("B"))}); // replaced by every write
    QCOMPARE(client.EmailFiles(), QByteArrayList{path(QStringLiteral("B"))});
    QString raised;
    try {
        client.setEmailFiles(input);
    } catch (const SmtpException &e) {
        raised = QString::fromLatin1(e.message());
    }
    // The exception names the full path of the first bad entry.
    QCOMPARE(raised, missing.isEmpty() ? QString() : QStringLiteral("File not found '%1'").arg(QString::fromLatin1(path(missing))));
    // After the throw, the stored list is exactly the names accepted before the bad one.
    QCOMPARE(client.EmailFiles(), want);
}

// ---------------------------------------------------------------------------------------------

void TestSmtp::mimeBodies_data()
{
    // sizes gives one attachment per entry; body is the text part's lines; fileName's %1 is the
    // index, and shown is how the quoted name must appear.
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<QByteArrayList>("body");
    QTest::addColumn<bool>("lowerCaseHeader");
    QTest::addColumn<QString>("fileName"); // %1: the file's index
    QTest::addColumn<QString>("shown");    // the quoted name in the part's header
    const QString plain = QStringLiteral("file %1.dat");
    const QString plainShown = QStringLiteral("\"file %1.dat\"");
    // An empty file gives one empty base64 line.
    QTest::newRow("0 bytes") << QList<int>{0} << QByteArrayList{"Hello."} << false << plain
                             << plainShown;
    // 45 bytes encode to exactly one 60-character line.
    QTest::newRow("45 bytes: one line of 60") << QList<int>{45} << QByteArrayList{"Hello."} << false
                                              << plain << plainShown;
    // 46 bytes give 60 characters and then 4 more ending "==".
    QTest::newRow("46 bytes: 60 and 4 with ==") << QList<int>{46} << QByteArrayList{"Hello."}
                                                << false << plain << plainShown;
    // A body line "." is dot-stuffed in the text part; three files give three parts.
    QTest::newRow("three files, dotted body") << QList<int>{46, 0, 200}
        << QByteArrayList{".", "second"} << false << plain << plainShown;
    QTest::newRow("no owner lines") << QList<int>{10} << QByteArrayList{} << false << plain
                                    << plainShown;
    // The hook rewrites Content-Type in lower case, yet the row expects the same multipart header
    // as the others.
    QTest::newRow("lower-case Content-Type from a header hook") << QList<int>{3}
        << QByteArrayList{"x"} << true << plain << plainShown;
    // CR and LF in a file name each become a blank inside the quoted name, as header values do.
    QTest::newRow("CR LF in a file name") << QList<int>{5} << QByteArrayList{"x"} << false
                                          << QStringLiteral("a%1\r\nBcc: eve@example.test\n.dat")
                                          << QStringLiteral("\"a%1  Bcc: eve@example.test .dat\"");
    // A quote would end the value and let the rest pass as a parameter of its own.
    QTest::newRow("quote and backslash in a file name") << QList<int>{5, 4} << QByteArrayList{"x"}
        << false << QStringLiteral("a%1\"; name=\"evil\\.exe")
        << QStringLiteral("\"a%1\\\"; name=\\\"evil\\\\.exe\"");
}

void TestSmtp::mimeBodies()
{
    QFETCH(QList<int>, sizes);
    QFETCH(QByteArrayList, body);
    QFETCH(bool, lowerCaseHeader);
    QFETCH(QString, fileName);
    QFETCH(QString, shown);

    QTemporaryDir dir;
    QByteArrayList names;
    QList<QByteArray> contents;
    // Writes each file with bytesOf content under the row's name, and records the names and
    // contents for the checks.
    for (int i = 0; i < sizes.size(); ++i) {
        const QByteArray bytes = bytesOf(sizes.at(i), i);
        const QString name = dir.path() + QLatin1Char('/') + fileName.arg(i);
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
        f.close();
        names << name.toLatin1();
        contents << bytes;
    }

    // The boundary carries the minute: should the minute turn during a run, run it again.
    for (int attempt = 0;; ++attempt) {
        // A fresh session each attempt, so the trace of a retried run starts empty.
        Session s;
        s.setBody(body);
        s.client.setEmailFiles(names);
        if (lowerCaseHeader)
            s.processHeader = [](QByteArrayList &lines) {
                for (QByteArray &l : lines)
                    if (l.startsWith("Content-Type:"))
                        l = "content-type: text/plain";
            };
        QByteArrayList offered;
        s.client.OnHeaderLine = [&](QObject *, char *msg, int) { offered << QByteArray(msg); };

        // The boundary depends on the current minute, so the expected table is built from the time
        // of this attempt.
        const QByteArray boundary = TSmtpClient::MakeBoundary(QDateTime::currentDateTime());
        QStringList table = greeting() + envelopeLines({"bob@example.test"});
        table << C("From: Anna <anna@example.test>") << C("To: list@example.test")
              << C("Subject: Hello") << C("Mime-Version: 1.0")
              << C("Content-Type: multipart/mixed;") << K("\tboundary=\"" + boundary + "\"")
              << C("Date: " + FixedDate) << C("");
        table << C("This is a multipart MIME message.") << C("") << C("--" + boundary)
              << C("Content-Type: text/plain; charset=\"iso-8859-1\"")
              << C("Content-Transfer-Encoding: 7bit") << C("");
        // The text part's lines, dot-stuffed as the client must send them.
        for (const QByteArray &l : body)
            table << C(l.startsWith('.') ? "." + l : l);
        for (int i = 0; i < sizes.size(); ++i) {
            // Only the file's own name appears in the part headers, never the folder path.
            const QByteArray quoted = shown.arg(i).toLatin1();
            // Each part opens with an empty line and the boundary, then its headers, with name and
            // filename on continuation lines.
            table << C("") << C("--" + boundary) << C("Content-Type: application/octet-stream;")
                  << C("\tname=" + quoted) << C("Content-Transfer-Encoding: base64")
                  << C("Content-Disposition: attachment;") << C("\tfilename=" + quoted) << C("");
            table += base64Lines(contents.at(i));
        }
        table << C("") << C("--" + boundary + "--");
        table += ending();

        ScriptedServer server(serverScript(table));
        s.client.setPort(server.portText());
        const bool result = s.client.Mail();
        server.waitForDone(5000);
        // Retries once, only when Mail failed and the minute changed during the run; any other
        // failure is reported below.
        if (!result && attempt == 0
            && TSmtpClient::MakeBoundary(QDateTime::currentDateTime()) != boundary)
            continue;
        QVERIFY2(server.failures().isEmpty(), qPrintable(server.failureText()));
        QVERIFY(result);
        QCOMPARE(joined(s.trace), joined(expectedTrace(table)));
        // The Content-Type was offered to OnHeaderLine as one buffer with its boundary
        // continuation after CR LF and a tab.
        QVERIFY(offered.contains("Content-Type: multipart/mixed;\r\n\tboundary=\"" + boundary + "\""));

        // Decode what went over the wire, part by part, and compare the bytes.
        const QByteArrayList wire = server.received().split('\n');
        // Decodes each base64 part from the raw bytes the server received, independent of the
        // trace.
        int part = 0;
        // Lines were split on LF, so each still ends in CR.
        for (qsizetype i = 0; i < wire.size(); ++i) {
            if (wire.at(i) != "Content-Transfer-Encoding: base64\r")
                continue;
            // After the encoding line come the disposition, its filename line and then the empty
            // line, three lines on.
            QCOMPARE(wire.at(i + 3), QByteArray("\r"));
            QByteArray encoded;
            qsizetype j = i + 4;
            // Collects encoded lines up to the next empty line, stripping each line's CR.
            for (; wire.at(j) != "\r"; ++j) {
                // A line may hold at most 60 characters, not counting its CR.
                QVERIFY(wire.at(j).size() - 1 <= 60);
                encoded += wire.at(j).chopped(1);
            }
            // For an empty file, the empty line right after the headers, which stands for the
            // content, ends the loop at once, so nothing is collected.
            if (contents.at(part).isEmpty())
                QCOMPARE(j, i + 4); // the part's content is one empty line
            // With AbortOnBase64DecodingErrors, bad input gives an empty optional, which the next
            // check rejects.
            const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
            QVERIFY(decoded);
            QCOMPARE(*decoded, contents.at(part));
            ++part;
        }
        QCOMPARE(part, sizes.size());
        break;
    }
}

// ---------------------------------------------------------------------------------------------

void TestSmtp::abandonedBody_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("first attachment became a folder") << QStringLiteral("folder0");
    QTest::newRow("second attachment became a folder") << QStringLiteral("folder1");
    QTest::newRow("OnGetData raises") << QStringLiteral("raise");
}

void TestSmtp::abandonedBody()
{
    QFETCH(QString, fault);

    // The boundary carries the minute: should the minute turn during a run, run it again.
    for (int attempt = 0;; ++attempt) {
        // A fresh folder each attempt, with two 10-byte files.
        QTemporaryDir dir;
        const QByteArray first = (dir.path() + QStringLiteral("/one.bin")).toLatin1();
        const QByteArray second = (dir.path() + QStringLiteral("/two.bin")).toLatin1();
        for (const QByteArray &name : {first, second}) {
            QFile f(QString::fromLatin1(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("0123456789");
        }
        // The attachment that becomes unreadable: the first for folder0, otherwise the second. The
        // raise row leaves both files intact.
        const QByteArray broken = fault == QLatin1String("folder0") ? first : second;

        Session s;
        s.client.setEmailFiles({first, second});
        // Named while it was a file; by the time of the send it cannot be read.
        if (fault.startsWith(QLatin1String("folder"))) {
            // Swapped after setEmailFiles accepted the name, so the failure appears only during
            // the send.
            QVERIFY(QFile::remove(QString::fromLatin1(broken)));
            QVERIFY(QDir().mkdir(QString::fromLatin1(broken)));
        }
        s.setBody({"line one", "line two"});
        // Line one is served normally; asking for line two raises.
        if (fault == QLatin1String("raise")) {
            auto inner = s.client.OnGetData;
            s.client.OnGetData = [inner](QObject *o, int n, char *l, int m, bool &more) {
                if (n == 2)
                    throw std::runtime_error("letter vanished");
                inner(o, n, l, m, more);
            };
        }

        // The boundary depends on the current minute, so the expected table is built from the time
        // of this attempt.
        const QByteArray boundary = TSmtpClient::MakeBoundary(QDateTime::currentDateTime());
        QStringList table = greeting() + envelopeLines({"bob@example.test"});
        table << C("From: Anna <anna@example.test>") << C("To: list@example.test")
              << C("Subject: Hello") << C("Mime-Version: 1.0")
              << C("Content-Type: multipart/mixed;") << K("\tboundary=\"" + boundary + "\"")
              << C("Date: " + FixedDate) << C("") << C("This is a multipart MIME message.")
              << C("") << C("--" + boundary)
              << C("Content-Type: text/plain; charset=\"iso-8859-1\"")
              << C("Content-Transfer-Encoding: 7bit") << C("") << C("line one");
        QByteArray reason;
        // The exception's text follows "Message not sent: "; nothing after line one goes out.
        if (fault == QLatin1String("raise")) {
            reason = "Message not sent: letter vanished";
        } else {
            table << C("line two");
            // With the second file broken, the first attachment goes out whole: 10 bytes give one
            // 16-character base64 line.
            if (fault == QLatin1String("folder1")) {
                table << C("") << C("--" + boundary)
                      << C("Content-Type: application/octet-stream;") << C("\tname=\"one.bin\"")
                      << C("Content-Transfer-Encoding: base64")
                      << C("Content-Disposition: attachment;") << C("\tfilename=\"one.bin\"")
                      << C("") << C(QByteArray("0123456789").toBase64());
            }
            // Opening the folder gives the same errorString the client is expected to quote.
            QFile probe(QString::fromLatin1(broken));
            QVERIFY(!probe.open(QIODevice::ReadOnly));
            reason = "Message not sent: Can't open attachment '" + broken + "': "
                + probe.errorString().toLatin1();
        }
        // No final ".": the server must drop the message instead of delivering a part of it.
        table << QStringLiteral("X: hold") << T(reason);

        ScriptedServer server(serverScript(table));
        s.client.setPort(server.portText());
        const bool result = s.client.Mail();
        // The true argument waits for the client to close the connection; the checks below need
        // that close.
        server.waitForDone(5000, true);
        // Retries once, only when the server saw something other than expected and the minute
        // changed during the run.
        if (attempt == 0 && !server.failures().isEmpty()
            && boundary != TSmtpClient::MakeBoundary(QDateTime::currentDateTime()))
            continue;
        // The client must close the connection itself after abandoning the body.
        QVERIFY2(server.clientClosed(), "the client kept the connection");
        QVERIFY2(server.failures().isEmpty(), qPrintable(server.failureText()));
        QVERIFY(!result);
        QCOMPARE(joined(s.trace), joined(expectedTrace(table)));
        QCOMPARE(s.client.ErrorMessage(), reason);
        QCOMPARE(s.client.State(), smtpDisconnected);
        // The end-of-data sequence never reached the server.
        QVERIFY(!server.received().contains("\r\n.\r\n"));
        break;
    }
}

QTEST_MAIN(TestSmtp)
#include "tst_smtp.moc"
