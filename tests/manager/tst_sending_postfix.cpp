#include <algorithm>
#include <memory>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include "mailclients/pop3cli.h"
#include "mailclients/smtpcli.h"
#include "manager/core/listfile.h"
#include "manager/mainform.h"
#include "platform/dialogs.h"
#include "platform/gauge.h"
#include "platform/labeleffect.h"
#include "platform/lineedit.h"
#include "platform/richedit.h"
#include "platform/wait.h"
#include "tests/support/dovecot.h"
#include "tests/support/manager/managerwindow.h"
#include "tests/support/postfixserver.h"
#include "tests/support/testfiles.h"

// Lists beyond a stock Postfix's 1,000 recipients a transaction, sent through the window to
// a private Postfix that delivers into a Dovecot mailbox.

namespace {

int g_pauses = 0;

// The recipient pauses stay in the client; here they are counted instead of slept.
void countPause(int ms)
{
    QCOMPARE(ms, 1000);
    ++g_pauses;
}

QByteArray member(int n)
{
    return QStringLiteral("m%1@members.test").arg(n, 4, 10, QLatin1Char('0')).toLatin1();
}

QByteArrayList allMembers(int members)
{
    QByteArrayList all;
    for (int n = 1; n <= members; ++n)
        all << member(n);
    return all;
}

// The recipient of every delivered message, in order: a member twice shows twice.
QByteArrayList sortedRecipients(const PostfixServer &postfix)
{
    QByteArrayList got = postfix.recipients();
    std::sort(got.begin(), got.end());
    return got;
}

int countStarting(const QByteArrayList &lines, const QByteArray &start)
{
    return int(std::count_if(lines.begin(), lines.end(),
                             [&](const QByteArray &l) { return l.startsWith(start); }));
}

ManagerSetup listSetup(int members)
{
    ManagerSetup setup;
    ManagerSetup::List list;
    list.file = QStringLiteral("News/News.qpl");
    list.header.Name.setText("News");
    list.header.Address.setText("news@lists.test");
    list.header.ToAddress.setText("news@lists.test");
    list.header.SmtpServer.setText("127.0.0.1");
    list.header.PopServer.setText("127.0.0.1");
    list.header.PopUser.setText("joe");
    setStoredPassword(list.header, "secret");
    // Sent copies kept; maintenance after each check, by the subject "unsubscribe".
    list.header.Options.setText("457");
    list.header.SubjectKey.setText("unsubscribe");
    for (int n = 1; n <= members; ++n)
        list.entries.emplace_back("Member " + QByteArray::number(n).rightJustified(4, '0'),
                                  member(n)); // the list's name order is the members' order
    setup.lists.push_back(list);
    setup.selectList = 0;
    setup.settings.sounds = false;
    return setup;
}

// A member's mail to the list's address, through the same Postfix.
bool sendToList(quint16 port, int n, const QByteArray &subject)
{
    TWait wait;
    TSmtpClient client;
    client.setWait(&wait);
    client.setHost("127.0.0.1");
    client.setPort(QByteArray::number(port));
    client.setFromName(member(n));
    client.setRcptName({"news@lists.test"});
    client.setHdrFrom("Member " + QByteArray::number(n) + " <" + member(n) + ">");
    client.setHdrTo("news@lists.test");
    client.setHdrSubject(subject);
    client.OnGetData = [](QObject *, int lineNum, char *line, int, bool &more) {
        if (lineNum > 1)
            more = false;
        else
            qstrcpy(line, "Please take me off the list.");
    };
    const bool sent = client.Mail();
    client.Quit();
    return sent;
}

} // namespace

class TestSendingPostfix : public QObject
{
    Q_OBJECT

private slots:
    // One Postfix for every row; each row starts from an empty mailbox.
    void initTestCase()
    {
        const QString reason = PostfixServer::unavailableReason();
        if (!reason.isEmpty())
            QSKIP(qPrintable(reason));
        m_dovecot = std::make_unique<DovecotServer>();
        m_postfix = std::make_unique<PostfixServer>(m_dovecot->mailFolder());
        QVERIFY2(m_postfix->setRefusedRecipients({}), qPrintable(m_postfix->errorText()));
        QVERIFY2(m_postfix->start(), qPrintable(m_postfix->errorText()));
        TCustomSmtpClient::RecipientPause = &countPause;
    }
    void cleanupTestCase()
    {
        TCustomSmtpClient::RecipientPause = &TCustomSmtpClient::blockingPause;
        m_postfix.reset();
        m_dovecot.reset();
    }
    void init()
    {
        m_dovecot->stop();
        m_postfix->clearMailbox();
        QVERIFY2(m_postfix->setRefusedRecipients({}), qPrintable(m_postfix->errorText()));
        Dialogs::script().begin();
    }
    void cleanup() { QCOMPARE(Dialogs::script().unansweredCount(), 0); }

