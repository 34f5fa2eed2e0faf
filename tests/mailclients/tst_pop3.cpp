/*
 * QtTest suite for the POP3 clients and, through them, TWSocket. Most tests drive a client against
 * a ScriptedServer built from a script of lines, where "S:" lines are sent by the server and "C:"
 * lines are the commands it expects. Others swap in a TMemoryTransport or a custom service lookup
 * through TWSocket's static hooks. Session ties one client to a TWait and records its trace,
 * message lines and begin/end counts. cleanup resets both hooks after each test, because they are
 * shared by every socket in the process.
 */
#include <memory>
#include <type_traits>

#include <QElapsedTimer>
#include <QHash>
#include <QTcpServer>
#include <QTimer>
#include <QTest>

#include "mailclients/pop3cli.h"
#include "platform/processmessages.h"
#include "platform/wait.h"
#include "platform/wsocket.h"
#include "tests/support/scriptedserver.h"
#include "tests/support/serviceroute.h"

namespace {

// Satisfied only by a client type with setPort and Port; static_asserts use it to show that the
// notifier client has neither.
template <class T>
concept HasPort = requires(T &c) {
    c.setPort(QByteArray());
    c.Port();
};

// The log-in every Session performs with the user joe and password s3cret; withLogin puts it
// before a test's own steps.
const QStringList kLogin = {"S: +OK ready", "C: USER joe", "S: +OK", "C: PASS s3cret", "S: +OK"};

QStringList withLogin(const QStringList &rest)
{
    return kLogin + rest;
}

// One client on one wait, traced, pointed at a scripted server.
template <class Client = TPop3Client>
struct Session {
    // Declared before client, so it is built first and destroyed after the client that points at
    // it.
    TWait wait;
    Client client;
    QByteArrayList trace;
    QByteArrayList lines;
    bool viewsMatch = true; // LastResponseView showed what LastResponse held
    int begins = 0;
    int ends = 0;

    explicit Session(const ScriptedServer *server = nullptr)
    {
        client.setWait(&wait);
        client.setHost("127.0.0.1");
        // Only TPop3Client takes a port. The notifier client reaches its server through the "pop3"
        // service name and a custom service lookup instead.
        if constexpr (std::is_same_v<Client, TPop3Client>) {
            if (server)
                client.setPort(server->portText());
        }
        client.setUserName("joe");
        client.setPassWord("s3cret");
        client.setTimeOut(5);
        client.OnDisplay = [this](QObject *, const QByteArray &msg) { trace << msg; };
        client.OnMessageBegin = [this](QObject *) { ++begins; };
        client.OnMessageEnd = [this](QObject *) { ++ends; };
        // Each message line is stored as a copy, and the view is compared with it, so a view that
        // stops matching its copy fails the test.
        client.OnMessageLine = [this](QObject *sender) {
            const auto *c = static_cast<Client *>(sender);
            lines << c->LastResponse();
            viewsMatch = viewsMatch && c->LastResponseView() == lines.last();
        };
    }

    // Time-outs in tenths of a second.
    void fastClock() { wait.setInterval(100); }
};

// On failure, prints the server's failureText, which lists what deviated from the script.
#define VERIFY_SERVER(server)                                                                      \
    QVERIFY2((server).failures().isEmpty(), qPrintable((server).failureText()))

} // namespace

class TstPop3 : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void statLogsInByItself();
    void statReplies_data();
    void statReplies();
    void connectFailures_data();
    void connectFailures();
    void refusedConnectionFailsEarly();
    void greetingFailures_data();
    void greetingFailures();
    void commandsInTheWrongState();
    void rejectedReplies_data();
    void rejectedReplies();
    void valuesAreTrimmed();
    void longReplyLines_data();
    void longReplyLines();
    void retrieval_data();
    void retrieval();
    void retrievalInAnyFragments();
    void lineLongerThanTheLimit();
    void brokenLongLine_data();
    void brokenLongLine();
    void timersRunBetweenBufferedLines();
    void disconnectionDuringRetr();
    void timeouts();
    void lateReplyEndsTheSession_data();
    void lateReplyEndsTheSession();
    void deleRsetQuit();
    void oneWaitForTwoClients();
    void notifierHasNoPortAndChecksOverflow();
};

// Runs after every test function, so one test's memory transport or service lookup never reaches
// the next.
void TstPop3::cleanup()
{
    TWSocket::setServiceLookup({});
    TWSocket::setTransportFactory({});
}

