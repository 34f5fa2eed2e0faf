/*
 * Drives the manager's main form end to end against a real Dovecot POP3 server and an SMTP sink,
 * covering Reply, Forward, the save-before-replacing prompt, the read-only viewer and printing.
 * Each test builds its own Window fixture, which seeds two messages, starts both servers, sets up
 * one list that points at them, checks mail, and then opens a message by its grid row through
 * read(). Dialog answers are queued through Dialogs::script() before the click that raises the
 * box, so each push must come before the action that consumes it.
 */
#include <memory>

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include "mailclients/pop3cli.h"
#include "mailclients/smtpcli.h"
#include "manager/core/listfile.h"
#include "manager/mainform.h"
#include "platform/dialogs.h"
#include "platform/lineedit.h"
#include "platform/richedit.h"
#include "tests/support/dovecot.h"
#include "tests/support/manager/managerwindow.h"
#include "tests/support/smtpsink.h"

namespace {

const QByteArray LunchMessage =
    "Return-Path: <ann@example.com>\r\n"
    "From: \"Ann Lee\" <ann@example.com>\r\n"
    "To: list@example.com\r\n"
    "Subject:    Lunch plans\r\n"
    "Date: Mon, 14 Dec 2026 10:00:00 +0000\r\n"
    "Reply-To: reply@example.com\r\n"
    "\r\n"
    "Shall we meet at noon?\r\n"
    "From: someone in the body <body@x.org>\r\n";
const QByteArray BlankReplyToMessage =
    "Reply-To:    \r\n"
    "From: bob@example.org (Bob Smith)\r\n"
    "Subject: Second thoughts\r\n"
    "Date: Tue, 15 Dec 2026 08:00:00 +0000\r\n"
    "\r\n"
    "line one\r\n"
    "line two\r\n";

// Sends pdftotext output to "-" so the text arrives on stdout, and waits up to 60 seconds. If the
// tool fails or times out, whatever was read, possibly nothing, is returned, and the callers'
// indexOf checks then fail.
QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A window over a program folder of its own with one list whose mailbox is a real Dovecot
// and whose mail goes to a real SMTP sink; the mail has been checked.
struct Window
{
    DovecotServer dovecot;
    SmtpSink sink;
    std::unique_ptr<ManagerWindow> window;

    // Order matters: messages are added before Dovecot starts, and the client ports are set after
    // the window exists but before CheckMail1 fires.
    Window()
    {
        dovecot.addMessage(LunchMessage);
        dovecot.addMessage(BlankReplyToMessage);
        QVERIFY2(dovecot.start("joe", "secret"), qPrintable(dovecot.errorText()));
        QVERIFY2(sink.start(), qPrintable(sink.errorString()));

        ManagerSetup setup;
        ManagerSetup::List news;
        news.file = QStringLiteral("News/News.qpl");
        news.header.Name.setText("News");
        news.header.Address.setText("list@x.test");
        news.header.SmtpServer.setText("127.0.0.1");
        news.header.PopServer.setText("127.0.0.1");
        news.header.PopUser.setText("joe");
        setStoredPassword(news.header, "secret");
        setup.lists = {news};
        setup.settings.sounds = false;
        window = std::make_unique<ManagerWindow>(setup);
        QVERIFY(QDir().mkpath(window->path(QStringLiteral("News/Sent Mail"))));
        TMainForm *form = window->form.get();
        form->resize(800, 600);
        QApplication::setActiveWindow(form);
        QVERIFY(QTest::qWaitForWindowActive(form));
        window->selectList(0);
        form->Pop3Client1->setPort(dovecot.portText());
        form->SmtpClient1->setPort(sink.portText());
        form->CheckMail1->trigger();
        // The two messages land in the order they were added, so read(1) opens the lunch mail and
        // read(2) opens the blank Reply-To mail.
        QCOMPARE(int(form->NewMails.size()), 2);
    }
    ~Window()
    {
        // The constructor can stop early on a failed QVERIFY, so window or its form may never have
        // been made.
        if (window && window->form) {
            window->form->NewsletterSaved = true; // nothing to ask at the close
            window->form->close();
        }
    }
    // Lets tests reach the form's widgets directly, as in w->ReplyBtn.
    TMainForm *operator->() const { return window->form.get(); }
    // A file in the program folder.
    QString path(const QString &relative) const { return window->path(relative); }

