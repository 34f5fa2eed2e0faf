#pragma once

#include "platform/sockettransport.h"

// A connection that never comes up: a server slow to accept. The attempt waits until the
// client closes it or its time runs out. Put in place with TWSocket::setTransportFactory.
class StalledTransport : public TSocketTransport {
public:
    void connectTo(const QHostAddress &address, quint16 port) override;
    void write(const QByteArray &bytes) override;
    QByteArray takeReceived() override;
    bool hasPendingWrite() const override;
    void shutdown() override;
    void close() override;

    // Connection attempts since the count was last reset.
    static int attempts;
};
