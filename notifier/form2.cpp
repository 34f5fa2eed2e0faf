/*
 * Shows the "You have mail!" alert as a fixed-size tool window that stays on top. showAlert sets
 * the text and shows the window. The first show centres it on the primary screen, and later shows
 * keep its place. Each show the program itself makes applies skipTaskbar again. The button starts
 * the mail client through the main window, opening the chooser when no client is found, and then
 * closes the alert.
 */
#include "notifier/form2.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>
#include <QToolButton>

#include "notifier/form1.h"
#include "notifier/skiptaskbar.h"

TForm2::TForm2(TForm1 *form1, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint
                          | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint),
      m_form1(form1)
{
    setWindowTitle(QStringLiteral("You have mail!"));
    // The label and button geometries below are fixed against this size.
    setFixedSize(223, 118);
    QFont times(QStringLiteral("Times New Roman"), 10);
    setFont(times);

    Label1 = new QLabel(this);
    // Plain text, so a host name that looks like markup shows as typed.
    Label1->setTextFormat(Qt::PlainText);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setGeometry(11, 10, 201, 57);
    QFont bold = times;
    bold.setBold(true);
    Label1->setFont(bold);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setText(QStringLiteral("Launch Mail Client"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton1->setGeometry(46, 80, 131, 25);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(SpeedButton1); });
}

void TForm2::showAlert(const QString &text)
{
    Label1->setText(text);
    // Calling show on an open window leaves its place and size unchanged.
    show();
}

void TForm2::showEvent(QShowEvent *event)
{
    // A spontaneous show comes from the window system. Only a show the program makes needs the
    // skip state set again beforehand.
    if (!event->spontaneous())
        skipTaskbar(this);
    // Centred only once, so an alert the user moved stays there for later messages.
    if (!m_placed) {
        m_placed = true;
        // With no primary screen the window keeps its default position.
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect r = frameGeometry();
            r.moveCenter(screen->geometry().center());
            move(r.topLeft());
        }
    }
    QWidget::showEvent(event);
}

void TForm2::SpeedButton1Click(QObject *Sender)
{
    // A missing program is not reported here: the chooser opens instead.
    if (m_form1->mailClientFound()) {
        m_form1->startMailClient();
    } else {
        // A cancelled chooser leaves no client, so nothing starts, but the alert still closes.
        m_form1->MailClientEDTDblClick(Sender);
        if (m_form1->mailClientFound())
            m_form1->startMailClient();
    }
    close();
}