    // Sets the current cell and then emits both the click and double-click signals by hand, as a
    // user would select and then open the row. The check confirms the viewer received the message.
    void read(int row)
    {
        window->form->NewMailSG->setCurrentCell(row, 0);
        emit window->form->NewMailSG->cellClicked(row, 0);
        emit window->form->NewMailSG->cellDoubleClicked(row, 0);
        QVERIFY(window->form->MessageRE->TextLength() > 0);
    }
    // Copies the letter editor line by line so a whole letter can be compared with one
    // QStringList.
    QStringList letterLines() const
    {
        QStringList lines;
        for (int i = 0; i < window->form->LetterRE->Lines().Count(); ++i)
            lines << window->form->LetterRE->Lines()[i];
        return lines;
    }
    QString memo() const { return window->form->sendToMemo()->toPlainText(); }
};

} // namespace

// QtTest runs each private slot as a test, and the _data slot supplies rows to the slot of the
// same name. Every test builds a fresh Window, so servers and folders are never shared between
// tests.
class TestMailReply : public QObject
{
    Q_OBJECT
private slots:
    void replyAndSendToTwo();
    void forwardLayout();
    void changedLetterIsOfferedForSaving();
    void emptiedLetterIsReplacedWithoutAsking();
    void editCommandsLeaveTheViewerAlone_data();
    void editCommandsLeaveTheViewerAlone();
    void printRetrievedMessage();
};

void TestMailReply::replyAndSendToTwo()
{
    Window w;
    w.read(1);
    QVERIFY(w->ReplyBtn->isEnabled());
    w->ReplyBtn->click();
    // The Inbox file puts From and Subject first, so the scan stops before Reply-To.
    QCOMPARE(w->SubjectEDT->text(), QStringLiteral("Re: Lunch plans"));
    QCOMPARE(w.memo(), QStringLiteral("ann@example.com"));
    QCOMPARE(w->LetterRE->TextLength(), 0);
    QCOMPARE(w->PageControl3->currentWidget(), w->AddressTS);
    QVERIFY(w->SendToBtn->isEnabled());
    QVERIFY(w->InsertDate1->isEnabled());
    QVERIFY(w->InsertTime1->isEnabled());
    // The panel starts at x 256 and fills the rest of the client area less 40 in height. For a
    // client 800 wide, that is 544.
    QCOMPARE(w->NewsLetterPanel->geometry(),
             QRect(256, w->NewsLetterPanel->y(), w->clientWidth() - 256, w->clientHeight() - 40));
    QCOMPARE(w->LetterRE->width(), w->NewsLetterPanel->width() - 40);
    QVERIFY(!w->SendMailPanel->isVisible());

    // A second Reply, to a quoted selection: the blank Reply-To passes to From.
    w.read(2);
    const int start = w->MessageRE->Text().indexOf(QStringLiteral("line one"));
    QVERIFY(start > 0);
    // qstrlen of "line one\r\nline two" is 8 + 2 + 8 = 18, so the selection spans exactly both
    // body lines with their line break.
    w->MessageRE->SetSel(start, start + int(qstrlen("line one\r\nline two")));
    w->ReplyBtn->click();
    QCOMPARE(w->SubjectEDT->text(), QStringLiteral("Re: Second thoughts"));
    // The second Reply appends bob to the recipients already collected instead of replacing them.
    QCOMPARE(w.memo(), QStringLiteral("ann@example.com\nbob@example.org"));
    QCOMPARE(w.letterLines(),
             (QStringList{QStringLiteral("In a message dated Tue, 15 Dec 2026 08:00:00 +0000, you wrote:"),
                          QString(), QStringLiteral("<<line one"), QStringLiteral("line two>>")}));
    QCOMPARE(w->MessageRE->SelText(), QStringLiteral("line one\r\nline two")); // left as it was
    QVERIFY(w->NewsletterFile.isEmpty());

    // The collected lines reach the sink as two recipients.
    w->SendMailToBtn->click();
    QVERIFY(w->SendMailPanel->isVisible());
    QCOMPARE(w->PageControl3->currentWidget(), w->AddressTS);
    QTest::mouseClick(w->SendToBtn, Qt::LeftButton);
    QVERIFY(w.sink.waitForMessages(1));
    const SmtpSinkMessage m = w.sink.messages().at(0);
    QCOMPARE(m.rcptTo, (QByteArrayList{"ann@example.com", "bob@example.org"}));
    QCOMPARE(m.header("Subject"), QByteArray("Re: Second thoughts"));
    QVERIFY(m.bodyLines().contains("<<line one"));
    QVERIFY(m.bodyLines().contains("line two>>"));
    QCOMPARE(Dialogs::script().unansweredCount(), 0);
}