void TstPop3::statLogsInByItself()
{
    // Stat alone connects and logs in first, as the full trace shows.
    ScriptedServer server(withLogin({"C: STAT", "S: +OK 3 1200"}));
    Session s(&server);
    QVERIFY(s.client.Stat());
    QCOMPARE(s.client.ProtocolState(), pop3Transaction);
    QCOMPARE(s.client.MsgCount(), 3);
    QCOMPARE(s.client.MsgSize(), 1200);
    // The password goes to the server only; the trace masks it.
    QCOMPARE(s.trace, (QByteArrayList{"Connected with POP3 server", "< +OK ready", "> USER joe",
                                      "< +OK", "> PASS ****", "< +OK", "> STAT",
                                      "< +OK 3 1200"}));
    QVERIFY(server.waitForDone());
    VERIFY_SERVER(server);
    QVERIFY(s.client.MsgUidl().isEmpty());
}

void TstPop3::statReplies_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("size");

    QTest::newRow("count and size") << "+OK 3 1200" << true << 3 << 1200;
    QTest::newRow("blanks around") << "+OK \t 7   99 octets" << true << 7 << 99;
    QTest::newRow("text before") << "+OK mailbox has 2 45" << true << 2 << 45;
    // Both numbers are needed: with only one, Stat fails, yet ErrorMessage stays empty and the
    // state stays pop3Transaction, as statReplies checks.
    QTest::newRow("count only") << "+OK 3" << false << 0 << 0;
    QTest::newRow("count and blank") << "+OK 3   " << false << 0 << 0;
    QTest::newRow("no number") << "+OK" << false << 0 << 0;
    // A size that is not a number still succeeds, with size 0.
    QTest::newRow("size not a number") << "+OK 3 x" << true << 3 << 0;
    QTest::newRow("refused") << "-ERR locked 3 4" << false << 0 << 0;
    QTest::newRow("empty") << "" << false << 0 << 0;
    // The manager's reader wraps modulo 2^32 without an error.
    QTest::newRow("wraps") << "+OK 4294967297 2147483648" << true << 1 << int(0x80000000u);
}

void TstPop3::statReplies()
{
    QFETCH(QString, reply);
    QFETCH(bool, ok);
    QFETCH(int, count);
    QFETCH(int, size);
    ScriptedServer server(withLogin({"C: STAT", "S: " + reply}));
    Session s(&server);
    QCOMPARE(s.client.Stat(), ok);
    QCOMPARE(s.client.MsgCount(), count);
    QCOMPARE(s.client.MsgSize(), size);
    QCOMPARE(s.client.ProtocolState(), pop3Transaction);
    QVERIFY(s.client.ErrorMessage().isEmpty());
    VERIFY_SERVER(server);
}

void TstPop3::connectFailures_data()
{
    QTest::addColumn<bool>("withWait");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("port");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<bool>("shown");

    // "shown" tells whether the error also reaches OnDisplay: the missing wait and missing host
    // are traced, while the two socket exceptions are not.
    QTest::newRow("no wait") << false << QByteArray("127.0.0.1") << QByteArray("1")
                             << QByteArray("-ERR No wait object") << true;
    QTest::newRow("no host") << true << QByteArray() << QByteArray("1")
                             << QByteArray("-ERR No host specified") << true;
    QTest::newRow("bad host") << true << QByteArray("bad..host") << QByteArray("1")
                              << QByteArray("-ERR SetAddr: Cannot convert host address 'bad..host'")
                              << false;
    QTest::newRow("bad port") << true << QByteArray("127.0.0.1") << QByteArray("nosuchservice")
                              << QByteArray("-ERR Connect: Cannot convert port 'nosuchservice'")
                              << false;
}

void TstPop3::connectFailures()
{
    QFETCH(bool, withWait);
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, port);
    QFETCH(QByteArray, error);
    QFETCH(bool, shown);
    Session s;
    if (!withWait)
        s.client.setWait(nullptr);
    s.client.setHost(host);
    s.client.setPort(port);
    QVERIFY(!s.client.Connect());
    QCOMPARE(s.client.ErrorMessage(), error);
    QCOMPARE(s.trace, shown ? QByteArrayList{error} : QByteArrayList{});
    QCOMPARE(s.client.ProtocolState(), pop3Disconnected);
    // A log-in on top of it fails the same way.
    QVERIFY(!s.client.Stat());
    QCOMPARE(s.client.ErrorMessage(), error);
}

void TstPop3::refusedConnectionFailsEarly()
{
    // The probe binds a free port and releases it at the end of the block, so nothing listens
    // there and the connection is refused.
    quint16 freePort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        freePort = probe.serverPort();
    }
    Session s;
    s.client.setPort(QByteArray::number(freePort));
    s.client.setTimeOut(10);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!s.client.Connect());
    // A refusal must end the attempt well before the 10-second time-out runs out.
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(s.client.ErrorMessage(), QByteArray("-ERR Can't connect to host '127.0.0.1'"));
    QCOMPARE(s.trace, QByteArrayList{"-ERR Can't connect to host '127.0.0.1'"});
}

