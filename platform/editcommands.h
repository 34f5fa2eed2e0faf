#pragma once

class QWidget;

// The Edit menu's commands on the focused control of a window: a text editor, a line edit, or
// the edit field of a combo or spin box. Nothing happens when the focus is elsewhere or in
// another window, and a failure is not reported: the Edit commands report nothing. Undo, Cut
// and Paste change no read-only control.
namespace EditCommands {

enum class Command { Undo, Cut, Copy, Paste, SelectAll };

void onFocused(QWidget *window, Command command);

// A text editor or line edit (or the edit field of a combo or spin box) that takes no input.
bool isReadOnly(QWidget *control);

} // namespace EditCommands
