/*
 * Runs pending events on demand. TMessagePump spaces these runs by timing the steps and choosing
 * how many steps to skip between clock reads.
 */
#include "platform/processmessages.h"

#include <QCoreApplication>

void processMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

TMessagePump::TMessagePump(int intervalMs)
    : m_intervalNs(qint64(intervalMs) * 1000000)
{
    m_since.start();
}

void TMessagePump::pump()
{
    if (++m_steps < m_stepsPerLook)
        return;
    const qint64 now = m_since.nsecsElapsed();
    // The average step time since the last look: 32 steps in 64,000 ns give 2,000 ns. A quarter of
    // 20 ms is 5,000,000 ns, which allows 2,500 steps, bounded down to 32.
    const qint64 perStep = (now - m_lastLookNs) / m_steps;
    m_steps = 0;
    m_lastLookNs = now;
    // The next look comes after about a quarter of the interval's worth of steps.
    m_stepsPerLook = perStep > 0 ? int(qBound<qint64>(1, m_intervalNs / 4 / perStep, qint64(MaxStepsPerLook)))
                                 : MaxStepsPerLook;
    // The interval counts from creation or from the last pump.
    if (now < m_intervalNs)
        return;
    processMessages();
    m_since.restart();
    // The clock restarts here, so the next average starts from zero.
    m_lastLookNs = 0;
}
