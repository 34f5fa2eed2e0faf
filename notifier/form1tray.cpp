/*
 * Builds the tray icon and its menu and handles the menu, tray and window buttons. Each menu
 * action and tray click reaches its handler through a lambda that passes the sender. The
 * mail-client actions share one file chooser with mailClientFound and startMailClient, which the
 * alert window also calls. Every way of bringing the window back ends in showFromOutside. The
 * Hide/Show and Enable/Disable actions decide what to do from their own current caption, so each
 * caption is also the state it toggles.
 */
#include "notifier/form1.h"

#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

#include "platform/dialogs.h"
#include "platform/justone.h"
#include "platform/lineedit.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/spinedit.h"

void TForm1::buildTray()
{
    PopupMenu1 = new QMenu(this);
    SetMailClient1 = PopupMenu1->addAction(QStringLiteral("Set Mail Client..."));
    LaunchMailClient1 = PopupMenu1->addAction(QStringLiteral("Launch Mail Client..."));
    N3 = PopupMenu1->addSeparator();
    // ShowMailpeek1Click compares against this exact caption, so a new wording must change there
    // too.
    ShowMailpeek1 = PopupMenu1->addAction(QStringLiteral("Hide Mailpeek"));
    N2 = PopupMenu1->addSeparator();
    // EnableMailpeek1Click compares against this exact caption as well.
    EnableMailpeek1 = PopupMenu1->addAction(QStringLiteral("Enable Mailpeek"));
    N1 = PopupMenu1->addSeparator();
    Exit1 = PopupMenu1->addAction(QStringLiteral("Exit"));

    connect(SetMailClient1, &QAction::triggered, this, [this] { SetMailClient1Click(SetMailClient1); });
    connect(LaunchMailClient1, &QAction::triggered, this,
            [this] { LaunchMailClient1Click(LaunchMailClient1); });
    connect(ShowMailpeek1, &QAction::triggered, this, [this] { ShowMailpeek1Click(ShowMailpeek1); });
    connect(EnableMailpeek1, &QAction::triggered, this,
            [this] { EnableMailpeek1Click(EnableMailpeek1); });
    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(Exit1); });

    // Falls back to a style icon when the picture cannot be loaded, so the tray never gets an
    // empty icon.
    QIcon icon(ProgramFolder::file(QStringLiteral("mailpeek.png")));
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_MessageBoxInformation);
    TrayIcon1 = new QSystemTrayIcon(icon, this);
    TrayIcon1->setToolTip(QStringLiteral("Mailpeek 1.0"));
    TrayIcon1->setContextMenu(PopupMenu1);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Trigger is a single click. The context reason is left to the context menu, and
                // other reasons are ignored.
                if (reason == QSystemTrayIcon::Trigger)
                    TrayIcon1Click(TrayIcon1);
                else if (reason == QSystemTrayIcon::DoubleClick)
                    TrayIcon1DblClick(TrayIcon1);
            });
    // Without a tray on the desktop the window and a second start still
    // reach the program.
    TrayIcon1->show();
}

void TForm1::SpinEdit1Change(QObject *Sender)
{
    // Each change of the spin value derives Timer1's period again.
    followCheckInterval();
}

void TForm1::btn_enableClick(QObject *Sender)
{
    // Switches on first, then checks at once instead of after a full interval. Timer1Timer
    // restarts Timer1 at its end because m_checkingOn is now true.
    setCheckingState(true);
    Timer1Timer(Sender);
}

void TForm1::btn_disableClick(QObject *Sender)
{
    // A check already running leaves the timer off afterwards, since Timer1Timer restarts it only
    // while m_checkingOn holds.
    Timer1->stop();
    setCheckingState(false);
}

void TForm1::POPEDTChange(QObject *Sender)
{
    // All three fields must be non-empty. Text made only of blanks counts as filled.
    btn_enable->setEnabled(!POPEDT->text().isEmpty() && !UserEDT->text().isEmpty()
                           && !PassEDT->text().isEmpty());
}

void TForm1::MailClientEDTDblClick(QObject *Sender)
{
    Dialogs::FileOptions o;
    o.filter = QStringLiteral("Executable Files (*.exe)|*.exe|All Files (*.*)|*.*");
    o.fileMustExist = true;
    o.executableFilter = 1;
    const QString path = Dialogs::openFile(this, o);
    // An empty result leaves the field as it was. The path is stored absolute because
    // mailClientFound rejects relative paths.
    if (!path.isEmpty())
        MailClientEDT->setText(QFileInfo(path).absoluteFilePath());
}

void TForm1::SetMailClient1Click(QObject *Sender)
{
    MailClientEDTDblClick(Sender);
}

bool TForm1::mailClientFound() const
{
    const QString path = MailClientEDT->text();
    const QFileInfo info(path);
    // A relative path fails even when the file exists in the current folder, and a directory fails
    // through isFile.
    return !path.isEmpty() && info.isAbsolute() && info.isFile();
}

bool TForm1::startMailClient()
{
    // By its absolute path, no shell: blanks and shell characters in the
    // path stay part of the one file name.
    return mailClientFound() && Shell::startProgram(QFileInfo(MailClientEDT->text()).absoluteFilePath());
}

void TForm1::LaunchMailClient1Click(QObject *Sender)
{
    // There are three cases: no path opens the chooser, a found client starts, and anything else
    // shows the error and then the chooser. Here the chooser does not launch the client
    // afterwards, and a failed start reports nothing.
    if (MailClientEDT->text().isEmpty()) {
        MailClientEDTDblClick(Sender);
        return;
    }
    if (mailClientFound()) {
        startMailClient();
        return;
    }
    Dialogs::messageBox(this,
                        QStringLiteral("Mail client does not exists! Please select a valid client."),
                        QString(), Dialogs::Icon::Error, Dialogs::Buttons::Ok);
    MailClientEDTDblClick(Sender);
}

void TForm1::ShowMailpeek1Click(QObject *Sender)
{
    // Only the Show direction resets the caption here.
    if (ShowMailpeek1->text() == QLatin1String("Hide Mailpeek")) {
        hide();
    } else {
        showFromOutside();
        ShowMailpeek1->setText(QStringLiteral("Hide Mailpeek"));
    }
}

void TForm1::EnableMailpeek1Click(QObject *Sender)
{
    if (EnableMailpeek1->text() == QLatin1String("Enable Mailpeek"))
        btn_enableClick(Sender);
    else
        btn_disableClick(Sender);
}

void TForm1::Exit1Click(QObject *Sender)
{
    // Goes through closeEvent. While a conversation runs, m_gate keeps the close until it ends.
    close();
}

void TForm1::showFromOutside()
{
    TJustOne32::raiseWindow(this);
}

void TForm1::listenForLaterStarts(TJustOne32 *justOne)
{
    // The connection lasts until either object is destroyed.
    connect(justOne, &TJustOne32::raiseRequested, this, &TForm1::showFromOutside);
}

void TForm1::TrayIcon1Click(QObject *Sender)
{
    showFromOutside();
}

void TForm1::TrayIcon1DblClick(QObject *Sender)
{
    showFromOutside();
}

void TForm1::SpeedButton1Click(QObject *Sender)
{
    // Only hides the window. The timed check keeps running.
    hide();
}
