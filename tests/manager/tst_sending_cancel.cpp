#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include "mailclients/pop3cli.h"
#include "mailclients/smtpcli.h"
#include "manager/core/listfile.h"
#include "manager/core/sendprogress.h"
#include "manager/mainform.h"
#include "platform/dialogs.h"
#include "platform/labeleffect.h"
#include "platform/lineedit.h"
#include "platform/richedit.h"
#include "platform/wait.h"
#include "tests/support/manager/managerwindow.h"
#include "tests/support/scriptedserver.h"
#include "tests/support/stalledtransport.h"
#include "platform/wsocket.h"

// Cancel Send in the middle of a long recipient list, chosen as the user does while the
// window waits for the server's replies: the Tools menu opens and Cancel Send is taken, all
// other input stays refused, and the send stops there.

namespace {

constexpr int Members = 400;     // the pauses before the 1st and 101st recipient are crossed
constexpr int CancelAfter = 120; // recipients the server has seen before the user cancels

QByteArray member(int i)
{
    return "m" + QByteArray::number(i).rightJustified(3, '0') + "@x.test";
}

// Every recipient is answered after a few milliseconds; QUIT is taken at any point.
QStringList slowRecipients()
{
    QStringList script = QStringList{QStringLiteral("Q: 221 bye")} + ManagerWindow::smtpGreeting()
                         + QStringList{QStringLiteral("C: MAIL FROM:<list@x.test>"),
                                       QStringLiteral("S: 250 ok")};
    for (int i = 1; i <= Members; ++i)
        script << "C: RCPT TO:<" + QString::fromLatin1(member(i)) + ">" << QStringLiteral("W: 3")
               << QStringLiteral("S: 250 ok");
    script << QStringLiteral("C: DATA") << QStringLiteral("S: 354 go ahead") << QStringLiteral("D:")
           << QStringLiteral("S: 250 queued");
    return script;
}

// A typed send to these, through a server whose dialogue is script: the greeting and HELO,
// then the envelope, the message and QUIT as the rows need.
const QString Typed = QStringLiteral("a@x.test,b@x.test,c@x.test");

QStringList envelope(const QStringList &rcptReplies)
{
    QStringList script = ManagerWindow::smtpGreeting()
                         + QStringList{QStringLiteral("C: MAIL FROM:<list@x.test>"),
                                       QStringLiteral("S: 250 ok")};
    const QStringList to{QStringLiteral("a@x.test"), QStringLiteral("b@x.test"),
                         QStringLiteral("c@x.test")};
    for (qsizetype i = 0; i < rcptReplies.size(); ++i)
        script << QStringLiteral("C: RCPT TO:<") + to[i % to.size()] + QLatin1Char('>')
               << QStringLiteral("S: ") + rcptReplies[i];
    return script;
}

const QStringList Message{QStringLiteral("C: DATA"), QStringLiteral("S: 354 go ahead"),
                          QStringLiteral("D:")};

} // namespace

class TestSendingCancel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ManagerWindow> m_window;

    TMainForm *form() { return m_window->form.get(); }

    // The user's input comes through the window system: an open menu takes it.
    static void clickAt(QWidget *widget, QPoint pos)
    {
        QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, {},
                          widget->mapTo(widget->window(), pos));
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(form()->windowHandle(), key, modifiers);
    }

    // Presses Down in the open Tools menu until action is the active one, a bounded number
    // of times.
    bool moveTo(QAction *action)
    {
        QMenu *tools = form()->Tools1;
        for (int i = 0; i < tools->actions().size() && tools->activeAction() != action; ++i)
            key(Qt::Key_Down);
        return tools->activeAction() == action;
    }