void TestMailReply::forwardLayout()
{
    Window w;
    w.read(1);
    // The viewer's lines are captured before Forward so they can be compared with the quoted copy
    // in the letter.
    QStringList viewer;
    for (int i = 0; i < w->MessageRE->Lines().Count(); ++i)
        viewer << w->MessageRE->Lines()[i];
    // Focus starts on the subject, so the focus check afterwards proves that Forward moves it to
    // the letter.
    w->SubjectEDT->setFocus();
    w->ForwardBtn->click();
    QCOMPARE(w->SubjectEDT->text(), QStringLiteral("Fwd: Lunch plans"));
    // The expected letter is a blank line, a rule of 50 underscores, another blank line, and then
    // the viewer's lines unchanged.
    QCOMPARE(w.letterLines(), (QStringList{QString(), QString(50, u'_'), QString()} + viewer));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->LetterRE));
    QCOMPARE(w->ActiveEditor, QStringLiteral("Letter"));
    QCOMPARE(w->LetterRE->SelStart(), 0);
    QCOMPARE(w->LetterRE->SelLength(), 0);
    QVERIFY(w.memo().isEmpty()); // Forward leaves the recipients alone
    QVERIFY(w->SubjectEDT->text().startsWith(QStringLiteral("Fwd: ")));
}

void TestMailReply::changedLetterIsOfferedForSaving()
{
    Window w;
    w.read(1);
    const QString letter = w.path(QStringLiteral("draft.txt"));
    w->NewsletterLBLClick();
    w->LetterRE->setFocus();
    QTest::keyClicks(w->LetterRE, QStringLiteral("first draft"));
    // Answers the save dialog with the draft path, which makes it the letter's file.
    Dialogs::script().pushFile(letter);
    w->SaveFile1->trigger();
    QCOMPARE(w->NewsletterFile, letter);
    QTest::keyClicks(w->LetterRE, QStringLiteral(" more"));
    // Typing after the save marks the letter modified again, so the next Reply has something to
    // offer for saving.
    QVERIFY(w->LetterRE->Modified());

    // Cancel keeps the letter as it is.
    Dialogs::script().pushAnswer(Dialogs::Result::Cancel);
    w->ReplyBtn->click();
    QCOMPARE(Dialogs::script().texts().last(),
             QStringLiteral("Would you like to save this file before closing?"));
    QCOMPARE(Dialogs::script().records().last().buttons, Dialogs::Buttons::YesNoCancel);
    QCOMPARE(w->LetterRE->Text(), QStringLiteral("first draft more"));
    QCOMPARE(w->NewsletterFile, letter);
    QVERIFY(w.memo().isEmpty());

    // Yes saves it, then the reply takes its place as a letter without a file.
    Dialogs::script().pushAnswer(Dialogs::Result::Yes);
    w->ForwardBtn->click();
    QFile saved(letter);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // startsWith allows for whatever the saver writes after the text.
    QVERIFY(saved.readAll().startsWith("first draft more"));
    saved.close();
    // After saving, the forward replaces the letter and clears its file name, so a later Save has
    // no file to write to.
    QVERIFY(w->NewsletterFile.isEmpty());
    QVERIFY(w->SubjectEDT->text().startsWith(QStringLiteral("Fwd: ")));

    // A later Save asks for a name and never writes over the draft.
    QTest::keyClicks(w->LetterRE, QStringLiteral("x"));
    const QString other = w.path(QStringLiteral("reply.txt"));
    Dialogs::script().pushFile(other);
    w->SaveFile1->trigger();
    // With no file name, Save opens a SaveFile dialog rather than writing over the draft.
    QCOMPARE(Dialogs::script().records().last().kind, Dialogs::Kind::SaveFile);
    QVERIFY(QFile::exists(other));
    // The file is reopened to show that the draft still holds its old text.
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().startsWith("first draft more"));

    // No goes on without saving.
    QTest::keyClicks(w->LetterRE, QStringLiteral("y"));
    Dialogs::script().pushAnswer(Dialogs::Result::No);
    w->ReplyBtn->click();
    QCOMPARE(w->SubjectEDT->text(), QStringLiteral("Re: Lunch plans"));
    QCOMPARE(Dialogs::script().unansweredCount(), 0);
}