    void listBeyondTheLimit_data();
    void listBeyondTheLimit();
    void errorLimitThenSendAgain_data();
    void errorLimitThenSendAgain();

private:
    std::unique_ptr<DovecotServer> m_dovecot;
    std::unique_ptr<PostfixServer> m_postfix;
};

void TestSendingPostfix::listBeyondTheLimit_data()
{
    QTest::addColumn<int>("members");
    QTest::addColumn<int>("transactions");
    QTest::addColumn<bool>("maintain"); // then unsubscribe requests, Check Mail, maintenance
    QTest::newRow("1,500 members") << 1500 << 2 << false;
    QTest::newRow("2,100 members, then three leave") << 2100 << 3 << true;
}

void TestSendingPostfix::listBeyondTheLimit()
{
    QFETCH(int, members);
    QFETCH(int, transactions);
    QFETCH(bool, maintain);

    DovecotServer &dovecot = *m_dovecot;
    PostfixServer &postfix = *m_postfix;

    ManagerWindow w(listSetup(members));
    QVERIFY(QDir().mkpath(w.path(QStringLiteral("News/Sent Mail"))));
    w->SmtpClient1->setPort(postfix.portText());
    QCOMPARE(w->MailList->count(), members);

    QTest::mouseClick(w->NewsletterLBL, Qt::LeftButton);
    ManagerWindow::type(w->SubjectEDT, QStringLiteral("Big news"));
    w->LetterRE->setFocus();
    ManagerWindow::type(w->LetterRE, QStringLiteral("Dear members,"));
    QVERIFY(w->SendMailToBtn->isEnabled());
    QTest::mouseClick(w->SendMailToBtn, Qt::LeftButton);
    w->PageControl3->setCurrentWidget(w->SendListTS);
    QCOMPARE(w->sendToCL()->count(), members);
    QTest::mouseClick(w->CheckAllBtn, Qt::LeftButton);

    g_pauses = 0;
    QTest::mouseClick(w->SendToBtn, Qt::LeftButton);
    QCOMPARE(w.status(), QStringLiteral("Status: Mail was successfully sent."));
    QCOMPARE(g_pauses, (members + 99) / 100);

    QVERIFY2(postfix.waitForDelivered(members), qPrintable(postfix.errorText()));
    QCOMPARE(sortedRecipients(postfix), allMembers(members));

    // The log holds every transaction: the first recipient refused with 452 is offered again.
    const QByteArrayList dialog = crlfLines(readFile(w.path(QStringLiteral("MailDialog.txt"))));
    QCOMPARE(countStarting(dialog, "> MAIL FROM:<news@lists.test>"), transactions);
    QCOMPARE(countStarting(dialog, "> RCPT TO:<"), members + transactions - 1);
    QCOMPARE(countStarting(dialog, "< 452 4.5.3 Error: too many recipients"), transactions - 1);
    QCOMPARE(countStarting(dialog, "> DATA"), transactions);
    QCOMPARE(countStarting(dialog, "> Subject: Big news"), transactions);
    QCOMPARE(countStarting(dialog, "< 250 2.0.0 Ok: queued as "), transactions);
    QCOMPARE(dialog.mid(dialog.size() - 4, 2), (QByteArrayList{"> QUIT", "< 221 2.0.0 Bye"}));
    QCOMPARE(QDir(w.path(QStringLiteral("News/Sent Mail"))).entryList(QDir::Files).size(), 1);
    QTRY_VERIFY(!w->SendMailPanel->isVisible());
    if (!maintain)
        return;

    // Members of each transaction ask to leave; another member writes about something else.
    postfix.clearMailbox();
    const QList<int> leaving{7, 1500, members};
    for (int n : leaving)
        QVERIFY(sendToList(postfix.port(), n, "unsubscribe"));
    QVERIFY(sendToList(postfix.port(), 8, "A question"));
    QVERIFY2(postfix.waitForDelivered(4), qPrintable(postfix.errorText()));
    QVERIFY2(dovecot.start("joe", "secret"), qPrintable(dovecot.errorText()));
    w->Pop3Client1->setPort(dovecot.portText());
    w->CheckMail1->trigger();
    QCOMPARE(w.status(), QStringLiteral(
        "Status: Maintain deleted 3 addresses from list, and 3 mail messages from server."));
    QCOMPARE(w->MailList->count(), members - 3);

    RecordList saved;
    QVERIFY(loadEntries(w.listPath(0), saved).ok);
    QByteArrayList kept;
    for (const ListRecordPtr &entry : saved)
        kept << entry->Address.text();
    std::sort(kept.begin(), kept.end());
    QByteArrayList wantKept;
    for (int n = 1; n <= members; ++n)
        if (!leaving.contains(n))
            wantKept << member(n);
    QCOMPARE(kept, wantKept);
}

