/*
 * Implements TWSocket, a TCP line client built on a replaceable transport. setAddr resolves the
 * host at once. Connect resolves the port, builds a transport from the process-wide factory or a
 * TTcpTransport, and wires its signals to the on* handlers. Received bytes pile up in m_in, and
 * readLine cuts lines out of it using m_inHead and m_inScanned. When no line is ready, readLine
 * runs a TWait. Each wait the socket starts is kept in m_ownWaits with its ticket, so onConnected,
 * onReceived and onClosed stop only the wait that matches their event.
 */
#include "platform/wsocket.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <netdb.h>

#include <QHostInfo>

#include "platform/codepage.h"
#include "platform/wait.h"

namespace {

// A function-local static, so it exists on first use; the one lookup is shared by every socket,
// and an empty function means the system database.
TWSocket::ServiceLookup &serviceLookup()
{
    static TWSocket::ServiceLookup lookup;
    return lookup;
}

TWSocket::TransportFactory &transportFactory()
{
    static TWSocket::TransportFactory factory;
    return factory;
}

// True only for a non-empty run of ASCII digits: "110" passes, while "" and "-1" do not, so "-1"
// goes on to the service lookup.
bool allDigits(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

ESocketException::ESocketException(const QByteArray &message)
    : std::runtime_error(message.toStdString())
{
}

TWSocket::TWSocket(QObject *parent)
    : QObject(parent)
{
}

TWSocket::~TWSocket()
{
    // Cleared before the transport is closed, so that if the close reaches onClosed, no
    // OnSessionClosed call comes out of the destructor.
    OnSessionClosed = nullptr;
    if (m_transport)
        m_transport->close();
}

void TWSocket::setProto(const QByteArray &proto)
{
    // Only "tcp" is accepted, compared through CodePage::compareAZ; anything else raises and keeps
    // the previous protocol.
    if (CodePage::compareAZ(proto, "tcp") != 0)
        throw ESocketException("SetProto: Unsupported protocol '" + proto + "'");
    m_proto = proto;
}

void TWSocket::setAddr(const QByteArray &host)
{
    // An IP literal is taken by setAddress directly; any other name goes through a blocking
    // QHostInfo lookup. An empty name leaves addr null, so it raises below.
    const QString name = CodePage::toUnicode(host).trimmed();
    QHostAddress addr;
    if (!name.isEmpty() && !addr.setAddress(name)) {
        const QHostInfo info = QHostInfo::fromName(name);
        for (const QHostAddress &a : info.addresses()) {
            // IPv4 first: servers here listen on 127.0.0.1.
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                addr = a;
                break;
            }
        }
        // With no IPv4 result, the first address of any family is used.
        if (addr.isNull() && !info.addresses().isEmpty())
            addr = info.addresses().constFirst();
    }
    if (addr.isNull())
        throw ESocketException("SetAddr: Cannot convert host address '" + host + "'");
    // Both fields change only after success, so a failed setAddr leaves the previous address in
    // place.
    m_addrText = host;
    m_addr = addr;
}

void TWSocket::setServiceLookup(ServiceLookup lookup)
{
    serviceLookup() = std::move(lookup);
}

// A non-empty custom lookup replaces getservbyname completely. s_port is in network byte order,
// hence ntohs. An unknown name gives -1.
int TWSocket::lookupService(const QByteArray &service)
{
    if (serviceLookup())
        return serviceLookup()(service);
    const servent *entry = ::getservbyname(service.constData(), "tcp");
    return entry ? int(ntohs(quint16(entry->s_port))) : -1;
}

void TWSocket::setTransportFactory(TransportFactory factory)
{
    transportFactory() = std::move(factory);
}

// Examples: " 110 " gives 110; "pop3" goes to lookupService; "70000" fails the range check;
// "99999999999" fails toInt and becomes -1. Empty text also leaves -1, so all of these except the
// first two raise.
quint16 TWSocket::resolvePort() const
{
    const QByteArray text = m_port.trimmed();
    int port = -1;
    if (allDigits(text)) {
        bool ok = false;
        port = text.toInt(&ok);
        if (!ok)
            port = -1;
    } else if (!text.isEmpty()) {
        port = lookupService(text);
    }
    if (port < 0 || port > 65535)
        throw ESocketException("Connect: Cannot convert port '" + m_port + "'");
    return quint16(port);
}

void TWSocket::Connect()
{
    if (m_addr.isNull())
        throw ESocketException("Connect: No address specified");
    const quint16 port = resolvePort();
    // Closing first ends any old session, so its OnSessionClosed fires before the new attempt
    // starts.
    if (m_state != wsClosed)
        Close();
    if (m_transport) {
        // Disconnected first, so late signals from the old transport cannot change the new
        // session's buffer or state.
        m_transport->disconnect(this);
        m_transport.release()->deleteLater(); // we may be inside one of its signals
    }

    m_transport = transportFactory() ? transportFactory()() : std::make_unique<TTcpTransport>();
    connect(m_transport.get(), &TSocketTransport::connected, this, &TWSocket::onConnected);
    connect(m_transport.get(), &TSocketTransport::received, this, &TWSocket::onReceived);
    connect(m_transport.get(), &TSocketTransport::allWritten, this, &TWSocket::onAllWritten);
    connect(m_transport.get(), &TSocketTransport::closed, this, &TWSocket::onClosed);
    // resize(0) empties the buffer but keeps its capacity for the new connection.
    m_in.resize(0);
    m_viewed.clear();
    m_viewOut = false;
    m_inHead = 0;
    m_inScanned = 0;
    m_state = wsConnecting;
    // Set before connecting, so that a failed attempt also reaches OnSessionClosed exactly once in
    // onClosed.
    m_sessionOpen = true;
    m_transport->connectTo(m_addr, port);
}

QDeadlineTimer TWSocket::deadline(int limitSeconds) const
{
    // Without a wait control no wait runs: runWait refuses first.
    return m_wait ? m_wait->deadline(limitSeconds) : QDeadlineTimer();
}

bool TWSocket::runWait(const QDeadlineTimer &until, WaitFor what)
{
    if (!m_wait)
        throw ESocketException("No wait object assigned");
    // RunUntil fills the ticket through the pointer. The std::list iterator stays valid while
    // inner waits are added and erased, so erase removes exactly this entry.
    const auto own = m_ownWaits.insert(m_ownWaits.end(), OwnWait{0, what});
    const bool stopped = m_wait->RunUntil(until, &own->ticket);
    m_ownWaits.erase(own);
    return stopped;
}

void TWSocket::stopOwnWait(WaitFor what)
{
    if (!m_wait)
        return;
    // Walks from the innermost wait outward. A specific kind stops only the innermost match;
    // Anything stops every wait of this socket.
    for (auto it = m_ownWaits.rbegin(); it != m_ownWaits.rend(); ++it) {
        if (what == WaitFor::Anything) {
            m_wait->Stop(it->ticket);
        } else if (it->what == what) {
            m_wait->Stop(it->ticket);
            return;
        }
    }
}

bool TWSocket::WaitForConnected(int limitSeconds)
{
    if (m_state == wsConnected)
        return true;
    if (m_state != wsConnecting)
        return false;
    // Whether a stop or the deadline ended the wait, the state alone gives the answer.
    runWait(deadline(limitSeconds), WaitFor::Connected);
    return m_state == wsConnected;
}

void TWSocket::SendStr(const QByteArray &bytes)
{
    if (m_state != wsConnected || !m_transport)
        return;
    // The reply to these bytes cannot be buffered yet, so the next readLine skips its poll.
    m_sentSinceRead = true;
    m_transport->write(bytes);
}

qint64 TWSocket::BytesToWrite() const
{
    return m_transport && m_state == wsConnected ? m_transport->bytesToWrite() : 0;
}

qsizetype TWSocket::findLineFeed() const
{
    // Asked several times for each line: a found LF stays where the scan stopped.
    const qsizetype size = m_in.size();
    if (m_inScanned >= size)
        return -1;
    const char *data = m_in.constData();
    const void *lf = std::memchr(data + m_inScanned, '\n', std::size_t(size - m_inScanned));
    m_inScanned = lf ? static_cast<const char *>(lf) - data : size;
    return lf ? m_inScanned : -1;
}

void TWSocket::takeIn()
{
    if (!m_transport)
        return;
    const qsizetype rest = m_in.size() - m_inHead;
    if (m_viewOut) {
        // The caller may still read the last line where it lies: the old buffer stays as it is
        // until the next read, and only the unread rest moves.
        QByteArray next;
        // The new buffer is at least as large as the old one, so a run of reads does not shrink
        // it.
        next.reserve(std::max<qsizetype>(rest + 4096, m_in.capacity()));
        next.append(m_in.constData() + m_inHead, rest);
        m_viewed = std::move(m_in);
        m_in = std::move(next);
        // The scan mark shifts with the head, so bytes already known to hold no LF are not scanned
        // again.
        m_inScanned -= m_inHead;
        m_inHead = 0;
        m_viewOut = false;
    } else if (m_inHead > 0) {
        // The rest is at most a part of one line; the buffer keeps its capacity.
        std::memmove(m_in.data(), m_in.constData() + m_inHead, std::size_t(rest));
        m_in.resize(rest);
        m_inScanned -= m_inHead;
        m_inHead = 0;
    }
    // The transport appends its bytes behind the unread rest.
    m_transport->readInto(m_in);
}

bool TWSocket::lineReady() const
{
    if (findLineFeed() >= 0)
        return true;
    // No LF yet: the line is already too long once 255 characters are certain (a CR at the
    // 255th place may still be the end of a 254-character line).
    const qsizetype pending = m_in.size() - m_inHead;
    // Example: with LineLimit 254 and no LF, 256 pending bytes are a certain cut. With 255
    // pending, it is a cut unless byte 254 (the 255th) is a CR that an LF may still follow.
    if (pending > LineLimit + 1)
        return true;
    return pending == LineLimit + 1 && m_in.at(m_inHead + LineLimit) != '\r';
}

bool TWSocket::ReadLine(int limitSeconds, QByteArray &line)
{
    QByteArrayView view;
    bool cut = false;
    const bool got = readLine(deadline(limitSeconds), view, cut);
    // Reuses the line's buffer when nobody else holds it.
    line.resize(0);
    // The caller gets a copy, so the view is released at once and the next takeIn can compact m_in
    // in place.
    line.append(view);
    m_viewOut = false;
    return got;
}

bool TWSocket::ReadLineView(int limitSeconds, QByteArrayView &line)
{
    bool cut = false;
    return readLine(deadline(limitSeconds), line, cut);
}

bool TWSocket::ReadReplyLine(int limitSeconds, QByteArray &line)
{
    return ReadReplyLine(deadline(limitSeconds), line);
}

bool TWSocket::ReadReplyLine(const QDeadlineTimer &until, QByteArray &line)
{
    QByteArrayView view;
    bool cut = false;
    if (!readLine(until, view, cut)) {
        line.clear();
        return false;
    }
    line.resize(0);
    line.append(view);
    while (cut) {
        if (!readLine(until, view, cut)) {
            // The rest did not come in time: no whole reply. A close ends the line instead.
            if (m_state != wsConnected)
                break;
            line.clear();
            return false;
        }
    }
    m_viewOut = false;
    return true;
}

bool TWSocket::readLine(const QDeadlineTimer &until, QByteArrayView &line, bool &cut)
{
    cut = false;
    line = QByteArrayView();
    // The caller is done with the last view.
    m_viewOut = false;
    // The buffer kept for the previous view is freed now that the caller has moved on.
    if (!m_viewed.isNull())
        m_viewed.clear();
    // exchange clears the flag on every read, so only the first read after a send skips the poll.
    const bool justSent = std::exchange(m_sentSinceRead, false);
    if (!lineReady() && m_state == wsConnected && m_transport && !justSent) {
        // What has already arrived needs no pass through the event loop.
        m_polling = true;
        m_transport->pollReceived();
        m_polling = false;
    }
    if (!lineReady()) {
        if (m_state != wsConnected)
            return false;
        // The wait's own result is ignored; whether a line is buffered afterwards decides.
        runWait(until, WaitFor::Line);
        if (!lineReady())
            return false;
    }
    const char *head = m_in.constData() + m_inHead;
    const qsizetype lf = findLineFeed();
    // These defaults describe a cut: 254 bytes are delivered and consumed, and the rest stays for
    // the next read.
    qsizetype length = LineLimit;
    qsizetype consumed = LineLimit;
    cut = true;
    if (lf >= 0) {
        // Example: "OK\r\n" at head 0 has its LF at 3, so contentEnd is 3, then 2 without the CR,
        // and 4 bytes are consumed.
        qsizetype contentEnd = lf - m_inHead;
        if (contentEnd > 0 && head[contentEnd - 1] == '\r')
            --contentEnd;
        // An LF lying beyond 254 content bytes still produces a cut at 254.
        if (contentEnd <= LineLimit) {
            length = contentEnd;
            consumed = lf - m_inHead + 1;
            cut = false;
        }
    }
    line = QByteArrayView(head, length);
    m_viewOut = true;
    m_inHead += consumed;
    // Keeps the scan mark from trailing the head after a cut that consumed bytes not yet scanned.
    if (m_inScanned < m_inHead)
        m_inScanned = m_inHead;
    if (cut && OnLineTooLong)
        OnLineTooLong();
    return true;
}

void TWSocket::Shutdown()
{
    if (m_transport && m_state == wsConnected)
        m_transport->shutdown();
}

void TWSocket::Close()
{
    if (m_transport)
        m_transport->close();
    // Runs even without a transport, so Close on a socket that never connected still sets wsClosed
    // and stops its waits.
    onClosed();
}

QByteArray TWSocket::LocalHostName()
{
    return CodePage::fromUnicode(QHostInfo::localHostName());
}

void TWSocket::onConnected()
{
    m_state = wsConnected;
    // Ends the wait that WaitForConnected started.
    stopOwnWait(WaitFor::Connected);
}

void TWSocket::onReceived()
{
    if (!m_transport)
        return;
    takeIn();
    // A poll of our own runs outside our waits: an outer wait is not for it to end.
    if (!m_polling && lineReady())
        stopOwnWait(WaitFor::Line);
}

void TWSocket::onAllWritten()
{
    if (OnDataSent)
        OnDataSent();
}

void TWSocket::onClosed()
{
    if (m_transport)
        takeIn(); // what arrived before the close still counts
    m_state = wsClosed;
    stopOwnWait(WaitFor::Anything);
    // OnSessionClosed fires once per Connect, even when Close and the transport's closed signal
    // both reach here.
    if (!m_sessionOpen)
        return;
    m_sessionOpen = false;
    if (OnSessionClosed)
        OnSessionClosed();
}
