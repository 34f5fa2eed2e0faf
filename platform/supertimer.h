#pragma once

#include <QObject>
#include <QTimer>

// The millisecond timer. A QTimer on the UI thread gives what the design's worker-thread timer
// promised its handlers: every tick runs on the UI thread, and never inside a tick that is
// still running (a handler may run a nested event loop; ticks due meanwhile are dropped).
class TSuperTimer : public QObject
{
    Q_OBJECT
public:
    enum class ThreadPriority { Idle, Lowest, Lower, Normal, Higher, Highest, TimeCritical };

    explicit TSuperTimer(QObject *parent = nullptr);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    int interval() const { return m_interval; } // milliseconds, default 1000
    void setInterval(int ms);                    // restarts a running timer; 0 stops it

    // Kept for the design's settings; ticks run on the UI thread whatever it says.
    ThreadPriority threadPriority() const { return m_priority; }
    void setThreadPriority(ThreadPriority priority) { m_priority = priority; }

signals:
    void timer(); // OnTimer

private:
    void tick();
    void restart();

    QTimer m_timer;
    bool m_enabled = false;
    bool m_inTick = false;
    int m_interval = 1000;
    ThreadPriority m_priority = ThreadPriority::Normal;
};
