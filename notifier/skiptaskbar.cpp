/*
 * On X11 through xcb, appends the skip-taskbar and skip-pager atoms to a window's _NET_WM_STATE.
 * On any other platform, or without an X connection, it returns without doing anything. If any
 * atom cannot be interned, nothing is changed.
 */
#include "notifier/skiptaskbar.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>

namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    // only_if_exists is 0, so the atom is created when missing. The reply call waits for the round
    // trip.
    xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    // The error is discarded, and XCB_ATOM_NONE tells the caller the lookup failed.
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    // xcb allocates the reply with malloc, and the caller must free it.
    free(reply);
    return atom;
}

} // namespace

void skipTaskbar(QWidget *window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    // winId creates the native window if needed, so the property is set before the window is
    // mapped.
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t skip[2] = {internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                internAtom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    if (state == XCB_ATOM_NONE || skip[0] == XCB_ATOM_NONE || skip[1] == XCB_ATOM_NONE)
        return;
    // Qt merges its own states into what it finds on the unmapped window.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 2, skip);
    // Sends the request at once rather than waiting for the next flush.
    xcb_flush(connection);
}
