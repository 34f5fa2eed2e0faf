/*
 * Drives the manager's main window through whole POP3 mail checks against local test servers, then
 * compares what the user sees with what the server keeps. Each test builds a Window over its own
 * program folder with one selected list and points the form's POP client at a DovecotServer, a
 * ScriptedServer, a CuttingProxy or a ServiceRoute. It then triggers Check mail, which runs to its
 * end inside the trigger call, so the grid, the Inbox files, the status line and the NewMails
 * records can be compared right after it. Reading, deleting, Close Mail and Maintain act on that
 * same open session, and QTRY waits let the delayed QUIT finish before the server's mailbox is
 * compared. Dialogs are answered from a script that is pushed before the action that shows them.
 */
#include <memory>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "mailclients/pop3cli.h"
#include "manager/core/inbox.h"
#include "manager/core/listfile.h"
#include "manager/mainform.h"
#include "platform/codepage.h"
#include "platform/datetimetext.h"
#include "platform/dialogs.h"
#include "platform/labeleffect.h"
#include "platform/lineedit.h"
#include "platform/paths.h"
#include "platform/richedit.h"
#include "platform/sound.h"
#include "tests/support/cuttingproxy.h"
#include "tests/support/dovecot.h"
#include "tests/support/manager/managerwindow.h"
#include "tests/support/scriptedserver.h"
#include "tests/support/serviceroute.h"
#include "tests/support/testfiles.h"
#include "tests/support/window/realdialogs.h"

namespace {

// Separator the Inbox file puts after a message. The expected files below show the message, two
// empty lines, this line, and then a copy of the message's header lines.
const QByteArray Underscores(50, '_');

// The mailbox of the main test: one message of each kind.
const QByteArray PlainMessage =
    "Return-Path: <ann@example.com>\r\n"
    "From: Ann Lee <ann@example.com>\r\n"
    "To: list@example.com\r\n"
    "Subject:  Plain one \r\n"
    "Date: Mon, 14 Dec 2026 10:00:00 +0000\r\n"
    "Reply-To: reply@example.com\r\n"
    "\r\n"
    "Hello list.\r\n"
    "To: this is body\r\n";
// Checked through its Subject cell and its byte-exact Inbox file. The MIME parts stay in the file
// as they arrived.
const QByteArray MultiPartMessage =
    "From: multi@example.com\r\n"
    "To: list@example.com\r\n"
    "Subject: Multi part\r\n"
    "Date: Tue, 15 Dec 2026 08:00:00 +0000\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"XyZ\"\r\n"
    "\r\n"
    "--XyZ\r\n"
    "Content-Type: text/plain\r\n"
    "\r\n"
    "Part one.\r\n"
    "--XyZ\r\n"
    "Content-Type: text/plain\r\n"
    "\r\n"
    "Part two.\r\n"
    "--XyZ--\r\n";
// Bytes above 0x7F in both Subject and body, with a Date that is not a full date. The grid
// converts the subject for display, while the record's Subject keeps the raw bytes.
const QByteArray EightBitMessage =
    "From: eight@example.com\r\n"
    "Subject: Caf\xe9 \x80\r\n"
    "Date: Wed\r\n"
    "\r\n"
    "Body \xe9\xe8\x80\xff\r\n";
// Every body line starts with a dot, so the server dot-stuffs them on the wire. The client must
// undo the stuffing and must not take the lone "." line as the end of the message. The expected
// Inbox file keeps all four lines as written here.
const QByteArray DottedMessage =
    "From: dots@example.com\r\n"
    "Subject: Dots\r\n"
    "Date: Thu\r\n"
    "\r\n"
    ".hidden\r\n"
    "..\r\n"
    ".\r\n"
    "end\r\n";
// 307 bytes.
const QByteArray HtmlLine = "<p style=\"margin:0\">" + QByteArray(283, 'h') + "</p>";
// Lines the socket reads in pieces: one of them ends in a "." of its own.
const QByteArray LongLineMessage = "From: long@example.com\r\n"
                                   "Subject: Long\r\n"
                                   "Date: Fri\r\n"
                                   "\r\n"
                                   + QByteArray(600, 'L') + "\r\n" + QByteArray(254, 'D') + ".\r\n"
                                   + HtmlLine + "\r\nshort\r\n";
// Has neither Subject nor Date, so its Subject and Date cells stay empty. It can still be opened
// and deleted like any other message.
const QByteArray NoDateMessage =
    "From: nodate@example.com\r\n"
    "To: list@example.com\r\n"
    "\r\n"
    "No date here.\r\n";
// Has no blank line and no body. Its Inbox file therefore ends in the last header line, not in the
// empty-line pair that ends the other files.
const QByteArray HeaderOnlyMessage =
    "From: z@example.com\r\n"
    "Subject: headers only\r\n"
    "X-Note: b\r\n";

// Settings for the single list of a test's window. The defaults match the user and password every
// server fixture here starts with, so ListSetup{} logs in.
struct ListSetup
{
    // Emptied in noPopServer to reach the missing-server warning.
    QByteArray popServer = "127.0.0.1";
    QByteArray user = "joe";
    QByteArray password = "secret";
    // Option characters as a string. In these tests "8" makes opening a message queue it for
    // deletion, "57" runs Maintain by itself after the check, and "7" and "6" wait for the
    // Maintain button.
    QByteArray options;
    // Matched against the To header in a Maintain run (used with option "6").
    QByteArray toKey;
    // Matched against the Subject in a Maintain run; the tests show the match ignores case
    // ("UNSUBSCRIBE" is a request for key "unsubscribe").
    QByteArray subjectKey;
    // Written into the list file, so a Maintain run has addresses to remove.
    std::vector<std::pair<QByteArray, QByteArray>> entries; // name, address
};

// A window over a program folder of its own with one list, selected.
struct Window : ManagerWindow
{
    // The folder and its one list are made before the form exists, so the form loads them as it
    // would at start-up.
    explicit Window(const ListSetup &setup)
        : ManagerWindow(windowSetup(setup))
    {
    }

    // A fixed date and time make every Inbox file name and the Maintenance log name known in
    // advance. The list is always at index 0 and selected, so Check mail and Maintain act on it
    // without any click.
    static ManagerSetup windowSetup(const ListSetup &setup)
    {
        ManagerSetup s;
        s.date = QStringLiteral("12/14/26");
        s.time = QStringLiteral("3:05:07 PM");
        ManagerSetup::List list;
        list.file = QStringLiteral("News/News.qpl");
        list.header.Name.setText("News");
        list.header.PopServer.setText(setup.popServer);
        list.header.PopUser.setText(setup.user);
        // Goes through setStoredPassword, not setText, so the header holds the password in the
        // form the list file stores.
        setStoredPassword(list.header, setup.password);
        list.header.Options.setText(setup.options);
        list.header.ToKey.setText(setup.toKey);
        list.header.SubjectKey.setText(setup.subjectKey);
        list.entries = setup.entries;
        s.lists.push_back(list);
        s.selectList = 0;
        return s;
    }
    // Path of list 0, which is the only list, reloaded by loadEntries to see what Auto Save wrote.
    QString listFile() const { return listPath(0); }

    // With an empty name this is the Inbox folder itself, which inboxThatCannotBeWritten removes.
    QString inbox(const QString &name) const { return path(QStringLiteral("Inbox/") + name); }
    // Name of the Inbox file for server message n: the part before the number comes from the fixed
    // setup date and time, so message 3's file is the same name ending in _3.txt.
    QString inboxFile(int n) const
    {
        return inbox(QStringLiteral("26-12-14_30507_%1.txt").arg(n));
    }
    // Tests routed by ServiceRoute skip this; every other test calls it before the first check.
    void setPort(const QByteArray &port) { form->Pop3Client1->setPort(port); }
    // As the user does it: a click on the row, a double-click to read.
    void select(int row)
    {
        // setCurrentCell alone emits no cellClicked, and the form reacts to the click, so both are
        // done. Row 0 holds the headings, so row n is the nth mail in the grid.
        form->NewMailSG->setCurrentCell(row, 0);
        emit form->NewMailSG->cellClicked(row, 0);
    }
    void open(int row)
    {
        select(row);
        // Selects first so the double-click acts on the same row, as a real double-click would.
        emit form->NewMailSG->cellDoubleClicked(row, 0);
    }
    bool closed() const
    {
        // Both parts are needed: after Close Mail the QUIT waits on QuitTimer1, so a disconnected
        // client with the timer still running has not logged out yet.
        return form->Pop3Client1->ProtocolState() == pop3Disconnected && !form->QuitTimer1->isActive();
    }
};

} // namespace

// Each private slot is one test. QtTest runs a slot's _data function first and the slot once for
// each of its rows.
class TestMailCheck : public QObject
{
    Q_OBJECT

private slots:

    void checkFillsGridAndInbox();
    void readDeleteAndClose();
    void barCommandsReachable_data();
    void barCommandsReachable();
    void readBigMail();
    void deleteAfterReading();
    void emptyMailboxLogsOut();
    void noPopServer();
    void wrongPassword();
    void droppedMidMessage();
    void lateRetrReply();
    void secondCheckAndCloseWait();
    void inboxThatCannotBeWritten();
    void inboxNameFromOneReading();
    void refusedQuitStillCleansUp();
    void purgeInbox();
    void saveMail();
    void saveMailNamedFromTheSubject();
    void longLinesStayWhole();
    void maintenanceRemovesRequests();
    void maintenanceWorksOnTheCheckedList();
    void maintenanceAfterTheServerWentAway_data();
    void maintenanceAfterTheServerWentAway();
    void maintenanceWhenTheServerDropsADele();
    void maintenanceAfterACheckThatReconnected_data();
    void maintenanceAfterACheckThatReconnected();
    void deletionsLostWithAnUnansweredQuit();
    void deletionsLostWithARefusedQuit_data();
    void deletionsLostWithARefusedQuit();
};

