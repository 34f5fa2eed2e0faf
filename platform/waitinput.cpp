#include "platform/waitinput.h"

#include <algorithm>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QShortcutEvent>
#include <QWindow>

#include "platform/wait.h"

namespace {

std::vector<const WaitReachableMenu *> &reachableMenus()
{
    static std::vector<const WaitReachableMenu *> menus;
    return menus;
}

void refuse()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
}

const WaitReachableMenu *reachableOf(const QMenu *menu)
{
    if (!menu)
        return nullptr;
    for (const WaitReachableMenu *m : reachableMenus())
        if (m->menu() == menu)
            return m;
    return nullptr;
}

bool isReachableBar(const QObject *object)
{
    return std::any_of(
        reachableMenus().begin(), reachableMenus().end(),
        [object](const WaitReachableMenu *m) { return m->bar() && m->bar() == object; });
}

// The reachable menu whose title lies at pos of bar.
const WaitReachableMenu *titleAt(const QMenuBar *bar, QPoint pos)
{
    const QAction *title = bar->actionAt(pos);
    if (!title)
        return nullptr;
    for (const WaitReachableMenu *m : reachableMenus())
        if (m->bar() == bar && m->menu() && m->menu()->menuAction() == title)
            return m;
    return nullptr;
}

bool isMnemonicOf(const QKeySequence &key, const WaitReachableMenu &m)
{
    return m.menu() && key == QKeySequence::mnemonic(m.menu()->title());
}

// The widget that a mouse event sent to watched goes to, and where in it. The window system
// hands the event to a window first, which passes it on to a widget: the open popup, or the
// widget under the mouse. Judged there, a refused press gives no focus either.
QWidget *mouseTarget(QObject *watched, const QMouseEvent *me, QPoint *pos)
{
    if (watched->isWidgetType()) {
        *pos = me->position().toPoint();
        return static_cast<QWidget *>(watched);
    }
    const QPoint global = me->globalPosition().toPoint();
    QWidget *top = QApplication::activePopupWidget();
    if (!top) {
        const auto *window = qobject_cast<QWindow *>(watched);
        const QWidgetList tops = QApplication::topLevelWidgets();
        const auto it = std::find_if(tops.begin(), tops.end(), [window](QWidget *w) {
            return window && w->windowHandle() == window;
        });
        if (it == tops.end())
            return nullptr;
        top = *it;
    }
    QWidget *target = top->childAt(top->mapFromGlobal(global));
    if (!target)
        target = top;
    *pos = target->mapFromGlobal(global);
    return target;
}

// A press or release at pos of target that reaches a reachable menu: its title, one of its
// actions, or a place outside the open menu (which closes it).
bool reachesMenu(QWidget *target, QPoint pos)
{
    if (const auto *bar = qobject_cast<QMenuBar *>(target))
        return titleAt(bar, pos) != nullptr;
    const auto *menu = qobject_cast<QMenu *>(target);
    const WaitReachableMenu *m = reachableOf(menu);
    return m && (!menu->rect().contains(pos) || m->choosable(menu->actionAt(pos)));
}

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return true;
    default:
        return false;
    }
}

enum class KeyUse {
    Refused,   // swallowed with a beep
    Silent,    // a modifier on its own: swallowed, the key it goes with decides
    Delivered, // goes to the open reachable menu (or the bar) as a key press
    Shortcut,  // a mnemonic or shortcut that the shortcut map hands to the menu
};

KeyUse keyUse(const QKeyEvent *ke)
{
    if (isModifierKey(ke->key()))
        return KeyUse::Silent;
    const Qt::KeyboardModifiers mods = ke->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                          Qt::AltModifier | Qt::MetaModifier);
    if (QWidget *popup = QApplication::activePopupWidget()) {
        // An open popup takes every key; only a reachable menu's moves and choice pass.
        const WaitReachableMenu *m = reachableOf(qobject_cast<QMenu *>(popup));
        if (!m || mods != Qt::NoModifier)
            return KeyUse::Refused;
        switch (ke->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Escape:
            return KeyUse::Delivered;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return m->choosable(m->menu()->activeAction()) ? KeyUse::Delivered : KeyUse::Refused;
        default:
            return KeyUse::Refused;
        }
    }
    const QKeySequence key(QKeyCombination(mods, Qt::Key(ke->key())));
    for (const WaitReachableMenu *m : reachableMenus()) {
        if (isMnemonicOf(key, *m) || m->choosableBy(key))
            return KeyUse::Shortcut;
    }
    // Escape takes the bar out of the keyboard mode that a closed menu leaves it in.
    if (ke->key() == Qt::Key_Escape && mods == Qt::NoModifier &&
        isReachableBar(QApplication::focusWidget()))
        return KeyUse::Delivered;
    return KeyUse::Refused;
}

