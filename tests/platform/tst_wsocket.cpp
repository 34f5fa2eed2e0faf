#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTest>

#include "platform/wait.h"
#include "platform/wsocket.h"
#include "tests/support/scriptedserver.h"

namespace {

// Reads every line the socket delivers until the stream ends, with the cut count.
QByteArrayList readAllLines(TWSocket &socket, int *cuts)
{
    QByteArrayList lines;
    socket.OnLineTooLong = [cuts] { ++*cuts; };
    QByteArray line;
    while (socket.ReadLine(2, line))
        lines << line;
    return lines;
}

// Connects the socket to a transport that plays the stream in the given pieces.
bool connectToMemory(TWSocket &socket, TWait &wait, const QByteArray &stream,
                     const std::vector<int> &split)
{
    TWSocket::setTransportFactory(
        [stream, split] { return std::make_unique<TMemoryTransport>(stream, split); });
    socket.setWaitCtrl(&wait);
    socket.setAddr("127.0.0.1");
    socket.setPort("1");
    socket.Connect();
    return socket.WaitForConnected(2);
}

// Connects the socket to the scripted server on 127.0.0.1.
bool connectToServer(TWSocket &socket, TWait &wait, const ScriptedServer &server)
{
    socket.setWaitCtrl(&wait);
    socket.setAddr("127.0.0.1");
    socket.setPort(server.portText());
    socket.Connect();
    return socket.WaitForConnected(5);
}

} // namespace

class TstWSocket : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void badAddressRaises();
    void portsAndServiceLookup();
    void refusedConnectEndsEarly();
    void waitWithoutWaitControlFails();
    void linesAndTheCut_data();
    void linesAndTheCut();
    void viewsStayWhileBytesArrive();
    void sendsAndClosesOnce();
    void bytesLeaveInOrderPastAFullNetwork();
    void linesBeforeCloseStillArrive();
    void aLongStreamBeforeCloseArrivesWhole();
    void closeInsideANestedReadEndsTheOuterWait();
    void aReplyLineThatNeverEndsTimesOut();
};

void TstWSocket::cleanup()
{
    TWSocket::setServiceLookup({});
    TWSocket::setTransportFactory({});
}

void TstWSocket::badAddressRaises()
{
    TWSocket socket;
    try {
        socket.setAddr("bad..host");
        QFAIL("no exception");
    } catch (const ESocketException &e) {
        QCOMPARE(e.message(), QByteArray("SetAddr: Cannot convert host address 'bad..host'"));
    }
    socket.setAddr("127.0.0.1");
    QCOMPARE(socket.Addr(), QByteArray("127.0.0.1"));
    socket.setAddr("localhost");
}

void TstWSocket::portsAndServiceLookup()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    TWait wait;
    TWSocket socket;
    socket.setWaitCtrl(&wait);
    socket.setAddr("127.0.0.1");

    // A fixed service name reaches the test's server through the seam.
    QByteArray asked;
    TWSocket::setServiceLookup([&](const QByteArray &name) {
        asked = name;
        return name == "pop3" ? int(server.serverPort()) : -1;
    });
    socket.setPort("pop3");
    socket.Connect();
    QVERIFY(socket.WaitForConnected(5));
    QCOMPARE(asked, QByteArray("pop3"));
    QCOMPARE(socket.State(), wsConnected);
    socket.Close();
    QCOMPARE(socket.State(), wsClosed);

    // A number is taken as it stands, without a lookup.
    asked.clear();
    socket.setPort(QByteArray::number(server.serverPort()));
    socket.Connect();
    QVERIFY(socket.WaitForConnected(5));
    QVERIFY(asked.isEmpty());
    socket.Close();

    for (const QByteArray &bad : {QByteArray("nosuchservice"), QByteArray("70000"), QByteArray()}) {
        socket.setPort(bad);
        try {
            socket.Connect();
            QFAIL("no exception");
        } catch (const ESocketException &e) {
            QCOMPARE(e.message(), "Connect: Cannot convert port '" + bad + "'");
        }
    }
}

void TstWSocket::refusedConnectEndsEarly()
{
    quint16 freePort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        freePort = probe.serverPort();
    }
    TWait wait;
    TWSocket socket;
    int closes = 0;
    socket.OnSessionClosed = [&] { ++closes; };
    socket.setWaitCtrl(&wait);
    socket.setAddr("127.0.0.1");
    socket.setPort(QByteArray::number(freePort));
    QElapsedTimer clock;
    clock.start();
    socket.Connect();
    QVERIFY(!socket.WaitForConnected(10));
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(closes, 1);
    socket.Close();
    QCOMPARE(closes, 1);
}

void TstWSocket::waitWithoutWaitControlFails()
{
    ScriptedServer server({"X: hold"});
    TWSocket socket;
    socket.setAddr("127.0.0.1");
    socket.setPort(server.portText());
    socket.Connect();
    try {
        socket.WaitForConnected(1);
        QFAIL("no exception");
    } catch (const ESocketException &e) {
        QCOMPARE(e.message(), QByteArray("No wait object assigned"));
    }
}

