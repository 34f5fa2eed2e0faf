#pragma once

#include <memory>

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

class QTcpSocket;

// The byte stream under TWSocket. The real one is TCP; a test or a fuzz target puts its own
// in place (TWSocket::setTransportFactory) to feed server bytes in any fragments with no TCP.
class TSocketTransport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TSocketTransport() override;

    // Starts a connection attempt; connected() or closed() follows from the event loop.
    virtual void connectTo(const QHostAddress &address, quint16 port) = 0;
    // Queues bytes; they leave in one write. allWritten() follows once the queue is empty.
    virtual void write(const QByteArray &bytes) = 0;
    // Takes every byte received so far.
    virtual QByteArray takeReceived() = 0;
    // Appends every byte received so far to buffer.
    virtual void readInto(QByteArray &buffer) { buffer.append(takeReceived()); }
    virtual bool hasPendingWrite() const = 0;
    // Bytes written and not yet handed to the network.
    virtual qint64 bytesToWrite() const { return 0; }
    // Takes in, without waiting, what the network already holds (received() follows when
    // there was something); a transport fed from the event loop only does nothing.
    virtual void pollReceived() {}
    // Ends both directions of the stream; the connection stays until close().
    virtual void shutdown() = 0;
    // Ends the connection at once. Emits nothing.
    virtual void close() = 0;

signals:
    void connected();
    void received();
    void allWritten();
    // The peer closed or reset the connection, or the attempt failed.
    void closed();
};

// TCP through QTcpSocket, with TCP_NODELAY: commands go out line by line and must not wait
// for Nagle and delayed ACK.
class TTcpTransport : public TSocketTransport {
    Q_OBJECT
public:
    explicit TTcpTransport(QObject *parent = nullptr);
    ~TTcpTransport() override;

    void connectTo(const QHostAddress &address, quint16 port) override;
    void write(const QByteArray &bytes) override;
    QByteArray takeReceived() override;
    // Straight into the buffer, which keeps its capacity from one read to the next.
    void readInto(QByteArray &buffer) override;
    bool hasPendingWrite() const override;
    qint64 bytesToWrite() const override;
    void pollReceived() override;
    void shutdown() override;
    void close() override;

private:
    static constexpr qint64 ReadBlock = 64 * 1024;

    void onBytesWritten();
    void onClosed();

    QTcpSocket *m_socket;
    bool m_closedSent = false;
};

// Plays fixed server bytes in fixed fragments, one fragment per turn of the event loop, then
// closes (or stays silent when holdOpen). Records every byte the client wrote. Used by tests
// and fuzz targets; the address and port of connectTo are ignored.
class TMemoryTransport : public TSocketTransport {
    Q_OBJECT
public:
    TMemoryTransport(QByteArray serverBytes, std::vector<int> fragmentSizes, bool holdOpen = false,
                     QObject *parent = nullptr);

    void connectTo(const QHostAddress &address, quint16 port) override;
    void write(const QByteArray &bytes) override;
    QByteArray takeReceived() override;
    bool hasPendingWrite() const override { return false; }
    void shutdown() override {}
    void close() override;

    QByteArray written() const { return m_written; }

private:
    void deliverNext();

    QByteArray m_server;
    std::vector<int> m_sizes;
    size_t m_sizeIndex = 0;
    qsizetype m_pos = 0;
    bool m_holdOpen;
    bool m_open = false;
    QByteArray m_received;
    QByteArray m_written;
};
