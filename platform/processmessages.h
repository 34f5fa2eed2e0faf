#pragma once

#include <QElapsedTimer>

// Lets the application's pending events run (painting, timers, socket notifications) from
// inside a long operation on the user-interface thread. Does nothing without an application.
void processMessages();

// processMessages for a loop over many small steps (the lines of a message): pumps at most
// once every interval, counted from the pump's creation, so windows keep painting and timers
// keep firing without a pass through the event loop for every step.
class TMessagePump {
public:
    static constexpr int DefaultInterval = 20; // ms

    explicit TMessagePump(int intervalMs = DefaultInterval);
    void pump();

private:
    QElapsedTimer m_since;
    int m_interval;
};
