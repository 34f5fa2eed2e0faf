/*
 * Startup helpers for the real-server fixtures: freePort borrows a port from the system and
 * releases it, and waitForGreeting keeps connecting until the server's first line matches.
 */
#include "tests/support/serverprobe.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool waitForGreeting(quint16 port, const QByteArray &greeting, int ms,
                     const std::function<bool()> &running)
{
    QDeadlineTimer deadline(ms);
    // Each attempt uses a fresh socket, up to 500 ms to connect and a second per read, then 20 ms
    // sleep; the deadline is only checked between attempts.
    while (!deadline.hasExpired()) {
        if (running && !running())
            return false;
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(500)) {
            while (!probe.canReadLine() && probe.waitForReadyRead(1000)) {
            }
            if (probe.readLine().startsWith(greeting)) {
                probe.write("QUIT\r\n");
                probe.waitForBytesWritten(500);
                return true;
            }
        }
        QThread::msleep(20);
    }
    return false;
}
