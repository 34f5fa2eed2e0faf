#pragma once

// Measuring helpers the bench drivers share: a stopwatch, the median and spread of a run's
// figures, the longest time the window's thread went without processing events and the
// offscreen default.

#include <algorithm>
#include <chrono>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace Bench {

using Clock = std::chrono::steady_clock;

// Windows show on the offscreen platform unless the caller names one. Call before the
// application is made.
inline void offscreenUnlessSet()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

template <typename F>
double timedMs(F &&f)
{
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The middle figure; the mean of the two middle ones for an even count.
inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The least, middle and greatest of a run's figures.
struct Spread
{
    double min = 0, median = 0, max = 0;
};

inline Spread spread(const std::vector<double> &v)
{
    if (v.empty())
        return {};
    const auto [least, greatest] = std::minmax_element(v.begin(), v.end());
    return {*least, Bench::median(v), *greatest};
}

// Longest gap between ticks of a 1 ms timer: how long the window went without events.
class GapMeter
{
public:
    GapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
        QCoreApplication::processEvents();
    }
    double stopMs()
    {
        QCoreApplication::processEvents();
        m_timer.stop();
        m_longest = std::max(m_longest, m_clock.nsecsElapsed() - m_last);
        return double(m_longest) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

} // namespace Bench
