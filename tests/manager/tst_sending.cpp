/*
 * Drives the main form's newsletter commands end to end, as a user would, and checks what they
 * produce. Most slots type a letter, open the Send To panel and press Send. The form's SMTP client
 * then talks to one of three servers: the shared sink started in initTestCase, a per-test SmtpSink
 * with its own reply or line limit, or a ScriptedServer that plays a fixed exchange. Each test
 * then checks what arrived, the status line, the panel, the two log files and the sent copies.
 * Dialogs::script supplies queued answers for message boxes, file, font and colour dialogs, so
 * each answer is pushed before the command that asks. Qt Test runs the slots in declaration order
 * and some of them read what earlier ones left behind, such as sent copies and the list's members.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "mailclients/smtpcli.h"
#include "manager/core/listfile.h"
#include "manager/core/settings.h"
#include "manager/mainform.h"
#include "platform/codepage.h"
#include "platform/datetimetext.h"
#include "platform/dialogs.h"
#include "platform/gauge.h"
#include "platform/labeleffect.h"
#include "platform/lineedit.h"
#include "platform/richedit.h"
#include "platform/spinedit.h"
#include "tests/support/manager/managerwindow.h"
#include "tests/support/manager/sendingfixture.h"
#include "tests/support/scriptedserver.h"
#include "tests/support/smtpsink.h"
#include "tests/support/testfiles.h"
#include "tests/support/window/testprogram.h"

namespace {

// The date-and-time text the tests expect in every sent copy's Date line and in the logs' Started
// and Finished lines. oneClockReading sets the now texts back to these same date and time parts
// when it ends, so the tests after it still match.
const char *const Now = "15/12/2026 10:00:00";

} // namespace

// Test class: QObject carries the test slots, and SendingFixture supplies form(), m_window,
// m_sink, log(), sendAndAct() and the per-test begin and end steps used below.
class TestSending : public QObject, public SendingFixture
{
    Q_OBJECT

private:
    // Replaces the subject and letter with new text, typed through ManagerWindow::type so the
    // editors get real key input. Returns go only between lines, so n lines give n-1 line breaks
    // and an empty QString gives a blank line. For example {"Dear friends,", "", "250 reasons"}
    // leaves three lines, the middle one empty.
    void typeLetter(const QString &subject, const QStringList &lines)
    {
        TMainForm *f = form();
        f->SubjectEDT->clear();
        // Both editors are emptied first, so text from an earlier test or data row never runs into
        // this letter.
        f->LetterRE->Clear();
        ManagerWindow::type(f->SubjectEDT, subject);
        // Focus has to be on the letter editor before the Return key clicks, because
        // QTest::keyClick sends to that widget.
        f->LetterRE->setFocus();
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(f->LetterRE, Qt::Key_Return);
            ManagerWindow::type(f->LetterRE, lines[i]);
        }
    }

    // Opens the Send To panel with its address page (AddressTS) as the current page.
    void openSendPanel() { m_window->openSendPanel(form()->AddressTS); }

    // The Send To panel on its address page, with the user's own options and these addresses.
    void addressUserSend(const QString &addresses)
    {
        openSendPanel();
        // The click toggles the box, so this relies on it being unchecked each time the panel
        // opens, as sendToTypedAddresses shows with the From field switching to the user's
        // address.
        QTest::mouseClick(form()->UseUserOptionsCB, Qt::LeftButton);
        // Addresses are set in one go rather than typed; commas and line breaks both separate
        // them, as the tests' inputs show.
        form()->sendToMemo()->setPlainText(addresses);
    }

    // Folder for the sent copies of sends made with the user's options; sendToCheckedMembers shows
    // that list sends put theirs in the list's own Sent Mail folder instead.
    QString sentFolder() const { return m_window->path("User/Sent Mail"); }

    // Typed a@x.test and b@x.test: the first transaction delivers to a, then the server
    // closes at b with 421 and the send stops.
    void sendStoppedAfterA()
    {
        TMainForm *f = form();
        const QString host = QHostInfo::localHostName();
        // The script gives the exchange in order. The second RCPT gets a 452, so the client sends
        // DATA for the first recipient only. It then opens a new transaction for the second, and
        // the server answers that RCPT with 421 and expects QUIT. The result is one delivery out
        // of two typed recipients.
        ScriptedServer server(
            {"S: 220 fake", "C: HELO " + host, "S: 250 fake", "C: MAIL FROM:<me@x.test>",
             "S: 250 ok", "C: RCPT TO:<a@x.test>", "S: 250 ok", "C: RCPT TO:<b@x.test>",
             "S: 452 4.5.3 Error: too many recipients", "C: DATA", "S: 354 go ahead", "D:",
             "S: 250 2.0.0 Ok: queued", "C: MAIL FROM:<me@x.test>", "S: 250 ok",
             "C: RCPT TO:<b@x.test>",
             "S: 421 4.7.0 <b@x.test>: Service not available, closing the transmission channel "
             "for this session",
             "C: QUIT", "S: 221 bye", "X: close"});
        f->SmtpClient1->setPort(server.portText());
        typeLetter(QStringLiteral("Count"), {QStringLiteral("x")});
        addressUserSend(QStringLiteral("a@x.test, b@x.test"));
        QTest::mouseClick(f->SendToBtn, Qt::LeftButton);
        // Waits up to 5000 ms for the whole script to be played; the failure text tells which step
        // went wrong.
        QVERIFY2(server.waitForDone(5000), qPrintable(server.failureText()));
        QVERIFY2(server.failures().isEmpty(), qPrintable(server.failureText()));
        f->SmtpClient1->setPort(m_sink->portText());
    }

private slots:
    // Runs once before all the test slots. It starts the shared sink, then builds the window with
    // one list, Friends, framed by its own header and footer files, and with general user
    // properties that add a header, signature and footer and save sent copies.
    void initTestCase()
    {
        startSink();
        ManagerSetup setup = sendingSetup();
        setup.size = QSize(800, 600);
        // A list whose options take the list header and footer and keep sent copies.
        ManagerSetup::List friends;
        friends.file = QStringLiteral("Friends/Friends.qpl");
        friends.header.Name.setText("Friends");
        friends.header.Address.setText("list@x.test");
        friends.header.ToAddress.setText("friends@x.test");
        friends.header.SmtpServer.setText("127.0.0.1");
        friends.header.Options.setText("124");
        friends.entries = {
            {"Ann", "ann@x.test"}, {"Bob <boss", "bob@x.test"}, {"Cid", "cid@x.test"}};
        setup.lists = {friends};
        Settings::GeneralProperties &g = setup.settings.general;
        g.UserEmail = "me@x.test";
        g.UserSmtp = "127.0.0.1";
        g.UserIncludeHeader = true;
        g.UserIncludeSig = true;
        g.UserIncludeFooter = true;
        g.UserSaveLetters = true;
        // Runs with the program's folder known, before the window opens, so the framing files can
        // be written there and their full paths put into the settings. The files end their lines
        // differently (CRLF, LF only and a lone CR), and sendToTypedAddresses expects each of them
        // to come out as the same kind of mail lines.
        setup.inFolder = [](ManagerSetup &s, const TestProgram &program) {
            QVERIFY(writeFile(program.path("gheader.txt"), "General header\r\n"));
            QVERIFY(writeFile(program.path("gsig.txt"), "-- \nGeneral sig\n"));
            QVERIFY(writeFile(program.path("gfooter.txt"), "General footer\r"));
            QVERIFY(writeFile(program.path("lheader.txt"), "List header 1\r\nList header 2\r\n"));
            QVERIFY(writeFile(program.path("lfooter.txt"), "List footer\r\n"));
            // The list's Sent Mail folder must exist for list sends to save their copies there.
            QVERIFY(QDir(program.folder()).mkpath("Friends/Sent Mail"));
            s.settings.general.UserHeaderFile = program.path("gheader.txt").toUtf8();
            s.settings.general.UserSigFile = program.path("gsig.txt").toUtf8();
            s.settings.general.UserFooterFile = program.path("gfooter.txt").toUtf8();
            TListRecord &header = s.lists[0].header;
            header.HeaderFile.setText(program.path("lheader.txt").toUtf8());
            header.FooterFile.setText(program.path("lfooter.txt").toUtf8());
        };
        // The window is created only after the setup is complete, since it reads the settings and
        // list files when it opens.
        m_window = std::make_unique<ManagerWindow>(setup);
        QVERIFY(m_window->isValid());
        QVERIFY(QTest::qWaitForWindowExposed(form()));
        QCOMPARE(form()->size(), QSize(800, 600));
        QCOMPARE(form()->ListsLB->count(), 1);
        // Opening the window must not have asked anything, or a pushed answer meant for a later
        // test would be used up early.
        QCOMPARE(Dialogs::script().unansweredCount(), 0);
        // Every send goes to the shared sink unless a test redirects the client's port.
        form()->SmtpClient1->setPort(m_sink->portText());

        // The letter panel starts collapsed. This click expands it and makes the letter editor the
        // active editor, which the font and edit commands later act on.
        QTest::mouseClick(form()->NewsletterLBL, Qt::LeftButton);
        QVERIFY(form()->NewsLetterPanel->width() > 100);
        QCOMPARE(form()->ActiveEditor, QStringLiteral("Letter"));
    }

    // The window closes before the sink stops, so no send still in progress loses its server.
    void cleanupTestCase()
    {
        closeWindow();
        stopSink();
    }

    // beginTest comes from the fixture. The port is set again before every test because several
    // tests point the client at a server of their own.
    void init()
    {
        beginTest();
        form()->SmtpClient1->setPort(m_sink->portText());
    }

    // The fixture's end-of-test step runs after every slot, including ones that failed part way.
    void cleanup() { endTest(); }

    // Typed addresses, one per line, framed by the general properties.
    void sendToTypedAddresses()
    {
        TMainForm *f = form();
        // The lines cover delivery edge cases: a blank line, a line that starts like a reply code,
        // a line that starts with a dot, and a character outside ASCII that goes out as one byte.
        typeLetter(QStringLiteral("Autumn: news/1"),
                   {QStringLiteral("Dear friends,"), QString(), QStringLiteral("250 reasons"),
                    QStringLiteral(".dot line"), QStringLiteral("Caf\u00e9")});
        // The list is selected and user options are off at first, so the panel starts with the
        // list's values.
        openSendPanel();
        QCOMPARE(f->PageControl3->currentWidget(), f->AddressTS);
        QCOMPARE(f->ServersCB->count(), 1); // the general server and the list's, once
        QCOMPARE(f->ServersCB->currentText(), QStringLiteral("127.0.0.1"));
        // The From field starts with the list's address; the click on the next line switches it to
        // the user's address.
        QCOMPARE(f->FromSendToEDT->text(), QStringLiteral("list@x.test"));
        QTest::mouseClick(f->UseUserOptionsCB, Qt::LeftButton);
        QCOMPARE(f->FromSendToEDT->text(), QStringLiteral("me@x.test"));
        f->sendToMemo()->setFocus();
        QTest::keyClicks(f->sendToMemo(), QStringLiteral("ann@x.test"));
        QTest::keyClick(f->sendToMemo(), Qt::Key_Return);
        QTest::keyClicks(f->sendToMemo(), QStringLiteral("bob@x.test"));
        // Send becomes enabled once the memo holds text.
        QVERIFY(f->SendToBtn->isEnabled());

        QTest::mouseClick(f->SendToBtn, Qt::LeftButton);
        QVERIFY(m_sink->waitForMessages(1));
        // After a full success the status line reports it, the panel closes, the gauge hides and
        // the memo is emptied for the next send.
        QCOMPARE(f->StatusBar->text(), QStringLiteral("Status: Mail was successfully sent."));
        QTRY_VERIFY(!f->SendMailPanel->isVisible());
        QVERIFY(!f->Gauge1->isVisible());
        QCOMPARE(f->sendToMemo()->toPlainText(), QString());

        const SmtpSinkMessage m = m_sink->messages().at(0);
        QCOMPARE(m.helo, QHostInfo::localHostName().toUtf8());
        QCOMPARE(m.mailFrom, QByteArray("me@x.test"));
        // Recipients are tried in the order typed, and the To header joins them with ", ".
        QCOMPARE(m.rcptTo, (QByteArrayList{"ann@x.test", "bob@x.test"}));
        QCOMPARE(m.header("From"), QByteArray("me@x.test"));
        QCOMPARE(m.header("To"), QByteArray("ann@x.test, bob@x.test"));
        QCOMPARE(m.header("Subject"), QByteArray("Autumn: news/1"));
        const QByteArrayList headers = m.headerLines();
        // The header right after Subject is expected to be the fixed mailer line, both in the
        // message and in the dialog log.
        const qsizetype subjectAt = headers.indexOf("Subject: Autumn: news/1");
        QVERIFY(subjectAt >= 0);
        QCOMPARE(headers.value(subjectAt + 1), QByteArray("X-Mailer: Quillpost 1.3 by Brindlemoor"));
        // The message's Date header comes from the real clock in the usual mail date form, so it
        // is matched by pattern. The sent copy and the logs use the fixed Now text instead.
        QVERIFY2(QRegularExpression(QStringLiteral(
                     "^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d{1,2} [A-Z][a-z]{2} \\d{4} "
                     "\\d\\d:\\d\\d:\\d\\d [+-]\\d{4}$"))
                     .match(QString::fromLatin1(m.header("Date")))
                     .hasMatch(),
                 m.header("Date").constData());
        // The general frame in order: the header file's line, a blank line, the letter, a blank
        // line, the signature with its "-- " separator kept with its trailing blank, a blank line,
        // then the footer and a last empty line. The footer file ended with a lone CR and still
        // gives one line.
        QCOMPARE(m.bodyLines(),
                 (QByteArrayList{"General header", "", "Dear friends,", "", "250 reasons",
                                 ".dot line", "Caf\xe9", "", "-- ", "General sig", "",
                                 "General footer", ""}));

        // The sent copy: the letter as written, under the subject's name.
        QCOMPARE(readFile(sentFolder() + "/Autumn news1.txt"),
                 QByteArray("Subject: Autumn: news/1\r\nDate: ") + Now
                     + "\r\nFrom: me@x.test\r\nTo: ann@x.test, bob@x.test,\r\n\r\n"
                       "Dear friends,\r\n\r\n250 reasons\r\n.dot line\r\nCaf\xe9\r\n");

        // The dialog log starts with its title, a Started line and a blank line, and ends with a
        // blank line and Finished. The client's lines carry "> " and the server's "< ". A body
        // line starting with a dot appears doubled in the log but arrives single in the body.
        const QByteArrayList dialog = log("MailDialog.txt");
        QCOMPARE(dialog.mid(0, 3), (QByteArrayList{"SMTP Send Dialogue", QByteArray("Started: ") + Now, ""}));
        QVERIFY(dialog.contains("Connected with SMTP server"));
        QVERIFY(dialog.contains("> RCPT TO:<ann@x.test>"));
        QVERIFY(dialog.contains("> RCPT TO:<bob@x.test>"));
        QVERIFY(dialog.contains("> ..dot line"));
        const qsizetype subj = dialog.indexOf("> Subject: Autumn: news/1");
        QVERIFY(subj > 0);
        QCOMPARE(dialog.value(subj + 1), QByteArray("X-Mailer: Quillpost 1.3 by Brindlemoor"));
        QCOMPARE(dialog.mid(dialog.size() - 2), (QByteArrayList{"", QByteArray("Finished: ") + Now}));
        // With no timeouts the timeout log is five lines: title, Started, two empty lines and
        // Finished.
        QCOMPARE(readFile(m_window->path("Timeout.txt")),
                 QByteArray("SMTP Send Timeouts\r\nStarted: ") + Now + "\r\n\r\n\r\nFinished: "
                     + Now + "\r\n");
        QCOMPARE(Dialogs::script().unansweredCount(), 0);
    }

    void sendAsBcc()
    {
        TMainForm *f = form();
        typeLetter(QStringLiteral("Autumn: news/1"), {QStringLiteral("Second")});
        openSendPanel();
        QTest::mouseClick(f->UseUserOptionsCB, Qt::LeftButton);
        // With BCC checked every address goes only into RCPT, and the To header is still written,
        // empty.
        QTest::mouseClick(f->BCCCB, Qt::LeftButton);
        // An address list split across lines, with a comma before the line break, still gives
        // exactly two recipients.
        f->sendToMemo()->setPlainText(QStringLiteral("ann@x.test,\ncid@x.test"));
        QTest::mouseClick(f->SendToBtn, Qt::LeftButton);
        QVERIFY(m_sink->waitForMessages(1));
        const SmtpSinkMessage m = m_sink->messages().at(0);
        QCOMPARE(m.rcptTo, (QByteArrayList{"ann@x.test", "cid@x.test"}));
        QVERIFY(m.headerLines().contains("To: "));
        QCOMPARE(m.header("To"), QByteArray(""));
        // A second copy of the same subject never replaces the first.
        QVERIFY(readFile(sentFolder() + "/Autumn news1.txt").contains("250 reasons"));
        // Sent copies are named after the subject, with ":" and "/" left out: "Autumn: news/1"
        // becomes "Autumn news1.txt". This second copy of the same subject gets a 1 appended, so
        // the first stays as it was.
        QVERIFY(readFile(sentFolder() + "/Autumn news11.txt").contains("Second"));
        QTRY_VERIFY(!f->SendMailPanel->isVisible());
    }

    // The checked members of a list, framed by the list's options; each member's stored
    // address, also for a name holding "<".
    void sendToCheckedMembers()
    {
        TMainForm *f = form();
        typeLetter(QStringLiteral("List issue"), {QStringLiteral("Hello list")});
        openSendPanel();
        // The list page shows the selected list's members as a checklist, all unchecked at first.
        f->PageControl3->setCurrentWidget(f->SendListTS);
        QListWidget *cl = f->sendToCL();
        QCOMPARE(cl->count(), 3);
        // Each entry shows the name, two blanks and the address in angle brackets, even when the
        // name itself holds "<".
        QCOMPARE(cl->item(1)->text(), QStringLiteral("Bob <boss  <bob@x.test>"));
        QVERIFY(f->CheckAllBtn->isEnabled());
        // Only the second and third members are checked, so exactly those two addresses should
        // receive the mail.
        cl->item(1)->setCheckState(Qt::Checked);
        cl->item(2)->setCheckState(Qt::Checked);
        QTest::mouseClick(f->SendToBtn, Qt::LeftButton);
        QVERIFY(m_sink->waitForMessages(1));
        const SmtpSinkMessage m = m_sink->messages().at(0);
        // A list send without user options takes its sender from the list's Address and its To
        // header from the list's ToAddress. RCPT still goes to each checked member.
        QCOMPARE(m.mailFrom, QByteArray("list@x.test"));
        QCOMPARE(m.rcptTo, (QByteArrayList{"bob@x.test", "cid@x.test"}));
        QCOMPARE(m.header("From"), QByteArray("list@x.test"));
        QCOMPARE(m.header("To"), QByteArray("friends@x.test"));
        // The list frame has only its header and footer, with no signature: header lines, blank,
        // letter, blank, footer, empty line.
        QCOMPARE(m.bodyLines(), (QByteArrayList{"List header 1", "List header 2", "", "Hello list",
                                                "", "List footer", ""}));
        // The list's sent copy goes into the list's own Sent Mail folder. Its To line joins the
        // members with "," and no blanks, and ends with a comma.
        QCOMPARE(readFile(m_window->path("Friends/Sent Mail/List issue.txt")),
                 QByteArray("Subject: List issue\r\nDate: ") + Now
                     + "\r\nFrom: list@x.test\r\nTo: bob@x.test,cid@x.test,\r\n\r\nHello list\r\n");
        QTRY_VERIFY(!f->SendMailPanel->isVisible());
    }

    // Refusals the send goes past are counted in the final status; the others get the mail.
    // Those refused for now (4xx) stay on the panel for a further send.
    void partlyRefusedSend()
    {
        TMainForm *f = form();
        typeLetter(QStringLiteral("Partly"), {QStringLiteral("x")});
        openSendPanel();
        QTest::mouseClick(f->UseUserOptionsCB, Qt::LeftButton);
        // The sink accepts only the middle address. The dialog log shows it answering the first
        // with 450 and the third with 452.
        f->sendToMemo()->setPlainText(QStringLiteral("busy@x.test,ann@x.test,full@x.test"));
        QTest::mouseClick(f->SendToBtn, Qt::LeftButton);
        QVERIFY(m_sink->waitForMessages(1));
        // QTRY_COMPARE is used because the final status can be written after the sink has stored
        // the message.
        QTRY_COMPARE(f->StatusBar->text(),
                     QStringLiteral("Status: Mail was sent to 1 of 3 recipients; 2 were refused "
                                    "for now and are left to send again (see MailDialog.txt)."));
        QCOMPARE(m_sink->messages().at(0).rcptTo, QByteArrayList{"ann@x.test"});
        QVERIFY(f->SendMailPanel->isVisible());
        // The two refused addresses stay on the panel, joined with ", ", ready for a further Send.
        QCOMPARE(f->sendToMemo()->toPlainText(), QStringLiteral("busy@x.test, full@x.test"));
        // Cancelling a panel that still holds refused addresses asks first; Yes lets the panel
        // close.
        Dialogs::script().pushAnswer(Dialogs::Result::Yes);
        QTest::mouseClick(f->CancelSendToBtn, Qt::LeftButton);
        QVERIFY(!f->SendMailPanel->isVisible());
        const QByteArrayList dialog = log("MailDialog.txt");
        QVERIFY(dialog.contains("< 450 4.2.1 Mailbox busy"));
        QVERIFY(dialog.contains("< 452 4.5.3 Too many recipients"));
    }

    // After a send that stopped, the count leads the status line and shows in full at the
    // window's smallest size; the line never runs under the gauge it leaves showing, and its
    // tooltip holds the whole text.
    void stoppedSendCountIsReadable_data()
    {
        // One row is the window's smallest size and one is larger, so the status text is checked
        // both when it fits and when it is cut.
        QTest::addColumn<QSize>("size");
        QTest::newRow("600x435") << QSize(600, 435);
        QTest::newRow("1000x600") << QSize(1000, 600);
    }
    void stoppedSendCountIsReadable()
    {
        QFETCH(QSize, size);
        TMainForm *f = form();
        const QSize before = f->size();
        const QSize largest = f->maximumSize();
        // The maximum size is lifted so the larger row can be reached; the original limit is put
        // back at the end of the test.
        f->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX); // as a maximized window may be
        f->resize(size);
        QTRY_COMPARE(f->size(), size);
        sendStoppedAfterA();

        const QString count = QStringLiteral("Status: The mail was sent to 1 of 2 recipients.");
        const QString text = f->StatusBar->text();
        // The count sentence leads the line. The error follows with the reply's code left out:
        // "421 4.7.0 ..." shows as "Error - 4.7.0 ...".
        QVERIFY2(text.startsWith(count + QStringLiteral(" Error - 4.7.0 <b@x.test>")),
                 qPrintable(text));
        // The gauge's last value would read as part of the count: it goes.
        QVERIFY(!f->Gauge1->isVisible());
        // shownText is what the status bar actually draws, cut to fit the label. Its right edge is
        // worked out as the label's x, plus the left of its contents, plus the drawn width of the
        // shown text, and must stay inside the label.
        const QString shown = f->StatusBar->shownText();
        QVERIFY2(shown.startsWith(count), qPrintable(shown));
        const int shownRight = f->StatusBar->x() + f->StatusBar->contentsRect().left()
                               + f->StatusBar->fontMetrics().horizontalAdvance(shown);
        QVERIFY2(shownRight <= f->StatusBar->x() + f->StatusBar->width(), qPrintable(shown));
        // The tooltip is empty when the whole line is shown, and otherwise holds the full text.
        QCOMPARE(f->StatusBar->toolTip(), shown == text ? QString() : text);

        // Opening the panel again only brings it up: b@x.test stays left.
        QTest::mouseClick(f->SendMailToBtn, Qt::LeftButton);
        // SendMailToBtn on an open panel only shows it again, so the memo and the status line keep
        // what the stopped send left.
        QVERIFY(f->SendMailPanel->isVisible());
        QCOMPARE(f->sendToMemo()->toPlainText(), QStringLiteral("b@x.test"));
        QCOMPARE(f->StatusBar->text(), text);

        // A retry cancelled before it reached anyone keeps b@x.test too, and asks nothing
        // inside the wait the cancel came in.
        ScriptedServer stalled({"S: 220 fake", "C: HELO " + QHostInfo::localHostName(),
                                "S: 250 fake", "C: MAIL FROM:<me@x.test>", "S: 250 ok",
                                "C: RCPT TO:<b@x.test>", "W: 300", "S: 250 ok", "C: QUIT",
                                "S: 221 bye", "X: close"});
        // sendAndAct starts a send against the given server and runs the action once the condition
        // holds. Here Cancel Send fires after the RCPT has reached the server and while it waits
        // to answer.
        sendAndAct(
            stalled, [&] { return stalled.received().contains("RCPT TO:<b@x.test>"); },
            [&] { f->CancelSend1->trigger(); });
        // The cancel reached nobody, so the remaining address stays in the memo and the panel
        // stays open.
        QCOMPARE(f->StatusBar->text(), QStringLiteral("Status: Send canceled."));
        QVERIFY(f->SendMailPanel->isVisible());
        QCOMPARE(f->sendToMemo()->toPlainText(), QStringLiteral("b@x.test"));
        // The stalled server goes away at the end of the test, so the client goes back to the
        // shared sink first.
        f->SmtpClient1->setPort(m_sink->portText());

        Dialogs::script().pushAnswer(Dialogs::Result::Yes); // forget b@x.test
        QTest::mouseClick(f->CancelSendToBtn, Qt::LeftButton);
        QVERIFY(!f->SendMailPanel->isVisible());
        f->resize(before);
        f->setMaximumSize(largest);
        QTRY_COMPARE(f->size(), before);
    }

    // A member's own 452 (a full mailbox) refuses that member alone: the rest get the mail,
    // and with nobody left no DATA goes out.
    void fullMailboxRefusesOne_data()
    {
        // Each row gives the typed addresses, the ones expected to receive the mail and the final
        // status.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArrayList>("delivered");
        QTest::addColumn<QString>("status");
        const QString oneRefused =
            QStringLiteral("Status: Mail was sent to 4 of 5 recipients; 1 was refused for now "
                           "and is left to send again (see MailDialog.txt).");
        QTest::newRow("first") << QStringLiteral("mbox@x.test,b@x.test,c@x.test,d@x.test,e@x.test")
                               << QByteArrayList{"b@x.test", "c@x.test", "d@x.test", "e@x.test"}
                               << oneRefused;
        QTest::newRow("second") << QStringLiteral("a@x.test,mbox@x.test,c@x.test,d@x.test,e@x.test")
                                << QByteArrayList{"a@x.test", "c@x.test", "d@x.test", "e@x.test"}
                                << oneRefused;
        QTest::newRow("last") << QStringLiteral("a@x.test,b@x.test,c@x.test,d@x.test,mbox@x.test")
                              << QByteArrayList{"a@x.test", "b@x.test", "c@x.test", "d@x.test"}
                              << oneRefused;
        // With every recipient refused, no mail goes out and the status shows only the 452 reply
        // with its code left out.
        QTest::newRow("every") << QStringLiteral("mbox1@x.test,mbox2@x.test") << QByteArrayList{}
                               << QStringLiteral("Status: Error - 4.2.2 Mailbox full");
    }

    void fullMailboxRefusesOne()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArrayList, delivered);
        QFETCH(QString, status);
        TMainForm *f = form();
        typeLetter(QStringLiteral("Full"), {QStringLiteral("x")});
        addressUserSend(typed);
        // Three rows expect the very same status text. Without this reset the status from the row
        // before would satisfy the QTRY_COMPARE at once.
        f->StatusBar->setText(QStringLiteral("Status:")); // rows end alike
        QTest::mouseClick(f->SendToBtn, Qt::LeftButton);
        QTRY_COMPARE(f->StatusBar->text(), status);
        // After an accepted recipient the 452 reads as the server's limit: the rest follow in
        // a further transaction. Each of them once, either way.
        QByteArrayList reached;
        // The recipients after an accepted one can arrive in a second message, so RCPT lists are
        // gathered over all messages and then compared in order.
        for (const SmtpSinkMessage &m : m_sink->messages())
            reached += m.rcptTo;
        QCOMPARE(reached, delivered);
        if (!delivered.isEmpty()) {
            // The full mailbox is left on the panel, and closing it asks first.
            QCOMPARE(f->sendToMemo()->toPlainText(), typed.split(QLatin1Char(',')).filter(
                                                         QStringLiteral("mbox")).join(", "));
            // The full mailbox address is still on the panel, so closing it asks first and Yes is
            // pushed for that question.
            Dialogs::script().pushAnswer(Dialogs::Result::Yes);
            QTest::mouseClick(f->CancelSendToBtn, Qt::LeftButton);
            QVERIFY(!f->SendMailPanel->isVisible());
            return;
        }
        // The "every" row: no recipient was accepted, so the log must show RSET and no DATA.
        const QByteArrayList dialog = log("MailDialog.txt");
        QVERIFY(!dialog.contains("> DATA"));
        QVERIFY(dialog.contains("> RSET"));
        // Cancel Send closes the panel here without a question being pushed.
        f->CancelSend1->trigger();
        QVERIFY(!f->SendMailPanel->isVisible());
    }

    // A member removed from the shown list while the panel is open leaves the checklist;
    // the others keep their check marks, and only they receive the newsletter.
    void removedMemberIsNoRecipient()
    {
        TMainForm *f = form();
        typeLetter(QStringLiteral("After removal"), {QStringLiteral("Hello")});
        openSendPanel();
        f->PageControl3->setCurrentWidget(f->SendListTS);
        QListWidget *cl = f->sendToCL();
        QCOMPARE(cl->count(), 3);
        // The first two members are checked before one of them is removed.
        cl->item(0)->setCheckState(Qt::Checked);
        cl->item(1)->setCheckState(Qt::Checked);
        // Removing a member changes the shown list only, so on exit the list is reloaded from its
        // file and the member is back for later tests.
        const auto reload = qScopeGuard([f] { f->ListsLBClick(); }); // the file still has Bob

        // A click on the second row of the member list selects that member; Remove becomes enabled
        // only once a row is selected, hence the QTRY.
        QTest::mouseClick(f->MailList->viewport(), Qt::LeftButton, {},
                          f->MailList->visualItemRect(f->MailList->item(1)).center());
        QTRY_VERIFY(f->RemoveBtn->isEnabled());
        QCOMPARE(f->MailList->currentRow(), 1);
        QTest::mouseClick(f->RemoveBtn, Qt::LeftButton);
        QCOMPARE(f->MailList->count(), 2);
        // The checklist follows the removal. The first member keeps its check, and the third stays
        // unchecked, so its mark did not move down onto it.
        QCOMPARE(cl->count(), 2);
        QCOMPARE(cl->item(0)->text(), QStringLiteral("Ann  <ann@x.test>"));
        QCOMPARE(cl->item(0)->checkState(), Qt::Checked);
        QCOMPARE(cl->item(1)->text(), QStringLiteral("Cid  <cid@x.test>"));
        QCOMPARE(cl->item(1)->checkState(), Qt::Unchecked);

        QTest::mouseClick(f->SendToBtn, Qt::LeftButton);
        QVERIFY(m_sink->waitForMessages(1));
        // Only the checked member left receives the mail.
        QCOMPARE(m_sink->messages().at(0).rcptTo, QByteArrayList{"ann@x.test"});
        QTRY_VERIFY(!f->SendMailPanel->isVisible());
    }

    // A refusal ends the send: the error in the status line, QUIT, both logs; the panel
    // stays until Cancel Send closes it.
    void refusedRecipient()
    {
        TMainForm *f = form();
        const QString host = QHostInfo::localHostName();
        // The server refuses the only recipient with 550, and then the client must send QUIT for
        // the script to finish.
        ScriptedServer server({"S: 220 fake", "C: HELO " + host, "S: 250 fake",
                               "C: MAIL FROM:<me@x.test>", "S: 250 ok",
                               "C: RCPT TO:<ann@x.test>", "S: 550 5.1.1 <ann@x.test>: unknown user",
                               "C: QUIT", "S: 221 bye", "X: close"});
        f->SmtpClient1->setPort(server.portText());
        typeLetter(QStringLiteral("Refused"), {QStringLiteral("x")});
        addressUserSend(QStringLiteral("ann@x.test"));
        QTest::mouseClick(f->SendToBtn, Qt::LeftButton);
        QVERIFY2(server.waitForDone(5000), qPrintable(server.failureText()));
        QVERIFY2(server.failures().isEmpty(), qPrintable(server.failureText()));
        QCOMPARE(f->StatusBar->text(),
                 QStringLiteral("Status: Error - 5.1.1 <ann@x.test>: unknown user"));
        // After the refusal the panel stays open and the gauge still shows. Cancel Send remains
        // enabled to close the panel.
        QVERIFY(f->SendMailPanel->isVisible());
        QVERIFY(f->Gauge1->isVisible());
        QVERIFY(f->CancelSend1->isEnabled());
        const QByteArrayList dialog = log("MailDialog.txt");
        // The last six log lines are the refused RCPT, its reply, QUIT, the server's goodbye, a
        // blank line and Finished.
        QCOMPARE(dialog.mid(dialog.size() - 6),
                 (QByteArrayList{"> RCPT TO:<ann@x.test>", "< 550 5.1.1 <ann@x.test>: unknown user",
                                 "> QUIT", "< 221 bye", "", QByteArray("Finished: ") + Now}));
        // Five lines means the timeout log holds no entries, as in the layout seen in
        // sendToTypedAddresses.
        QCOMPARE(log("Timeout.txt").size(), 5);

        // Cancel Send closes the panel, disables itself and reports the cancel.
        f->CancelSend1->trigger();
        QVERIFY(!f->SendMailPanel->isVisible());
        QVERIFY(!f->CancelSend1->isEnabled());
        QCOMPARE(f->StatusBar->text(), QStringLiteral("Status: Send canceled."));
    }

    // A recipient's reply that never comes ends the send as an error reply does.
    void recipientTimeout()
    {
        TMainForm *f = form();
        const QString host = QHostInfo::localHostName();
        // The server accepts the first recipient and then never answers the second RCPT, so the
        // client's own timeout has to end the send.
        ScriptedServer server({"S: 220 fake", "C: HELO " + host, "S: 250 fake",
                               "C: MAIL FROM:<me@x.test>", "S: 250 ok",
                               "C: RCPT TO:<ann@x.test>", "S: 250 ok <ann@x.test>",
                               "C: RCPT TO:<bob@x.test>", "X: hold"});
        f->SmtpClient1->setPort(server.portText());
        // A timeout of 1 is set only for this send and put back to 15 straight after the click.
        // The test expects the send already started to end within the 5000 ms wait all the same.
        f->se_Timeout->setValue(1);
        typeLetter(QStringLiteral("Slow"), {QStringLiteral("x")});
        openSendPanel();
        QTest::mouseClick(f->UseUserOptionsCB, Qt::LeftButton);
        f->sendToMemo()->setPlainText(QStringLiteral("ann@x.test, bob@x.test, cid@x.test"));
        QTest::mouseClick(f->SendToBtn, Qt::LeftButton);
        f->se_Timeout->setValue(15);
        QVERIFY2(server.waitForDone(5000, true), qPrintable(server.failureText()));
        QVERIFY2(server.failures().isEmpty(), qPrintable(server.failureText()));
        // The third address is never tried once the wait on the second has ended the send.
        QCOMPARE(f->StatusBar->text(), QStringLiteral("Status: Error - receive timeout"));
        QVERIFY(!server.received().contains("cid@x.test"));
        // The timeout log records the command that got no answer and the client's own 554 line,
        // between blank lines.
        QCOMPARE(log("Timeout.txt"),
                 (QByteArrayList{"SMTP Send Timeouts", QByteArray("Started: ") + Now, "",
                                 "> RCPT TO:<bob@x.test>", "< 554 receive timeout", "",
                                 QByteArray("Finished: ") + Now}));
        QVERIFY(log("MailDialog.txt").contains("< 554 receive timeout"));
        // The panel is closed by its Cancel button; no question is pushed for it.
        QTest::mouseClick(f->CancelSendToBtn, Qt::LeftButton);
    }

    // A refusal of the message itself ends the send as an error reply does: the status,
    // QUIT, both logs; the next Send starts over with a greeting and HELO.
    void refusedMessage_data()
    {
        // dataReply replaces the sink's answer to the final dot and lineLimit sets its longest
        // accepted line. Each row sets one of them and leaves the other at its empty or zero
        // value.
        QTest::addColumn<QByteArray>("dataReply");
        QTest::addColumn<int>("lineLimit");
        QTest::addColumn<QString>("letterLine");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("end of data refused")
            << QByteArray("554 5.7.1 Message rejected as spam") << 0 << QStringLiteral("Buy now")
            << QByteArray("554 5.7.1 Message rejected as spam");
        // A 60-character letter line is over the 40-byte limit set for this row, so the sink
        // refuses the message with a 500 reply.
        QTest::newRow("line over the server's limit")
            << QByteArray() << 40 << QString(60, QLatin1Char('w'))
            << QByteArray("500 5.5.2 Line too long");
    }
    void refusedMessage()
    {
        QFETCH(QByteArray, dataReply);
        QFETCH(int, lineLimit);
        QFETCH(QString, letterLine);
        QFETCH(QByteArray, reply);
        TMainForm *f = form();
        SmtpSink refusing;
        refusing.setDataReply(dataReply);
        refusing.setLineLimit(lineLimit);
        QVERIFY2(refusing.start(), qPrintable(refusing.errorString()));
        f->SmtpClient1->setPort(refusing.portText());
        typeLetter(QStringLiteral("Refused whole"), {letterLine});
        addressUserSend(QStringLiteral("ann@x.test"));
        QTest::mouseClick(f->SendToBtn, Qt::LeftButton);

        // The status shows the reply without its first four characters, the code and the blank:
        // "554 5.7.1 Message rejected as spam" shows as "Error - 5.7.1 Message rejected as spam".
        QCOMPARE(f->StatusBar->text(), "Status: Error - " + QString::fromLatin1(reply.mid(4)));
        // The send has ended, the client is disconnected and the refusing sink has stored nothing.
        QVERIFY(!f->sendRunning());
        QCOMPARE(f->SmtpClient1->State(), smtpDisconnected);
        QCOMPARE(refusing.messageCount(), 0);
        QVERIFY(f->SendMailPanel->isVisible());
        QVERIFY(f->CancelSend1->isEnabled());
        const QByteArrayList dialog = log("MailDialog.txt");
        // Both kinds of refusal come after the final dot, so the log ends with the dot, the
        // refusal, QUIT, the goodbye, a blank line and Finished.
        QCOMPARE(dialog.mid(dialog.size() - 6),
                 (QByteArrayList{"> .", "< " + reply, "> QUIT", "< 221 Bye", "",
                                 QByteArray("Finished: ") + Now}));
        QCOMPARE(log("Timeout.txt").size(), 5);

        // The panel keeps its fields: Send again, to a server that takes the message.
        f->SmtpClient1->setPort(m_sink->portText());
        // The panel still holds its recipient, so a second Send works without re-entering it. The
        // HELO that arrives shows a new connection was opened.
        QTest::mouseClick(f->SendToBtn, Qt::LeftButton);
        QVERIFY(m_sink->waitForMessages(1));
        QCOMPARE(f->StatusBar->text(), QStringLiteral("Status: Mail was successfully sent."));
        QCOMPARE(m_sink->messages().at(0).helo, QHostInfo::localHostName().toUtf8());
        QTRY_VERIFY(!f->SendMailPanel->isVisible());
    }

    // A refused sender ends the send and closes the connection.
    void refusedSender()
    {
        TMainForm *f = form();
        const QString host = QHostInfo::localHostName();
        // The server refuses MAIL FROM, so no RCPT is sent at all and the client goes straight to
        // QUIT.
        ScriptedServer server({"S: 220 fake", "C: HELO " + host, "S: 250 fake",
                               "C: MAIL FROM:<me@x.test>",
                               "S: 553 5.7.1 <me@x.test>: Sender address rejected", "C: QUIT",
                               "S: 221 bye", "X: close"});
        f->SmtpClient1->setPort(server.portText());
        typeLetter(QStringLiteral("Sender"), {QStringLiteral("x")});
        addressUserSend(QStringLiteral("ann@x.test"));
        QTest::mouseClick(f->SendToBtn, Qt::LeftButton);
        QVERIFY2(server.waitForDone(5000), qPrintable(server.failureText()));
        QVERIFY2(server.failures().isEmpty(), qPrintable(server.failureText()));
        QCOMPARE(f->StatusBar->text(),
                 QStringLiteral("Status: Error - 5.7.1 <me@x.test>: Sender address rejected"));
        // After the refused sender the client is disconnected, not left holding the session.
        QCOMPARE(f->SmtpClient1->State(), smtpDisconnected);
        const QByteArrayList dialog = log("MailDialog.txt");
        QCOMPARE(dialog.mid(dialog.size() - 5),
                 (QByteArrayList{"< 553 5.7.1 <me@x.test>: Sender address rejected", "> QUIT",
                                 "< 221 bye", "", QByteArray("Finished: ") + Now}));
        // The panel is left open by the refusal and closed here.
        QTest::mouseClick(f->CancelSendToBtn, Qt::LeftButton);
    }

    // A paragraph is one line of the letter; a server that holds to SMTP's line limit still
    // takes it, broken at blanks into lines that joined give the paragraph, and the panel
    // shows the lines as sent.
    void longParagraphSentWhole()
    {
        TMainForm *f = form();
        SmtpSink strict;
        // 998 is the longest line this sink accepts, so any longer body line would be refused.
        strict.setLineLimit(998);
        QVERIFY2(strict.start(), qPrintable(strict.errorString()));
        f->SmtpClient1->setPort(strict.portText());
        // The paragraph is 150 times 11 characters (1650), then 1200 x's and " end.", 2855
        // characters in all. The run of x's has no blank and is longer than 998, so at least one
        // break must fall inside it.
        const QString paragraph = QStringLiteral("Long news. ").repeated(150)
            + QString(1200, QLatin1Char('x')) + QStringLiteral(" end.");
        typeLetter(QStringLiteral("Long"), {QStringLiteral("Intro")});
        QTest::keyClick(f->LetterRE, Qt::Key_Return);
        // SetSelText inserts the paragraph as one line, as a paste does; typing would have gone
        // through key clicks instead.
        f->LetterRE->SetSelText(paragraph); // as a paste does
        // Two editor lines: the intro and the whole paragraph.
        QCOMPARE(f->LetterRE->Lines().Count(), 2);
        addressUserSend(QStringLiteral("ann@x.test"));
        QTest::mouseClick(f->SendToBtn, Qt::LeftButton);
        QVERIFY(strict.waitForMessages(1));
        QCOMPARE(f->StatusBar->text(), QStringLiteral("Status: Mail was successfully sent."));

        const QByteArrayList body = strict.messages().at(0).bodyLines();
        QCOMPARE(body.mid(0, 3), (QByteArrayList{"General header", "", "Intro"}));
        // The first empty body line after the letter's start marks where the pieces end. A value
        // above 4 means the paragraph went out as at least two lines.
        const qsizetype end = body.indexOf(QByteArray(), 3);
        QVERIFY(end > 4);
        const QByteArrayList pieces = body.mid(3, end - 3);
        // The pieces joined with nothing between them give back the paragraph, so each blank a
        // break follows stays at the end of its piece.
        QCOMPARE(pieces.join(), paragraph.toLatin1());
        for (const QByteArray &piece : pieces)
            QVERIFY2(piece.size() <= 998, piece.left(20).constData());
        QVERIFY(pieces.first().endsWith(' ')); // broken after a blank
        // After the send the digest editor shows the body as sent, line for line.
        QByteArrayList shown;
        for (int i = 0; i < f->DigestRE->Lines().Count(); ++i)
            shown << f->DigestRE->Lines()[i].toLatin1();
        QCOMPARE(shown, body);
        QTRY_VERIFY(!f->SendMailPanel->isVisible());
    }

    // The preview shows the message that goes out: after its Subject line and empty line,
    // the lines of the preview are the body sent, byte for byte in the code page, and after
    // the send the panel shows that body.
    void sentBodyIsThePreview()
    {
        TMainForm *f = form();
        // A header file of raw bytes in the code page, including a line that starts with a dot. It
        // is swapped into the form for this test only.
        const QString header = m_window->path("cp1252header.txt");
        QVERIFY(writeFile(header, "Price \x80 5\r\n\x81\x8d\x8f\x90\x9d undefined\r\n"
                                  ".dot and \x9f\xe9\xff\r\n"));
        const QByteArray before = f->UserHeaderFile;
        f->UserHeaderFile = header.toUtf8();
        // The scope guard puts the user's header file back however the test ends.
        const auto restore = qScopeGuard([&] { f->UserHeaderFile = before; });
        // Turns each digest editor line back into code-page bytes, so the preview and the sent
        // body can be compared byte for byte.
        const auto digestLines = [f] {
            QByteArrayList lines;
            for (int i = 0; i < f->DigestRE->Lines().Count(); ++i)
                lines << CodePage::fromUnicode(f->DigestRE->Lines()[i]);
            return lines;
        };

        // The letter holds characters outside Latin-1 and a line starting with two dots, both of
        // which must come out in the body exactly as the preview shows them.
        typeLetter(QStringLiteral("Preview is body"),
                   {QStringLiteral("\u20acuro \u2018quoted\u2019"), QString(),
                    QStringLiteral("..two")});
        addressUserSend(QStringLiteral("ann@x.test"));
        // Digest1 builds the preview of the message in the digest editor.
        f->Digest1->trigger();
        const QByteArrayList preview = digestLines();
        QTest::mouseClick(f->ViewDigestLBL, Qt::LeftButton);
        // Collapsing the digest took the letter's commands; the letter panel gives them back.
        QTest::mouseClick(f->NewsletterLBL, Qt::LeftButton);
        // Collapsing the digest took the editing commands away from the letter. Collapsing and
        // expanding the letter panel gives them back, which Font1 being enabled shows.
        QTest::mouseClick(f->NewsletterLBL, Qt::LeftButton);
        QVERIFY(f->Font1->isEnabled());
        QCOMPARE(preview.mid(0, 2), (QByteArrayList{"Subject: Preview is body", ""}));

        QTest::mouseClick(f->SendToBtn, Qt::LeftButton);
        QVERIFY(m_sink->waitForMessages(1));
        const QByteArrayList body = m_sink->messages().at(0).bodyLines();
        // The body sent equals the preview minus its Subject line and the empty line after it.
        QCOMPARE(body, preview.mid(2));
        QCOMPARE(body.mid(0, 4), (QByteArrayList{"Price \x80 5", "\x81\x8d\x8f\x90\x9d undefined",
                                                 ".dot and \x9f\xe9\xff", ""}));
        QCOMPARE(body.value(4), QByteArray("\x80uro \x91quoted\x92"));
        // After the send the digest editor shows the body that went out.
        QCOMPARE(digestLines(), body);
        QTRY_VERIFY(!f->SendMailPanel->isVisible());
    }

    // Control bytes of a framing file go out as the file holds them, whatever the editor
    // that shows the message makes of them; a zero byte, which no mail line can hold, is
    // left out. The sent copy holds the letter only.
    void controlBytesSentAsCompiled_data()
    {
        // Each row gives the bytes of a header file and the body lines they are expected to
        // become.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArrayList>("sent");
        QTest::newRow("vertical tab") << QByteArray("Top\x0bpage\r\n")
                                      << QByteArrayList{"Top\x0bpage"};
        // The literal is split so that the escapes \x0c and \x1b are not read together with the
        // hex digit that follows, which C++ would take as one longer escape.
        QTest::newRow("form feed, escape, end of file")
            << QByteArray("a\x0c" "b\x1b" "c\x1a\x01\r\n")
            << QByteArrayList{"a\x0c" "b\x1b" "c\x1a\x01"};
        // The explicit length of 8 keeps both zero bytes in the array. The zero bytes are dropped
        // on sending, so "a", zero, "b" becomes "ab" and the zero-only line becomes an empty line.
        QTest::newRow("zero byte") << QByteArray("a\0b\r\n\0\r\n", 8) << QByteArrayList{"ab", ""};
    }
    void controlBytesSentAsCompiled()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArrayList, sent);
        TMainForm *f = form();
        const QString header = m_window->path("controlheader.txt");
        QVERIFY(writeFile(header, file));
        const QByteArray before = f->UserHeaderFile;
        f->UserHeaderFile = header.toUtf8();
        const auto restore = qScopeGuard([&] { f->UserHeaderFile = before; });

        // The data tag is part of the subject, so each row writes its own sent copy.
        const QString subject = QStringLiteral("Control ") + QTest::currentDataTag();
        typeLetter(subject, {QStringLiteral("Letter")});
        addressUserSend(QStringLiteral("ann@x.test"));
        QTest::mouseClick(f->SendToBtn, Qt::LeftButton);
        QVERIFY(m_sink->waitForMessages(1));
        QByteArrayList expected = sent;
        // After the framing lines the rest of the general frame follows: blank, letter, blank,
        // signature, blank, footer, empty line.
        expected << "" << "Letter" << "" << "-- " << "General sig" << "" << "General footer" << "";
        QCOMPARE(m_sink->messages().at(0).bodyLines(), expected);
        // The sent copy's name is the subject cut to 27 characters. "Control form feed, escape,
        // end of file" is read back as "Control form feed, escape, .txt", while "Control vertical
        // tab" (20 characters) stays whole.
        const QByteArray copy = readFile(sentFolder() + "/" + subject.left(27) + ".txt");
        // The sent copy ends with the letter only; the framing file's bytes are not in it.
        QVERIFY2(copy.endsWith("\r\n\r\nLetter\r\n"), copy.constData());
        QTRY_VERIFY(!f->SendMailPanel->isVisible());
    }

    // Each date-and-time text is one reading of the clock, also across midnight: the sent
    // copy's Date line and the logs' Started and Finished lines.
    void oneClockReading()
    {
        TMainForm *f = form();
        // Two moments a second apart, on either side of midnight, so a date taken from one reading
        // and a time from the other would give a text matching neither.
        const QDateTime before(QDate(2026, 12, 15), QTime(23, 59, 59));
        const QDateTime after(QDate(2026, 12, 16), QTime(0, 0, 0));
        int readings = 0;
        // The fixed now texts are cleared so the date-and-time texts come from the clock below.
        DateTimeText::clearNowTexts();
        // Each reading alternates, starting with the moment before midnight: readings 0, 1, 2 give
        // before, after, before.
        DateTimeText::setClock([&] { return readings++ % 2 ? after : before; });
        // On exit the real clock and the fixed now texts come back, so later tests see Now again.
        const auto restore = qScopeGuard([] {
            DateTimeText::setClock({});
            DateTimeText::setNowTexts(QStringLiteral("15/12/2026"), QStringLiteral("10:00:00"));
        });
        // Builds the text as the files show it, short date, a blank and long time, in code-page
        // bytes.
        const auto text = [](const QDateTime &t) {
            return CodePage::fromUnicode(DateTimeText::shortDate(t.date()) + QLatin1Char(' ')
                                         + DateTimeText::longTime(t.time()));
        };
        const QByteArrayList moments{text(before), text(after)};

        typeLetter(QStringLiteral("Midnight"), {QStringLiteral("x")});
        addressUserSend(QStringLiteral("ann@x.test"));
        QTest::mouseClick(f->SendToBtn, Qt::LeftButton);
        QVERIFY(m_sink->waitForMessages(1));
        // At least three readings: Started, the copy's Date and Finished.
        QVERIFY(readings >= 3); // Started, Date, Finished

        const QByteArrayList copy = crlfLines(readFile(sentFolder() + "/Midnight.txt"));
        QVERIFY2(copy.value(1).startsWith("Date: "), copy.value(1).constData());
        // mid(6) skips "Date: ", and the rest must equal one whole moment. The logs below skip
        // "Started: " (9 characters) and "Finished: " (10 characters) the same way.
        QVERIFY2(moments.contains(copy.value(1).mid(6)), copy.value(1).constData());
        for (const char *log : {"MailDialog.txt", "Timeout.txt"}) {
            const QByteArrayList lines = crlfLines(readFile(m_window->path(log)));
            QVERIFY2(moments.contains(lines.value(1).mid(9)), lines.value(1).constData());
            QVERIFY2(lines.last().startsWith("Finished: "), log);
            QVERIFY2(moments.contains(lines.last().mid(10)), lines.last().constData());
        }
        QTRY_VERIFY(!f->SendMailPanel->isVisible());
    }

    // A log that cannot be written shows the error box; the send still ends as it should.
    void failedLogWrite()
    {
        TMainForm *f = form();
        const QString log = m_window->path("MailDialog.txt");
        // The dialog log is removed and a folder of the same name put in its place, so opening the
        // log for writing fails.
        QVERIFY(QFile::remove(log));
        QVERIFY(QDir(m_window->folder()).mkdir("MailDialog.txt"));
        const auto restore = qScopeGuard([&] { QDir(m_window->folder()).rmdir("MailDialog.txt"); });
        typeLetter(QStringLiteral("Logs"), {QStringLiteral("x")});
        openSendPanel();
        f->sendToMemo()->setPlainText(QStringLiteral("ann@x.test"));
        // Ok answers the error box the failed write shows.
        Dialogs::script().pushAnswer(Dialogs::Result::Ok);
        QTest::mouseClick(f->SendToBtn, Qt::LeftButton);
        QVERIFY(m_sink->waitForMessages(1));
        // Exactly one dialog, the error, whose text names the log file.
        QCOMPARE(Dialogs::script().records().size(), 1);
        QCOMPARE(Dialogs::script().records().at(0).icon, Dialogs::Icon::Error);
        QVERIFY(Dialogs::script().texts().at(0).contains(QStringLiteral("MailDialog.txt")));
        QCOMPARE(f->StatusBar->text(), QStringLiteral("Status: Mail was successfully sent."));
        QTRY_VERIFY(!f->SendMailPanel->isVisible());
        // The other log is still written, and the send itself succeeds.
        QVERIFY(readFile(m_window->path("Timeout.txt")).startsWith("SMTP Send Timeouts"));
    }

    // A sent copy that cannot be written ends the command before anything is sent.
    void sentCopyFailureSendsNothing()
    {
        TMainForm *f = form();
        const QString folder = sentFolder();
        // The sent folder is moved aside and a plain file put at its path, so the copy cannot be
        // written; the scope guard puts the folder back.
        QVERIFY(QDir().rename(folder, folder + ".away"));
        QVERIFY(writeFile(folder, "a file where the folder should be"));
        const auto restore = qScopeGuard([&] {
            QFile::remove(folder);
            QDir().rename(folder + ".away", folder);
        });
        typeLetter(QStringLiteral("No copy"), {QStringLiteral("x")});
        addressUserSend(QStringLiteral("ann@x.test"));
        Dialogs::script().pushAnswer(Dialogs::Result::Ok);
        QTest::mouseClick(f->SendToBtn, Qt::LeftButton);
        // The only dialog is the error box.
        QCOMPARE(Dialogs::script().records().size(), 1);
        QCOMPARE(Dialogs::script().records().at(0).icon, Dialogs::Icon::Error);
        // The copy is written before any connection is made: the client stays disconnected, the
        // sink gets nothing, and the panel stays open with its fields.
        QVERIFY(!f->sendRunning());
        QCOMPARE(f->SmtpClient1->State(), smtpDisconnected); // no connection was made
        QCOMPARE(m_sink->messageCount(), 0);
        QVERIFY(f->SendMailPanel->isVisible());
        QTest::mouseClick(f->CancelSendToBtn, Qt::LeftButton);
    }

    void fontCommands()
    {
        TMainForm *f = form();
        typeLetter(QStringLiteral("Fonts"), {QStringLiteral("Letter text")});
        f->ActiveEditor = QStringLiteral("Letter");
        // The selection covers the first six characters, the ones the chosen font and colour apply
        // to.
        f->LetterRE->SetSel(0, 6);
        QFont bold(QStringLiteral("Times New Roman"), 14);
        bold.setBold(true);
        // The pushed font and colour answer the font dialog Font2 opens.
        Dialogs::script().pushFont({bold, Qt::red});
        f->Font2->trigger();
        // A collapsed selection at position 1 reads the format of the character styled above.
        f->LetterRE->SetSel(1, 1);
        QVERIFY(f->LetterRE->SelFont().bold());
        QCOMPARE(f->LetterRE->SelColor(), QColor(Qt::red));

        QFont italic(QStringLiteral("Times New Roman"), 11);
        italic.setItalic(true);
        Dialogs::script().pushFont({italic, Qt::blue});
        // This button applies its font to the digest editor and writes a [Digest Font] section to
        // the settings file.
        f->SpeedButton7->click();
        QVERIFY(readFile(m_window->path("Quillpost.ini")).contains("[Digest Font]"));
        f->DigestRE->SetSel(1, 1);
        QVERIFY(f->DigestRE->SelFont().italic());

        // The pushed colour answers the colour dialog; the client area's window colour is expected
        // to take it.
        Dialogs::script().pushColor(QColor(0x10, 0x20, 0x30));
        f->BackgroundColor1->trigger();
        QCOMPARE(f->ClientArea->palette().color(QPalette::Window), QColor(0x10, 0x20, 0x30));
        // All three pushed answers were used.
        QCOMPARE(Dialogs::script().unansweredCount(), 0);
    }

    void addressPageNeedsARecipient()
    {
        TMainForm *f = form();
        typeLetter(QStringLiteral("S"), {QStringLiteral("x")});
        openSendPanel();
        // With the memo empty Send is normally disabled. It is enabled by hand to reach the check
        // that runs on Send.
        f->SendToBtn->setEnabled(true);
        Dialogs::script().pushAnswer(Dialogs::Result::Ok);
        QTest::mouseClick(f->SendToBtn, Qt::LeftButton);
        QCOMPARE(Dialogs::script().texts(), QStringList{"You must supply atleast one recipient!"});
        // Cancel Send stays disabled, so no send was started.
        QVERIFY(!f->CancelSend1->isEnabled());
        QTest::mouseClick(f->CancelSendToBtn, Qt::LeftButton);
        QVERIFY(!f->SendMailPanel->isVisible());
    }

    // The letter file through the real commands: saved, closed, opened again unchanged.
    void saveAndReopen_data()
    {
        QTest::addColumn<QString>("name");
        // One row per file form: the rich form and the plain text form, chosen by the file's
        // extension.
        QTest::newRow("rich") << "letter.qpd";
        QTest::newRow("plain") << "letter.txt";
    }
    void saveAndReopen()
    {
        QFETCH(QString, name);
        TMainForm *f = form();
        const QString path = m_window->path(name);
        typeLetter(QStringLiteral("Subject \u00e9"),
                   {QStringLiteral("First"), QString(), QStringLiteral("Third")});
        // A trailing empty line is typed so that the reopen and the second save are checked
        // against it.
        QTest::keyClick(f->LetterRE, Qt::Key_Return); // a trailing empty line
        const QString text = f->LetterRE->Text();
        Dialogs::script().pushFile(path);
        // The pushed path answers the save dialog; afterwards the letter has that file and counts
        // as saved.
        f->SaveFileAs1->trigger();
        QCOMPARE(f->NewsletterFile, path);
        QVERIFY(f->NewsletterSaved);
        const QByteArray bytes = readFile(path);
        // The subject is stored as the file's last line, with é as one byte.
        QVERIFY(bytes.endsWith("\r\nSubject \xe9\r\n"));

        // Open offers to save the letter that has a file; Cancel in the dialog keeps it.
        Dialogs::script().pushAnswer(Dialogs::Result::No);
        // No declines saving, and the empty file name cancels the open dialog, so the letter stays
        // as it was.
        Dialogs::script().pushFile(QString());
        f->OpenFile1->trigger();
        QCOMPARE(f->LetterRE->Text(), text);

        Dialogs::script().pushAnswer(Dialogs::Result::No);
        // This time the open dialog returns the saved file, and the letter, subject and saved
        // state come back unchanged.
        Dialogs::script().pushFile(path);
        f->OpenFile1->trigger();
        QCOMPARE(f->LetterRE->Text(), text);
        QCOMPARE(f->SubjectEDT->text(), QStringLiteral("Subject \u00e9"));
        QVERIFY(f->NewsletterSaved);
        QVERIFY(!f->LetterRE->Modified());
        QVERIFY(f->CloseNLBtn->isEnabled());
        // Right after an open, Close is available and Save is not, since nothing has changed.
        QVERIFY(!f->SaveNLBtn->isEnabled());

        // Saved again without a change: the same bytes, no blank line gained.
        f->SaveFile1->trigger();
        // Saving again without a change writes the same bytes, so opening did not add a blank
        // line.
        QCOMPARE(readFile(path), bytes);
        QCOMPARE(Dialogs::script().unansweredCount(), 0);

        // The earlier dialogs are forgotten so the close below can be checked for asking nothing.
        Dialogs::script().clearRecords();
        f->CloseFile1->trigger(); // saved: no question
        QCOMPARE(Dialogs::script().records().size(), 0);
        QCOMPARE(f->LetterRE->TextLength(), 0);
        QVERIFY(f->NewsletterFile.isEmpty());
        // Close can leave the letter panel collapsed; it is expanded again for the tests that
        // follow.
        if (f->NewsLetterPanel->width() < 100)
            QTest::mouseClick(f->NewsletterLBL, Qt::LeftButton);
    }

    // Open with a changed letter that has no file asks too, and Cancel keeps the letter.
    void openKeepsUnsavedLetter()
    {
        TMainForm *f = form();
        // Without a file the letter is only changed and unsaved, which is the other case that
        // makes Open ask.
        f->NewsletterFile.clear();
        typeLetter(QStringLiteral("Draft"), {QStringLiteral("Unsaved words")});
        QVERIFY(f->LetterRE->Modified());
        // No declines saving, and the empty file name cancels the open dialog.
        Dialogs::script().pushAnswer(Dialogs::Result::No);
        Dialogs::script().pushFile(QString());
        f->OpenFile1->trigger();
        QCOMPARE(Dialogs::script().texts(),
                 QStringList{"Would you like to save this file before closing?"});
        QCOMPARE(f->LetterRE->Text(), QStringLiteral("Unsaved words"));
        QCOMPARE(f->SubjectEDT->text(), QStringLiteral("Draft"));
    }

    // Import Text inserts a file's lines at the caret, whatever their line ends; the letter
    // keeps its file and becomes unsaved.
    void importText()
    {
        TMainForm *f = form();
        typeLetter(QStringLiteral("Import"), {QStringLiteral("AB")});
        // The letter is marked saved so the test can see the import turn it unsaved.
        f->NewsletterSaved = true;
        // The caret sits after the first character, where the import goes.
        f->LetterRE->SetSelStart(1);
        const QString file = m_window->path("import.txt");
        // The file mixes LF and CRLF line ends, with no end after its last line. The literal is
        // split so that \xe9 does not take in the "e" after it.
        QVERIFY(writeFile(file, "one\ntwo\r\nthr\xe9" "e"));
        Dialogs::script().pushFile(file);
        f->ImportText1->trigger();
        QCOMPARE(Dialogs::script().records().at(0).caption, QStringLiteral("Open Text File"));
        // Each imported line ends in CRLF inside the letter, the last one too, so the text after
        // the caret starts a new line.
        QCOMPARE(f->LetterRE->Text(), QStringLiteral("Aone\r\ntwo\r\nthr\u00e9e\r\nB"));
        QVERIFY(!f->NewsletterSaved);
    }

    // Close asks only for a changed, unsaved letter, empties it and toggles the panel.
    void closeAsksForChangedLetter()
    {
        TMainForm *f = form();
        // Earlier tests can leave the letter panel collapsed; it is expanded first.
        if (f->NewsLetterPanel->width() < 100)
            QTest::mouseClick(f->NewsletterLBL, Qt::LeftButton);
        typeLetter(QStringLiteral("Close me"), {QStringLiteral("changed")});
        // No declines saving the changed letter, which Close then empties.
        Dialogs::script().pushAnswer(Dialogs::Result::No);
        f->CloseFile1->trigger();
        QCOMPARE(Dialogs::script().texts(),
                 QStringList{"Would you like to save this file before closing?"});
        QCOMPARE(f->LetterRE->TextLength(), 0);
        QCOMPARE(f->SubjectEDT->text(), QString());
        // Close collapses the letter panel to 24 pixels, and without a letter Close and Send To
        // are disabled.
        QCOMPARE(f->NewsLetterPanel->width(), 24); // the caption's action collapsed it
        QVERIFY(!f->CloseNLBtn->isEnabled());
        QVERIFY(!f->SendMailToBtn->isEnabled());
        QTest::mouseClick(f->NewsletterLBL, Qt::LeftButton);
        QVERIFY(f->NewsLetterPanel->width() > 100);
    }

    // A Save that fails inside Close, New, Open or the window's close ends that command:
    // the error box, and the letter and its subject stay; the window stays open.
    void failedSaveKeepsLetter_data()
    {
        // Each row names the command that triggers the save question: Close, New, Open, or closing
        // the window.
        QTest::addColumn<QString>("command");
        QTest::newRow("Close") << "Close";
        QTest::newRow("New") << "New";
        QTest::newRow("Open") << "Open";
        QTest::newRow("window close") << "window";
    }
    void failedSaveKeepsLetter()
    {
        QFETCH(QString, command);
        TMainForm *f = form();
        if (f->NewsLetterPanel->width() < 100)
            QTest::mouseClick(f->NewsletterLBL, Qt::LeftButton);
        // Without a file, the Yes answer leads to a save dialog.
        f->NewsletterFile.clear();
        typeLetter(QStringLiteral("Keep me"), {QStringLiteral("Precious words")});
        Dialogs::script().pushAnswer(Dialogs::Result::Yes);
        // The path lies in a folder that does not exist, so the save fails.
        Dialogs::script().pushFile(m_window->path("no such folder/letter.qpd"));
        Dialogs::script().pushAnswer(Dialogs::Result::Ok); // the error box
        // formClosed must not fire, since the failed save ends the window's close as well.
        QSignalSpy closed(f, &TMainForm::formClosed);
        if (command == QLatin1String("Close"))
            f->CloseFile1->trigger();
        else if (command == QLatin1String("New"))
            f->NewNewsletter1->trigger();
        else if (command == QLatin1String("Open"))
            f->OpenFile1->trigger(); // the open dialog never comes
        else
            f->close();
        QCOMPARE(Dialogs::script().unansweredCount(), 0);
        // Three dialogs in order: the save question, the save dialog and the error box, which is
        // the third.
        QCOMPARE(Dialogs::script().records().size(), 3);
        QCOMPARE(Dialogs::script().records().at(2).icon, Dialogs::Icon::Error);
        // The letter, subject, missing file name, unsaved state and expanded panel all stay as
        // they were before the command.
        QCOMPARE(f->LetterRE->Text(), QStringLiteral("Precious words"));
        QCOMPARE(f->SubjectEDT->text(), QStringLiteral("Keep me"));
        QVERIFY(f->NewsletterFile.isEmpty());
        QVERIFY(!f->NewsletterSaved);
        QVERIFY(f->CloseNLBtn->isEnabled());
        QVERIFY(f->NewsLetterPanel->width() > 100);
        QVERIFY(closed.isEmpty());
        QVERIFY(f->isVisible());
    }

    // The file's name decides its form: a plain-named letter that reads like rich text
    // comes back as the text it holds.
    void plainNamedLetterStaysText()
    {
        TMainForm *f = form();
        f->NewsletterFile.clear();
        // The letter is marked saved so that Open asks no question before loading.
        f->NewsletterSaved = true;
        const QString path = m_window->path("rtf-looking.txt");
        // The file starts like rich text, but its .txt name keeps it plain. Its last line is read
        // as the subject, and the lines before it as the letter.
        QVERIFY(writeFile(path, "{\\rtf1 not rich}\r\nsecond line\r\nThe subject\r\n"));
        Dialogs::script().pushFile(path);
        f->OpenFile1->trigger();
        QCOMPARE(Dialogs::script().unansweredCount(), 0);
        QCOMPARE(f->LetterRE->Text(), QStringLiteral("{\\rtf1 not rich}\r\nsecond line"));
        QCOMPARE(f->SubjectEDT->text(), QStringLiteral("The subject"));
        QVERIFY(!f->LetterRE->PlainText()); // Open leaves the editor in rich-text mode
        f->CloseFile1->trigger(); // saved: no question
    }

    // At the smallest window every toolbar command is on the toolbar or in its menu.
    void toolbarReachableAtSmallestWindow()
    {
        TMainForm *f = form();
        const QSize before = f->size();
        // Ends with the letter panel expanded, collapsing it first when it is already open, so the
        // toolbar is laid out again at the current window size.
        const auto toggle = [f] {
            if (f->NewsLetterPanel->width() > 100)
                QTest::mouseClick(f->NewsletterLBL, Qt::LeftButton);
            QTest::mouseClick(f->NewsletterLBL, Qt::LeftButton);
        };
        // On exit the window gets its old size back and the panel is laid out again.
        const auto restore = qScopeGuard([&] {
            f->resize(before);
            QTRY_COMPARE(f->size(), before);
            toggle();
        });
        f->resize(f->minimumSize());
        // The form's minimum size is expected to be 600 by 435.
        QTRY_COMPARE(f->size(), QSize(600, 435));
        toggle();
        typeLetter(QStringLiteral("Small"), {QStringLiteral("x")});

        // The overflow button is found by its object name on the toolbar panel.
        auto *more = f->Panel1->findChild<QToolButton *>(QStringLiteral("ToolbarMoreBtn"));
        QVERIFY(more);
        // The overflow menu fills its actions when it is about to show, so the signal is emitted
        // by hand before the actions are read.
        emit more->menu()->aboutToShow();
        const QList<QAction *> items = more->menu()->actions();
        int onToolbar = 0;
        // Each toolbar button is either shown whole inside the client area and its toolbar panel,
        // or has an action in the menu with the same object name. That action's text is the
        // button's tooltip and its enabled state matches the button's.
        for (QToolButton *b : {f->TimeBtn, f->DateBtn, f->PrintBtn, f->SaveNLBtn, f->OpenBtn,
                               f->NewFileBtn, f->CheckSpellingBtn, f->SendMailToBtn, f->CloseNLBtn}) {
            if (b->isVisibleTo(f)) {
                ++onToolbar;
                const QRect r(b->mapTo(f->ClientArea, QPoint()), b->size());
                QVERIFY2(f->ClientArea->rect().contains(r), qPrintable(b->objectName()));
                QVERIFY2(f->Panel1->rect().contains(b->geometry()), qPrintable(b->objectName()));
                continue;
            }
            const auto it = std::find_if(items.begin(), items.end(), [b](QAction *a) {
                return a->objectName() == b->objectName();
            });
            QVERIFY2(it != items.end(), qPrintable(b->objectName()));
            QCOMPARE((*it)->text(), b->toolTip());
            QCOMPARE((*it)->isEnabled(), b->isEnabled());
        }
        // At least one button still fits, and the overflow button itself lies inside the toolbar
        // panel.
        QVERIFY(onToolbar > 0);
        QVERIFY(more->isVisibleTo(f));
        QVERIFY(f->Panel1->rect().contains(more->geometry()));

        // The menu runs the command: the Send To panel opens.
        const auto send = std::find_if(items.begin(), items.end(), [](QAction *a) {
            // The menu action for Send To is found by the button's object name, and triggering it
            // opens the panel.
            return a->objectName() == QLatin1String("SendMailToBtn");
        });
        QVERIFY(send != items.end());
        (*send)->trigger();
        QVERIFY(f->SendMailPanel->isVisible());
        QTest::mouseClick(f->CancelSendToBtn, Qt::LeftButton);
    }

    void editCommandsOnFocusedControl()
    {
        TMainForm *f = form();
        typeLetter(QStringLiteral("Subj"), {QStringLiteral("Body")});
        f->SubjectEDT->setFocus();
        // The window is made active so the focus set above counts for QApplication::focusWidget.
        QApplication::setActiveWindow(f);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f->SubjectEDT));
        // Insert Date acts on the focused control, here the subject, adding the fixed date text at
        // its caret, which is at the end.
        f->InsertDate1->trigger();
        QCOMPARE(f->SubjectEDT->text(), QStringLiteral("Subj15/12/2026"));
        // Ctrl+Del reaches Clear, which empties the focused control only.
        QTest::keyClick(f->SubjectEDT, Qt::Key_Delete, Qt::ControlModifier);
        // Only the subject was emptied; the letter keeps its text.
        QCOMPARE(f->SubjectEDT->text(), QString());
        QCOMPARE(f->LetterRE->Text(), QStringLiteral("Body"));
        f->LetterRE->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f->LetterRE));
        f->LetterRE->SetSelStart(0);
        f->InsertTime1->trigger();
        // The fixed time text goes in at the caret, at position 0, ahead of the letter text.
        QCOMPARE(f->LetterRE->Text(), QStringLiteral("10:00:00Body"));
        f->SelectAll1->trigger();
        QCOMPARE(f->LetterRE->SelText(), QStringLiteral("10:00:00Body"));
    }

    void digestPreviewAndScreenshots()
    {
        TMainForm *f = form();
        typeLetter(QStringLiteral("Preview"), {QStringLiteral("Line one")});
        // Digest1 builds the preview, makes the digest the active editor and expands its panel.
        f->Digest1->trigger();
        QCOMPARE(f->ActiveEditor, QStringLiteral("Digest"));
        QVERIFY(f->DigestPanel->width() > 100);
        // A list is selected and "Use General Properties" is off: the list frames it.
        QCOMPARE(f->DigestRE->Text(),
                 QStringLiteral("Subject: Preview\r\n\r\nList header 1\r\nList header 2\r\n\r\n"
                                "Line one\r\n\r\nList footer\r\n\r\n"));
        QVERIFY(f->DigestPrintBtn->isEnabled());
        QVERIFY(f->Font1->isEnabled());
        // On the digest, Replace is disabled while printing and fonts stay available.
        QVERIFY(!f->Replace1->isEnabled());

        // Screenshots go to the build folder named by QP_BUILD_DIR.
        const QString build = QString::fromLocal8Bit(QP_BUILD_DIR);
        const QString digestShot = build + "/newsletter-digest-panel.png";
        QVERIFY(f->DigestPanel->grab().save(digestShot));
        f->Digest1->trigger(); // open already: to the front, no new compile
        QTest::mouseClick(f->ViewDigestLBL, Qt::LeftButton);
        // Collapsing the digest panel leaves it 99 pixels high.
        QCOMPARE(f->DigestPanel->height(), 99);

        // Newsletter2 brings the letter panel back before its screenshot.
        f->Newsletter2->trigger();
        const QString letterShot = build + "/newsletter-panel.png";
        QVERIFY(f->NewsLetterPanel->grab().save(letterShot));
        openSendPanel();
        const QString sendShot = build + "/newsletter-sendto-panel.png";
        QVERIFY(f->SendMailPanel->grab().save(sendShot));
        QTest::mouseClick(f->CancelSendToBtn, Qt::LeftButton);
        // Each saved screenshot must be a non-empty file.
        for (const QString &shot : {digestShot, letterShot, sendShot})
            QVERIFY(QFileInfo(shot).size() > 0);
    }

    // While a send runs a second Send is refused, and closing the window cancels the send
    // and closes once it has ended.
    void closeDuringSend()
    {
        TMainForm *f = form();
        const QString host = QHostInfo::localHostName();
        // The server waits before answering the RCPT, so the send is still running when the action
        // below runs.
        ScriptedServer server({"S: 220 fake", "C: HELO " + host, "S: 250 fake",
                               "C: MAIL FROM:<me@x.test>", "S: 250 ok",
                               "C: RCPT TO:<ann@x.test>", "W: 300", "S: 250 ok", "C: QUIT",
                               "S: 221 bye", "X: close"});
        typeLetter(QStringLiteral("Closing"), {QStringLiteral("x")});
        addressUserSend(QStringLiteral("ann@x.test"));
        QSignalSpy closed(f, &TMainForm::formClosed);
        bool refused = false;
        bool closedEarly = true;
        QString status;
        // The timeout is set to 1 for this send.
        f->se_Timeout->setValue(1);
        sendAndAct(
            server, [&] { return server.received().contains("RCPT TO:<ann@x.test>"); },
            [&] {
                // A second Send while the first runs is refused; sendRunning shows the first is
                // still going.
                f->SendToBtn->click(); // refused: the send is still running
                refused = f->sendRunning();
                // No answers the question about saving the letter that closing the window asks.
                Dialogs::script().pushAnswer(Dialogs::Result::No); // do not save the letter
                f->close();
                // Records whether formClosed had already fired when close() returned; it must not
                // have, since the send was still running.
                closedEarly = !closed.isEmpty();
                status = f->StatusBar->text();
            });
        QVERIFY(refused);
        QVERIFY(!closedEarly); // not before the send has ended
        QCOMPARE(status, QStringLiteral("Status: Send canceled."));
        // The window closes exactly once, after the cancelled send has ended.
        QTRY_COMPARE(closed.size(), 1);
        QVERIFY(!f->isVisible());
    }
};

// QTEST_MAIN builds the application and runs the slots in order. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSending)
#include "tst_sending.moc"
