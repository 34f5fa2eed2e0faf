/*
 * Starts Xvfb as a child process and learns its display number from the server's standard output.
 * The destructor terminates a running server and waits up to 5 s for it to finish.
 */
#include "tests/support/xvfb.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

XvfbServer::~XvfbServer()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
}

bool XvfbServer::installed()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

bool XvfbServer::start()
{
    // -displayfd picks a free display and tells its number.
    m_server.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1024x768x24",
                                            "-nolisten", "tcp"});
    if (!m_server.waitForStarted(5000))
        return false;
    QByteArray number;
    QDeadlineTimer deadline(10000);
    // Stops at a newline, at the deadline, or when a read times out or fails. Output of "99\n",
    // for example, gives ":99".
    while (!number.contains('\n') && !deadline.hasExpired()
           && m_server.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
        number += m_server.readAllStandardOutput();
    if (!number.contains('\n'))
        return false;
    m_display = ":" + number.trimmed();
    return true;
}
