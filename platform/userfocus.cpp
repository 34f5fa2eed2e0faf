/*
 * Turns the application's focus events into entered() and left() signals for moves the user makes.
 * Focus taken by window activation, popups or the menu bar is ignored. m_lent holds the widget
 * that lost focus to the menu bar until focus comes back to it, which gives no signal, or goes to
 * another widget, which reports left for it, then entered.
 */
#include "platform/userfocus.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMenuBar>

UserFocus::UserFocus(QObject *parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

UserFocus::~UserFocus()
{
    qApp->removeEventFilter(this);
}

bool UserFocus::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::FocusIn && type != QEvent::FocusOut) || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return false;
    if (qobject_cast<QMenuBar *>(widget))
        return false;
    if (reason == Qt::MenuBarFocusReason) {
        if (type == QEvent::FocusOut)
            m_lent = widget;
        else if (widget == m_lent)
            m_lent = nullptr;
        return false;
    }
    if (type == QEvent::FocusIn && m_lent) {
        QWidget *lent = m_lent;
        m_lent = nullptr;
        if (lent == widget)
            return false; // back where it was
        emit left(lent);
    }
    if (type == QEvent::FocusIn)
        emit entered(widget);
    else
        emit left(widget);
    // Always false: the filter only watches, and every focus event still reaches its widget.
    return false;
}