void TestMailCheck::checkFillsGridAndInbox()
{
    // The DovecotServer fixture stores the messages in this order, so message number n on the
    // server is the nth entry of the list.
    DovecotServer dovecot;
    for (const QByteArray &m : {PlainMessage, MultiPartMessage, EightBitMessage, DottedMessage,
                                LongLineMessage, NoDateMessage, HeaderOnlyMessage})
        dovecot.addMessage(m);
    QVERIFY2(dovecot.start("joe", "secret"), qPrintable(dovecot.errorText()));

    // Default setup: no options and no keys, so the check only retrieves and nothing is queued or
    // maintained.
    Window w(ListSetup{});
    w.setPort(dovecot.portText());
    QVERIFY(w->CheckMail1->isEnabled());
    w->CheckMail1->trigger();

    // Every message came whole, so the status uses the "Successfully retrieved" form. The session
    // stays in the transaction state until Close Mail.
    QCOMPARE(w.status(), QStringLiteral("Status: Successfully retrieved 7 messages."));
    QCOMPARE(w->Pop3Client1->ProtocolState(), pop3Transaction);
    QCOMPARE(int(w->NewMails.size()), 7);
    // Eight rows are one heading row plus seven mails.
    QCOMPARE(w->NewMailSG->rowCount(), 8);
    QVERIFY(w->NewMailSG->isEnabled());
    // 85 is the height of the closed panel; a check with mail opens it.
    QVERIFY(w->NewMailPanel->height() > 85);
    QVERIFY(w->MaintainBtn->isEnabled());
    // Connect stays disabled while the session is open, so a second session cannot be started
    // beside it.
    QVERIFY(!w->ConnectBtn->isEnabled());
    QVERIFY(w->CloseNewMailBtn->isEnabled());
    // No QUIT is pending: the session is kept for reading and deleting.
    QVERIFY(w->QuitTimer1->isActive() == false);

    // Row i + 1 is entry i.
    QCOMPARE(w.cell(0, 0), QStringLiteral("From"));
    // cell takes column, then row. The From cell shows the header with its blanks removed.
    QCOMPARE(w.cell(0, 1), QStringLiteral("AnnLee<ann@example.com>"));
    // The Subject has its leading and trailing blanks trimmed for display.
    QCOMPARE(w.cell(1, 1), QStringLiteral("Plain one"));
    QCOMPARE(w.cell(2, 1), QStringLiteral("Mon, 14 Dec 2026 10:00:00 +0000"));
    // Message 3's raw Subject bytes are shown converted; the record below keeps them unchanged.
    QCOMPARE(w.cell(1, 3), QStringLiteral("Caf\u00e9 \u20ac"));
    // Message 6 has no Subject and no Date, so both of its cells stay empty.
    QCOMPARE(w.cell(1, 6), QString());
    QCOMPARE(w.cell(2, 6), QString());
    QCOMPARE(w.cell(1, 7), QStringLiteral("headers only"));
    // Records follow server order, one per message, each whole and tied to its own Inbox file.
    for (int i = 0; i < 7; ++i) {
        const TNewMailRec &r = *w->NewMails[std::size_t(i)];
        QCOMPARE(r.MsgNumber, i + 1);
        QVERIFY(r.Whole);
        QCOMPARE(r.FileName, w.inboxFile(i + 1));
    }
    // Only the header is read: PlainMessage's body line "To: this is body" does not replace it.
    QCOMPARE(w->NewMails[0]->MailTo, QByteArray("list@example.com"));
    QCOMPARE(w->NewMails[2]->Subject, QByteArray("Caf\xe9 \x80"));

    // The files as the wire brought them: dot-stuffing undone, long lines whole. Every kind of
    // file, byte for byte, is the retrieval's own test.
    for (int n = 1; n <= 7; ++n)
        QVERIFY(readFile(w.inboxFile(n)).endsWith(n == 7 ? "X-Note: b\r\n" : "\r\n\r\n"));
    // Message 4: the dot-stuffed lines come back as written, followed by the separator and the
    // header copy.
    QCOMPARE(readFile(w.inboxFile(4)),
             crlfText({"From: dots@example.com", "Subject: Dots", "Date: Thu", "", ".hidden", "..",
                   ".", "end", "", "", Underscores, "From: dots@example.com", "Subject: Dots",
                   "Date: Thu", ""}));
    // Message 5: the 600-byte line and the 255-byte line ending in "." stay unbroken, even though
    // the socket delivers them in pieces.
    QCOMPARE(readFile(w.inboxFile(5)),
             crlfText({"From: long@example.com", "Subject: Long", "Date: Fri", "",
                   QByteArray(600, 'L'), QByteArray(254, 'D') + ".", HtmlLine, "short", "", "",
                   Underscores, "From: long@example.com", "Subject: Long", "Date: Fri", ""}));
    // The 8-bit body is written as the raw bytes, not converted.
    QVERIFY(readFile(w.inboxFile(3)).contains("\r\nBody \xe9\xe8\x80\xff\r\n"));

    // The messages stay on the server.
    QCOMPARE(dovecot.messages().size(), 7);
    // A clean check shows no dialog.
    QVERIFY(Dialogs::script().records().isEmpty());
}

void TestMailCheck::readDeleteAndClose()
{
    DovecotServer dovecot;
    for (const QByteArray &m : {PlainMessage, MultiPartMessage, EightBitMessage, NoDateMessage})
        dovecot.addMessage(m);
    QVERIFY2(dovecot.start("joe", "secret"), qPrintable(dovecot.errorText()));
    Window w(ListSetup{});
    w.setPort(dovecot.portText());
    w->CheckMail1->trigger();
    // Four mails, and the session is still open.
    QCOMPARE(int(w->NewMails.size()), 4);

    // Reading shows the Inbox file and enables the reading buttons.
    w.open(3);
    QCOMPARE(w.status(), QStringLiteral("Status: Displaying message 3..."));
    QCOMPARE(w->MessageRE->Lines()[0], QStringLiteral("From: eight@example.com"));
    QCOMPARE(w->MessageRE->Lines()[4], QStringLiteral("Body \u00e9\u00e8\u20ac\u00ff"));
    for (QToolButton *b : {w->ReplyBtn, w->ForwardBtn, w->SaveMailBtn, w->PrintMailBtn})
        QVERIFY(b->isEnabled());
    // Reading alone queues nothing without option "8".
    QVERIFY(w->DeleteQueue.isEmpty()); // no option "8"

    // A message without Date or Subject is readable and deletable.
    w.open(4);
    QCOMPARE(w->MessageRE->Lines()[0], QStringLiteral("From: nodate@example.com"));
    // Deleting an opened mail removes its record and its row, queues its server number followed by
    // ":", clears the viewer and disables the reading buttons.
    w->DeleteMailBtn->click();
    QCOMPARE(int(w->NewMails.size()), 3);
    QCOMPARE(w->NewMailSG->rowCount(), 4);
    QCOMPARE(w->DeleteQueue, QByteArray("4:"));
    QVERIFY(w->MessageRE->Text().isEmpty());
    QVERIFY(!w->SaveMailBtn->isEnabled());

    // Rows move up after the deletion, but the queue uses server numbers. Row 1 is still message
    // 1, and afterwards message 2 takes row 1.
    w.select(1);
    w->DeleteMailBtn->click();
    // The queue keeps the order of the deletions.
    QCOMPARE(w->DeleteQueue, QByteArray("4:1:"));
    QCOMPARE(w.cell(1, 1), QStringLiteral("Multi part"));
    QCOMPARE(w->NewMails[0]->MsgNumber, 2);
    QCOMPARE(w->NewMailSG->rowCount(), 3);

    // Close Mail sends the queue, then QUIT a second later removes them on the server.
    w->CloseNewMailBtn->click();
    QCOMPARE(w.status(), QStringLiteral("Status: Logging out of host 127.0.0.1..."));
    QVERIFY(w->DeleteQueue.isEmpty());
    QVERIFY(w->QuitTimer1->isActive());
    QVERIFY(w->NewMailPanel->height() == 85);
    // Waits for the QUIT; the server removes marked messages only once QUIT is answered.
    QTRY_VERIFY_WITH_TIMEOUT(w.closed(), 5000);
    QCOMPARE(w.status(), QStringLiteral("Status:"));
    QVERIFY(w->NewMails.empty());
    // The grid falls back to the heading row plus one empty row.
    QCOMPARE(w->NewMailSG->rowCount(), 2);
    QCOMPARE(w.cell(1, 1), QString());
    // Messages 1 and 4 are gone from the server; the other two are kept in order.
    QCOMPARE(dovecot.messages(), (QList<QByteArray>{MultiPartMessage, EightBitMessage}));
    QVERIFY(w->ConnectBtn->isEnabled());
    QVERIFY(!w->CloseNewMailBtn->isEnabled());
    // The cleared status line is itself on the status timer, as after every logout.
    QVERIFY(w->ClearStatusTimer1->isActive());
}

