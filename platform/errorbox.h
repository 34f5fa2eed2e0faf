#pragma once

#include <exception>
#include <functional>
#include <utility>

#include <QApplication>
#include <QEvent>

#include "platform/operationgate.h"

class QWidget;

// No exception may cross the Qt event loop. What escapes a handler ends in the error box with
// the exception's message, the way the Windows class library showed its exceptions.
class TApplication : public QApplication
{
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

// Shows the error box for the exception being handled; call it only inside a catch block.
void showCurrentException(QWidget *parent = nullptr);

// The error box for a message (error icon, OK, the application's title as caption).
void showExceptionBox(const QString &message, QWidget *parent = nullptr);

// Runs a handler and shows the error box for anything it throws. Returns false when it threw.
template <typename F>
bool runGuarded(F &&handler, QWidget *parent = nullptr)
{
    try {
        std::forward<F>(handler)();
        return true;
    } catch (...) {
        showCurrentException(parent);
        return false;
    }
}

// Wraps a handler for connect(): the exception stops in the wrapper.
template <typename F>
auto guarded(F handler, QWidget *parent = nullptr)
{
    return [handler = std::move(handler), parent](auto &&...args) mutable {
        runGuarded([&] { handler(std::forward<decltype(args)>(args)...); }, parent);
    };
}

// A window's handler as a command: what it throws ends in the error box, and with a gate it is
// refused (the gate beeps) while the gate's work runs.
template <typename Window>
std::function<void()> guardedHandler(Window *window, void (Window::*handler)(),
                                     OperationGate *gate = nullptr)
{
    return [window, handler, gate] {
        if (gate && !gate->admit())
            return;
        runGuarded([window, handler] { (window->*handler)(); }, window);
    };
}

// Binds a window's handler to a signal as a guarded command; the signal's arguments are dropped.
template <typename Sender, typename Signal, typename Window>
QMetaObject::Connection bindHandler(Sender *sender, Signal signal, Window *window,
                                    void (Window::*handler)(), OperationGate *gate = nullptr)
{
    return QObject::connect(sender, signal, window, guardedHandler(window, handler, gate));
}

// Runs a handler for one kind of event of the objects it watches; the event goes on.
class EventHook : public QObject
{
public:
    EventHook(QObject *parent, QEvent::Type type, std::function<void()> handler)
        : QObject(parent), m_type(type), m_handler(std::move(handler))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == m_type)
            m_handler();
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_handler;
};

// Binds a window's handler to one kind of event of a watched object as a guarded command.
// The hook lives as long as the window.
template <typename Window>
EventHook *bindEvent(QObject *watched, QEvent::Type type, Window *window,
                     void (Window::*handler)())
{
    auto *hook = new EventHook(window, type, guardedHandler(window, handler));
    watched->installEventFilter(hook);
    return hook;
}
