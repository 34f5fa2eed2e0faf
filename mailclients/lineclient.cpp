/*
 * Implements the line session that both protocol clients build on. It owns the TCP socket, hooks
 * the socket's close and data-sent callbacks to this object, and points the wait control's
 * time-out at this client. A client calls OpenSession before it reads the greeting, then
 * TraceCommand and WriteLine for each command. It calls EndTimedOutSession when a read runs out of
 * time, and CloseSession to quit. Errors are kept in m_errorMessage and traced through OnDisplay.
 */
#include "mailclients/lineclient.h"

#include <QCoreApplication>

#include "platform/wait.h"
#include "platform/wsocket.h"

TLineClient::TLineClient(QObject *AOwner, QByteArray port, QByteArray errorPrefix,
                         QByteArray server)
    : QObject(AOwner)
    , m_socket(std::make_unique<TWSocket>())
    , m_port(std::move(port))
    , m_errorPrefix(std::move(errorPrefix))
    , m_server(std::move(server))
{
    m_socket->OnSessionClosed = [this] { SocketSessionClosed(); };
    m_socket->OnDataSent = [this] { m_dataSent = true; };
}

TLineClient::~TLineClient()
{
    // The wait control may outlive this client, so its hook to this object is removed here. m_wait
    // is a QPointer, so it reads as null if the wait is already gone.
    if (m_wait)
        m_wait->clearOnTimeout(this);
    m_socket->OnSessionClosed = nullptr;
    m_socket->OnDataSent = nullptr;
}

TWait *TLineClient::Wait() const
{
    return m_wait;
}

void TLineClient::setWait(TWait *wait)
{
    m_wait = wait;
    // The socket waits inside the same wait control as the client, so both are set together.
    m_socket->setWaitCtrl(wait);
}

void TLineClient::Display(const QByteArray &text)
{
    if (OnDisplay)
        OnDisplay(this, text);
}

void TLineClient::SetErrorMessage()
{
    if (m_errorMessage.isEmpty())
        m_errorMessage = m_lastResponse;
}

void TLineClient::WaitTimeout()
{
    // This only records the time-out; the read that was running decides how to end the session.
    m_timedOut = true;
}

void TLineClient::EndTimedOutSession()
{
    m_timedOut = false;
    if (m_socket->State() != wsClosed)
        m_socket->Close();
    // Also when the socket had closed already: the client never goes on in that session.
    SocketSessionClosed();
}

std::optional<bool> TLineClient::OpenSession(bool connected)
{
    if (!m_wait) {
        m_errorMessage = m_errorPrefix + "No wait object";
        Display(m_errorMessage);
        return false;
    }
    // Hooked at every call: a wait shared by two clients reports to the one that ran last.
    m_wait->setOnTimeout(this, [this] { WaitTimeout(); });
    m_timedOut = false;
    // An open connection returns true at once, keeping the current error and socket.
    if (connected)
        return true;
    ClearErrorMessage();
    if (m_host.isEmpty()) {
        m_errorMessage = m_errorPrefix + "No host specified";
        Display(m_errorMessage);
        return false;
    }
    try {
        m_socket->setProto("tcp");
        m_socket->setPort(m_port);
        m_socket->setAddr(m_host);
        m_socket->OnDataAvailable = nullptr;
        m_socket->Connect();
    } catch (const ESocketException &e) {
        m_errorMessage = m_errorPrefix + e.message();
        return false;
    }
    if (!m_socket->WaitForConnected(m_timeOut)) {
        // When the owner quit while the connection was coming up, the failure is neither traced
        // nor recorded as an error.
        if (m_ownerQuit) {
            m_socket->Close();
            return false;
        }
        m_errorMessage = m_errorPrefix + "Can't connect to host '" + m_host + "'";
        Display(m_errorMessage);
        m_socket->Close();
        return false;
    }
    SessionOpened();
    Display("Connected with " + m_server + " server");
    // An empty result tells the caller that the server's greeting is the next thing to read.
    return std::nullopt;
}

bool TLineClient::CloseSession(bool connected, const std::function<bool()> &exchange)
{
    if (!connected)
        return true;
    bool ok = false;
    try {
        ok = exchange();
    } catch (...) {
        ok = false;
    }
    // The client's state is reset here whether or not the socket reports the close.
    SocketSessionClosed();
    m_socket->Close();
    return ok;
}

void TLineClient::TraceCommand(const QByteArray &shown)
{
    Display("> " + shown);
    m_pump.pump();
}

void TLineClient::WriteLine(const QByteArray &line)
{
    m_dataSent = false;
    m_socket->SendStr(line + "\r\n");
    // The loop waits only while more than SendQueueLimit bytes are queued. For example, a queue of
    // 300 KiB waits until OnDataSent fires, the queue drops to 256 KiB, the connection leaves
    // wsConnected, or no application instance runs events.
    while (!m_dataSent && m_socket->BytesToWrite() > SendQueueLimit
           && m_socket->State() == wsConnected && QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
