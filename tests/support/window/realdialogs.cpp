/*
 * Helpers for window tests that use real modal dialogs. GiveUp closes the active modal widget when
 * its single-shot timer fires, RealDialogs turns the dialog script off for its lifetime and back
 * on afterwards, and whenFileDialogShows polls for a modal file dialog.
 */
#include "tests/support/window/realdialogs.h"

#include <QApplication>
#include <QFileDialog>

#include "platform/dialogs.h"

GiveUp::GiveUp(int bound)
{
    m_timer.setSingleShot(true);
    // Closes only the modal widget that is active at that moment, once.
    QObject::connect(&m_timer, &QTimer::timeout, [] {
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    });
    m_timer.start(bound);
}

RealDialogs::RealDialogs() : m_wasScripted(Dialogs::script().active())
{
    Dialogs::script().end();
}

RealDialogs::~RealDialogs()
{
    if (m_wasScripted)
        Dialogs::script().begin();
}

void whenFileDialogShows(QTimer &poll, const std::function<void(QFileDialog *)> &answer)
{
    poll.setInterval(20);
    // poll is stopped before answer runs, so a dialog that is slow to close is not handed over a
    // second time.
    QObject::connect(&poll, &QTimer::timeout, [&poll, answer] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        answer(dialog);
    });
    poll.start();
}
