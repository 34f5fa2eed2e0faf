#pragma once

#include <functional>
#include <list>
#include <memory>
#include <stdexcept>

#include <QByteArray>
#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/sockettransport.h"

class TWait;

// The socket layer's one exception class; what() names the problem.
class ESocketException : public std::runtime_error {
public:
    explicit ESocketException(const QByteArray &message);
    QByteArray message() const { return QByteArray(what()); }
};

enum TSocketState {
    wsInvalidState,
    wsOpened,
    wsBound,
    wsConnecting,
    wsConnected,
    wsAccepting,
    wsListening,
    wsClosed,
};

// A TCP client socket whose every wait runs in a TWait (WaitCtrl).
//
// Port is a service name, looked up in the system's services database when Connect starts, or
// a number. Addr resolves the host at once. Lines are read with ReadLine only: a line ends at
// LF, a CR before it is dropped, and a line longer than 254 characters is cut after its 254th
// character (OnLineTooLong fires; the rest arrives as the next line). OnSessionClosed fires
// once for every connection (or attempt) that ends, whoever ends it.
class TWSocket : public QObject {
    Q_OBJECT
public:
    static constexpr int LineLimit = 254;

    explicit TWSocket(QObject *parent = nullptr);
    ~TWSocket() override;

    QByteArray Proto() const { return m_proto; }
    void setProto(const QByteArray &proto);
    QByteArray Port() const { return m_port; }
    void setPort(const QByteArray &port) { m_port = port; }
    QByteArray Addr() const { return m_addrText; }
    // Resolves at once; raises ESocketException "SetAddr: Cannot convert host address '...'".
    void setAddr(const QByteArray &host);

    TWait *WaitCtrl() const { return m_wait; }
    void setWaitCtrl(TWait *wait) { m_wait = wait; }

    TSocketState State() const { return m_state; }

    // Starts the connection and returns at once. Raises ESocketException on a port that
    // cannot be converted or a missing address.
    void Connect();
    // Waits for wsConnected; false when the time ran out or the attempt failed first.
    bool WaitForConnected(int limitSeconds);

    // Queues the bytes as one write; OnDataSent fires once they have left.
    void SendStr(const QByteArray &bytes);
    // Bytes queued and not yet handed to the network.
    qint64 BytesToWrite() const;

    // Reads the next line without its CR LF. True with a line; false when the time ran out or
    // the connection ended with no complete line left. Lines that arrived before a close are
    // still delivered.
    bool ReadLine(int limitSeconds, QByteArray &line);
    // ReadLine without the copy: line views the receive buffer and stays valid until the next
    // read on this socket, whatever arrives in between.
    bool ReadLineView(int limitSeconds, QByteArrayView &line);
    // ReadLine for a protocol reply: a reply judged by its first 254 characters, so the rest
    // of a cut line is read and dropped instead of passing for the next reply. The limit
    // bounds the whole line, however slowly its rest comes.
    bool ReadReplyLine(int limitSeconds, QByteArray &line);
    // The same for a line of a reply whose lines share one countdown that ends at `until`.
    bool ReadReplyLine(const QDeadlineTimer &until, QByteArray &line);
    // When a wait of limitSeconds begun now would run out (WaitCtrl's seconds).
    QDeadlineTimer deadline(int limitSeconds) const;
    // A complete line (or a cut) is waiting.
    bool lineReady() const;

    void Shutdown();
    void Close();

    static QByteArray LocalHostName();

    // Service-name lookup: returns the port or a negative number when the name is unknown.
    // Tests put their own in place so a fixed service name reaches their server; an empty
    // function restores the system's database.
    using ServiceLookup = std::function<int(const QByteArray &service)>;
    static void setServiceLookup(ServiceLookup lookup);
    static int lookupService(const QByteArray &service);

    // Makes the transport of every socket connected from now on; empty restores TCP.
    using TransportFactory = std::function<std::unique_ptr<TSocketTransport>()>;
    static void setTransportFactory(TransportFactory factory);

    std::function<void()> OnDataAvailable; // never called: clients read through ReadLine only
    std::function<void()> OnDataSent;
    std::function<void()> OnLineTooLong;
    std::function<void()> OnSessionClosed;

private:
    void onConnected();
    void onReceived();
    void onAllWritten();
    void onClosed();
    enum class WaitFor { Anything, Connected, Line };
    // Stops the innermost of our own waits for `what`; Anything stops all of them (a close).
    void stopOwnWait(WaitFor what);
    quint16 resolvePort() const;
    bool runWait(const QDeadlineTimer &until, WaitFor what);
    qsizetype findLineFeed() const;
    bool readLine(const QDeadlineTimer &until, QByteArrayView &line, bool &cut);
    // Moves what the transport holds behind the unread bytes.
    void takeIn();

    QByteArray m_proto = "tcp";
    QByteArray m_port;
    QByteArray m_addrText;
    QHostAddress m_addr;
    QPointer<TWait> m_wait;
    TSocketState m_state = wsClosed;
    std::unique_ptr<TSocketTransport> m_transport;
    // Received bytes; those before m_inHead are already read. No LF lies between m_inHead and
    // m_inScanned, so a line that arrives in many pieces is scanned once.
    QByteArray m_in;
    qsizetype m_inHead = 0;
    mutable qsizetype m_inScanned = 0;
    // A view of the last line is out: bytes that arrive before the next read go to a buffer
    // of their own, and m_viewed keeps the old one until then.
    bool m_viewOut = false;
    QByteArray m_viewed;
    bool m_sessionOpen = false;
    bool m_polling = false;
    // A command went out since the last read: its reply cannot be there yet.
    bool m_sentSinceRead = false;
    // Our waits in the wait control, outermost first: a handler that runs inside one of them
    // (a timer that sends QUIT) may start another on this socket.
    struct OwnWait {
        quint64 ticket;
        WaitFor what;
    };
    std::list<OwnWait> m_ownWaits;
};