// Typed and deleted again: Save would keep nothing, so nothing is asked and the reply comes.
void TestMailReply::emptiedLetterIsReplacedWithoutAsking()
{
    Window w;
    w.read(1);
    w->NewsletterLBLClick();
    w->LetterRE->setFocus();
    QTest::keyClicks(w->LetterRE, QStringLiteral("abc"));
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(w->LetterRE, Qt::Key_Backspace);
    // Modified stays true after backspacing to empty, so the missing prompt depends on the empty
    // text and not on the flag.
    QVERIFY(w->LetterRE->Modified());
    QCOMPARE(w->LetterRE->TextLength(), 0);
    // The dialog count is taken before Reply, and an equal count afterwards shows that no box
    // appeared.
    const int boxes = int(Dialogs::script().records().size());

    w->ReplyBtn->click();
    QCOMPARE(int(Dialogs::script().records().size()), boxes);
    QCOMPARE(w->SubjectEDT->text(), QStringLiteral("Re: Lunch plans"));
    QCOMPARE(w.memo(), QStringLiteral("ann@example.com"));
}

void TestMailReply::editCommandsLeaveTheViewerAlone_data()
{
    QTest::addColumn<QString>("command");
    // Four rows, one per command. Ctrl+Del is sent as a key press rather than through an action.
    for (const char *command : {"Cut", "Paste", "Clear", "Ctrl+Del"})
        QTest::newRow(command) << command;
}

// The viewer is read-only: with its text selected, no Edit command empties it, and the mail
// commands stay at hand.
void TestMailReply::editCommandsLeaveTheViewerAlone()
{
    QFETCH(QString, command);
    Window w;
    w.read(1);
    const QString text = w->MessageRE->Text();
    // The clipboard is made non-empty so that Paste would visibly change the viewer if it were
    // allowed.
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    w->MessageRE->setFocus();
    w->MessageRE->SelectAll();
    if (command == QLatin1String("Cut"))
        w->Cut1->trigger();
    else if (command == QLatin1String("Paste"))
        w->Paste1->trigger();
    else if (command == QLatin1String("Clear"))
        w->Clear1->trigger();
    else
        QTest::keyClick(w->MessageRE, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(w->MessageRE->Text(), text);
    // Each button is named in the failure message, so a disabled one is easy to identify.
    for (QToolButton *b : {w->ReplyBtn, w->ForwardBtn, w->SaveMailBtn, w->PrintMailBtn})
        QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
}

void TestMailReply::printRetrievedMessage()
{
    // The test is skipped rather than failed when the PDF text tool is missing.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("poppler-utils are not installed: scripts/install-deps.sh");
    Window w;
    w.read(2);
    const QString pdf = w.path(QStringLiteral("mail.pdf"));
    // Printing goes to a PDF file inside the test's own folder so its text can be read back.
    w->printer()->setOutputFormat(QPrinter::PdfFormat);
    w->printer()->setOutputFileName(pdf);
    // Accepts the print dialog that PrintMailBtn raises.
    Dialogs::script().pushPrint(true);
    w->PrintMailBtn->click();
    const QString text = pdfText(pdf);
    // The heading is the grid's subject; the message follows it.
    const qsizetype heading = text.indexOf(QStringLiteral("Second thoughts"));
    QVERIFY2(heading >= 0, qPrintable(text));
    QVERIFY(text.indexOf(QStringLiteral("line one"), heading) > heading);
    // The body lines must appear in order after the heading.
    QVERIFY(text.indexOf(QStringLiteral("line two")) > text.indexOf(QStringLiteral("line one")));
}

// Generates main, which creates the application and runs the slots. Because Q_OBJECT is declared
// in this .cpp, its moc output has to be included at the end.
QTEST_MAIN(TestMailReply)
#include "tst_mailreply.moc"
