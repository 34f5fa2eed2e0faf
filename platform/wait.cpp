/*
 * Runs nested countdown waits, each in its own QEventLoop, driven by one shared QTimer. RunUntil()
 * pushes a Frame and spins that frame's loop until tick() marks it expired or Stop() marks it
 * stopped, then removes the frame and reports which of the two happened. tick() counts down every
 * running frame, not only the innermost, and Caption follows the innermost frame. While any wait
 * runs, an application-wide event filter hands each event to the input filter set by
 * setWaitInputFilter().
 */
#include "platform/wait.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace {

WaitInputFilter inputFilter = nullptr;

} // namespace

void setWaitInputFilter(WaitInputFilter filter)
{
    inputFilter = filter;
}

TWait::TWait(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(m_interval);
    connect(&m_timer, &QTimer::timeout, this, &TWait::tick);
}

TWait::~TWait()
{
    // A wait still running (the owner is torn down from inside it) must not keep spinning.
    for (Frame &f : m_frames)
        endFrame(f);
    // A loop still running is left to end and go with the event loop.
    for (std::size_t d = 0; d < m_loops.size() && d < m_frames.size(); ++d)
        m_loops[d].release()->deleteLater();
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void TWait::setInterval(int ms)
{
    // At least 1 ms, so the divisions in RunUntil() never divide by zero.
    m_interval = qMax(1, ms);
    m_timer.setInterval(m_interval);
}

void TWait::setOnTimeout(QObject *receiver, std::function<void()> handler)
{
    m_timeoutReceiver = receiver;
    m_onTimeout = std::move(handler);
}

void TWait::clearOnTimeout(QObject *receiver)
{
    if (m_timeoutReceiver == receiver) {
        m_timeoutReceiver = nullptr;
        m_onTimeout = nullptr;
    }
}

QDeadlineTimer TWait::deadline(int limitSeconds) const
{
    if (limitSeconds <= 0)
        limitSeconds = 15;
    // Seconds are counted in this wait's interval: with a 100 ms interval, a limit of 15 gives
    // 1500 ms.
    return QDeadlineTimer(qint64(limitSeconds) * m_interval);
}

bool TWait::Run(int limitSeconds, quint64 *ticket)
{
    return RunUntil(deadline(limitSeconds), ticket);
}

bool TWait::RunUntil(const QDeadlineTimer &until, quint64 *ticket)
{
    const qint64 left = qMax<qint64>(0, until.remainingTime());
    // The seconds begun; the first tick comes when the rest is whole seconds.
    const int seconds = int((left + m_interval - 1) / m_interval);
    // With 2500 ms left and 1000 ms ticks: seconds 3, firstTick 500, so Caption goes 3, 2, 1, 0
    // and ends at 2500 ms. With no time left, seconds is 0 and the first tick expires the frame.
    const int firstTick = int(left - qint64(qMax(0, seconds - 1)) * m_interval);
    // Waits end last in, first out, so the loop at this depth is free.
    const std::size_t depth = m_frames.size();
    // Loops are reused per depth, so an index is added only when nesting first reaches it.
    if (m_loops.size() <= depth)
        m_loops.push_back(std::make_unique<QEventLoop>());
    QEventLoop &loop = *m_loops[depth];
    const quint64 id = m_nextTicket++;
    if (ticket)
        *ticket = id;
    m_frames.push_back(Frame{id, seconds, false, false, &loop});
    setCaption(QString::number(seconds));

    if (!m_filterInstalled && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        m_filterInstalled = true;
    }
    // Each wait counts from its own start, whatever the shared timer had counted.
    m_timer.start(firstTick);

    loop.exec(QEventLoop::AllEvents);

    bool stopped = true;
    for (auto it = m_frames.begin(); it != m_frames.end(); ++it) {
        if (it->ticket == id) {
            // True unless tick() expired this frame.
            stopped = !it->expired;
            m_frames.erase(it);
            break;
        }
    }
    // The timer stops and the filter goes only when the last wait has ended.
    if (m_frames.empty()) {
        m_timer.stop();
        if (m_filterInstalled && QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
        m_filterInstalled = false;
    } else {
        setCaption(QString::number(m_frames.back().remaining));
    }
    return stopped;
}

void TWait::endFrame(Frame &frame)
{
    if (frame.loop)
        frame.loop->exit(0);
}

void TWait::Stop()
{
    // Walks from the innermost frame out and skips frames already ended whose loops have not yet
    // returned.
    for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it) {
        if (!it->stopped && !it->expired) {
            it->stopped = true;
            endFrame(*it);
            return;
        }
    }
}

void TWait::Stop(quint64 ticket)
{
    for (Frame &f : m_frames) {
        if (f.ticket == ticket && !f.stopped && !f.expired) {
            f.stopped = true;
            endFrame(f);
            return;
        }
    }
}

void TWait::tick()
{
    // After a shortened first tick, or after setInterval(), the timer returns to the full
    // interval.
    if (m_timer.interval() != m_interval)
        m_timer.start(m_interval);
    bool anyExpired = false;
    for (Frame &f : m_frames) {
        if (f.stopped || f.expired)
            continue;
        // Outer frames count down too, so an outer wait can run out while an inner one runs.
        if (--f.remaining <= 0) {
            f.remaining = 0;
            f.expired = true;
            endFrame(f);
            anyExpired = true;
        }
    }
    if (!m_frames.empty())
        setCaption(QString::number(m_frames.back().remaining));
    // The handler runs once per tick, however many frames ran out, and only while its receiver
    // still exists.
    if (anyExpired && m_onTimeout && m_timeoutReceiver) {
        // The copy keeps the callable alive while it runs, even if it replaces m_onTimeout.
        auto handler = m_onTimeout; // the handler may install another one
        handler();
    }
}

void TWait::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    emit captionChanged(m_caption);
}

bool TWait::eventFilter(QObject *watched, QEvent *event)
{
    if (inputFilter && inputFilter(watched, event))
        return true;
    return QObject::eventFilter(watched, event);
}