void TstPop3::greetingFailures_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("error");

    QTest::newRow("refused") << QStringList{"S: -ERR too busy"} << QByteArray("-ERR too busy")
                             << QByteArray("-ERR too busy");
    QTest::newRow("empty line") << QStringList{"S: "} << QByteArray() << QByteArray();
    QTest::newRow("closed at once") << QStringList{"X: close"} << QByteArray() << QByteArray();
    QTest::newRow("silent") << QStringList{"X: hold"} << QByteArray()
                            << QByteArray("-ERR Receive Timeout");
}

void TstPop3::greetingFailures()
{
    QFETCH(QStringList, script);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, error);
    ScriptedServer server(script);
    Session s(&server);
    s.fastClock();
    s.client.setTimeOut(3);
    QVERIFY(!s.client.Connect());
    QCOMPARE(s.client.ErrorMessage(), error);
    QCOMPARE(s.client.ProtocolState(), pop3Disconnected);
    QCOMPARE(s.client.socket()->State(), wsClosed);
    QCOMPARE(s.trace.value(0), QByteArray("Connected with POP3 server"));
    QCOMPARE(s.trace.value(1), "< " + reply);
    // The trace is the connect line and the reply, plus an error line when the error differs from
    // the reply. For "silent", "" is not "-ERR Receive Timeout", giving 3 entries; for "empty
    // line", both are empty, giving 2.
    QCOMPARE(s.trace.size(), error == reply ? 2 : 3);
    VERIFY_SERVER(server);
}

void TstPop3::commandsInTheWrongState()
{
    ScriptedServer server(withLogin({"C: STAT", "S: +OK 0 0"}));
    Session s(&server);
    QVERIFY(s.client.Stat());
    // Cleared so that only the two state errors are compared.
    s.trace.clear();
    QVERIFY(!s.client.User());
    QCOMPARE(s.client.ErrorMessage(), QByteArray("-ERR USER command invalid now"));
    QVERIFY(!s.client.Pass());
    QCOMPARE(s.client.ErrorMessage(), QByteArray("-ERR PASS command invalid now"));
    QCOMPARE(s.trace, (QByteArrayList{"-ERR USER command invalid now",
                                      "-ERR PASS command invalid now"}));
    // Nothing went to the server: it saw the log-in and STAT only.
    QVERIFY(server.waitForDone());
    VERIFY_SERVER(server);
    QCOMPARE(s.client.ProtocolState(), pop3Transaction);
}

void TstPop3::rejectedReplies_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<int>("state");

    // A refusal at each log-in step leaves the state at the step that failed.
    QTest::newRow("user") << QStringList{"S: +OK", "C: USER joe", "S: -ERR who?"}
                          << int(pop3WaitingUser);
    QTest::newRow("pass") << QStringList{"S: +OK", "C: USER joe", "S: +OK", "C: PASS s3cret",
                                         "S: -ERR [AUTH] wrong"}
                          << int(pop3WaitingPass);
    QTest::newRow("stat") << withLogin({"C: STAT", "S: -ERR later"}) << int(pop3Transaction);
}

// A refusal fails the step and leaves ErrorMessage as it was; the caller reads LastResponse.
void TstPop3::rejectedReplies()
{
    QFETCH(QStringList, script);
    QFETCH(int, state);
    ScriptedServer server(script);
    Session s(&server);
    QVERIFY(!s.client.Stat());
    QCOMPARE(int(s.client.ProtocolState()), state);
    QVERIFY(s.client.ErrorMessage().isEmpty());
    QVERIFY(s.client.LastResponse().startsWith("-ERR"));
    VERIFY_SERVER(server);
}

void TstPop3::valuesAreTrimmed()
{
    // The expected commands show how the values are cleaned. The ends are trimmed, each CR and LF
    // inside becomes a space ("joe\r\nsmith" gives "joe  smith"), and the password's trailing \x01
    // is gone.
    ScriptedServer server({"S: +OK", "C: USER joe  smith", "S: +OK", "C: PASS pa ss", "S: +OK"});
    Session s(&server);
    // Line breaks inside a value never make a command of their own.
    s.client.setUserName(" \tjoe\r\nsmith \r\n");
    s.client.setPassWord("  pa\nss\x01");
    // Pass alone runs the connect and USER first.
    QVERIFY(s.client.Pass());
    QCOMPARE(s.trace.value(2), QByteArray("> USER joe  smith"));
    QCOMPARE(s.trace.value(4), QByteArray("> PASS ****"));
    VERIFY_SERVER(server);
}

