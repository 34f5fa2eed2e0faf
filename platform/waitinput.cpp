#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/wait.h"

namespace {

// Mouse presses, double-clicks and key presses are swallowed with a beep while a wait runs.
bool swallowInput(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton || me->button() == Qt::RightButton) {
            if (qobject_cast<QApplication *>(QCoreApplication::instance()))
                QApplication::beep();
            return true;
        }
        return false;
    }
    case QEvent::ShortcutOverride:
        // Claimed, so no menu shortcut runs; the key press that follows is swallowed below.
        event->accept();
        return true;
    case QEvent::KeyPress:
        if (qobject_cast<QApplication *>(QCoreApplication::instance()))
            QApplication::beep();
        return true;
    default:
        return false;
    }
}

const bool installed = (setWaitInputFilter(swallowInput), true);

} // namespace

// Named by the platform library's link options, so that this file is linked wherever the
// widgets part is, though nothing calls into it.
extern "C" void qpWaitInputFilterLinked()
{
    (void)installed;
}
