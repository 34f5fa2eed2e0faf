#pragma once

#include <QByteArray>
#include <QMutex>

#include "tests/support/serverthread.h"

class CuttingProxyWorker;

// A TCP relay on 127.0.0.1, port 0, in front of a real server on 127.0.0.1: every connection
// is passed through, except that the first one is cut off in mid-reply. Once the client of
// that connection has sent the line cutAfter, the relay passes replyBytes more bytes of the
// server's answer and then closes both sides, as a connection that breaks would. It runs in a
// thread of its own, so it relays while the client blocks.
class CuttingProxy {
public:
    CuttingProxy(quint16 serverPort, const QByteArray &cutAfter, int replyBytes);
    ~CuttingProxy();
    CuttingProxy(const CuttingProxy &) = delete;
    CuttingProxy &operator=(const CuttingProxy &) = delete;

    quint16 port() const { return m_port; }
    QByteArray portText() const { return QByteArray::number(m_port); }

    int connections() const; // accepted so far
    bool cut() const;        // the first connection has been cut

private:
    friend class CuttingProxyWorker;
    ServerThread m_thread;
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    int m_connections = 0;
    bool m_cut = false;
};