void TstPop3::longReplyLines_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<int>("tracedReply"); // trace index of the long reply
    QTest::addColumn<QByteArray>("longReply");
    QTest::addColumn<QByteArrayList>("lines");

    const QString x300(300, QLatin1Char('x'));
    // This is the first 254 characters of "+OK " plus 300 x: 4 + 250.
    const QByteArray cutGreeting = "+OK " + QByteArray(250, 'x');
    QTest::newRow("greeting of 304 characters")
        << QStringList{"S: +OK " + x300, "C: USER joe", "S: +OK", "C: PASS s3cret", "S: +OK",
                       "C: STAT", "S: +OK 1 10"}
        << 1 << cutGreeting << QByteArrayList{};
    // Three pieces: everything after the first 254 characters goes.
    QTest::newRow("USER reply of 700 characters")
        << QStringList{"S: +OK", "C: USER joe", "S: +OK " + x300 + x300 + QString(96, 'y'),
                       "C: PASS s3cret", "S: +OK", "C: STAT", "S: +OK 1 10"}
        << 3 << cutGreeting << QByteArrayList{};
    // A message line of the same length arrives whole.
    QTest::newRow("RETR reply then a long message line")
        << withLogin({"C: STAT", "S: +OK 1 10", "C: RETR 1", "S: +OK " + x300,
                      "S: " + x300, "S: ."})
        << 9 << cutGreeting << QByteArrayList{QByteArray(300, 'x')};
}

// The rest of a cut reply line never passes for the reply to the next command.
void TstPop3::longReplyLines()
{
    QFETCH(QStringList, script);
    QFETCH(int, tracedReply);
    QFETCH(QByteArray, longReply);
    QFETCH(QByteArrayList, lines);
    ScriptedServer server(script);
    Session s(&server);
    QVERIFY(s.client.Stat());
    QCOMPARE(s.client.MsgCount(), 1);
    QCOMPARE(s.client.MsgSize(), 10);
    if (!lines.isEmpty()) {
        s.client.setMsgNum(1);
        QVERIFY(s.client.Retr());
        QCOMPARE(s.lines, lines);
    }
    QCOMPARE(s.trace.value(tracedReply), "< " + longReply);
    QVERIFY(server.waitForDone());
    VERIFY_SERVER(server);
}

void TstPop3::retrieval_data()
{
    QTest::addColumn<QStringList>("body");
    QTest::addColumn<QByteArrayList>("lines");

    const QString x254(254, QLatin1Char('x'));
    const QByteArray b254(254, 'x');
    // Only a leading dot is removed, and only when another follows: ".." gives ".", "...x" gives
    // "..x", ".y" stays. An empty line stays, and a lone "." ends the message.
    QTest::newRow("dot-stuffing") << QStringList{"S: a", "S: ..", "S: ...x", "S: .y", "S: ", "S: ."}
                                  << QByteArrayList{"a", ".", "..x", ".y", ""};
    QTest::newRow("empty message") << QStringList{"S: ."} << QByteArrayList{};
    QTest::newRow("254 is one line") << QStringList{"S: " + x254, "S: ."} << QByteArrayList{b254};
    // Longer lines come whole however many pieces the socket reads them in.
    QTest::newRow("255 is one line") << QStringList{"S: " + x254 + "t", "S: ."}
                                     << QByteArrayList{b254 + "t"};
    // 20 characters of tag, 283 h and 4 of "</p>" make 307 bytes.
    const QString html = QStringLiteral("<p style=\"margin:0\">") + QString(283, QLatin1Char('h'))
                         + QStringLiteral("</p>");
    QTest::newRow("307-byte line")
        << QStringList{"S: " + html, "S: next", "S: ."}
        << QByteArrayList{html.toLatin1(), "next"};
    QTest::newRow("1000-byte line") << QStringList{"S: " + QString(1000, QLatin1Char('k')), "S: ."}
                                    << QByteArrayList{QByteArray(1000, 'k')};
    // A "." where the socket cuts is content, not the end of the message.
    QTest::newRow("dot at the cut") << QStringList{"S: " + x254 + ".", "S: more", "S: ."}
                                    << QByteArrayList{b254 + ".", "more"};
    // Only a real line start is unstuffed, however the line is cut.
    QTest::newRow("two dots at the cut") << QStringList{"S: " + x254 + "..", "S: ..", "S: ."}
                                         << QByteArrayList{b254 + "..", "."};
    // Only the leading ".." is unstuffed; the ".." at the end is content.
    QTest::newRow("stuffed long line") << QStringList{"S: .." + x254 + "..", "S: ."}
                                       << QByteArrayList{"." + b254 + ".."};
    // Bytes above 0x7F arrive unchanged.
    QTest::newRow("8-bit") << QStringList{"S: caf\\xe9 \\x80\\xff", "S: ."}
                           << QByteArrayList{"caf\xe9 \x80\xff"};
}

