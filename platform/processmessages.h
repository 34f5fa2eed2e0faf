#pragma once

#include <QElapsedTimer>

// Lets the application's pending events run (painting, timers, socket notifications) from
// inside a long operation on the user-interface thread. Does nothing without an application.
void processMessages();

// processMessages for a loop over many small steps (the lines of a message): pumps at most
// once every interval, counted from the pump's creation, so windows keep painting and timers
// keep firing without a pass through the event loop for every step. Quick steps read the
// clock only every few dozen steps; slow ones at every step.
class TMessagePump {
public:
    static constexpr int DefaultInterval = 20; // ms
    static constexpr int MaxStepsPerLook = 32;

    explicit TMessagePump(int intervalMs = DefaultInterval);
    void pump();

private:
    QElapsedTimer m_since;
    qint64 m_intervalNs;
    qint64 m_lastLookNs = 0;
    int m_steps = 0;
    int m_stepsPerLook = 1;
};
