/*
 * Carries an Edit menu command to the control that has the keyboard focus in the given window.
 * onFocused takes the focused widget, matches it as a rich or plain text editor or, through
 * lineEditOf, as a line edit standing alone or inside a combo or spin box, and hands it to run,
 * which calls the method of the same name on whichever editor type it gets.
 */
#include "platform/editcommands.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace EditCommands {

namespace {

// A combo box without an editable field gives no line edit, so it counts as no editor at all.
QLineEdit *lineEditOf(QWidget *w)
{
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit;
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return combo->lineEdit();
    if (qobject_cast<QAbstractSpinBox *>(w))
        return w->findChild<QLineEdit *>();
    return nullptr;
}

// The three kinds of editor name the commands alike.
template <typename Edit>
void run(Edit *e, Command command)
{
    // Copy and SelectAll leave the text as it is, so only these three are refused on a read-only
    // editor.
    const bool changes =
        command == Command::Undo || command == Command::Cut || command == Command::Paste;
    if (changes && e->isReadOnly())
        return;
    switch (command) {
    case Command::Undo: e->undo(); break;
    case Command::Cut: e->cut(); break;
    case Command::Copy: e->copy(); break;
    case Command::Paste: e->paste(); break;
    case Command::SelectAll: e->selectAll(); break;
    }
}

} // namespace

bool isReadOnly(QWidget *control)
{
    if (auto *text = qobject_cast<QTextEdit *>(control))
        return text->isReadOnly();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(control))
        return plain->isReadOnly();
    if (QLineEdit *line = lineEditOf(control))
        return line->isReadOnly();
    return false;
}

void onFocused(QWidget *window, Command command)
{
    try {
        QWidget *focus = QApplication::focusWidget();
        // A focus in another top-level window is ignored, so one window's menu never edits
        // another.
        if (!focus || focus->window() != window)
            return;
        if (auto *text = qobject_cast<QTextEdit *>(focus))
            run(text, command);
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(focus))
            run(plain, command);
        else if (QLineEdit *line = lineEditOf(focus))
            run(line, command);
    } catch (...) {
    }
}

} // namespace EditCommands
