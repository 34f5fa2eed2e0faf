#pragma once

#include <functional>

#include <QThread>

class QObject;

// The thread of a fake server's worker, so that the server answers while the client blocks.
class ServerThread {
public:
    ServerThread() = default;
    ~ServerThread();
    ServerThread(const ServerThread &) = delete;
    ServerThread &operator=(const ServerThread &) = delete;

    // Moves worker into the thread and starts it; runs listen there and returns its port
    // (0: not listening). shutdown runs there before the worker is deleted.
    quint16 start(QObject *worker, const std::function<quint16()> &listen,
                  std::function<void()> shutdown);
    // Shuts the worker down, deletes it in its thread and ends the thread; at most once.
    void stop();

private:
    QThread m_thread;
    QObject *m_worker = nullptr;
    std::function<void()> m_shutdown;
};