// A shortcut event that the shortcut map sends for a key that keyUse let through.
bool shortcutReaches(QObject *watched, const QKeySequence &key)
{
    const auto *action = qobject_cast<QAction *>(watched);
    for (const WaitReachableMenu *m : reachableMenus()) {
        if (watched == m->bar() && isMnemonicOf(key, *m))
            return true;
        if (action && m->choosable(action) && action->shortcuts().contains(key))
            return true;
    }
    return false;
}

// Mouse presses, double-clicks and key presses are swallowed with a beep while a wait runs,
// all but those that reach a menu a window keeps reachable.
bool swallowInput(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        const auto *me = static_cast<QMouseEvent *>(event);
        QPoint pos;
        QWidget *target = mouseTarget(watched, me, &pos);
        if (target && event->type() != QEvent::MouseButtonDblClick && reachesMenu(target, pos))
            return false;
        if (event->type() == QEvent::MouseButtonRelease) {
            // Over a reachable menu's other items or the bar's other titles a release would
            // choose what its press could not.
            if (!isReachableBar(target) && !reachableOf(qobject_cast<QMenu *>(target)))
                return false;
            refuse();
            return true;
        }
        if (me->button() == Qt::LeftButton || me->button() == Qt::RightButton) {
            refuse();
            return true;
        }
        return false;
    }
    case QEvent::MouseMove: {
        // With a reachable menu open, the bar's other titles would open their own menus.
        // The open menu passes its moves on to the bar.
        const auto *bar = qobject_cast<QMenuBar *>(watched);
        if (!bar || !reachableOf(qobject_cast<QMenu *>(QApplication::activePopupWidget())))
            return false;
        const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
        return bar->actionAt(pos) && !titleAt(bar, pos);
    }
    case QEvent::ShortcutOverride:
        // Claimed, so no shortcut runs; the key press that follows is judged below. A key
        // that reaches a menu through the shortcut map is left to it.
        if (keyUse(static_cast<QKeyEvent *>(event)) == KeyUse::Shortcut)
            return false;
        event->accept();
        return true;
    case QEvent::Shortcut:
        if (shortcutReaches(watched, static_cast<QShortcutEvent *>(event)->key()))
            return false;
        refuse();
        return true;
    case QEvent::KeyPress:
        switch (keyUse(static_cast<QKeyEvent *>(event))) {
        case KeyUse::Delivered:
            return false;
        case KeyUse::Silent:
            return true;
        case KeyUse::Refused:
        case KeyUse::Shortcut:
            refuse();
            return true;
        }
        return true;
    default:
        return false;
    }
}

const bool installed = (setWaitInputFilter(swallowInput), true);

} // namespace

WaitReachableMenu::WaitReachableMenu(QMenuBar *bar, QMenu *menu, const QList<QAction *> &actions)
    : m_bar(bar)
    , m_menu(menu)
{
    for (QAction *a : actions)
        m_actions << a;
    reachableMenus().push_back(this);
}

WaitReachableMenu::~WaitReachableMenu()
{
    auto &menus = reachableMenus();
    menus.erase(std::remove(menus.begin(), menus.end(), this), menus.end());
}

QMenuBar *WaitReachableMenu::bar() const
{
    return m_bar;
}

QMenu *WaitReachableMenu::menu() const
{
    return m_menu;
}

bool WaitReachableMenu::choosable(const QAction *action) const
{
    return action && action->isEnabled() &&
           std::any_of(m_actions.begin(), m_actions.end(),
                       [action](const QPointer<QAction> &a) { return a == action; });
}

bool WaitReachableMenu::choosableBy(const QKeySequence &key) const
{
    return !key.isEmpty() && std::any_of(m_actions.begin(), m_actions.end(),
                                         [&key, this](const QPointer<QAction> &a) {
                                             return choosable(a) && a->shortcuts().contains(key);
                                         });
}

// Named by the platform library's link options, so that this file is linked wherever the
// widgets part is, though nothing else may call into it.
extern "C" void qpWaitInputFilterLinked()
{
    (void)installed;
}