void TstPop3::retrieval()
{
    QFETCH(QStringList, body);
    QFETCH(QByteArrayList, lines);
    // The script expects "RETR 2", so MsgNum 2 must be the number sent.
    ScriptedServer server(withLogin(QStringList{"C: RETR 2", "S: +OK message follows"} + body));
    Session s(&server);
    s.client.setMsgNum(2);
    QVERIFY(s.client.Retr());
    QCOMPARE(s.lines, lines);
    QVERIFY(s.viewsMatch);
    QCOMPARE(s.begins, 1);
    QCOMPARE(s.ends, 1);
    QVERIFY(s.client.LastResponse().isEmpty());
    // The message's lines are not traced.
    QCOMPARE(s.trace.last(), QByteArray("< +OK message follows"));
    QCOMPARE(s.client.ProtocolState(), pop3Transaction);
    VERIFY_SERVER(server);
}

// The same session fed with no TCP in every kind of fragment gives the same lines.
void TstPop3::retrievalInAnyFragments()
{
    // Four replies for the greeting, USER, PASS and RETR; the message follows.
    QByteArray stream = "+OK hi\r\n+OK\r\n+OK\r\n+OK\r\n";
    // The socket reads the long lines in pieces of 254 that begin with ".", "." alone and
    // "..": none of them is a line start.
    const QByteArray stuffed = ".." + QByteArray(252, 'b') + "." + QByteArray(253, 'c') + "..";
    stream += QByteArray(254, 'a') + "..\r\n..\r\n" + QByteArray(254, 'd') + ".\r\n" + stuffed
              + "\r\n.\r\n";
    const QByteArrayList expected{QByteArray(254, 'a') + "..", ".", QByteArray(254, 'd') + ".",
                                  stuffed.mid(1)};
    // Each split is handed to TMemoryTransport; the same lines must come out for every one,
    // including the empty split.
    for (const std::vector<int> &split :
         std::vector<std::vector<int>>{{1}, {2}, {3, 1}, {253, 3, 1}, {9, 254, 2}, {255, 1}, {}}) {
        TMemoryTransport *transport = nullptr;
        // The socket owns the transport; the captured raw pointer is kept only to read what was
        // written.
        TWSocket::setTransportFactory([&] {
            auto t = std::make_unique<TMemoryTransport>(stream, split, true);
            transport = t.get();
            return t;
        });
        Session s;
        s.client.setPort("1");
        s.client.setMsgNum(1);
        QVERIFY(s.client.Retr());
        QCOMPARE(s.lines, expected);
        QVERIFY(s.viewsMatch);
        // RETR ends the exchange: no QUIT is written.
        QCOMPARE(transport->written(), QByteArray("USER joe\r\nPASS s3cret\r\nRETR 1\r\n"));
    }
}

// A line without end costs at most MessageLineLimit: what is past it follows as a line of its
// own, which is neither the end mark nor unstuffed.
void TstPop3::lineLongerThanTheLimit()
{
    constexpr qsizetype limit = TCustomPop3Client::MessageLineLimit;
    const QByteArray atLimit(limit, 'y');
    const QByteArray past = QByteArray(limit, 'x') + ".";
    // past is delivered as its first limit bytes, then "." as a line of its own that does not end
    // the message. Then ".." unstuffs to ".", and the final "." ends it, giving 4 lines.
    const QByteArray stream = "+OK hi\r\n+OK\r\n+OK\r\n+OK\r\n" + atLimit + "\r\n" + past
                              + "\r\n..\r\n.\r\n";
    TWSocket::setTransportFactory(
        [&] { return std::make_unique<TMemoryTransport>(stream, std::vector<int>{}, true); });
    Session s;
    s.client.setPort("1");
    s.client.setMsgNum(1);
    QVERIFY(s.client.Retr());
    QCOMPARE(s.lines.size(), 4);
    QVERIFY(s.lines[0] == atLimit);
    QVERIFY(s.lines[1] == past.left(limit));
    QCOMPARE(s.lines[2], QByteArray("."));
    QCOMPARE(s.lines[3], QByteArray("."));
}

