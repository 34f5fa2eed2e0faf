/*
 * Relays TCP connections on a worker object that CuttingProxy hands, with its listen and shutdown
 * callbacks, to m_thread. listen binds an ephemeral loopback port; each accepted client gets a
 * Pair with a new socket to the real server, and client bytes wait in pending until that socket
 * connects. On the first connection, once the client's bytes contain the cut line, only replyBytes
 * more server bytes pass, then the server side is aborted, the client disconnected and m_cut set.
 * Counters shared with the test thread are written and read under the owner's mutex.
 */
#include "tests/support/cuttingproxy.h"

#include <memory>
#include <vector>

#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>

class CuttingProxyWorker : public QObject {
public:
    // Appending "\r\n" keeps a longer line from matching: cutAfter "RETR 1" matches "RETR 1\r\n"
    // but not "RETR 12\r\n".
    CuttingProxyWorker(CuttingProxy *owner, quint16 serverPort, QByteArray cutAfter,
                       int replyBytes)
        : m_owner(owner)
        , m_serverPort(serverPort)
        , m_cutAfter(std::move(cutAfter) + "\r\n")
        , m_replyBytes(replyBytes)
    {
    }

    // Returns 0 if listening fails, else the port the system chose.
    quint16 listen()
    {
        m_listener = new QTcpServer(this);
        connect(m_listener, &QTcpServer::newConnection, this, &CuttingProxyWorker::onNewConnection);
        if (!m_listener->listen(QHostAddress::LocalHost, 0))
            return 0;
        return m_listener->serverPort();
    }

    void shutdown()
    {
        // Signals are cut first so aborting a socket does not run the end or readyRead handlers.
        for (QTcpSocket *s : findChildren<QTcpSocket *>()) {
            s->disconnect(this);
            s->abort();
        }
        if (m_listener)
            m_listener->close();
    }

private:
    // One relayed connection: the client's socket and the one to the server.
    struct Pair
    {
        QTcpSocket *client = nullptr;
        QTcpSocket *server = nullptr;
        QByteArray pending;  // from the client, before the server's socket is up
        QByteArray sent;     // from the client, to find the cut command in
        bool cutting = false; // the first connection: cut once the command was sent
        int left = -1;        // server bytes still to pass after the command; -1: not yet
    };

    void onNewConnection()
    {
        // Drains every pending connection, since one signal may stand for several.
        while (QTcpSocket *client = m_listener->nextPendingConnection()) {
            // Parenting the client to the worker lets shutdown find it with findChildren.
            client->setParent(this);
            m_pairs.push_back(std::make_unique<Pair>());
            Pair *pair = m_pairs.back().get();
            pair->client = client;
            pair->server = new QTcpSocket(this);
            {
                QMutexLocker lock(&m_owner->m_mutex);
                // Post-increment: the first connection reads 0 and is the one cut; every
                // connection is counted.
                pair->cutting = m_owner->m_connections++ == 0;
            }
            connect(pair->server, &QTcpSocket::connected, this, [pair] {
                pair->server->write(pair->pending);
                pair->pending.clear();
            });
            connect(client, &QTcpSocket::readyRead, this, [this, pair] { fromClient(pair); });
            connect(pair->server, &QTcpSocket::readyRead, this, [this, pair] { fromServer(pair); });
            // Either side disconnecting closes both.
            const auto end = [pair] {
                pair->client->disconnectFromHost();
                pair->server->disconnectFromHost();
            };
            connect(client, &QTcpSocket::disconnected, this, end);
            connect(pair->server, &QTcpSocket::disconnected, this, end);
            pair->server->connectToHost(QHostAddress::LocalHost, m_serverPort);
        }
    }

    void fromClient(Pair *pair)
    {
        const QByteArray bytes = pair->client->readAll();
        // Client bytes are collected until the line is found, because it may arrive across several
        // reads; after that left is no longer negative and collecting stops.
        if (pair->cutting && pair->left < 0) {
            pair->sent += bytes;
            if (pair->sent.contains(m_cutAfter))
                pair->left = m_replyBytes;
        }
        if (pair->server->state() == QAbstractSocket::ConnectedState)
            pair->server->write(bytes);
        else
            pair->pending += bytes;
    }

    void fromServer(Pair *pair)
    {
        QByteArray bytes = pair->server->readAll();
        if (pair->left < 0) {
            pair->client->write(bytes);
            return;
        }
        // With left 10 and 25 bytes read, 10 pass and left becomes 0; with 4 read, left becomes 6
        // and the cut waits for more.
        bytes.truncate(pair->left);
        pair->left -= int(bytes.size());
        pair->client->write(bytes);
        if (pair->left > 0)
            return;
        pair->cutting = false;
        {
            QMutexLocker lock(&m_owner->m_mutex);
            m_owner->m_cut = true;
        }
        // What was passed leaves first; the server's side goes at once.
        pair->server->disconnect(this);
        pair->server->abort();
        pair->client->disconnectFromHost();
    }

    CuttingProxy *m_owner;
    quint16 m_serverPort;
    QByteArray m_cutAfter;
    int m_replyBytes;
    QTcpServer *m_listener = nullptr;
    std::vector<std::unique_ptr<Pair>> m_pairs;
};

CuttingProxy::CuttingProxy(quint16 serverPort, const QByteArray &cutAfter, int replyBytes)
{
    auto *worker = new CuttingProxyWorker(this, serverPort, cutAfter, replyBytes);
    // The worker's listen result becomes m_port.
    m_port = m_thread.start(worker, [worker] { return worker->listen(); },
                            [worker] { worker->shutdown(); });
}

CuttingProxy::~CuttingProxy()
{
    m_thread.stop();
}

int CuttingProxy::connections() const
{
    // The worker thread writes m_connections, so it is read under the same mutex.
    QMutexLocker lock(&m_mutex);
    return m_connections;
}

bool CuttingProxy::cut() const
{
    QMutexLocker lock(&m_mutex);
    return m_cut;
}