private slots:
    void initTestCase()
    {
        ManagerSetup setup;
        ManagerSetup::List big;
        big.file = QStringLiteral("Big/Big.qpl");
        big.header.Name.setText("Big");
        big.header.Address.setText("list@x.test");
        big.header.ToAddress.setText("big@x.test");
        big.header.SmtpServer.setText("127.0.0.1");
        big.header.PopServer.setText("127.0.0.1");
        big.header.PopUser.setText("joe");
        setStoredPassword(big.header, "secret");
        for (int i = 1; i <= Members; ++i)
            big.entries.emplace_back(member(i).left(4), member(i));
        ManagerSetup::List other;
        other.file = QStringLiteral("Other/Other.qpl");
        other.header.Name.setText("Other");
        other.entries = {{"Ann", "ann@x.test"}};
        setup.lists = {big, other};
        setup.selectList = 0;
        setup.settings.general.UserEmail = "me@x.test";
        setup.settings.general.UserSmtp = "127.0.0.1";
        setup.settings.sounds = false;
        m_window = std::make_unique<ManagerWindow>(setup);
        QVERIFY(m_window->isValid());
        TMainForm *f = form();
        f->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f));
        QCOMPARE(f->ListsLB->count(), 2);

        m_window->typeLetter(QStringLiteral("News"), QStringLiteral("Hello"));
    }

    void cleanupTestCase()
    {
        Dialogs::script().clearRecords();
        if (m_window && m_window->form) {
            form()->NewsletterSaved = true;
            form()->close();
        }
        m_window.reset();
    }

    void init() { Dialogs::script().begin(); }

    void cleanup() { QCOMPARE(Dialogs::script().unansweredCount(), 0); }

    void cancelDuringRecipients_data()
    {
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("by mouse") << false;
        QTest::newRow("by keyboard") << true;
    }
    void cancelDuringRecipients()
    {
        QFETCH(bool, byKeyboard);
        TMainForm *f = form();
        ScriptedServer server(slowRecipients());
        f->SmtpClient1->setPort(server.portText());
        ScriptedServer mailbox({QStringLiteral("S: +OK ready")}); // what Check Mail would reach
        f->Pop3Client1->setPort(mailbox.portText());
        m_window->openSendPanel(f->SendListTS);
        QCOMPARE(f->sendToCL()->count(), Members);
        QTest::mouseClick(f->CheckAllBtn, Qt::LeftButton);
        QVERIFY(f->CheckMail1->isEnabled());
        const int listRow = f->ListsLB->currentRow();
        const QString subject = f->SubjectEDT->text();
        const QString letter = f->LetterRE->Text();
        QMenu *tools = f->Tools1;

        QStringList faults; // what went wrong inside the send, checked once it is over
        int seenAtCancel = -1;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, f, [&] {
            // Input between two waits passes anyway: the waits are what is at stake.
            if (!f->Wait1->isRunning() || server.received().count("RCPT TO:") < CancelAfter)
                return;
            poll.stop();
            // Elsewhere input stays refused: another list, the subject, a key in the letter.
            QWidget *focus = QApplication::focusWidget();
            clickAt(f->ListsLB->viewport(),
                    f->ListsLB->visualItemRect(f->ListsLB->item(1)).center());
            clickAt(f->SubjectEDT, f->SubjectEDT->rect().center());
            if (QApplication::focusWidget() != focus)
                faults << QStringLiteral("a refused click moved the focus");
            f->LetterRE->setFocus();
            key(Qt::Key_X);
            // Even between two replies, where input passes, Check Mail is refused.
            f->CheckMail1->trigger();

            if (byKeyboard)
                key(Qt::Key_T, Qt::AltModifier);
            else
                clickAt(f->menuBar(), f->menuBar()->actionGeometry(tools->menuAction()).center());
            if (!tools->isVisible()) {
                faults << QStringLiteral("the Tools menu did not open");
                return;
            }
            // The menu's other commands stay refused.
            if (byKeyboard) {
                if (!moveTo(f->CheckMail1))
                    faults << QStringLiteral("Check Mail not reached by the arrows");
                key(Qt::Key_Return);
            } else {
                clickAt(tools, tools->actionGeometry(f->CheckMail1).center());
            }
            if (!tools->isVisible()) {
                faults << QStringLiteral("Check Mail closed the menu");
                return;
            }
            if (byKeyboard && !moveTo(f->CancelSend1))
                faults << QStringLiteral("Cancel Send not reached by the arrows");
            seenAtCancel = int(server.received().count("RCPT TO:"));
            // Chosen again while its QUIT is under way, Cancel Send does not run twice: the
            // panel closes once, when the first has its answer. The timer runs inside it.
            QTimer::singleShot(0, f, [&] {
                clickAt(f->menuBar(), f->menuBar()->actionGeometry(tools->menuAction()).center());
                if (tools->isVisible())
                    clickAt(tools, tools->actionGeometry(f->CancelSend1).center());
                else
                    faults << QStringLiteral("the Tools menu did not open again");
                if (!f->SendMailPanel->isVisible())
                    faults << QStringLiteral("a second Cancel Send ran inside the first");
            });
            if (byKeyboard)
                key(Qt::Key_Return);
            else
                clickAt(tools, tools->actionGeometry(f->CancelSend1).center());
        });
        poll.start();
        QTest::mouseClick(f->SendToBtn, Qt::LeftButton);
        poll.stop();

        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        QVERIFY(seenAtCancel >= CancelAfter);
        QVERIFY2(server.waitForDone(5000), qPrintable(server.failureText()));
        QVERIFY2(server.failures().isEmpty(), qPrintable(server.failureText()));
        // The send stopped where the user cancelled it: no recipient after the one under
        // way, no message.
        const QByteArray received = server.received();
        QVERIFY2(received.count("RCPT TO:") <= seenAtCancel + 1,
                 qPrintable(QString::number(received.count("RCPT TO:"))));
        QVERIFY(!received.contains("DATA\r\n"));
        QVERIFY(received.endsWith("QUIT\r\n"));
        QVERIFY(!f->sendRunning());
        QVERIFY2(m_window->status().contains(QLatin1String("canceled")),
                 qPrintable(m_window->status()));
        QVERIFY(!f->CancelSend1->isEnabled());
        QVERIFY(!tools->isVisible());
        // Neither the refused input nor Check Mail did anything.
        QCOMPARE(f->ListsLB->currentRow(), listRow);
        QCOMPARE(f->SubjectEDT->text(), subject);
        QCOMPARE(f->LetterRE->Text(), letter);
        QVERIFY(!mailbox.connected());
        QVERIFY2(Dialogs::script().records().isEmpty(),
                 qPrintable(Dialogs::script().texts().join(QStringLiteral("; "))));
    }

    // Tools > Cancel Send, chosen with the mouse as the user does inside a wait.
    bool chooseCancelSend()
    {
        TMainForm *f = form();
        QMenu *tools = f->Tools1;
        clickAt(f->menuBar(), f->menuBar()->actionGeometry(tools->menuAction()).center());
        if (!tools->isVisible())
            return false;
        clickAt(tools, tools->actionGeometry(f->CancelSend1).center());
        return true;
    }

    // Cancel Send at every moment of a send, through a server slow at that moment. Before the
    // first MAIL FROM and inside the message the send ends as cancelled at once, with nothing
    // delivered and no second connection; once the end mark is out its reply decides; once the
    // replies have decided, the cancel changes nothing of the outcome.
    void cancelAtEveryMoment_data()
    {
        QTest::addColumn<bool>("stalled");             // the server never accepts
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QByteArray>("cancelOnceSent"); // the client's last bytes then
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("panelStays");
        QTest::addColumn<QString>("left");              // the typed recipients left
        QTest::addColumn<QString>("failure");           // the server's complaint, if any

        const QString pause = QStringLiteral("W: 1500");
        const QString canceled = QStringLiteral("Status: Send canceled.");
        const QString success = QStringLiteral("Status: Mail was successfully sent.");
        const QStringList bye{QStringLiteral("C: QUIT"), pause, QStringLiteral("S: 221 bye")};
        const QStringList ok3{QStringLiteral("250 ok"), QStringLiteral("250 ok"),
                              QStringLiteral("250 ok")};
        const QString helo = ManagerWindow::smtpGreeting().at(1).mid(3);

        QTest::newRow("the server slow to accept") << true << QStringList{} << QByteArray()
            << canceled << false << QString() << QString();
        QTest::newRow("the greeting slow")
            << false << QStringList{pause} + ManagerWindow::smtpGreeting() << QByteArray()
            << canceled << false << QString() << QString();
        QTest::newRow("HELO's reply slow")
            << false
            << QStringList{QStringLiteral("S: 220 fake"), QStringLiteral("C: ") + helo, pause,
                           QStringLiteral("S: 250 fake")}
            << (helo.toLatin1() + "\r\n") << canceled << false << QString() << QString();
        QTest::newRow("the 354 slow")
            << false
            << envelope(ok3) + QStringList{QStringLiteral("C: DATA"), pause,
                                           QStringLiteral("S: 354 go ahead")}
            << QByteArray("DATA\r\n") << canceled << false << QString() << QString();
        // The end mark's reply comes: the mail went, and the cancel does not say otherwise.
        QTest::newRow("the end mark's reply slow")
            << false
            << envelope(ok3) + QStringList{QStringLiteral("C: DATA"), QStringLiteral("S: 354 go"),
                                           QStringLiteral("D:"), pause,
                                           QStringLiteral("S: 250 queued"),
                                           QStringLiteral("C: QUIT"), QStringLiteral("S: 221 bye")}
            << QByteArray("\r\n.\r\n") << success << false << QString() << QString();
        QTest::newRow("the QUIT's reply slow after a success")
            << false << envelope(ok3) + Message + QStringList{QStringLiteral("S: 250 queued")} + bye
            << QByteArray("QUIT\r\n") << success << false << QString() << QString();
        // b@x.test was refused for good: only c@x.test is left.
        QTest::newRow("the QUIT's reply slow after a stop")
            << false
            << envelope({QStringLiteral("250 ok"), QStringLiteral("452 4.5.3 too many")}) + Message
                   + QStringList{QStringLiteral("S: 250 queued"),
                                 QStringLiteral("C: MAIL FROM:<list@x.test>"),
                                 QStringLiteral("S: 250 ok"), QStringLiteral("C: RCPT TO:<b@x.test>"),
                                 QStringLiteral("S: 550 5.1.1 unknown")}
                   + bye
            << QByteArray("QUIT\r\n")
            << QStringLiteral("Status: The mail was sent to 1 of 3 recipients. Error - 5.1.1 "
                              "unknown (see MailDialog.txt).")
            << true << QStringLiteral("c@x.test") << QString();
        QTest::newRow("the QUIT's reply slow after some were refused for now")
            << false
            << envelope({QStringLiteral("250 ok"), QStringLiteral("450 4.2.1 busy"),
                         QStringLiteral("250 ok")})
                   + Message + QStringList{QStringLiteral("S: 250 queued")} + bye
            << QByteArray("QUIT\r\n")
            << QStringLiteral("Status: Mail was sent to 2 of 3 recipients; 1 was refused for now "
                              "and is left to send again (see MailDialog.txt).")
            << true << QStringLiteral("b@x.test") << QString();
    }
    void cancelAtEveryMoment()
    {
        QFETCH(bool, stalled);
        QFETCH(QStringList, script);
        QFETCH(QByteArray, cancelOnceSent);
        QFETCH(QString, status);
        QFETCH(bool, panelStays);
        QFETCH(QString, left);
        TMainForm *f = form();
        std::optional<ScriptedServer> server;
        if (stalled) {
            StalledTransport::attempts = 0;
            TWSocket::setTransportFactory([] { return std::make_unique<StalledTransport>(); });
        } else {
            server.emplace(script);
            f->SmtpClient1->setPort(server->portText());
        }
        const auto restore = qScopeGuard([] { TWSocket::setTransportFactory({}); });
        QFile::remove(m_window->path("MailDialog.txt"));
        m_window->openSendPanel(f->AddressTS);
        f->sendToMemo()->setPlainText(Typed);

        bool cancelled = false;
        bool menuOpened = false;
        QTimer poll;
        poll.setInterval(1);
        connect(&poll, &QTimer::timeout, f, [&] {
            const bool atMoment = stalled ? true
                                  : cancelOnceSent.isEmpty()
                                      ? f->SmtpClient1->State() == smtpConnected
                                      : server->received().endsWith(cancelOnceSent);
            if (!f->Wait1->isRunning() || !atMoment)
                return;
            poll.stop();
            cancelled = true;
            menuOpened = chooseCancelSend();
        });
        poll.start();
        QTest::mouseClick(f->SendToBtn, Qt::LeftButton);
        poll.stop();
        QVERIFY(cancelled);
        QVERIFY(menuOpened);
        QVERIFY(!f->sendRunning());
        if (server) {
            QVERIFY2(server->waitForDone(5000, true), qPrintable(server->failureText()));
            QTEST(server->failureText(), "failure"); // a second connection is one
            const QByteArray received = server->received();
            if (status == QLatin1String("Status: Send canceled.")) {
                // Nothing delivered: no end mark, no QUIT inside a message, nothing after.
                QVERIFY(!received.contains("\r\n.\r\n"));
                QVERIFY(received.endsWith(cancelOnceSent));
            }
        } else {
            QCOMPARE(StalledTransport::attempts, 1);
        }
        QCOMPARE(m_window->status(), status);
        QTRY_COMPARE(f->SendMailPanel->isVisible(), panelStays);
        QCOMPARE(f->recipientsLeftOnPanel(), !left.isEmpty());
        if (!left.isEmpty()) {
            QCOMPARE(f->sendToMemo()->toPlainText(), left);
            // The log says how the send ended, the QUIT's exchange after the closing lines.
            QFile log(m_window->path("MailDialog.txt"));
            QVERIFY(log.open(QIODevice::ReadOnly));
            QVERIFY(log.readAll().contains("Finished: "));
            Dialogs::script().pushAnswer(Dialogs::Result::Yes);
            QTest::mouseClick(f->CancelSendToBtn, Qt::LeftButton);
            QVERIFY(!f->SendMailPanel->isVisible());
        }
        QVERIFY(!f->CancelSend1->isEnabled() || status != QLatin1String("Status: Send canceled."));
        QVERIFY2(Dialogs::script().records().size() == (left.isEmpty() ? 0 : 1),
                 qPrintable(Dialogs::script().texts().join(QStringLiteral("; "))));
    }

    // Cancel Send while the body lines go out, between two of them: the connection closes
    // without the end mark, and no QUIT goes out as a line of the message.
    void cancelWhileTheBodyGoesOut()
    {
        TMainForm *f = form();
        const QString letter = f->LetterRE->Text();
        QStringList lines;
        for (int i = 1; i <= 3000; ++i)
            lines << QStringLiteral("Line %1").arg(i);
        f->LetterRE->Lines().SetText(lines.join(QStringLiteral("\r\n")));
        const auto restore = qScopeGuard([&] { f->LetterRE->Lines().SetText(letter); });
        ScriptedServer server(envelope({QStringLiteral("250 ok"), QStringLiteral("250 ok"),
                                        QStringLiteral("250 ok")})
                              + Message);
        f->SmtpClient1->setPort(server.portText());
        m_window->openSendPanel(f->AddressTS);
        f->sendToMemo()->setPlainText(Typed);

        int linesAtCancel = -1;
        bool menuOpened = false;
        QTimer poll;
        poll.setInterval(1);
        connect(&poll, &QTimer::timeout, f, [&] {
            const SendProgress &progress = f->sendProgress();
            if (progress.phase() != SendProgress::Phase::Message || progress.gauge().progress < 100)
                return;
            poll.stop();
            linesAtCancel = int(server.received().count("Line "));
            menuOpened = chooseCancelSend();
        });
        poll.start();
        QTest::mouseClick(f->SendToBtn, Qt::LeftButton);
        poll.stop();
        QVERIFY(menuOpened);
        QVERIFY(!f->sendRunning());
        QVERIFY2(server.waitForDone(5000, true), qPrintable(server.failureText()));
        // The server saw the connection end inside the message: it keeps nothing.
        QCOMPARE(server.failureText(), QStringLiteral("client closed while expected: D:"));
        const QByteArray received = server.received();
        QVERIFY(linesAtCancel < 3000);
        QVERIFY2(received.count("Line ") < 3000, qPrintable(QString::number(received.count("Line "))));
        QVERIFY(!received.contains("\r\n.\r\n"));
        QVERIFY(!received.contains("QUIT"));
        QCOMPARE(m_window->status(), QStringLiteral("Status: Send canceled."));
        QVERIFY(!f->SendMailPanel->isVisible());
        QVERIFY(!f->CancelSend1->isEnabled());
    }

    // Closing the window while the send connects ends the send as Cancel Send does there,
    // then the window closes.
    void closeWhileConnecting()
    {
        ManagerSetup setup;
        setup.settings.general.UserEmail = "me@x.test";
        setup.settings.general.UserSmtp = "127.0.0.1";
        setup.settings.sounds = false;
        ManagerWindow window(setup);
        QVERIFY(window.isValid());
        TMainForm *f = window.form.get();
        window.typeLetter(QStringLiteral("News"), QStringLiteral("Hello"));
        f->NewsletterSaved = true;
        const QString helo = ManagerWindow::smtpGreeting().at(1).mid(3);
        ScriptedServer server({QStringLiteral("S: 220 fake"), QStringLiteral("C: ") + helo,
                               QStringLiteral("W: 1500"), QStringLiteral("S: 250 fake")});
        f->SmtpClient1->setPort(server.portText());
        window.openSendPanel(f->AddressTS);
        f->sendToMemo()->setPlainText(Typed);
        QSignalSpy closed(f, &TMainForm::formClosed);
        QTimer poll;
        poll.setInterval(1);
        bool tried = false;
        connect(&poll, &QTimer::timeout, f, [&] {
            if (!f->Wait1->isRunning() || !server.received().endsWith(helo.toLatin1() + "\r\n"))
                return;
            poll.stop();
            tried = true;
            f->close();
        });
        poll.start();
        QTest::mouseClick(f->SendToBtn, Qt::LeftButton);
        poll.stop();
        QVERIFY(tried);
        QVERIFY2(server.waitForDone(5000, true), qPrintable(server.failureText()));
        QVERIFY2(server.failures().isEmpty(), qPrintable(server.failureText()));
        QCOMPARE(server.received(), helo.toLatin1() + "\r\n");
        QCOMPARE(window.status(), QStringLiteral("Status: Send canceled."));
        QTRY_COMPARE(closed.size(), 1);
        QVERIFY(!f->isVisible());
    }

    // Only a send keeps the Tools menu in reach: a mail check's waits refuse it as all input.
    void toolsOutOfReachDuringMailCheck()
    {
        TMainForm *f = form();
        ScriptedServer mailbox({QStringLiteral("W: 300"), QStringLiteral("S: +OK ready"),
                                QStringLiteral("C: USER joe"), QStringLiteral("S: +OK"),
                                QStringLiteral("C: PASS secret"), QStringLiteral("S: +OK"),
                                QStringLiteral("C: STAT"), QStringLiteral("S: +OK 0 0"),
                                QStringLiteral("C: QUIT"), QStringLiteral("S: +OK bye")});
        f->Pop3Client1->setPort(mailbox.portText());
        QMenu *tools = f->Tools1;
        const QPoint title = f->menuBar()->actionGeometry(tools->menuAction()).center();
        bool tried = false;
        bool opened = false;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, f, [&] {
            if (!f->Wait1->isRunning())
                return;
            poll.stop();
            clickAt(f->menuBar(), title);
            key(Qt::Key_T, Qt::AltModifier);
            opened = tools->isVisible();
            tried = true;
        });
        poll.start();
        f->CheckMail1->trigger();
        poll.stop();
        QVERIFY(tried);
        QVERIFY(!opened);
        QVERIFY2(mailbox.waitForDone(5000), qPrintable(mailbox.failureText()));
        QVERIFY2(mailbox.failures().isEmpty(), qPrintable(mailbox.failureText()));

        // Once the check is over the same click opens it.
        QTRY_VERIFY(!f->mailBusy());
        clickAt(f->menuBar(), title);
        QVERIFY(tools->isVisible());
        key(Qt::Key_Escape);
        QVERIFY(!tools->isVisible());
    }
};

QTEST_MAIN(TestSendingCancel)
#include "tst_sending_cancel.moc"
