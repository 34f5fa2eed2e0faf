/*
 * Sends through the manager window to a local Postfix that delivers into a Dovecot mail folder.
 * The recipients are list fields and typed recipients shaped to smuggle SMTP parameters, a second
 * path or a NUL into the envelope. hostileList builds the one-list setup each test opens.
 * initTestCase starts both servers once, and init empties the mailbox before each test so delivery
 * counts start from zero. Each test checks the status line, what Postfix delivered and the
 * MailDialog.txt log the window writes.
 */
#include <algorithm>
#include <memory>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include "mailclients/smtpcli.h"
#include "manager/mainform.h"
#include "platform/dialogs.h"
#include "platform/lineedit.h"
#include "tests/support/dovecot.h"
#include "tests/support/manager/managerwindow.h"
#include "tests/support/postfixserver.h"
#include "tests/support/testfiles.h"

// Fields of a list file someone else wrote, and typed ones, that would make the envelope carry
// parameters, a second path or a NUL, sent through the window to a private Postfix: only paths
// reach it, and the status line and the dialogue log name what was left out.

namespace {

// A member address whose '>' would close the path early and leave NOTIFY and ORCPT behind as RCPT
// TO parameters; the tests expect it in the left-out notes exactly as written here.
const QByteArray Spy = "ann@members.test> NOTIFY=SUCCESS ORCPT=rfc822;spy@members.test";

// Builds a setup with one selected list, News/News.qpl, whose sender is replyAddress. Its five
// entries mix two usable paths (Bob's in display-name form, Eve's plain) with three that must be
// left out; sounds are off so clicks raise nothing else.
ManagerSetup hostileList(const QByteArray &replyAddress)
{
    ManagerSetup setup;
    ManagerSetup::List list;
    list.file = QStringLiteral("News/News.qpl");
    list.header.Name.setText("News");
    list.header.Address.setText(replyAddress);
    list.header.ToAddress.setText(QByteArray("news@lists.test\0, hidden@lists.test", 35));
    list.header.SmtpServer.setText("127.0.0.1");
    list.entries = {{"Ann", Spy},
                    {"Bob", "Bob <bob@members.test>"},
                    {"Cid", "<<cid@members.test>>"},
                    {"Dee", QByteArray("dee@members.test\0junk", 21)},
                    {"Eve", "eve@members.test"}};
    setup.lists.push_back(list);
    setup.selectList = 0;
    setup.settings.sounds = false;
    return setup;
}

// Keeps the log lines that begin with start in their original order, so a test can compare every
// command of one kind at once.
QByteArrayList startingWith(const QByteArrayList &lines, const QByteArray &start)
{
    QByteArrayList out;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
                 [&](const QByteArray &l) { return l.startsWith(start); });
    return out;
}

// Sorts a copy, since the tests compare which recipients Postfix reports, not the order it reports
// them in.
QByteArrayList sorted(QByteArrayList lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

class TestSendingHostile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // An empty reason means Postfix can run here; otherwise every test in the class is skipped
        // instead of failing.
        const QString reason = PostfixServer::unavailableReason();
        if (!reason.isEmpty())
            QSKIP(qPrintable(reason));
        // Dovecot comes first because Postfix is built on its mail folder; cleanupTestCase
        // releases them in the reverse order.
        m_dovecot = std::make_unique<DovecotServer>();
        m_postfix = std::make_unique<PostfixServer>(m_dovecot->mailFolder());
        QVERIFY2(m_postfix->start(), qPrintable(m_postfix->errorText()));
    }
    void cleanupTestCase()
    {
        m_postfix.reset();
        m_dovecot.reset();
    }
    void init()
    {
        // Emptying the mailbox lets each test count only its own deliveries. begin starts a fresh
        // dialog script, and cleanup then requires it to have no unanswered entries.
        m_postfix->clearMailbox();
        Dialogs::script().begin();
    }
    void cleanup() { QCOMPARE(Dialogs::script().unansweredCount(), 0); }

    void membersOfAHostileList();
    void typedRecipients();
    void hostileReplyAddressSendsNothing();

private:
    std::unique_ptr<DovecotServer> m_dovecot;
    std::unique_ptr<PostfixServer> m_postfix;
};

