/*
 * Drives the shared main window against a ScriptedServer that checks each client command and plays
 * scripted replies, so a send can stop after its first transaction was queued. One window with a
 * three-member Club list is opened for the whole class. The SendingFixture calls in init and
 * cleanup bracket each test. Each case reads the status line, the send panel's state and the
 * MailDialog.txt and Timeout.txt logs. It then calls sendAgain with the recipients that should
 * remain, so the follow-up send is checked against exactly those.
 */
#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "mailclients/smtpcli.h"
#include "manager/mainform.h"
#include "platform/dialogs.h"
#include "platform/labeleffect.h"
#include "platform/lineedit.h"
#include "platform/richedit.h"
#include "tests/support/manager/managerwindow.h"
#include "tests/support/manager/sendingfixture.h"
#include "tests/support/scriptedserver.h"
#include "tests/support/smtpsink.h"
#include "tests/support/testfiles.h"

// Sends that stop after a transaction was delivered, through the window: the status says
// whom the mail reached, both logs are kept, and Send again reaches only the others.

namespace {

// The first transaction takes one recipient, delivers, and leaves the rest.
QStringList firstBatch(const QString &from, const QString &first, const QString &second)
{
    // The 452 to the second RCPT TO makes the client send DATA for the first recipient alone. The
    // caller appends the rest of the script, which starts with the next MAIL FROM, where the
    // second recipient is tried again.
    return ManagerWindow::smtpGreeting()
           + QStringList{"C: MAIL FROM:<" + from + ">", QStringLiteral("S: 250 ok"),
                         "C: RCPT TO:<" + first + ">", QStringLiteral("S: 250 ok"),
                         "C: RCPT TO:<" + second + ">",
                         QStringLiteral("S: 452 4.5.3 Error: too many recipients"),
                         QStringLiteral("C: DATA"), QStringLiteral("S: 354 go ahead"),
                         QStringLiteral("D:"), QStringLiteral("S: 250 2.0.0 Ok: queued")};
}

} // namespace