void TstWSocket::linesAndTheCut_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<int>("cuts");

    const QByteArray x254(254, 'x');
    QTest::newRow("crlf, bare lf, empty") << QByteArray("a\r\nb\n\r\nc\rd\r\n")
                                          << QByteArrayList{"a", "b", "", "c\rd"} << 0;
    QTest::newRow("254 is whole") << x254 + "\r\n" << QByteArrayList{x254} << 0;
    QTest::newRow("255 is cut") << x254 + "y\r\n" << QByteArrayList{x254, "y"} << 1;
    QTest::newRow("cut twice") << QByteArray(600, 'z') + "\r\n"
                               << QByteArrayList{QByteArray(254, 'z'), QByteArray(254, 'z'),
                                                 QByteArray(92, 'z')}
                               << 2;
    QTest::newRow("cut before crlf") << x254 + "." + "\r\n.\r\n"
                                     << QByteArrayList{x254, ".", "."} << 1;
    // The 254-character rules hold for a line that starts inside what is already buffered.
    QTest::newRow("254 and 255 after a short line")
        << QByteArray("a\r\n") + x254 + "\r\n" + x254 + "y\r\n"
        << QByteArrayList{"a", x254, x254, "y"} << 1;
    QTest::newRow("8-bit bytes") << QByteArray("\xe9\x80\xff\x00z\r\n", 7)
                                 << QByteArrayList{QByteArray("\xe9\x80\xff\x00z", 5)} << 0;
}

// Every split of the stream gives the same lines: one byte at a time and uneven pieces.
void TstWSocket::linesAndTheCut()
{
    QFETCH(QByteArray, stream);
    QFETCH(QByteArrayList, lines);
    QFETCH(int, cuts);
    const std::vector<std::vector<int>> splits = {{1}, {2, 3, 7}, {253, 1, 2}, {255}, {258, 1}, {}};
    for (const auto &split : splits) {
        TWait wait;
        TWSocket socket;
        QVERIFY(connectToMemory(socket, wait, stream, split));
        int seen = 0;
        QCOMPARE(readAllLines(socket, &seen), lines);
        QCOMPARE(seen, cuts);
    }
}

// A line handed out as a view stays as it was while events let more bytes in, until the
// next read.
void TstWSocket::viewsStayWhileBytesArrive()
{
    TWait wait;
    TWSocket socket;
    QVERIFY(connectToMemory(socket, wait, "one\r\ntwo\r\nthree\r\nfour\r\n", {7, 5, 7, 6}));
    QByteArrayView view;
    QVERIFY(socket.ReadLineView(2, view));
    QCOMPARE(view.toByteArray(), QByteArray("one"));
    // The rest of the stream arrives while the view is out.
    QTRY_COMPARE_WITH_TIMEOUT(socket.State(), wsClosed, 5000);
    QCOMPARE(view.toByteArray(), QByteArray("one"));
    QVERIFY(socket.ReadLineView(2, view));
    QCOMPARE(view.toByteArray(), QByteArray("two"));
    QByteArray line;
    QVERIFY(socket.ReadLine(2, line));
    QCOMPARE(line, QByteArray("three"));
    QVERIFY(socket.ReadLineView(2, view));
    QCOMPARE(view.toByteArray(), QByteArray("four"));
    QVERIFY(!socket.ReadLineView(2, view));
}