void TestSendingHostile::membersOfAHostileList()
{
    ManagerWindow w(hostileList("news@lists.test"));
    w->SmtpClient1->setPort(m_postfix->portText());
    w.typeLetter(QStringLiteral("News"), QStringLiteral("Dear members,"));
    w.openSendPanel(w->SendListTS);
    // All five entries are listed, including the three the send will leave out, and CheckAllBtn
    // checks every one of them.
    QCOMPARE(w->sendToCL()->count(), 5);
    QTest::mouseClick(w->CheckAllBtn, Qt::LeftButton);
    QTest::mouseClick(w->SendToBtn, Qt::LeftButton);

    // Left-out entries are quoted, joined with ", " in list order, and Dee's NUL appears as '?'.
    const QByteArray leftOut = "\"" + Spy + "\", \"<<cid@members.test>>\", \"dee@members.test?junk\"";
    QCOMPARE(w.status(), QStringLiteral("Status: Mail was successfully sent. Left out as no mail "
                                        "address: %1.").arg(QString::fromLatin1(leftOut)));
    QVERIFY2(m_postfix->waitForDelivered(2), qPrintable(m_postfix->errorText()));
    // Only the two paths: no delivery report for a forged original recipient either.
    QCOMPARE(m_postfix->delivered(), 2);
    // Bob's display name is stripped down to the path, and Eve's plain address passes as it is.
    QCOMPARE(sorted(m_postfix->recipients()),
             (QByteArrayList{"bob@members.test", "eve@members.test"}));

    const QByteArrayList dialog = crlfLines(readFile(w.path(QStringLiteral("MailDialog.txt"))));
    // The fourth to sixth lines of the dialog log give one left-out note per entry, in list order.
    QCOMPARE(dialog.mid(3, 3),
             (QByteArrayList{"Left out as no mail address: \"" + Spy + "\"",
                             "Left out as no mail address: \"<<cid@members.test>>\"",
                             "Left out as no mail address: \"dee@members.test?junk\""}));
    // Exactly one MAIL FROM and two RCPT TO commands show that none of the three bad entries
    // reached the envelope.
    QCOMPARE(startingWith(dialog, "> MAIL FROM:"), QByteArrayList{"> MAIL FROM:<news@lists.test>"});
    QCOMPARE(startingWith(dialog, "> RCPT TO:"),
             (QByteArrayList{"> RCPT TO:<bob@members.test>", "> RCPT TO:<eve@members.test>"}));
    // The NUL of the list's To address is dropped, not where the line ends.
    QCOMPARE(startingWith(dialog, "> To:"),
             QByteArrayList{"> To: news@lists.test, hidden@lists.test"});
    // No NUL byte is written to the log, either from the To address or from Dee's entry.
    QVERIFY(!readFile(w.path(QStringLiteral("MailDialog.txt"))).contains('\0'));
}

// The memo's pieces go as paths; a header of 30 addresses goes whole, past the old 255.
void TestSendingHostile::typedRecipients()
{
    ManagerWindow w(hostileList("news@lists.test"));
    w->SmtpClient1->setPort(m_postfix->portText());
    w.typeLetter(QStringLiteral("Typed"), QStringLiteral("Hello,"));
    w.openSendPanel(w->AddressTS);
    w->ServersCB->setEditText(QStringLiteral("127.0.0.1"));
    // The sender is typed in display-name form; MAIL FROM must carry only the path while the From
    // header keeps the name.
    w->FromSendToEDT->setText(QStringLiteral("Me <me@lists.test>"));
    // user1 to user9 take 18 bytes each and user10 to user30 take 19, so with 29 separators the
    // typed part alone is 619 bytes.
    QByteArrayList typed;
    for (int n = 1; n <= 30; ++n)
        typed << "user" + QByteArray::number(n) + "@members.test";
    const QByteArray memo = "ann@members.test> NOTIFY=SUCCESS, Bob <bob@members.test>, "
                            + typed.join(", ");
    w->sendToMemo()->setPlainText(QString::fromLatin1(memo));
    QTest::mouseClick(w->SendToBtn, Qt::LeftButton);

    QCOMPARE(w.status(), QStringLiteral("Status: Mail was successfully sent. Left out as no mail "
                                        "address: \"ann@members.test> NOTIFY=SUCCESS\"."));
    // 31 deliveries: the 30 typed users plus Bob, with the first piece left out.
    QVERIFY2(m_postfix->waitForDelivered(31), qPrintable(m_postfix->errorText()));
    QCOMPARE(m_postfix->delivered(), 31);
    QCOMPARE(sorted(m_postfix->recipients()), sorted(typed + QByteArrayList{"bob@members.test"}));

    const QByteArrayList dialog = crlfLines(readFile(w.path(QStringLiteral("MailDialog.txt"))));
    QCOMPARE(startingWith(dialog, "> MAIL FROM:"), QByteArrayList{"> MAIL FROM:<me@lists.test>"});
    QCOMPARE(startingWith(dialog, "> RCPT TO:").size(), 31);
    QCOMPARE(startingWith(dialog, "> From:"), QByteArrayList{"> From: Me <me@lists.test>"});
    // The To header carries the memo unchanged, left-out piece included, as a single line.
    QCOMPARE(startingWith(dialog, "> To:"), QByteArrayList{"> To: " + memo});
}

// The list's reply address carries parameters: nothing is sent, not even a connection, and
// the user is told why.
void TestSendingHostile::hostileReplyAddressSendsNothing()
{
    // Only log text written after this point is searched for a connection, so connections from
    // earlier tests don't count.
    const QString logBefore = m_postfix->log();
    ManagerWindow w(hostileList("news@lists.test> RET=FULL ENVID=x"));
    w->SmtpClient1->setPort(m_postfix->portText());
    w.typeLetter(QStringLiteral("News"), QStringLiteral("Dear members,"));
    w.openSendPanel(w->SendListTS);
    QTest::mouseClick(w->CheckAllBtn, Qt::LeftButton);
    // Queues the answer for the one dialog this send raises, which cleanup would otherwise find
    // unanswered.
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    QTest::mouseClick(w->SendToBtn, Qt::LeftButton);

    QCOMPARE(Dialogs::script().texts(),
             QStringList{QStringLiteral("The sender \"news@lists.test> RET=FULL ENVID=x\" is not a "
                                        "mail address. Nothing was sent.")});
    // The client never left the disconnected state and no dialog log was created, so the sender
    // was rejected before any connection.
    QCOMPARE(w->SmtpClient1->State(), smtpDisconnected);
    QVERIFY(!QFile::exists(w.path(QStringLiteral("MailDialog.txt"))));
    QVERIFY(!m_postfix->log().mid(logBefore.size()).contains(QStringLiteral("connect from")));
    QCOMPARE(m_postfix->delivered(), 0);
}

QTEST_MAIN(TestSendingHostile)
#include "tst_sending_hostile.moc"