void TestMailCheck::barCommandsReachable_data()
{
    // The panel opens and closes once at the first size, so the check's reopening at the second
    // size is a re-layout, not the first layout.
    QTest::addColumn<QSize>("before"); // the window the panel opens in first
    QTest::addColumn<QSize>("size");   // the window the check opens it in
    QTest::addColumn<bool>("closeFromMenu");
    // At 600 by 435 the bar lacks room for Close Mail, so it must be run from the more menu.
    QTest::newRow("smallest window") << QSize(800, 600) << QSize(600, 435) << true;
    QTest::newRow("narrow window") << QSize(600, 435) << QSize(650, 500) << true;
    QTest::newRow("start size") << QSize(600, 435) << QSize(800, 600) << false;
}

// At every window width each command of the panel's bar is on the bar, where it always stood,
// or in the bar's more menu, enabled as its button is; the menu runs it.
void TestMailCheck::barCommandsReachable()
{
    // Each row gives the first window size, the size the check opens the panel in, and whether
    // Close Mail is then off the bar.
    QFETCH(QSize, before);
    QFETCH(QSize, size);
    QFETCH(bool, closeFromMenu);
    DovecotServer dovecot;
    dovecot.addMessage(PlainMessage);
    QVERIFY2(dovecot.start("joe", "secret"), qPrintable(dovecot.errorText()));
    Window w(ListSetup{});
    w.setPort(dovecot.portText());
    w->resize(before);
    // The resize may arrive late, so the size is polled before the panel is opened.
    QTRY_COMPARE(w->size(), before);
    // Opening the New Mail panel without a check and clicking its label closes it to 85 again.
    w->NewMail1->trigger();
    QVERIFY(w->NewMailPanel->height() > 85);
    QTest::mouseClick(w->NewMailLBL, Qt::LeftButton);
    QCOMPARE(w->NewMailPanel->height(), 85);
    w->resize(size);
    QTRY_COMPARE(w->size(), size);
    w->CheckMail1->trigger();
    QCOMPARE(int(w->NewMails.size()), 1);
    w.open(1);

    // Bar order matters: a button on the bar sits in slot i, i * 50 pixels from the left.
    const QList<QToolButton *> bar{w->ReplyBtn,     w->ForwardBtn,  w->DeleteMailBtn,
                                   w->SaveMailBtn,  w->PrintMailBtn, w->MaintainBtn,
                                   w->ConnectBtn,   w->CloseNewMailBtn};
    // Looked up by name; it can be absent, so every use checks it for null.
    auto *more = w->NewMailTB->findChild<QToolButton *>(QStringLiteral("NewMailMoreBtn"));
    const auto menuItems = [more] {
        // The menu's items are rebuilt as it is about to show, so the signal is sent before
        // reading them, as a user opening it would cause.
        emit more->menu()->aboutToShow();
        return more->menu()->actions();
    };
    // Matches a menu action to a button by object name; returns nullptr when the menu has no such
    // item.
    const auto item = [](const QList<QAction *> &items, const QToolButton *b) -> QAction * {
        const auto it = std::find_if(items.begin(), items.end(), [b](QAction *a) {
            return a->objectName() == b->objectName();
        });
        return it == items.end() ? nullptr : *it;
    };
    // A button counts as on the bar only when it is visible and lies wholly inside the tool bar,
    // the panel and the client area, so clipping by any of the three parents moves it to the menu.
    const auto onBar = [&w](const QWidget *b) {
        const QRect r(b->mapTo(w->NewMailPanel, QPoint()), b->size());
        return b->isVisibleTo(w.form.get()) && w->NewMailTB->rect().contains(b->geometry())
               && w->NewMailPanel->rect().contains(r)
               && w->ClientArea->rect().contains(QRect(b->mapTo(w->ClientArea, QPoint()), b->size()));
    };
    int shown = 0;
    for (int i = 0; i < bar.size(); ++i) {
        QToolButton *b = bar[i];
        if (onBar(b)) {
            ++shown;
            // A shown button keeps its fixed slot: 48 by 26 pixels every 50 pixels, never moved to
            // fill a gap.
            QCOMPARE(b->geometry(), QRect(i * 50, 0, 48, 26));
            continue;
        }
        // Any button off the bar needs a visible more button and a menu action of the same name,
        // with the button's tooltip as text and the button's enabled state.
        QVERIFY2(more && onBar(more), qPrintable(b->objectName()));
        QAction *a = item(menuItems(), b);
        QVERIFY2(a, qPrintable(b->objectName()));
        QCOMPARE(a->text(), b->toolTip());
        QCOMPARE(a->isEnabled(), b->isEnabled());
    }
    QVERIFY(shown > 0);
    // The more button shows exactly when at least one button is off the bar.
    QCOMPARE(more && more->isVisibleTo(w.form.get()), shown < bar.size());
    // Connect is still disabled, whether it sits on the bar or in the menu.
    QVERIFY(!w->ConnectBtn->isEnabled());

    // Close Mail, from the menu where the bar has no room for it.
    QCOMPARE(!onBar(w->CloseNewMailBtn), closeFromMenu);
    if (closeFromMenu) {
        QAction *close = item(menuItems(), w->CloseNewMailBtn);
        QVERIFY(close && close->isEnabled());
        close->trigger();
    } else {
        QTest::mouseClick(w->CloseNewMailBtn, Qt::LeftButton);
    }
    // Either way Close Mail closes the panel at once, before the QUIT.
    QCOMPARE(w->NewMailPanel->height(), 85);
    QTRY_VERIFY_WITH_TIMEOUT(w.closed(), 5000);
    QVERIFY(w->ConnectBtn->isEnabled());
    // After logout Connect is enabled again, and where it has no room on the bar its menu item
    // follows it.
    if (w->ConnectBtn->isHidden()) {
        QAction *check = item(menuItems(), w->ConnectBtn);
        QVERIFY(check && check->isEnabled());
    }
}

// A mail of a hundred thousand lines comes into the viewer whole.
void TestMailCheck::readBigMail()
{
    // 100000 body lines, after three header lines and the blank line.
    const int lines = 100000;
    QByteArray big = "From: big@example.com\r\nSubject: Big\r\nDate: Wed\r\n\r\n";
    for (int i = 0; i < lines; ++i)
        big += "Body line " + QByteArray::number(i) + " of the long mail\r\n";
    DovecotServer dovecot;
    dovecot.addMessage(big);
    QVERIFY2(dovecot.start("joe", "secret"), qPrintable(dovecot.errorText()));
    Window w(ListSetup{});
    w.setPort(dovecot.portText());
    w->CheckMail1->trigger();
    QCOMPARE(int(w->NewMails.size()), 1);

    w.open(1);
    QCOMPARE(w.status(), QStringLiteral("Status: Displaying message 1..."));
    const TRichEditLines &viewer = w->MessageRE->Lines();
    // More than lines + 4, because the separator and the header copy follow the body in the Inbox
    // file.
    QVERIFY(viewer.Count() > lines + 4);
    QCOMPARE(viewer[0], QStringLiteral("From: big@example.com"));
    QCOMPARE(viewer[4], QStringLiteral("Body line 0 of the long mail"));
    // The last body line sits at index 4 + lines - 1, so no line is dropped or split on the way
    // into the viewer.
    QCOMPARE(viewer[4 + lines - 1], QStringLiteral("Body line %1 of the long mail").arg(lines - 1));
    // Loading the message does not count as an edit in the viewer.
    QVERIFY(!w->MessageRE->Modified());
    for (QToolButton *b : {w->ReplyBtn, w->ForwardBtn, w->SaveMailBtn, w->PrintMailBtn})
        QVERIFY(b->isEnabled());
}

void TestMailCheck::deleteAfterReading()
{
    DovecotServer dovecot;
    for (const QByteArray &m : {PlainMessage, MultiPartMessage, EightBitMessage})
        dovecot.addMessage(m);
    QVERIFY2(dovecot.start("joe", "secret"), qPrintable(dovecot.errorText()));
    ListSetup setup;
    // Option "8" makes each opening of a mail queue its server number.
    setup.options = "8";
    Window w(setup);
    w.setPort(dovecot.portText());
    w->CheckMail1->trigger();
    QCOMPARE(int(w->NewMails.size()), 3);

    // Only what was shown is queued; a message opened twice is queued twice.
    w.open(1);
    w.open(3);
    w.open(3);
    // A second opening adds the number again; duplicates are not merged.
    QCOMPARE(w->DeleteQueue, QByteArray("1:3:3:"));
    QVERIFY(!w->DeletesQueued);

    // An Inbox file that is gone shows the error and queues nothing.
    QVERIFY(QFile::remove(w.inboxFile(2)));
    // The answer is pushed before the action, because the error box asks for it during open.
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    w.open(2);
    // The failed open names the file that is missing.
    QCOMPARE(Dialogs::script().texts().last(),
             QStringLiteral("Cannot open file ") + w.inboxFile(2));
    QVERIFY(w->MessageRE->Text().isEmpty());
    // The failed open leaves the queue as it was.
    QCOMPARE(w->DeleteQueue, QByteArray("1:3:3:"));

    w->CloseNewMailBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.closed(), 5000);
    // Only the message never shown stays. Message 3 sent twice still removes just message 3.
    QCOMPARE(dovecot.messages(), QList<QByteArray>{MultiPartMessage});
}

