#pragma once

class QWidget;

// Keeps a top-level window out of the taskbar and the pager. Qt::Tool does
// it for most window managers; on X11 the window's _NET_WM_STATE also gets
// the skip flags. Call it before each show: the window manager drops the
// state of a withdrawn window.
void skipTaskbar(QWidget *window);
