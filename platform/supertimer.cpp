#include "platform/supertimer.h"

#include <QPointer>

TSuperTimer::TSuperTimer(QObject *parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(m_interval);
    connect(&m_timer, &QTimer::timeout, this, &TSuperTimer::tick);
}

void TSuperTimer::setEnabled(bool enabled)
{
    // Switching on a running timer leaves its period alone.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    restart();
}

void TSuperTimer::setInterval(int ms)
{
    m_interval = qMax(0, ms);
    restart();
}

void TSuperTimer::restart()
{
    if (m_enabled && m_interval > 0)
        m_timer.start(m_interval);
    else
        m_timer.stop();
}

void TSuperTimer::tick()
{
    if (m_inTick || !m_enabled)
        return;
    // The handler may delete this timer or throw; the flag must not outlive either.
    QPointer<TSuperTimer> self(this);
    m_inTick = true;
    struct Reset {
        QPointer<TSuperTimer> &timer;
        ~Reset()
        {
            if (timer)
                timer->m_inTick = false;
        }
    } reset{self};
    emit timer();
}
