#include "platform/sockettransport.h"

#include <algorithm>
#include <cerrno>

#include <sys/socket.h>

#include <QTcpSocket>
#include <QTimer>

TSocketTransport::~TSocketTransport() = default;

TTcpTransport::TTcpTransport(QObject *parent)
    : TSocketTransport(parent)
    , m_socket(new QTcpSocket(this))
{
    // Reads of at most this much at a time: a larger read lands in a block of fresh memory
    // that the socket frees again, and every page of it is faulted in anew.
    m_socket->setReadBufferSize(ReadBlock);
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        emit connected();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &TSocketTransport::received);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &TTcpTransport::onBytesWritten);
    connect(m_socket, &QTcpSocket::disconnected, this, &TTcpTransport::onClosed);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // A refused or failed attempt reports only an error; a lost connection reports both.
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            onClosed();
    });
}

TTcpTransport::~TTcpTransport()
{
    m_socket->disconnect(this);
    m_socket->abort();
}

void TTcpTransport::connectTo(const QHostAddress &address, quint16 port)
{
    m_closedSent = false;
    m_socket->abort();
    m_socket->connectToHost(address, port);
}

void TTcpTransport::write(const QByteArray &bytes)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState || bytes.isEmpty())
        return;
    // With nothing queued the bytes go straight to the socket: through the socket's queue,
    // every command would switch its write notifier on and off, and each switch wakes the
    // event loop once more. What the network does not take at once is queued as before, and
    // an error is left to the socket to meet and report.
    qsizetype sent = 0;
    const qintptr fd = m_socket->socketDescriptor();
    if (fd >= 0 && m_socket->bytesToWrite() == 0) {
        while (sent < bytes.size()) {
            const ssize_t n = ::send(int(fd), bytes.constData() + sent,
                                     std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n > 0)
                sent += n;
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break;
        }
    }
    if (sent == bytes.size()) {
        emit allWritten();
        return;
    }
    m_socket->write(bytes.constData() + sent, bytes.size() - sent);
    m_socket->flush();
}

QByteArray TTcpTransport::takeReceived()
{
    if (!m_socket->isOpen())
        return QByteArray();
    return m_socket->readAll();
}

void TTcpTransport::readInto(QByteArray &buffer)
{
    if (!m_socket->isOpen())
        return;
    const qint64 available = m_socket->bytesAvailable();
    if (available <= 0)
        return;
    const qsizetype old = buffer.size();
    if (buffer.capacity() < old + available)
        buffer.reserve(std::max<qsizetype>(old + available, 2 * buffer.capacity()));
    buffer.resize(old + available);
    const qint64 got = m_socket->read(buffer.data() + old, available);
    buffer.resize(old + std::max<qint64>(got, 0));
}

bool TTcpTransport::hasPendingWrite() const
{
    return m_socket->bytesToWrite() > 0;
}

qint64 TTcpTransport::bytesToWrite() const
{
    return m_socket->bytesToWrite();
}

void TTcpTransport::pollReceived()
{
    if (m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesAvailable() == 0)
        m_socket->waitForReadyRead(0);
}

void TTcpTransport::shutdown()
{
    const auto fd = m_socket->socketDescriptor();
    if (fd >= 0)
        ::shutdown(int(fd), SHUT_RDWR);
}

void TTcpTransport::close()
{
    m_closedSent = true; // a close of our own reports nothing
    m_socket->abort();
}

void TTcpTransport::onBytesWritten()
{
    if (m_socket->bytesToWrite() == 0)
        emit allWritten();
}

void TTcpTransport::onClosed()
{
    if (m_closedSent)
        return;
    m_closedSent = true;
    emit closed();
}

TMemoryTransport::TMemoryTransport(QByteArray serverBytes, std::vector<int> fragmentSizes,
                                   bool holdOpen, QObject *parent)
    : TSocketTransport(parent)
    , m_server(std::move(serverBytes))
    , m_sizes(std::move(fragmentSizes))
    , m_holdOpen(holdOpen)
{
}

void TMemoryTransport::connectTo(const QHostAddress &, quint16)
{
    m_open = true;
    QTimer::singleShot(0, this, [this] {
        if (!m_open)
            return;
        emit connected();
        deliverNext();
    });
}

void TMemoryTransport::deliverNext()
{
    if (!m_open)
        return;
    if (m_pos >= m_server.size()) {
        if (!m_holdOpen) {
            m_open = false;
            emit closed();
        }
        return;
    }
    int n = m_sizes.empty() ? int(m_server.size()) : m_sizes[m_sizeIndex++ % m_sizes.size()];
    n = qBound(1, n, int(m_server.size() - m_pos));
    m_received += m_server.mid(m_pos, n);
    m_pos += n;
    emit received();
    QTimer::singleShot(0, this, &TMemoryTransport::deliverNext);
}

void TMemoryTransport::write(const QByteArray &bytes)
{
    if (!m_open)
        return;
    m_written += bytes;
    QTimer::singleShot(0, this, [this] {
        if (m_open)
            emit allWritten();
    });
}

QByteArray TMemoryTransport::takeReceived()
{
    QByteArray out;
    out.swap(m_received);
    return out;
}

void TMemoryTransport::close()
{
    m_open = false;
}