void TstPop3::brokenLongLine_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<QByteArray>("error");
    QTest::newRow("connection closed") << "X: close" << QByteArray("-ERR Disconneced unexpectedly");
    QTest::newRow("silence") << "X: hold" << QByteArray("-ERR Receive Timeout");
}

// A long line that the connection's end or a time-out breaks off is kept as far as the socket
// read it: its whole pieces, as one line.
void TstPop3::brokenLongLine()
{
    QFETCH(QString, end);
    QFETCH(QByteArray, error);
    ScriptedServer server(
        withLogin({"C: RETR 1", "S: +OK", "S: first", "R: " + QString(600, QLatin1Char('z')), end}));
    Session s(&server);
    s.fastClock();
    s.client.setTimeOut(2);
    s.client.setMsgNum(1);
    QVERIFY(!s.client.Retr());
    // 508 is two whole socket pieces of 254. The last 92 of the 600 bytes, shorter than a piece
    // and without an LF, are not delivered.
    QCOMPARE(s.lines, (QByteArrayList{"first", QByteArray(508, 'z')}));
    QCOMPARE(s.client.ErrorMessage(), error);
    QCOMPARE(s.ends, 1);
    QCOMPARE(s.client.ProtocolState(), pop3Disconnected);
}

// Lines that are all here already need no wait, yet a slow line handler does not hold up the
// owner's timers: they run before the next line.
void TstPop3::timersRunBetweenBufferedLines()
{
    // The whole session is available at once, so no line needs a wait.
    const QByteArray stream = "+OK hi\r\n+OK\r\n+OK\r\n+OK\r\none\r\ntwo\r\nthree\r\n.\r\n";
    TWSocket::setTransportFactory(
        [&] { return std::make_unique<TMemoryTransport>(stream, std::vector<int>{}, true); });
    Session s;
    s.client.setPort("1");
    s.client.setMsgNum(1);
    bool fired = false;
    QList<bool> firedAt;
    // The first call schedules a zero-time timer on the wait and then busy-waits past two
    // DefaultIntervals. {false, true, true} shows the timer ran before the second line was handed
    // over.
    s.client.OnMessageLine = [&](QObject *) {
        firedAt << fired;
        if (firedAt.size() == 1) {
            QTimer::singleShot(0, &s.wait, [&] { fired = true; });
            QElapsedTimer busy; // a handler that takes its time
            busy.start();
            while (busy.elapsed() <= 2 * TMessagePump::DefaultInterval) {
            }
        }
    };
    QVERIFY(s.client.Retr());
    QCOMPARE(firedAt, (QList<bool>{false, true, true}));
}

void TstPop3::disconnectionDuringRetr()
{
    ScriptedServer server(withLogin({"C: RETR 1", "S: +OK", "S: first", "S: second", "X: close"}));
    Session s(&server);
    s.client.setMsgNum(1);
    QVERIFY(!s.client.Retr());
    QCOMPARE(s.lines, (QByteArrayList{"first", "second"}));
    QCOMPARE(s.begins, 1);
    QCOMPARE(s.ends, 1);
    QCOMPARE(s.client.ErrorMessage(), QByteArray("-ERR Disconneced unexpectedly"));
    QCOMPARE(s.trace.last(), QByteArray("-ERR Disconneced unexpectedly"));
    QCOMPARE(s.client.ProtocolState(), pop3Disconnected);
    // The next operation starts a new connection.
    QVERIFY(s.client.Quit());
}

// Silence in the middle of a message: the lines so far are the message's, and the session
// ends there.
void TstPop3::timeouts()
{
    ScriptedServer server(withLogin({"C: RETR 1", "S: +OK", "S: one", "X: hold"}));
    Session t(&server);
    t.fastClock();
    t.client.setTimeOut(2);
    t.client.setMsgNum(1);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!t.client.Retr());
    // With fastClock, a time-out of 2 is 200 ms, so 3 s is a loose bound.
    QVERIFY(clock.elapsed() < 3000);
    QCOMPARE(t.lines, QByteArrayList{"one"});
    QCOMPARE(t.client.ErrorMessage(), QByteArray("-ERR Receive Timeout"));
    QCOMPARE(t.trace.last(), QByteArray("-ERR Receive Timeout"));
    QCOMPARE(t.ends, 1);
    QCOMPARE(t.client.ProtocolState(), pop3Disconnected);
    QCOMPARE(t.client.socket()->State(), wsClosed);
    QVERIFY(server.waitForDone(5000, true));
    VERIFY_SERVER(server);
}

