/*
 * A transport that never connects: it only counts connection attempts, sends and receives nothing,
 * and never has a write pending.
 */
#include "tests/support/stalledtransport.h"

int StalledTransport::attempts = 0;

void StalledTransport::connectTo(const QHostAddress &, quint16)
{
    ++attempts;
}

void StalledTransport::write(const QByteArray &) {}

QByteArray StalledTransport::takeReceived()
{
    return {};
}

bool StalledTransport::hasPendingWrite() const
{
    return false;
}

void StalledTransport::shutdown() {}

void StalledTransport::close() {}