class TestSendingPartial : public QObject, public SendingFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        startSink();
        // Starts from the fixture's sending setup and replaces its lists with Club alone, selected
        // so the SendListTS panel shows its three members.
        ManagerSetup setup = sendingSetup();
        ManagerSetup::List club;
        club.file = QStringLiteral("Club/Club.qpl");
        club.header.Name.setText("Club");
        club.header.Address.setText("list@x.test");
        club.header.ToAddress.setText("club@x.test");
        club.header.SmtpServer.setText("127.0.0.1");
        club.entries = {{"Ann", "ann@x.test"}, {"Bob", "bob@x.test"}, {"Cid", "cid@x.test"}};
        setup.lists = {club};
        setup.selectList = 0;
        setup.settings.general.UserEmail = "me@x.test";
        setup.settings.general.UserSmtp = "127.0.0.1";
        open(setup);
    }

    void cleanupTestCase()
    {
        closeWindow();
        stopSink();
    }

    void init() { beginTest(); }
    void cleanup() { endTest(); }

    // Typed addresses: the first transaction reaches a@x.test, then the send stops. Those
    // neither reached nor refused for good are left.
    void stoppedAfterDelivery_data()
    {
        QTest::addColumn<QStringList>("rest");   // the server's script after the first batch
        QTest::addColumn<QString>("reason");     // what the status names
        QTest::addColumn<QByteArrayList>("left");
        // Rows whose failure leaves all three unreached expect bcd; only a 550 removes an address
        // for good.
        const QByteArrayList bcd{"b@x.test", "c@x.test", "d@x.test"};
        const QStringList second{QStringLiteral("C: MAIL FROM:<me@x.test>"),
                                 QStringLiteral("S: 250 ok"),
                                 QStringLiteral("C: RCPT TO:<b@x.test>"),
                                 QStringLiteral("S: 250 ok")};
        const QStringList quit{QStringLiteral("C: QUIT"), QStringLiteral("S: 221 bye"),
                               QStringLiteral("X: close")};
        QTest::newRow("550 in the second batch")
            << second + QStringList{QStringLiteral("C: RCPT TO:<c@x.test>"),
                                    QStringLiteral("S: 550 5.1.1 <c@x.test>: User unknown")}
                   + quit
            << QStringLiteral("5.1.1 <c@x.test>: User unknown")
            << QByteArrayList{"b@x.test", "d@x.test"};
        // A 421 to the new MAIL FROM ends the send before any of b, c or d is tried.
        QTest::newRow("421 to the second MAIL FROM")
            << QStringList{QStringLiteral("C: MAIL FROM:<me@x.test>"),
                           QStringLiteral("S: 421 4.7.0 fake closing")}
                   + quit
            << QStringLiteral("4.7.0 fake closing") << bcd;
        // The connection drops without a reply, and the status gives the reason as not connected.
        QTest::newRow("drop between transactions")
            << QStringList{QStringLiteral("C: MAIL FROM:<me@x.test>"), QStringLiteral("X: drop")}
            << QStringLiteral("not connected") << bcd;
        // All three recipients were accepted and DATA begun, but the drop comes before the message
        // is queued, so none of them counts as reached.
        QTest::newRow("drop inside the second transaction")
            << second
                   + QStringList{QStringLiteral("C: RCPT TO:<c@x.test>"),
                                 QStringLiteral("S: 250 ok"),
                                 QStringLiteral("C: RCPT TO:<d@x.test>"),
                                 QStringLiteral("S: 250 ok"), QStringLiteral("C: DATA"),
                                 QStringLiteral("S: 354 go ahead"),
                                 QStringLiteral("C: From: me@x.test"), QStringLiteral("X: drop")}
            << QStringLiteral("not connected") << bcd;
    }
    void stoppedAfterDelivery()
    {
        QFETCH(QStringList, rest);
        QFETCH(QString, reason);
        QFETCH(QByteArrayList, left);
        TMainForm *f = form();
        ScriptedServer server(firstBatch(QStringLiteral("me@x.test"), QStringLiteral("a@x.test"),
                                         QStringLiteral("b@x.test"))
                              + rest);
        f->SmtpClient1->setPort(server.portText());
        m_window->openSendPanel(f->AddressTS);
        QTest::mouseClick(f->UseUserOptionsCB, Qt::LeftButton);
        // The separators vary: a newline after a comma and a space before one. The memo is later
        // expected back joined with ", ".
        f->sendToMemo()->setPlainText(QStringLiteral("a@x.test, b@x.test,\nc@x.test , d@x.test"));
        QTest::mouseClick(f->SendToBtn, Qt::LeftButton);
        QVERIFY2(server.waitForDone(5000), qPrintable(server.failureText()));
        QVERIFY2(server.failures().isEmpty(), qPrintable(server.failureText()));

        QCOMPARE(m_window->status(),
                 "Status: The mail was sent to 1 of 4 recipients. Error - " + reason
                     + " (see MailDialog.txt).");
        // After the stop the send is no longer running, yet the panel stays open with CancelSend1
        // enabled.
        QVERIFY(!f->sendRunning());
        QVERIFY(f->SendMailPanel->isVisible());
        QVERIFY(f->CancelSend1->isEnabled());
        // The memo is rewritten to hold only the unreached addresses, in their typed order.
        QCOMPARE(f->sendToMemo()->toPlainText(), QString::fromLatin1(left.join(", ")));
        const QByteArrayList dialog = log("MailDialog.txt");
        // The first transaction's queued reply stays in the log next to the later failure, and
        // both logs close with the fixture's Finished line.
        QVERIFY(dialog.contains("< 250 2.0.0 Ok: queued"));
        QCOMPARE(dialog.last(), Finished);
        QCOMPARE(log("Timeout.txt").last(), Finished);

        sendAgain(left);
    }

    // Cancel Send during the second transaction: the member reached is unchecked, both
    // logs say who has the mail, and Send again goes to the others.
    void cancelAfterDelivery()
    {
        TMainForm *f = form();
        // Bob gets a 452 in the first batch and is tried again in the second transaction, where
        // the script's W line comes between his RCPT TO and its 250 reply.
        ScriptedServer server(
            firstBatch(QStringLiteral("list@x.test"), QStringLiteral("ann@x.test"),
                       QStringLiteral("bob@x.test"))
            + QStringList{QStringLiteral("C: MAIL FROM:<list@x.test>"), QStringLiteral("S: 250 ok"),
                          QStringLiteral("C: RCPT TO:<bob@x.test>"), QStringLiteral("W: 300"),
                          QStringLiteral("S: 250 ok"), QStringLiteral("C: QUIT"),
                          QStringLiteral("S: 221 bye"), QStringLiteral("X: close")});
        m_window->openSendPanel(f->SendListTS);
        QListWidget *cl = f->sendToCL();
        QCOMPARE(cl->count(), 3);
        QTest::mouseClick(f->CheckAllBtn, Qt::LeftButton);
        // Bob's RCPT TO is seen a second time only once the second transaction has begun, so the
        // cancel is triggered inside it and before its DATA.
        sendAndAct(
            server, [&] { return server.received().count("RCPT TO:<bob@x.test>") >= 2; },
            [&] { f->CancelSend1->trigger(); });

        QCOMPARE(m_window->status(),
                 QStringLiteral("Status: The mail was sent to 1 of 3 recipients. Send canceled "
                                "(see MailDialog.txt)."));
        QVERIFY(f->SendMailPanel->isVisible());
        QCOMPARE(cl->count(), 3);
        // Ann, reached in the first batch, is unchecked; Bob and Cid stay checked for the next
        // send.
        QCOMPARE(cl->item(0)->checkState(), Qt::Unchecked);
        QCOMPARE(cl->item(1)->checkState(), Qt::Checked);
        QCOMPARE(cl->item(2)->checkState(), Qt::Checked);
        const QByteArrayList dialog = log("MailDialog.txt");
        // The cancel's Quit reads the reply it came in the middle of, then quits.
        QCOMPARE(dialog.mid(dialog.size() - 6),
                 (QByteArrayList{"> RCPT TO:<bob@x.test>", "< 250 ok", "> QUIT", "< 221 bye", "",
                                 Finished}));
        QCOMPARE(log("Timeout.txt").size(), 5);

        // The follow-up send must reach just the two members still checked.
        sendAgain({"bob@x.test", "cid@x.test"});
    }
};

QTEST_MAIN(TestSendingPartial)
#include "tst_sending_partial.moc"