void TstPop3::lateReplyEndsTheSession_data()
{
    QTest::addColumn<QStringList>("script");    // the first session; the late answer after W
    QTest::addColumn<QString>("operation");     // what meets the late answer
    QTest::addColumn<QByteArrayList>("lines");  // of the message before the late one

    const QString late = QStringLiteral("W: 1500");
    QTest::newRow("greeting") << QStringList{late, "S: +OK late"} << "Connect"
                              << QByteArrayList{};
    QTest::newRow("USER") << QStringList{"S: +OK ready", "C: USER joe", late, "S: +OK late"}
                          << "User" << QByteArrayList{};
    QTest::newRow("PASS") << QStringList{"S: +OK ready", "C: USER joe", "S: +OK",
                                         "C: PASS s3cret", late, "S: +OK late"}
                          << "Pass" << QByteArrayList{};
    QTest::newRow("STAT") << withLogin({"C: STAT", late, "S: +OK 3 120"}) << "Stat"
                          << QByteArrayList{};
    QTest::newRow("RETR reply")
        << withLogin({"C: RETR 1", late, "S: +OK 39 octets", "S: body of message ONE", "S: ."})
        << "Retr" << QByteArrayList{};
    QTest::newRow("message line")
        << withLogin({"C: RETR 1", "S: +OK", "S: first", late, "S: late line", "S: ."})
        << "Retr" << QByteArrayList{"first"};
    QTest::newRow("DELE") << withLogin({"C: DELE 1", late, "S: +OK deleted"}) << "Dele"
                          << QByteArrayList{};
    QTest::newRow("QUIT") << withLogin({"C: STAT", "S: +OK 1 5", "C: QUIT", late, "S: +OK bye"})
                          << "Quit" << QByteArrayList{};
}

// A reply (or a message line) that comes after its time ran out ends the session with the
// step's error: it never passes for the reply to the next command, and the next session
// starts with the time-out cleared.
void TstPop3::lateReplyEndsTheSession()
{
    QFETCH(QStringList, script);
    QFETCH(QString, operation);
    QFETCH(QByteArrayList, lines);
    ScriptedServer first(script);
    ScriptedServer second(withLogin({"C: RETR 1", "S: +OK 7 octets", "S: fresh", "S: .",
                                     "C: QUIT", "S: +OK"}));
    // Both sessions use the service name "pop3". The route sends one connection to each server,
    // and connections() confirms there were 2.
    const ServiceRoute route("pop3", {&first, &second});
    Session s;
    s.client.setPort("pop3");
    s.client.setTimeOut(1);
    s.client.setMsgNum(1);
    // In the QUIT row, Stat logs in first so QUIT has a session to end; that is why MsgCount is 1
    // there.
    if (operation == QLatin1String("Quit"))
        QVERIFY(s.client.Stat());
    // Member pointers of the shared base class, so each row can name the operation that meets the
    // late reply.
    const QHash<QString, bool (TCustomPop3Client::*)()> operations{
        {"Connect", &TCustomPop3Client::Connect}, {"User", &TCustomPop3Client::User},
        {"Pass", &TCustomPop3Client::Pass},       {"Stat", &TCustomPop3Client::Stat},
        {"Retr", &TCustomPop3Client::Retr},       {"Dele", &TCustomPop3Client::Dele},
        {"Quit", &TCustomPop3Client::Quit}};
    QVERIFY(!(s.client.*operations.value(operation))());
    QCOMPARE(s.client.ErrorMessage(), QByteArray("-ERR Receive Timeout"));
    QCOMPARE(s.trace.last(), QByteArray("-ERR Receive Timeout"));
    QCOMPARE(s.client.ProtocolState(), pop3Disconnected);
    QCOMPARE(s.client.socket()->State(), wsClosed);
    QCOMPARE(s.client.MsgCount(), operation == QLatin1String("Quit") ? 1 : 0);
    QCOMPARE(s.lines, lines);
    // Only the "message line" row began a message, so begins and ends match the number of lines
    // before the late one.
    QCOMPARE(s.begins, lines.size());
    QCOMPARE(s.ends, lines.size());
    QVERIFY(first.waitForDone(5000, true));
    VERIFY_SERVER(first);

    // The next operation logs in anew and reads its own replies only.
    s.lines.clear();
    s.trace.clear();
    QVERIFY(s.client.Retr());
    QCOMPARE(s.lines, QByteArrayList{"fresh"});
    QVERIFY(s.client.ErrorMessage().isEmpty());
    // Index 1 is the greeting of the second server, so the second session logged in anew.
    QCOMPARE(s.trace.value(1), QByteArray("< +OK ready"));
    QCOMPARE(s.trace.last(), QByteArray("< +OK 7 octets"));
    QVERIFY(s.client.Quit());
    QVERIFY(second.waitForDone(5000, true));
    VERIFY_SERVER(second);
    QCOMPARE(route.connections(), 2);
}