void TstWSocket::sendsAndClosesOnce()
{
    ScriptedServer server({"C: HELLO there", "S: +OK", "C: BYE", "X: close"});
    TWait wait;
    TWSocket socket;
    int sent = 0;
    int closes = 0;
    socket.OnDataSent = [&] { ++sent; };
    socket.OnSessionClosed = [&] { ++closes; };
    QVERIFY(connectToServer(socket, wait, server));
    socket.SendStr("HELLO there\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(sent, 1, 5000);
    QByteArray line;
    QVERIFY(socket.ReadLine(5, line));
    QCOMPARE(line, QByteArray("+OK"));
    socket.SendStr("BYE\r\n");
    // The peer's close ends the read at once and is reported once.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!socket.ReadLine(10, line));
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(closes, 1);
    QCOMPARE(socket.State(), wsClosed);
    socket.Close();
    QCOMPARE(closes, 1);
    QVERIFY2(server.failures().isEmpty(), qPrintable(server.failureText()));

    // Our own close is reported too, once.
    ScriptedServer second({"X: hold"});
    socket.setPort(second.portText());
    socket.Connect();
    QVERIFY(socket.WaitForConnected(5));
    socket.Shutdown();
    socket.Close();
    socket.Close();
    QCOMPARE(closes, 2);
    QVERIFY(!TWSocket::LocalHostName().isEmpty());
}

void TstWSocket::bytesLeaveInOrderPastAFullNetwork()
{
    // More than the network takes at once: the rest waits in the socket's queue, a later
    // write goes behind it, and the sent event comes once all of it has left.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    TWait wait;
    TWSocket socket;
    int sent = 0;
    socket.OnDataSent = [&] { ++sent; };
    socket.setWaitCtrl(&wait);
    socket.setAddr("127.0.0.1");
    socket.setPort(QByteArray::number(server.serverPort()));
    socket.Connect();
    QVERIFY(socket.WaitForConnected(5));
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 5000);
    QTcpSocket *peer = server.nextPendingConnection();

    QByteArray big(32 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char('a' + i % 23);
    socket.SendStr(big);
    QVERIFY(socket.BytesToWrite() > 0);
    socket.SendStr("tail\r\n");
    const QByteArray expected = big + "tail\r\n";
    QByteArray got;
    QTRY_COMPARE_WITH_TIMEOUT((got += peer->readAll()).size(), expected.size(), 60000);
    QVERIFY(got == expected);
    QTRY_COMPARE_WITH_TIMEOUT(socket.BytesToWrite(), qint64(0), 5000);
    QVERIFY(sent >= 1);

    // With the queue empty, a command leaves at once and is reported sent.
    sent = 0;
    socket.SendStr("NOOP\r\n");
    QCOMPARE(socket.BytesToWrite(), qint64(0));
    QCOMPARE(sent, 1);
    QByteArray tail;
    QTRY_COMPARE_WITH_TIMEOUT(tail += peer->readAll(), QByteArray("NOOP\r\n"), 5000);
    socket.Close();
}

void TstWSocket::linesBeforeCloseStillArrive()
{
    ScriptedServer server({"S: one", "S: two", "R: part", "X: close"});
    TWait wait;
    TWSocket socket;
    QVERIFY(connectToServer(socket, wait, server));
    QVERIFY(server.waitForDone());
    QTRY_COMPARE_WITH_TIMEOUT(socket.State(), wsClosed, 5000);
    QByteArray line;
    QVERIFY(socket.ReadLine(1, line));
    QCOMPARE(line, QByteArray("one"));
    QVERIFY(socket.ReadLine(1, line));
    QCOMPARE(line, QByteArray("two"));
    // A piece without its line end is no line.
    QVERIFY(!socket.ReadLine(1, line));
}

void TstWSocket::aLongStreamBeforeCloseArrivesWhole()
{
    // Far more than one read of the socket takes: the close must still be seen, and every
    // line before it kept, though nobody reads until the close.
    QByteArray stream;
    const int count = 20000;
    // The line ends in the script's escapes.
    for (int i = 0; i < count; ++i)
        stream += "line " + QByteArray::number(i) + " of the stream\\r\\n";
    ScriptedServer server({QStringLiteral("R: ") + QString::fromLatin1(stream), "X: close"});
    TWait wait;
    TWSocket socket;
    QVERIFY(connectToServer(socket, wait, server));
    QVERIFY(server.waitForDone());
    QTRY_COMPARE_WITH_TIMEOUT(socket.State(), wsClosed, 5000);
    int cuts = 0;
    const QByteArrayList lines = readAllLines(socket, &cuts);
    QCOMPARE(lines.size(), count);
    QCOMPARE(lines.constLast(), "line " + QByteArray::number(count - 1) + " of the stream");
    QCOMPARE(cuts, 0);
}

// A reply line whose rest keeps coming, each piece well within the limit, for far longer
// than it: the limit bounds the whole line, and no part of it passes for a reply.
void TstWSocket::aReplyLineThatNeverEndsTimesOut()
{
    QStringList script;
    for (int i = 0; i < 120; ++i) // 6 s of 64 bytes each 50 ms
        script << QStringLiteral("R: +OK ") + QString(60, QLatin1Char('x'))
               << QStringLiteral("W: 50");
    ScriptedServer server(script);
    TWait wait;
    wait.setInterval(100); // a limit of 3 is 0.3 s
    TWSocket socket;
    QVERIFY(connectToServer(socket, wait, server));
    QElapsedTimer clock;
    clock.start();
    QByteArray line = "earlier";
    QVERIFY(!socket.ReadReplyLine(3, line));
    const qint64 took = clock.elapsed();
    QVERIFY(line.isEmpty());
    QVERIFY2(took >= 280 && took < 3000, qPrintable(QString::number(took)));
    QCOMPARE(socket.State(), wsConnected);
    socket.Close();
}

void TstWSocket::closeInsideANestedReadEndsTheOuterWait()
{
    // A timer that fires during a read sends a command, reads its reply and closes, as a
    // QUIT timer does: the outer read must end with the close, not at its limit.
    ScriptedServer server({"C: QUIT", "S: +OK bye", "X: hold"});
    TWait wait;
    TWSocket socket;
    QVERIFY(connectToServer(socket, wait, server));
    QByteArray nested;
    QTimer::singleShot(50, [&] {
        socket.SendStr("QUIT\r\n");
        socket.ReadLine(5, nested);
        socket.Close();
    });
    QElapsedTimer clock;
    clock.start();
    QByteArray line;
    QVERIFY(!socket.ReadLine(10, line));
    QVERIFY2(clock.elapsed() < 5000, "the outer wait ran to its limit");
    QCOMPARE(nested, QByteArray("+OK bye"));
    QCOMPARE(socket.State(), wsClosed);
}

QTEST_MAIN(TstWSocket)
#include "tst_wsocket.moc"
