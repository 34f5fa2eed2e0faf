/*
 * Turns exceptions that escape event handlers or guarded code into the error box.
 */
#include "platform/errorbox.h"

#include <QWidget>

#include "platform/dialogs.h"

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showCurrentException();
        // The event counts as handled once its exception has been shown.
        return true;
    }
}

void showExceptionBox(const QString &message, QWidget *parent)
{
    Dialogs::errorBox(parent, message);
}

void showCurrentException(QWidget *parent)
{
    QString message;
    try {
        // Rethrows the exception in flight to read it: a std::exception gives its what() text,
        // anything else a fixed one.
        throw;
    } catch (const std::exception &e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown exception.");
    }
    try {
        showExceptionBox(message, parent);
    } catch (...) {
        // The box itself failed: nothing more can be shown.
    }
}