void TstPop3::deleRsetQuit()
{
    ScriptedServer server(withLogin({"C: DELE 7", "S: +OK marked", "C: RSET", "S: +OK",
                                     "C: DELE 8", "S: -ERR no such message", "C: QUIT",
                                     "S: -ERR bye anyway"}));
    Session s(&server);
    // Quit with no connection succeeds and traces nothing.
    QVERIFY(s.client.Quit()); // not connected: nothing to do
    QVERIFY(s.trace.isEmpty());
    s.client.setMsgNum(7);
    QVERIFY(s.client.Dele());
    QVERIFY(s.client.Rset());
    s.client.setMsgNum(8);
    QVERIFY(!s.client.Dele());
    // A refused QUIT returns false, yet the session still ends.
    QVERIFY(!s.client.Quit());
    QCOMPARE(s.client.ProtocolState(), pop3Disconnected);
    QCOMPARE(s.client.socket()->State(), wsClosed);
    QVERIFY(server.waitForDone(5000, true));
    VERIFY_SERVER(server);
}

// The manager's two clients share one wait: a time-out is reported to the client whose
// Connect ran last, whichever client was waiting. Each client still knows its own reads.
void TstPop3::oneWaitForTwoClients()
{
    ScriptedServer serverA(withLogin({"C: STAT", "X: hold"}));
    ScriptedServer serverB(withLogin({"C: RETR 1", "S: +OK", "S: fine", "S: ."}));
    Session a(&serverA);
    Session b(&serverB);
    a.fastClock();
    // b shares a's wait, including its fast clock.
    b.client.setWait(&a.wait);
    a.client.setTimeOut(2);
    QVERIFY(a.client.Connect());
    QVERIFY(b.client.Connect());
    // The time-out receiver follows the client whose Connect ran last.
    QCOMPARE(a.wait.timeoutReceiver(), &b.client);
    // Connect again (already connected) takes the wait back.
    QVERIFY(a.client.Connect());
    QCOMPARE(a.wait.timeoutReceiver(), &a.client);
    QVERIFY(b.client.Connect()); // the wait now reports to b
    QCOMPARE(a.wait.timeoutReceiver(), &b.client);
    // serverA holds after STAT, so a's Stat times out.
    QVERIFY(!a.client.Stat());
    QCOMPARE(a.client.ErrorMessage(), QByteArray("-ERR Receive Timeout"));
    QCOMPARE(a.client.ProtocolState(), pop3Disconnected);
    // b was told of a's time-out; its own retrieval comes whole.
    b.client.setMsgNum(1);
    QVERIFY(b.client.Retr());
    QCOMPARE(b.lines, QByteArrayList{"fine"});
    QCOMPARE(b.client.ProtocolState(), pop3Transaction);
    VERIFY_SERVER(serverB);
}

void TstPop3::notifierHasNoPortAndChecksOverflow()
{
    static_assert(HasPort<TPop3Client>);
    static_assert(!HasPort<TNotifierPop3Client>);

    struct Row {
        const char *reply;
        bool overflow;
        int count;
        int size;
    };
    // The maximum int fits. A count of 2147483648 or a size of 99999999999 raises EIntOverflow
    // instead of wrapping, unlike the statReplies "wraps" row.
    for (const Row &row : {Row{"+OK 2147483647 2147483647", false, 2147483647, 2147483647},
                           Row{"+OK 2147483648 1", true, 0, 0},
                           Row{"+OK 1 99999999999", true, 0, 0}}) {
        ScriptedServer server(withLogin({"C: STAT", QStringLiteral("S: ") + row.reply}));
        QByteArray asked;
        // Records the service name the notifier asks for and routes it to this row's server.
        TWSocket::setServiceLookup([&](const QByteArray &name) {
            asked = name;
            return int(server.port());
        });
        Session<TNotifierPop3Client> s;
        bool raised = false;
        bool ok = false;
        try {
            ok = s.client.Stat();
        } catch (const EIntOverflow &e) {
            raised = true;
            QCOMPARE(e.message(), QByteArray("Integer overflow"));
        }
        QCOMPARE(asked, QByteArray("pop3"));
        QCOMPARE(raised, row.overflow);
        QCOMPARE(ok, !row.overflow);
        if (!row.overflow) {
            QCOMPARE(s.client.MsgCount(), row.count);
            QCOMPARE(s.client.MsgSize(), row.size);
        }
        VERIFY_SERVER(server);
    }
}

QTEST_MAIN(TstPop3)
#include "tst_pop3.moc"
