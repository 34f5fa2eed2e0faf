#pragma once

#include <functional>

#include <QPointer>

class QObject;

// The gate of one kind of long work (a list loop, a mail session, a send). While work runs
// under it, the commands that would disturb that work are refused, and a request to close the
// window is kept and carried out once the work has ended. Work may nest: the gate is busy
// until the outermost scope has ended.
class OperationGate
{
public:
    struct Actions
    {
        std::function<void()> refuse;   // a command came while busy (the programs beep)
        std::function<void()> finished; // the last scope ended, before a kept close runs
        std::function<void()> close;    // carries out a kept close, from the event loop
    };

    // Marks the gate busy for its lifetime.
    class Scope
    {
    public:
        explicit Scope(OperationGate &gate);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        OperationGate &m_gate;
    };

    // The kept close is posted to context's thread and dropped if context is gone by then.
    OperationGate(QObject *context, Actions actions);
    OperationGate(const OperationGate &) = delete;
    OperationGate &operator=(const OperationGate &) = delete;

    bool busy() const { return m_depth > 0; }
    // True when a command may start; otherwise the refusal runs and the result is false.
    bool admit();
    // A close was asked for: false when the gate is idle (close now), true when the close is
    // kept until the work has ended.
    bool keepClose();
    // A close is waiting for the work to end; long loops stop early on it.
    bool closeKept() const { return m_closeKept; }

private:
    void leave();

    QPointer<QObject> m_context;
    Actions m_actions;
    int m_depth = 0;
    bool m_closeKept = false;
};
