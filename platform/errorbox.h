#pragma once

#include <exception>
#include <utility>

#include <QApplication>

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
