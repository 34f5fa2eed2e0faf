#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QEvent;
class QEventLoop;

// What a running wait does with an event sent to the application: true swallows it. The
// platform's widgets part installs the filter that swallows presses with a beep, except what
// a window lets through (waitinput.h); a program without widgets gets no input to swallow.
using WaitInputFilter = bool (*)(QObject *watched, QEvent *event);
void setWaitInputFilter(WaitInputFilter filter);

// The modal countdown wait that every network wait of the mail clients runs in.
//
// Run(limit) spins a nested event loop: windows keep painting and timers keep firing, but
// mouse presses, double-clicks and key presses are swallowed with a beep (the input filter
// above), all but those a window keeps reachable (waitinput.h). Caption holds the seconds
// left of the innermost wait; every Interval (1000 ms) it counts down by one, and at 0 the
// wait ends and the OnTimeout handler runs. Stop() ends the innermost running wait at once.
// Waits nest (a timer handler may start another one); they end last in, first out: an outer
// wait whose time ran out or that was stopped ends as soon as the waits inside it have ended.
//
// OnTimeout is one handler, not a signal: each client installs its own at every Connect, so a
// wait shared by two clients reports to the client that connected last. The handler is bound
// to a receiver and is forgotten when the receiver is destroyed.
class TWait : public QObject {
    Q_OBJECT
public:
    explicit TWait(QObject *parent = nullptr);
    ~TWait() override;

    QString Caption() const { return m_caption; }
    int Interval() const { return m_interval; }
    void setInterval(int ms); // tests shorten the second

    void setOnTimeout(QObject *receiver, std::function<void()> handler);
    // Removes the handler when it belongs to receiver.
    void clearOnTimeout(QObject *receiver);
    QObject *timeoutReceiver() const { return m_timeoutReceiver; }

    // Runs one wait of limitSeconds (0 counts as 15). Returns true when it was stopped, false
    // when its time ran out. When ticket is given it receives an id that Stop(ticket) takes.
    bool Run(int limitSeconds, quint64 *ticket = nullptr);
    // When a wait of limitSeconds begun now would run out, in this wait's seconds.
    QDeadlineTimer deadline(int limitSeconds) const;
    // Runs one wait that runs out at `until`: the rest of a countdown that several waits
    // share. Caption shows the seconds begun; a time already up runs out at once.
    bool RunUntil(const QDeadlineTimer &until, quint64 *ticket = nullptr);
    // Ends the innermost running wait.
    void Stop();
    // Ends the wait with this ticket (a no-op when it already ended).
    void Stop(quint64 ticket);

    bool isRunning() const { return !m_frames.empty(); }
    int depth() const { return int(m_frames.size()); }

signals:
    void captionChanged(const QString &caption);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Frame {
        quint64 ticket;
        int remaining;
        bool stopped;
        bool expired;
        QEventLoop *loop;
    };

    void tick();
    void setCaption(const QString &caption);
    void endFrame(Frame &frame);

    QString m_caption;
    int m_interval = 1000;
    QTimer m_timer;
    std::vector<Frame> m_frames;
    // One loop per nesting depth, kept for the next wait at that depth.
    std::vector<std::unique_ptr<QEventLoop>> m_loops;
    quint64 m_nextTicket = 1;
    std::function<void()> m_onTimeout;
    QPointer<QObject> m_timeoutReceiver;
    bool m_filterInstalled = false;
};
