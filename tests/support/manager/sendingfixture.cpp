/*
 * Shared steps for tests that send mail through the Quillpost window. The SMTP sink lives across a
 * whole test case. beginTest empties the sink, begins the dialog script and replaces the SMTP
 * client's pause between recipients with a no-op; endTest restores the blocking pause and requires
 * that no scripted box is left unanswered. open and closeWindow make and end the window. send,
 * sendAndAct and sendAgain click Send To against a scripted server or the sink and check the
 * outcome.
 */
#include "tests/support/manager/sendingfixture.h"

#include <QFrame>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "mailclients/smtpcli.h"
#include "platform/dialogs.h"
#include "tests/support/scriptedserver.h"
#include "tests/support/testfiles.h"

// Example: the fixed Date and Time give "Finished: 15/12/2026 10:00:00".
const QByteArray SendingFixture::Finished =
    QByteArray("Finished: ") + SendingFixture::Date + ' ' + SendingFixture::Time;

ManagerSetup SendingFixture::sendingSetup()
{
    ManagerSetup setup;
    setup.date = QString::fromLatin1(Date);
    setup.time = QString::fromLatin1(Time);
    setup.settings.sounds = false;
    return setup;
}

void SendingFixture::startSink()
{
    m_sink = std::make_unique<SmtpSink>();
    // On failure, QVERIFY2 returns from here and fails the current test function with the sink's
    // error text.
    QVERIFY2(m_sink->start(), qPrintable(m_sink->errorString()));
}

void SendingFixture::stopSink()
{
    m_sink.reset();
}

void SendingFixture::beginTest()
{
    m_sink->clear();
    Dialogs::script().begin();
    // An empty pause, so sends do not wait between recipients; endTest puts the blocking pause
    // back.
    TCustomSmtpClient::RecipientPause = [](int) {};
}

void SendingFixture::endTest()
{
    TCustomSmtpClient::RecipientPause = &TCustomSmtpClient::blockingPause;
    QCOMPARE(Dialogs::script().unansweredCount(), 0);
}

void SendingFixture::open(const ManagerSetup &setup, const QString &subject, const QString &letter)
{
    m_window = std::make_unique<ManagerWindow>(setup);
    QVERIFY(m_window->isValid());
    QVERIFY(QTest::qWaitForWindowExposed(form()));
    m_window->typeLetter(subject, letter);
    form()->NewsletterSaved = true; // closing the window asks nothing about the letter
}

void SendingFixture::closeWindow()
{
    // Only a window that is still shown is closed; one already closed is just destroyed.
    if (m_window && m_window->form && form()->isVisible()) {
        Dialogs::script().begin();
        // When recipients remain on the panel, closing asks a question, which the script answers
        // Yes. The records of that close are then cleared.
        if (form()->recipientsLeftOnPanel())
            Dialogs::script().pushAnswer(Dialogs::Result::Yes);
        form()->NewsletterSaved = true;
        form()->close();
        Dialogs::script().clearRecords();
    }
    m_window.reset();
}

QByteArrayList SendingFixture::log(const char *name) const
{
    return crlfLines(readFile(m_window->path(QString::fromLatin1(name))));
}

QString SendingFixture::ticks() const
{
    QString out;
    const QListWidget *cl = form()->sendToCL();
    for (int i = 0; i < cl->count(); ++i)
        out += cl->item(i)->checkState() == Qt::Checked ? QLatin1Char('x') : QLatin1Char('-');
    return out;
}

QStringList SendingFixture::panelLines() const
{
    QStringList out;
    const QListWidget *cl = form()->sendToCL();
    for (int i = 0; i < cl->count(); ++i)
        out << cl->item(i)->text();
    return out;
}

void SendingFixture::send(ScriptedServer &server)
{
    // Points the window's client at the scripted server's port before clicking.
    form()->SmtpClient1->setPort(server.portText());
    QTest::mouseClick(form()->SendToBtn, Qt::LeftButton);
    // Waits up to 5 s for the server to play its whole script, then requires that it recorded no
    // failures.
    QVERIFY2(server.waitForDone(5000), qPrintable(server.failureText()));
    QVERIFY2(server.failures().isEmpty(), qPrintable(server.failureText()));
}

void SendingFixture::sendAndAct(ScriptedServer &server, const std::function<bool()> &due,
                                const std::function<void()> &act)
{
    QTimer poll;
    poll.setInterval(5);
    // The timer runs on the form while events are processed during send. At the first tick where
    // due holds, the timer is stopped before act runs, so act runs only once.
    QObject::connect(&poll, &QTimer::timeout, form(), [&] {
        if (!due())
            return;
        poll.stop();
        act();
    });
    poll.start();
    send(server);
    // Fails when due never held during the send.
    QVERIFY(!poll.isActive());
}

void SendingFixture::sendAgain(const QByteArrayList &rest, const QByteArray &from)
{
    TMainForm *f = form();
    m_sink->clear();
    f->SmtpClient1->setPort(m_sink->portText());
    QVERIFY(f->SendToBtn->isEnabled());
    QTest::mouseClick(f->SendToBtn, Qt::LeftButton);
    // The sink must then hold exactly one message, whose RCPT TO list equals rest, in order.
    QVERIFY(m_sink->waitForMessages(1));
    QCOMPARE(m_sink->messageCount(), 1);
    QCOMPARE(m_sink->messages().at(0).rcptTo, rest);
    if (!from.isEmpty())
        QCOMPARE(m_sink->messages().at(0).mailFrom, from);
    QCOMPARE(m_window->status(), QStringLiteral("Status: Mail was successfully sent."));
    // Retried, because the panel may hide only after the status line is set.
    QTRY_VERIFY(!f->SendMailPanel->isVisible());
}
