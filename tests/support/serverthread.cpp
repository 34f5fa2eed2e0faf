/*
 * Runs a fake server's worker in its own QThread; start and stop block until their code has run in
 * that thread, so the caller gets the port and a finished teardown.
 */
#include "tests/support/serverthread.h"

#include <QObject>

ServerThread::~ServerThread()
{
    stop();
}

quint16 ServerThread::start(QObject *worker, const std::function<quint16()> &listen,
                            std::function<void()> shutdown)
{
    m_worker = worker;
    m_shutdown = std::move(shutdown);
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    quint16 port = 0;
    // port is captured by reference; the blocking call returns only after the lambda has run.
    QMetaObject::invokeMethod(m_worker, [&] { port = listen(); }, Qt::BlockingQueuedConnection);
    return port;
}

void ServerThread::stop()
{
    if (!m_worker)
        return;
    QMetaObject::invokeMethod(m_worker, [this] {
        if (m_shutdown)
            m_shutdown();
        delete m_worker;
    }, Qt::BlockingQueuedConnection);
    m_worker = nullptr;
    m_thread.quit();
    m_thread.wait();
}