void TestMailCheck::emptyMailboxLogsOut()
{
    DovecotServer dovecot;
    // A mailbox with no messages.
    QVERIFY2(dovecot.start("joe", "secret"), qPrintable(dovecot.errorText()));
    Window w(ListSetup{});
    w.setPort(dovecot.portText());
    // Cleared so that the first cue recorded is the one this check plays.
    Sound::clearRequests();
    w->CheckMail1->trigger();
    // With nothing to fetch the check starts its own logout and leaves the panel closed and the
    // grid disabled.
    QCOMPARE(w.status(), QStringLiteral("Status: No mail on host 127.0.0.1. Logging out of server..."));
    QVERIFY(w->NewMailPanel->height() == 85);
    QVERIFY(w->QuitTimer1->isActive());
    QVERIFY(!w->NewMailSG->isEnabled());
    // The grid keeps only the heading row and one empty row.
    QCOMPARE(w->NewMailSG->rowCount(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(w.closed(), 5000);
    QCOMPARE(w.status(), QStringLiteral("Status:"));
    QStringList cues;
    for (const Sound::Request &r : Sound::requests())
        cues << r.name;
    // The expected cue name is compared as text; only the first request is checked.
    QCOMPARE(cues.first(), QStringLiteral("wivo103.wvo"));
}

// The Inbox file's name takes its date and its time from one reading of the clock, also
// when the reading after it is on the next day.
void TestMailCheck::inboxNameFromOneReading()
{
    DovecotServer dovecot;
    dovecot.addMessage(PlainMessage);
    QVERIFY2(dovecot.start("joe", "secret"), qPrintable(dovecot.errorText()));
    Window w(ListSetup{});
    w.setPort(dovecot.portText());
    // Two clock readings one second apart that fall on different days.
    const QDateTime before(QDate(2026, 12, 15), QTime(23, 59, 59));
    const QDateTime after(QDate(2026, 12, 16), QTime(0, 0, 0));
    int readings = 0;
    DateTimeText::clearNowTexts();
    // Even readings (0, 2, ...) return before and odd ones return after. A name taking its date
    // from reading 0 and its time from reading 1 would pair the earlier day with midnight, which
    // matches neither expected name.
    DateTimeText::setClock([&] { return readings++ % 2 ? after : before; });
    // Test macros return from the function on failure, so the guard puts the default clock back on
    // every path.
    const auto restore = qScopeGuard([] { DateTimeText::setClock({}); });
    w->CheckMail1->trigger();
    QCOMPARE(int(w->NewMails.size()), 1);
    QVERIFY(readings > 0);
    QStringList names;
    // The two names a single reading can give, one for each candidate time.
    for (const QDateTime &t : {before, after})
        names << w.inbox(QString::fromLatin1(Inbox::fileName(
                     DateTimeText::shortDate(t.date()), DateTimeText::longTime(t.time()), 1)));
    QVERIFY2(names.contains(w->NewMails[0]->FileName), qPrintable(w->NewMails[0]->FileName));
    // The record's name is also the file that was actually written.
    QVERIFY(QFile::exists(w->NewMails[0]->FileName));
}

void TestMailCheck::noPopServer()
{
    ListSetup setup;
    // An empty server name is refused before any connection is made.
    setup.popServer.clear();
    Window w(setup);
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    w->CheckMail1->trigger();
    QCOMPARE(Dialogs::script().texts(),
             QStringList{QStringLiteral("You must specify a POP server to retrieve mail from.")});
    // A single warning dialog is shown.
    QCOMPARE(Dialogs::script().records().first().icon, Dialogs::Icon::Warning);
    // The window leads the user to the list panel's POP tab, where the server is entered.
    QVERIFY(w->NewMLPanel->isVisible());
    QCOMPARE(w->PageControl1->currentWidget(), w->POPTS);
    QCOMPARE(w->Pop3Client1->ProtocolState(), pop3Disconnected);
    QVERIFY(!w->QuitTimer1->isActive());
}

// The reason of a failed log-in stays on the status line after the QUIT that follows it,
// until the status timer clears it as it clears every status.
void TestMailCheck::wrongPassword()
{
    DovecotServer dovecot;
    dovecot.addMessage(PlainMessage);
    QVERIFY2(dovecot.start("joe", "secret"), qPrintable(dovecot.errorText()));
    ListSetup setup;
    setup.password = "wrong";
    Window w(setup);
    w.setPort(dovecot.portText());
    // Waits for the logout to finish, then checks that the reason is still on the line. It
    // shortens the 10000 interval to 10 to see the status clear, then sets it back so the next
    // part starts from the same interval.
    const auto reasonStaysUntilTheStatusTimer = [&w](const QString &reason) {
        QTRY_VERIFY_WITH_TIMEOUT(w.closed(), 5000);
        QCOMPARE(w.status(), reason);
        QVERIFY(w->ClearStatusTimer1->isActive());
        QCOMPARE(w->ClearStatusTimer1->interval(), 10000);
        w->ClearStatusTimer1->setInterval(10);
        QTRY_COMPARE(w.status(), QStringLiteral("Status:"));
        w->ClearStatusTimer1->setInterval(10000);
    };
    w->CheckMail1->trigger();
    const QString refused =
        QStringLiteral("Status: Username or password is not valid. Please correct and try again.");
    // The refusal is shown before the QUIT timer has run.
    QCOMPARE(w.status(), refused);
    QVERIFY(w->QuitTimer1->isActive());
    QVERIFY(w->NewMails.empty());
    reasonStaysUntilTheStatusTimer(refused);
    // A failed log-in deletes nothing.
    QCOMPARE(dovecot.messages().size(), 1);

    // No server at all: the Connect reset.
    QTcpServer probe;
    // Listening and closing yields a local port with nothing behind it, so the connect attempt
    // fails.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const QByteArray deadPort = QByteArray::number(probe.serverPort());
    probe.close();
    w.setPort(deadPort);
    // Bounds the wait for the connect to fail.
    w->Pop3Client1->setTimeOut(3);
    w->CheckMail1->trigger();
    const QString unreachable =
        QStringLiteral("Status: Connect failed - -ERR Can't connect to host '127.0.0.1'");
    QCOMPARE(w.status(), unreachable);
    QVERIFY(w->QuitTimer1->isActive());
    // The failed connect never opens the panel; QUIT is still run to reset the client.
    QVERIFY(w->NewMailPanel->height() == 85);
    reasonStaysUntilTheStatusTimer(unreachable);
}

void TestMailCheck::droppedMidMessage()
{
    // The script drops the connection inside message 2's body, just after its "partial" line.
    ScriptedServer server({"S: +OK ready", "C: USER joe", "S: +OK", "C: PASS secret", "S: +OK",
                           "C: STAT", "S: +OK 2 300", "C: RETR 1", "S: +OK", "S: From: a@b.org",
                           "S: Subject: one", "S: ", "S: body one", "S: .", "C: RETR 2", "S: +OK",
                           "S: From: c@d.org", "S: Subject: two", "S: ", "S: partial",
                           "X: close"});
    ListSetup setup;
    setup.options = "8";
    Window w(setup);
    w.setPort(server.portText());
    w->CheckMail1->trigger();
    QVERIFY2(server.waitForDone(5000), qPrintable(server.failureText()));

    // A partly retrieved mailbox uses the "Retrieved x of y" form.
    QCOMPARE(w.status(), QStringLiteral("Status: Retrieved 1 of 2 messages."));
    // The cut message still gets a record and a row, marked not whole.
    QCOMPARE(int(w->NewMails.size()), 2);
    QVERIFY(w->NewMails[0]->Whole);
    QVERIFY(!w->NewMails[1]->Whole);
    QCOMPARE(w.cell(1, 2), QStringLiteral("two"));
    // What arrived is kept.
    QCOMPARE(readFile(w.inboxFile(2)),
             crlfText({"From: c@d.org", "Subject: two", "", "partial", "", "", Underscores,
                   "From: c@d.org", "Subject: two", ""}));
    // The drop left the client disconnected.
    QCOMPARE(w->Pop3Client1->ProtocolState(), pop3Disconnected);

    // A message that did not come whole is never queued by reading it.
    w.open(2);
    QVERIFY(w->DeleteQueue.isEmpty());
    w.open(1);
    QCOMPARE(w->DeleteQueue, QByteArray("1:"));

    // Its session has ended: nothing goes out, and no new connection is made for it.
    w->CloseNewMailBtn->click();
    // With the session gone, Close Mail reports the loss at once and sends no DELE.
    QCOMPARE(w.status(), QStringLiteral("Status: Connection lost - no messages deleted."));
    QTRY_VERIFY_WITH_TIMEOUT(w.closed(), 5000);
    // The QUIT after it leaves the loss on the line.
    QCOMPARE(w.status(), QStringLiteral("Status: Connection lost - no messages deleted."));
    QVERIFY(w->ClearStatusTimer1->isActive());
    QVERIFY2(server.failures().isEmpty(), qPrintable(server.failureText()));
}

// The reply to RETR 1 comes after its time ran out: that session ends, and the rest of the
// mail comes in a new one, each message with its own lines.
void TestMailCheck::lateRetrReply()
{
    // Both scripted sessions start with the same greeting and log-in.
    const QStringList login{"S: +OK ready", "C: USER joe", "S: +OK", "C: PASS secret", "S: +OK"};
    // The RETR 1 reply waits 1500 while the client's timeout is 1, so it arrives after the client
    // has given up.
    ScriptedServer first(login + QStringList{"C: STAT", "S: +OK 3 120", "C: RETR 1", "W: 1500",
                                             "S: +OK 39 octets", "S: From: one@b.org",
                                             "S: Subject: ONE", "S: ", "S: body of message ONE",
                                             "S: ."});
    // The new session goes straight to RETR 2, with no STAT. It ends with a DELE 2 and a QUIT,
    // which the test's own deletion and Close Mail send.
    ScriptedServer second(login + QStringList{"C: RETR 2", "S: +OK", "S: From: two@b.org",
                                              "S: Subject: two", "S: ", "S: body two", "S: .",
                                              "C: RETR 3", "S: +OK", "S: From: three@b.org",
                                              "S: Subject: three", "S: ", "S: body three",
                                              "S: .", "C: DELE 2", "S: +OK", "C: QUIT",
                                              "S: +OK bye"});
    // Connections for the pop3 service go first to first and then to second, so no port is set.
    const ServiceRoute route("pop3", {&first, &second});
    Window w(ListSetup{});
    w->Pop3Client1->setTimeOut(1);
    w->CheckMail1->trigger();
    // The second argument is passed to both waits; the session with the late reply must have run
    // its whole script.
    QVERIFY2(first.waitForDone(5000, true), qPrintable(first.failureText()));
    QVERIFY2(first.failures().isEmpty(), qPrintable(first.failureText()));

    // Message 1 was lost with the first session, so two of three came.
    QCOMPARE(w.status(), QStringLiteral("Status: Retrieved 2 of 3 messages."));
    QCOMPARE(route.connections(), 2);
    QCOMPARE(w->Pop3Client1->ProtocolState(), pop3Transaction);
    QCOMPARE(int(w->NewMails.size()), 2);
    QCOMPARE(w->NewMailSG->rowCount(), 3);
    QVERIFY(w->NewMailSG->isEnabled());
    // The records hold server numbers 2 and 3, each whole, in grid rows 1 and 2.
    for (int i = 0; i < 2; ++i) {
        const TNewMailRec &mail = *w->NewMails[std::size_t(i)];
        QCOMPARE(mail.MsgNumber, i + 2);
        QVERIFY(mail.Whole);
        QCOMPARE(mail.FileName, w.inboxFile(i + 2));
        QCOMPARE(w.cell(1, i + 1), i == 0 ? QStringLiteral("two") : QStringLiteral("three"));
    }
    // The late message gets no Inbox file.
    QVERIFY(!QFile::exists(w.inboxFile(1)));
    QCOMPARE(readFile(w.inboxFile(2)),
             crlfText({"From: two@b.org", "Subject: two", "", "body two", "", "", Underscores,
                       "From: two@b.org", "Subject: two", ""}));
    // The late reply's bytes did not leak into a later message's file.
    QVERIFY(!readFile(w.inboxFile(3)).contains("ONE"));

    // The second session is the open one: a deletion goes out in it.
    w.select(1);
    w->DeleteMailBtn->click();
    w->CloseNewMailBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.closed(), 5000);
    QVERIFY2(second.waitForDone(5000, true), qPrintable(second.failureText()));
    QVERIFY2(second.failures().isEmpty(), qPrintable(second.failureText()));
    // The deletion and the QUIT used the open second session; no third connection was made.
    QCOMPARE(route.connections(), 2);
}

void TestMailCheck::secondCheckAndCloseWait()
{
    // The greeting comes 600 after the connection, long enough for the timer below to fire while
    // the check waits.
    ScriptedServer server({"W: 600", "S: +OK ready", "C: USER joe", "S: +OK", "C: PASS secret",
                           "S: +OK", "C: STAT", "S: +OK 0 0", "C: QUIT", "S: +OK bye"});
    Window w(ListSetup{});
    w.setPort(server.portText());
    QSignalSpy closedSpy(w.form.get(), &TMainForm::formClosed);

    // While the greeting is awaited: a second check is refused, a close waits.
    bool refused = false;
    bool closeRefused = false;
    // The check is still running inside trigger when this fires at 150, so the second trigger and
    // close() meet a busy window.
    QTimer::singleShot(150, w.form.get(), [&] {
        QVERIFY(w->mailBusy());
        w->CheckMail1->trigger();
        // Refused means the window stays busy and the first check is still waiting at its Connect
        // step.
        refused = w->mailBusy() && w->Pop3Step == Pop3Steps::Step::Connect;
        // close() returning false means the close was held back, not dropped.
        closeRefused = !w->close();
    });
    w->CheckMail1->trigger();
    QVERIFY(refused);
    QVERIFY(closeRefused);
    QCOMPARE(closedSpy.count(), 0);
    // An empty mailbox: the check starts the logout by itself.
    QCOMPARE(w.status(), QStringLiteral("Status: No mail on host 127.0.0.1. Logging out of server..."));

    // The close comes once the check has ended, and quits the session.
    QTRY_COMPARE_WITH_TIMEOUT(closedSpy.count(), 1, 5000);
    QVERIFY2(server.waitForDone(5000), qPrintable(server.failureText()));
    QVERIFY2(server.failures().isEmpty(), qPrintable(server.failureText()));
}

void TestMailCheck::inboxThatCannotBeWritten()
{
    DovecotServer dovecot;
    dovecot.addMessage(PlainMessage);
    dovecot.addMessage(MultiPartMessage);
    QVERIFY2(dovecot.start("joe", "secret"), qPrintable(dovecot.errorText()));
    Window w(ListSetup{});
    w.setPort(dovecot.portText());
    // A file where the Inbox folder should be.
    QVERIFY(QDir(w.inbox(QString())).removeRecursively());
    {
        QFile blocker(w.path(QStringLiteral("Inbox")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    // One OK is enough, because the check stops at the first failure.
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    w->CheckMail1->trigger();

    // The error ends the check; no row stands without its record.
    QCOMPARE(Dialogs::script().texts().size(), 1);
    QVERIFY2(Dialogs::script().texts().first().startsWith(QStringLiteral("Cannot create file ")),
             qPrintable(Dialogs::script().texts().first()));
    // Neither the record nor its row is kept for the failed message, and the grid has only the
    // heading and one empty row.
    QVERIFY(w->NewMails.empty());
    QCOMPARE(w->NewMailSG->rowCount(), 2);
    QCOMPARE(w.cell(0, 1), QString());
    // The session stays open and the window is not busy, so the user can still close it.
    QCOMPARE(w->Pop3Client1->ProtocolState(), pop3Transaction);
    QVERIFY(!w->mailBusy());

    // The session can still be closed, and nothing was deleted.
    w->CloseNewMailBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.closed(), 5000);
    // Nothing was queued, so the server keeps both messages.
    QCOMPARE(dovecot.messages().size(), 2);
}

void TestMailCheck::refusedQuitStillCleansUp()
{
    // The server accepts the DELE and refuses the QUIT.
    ScriptedServer server({"S: +OK ready", "C: USER joe", "S: +OK", "C: PASS secret", "S: +OK",
                           "C: STAT", "S: +OK 1 40", "C: RETR 1", "S: +OK", "S: Subject: s",
                           "S: Date: d", "S: ", "S: b", "S: .", "C: DELE 1", "S: +OK",
                           "C: QUIT", "S: -ERR cannot"});
    Window w(ListSetup{});
    w.setPort(server.portText());
    w->CheckMail1->trigger();
    QCOMPARE(int(w->NewMails.size()), 1);
    w.select(1);
    // Deleting the only mail empties the grid, which runs Close Mail by itself, so no button click
    // follows.
    w->DeleteMailBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.closed(), 5000);
    QVERIFY2(server.waitForDone(5000), qPrintable(server.failureText()));
    // The client is closed after a refused QUIT, and so is the window's mail.
    QVERIFY(w->NewMails.empty());
    QCOMPARE(w->NewMailSG->rowCount(), 2);
    // The refusal is reported, because the marked deletion did not happen.
    QCOMPARE(w.status(), QStringLiteral("Status: Logout refused - no messages deleted."));
    QVERIFY(w->ConnectBtn->isEnabled());
}

void TestMailCheck::purgeInbox()
{
    Window w(ListSetup{});
    // Two visible files, one hidden file and a subfolder.
    for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral(".hidden")}) {
        QFile f(w.inbox(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(w.inbox(QString())).mkdir(QStringLiteral("sub")));

    // A "No" answer purges nothing.
    Dialogs::script().pushAnswer(Dialogs::Result::No);
    w->PurgeInbox1->trigger();
    // Hidden files are counted too, so 3 shows that all three are still there.
    QCOMPARE(QDir(w.inbox(QString())).entryList(QDir::Files | QDir::Hidden).size(), 3);

    Dialogs::script().pushAnswer(Dialogs::Result::Yes);
    w->PurgeInbox1->trigger();
    QCOMPARE(Dialogs::script().records().last().text,
             QStringLiteral("Are you sure you want to purge the Inbox?"));
    QCOMPARE(Dialogs::script().records().last().icon, Dialogs::Icon::Question);
    // Only the two visible files are removed; the subfolder and the hidden file stay.
    QCOMPARE(w.status(), QStringLiteral("Status: Removed 2 files from the Inbox."));
    QVERIFY(QFileInfo(w.inbox(QStringLiteral("sub"))).isDir());
    QVERIFY(QFile::exists(w.inbox(QStringLiteral(".hidden"))));

    Dialogs::script().pushAnswer(Dialogs::Result::Yes);
    w->PurgeInbox1->trigger();
    // A purge of an already empty Inbox reports zero, not an error.
    QCOMPARE(w.status(), QStringLiteral("Status: Removed 0 files from the Inbox."));
}

void TestMailCheck::saveMail()
{
    DovecotServer dovecot;
    // A subject with a colon, a slash, a control byte, angle brackets and a question mark.
    dovecot.addMessage("From: s@example.com\r\nSubject: Re: a/b\x01 <c>?\r\n\r\nSaved \xe9.\r\n");
    QVERIFY2(dovecot.start("joe", "secret"), qPrintable(dovecot.errorText()));
    Window w(ListSetup{});
    w.setPort(dovecot.portText());
    w->CheckMail1->trigger();
    w.open(1);
    const QString target = w.path(QStringLiteral("saved.txt"));
    Dialogs::script().pushFile(target);
    w->SaveMailBtn->click();
    QCOMPARE(Dialogs::script().records().last().kind, Dialogs::Kind::SaveFile);
    // The proposed name drops each of those characters: "Re: a/b", the control byte, "<c>?" become
    // "Re ab c".
    QCOMPARE(Dialogs::script().records().last().file.fileName, QStringLiteral("Re ab c"));
    // The saved file is the Inbox file byte for byte, 8-bit body included.
    QCOMPARE(readFile(target), readFile(w.inboxFile(1)));
    QVERIFY(readFile(target).contains("Saved \xe9."));
}

// Save mail proposes the subject as the name; the save dialog makes a ".txt" of it as Windows
// does, a subject's full stop and dots before a blank being no extension.
void TestMailCheck::saveMailNamedFromTheSubject()
{
    // Each row is the subject, the name the dialog is offered, and the name written to disk.
    const struct
    {
        QByteArray subject;
        QString proposed;
        QString written;
    } rows[] = {
        {"Welcome aboard.", "Welcome aboard.", "Welcome aboard.txt"},
        {"Re: v1.2 released", "Re v1.2 released", "Re v1.2 released.txt"},
        {"Meeting moved to 3 p.m. tomorrow", "Meeting moved to 3 p.m. tomorrow",
         "Meeting moved to 3 p.m. tomorrow.txt"},
    };
    DovecotServer dovecot;
    for (const auto &r : rows)
        dovecot.addMessage("From: s@example.com\r\nSubject: " + r.subject + "\r\n\r\nBody.\r\n");
    QVERIFY2(dovecot.start("joe", "secret"), qPrintable(dovecot.errorText()));
    Window w(ListSetup{});
    w.setPort(dovecot.portText());
    w->CheckMail1->trigger();
    QCOMPARE(int(w->NewMails.size()), 3);
    const QString scripted = w.path(QStringLiteral("scripted"));
    // Target of the scripted dialog; the real dialog writes into the current folder instead.
    QVERIFY(QDir().mkdir(scripted));
    // The real dialog opens in the current folder, as the Windows one does.
    const QString cwd = QDir::currentPath();
    // The guard restores the old folder on every return, including failing comparisons.
    QVERIFY(QDir::setCurrent(w.folder()));
    const auto back = qScopeGuard([&] { QDir::setCurrent(cwd); });

    for (int i = 0; i < 3; ++i) {
        const auto &r = rows[i];
        w.open(i + 1);
        // The scripted dialog answers with the proposed name in the scripted folder.
        Dialogs::script().pushFile(scripted + QLatin1Char('/') + r.proposed);
        w->SaveMailBtn->click();
        QCOMPARE(Dialogs::script().records().last().file.fileName, r.proposed);
        // The name written to disk has ".txt" added as in the row, and the content is the Inbox
        // file.
        QCOMPARE(readFile(scripted + QLatin1Char('/') + r.written), readFile(w.inboxFile(i + 1)));

        QString shown;
        {
            // Real dialogs are used only while this object lives.
            const RealDialogs realDialogs;
            QTimer poll;
            // When the real dialog shows, its name field is read, and it is accepted through the
            // event loop so the click can return.
            whenFileDialogShows(poll, [&](QFileDialog *dialog) {
                shown = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            });
            w->SaveMailBtn->click();
        }
        // The real dialog is offered the same name as the scripted one.
        QCOMPARE(shown, r.proposed);
        QCOMPARE(readFile(w.path(r.written)), readFile(w.inboxFile(i + 1)));
    }
    // The scripted folder holds exactly the three written files, sorted by name.
    QCOMPARE(QDir(scripted).entryList(QDir::Files, QDir::Name),
             (QStringList{"Meeting moved to 3 p.m. tomorrow.txt", "Re v1.2 released.txt",
                          "Welcome aboard.txt"}));
}

// What the Inbox keeps of a long line, the reader, Save mail and Forward have whole too.
void TestMailCheck::longLinesStayWhole()
{
    // A 300-byte Subject line: nine bytes of "Subject: " and 291 of the letter.
    const QByteArray subject = "Subject: " + QByteArray(291, 's');
    DovecotServer dovecot;
    dovecot.addMessage("From: long@example.com\r\n" + subject + "\r\n\r\n" + HtmlLine + "\r\n"
                       + QByteArray(254, 'D') + ".\r\nend\r\n");
    QVERIFY2(dovecot.start("joe", "secret"), qPrintable(dovecot.errorText()));
    Window w(ListSetup{});
    w.setPort(dovecot.portText());
    w->CheckMail1->trigger();
    QCOMPARE(int(w->NewMails.size()), 1);
    // The grid shows all 291 characters of the subject.
    QCOMPARE(w.cell(1, 1), QString(291, QLatin1Char('s')));
    // The record's Subject is cut to 255 bytes.
    QCOMPARE(w->NewMails[0]->Subject, QByteArray(255, 's'));
    // The Inbox file keeps the header and both long lines unbroken.
    const QByteArray inbox = crlfText({"From: long@example.com", subject, "", HtmlLine,
                                       QByteArray(254, 'D') + ".", "end", "", "", Underscores,
                                       "From: long@example.com", subject, ""});
    QCOMPARE(readFile(w.inboxFile(1)), inbox);

    w.open(1);
    // The viewer must show these lines in this order, each whole.
    const QStringList shown{QStringLiteral("From: long@example.com"), QString::fromLatin1(subject),
                            QString(), QString::fromLatin1(HtmlLine),
                            QString(254, QLatin1Char('D')) + QLatin1Char('.'), QStringLiteral("end")};
    for (int i = 0; i < int(shown.size()); ++i)
        QCOMPARE(w->MessageRE->Lines()[i], shown[i]);

    const QString target = w.path(QStringLiteral("saved.txt"));
    Dialogs::script().pushFile(target);
    w->SaveMailBtn->click();
    // Save mail writes the Inbox file as it is.
    QCOMPARE(readFile(target), inbox);

    w->ForwardBtn->click();
    // Forward keeps the full subject, not the record's 255 bytes.
    QCOMPARE(w->SubjectEDT->text(), QStringLiteral("Fwd: ") + QString(291, QLatin1Char('s')));
    // The forwarded text starts at the letter's fourth line.
    for (int i = 0; i < int(shown.size()); ++i)
        QCOMPARE(w->LetterRE->Lines()[i + 3], shown[i]);
}

void TestMailCheck::maintenanceRemovesRequests()
{
    // The requests differ only in the case of the subject.
    const QByteArray request1 = "From: Ann Lee <ann@example.com>\r\nSubject: UNSUBSCRIBE\r\n\r\nx\r\n";
    const QByteArray keep = "From: a@b.com\r\nSubject: hello\r\n\r\nx\r\n";
    const QByteArray request2 = "From: <a@b.com>\r\nSubject: unsubscribe\r\n\r\nx\r\n";
    // A request whose From header is a lone "<", with no address to match.
    const QByteArray hostile = "From: <\r\nSubject: unsubscribe\r\n\r\nx\r\n";
    DovecotServer dovecot;
    for (const QByteArray &m : {request1, keep, request2, hostile})
        dovecot.addMessage(m);
    QVERIFY2(dovecot.start("joe", "secret"), qPrintable(dovecot.errorText()));

    ListSetup setup;
    // "57" runs Maintain on its own after the check.
    setup.options = "57";
    setup.subjectKey = "unsubscribe";
    setup.entries = {{"A", "a@b.com"}, {"Ann", "ann@example.com"}, {"Bob", "bob@example.com"},
                     {"Xa", "xa@b.com"}};
    Window w(setup);
    w.setPort(dovecot.portText());
    QCOMPARE(w->MailList->count(), 4);
    w->CheckMail1->trigger();

    // Three mails are deleted, including the one whose sender matches no entry, but only two
    // addresses leave the list.
    QCOMPARE(w.status(), QStringLiteral(
        "Status: Maintain deleted 2 addresses from list, and 3 mail messages from server."));
    QCOMPARE(w->MaintAddresses, 2);
    QCOMPARE(w->MaintMails, 3);
    QCOMPARE(int(w->NewMails.size()), 1);
    QCOMPARE(w.cell(1, 1), QStringLiteral("hello"));
    QCOMPARE(w->MailList->count(), 2);
    // Entries are shown as name, two blanks and the address in angle brackets. Bob and Xa stay.
    QCOMPARE(w->MailList->item(0)->text(), QStringLiteral("Bob  <bob@example.com>"));
    QCOMPARE(w->MailList->item(1)->text(), QStringLiteral("Xa  <xa@b.com>"));
    // The day's log lists the removed entries in the order of the messages: Ann's request was
    // message 1.
    QCOMPARE(readFile(w.path(QStringLiteral("News/Maintenance_12-14-26.txt"))),
             QByteArray("Ann  <ann@example.com>\r\nA  <a@b.com>\r\n"));
    // Auto Save wrote the list file.
    RecordList saved;
    // Auto Save wrote the shortened list to disk.
    QVERIFY(loadEntries(w.listFile(), saved).ok);
    QCOMPARE(int(saved.size()), 2);

    // The DELEs went out with the run; QUIT makes them take effect.
    QVERIFY(w->DeleteQueue.isEmpty());
    w->CloseNewMailBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.closed(), 5000);
    // QUIT removed every message except the kept one.
    QCOMPARE(dovecot.messages(), QList<QByteArray>{keep});

    // A second run on the day's log extends it; with nothing left it reports the zero text.
    w->MaintainMailList();
    QCOMPARE(w.status(), QStringLiteral(
        "Status: Maintain deleted 0 addresses from list, and 0 mail messages from server."));
}

void TestMailCheck::maintenanceWorksOnTheCheckedList()
{
    DovecotServer dovecot;
    dovecot.addMessage("From: a@b.com\r\nTo: leave@list\r\n\r\nx\r\n");
    QVERIFY2(dovecot.start("joe", "secret"), qPrintable(dovecot.errorText()));
    ListSetup setup;
    // "6" matches on the To header and does not run Maintain after the check.
    setup.options = "6";
    setup.toKey = "leave@list";
    setup.entries = {{"A", "a@b.com"}};
    Window w(setup);
    w.setPort(dovecot.portText());
    w->CheckMail1->trigger();
    QCOMPARE(int(w->NewMails.size()), 1);

    // No list selected: nothing happens.
    w->ListsLB->setCurrentRow(-1);
    w->MaintainBtn->click();
    QCOMPARE(int(w->NewMails.size()), 1);
    QVERIFY(!QFile::exists(w.path(QStringLiteral("News/Maintenance_12-14-26.txt"))));

    w->ListsLB->setCurrentRow(0);
    // The only mail is a request, so the grid empties and the run starts Close Mail itself.
    w->MaintainBtn->click();
    // The only mail was a request: the grid emptied and Close Mail ran inside the run.
    QCOMPARE(w.status(), QStringLiteral(
        "Status: Maintain deleted 1 addresses from list, and 1 mail messages from server."));
    // The list loses its only entry.
    QCOMPARE(w->MailList->count(), 0);
    QVERIFY(w->QuitTimer1->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(w.closed(), 5000);
    QVERIFY(dovecot.messages().isEmpty());
}

void TestMailCheck::maintenanceAfterTheServerWentAway_data()
{
    // Whether a non-request mail stays in the grid, which keeps the session from being closed by
    // the run.
    QTest::addColumn<bool>("otherMail");
    QTest::newRow("only requests") << false;
    QTest::newRow("one other mail") << true;
}

// The requests' senders leave the list, but nothing is deleted on a server that is gone, and
// the status says so.
void TestMailCheck::maintenanceAfterTheServerWentAway()
{
    QFETCH(bool, otherMail);
    const QByteArray request1 = "From: a@b.com\r\nSubject: unsubscribe\r\n\r\nx\r\n";
    const QByteArray request2 = "From: ann@example.com\r\nSubject: UNSUBSCRIBE\r\n\r\nx\r\n";
    const QByteArray keep = "From: bob@example.com\r\nSubject: hello\r\n\r\nx\r\n";
    DovecotServer dovecot;
    dovecot.addMessage(request1);
    dovecot.addMessage(request2);
    if (otherMail)
        dovecot.addMessage(keep);
    QVERIFY2(dovecot.start("joe", "secret"), qPrintable(dovecot.errorText()));
    ListSetup setup;
    // "7" waits for the Maintain button.
    setup.options = "7";
    setup.subjectKey = "unsubscribe";
    setup.entries = {{"A", "a@b.com"}, {"Ann", "ann@example.com"}, {"Bob", "bob@example.com"}};
    Window w(setup);
    w.setPort(dovecot.portText());
    w->CheckMail1->trigger();
    QCOMPARE(int(w->NewMails.size()), otherMail ? 3 : 2);

    // The server goes away between the check and the run.
    dovecot.stop();
    w->MaintainBtn->click();

    // The addresses still leave the list, and the loss comes first in the status.
    QCOMPARE(w.status(), QStringLiteral("Status: Connection lost - no messages deleted. "
                                        "Maintain deleted 2 addresses from list."));
    QCOMPARE(w->MaintAddresses, 2);
    QCOMPARE(w->MailList->count(), 1);
    // The request rows are removed even though no DELE could be sent.
    QCOMPARE(int(w->NewMails.size()), otherMail ? 1 : 0);
    QVERIFY(w->DeleteQueue.isEmpty());
    // With the grid empty the run started Close Mail, and its logout keeps the combined status.
    if (!otherMail) {
        QVERIFY(w->QuitTimer1->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(w.closed(), 5000);
        QCOMPARE(w.status(), QStringLiteral("Status: Connection lost - no messages deleted. "
                                            "Maintain deleted 2 addresses from list."));
    }
    // Nothing was deleted on the server.
    QCOMPARE(dovecot.messages().size(), otherMail ? 3 : 2);
}

// The server closes the connection instead of answering a DELE: what it took before is no
// deletion either, since the session ends without its update.
void TestMailCheck::maintenanceWhenTheServerDropsADele()
{
    // DELE 1 is answered and the connection closes at DELE 2, so no QUIT is ever sent.
    ScriptedServer server({"S: +OK ready", "C: USER joe", "S: +OK", "C: PASS secret", "S: +OK",
                           "C: STAT", "S: +OK 2 80", "C: RETR 1", "S: +OK",
                           "S: From: a@b.com", "S: Subject: go", "S: ", "S: x", "S: .",
                           "C: RETR 2", "S: +OK", "S: From: c@d.org", "S: Subject: go", "S: ",
                           "S: y", "S: .", "C: DELE 1", "S: +OK", "C: DELE 2", "X: close"});
    ListSetup setup;
    setup.options = "7";
    setup.subjectKey = "go";
    setup.entries = {{"A", "a@b.com"}, {"C", "c@d.org"}};
    Window w(setup);
    w.setPort(server.portText());
    w->CheckMail1->trigger();
    QCOMPARE(int(w->NewMails.size()), 2);
    w->MaintainBtn->click();
    QVERIFY2(server.waitForDone(5000), qPrintable(server.failureText()));
    // The accepted DELE 1 is reported as lost as well, because the session ended without QUIT.
    QCOMPARE(w.status(), QStringLiteral("Status: Connection lost - no messages deleted. "
                                        "Maintain deleted 2 addresses from list."));
    // Both senders leave the list anyway.
    QCOMPARE(w->MailList->count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(w.closed(), 5000);
    QVERIFY2(server.failures().isEmpty(), qPrintable(server.failureText()));
}

void TestMailCheck::maintenanceAfterACheckThatReconnected_data()
{
    // Row 2's status counts three requests, of which only message 3, fetched in the second
    // session, can be deleted.
    QTest::addColumn<bool>("cutMailIsRequest"); // then the run empties the grid
    QTest::addColumn<QString>("status");
    QTest::newRow("other mail stays")
        << false
        << "Status: Connection lost - 1 of 2 messages deleted. Maintain deleted 2 addresses from list.";
    QTest::newRow("only requests")
        << true
        << "Status: Connection lost - 1 of 3 messages deleted. Maintain deleted 3 addresses from list.";
}

// The check loses its connection inside message 2 and logs in again for message 3. The
// requests of the first session cannot be deleted any more (their numbers may name other mail
// now); the one of the second goes out as DELE there, its QUIT removes it, and the status says
// what the server kept and how many entries left the list.
void TestMailCheck::maintenanceAfterACheckThatReconnected()
{
    QFETCH(bool, cutMailIsRequest);
    QFETCH(QString, status);
    const QByteArray request1 = "From: a@b.com\r\nSubject: unsubscribe\r\n\r\nx\r\n";
    // A body of 2000 bytes, so the cut below falls inside the message.
    const QByteArray cut = "From: bob@example.com\r\nSubject: "
                           + QByteArray(cutMailIsRequest ? "unsubscribe" : "hello")
                           + "\r\n\r\n" + QByteArray(2000, 'b') + "\r\n";
    const QByteArray request3 = "From: ann@example.com\r\nSubject: UNSUBSCRIBE\r\n\r\ny\r\n";
    DovecotServer dovecot;
    for (const QByteArray &m : {request1, cut, request3})
        dovecot.addMessage(m);
    QVERIFY2(dovecot.start("joe", "secret"), qPrintable(dovecot.errorText()));
    // The reply to RETR 2 breaks off after its first line and the message's header.
    CuttingProxy proxy(dovecot.port(), "RETR 2", 100);
    QVERIFY(proxy.port() != 0);

    ListSetup setup;
    setup.options = "57";
    setup.subjectKey = "unsubscribe";
    setup.entries = {{"A", "a@b.com"}, {"Ann", "ann@example.com"}, {"Bob", "bob@example.com"}};
    Window w(setup);
    w.setPort(proxy.portText());
    w->CheckMail1->trigger();

    QVERIFY(proxy.cut());
    // The cut and one reconnect make two connections.
    QCOMPARE(proxy.connections(), 2);
    QCOMPARE(w.status(), status);
    // The cut mail's sender is counted when the cut mail is itself a request.
    QCOMPARE(w->MaintAddresses, cutMailIsRequest ? 3 : 2);
    QCOMPARE(w->MailList->count(), cutMailIsRequest ? 0 : 1);
    // The one deletable request went out as DELE in the second session.
    QVERIFY(w->DeleteQueue.isEmpty());
    if (!cutMailIsRequest) {
        QCOMPARE(int(w->NewMails.size()), 1);
        // A non-request mail is left, so the user closes the session.
        w->CloseNewMailBtn->click();
    }
    QTRY_VERIFY_WITH_TIMEOUT(w.closed(), 5000);
    // The loss that Close Mail found inside the run stays; the user's own Close Mail after a
    // run that lost nothing more logs out plainly.
    QCOMPARE(w.status(), cutMailIsRequest ? status : QStringLiteral("Status:"));
    // Only message 3, the request from the second session, was removed.
    QCOMPARE(dovecot.messages(), (QList<QByteArray>{request1, cut}));
}

// The server takes the DELE but goes away without answering QUIT: nothing was deleted, and the
// status says so once the QUIT has failed.
void TestMailCheck::deletionsLostWithAnUnansweredQuit()
{
    // The server takes DELE 1 and closes without answering QUIT.
    ScriptedServer server({"S: +OK ready", "C: USER joe", "S: +OK", "C: PASS secret", "S: +OK",
                           "C: STAT", "S: +OK 2 80", "C: RETR 1", "S: +OK",
                           "S: From: a@b.com", "S: Subject: go", "S: ", "S: x", "S: .",
                           "C: RETR 2", "S: +OK", "S: From: c@d.org", "S: Subject: stay",
                           "S: ", "S: y", "S: .", "C: DELE 1", "S: +OK", "C: QUIT",
                           "X: close"});
    ListSetup setup;
    setup.options = "57";
    setup.subjectKey = "go";
    setup.entries = {{"A", "a@b.com"}, {"C", "c@d.org"}};
    Window w(setup);
    w.setPort(server.portText());
    w->CheckMail1->trigger();
    // The run reports its deletion before the QUIT.
    QCOMPARE(w.status(), QStringLiteral(
        "Status: Maintain deleted 1 addresses from list, and 1 mail messages from server."));
    w->CloseNewMailBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.closed(), 5000);
    QVERIFY2(server.waitForDone(5000), qPrintable(server.failureText()));
    // Once the QUIT fails, the status changes to say nothing was deleted.
    QCOMPARE(w.status(), QStringLiteral("Status: Connection lost - no messages deleted."));
    QVERIFY2(server.failures().isEmpty(), qPrintable(server.failureText()));
}

void TestMailCheck::deletionsLostWithARefusedQuit_data()
{
    // The columns describe the list options, the second mail's subject, the work done after the
    // check, whether Close Mail is clicked, the DELEs the server answers, its QUIT reply, the
    // status to check before Close Mail, the entries left and the final status.
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<QByteArray>("secondSubject"); // the first's is "go", the key
    QTest::addColumn<QString>("work"); // "maintain", "delete" (row 1) or "" after the check
    QTest::addColumn<bool>("closeMail"); // Close Mail is clicked then
    QTest::addColumn<QList<int>>("deles"); // each answered +OK
    QTest::addColumn<QByteArray>("quitReply");
    QTest::addColumn<QString>("workStatus"); // before Close Mail; empty: not looked at
    QTest::addColumn<int>("entriesLeft");
    QTest::addColumn<QString>("status");
    // The final status in every row whose marked deletions are refused.
    const QString refused = QStringLiteral("Status: Logout refused - no messages deleted.");
    // "57" maintains during the check; only message 1 is a request.
    QTest::newRow("automatic maintenance, then Close Mail")
        << QByteArray("57") << QByteArray("stay") << QString() << true << QList<int>{1}
        << QByteArray("-ERR cannot")
        << "Status: Maintain deleted 1 addresses from list, and 1 mail messages from server."
        << 1 << refused;
    // The run deletes the last mail, which runs Close Mail inside it.
    QTest::newRow("Maintain empties the grid")
        << QByteArray("7") << QByteArray("go") << QStringLiteral("maintain") << false
        << QList<int>{1, 2} << QByteArray("-ERR cannot")
        << "Status: Maintain deleted 2 addresses from list, and 2 mail messages from server."
        << 0 << refused;
    // No options: the user deletes row 1 and then closes.
    QTest::newRow("Delete mail, then Close Mail")
        << QByteArray() << QByteArray("stay") << QStringLiteral("delete") << true
        << QList<int>{1} << QByteArray("-ERR cannot") << QString() << 2 << refused;
    // Option "8": opening row 1 queues it, and the QUIT refusal takes a different text.
    QTest::newRow("read with delete after reading, then Close Mail")
        << QByteArray("8") << QByteArray("stay") << QStringLiteral("read") << true
        << QList<int>{1} << QByteArray("-ERR no") << QString() << 2 << refused;
    // Nothing was marked, so a refusal loses nothing and says nothing.
    QTest::newRow("nothing to delete")
        << QByteArray() << QByteArray("stay") << QString() << true << QList<int>{}
        << QByteArray("-ERR cannot") << QString() << 2 << QStringLiteral("Status:");
    // An accepted QUIT means the deletion happened, so the status is plain.
    QTest::newRow("QUIT accepted")
        << QByteArray() << QByteArray("stay") << QStringLiteral("delete") << true
        << QList<int>{1} << QByteArray("+OK bye") << QString() << 2 << QStringLiteral("Status:");
}

// The server marks the DELEs but refuses the QUIT that would remove them: nothing was deleted,
// and once the QUIT is through the status says so, however the deletions were queued.
void TestMailCheck::deletionsLostWithARefusedQuit()
{
    QFETCH(QByteArray, options);
    QFETCH(QByteArray, secondSubject);
    QFETCH(QString, work);
    QFETCH(bool, closeMail);
    QFETCH(QList<int>, deles);
    QFETCH(QByteArray, quitReply);
    QFETCH(QString, workStatus);

    // The common start: log-in, STAT for two messages, and both retrievals.
    QStringList script{"S: +OK ready", "C: USER joe", "S: +OK", "C: PASS secret", "S: +OK",
                       "C: STAT", "S: +OK 2 80", "C: RETR 1", "S: +OK", "S: From: a@b.com",
                       "S: Subject: go", "S: Date: d1", "S: ", "S: x", "S: .", "C: RETR 2",
                       "S: +OK", "S: From: c@d.org",
                       "S: Subject: " + QString::fromLatin1(secondSubject), "S: Date: d2",
                       "S: ", "S: y", "S: ."};
    // One DELE for each listed number, each accepted.
    for (int n : std::as_const(deles))
        script << QStringLiteral("C: DELE %1").arg(n) << QStringLiteral("S: +OK");
    // The QUIT reply comes from the row.
    script << QStringLiteral("C: QUIT") << "S: " + QString::fromLatin1(quitReply);
    ScriptedServer server(script);

    ListSetup setup;
    setup.options = options;
    setup.subjectKey = "go";
    setup.entries = {{"A", "a@b.com"}, {"C", "c@d.org"}};
    Window w(setup);
    w.setPort(server.portText());
    w->CheckMail1->trigger();
    // The work is chosen by the row; an empty string does nothing after the check.
    if (work == QLatin1String("maintain")) {
        QCOMPARE(int(w->NewMails.size()), 2);
        w->MaintainBtn->click();
    } else if (work == QLatin1String("delete")) {
        w.select(1);
        w->DeleteMailBtn->click();
    } else if (work == QLatin1String("read")) {
        w.open(1);
        QCOMPARE(w->DeleteQueue, QByteArray("1:"));
    }
    // Only the rows that fill this column check the status before Close Mail.
    if (!workStatus.isEmpty())
        QCOMPARE(w.status(), workStatus);
    // Skipped in the row where the Maintain run already closed the session.
    if (closeMail) {
        QVERIFY(w->CloseNewMailBtn->isEnabled());
        w->CloseNewMailBtn->click();
    }
    QTRY_VERIFY_WITH_TIMEOUT(w.closed(), 5000);
    // The server must have received exactly the DELEs and the QUIT the row lists.
    QVERIFY2(server.waitForDone(5000), qPrintable(server.failureText()));
    QVERIFY2(server.failures().isEmpty(), qPrintable(server.failureText()));
    // Compared with the row's "status" column.
    QTEST(w.status(), "status");
    // The entries a run removed stay removed, and the window's mail is gone either way.
    QTEST(w->MailList->count(), "entriesLeft");
    QVERIFY(w->NewMails.empty());
    // Whatever the final text, it is on the status timer.
    QVERIFY(w->ClearStatusTimer1->isActive());
}

// Creates the application object the widgets need and runs every slot in declaration order.
QTEST_MAIN(TestMailCheck)
#include "tst_mailcheck.moc"