// Refusals in the second batch reach Postfix's limit of errors (20 by default) and it ends the
// session: the first 1,000 have the mail, the window says so and keeps checked those neither
// reached nor refused for good. Closing the panel, Cancel Send and Check All ask first, and
// No keeps them; the main window then shows another list, and Send again, once the refusals
// are lifted, reaches each of them exactly once, from the list the panel shows.
void TestSendingPostfix::errorLimitThenSendAgain_data()
{
    QTest::addColumn<QByteArray>("refusal"); // the access map's reply; empty: 554, for good
    QTest::newRow("refused for now") << QByteArray("450 4.2.1 Mailbox busy");
    QTest::newRow("refused for good") << QByteArray();
}

void TestSendingPostfix::errorLimitThenSendAgain()
{
    QFETCH(QByteArray, refusal);
    const int members = 1030;
    PostfixServer &postfix = *m_postfix;
    QByteArrayList refused;
    for (int n = 1003; n <= 1027; ++n)
        refused << member(n);
    QVERIFY2(postfix.setRefusedRecipients(refused, refusal), qPrintable(postfix.errorText()));

    ManagerSetup setup = listSetup(members);
    // A list of another sender, on a server nothing listens on.
    ManagerSetup::List other;
    other.file = QStringLiteral("Other/Other.qpl");
    other.header.Name.setText("Other");
    other.header.Address.setText("other@lists.test");
    other.header.ToAddress.setText("other@lists.test");
    other.header.SmtpServer.setText("127.0.0.2");
    other.header.Options.setText("4");
    other.entries = {{"Oz", "oz@members.test"}};
    setup.lists.push_back(other);
    ManagerWindow w(setup);
    QVERIFY(QDir().mkpath(w.path(QStringLiteral("Other/Sent Mail"))));
    QVERIFY(QDir().mkpath(w.path(QStringLiteral("News/Sent Mail"))));
    w->SmtpClient1->setPort(postfix.portText());
    QTest::mouseClick(w->NewsletterLBL, Qt::LeftButton);
    ManagerWindow::type(w->SubjectEDT, QStringLiteral("Once each"));
    w->LetterRE->setFocus();
    ManagerWindow::type(w->LetterRE, QStringLiteral("Dear members,"));
    QTest::mouseClick(w->SendMailToBtn, Qt::LeftButton);
    w->PageControl3->setCurrentWidget(w->SendListTS);
    QListWidget *cl = w->sendToCL();
    QCOMPARE(cl->count(), members);
    QTest::mouseClick(w->CheckAllBtn, Qt::LeftButton);

    QTest::mouseClick(w->SendToBtn, Qt::LeftButton);
    const QString stopped = QStringLiteral("Status: The mail was sent to 1000 of 1030 recipients. "
                                           "Error - 4.7.0 postfix.test Error: too many errors "
                                           "(see MailDialog.txt).");
    QCOMPARE(w.status(), stopped);
    QVERIFY(!w->Gauge1->isVisible());
    const QByteArrayList dialog = crlfLines(readFile(w.path(QStringLiteral("MailDialog.txt"))));
    QCOMPARE(countStarting(dialog, "< 250 2.0.0 Ok: queued as "), 1);
    QCOMPARE(countStarting(dialog, "< 421 4.7.0 postfix.test Error: too many errors"), 1);
    QVERIFY(dialog.last().startsWith("Finished: "));
    QVERIFY(crlfLines(readFile(w.path(QStringLiteral("Timeout.txt")))).last().startsWith("Finished: "));
    // Those the log shows refused with a 5xx code are done with.
    QByteArrayList refusedForGood;
    for (qsizetype i = 0; i + 1 < dialog.size(); ++i)
        if (dialog[i].startsWith("> RCPT TO:<") && dialog[i + 1].startsWith("< 5"))
            refusedForGood << dialog[i].mid(11, dialog[i].size() - 12);
    if (refusal.isEmpty()) // the refused ones offered before the session ended
        QCOMPARE(refusedForGood, refused.mid(0, qMax<qsizetype>(1, refusedForGood.size())));
    else
        QVERIFY(refusedForGood.isEmpty());
    const auto leftTicks = [&] {
        for (int i = 0; i < members; ++i)
            QCOMPARE(cl->item(i)->checkState(),
                     i < 1000 || refusedForGood.contains(member(i + 1)) ? Qt::Unchecked
                                                                         : Qt::Checked);
    };
    QVERIFY(w->SendMailPanel->isVisible());
    leftTicks();
    QVERIFY2(postfix.waitForDelivered(1000), qPrintable(postfix.errorText()));

    // Cancel, Tools > Cancel Send and Check All ask before they forget those left; No keeps
    // them.
    for (int i = 0; i < 3; ++i)
        Dialogs::script().pushAnswer(Dialogs::Result::No);
    QTest::mouseClick(w->CancelSendToBtn, Qt::LeftButton);
    w->CancelSend1->trigger();
    QTest::mouseClick(w->CheckAllBtn, Qt::LeftButton);
    const QString count = QStringLiteral("The mail was sent to 1000 of 1030 recipients. ");
    const QString closePanel = count + "Close the panel and forget which recipients are left?";
    QCOMPARE(Dialogs::script().texts(),
             (QStringList{closePanel, closePanel,
                          count + "Toggle the checked addresses and forget which recipients are "
                                  "left?"}));
    QCOMPARE(w.status(), stopped);
    QVERIFY(w->SendMailPanel->isVisible());
    leftTicks();

    // The main window shows the other list; the panel still shows News.
    QListWidget *lb = w->ListsLB;
    QCOMPARE(lb->item(1)->text(), QStringLiteral("Other"));
    QTest::mouseClick(lb->viewport(), Qt::LeftButton, {}, lb->visualItemRect(lb->item(1)).center());
    QTRY_COMPARE(w->ListNameLBL->text(), QStringLiteral("Other - 1 addresses"));
    QCOMPARE(w->ListsCB->currentText(), QStringLiteral("News"));
    QCOMPARE(cl->count(), members);

    // The mailboxes take mail again; Send again goes to those left, from News.
    QVERIFY2(postfix.setRefusedRecipients({}), qPrintable(postfix.errorText()));
    QTest::mouseClick(w->SendToBtn, Qt::LeftButton);
    QCOMPARE(w.status(), QStringLiteral("Status: Mail was successfully sent."));
    QByteArrayList everyone = allMembers(members);
    for (const QByteArray &r : refusedForGood)
        everyone.removeOne(r);
    QVERIFY2(postfix.waitForDelivered(int(everyone.size())), qPrintable(postfix.errorText()));
    QCOMPARE(sortedRecipients(postfix), everyone); // each exactly once
    const QByteArrayList again = crlfLines(readFile(w.path(QStringLiteral("MailDialog.txt"))));
    QCOMPARE(countStarting(again, "> MAIL FROM:<news@lists.test>"), 1);
    QCOMPARE(countStarting(again, "> RCPT TO:<"), int(everyone.size()) - 1000);
    QCOMPARE(countStarting(again, "> To: news@lists.test"), 1);
    QCOMPARE(QDir(w.path(QStringLiteral("News/Sent Mail"))).entryList(QDir::Files).size(), 2);
    QVERIFY(QDir(w.path(QStringLiteral("Other/Sent Mail"))).entryList(QDir::Files).isEmpty());
    QTRY_VERIFY(!w->SendMailPanel->isVisible());
}

QTEST_MAIN(TestSendingPostfix)
#include "tst_sending_postfix.moc"
