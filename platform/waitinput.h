#pragma once

#include <QList>
#include <QPointer>

class QAction;
class QKeySequence;
class QMenu;
class QMenuBar;

// A menu of a window's menu bar that the user can still reach while a wait runs (wait.h),
// for as long as this object lives. The menu opens by a press on its title or by the
// title's mnemonic; in the open menu the arrows up and down, Escape and a press outside it
// work; of its items only the given actions can be chosen, by mouse, by Enter or Return, and
// by their own shortcut while the menu is closed. Every other press and key stays swallowed
// with a beep: the menu's other items, the bar's other titles, the rest of the window.
class WaitReachableMenu
{
public:
    WaitReachableMenu(QMenuBar *bar, QMenu *menu, const QList<QAction *> &actions);
    ~WaitReachableMenu();
    WaitReachableMenu(const WaitReachableMenu &) = delete;
    WaitReachableMenu &operator=(const WaitReachableMenu &) = delete;

    QMenuBar *bar() const;
    QMenu *menu() const;
    // True for one of the given actions while it is enabled.
    bool choosable(const QAction *action) const;
    // True when key is the shortcut of a choosable action.
    bool choosableBy(const QKeySequence &key) const;

private:
    QPointer<QMenuBar> m_bar;
    QPointer<QMenu> m_menu;
    QList<QPointer<QAction>> m_actions;
};
