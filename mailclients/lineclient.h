#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include "platform/processmessages.h"

class TWSocket;
class TWait;

// One line of a client's trace.
using TLineDisplay = std::function<void(QObject *Sender, const QByteArray &Msg)>;

// The line session under both protocol clients: the TCP connection, the wait control, the
// time-out, the error message and the trace through OnDisplay. A client adds the prefix of
// its own error texts, its greeting check, its commands and its reply reader.
class TLineClient : public QObject {
    Q_OBJECT
public:
    ~TLineClient() override;

    QByteArray Host() const { return m_host; }
    void setHost(const QByteArray &host) { m_host = host; }
    TWait *Wait() const;
    void setWait(TWait *wait);
    int TimeOut() const { return m_timeOut; }
    void setTimeOut(int seconds) { m_timeOut = seconds; }
    QByteArray ErrorMessage() const { return m_errorMessage; }
    int Tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    TLineDisplay OnDisplay;

    // The socket, for tests that look at the connection.
    TWSocket *socket() const { return m_socket.get(); }

    // Bytes that may wait to leave before a send waits for the network.
    static constexpr qint64 SendQueueLimit = 256 * 1024;

protected:
    // errorPrefix starts every error text of the client's own; server is the protocol's
    // name in "Connected with <server> server".
    TLineClient(QObject *AOwner, QByteArray port, QByteArray errorPrefix, QByteArray server);

    // Connect up to the server's greeting: the wait control hooked to this client, then,
    // unless it is connected already, the error cleared and the connection made within
    // TimeOut seconds. SessionOpened runs once it stands, before "Connected with ... server"
    // is traced. Empty when the greeting is next; otherwise Connect's result.
    std::optional<bool> OpenSession(bool connected);
    virtual void SessionOpened() {}
    // Quit's frame: the exchange (false on any exception), then the connection closed.
    bool CloseSession(bool connected, const std::function<bool()> &exchange);

    // The socket reports that the connection closed.
    virtual void SocketSessionClosed() = 0;

    void Display(const QByteArray &text);
    void ClearErrorMessage() { m_errorMessage.clear(); }
    // The first error since the last clear wins.
    void SetErrorMessage();
    void WaitTimeout();
    // A read ran out of time: the session ends there, so that a late reply never passes for
    // the reply to the next command, nor a late line for a line of a message. The time-out
    // is cleared for the next session.
    void EndTimedOutSession();
    // "> " + shown into the trace, then the owner's events.
    void TraceCommand(const QByteArray &shown);
    // Hands line + CR LF to the socket. Only a queue the network does not take in is waited
    // for, so that a long message never piles up in memory.
    void WriteLine(const QByteArray &line);

    std::unique_ptr<TWSocket> m_socket;
    QByteArray m_port;
    QByteArray m_host;
    QByteArray m_lastResponse;
    QByteArray m_errorMessage;
    QPointer<TWait> m_wait;
    int m_timeOut = 15;
    bool m_timedOut = false;
    int m_tag = 0;
    // The owner ended the session (Quit, Abort) since its last Connect: a connection it
    // dropped while it came up is no failure of the server's.
    bool m_ownerQuit = false;
    // Lets the owner's events run between lines without a pass through the loop for each.
    TMessagePump m_pump;

private:
    QByteArray m_errorPrefix;
    QByteArray m_server;
    bool m_dataSent = false;
};
