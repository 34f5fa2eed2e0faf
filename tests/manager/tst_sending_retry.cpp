#include <utility>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "mailclients/smtpcli.h"
#include "manager/core/listfile.h"
#include "manager/mainform.h"
#include "platform/dialogs.h"
#include "platform/gauge.h"
#include "platform/labeleffect.h"
#include "platform/lineedit.h"
#include "platform/richedit.h"
#include "platform/supertimer.h"
#include "platform/wait.h"
#include "tests/support/manager/managerwindow.h"
#include "tests/support/manager/sendingfixture.h"
#include "tests/support/scriptedserver.h"
#include "tests/support/smtpsink.h"
#include "tests/support/testfiles.h"

// After a send that reached some recipients, the Send To panel holds those left, and a
// further Send reaches each of them once: the list the panel shows is the one sent to,
// nothing left is thrown away unasked, a cancel counts a delivery it came in the middle of,
// a member is done only when all of its addresses are, and a refusal for now is left on
// the panel for the retry.

namespace {

using Members = std::vector<std::pair<QByteArray, QByteArray>>; // name, address field

const Members ClubMembers{{"Ann", "ann@x.test"}, {"Bob", "bob@x.test"}, {"Cid", "cid@x.test"}};

// "Big" (row 0) and "Other" (row 1): their own sender, To header, server, framing files and
// sent-copy option. Other's server is an address nothing listens on.
ManagerSetup twoLists(const Members &bigMembers = ClubMembers,
                      const QByteArray &bigOptions = "1234", const QByteArray &otherOptions = "123")
{
    ManagerSetup setup = SendingFixture::sendingSetup();
    ManagerSetup::List big;
    big.file = QStringLiteral("Big/Big.qpl");
    big.header.Name.setText("Big");
    big.header.Address.setText("big@x.test");
    big.header.ToAddress.setText("big-readers@x.test");
    big.header.SmtpServer.setText("127.0.0.1");
    big.header.Options.setText(bigOptions);
    big.entries = bigMembers;
    ManagerSetup::List other;
    other.file = QStringLiteral("Other/Other.qpl");
    other.header.Name.setText("Other");
    other.header.Address.setText("other@x.test");
    other.header.ToAddress.setText("other-readers@x.test");
    other.header.SmtpServer.setText("127.0.0.2");
    other.header.Options.setText(otherOptions);
    other.entries = {{"Oz", "oz@x.test"}, {"Pia", "pia@x.test"}};
    setup.lists = {big, other};
    setup.selectList = 0;
    Settings::GeneralProperties &g = setup.settings.general;
    g.UserEmail = "me@x.test";
    g.UserSmtp = "127.0.0.1";
    g.UserIncludeHeader = true;
    setup.inFolder = [](ManagerSetup &s, const TestProgram &program) {
        const auto file = [&](const QByteArray &name, const QByteArray &text) {
            const QString path = program.path(QString::fromLatin1(name));
            if (!writeFile(path, text))
                QTest::qFail("cannot write a framing file", __FILE__, __LINE__);
            return path.toUtf8();
        };
        s.settings.general.UserHeaderFile = file("gheader.txt", "General header\r\n");
        for (TListRecord *h : {&s.lists[0].header, &s.lists[1].header}) {
            const QByteArray name = h->Name.text();
            h->HeaderFile.setText(file(name + "header.txt", name + " header\r\n"));
            h->SigFile.setText(file(name + "sig.txt", "-- \r\n" + name + " sig\r\n"));
            h->FooterFile.setText(file(name + "footer.txt", name + " footer\r\n"));
        }
        for (const char *folder : {"Big/Sent Mail", "Other/Sent Mail", "User/Sent Mail"})
            QVERIFY(QDir(program.folder()).mkpath(QString::fromLatin1(folder)));
    };
    return setup;
}

QStringList quitAndClose()
{
    return {QStringLiteral("C: QUIT"), QStringLiteral("S: 221 bye"), QStringLiteral("X: close")};
}

// MAIL FROM and one RCPT TO per recipient with the reply given ("250 ok" when none).
QStringList envelope(const QString &from, const QList<std::pair<QString, QString>> &rcpts)
{
    QStringList s{"C: MAIL FROM:<" + from + ">", QStringLiteral("S: 250 ok")};
    for (const auto &[address, reply] : rcpts)
        s << "C: RCPT TO:<" + address + ">"
          << "S: " + (reply.isEmpty() ? "250 ok" : reply);
    return s;
}

// DATA, the message, then the reply to its end mark.
QStringList message(const QStringList &endReply = {QStringLiteral("S: 250 2.0.0 Ok: queued")})
{
    return QStringList{QStringLiteral("C: DATA"), QStringLiteral("S: 354 go ahead"),
                       QStringLiteral("D:")} +
           endReply;
}

const QString Limit = QStringLiteral("452 4.5.3 Error: too many recipients");

} // namespace

class TestSendingRetry : public QObject, public SendingFixture
{
    Q_OBJECT

private:
    // The Send To panel on its list page, every member checked.
    void openListPage()
    {
        m_window->openSendPanel(form()->SendListTS);
        QTest::mouseClick(form()->CheckAllBtn, Qt::LeftButton);
    }

    // The panel on its address page with the user's options and these addresses.
    void openAddressPage(const QString &typed)
    {
        TMainForm *f = form();
        m_window->openSendPanel(f->AddressTS);
        QTest::mouseClick(f->UseUserOptionsCB, Qt::LeftButton);
        f->sendToMemo()->setPlainText(typed);
    }

    // A click on the list's row in the main window's list box, as the user gives it.
    void clickMainList(int row, const QString &shown)
    {
        QListWidget *lb = form()->ListsLB;
        QTest::mouseClick(lb->viewport(), Qt::LeftButton, {},
                          lb->visualItemRect(lb->item(row)).center());
        QTRY_COMPARE(form()->ListNameLBL->text(), shown);
    }

    QStringList sentCopies(const char *folder) const
    {
        return QDir(m_window->path(QString::fromLatin1(folder))).entryList(QDir::Files);
    }

private slots:
    void initTestCase() { startSink(); }
    void cleanupTestCase() { stopSink(); }
    void init() { beginTest(); }
    void cleanup()
    {
        endTest();
        closeWindow();
    }

    void sendTakesThePanelsList_data();
    void sendTakesThePanelsList();
    void forgettingLeftRecipientsAsks_data();
    void forgettingLeftRecipientsAsks();
    void panelKeepsLeftRecipients_data();
    void panelKeepsLeftRecipients();
    void closeDuringSendAsksOnceEnded_data();
    void closeDuringSendAsksOnceEnded();
    void cancelAwaitingEndMarkReply_data();
    void cancelAwaitingEndMarkReply();
    void memberDoneWithAllItsAddresses_data();
    void memberDoneWithAllItsAddresses();
    void listsRefuseInputDuringSend();
    void listChangedUnderLeftRecipients_data();
    void listChangedUnderLeftRecipients();
    void furtherSendsCountTheWholeList();
    void refusedForNowLeftToSendAgain_data();
    void refusedForNowLeftToSendAgain();
};

// A list-mode send takes sender, To header, server, framing and sent copy from the list the
// panel shows, whichever list the main window shows meanwhile.
void TestSendingRetry::sendTakesThePanelsList_data()
{
    QTest::addColumn<QByteArray>("bigOptions");
    QTest::addColumn<QByteArray>("otherOptions");
    QTest::addColumn<bool>("copyKept"); // in Big's folder
    QTest::newRow("Big keeps sent copies") << QByteArray("1234") << QByteArray("123") << true;
    QTest::newRow("Other keeps sent copies") << QByteArray("123") << QByteArray("1234") << false;
}

void TestSendingRetry::sendTakesThePanelsList()
{
    QFETCH(QByteArray, bigOptions);
    QFETCH(QByteArray, otherOptions);
    QFETCH(bool, copyKept);
    open(twoLists(ClubMembers, bigOptions, otherOptions));
    TMainForm *f = form();
    m_window->openSendPanel(f->SendListTS);
    QCOMPARE(f->ListsCB->currentText(), QStringLiteral("Big"));
    f->sendToCL()->item(0)->setCheckState(Qt::Checked);
    f->sendToCL()->item(2)->setCheckState(Qt::Checked);

    clickMainList(1, QStringLiteral("Other - 2 addresses"));
    QCOMPARE(f->ListsCB->currentText(), QStringLiteral("Big"));
    QCOMPARE(panelLines(),
             (QStringList{QStringLiteral("Ann  <ann@x.test>"), QStringLiteral("Bob  <bob@x.test>"),
                          QStringLiteral("Cid  <cid@x.test>")}));
    QCOMPARE(ticks(), QStringLiteral("x-x"));

    f->SmtpClient1->setPort(m_sink->portText());
    QTest::mouseClick(f->SendToBtn, Qt::LeftButton);
    QVERIFY(m_sink->waitForMessages(1));
    const SmtpSinkMessage m = m_sink->messages().at(0);
    QCOMPARE(m.mailFrom, QByteArray("big@x.test"));
    QCOMPARE(m.rcptTo, (QByteArrayList{"ann@x.test", "cid@x.test"}));
    QCOMPARE(m.header("From"), QByteArray("big@x.test"));
    QCOMPARE(m.header("To"), QByteArray("big-readers@x.test"));
    QCOMPARE(m.bodyLines(), (QByteArrayList{"Big header", "", "Hello", "", "-- ", "Big sig", "",
                                            "Big footer", ""}));
    QCOMPARE(m_window->status(), QStringLiteral("Status: Mail was successfully sent."));
    QCOMPARE(sentCopies("Big/Sent Mail"), copyKept ? QStringList{"News.txt"} : QStringList());
    QCOMPARE(sentCopies("Other/Sent Mail"), QStringList());
    QCOMPARE(sentCopies("User/Sent Mail"), QStringList());
    if (copyKept)
        QVERIFY(readFile(m_window->path("Big/Sent Mail/News.txt"))
                    .contains("\r\nFrom: big@x.test\r\nTo: ann@x.test,cid@x.test,\r\n"));
    QTRY_VERIFY(!f->SendMailPanel->isVisible());
    QCOMPARE(f->ListNameLBL->text(), QStringLiteral("Other - 2 addresses"));
}

namespace {

enum class Action {
    CancelButton,
    CancelSend,
    AnotherList,       // by a key on the closed box
    AnotherListPicked, // from the box's open list, by the keyboard
    CloseWindow,
    CheckAll,
    OtherPage,
};
enum class Page { List, Address };

} // namespace

Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Page)

// After a partial send the panel holds the recipients left: the panel's Cancel, Cancel Send,
// another list in the panel, closing the window, Check All and a send from the other page
// each ask first, naming the count. No keeps everything as it was, so that Send again
// reaches only those left; Yes, and any of them after a send that reached nobody, does what
// it does without a partial send. Cid, refused for good, is not left.
void TestSendingRetry::forgettingLeftRecipientsAsks_data()
{
    QTest::addColumn<Page>("page");
    QTest::addColumn<bool>("partial"); // the send reached some, else nobody
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("question"); // empty: none is asked
    QTest::addColumn<bool>("yes");

    const QString note = QStringLiteral("The mail was sent to 1 of 3 recipients. ");
    const QString closePanel = note + "Close the panel and forget which recipients are left?";
    const QString anotherList = note + "Show another list and forget which recipients are left?";
    const QString closeWindow = note + "Close Quillpost and forget which recipients are left?";
    const QString checkAll =
        note + "Toggle the checked addresses and forget which recipients are left?";
    const struct
    {
        const char *name;
        Action action;
        QString question;
    } actions[] = {{"Cancel", Action::CancelButton, closePanel},
                   {"Cancel Send", Action::CancelSend, closePanel},
                   {"another list", Action::AnotherList, anotherList},
                   {"another list picked", Action::AnotherListPicked, anotherList},
                   {"close", Action::CloseWindow, closeWindow},
                   {"Check All", Action::CheckAll, checkAll},
                   {"send from the other page", Action::OtherPage, QString()}};
    for (const auto &a : actions) {
        for (const Page page : {Page::List, Page::Address}) {
            const char *pageName = page == Page::List ? "list page" : "address page";
            // Another list and Check All leave the typed field alone: nothing to ask.
            const bool asks = !(page == Page::Address && a.action != Action::CancelButton
                                && a.action != Action::CancelSend && a.action != Action::CloseWindow
                                && a.action != Action::OtherPage);
            QString question = a.question;
            if (a.action == Action::OtherPage)
                question = note
                           + (page == Page::List ? "Send to the typed addresses and forget which "
                                                   "recipients are left?"
                                                 : "Send to the checked addresses and forget "
                                                   "which recipients are left?");
            if (asks) {
                QTest::addRow("%s, %s, No", pageName, a.name)
                    << page << true << a.action << question << false;
                QTest::addRow("%s, %s, Yes", pageName, a.name)
                    << page << true << a.action << question << true;
            } else {
                QTest::addRow("%s, %s", pageName, a.name)
                    << page << true << a.action << QString() << false;
            }
        }
        QTest::addRow("nobody reached, %s", a.name)
            << Page::List << false << a.action << QString() << true;
    }
}

void TestSendingRetry::forgettingLeftRecipientsAsks()
{
    QFETCH(Page, page);
    QFETCH(bool, partial);
    QFETCH(Action, action);
    QFETCH(QString, question);
    QFETCH(bool, yes);
    open(twoLists());
    TMainForm *f = form();
    const QString from =
        page == Page::List ? QStringLiteral("big@x.test") : QStringLiteral("me@x.test");
    if (page == Page::List)
        openListPage();
    else
        openAddressPage(QStringLiteral("ann@x.test, bob@x.test, cid@x.test"));

    // The first transaction reaches Ann; the second is refused at Cid.
    const QString unknown = QStringLiteral("550 5.1.1 <%1>: User unknown");
    ScriptedServer server(
        partial
            ? ManagerWindow::smtpGreeting() + envelope(from, {{"ann@x.test", ""}, {"bob@x.test", Limit}}) + message() +
                  envelope(from, {{"bob@x.test", ""}, {"cid@x.test", unknown.arg("cid@x.test")}}) +
                  quitAndClose()
            : ManagerWindow::smtpGreeting() + envelope(from, {{"ann@x.test", unknown.arg("ann@x.test")}}) +
                  quitAndClose());
    send(server);
    const QString status = partial ? "Status: The mail was sent to 1 of 3 recipients. Error - " +
                                         unknown.arg("cid@x.test").mid(4) + " (see MailDialog.txt)."
                                   : "Status: Error - " + unknown.arg("ann@x.test").mid(4);
    QCOMPARE(m_window->status(), status);
    QVERIFY(f->SendMailPanel->isVisible());
    const QString typed = f->sendToMemo()->toPlainText();
    const QString left = partial ? QStringLiteral("-x-") : QStringLiteral("xxx");
    if (page == Page::List)
        QCOMPARE(ticks(), left);
    else
        QCOMPARE(typed, QStringLiteral("bob@x.test"));

    // What a send from the other page goes to: a typed address, or Oz's tick on Other.
    const bool otherPageIsList = page == Page::Address;
    if (action == Action::OtherPage) {
        if (otherPageIsList) {
            f->PageControl3->setCurrentWidget(f->SendListTS);
        } else {
            f->sendToMemo()->setPlainText(QStringLiteral("eve@x.test"));
            f->PageControl3->setCurrentWidget(f->AddressTS);
        }
    }
    if (!question.isEmpty())
        Dialogs::script().pushAnswer(yes ? Dialogs::Result::Yes : Dialogs::Result::No);
    m_sink->clear();
    f->SmtpClient1->setPort(m_sink->portText());
    switch (action) {
    case Action::CancelButton:
        QTest::mouseClick(f->CancelSendToBtn, Qt::LeftButton);
        break;
    case Action::CancelSend:
        f->CancelSend1->trigger();
        break;
    case Action::AnotherList:
        f->PageControl3->setCurrentWidget(f->SendListTS);
        f->ListsCB->setFocus();
        QTest::keyClick(f->ListsCB, Qt::Key_Down);
        break;
    case Action::AnotherListPicked: {
        f->PageControl3->setCurrentWidget(f->SendListTS);
        f->ListsCB->showPopup();
        QAbstractItemView *view = f->ListsCB->view();
        QTRY_VERIFY(view->isVisible());
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_VERIFY(!view->isVisible());
        break;
    }
    case Action::CloseWindow:
        f->close();
        break;
    case Action::CheckAll:
        f->PageControl3->setCurrentWidget(f->SendListTS);
        QTest::mouseClick(f->CheckAllBtn, Qt::LeftButton);
        break;
    case Action::OtherPage:
        if (otherPageIsList)
            f->sendToCL()->item(1)->setCheckState(Qt::Checked);
        QTest::mouseClick(f->SendToBtn, Qt::LeftButton);
        break;
    }
    QCOMPARE(Dialogs::script().texts(), question.isEmpty() ? QStringList() : QStringList{question});
    if (!question.isEmpty()) {
        QCOMPARE(Dialogs::script().records().at(0).icon, Dialogs::Icon::Question);
        // Enter alone keeps them.
        QCOMPARE(Dialogs::script().records().at(0).enterAnswer, Dialogs::Result::No);
    }

    if (!question.isEmpty() && !yes) {
        // Nothing changed: Send again reaches those left, each once.
        QCOMPARE(m_sink->messageCount(), 0);
        QVERIFY(f->isVisible());
        QVERIFY(f->SendMailPanel->isVisible());
        QCOMPARE(m_window->status(), status);
        QCOMPARE(f->ListsCB->currentText(), QStringLiteral("Big"));
        QCOMPARE(f->ListNameLBL->text(), QStringLiteral("Big - 3 addresses"));
        if (action == Action::OtherPage && otherPageIsList)
            f->sendToCL()->item(1)->setCheckState(Qt::Unchecked);
        QCOMPARE(f->sendToMemo()->toPlainText(),
                 action == Action::OtherPage && !otherPageIsList ? QStringLiteral("eve@x.test")
                                                                 : typed);
        QCOMPARE(ticks(), page == Page::List ? left : QStringLiteral("---"));
        f->PageControl3->setCurrentWidget(page == Page::List ? f->SendListTS : f->AddressTS);
        sendAgain({"bob@x.test"}, from.toLatin1());
        return;
    }
    const bool anotherList = action == Action::AnotherList || action == Action::AnotherListPicked;
    if (question.isEmpty() && page == Page::Address && (anotherList || action == Action::CheckAll)) {
        // The typed field stays as it was, and so does the question on closing the panel.
        QCOMPARE(f->ListsCB->currentText(),
                 anotherList ? QStringLiteral("Other") : QStringLiteral("Big"));
        QCOMPARE(ticks(), action == Action::CheckAll ? QStringLiteral("xxx") : QStringLiteral("--"));
        QCOMPARE(f->sendToMemo()->toPlainText(), typed);
        QVERIFY(f->recipientsLeftOnPanel());
        f->PageControl3->setCurrentWidget(f->AddressTS);
        sendAgain({"bob@x.test"}, from.toLatin1());
        return;
    }
    switch (action) {
    case Action::CancelButton:
    case Action::CancelSend:
        QVERIFY(!f->SendMailPanel->isVisible());
        QVERIFY(!f->CancelSend1->isEnabled());
        QVERIFY(f->sendToMemo()->toPlainText().isEmpty());
        QCOMPARE(f->sendToCL()->count(), 0);
        QCOMPARE(m_window->status(),
                 action == Action::CancelSend ? QStringLiteral("Status: Send canceled.") : status);
        QVERIFY(f->ClearStatusTimer1->isActive());
        break;
    case Action::AnotherList:
    case Action::AnotherListPicked:
        // Other's members, none checked; back on Big, none checked either, and no question.
        QVERIFY(f->SendMailPanel->isVisible());
        QCOMPARE(f->ListsCB->currentText(), QStringLiteral("Other"));
        QCOMPARE(f->ListNameLBL->text(), QStringLiteral("Other - 2 addresses"));
        QCOMPARE(panelLines(), (QStringList{QStringLiteral("Oz  <oz@x.test>"),
                                            QStringLiteral("Pia  <pia@x.test>")}));
        QCOMPARE(ticks(), QStringLiteral("--"));
        QTest::keyClick(f->ListsCB, Qt::Key_Up);
        QCOMPARE(f->ListsCB->currentText(), QStringLiteral("Big"));
        QCOMPARE(f->ListNameLBL->text(), QStringLiteral("Big - 3 addresses"));
        QCOMPARE(ticks(), QStringLiteral("---"));
        QCOMPARE(Dialogs::script().records().size(), question.isEmpty() ? 0 : 1);
        break;
    case Action::CloseWindow:
        QVERIFY(!f->isVisible());
        break;
    case Action::CheckAll:
        // Every tick turned, and nothing asks any more.
        QCOMPARE(ticks(), partial ? QStringLiteral("x-x") : QStringLiteral("---"));
        QVERIFY(!f->recipientsLeftOnPanel());
        QTest::mouseClick(f->CheckAllBtn, Qt::LeftButton);
        QCOMPARE(Dialogs::script().records().size(), question.isEmpty() ? 0 : 1);
        break;
    case Action::OtherPage:
        // The other page's send, and nothing left to ask about.
        QVERIFY(m_sink->waitForMessages(1));
        QCOMPARE(m_sink->messages().at(0).rcptTo,
                 otherPageIsList ? QByteArrayList{"bob@x.test"} : QByteArrayList{"eve@x.test"});
        QCOMPARE(m_window->status(), QStringLiteral("Status: Mail was successfully sent."));
        QTRY_VERIFY(!f->SendMailPanel->isVisible());
        QVERIFY(!f->recipientsLeftOnPanel());
        break;
    }
}

// Choosing again the list the panel shows, or opening the panel again, keeps those left on
// it, whichever list the main window shows.
void TestSendingRetry::panelKeepsLeftRecipients_data()
{
    QTest::addColumn<bool>("reopen");     // the Send To button, else the list chosen again
    QTest::addColumn<bool>("otherShown"); // the main window shows Other meanwhile
    QTest::newRow("same list chosen again") << false << false;
    QTest::newRow("panel opened again") << true << false;
    QTest::newRow("panel opened again, Other shown") << true << true;
}

void TestSendingRetry::panelKeepsLeftRecipients()
{
    QFETCH(bool, reopen);
    QFETCH(bool, otherShown);
    open(twoLists());
    TMainForm *f = form();
    openListPage();
    ScriptedServer server(
        ManagerWindow::smtpGreeting() + envelope("big@x.test", {{"ann@x.test", ""}, {"bob@x.test", Limit}}) +
        message() + envelope("big@x.test", {{"bob@x.test", "421 4.7.0 fake closing"}}) +
        quitAndClose());
    send(server);
    QCOMPARE(ticks(), QStringLiteral("-xx"));
    if (otherShown)
        clickMainList(1, QStringLiteral("Other - 2 addresses"));

    if (reopen) {
        QVERIFY(f->SendMailToBtn->isEnabled());
        QTest::mouseClick(f->SendMailToBtn, Qt::LeftButton);
    } else {
        // Picked from the box's list, as the user does it.
        f->ListsCB->showPopup();
        QAbstractItemView *view = f->ListsCB->view();
        QTRY_VERIFY(view->isVisible());
        QCOMPARE(view->currentIndex().row(), 0);
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_VERIFY(!view->isVisible());
    }
    QCOMPARE(Dialogs::script().records().size(), 0);
    QVERIFY(f->SendMailPanel->isVisible());
    QCOMPARE(f->ListsCB->currentText(), QStringLiteral("Big"));
    QCOMPARE(panelLines(),
             (QStringList{QStringLiteral("Ann  <ann@x.test>"), QStringLiteral("Bob  <bob@x.test>"),
                          QStringLiteral("Cid  <cid@x.test>")}));
    QCOMPARE(ticks(), QStringLiteral("-xx"));
    QVERIFY(f->recipientsLeftOnPanel());
    sendAgain({"bob@x.test", "cid@x.test"}, "big@x.test");
}

// Closing the window while a send runs cancels it; once a delivery made it partial, the
// close asks before it forgets who is left.
void TestSendingRetry::closeDuringSendAsksOnceEnded_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("No") << false;
    QTest::newRow("Yes") << true;
}

void TestSendingRetry::closeDuringSendAsksOnceEnded()
{
    QFETCH(bool, yes);
    open(twoLists());
    TMainForm *f = form();
    openListPage();
    ScriptedServer server(
        ManagerWindow::smtpGreeting() + envelope("big@x.test", {{"ann@x.test", ""}, {"bob@x.test", Limit}}) +
        message() +
        QStringList{QStringLiteral("C: MAIL FROM:<big@x.test>"), QStringLiteral("S: 250 ok"),
                    QStringLiteral("C: RCPT TO:<bob@x.test>"), QStringLiteral("W: 300"),
                    QStringLiteral("S: 250 ok")} +
        quitAndClose());
    QSignalSpy closed(f, &TMainForm::formClosed);
    sendAndAct(
        server, [&] { return server.received().count("RCPT TO:<bob@x.test>") >= 2; },
        [&] {
            Dialogs::script().pushAnswer(yes ? Dialogs::Result::Yes : Dialogs::Result::No);
            f->close();
        });
    QCOMPARE(m_window->status(), QStringLiteral("Status: The mail was sent to 1 of 3 recipients. "
                                                "Send canceled (see MailDialog.txt)."));
    QTRY_COMPARE(Dialogs::script().records().size(), 1);
    QCOMPARE(Dialogs::script().texts(),
             QStringList{QStringLiteral("The mail was sent to 1 of 3 recipients. Close Quillpost "
                                        "and forget which recipients are left?")});
    if (yes) {
        QTRY_COMPARE(closed.size(), 1);
        QVERIFY(!f->isVisible());
        return;
    }
    QVERIFY(closed.isEmpty());
    QVERIFY(f->isVisible());
    QVERIFY(f->SendMailPanel->isVisible());
    QCOMPARE(ticks(), QStringLiteral("-xx"));
    sendAgain({"bob@x.test", "cid@x.test"}, "big@x.test");
}

// Cancel Send while the client awaits the reply to an end mark: that reply still delivers to
// its transaction's recipients, the cancel ends the send as a partial one with both logs,
// and the typed field keeps only those not reached.
void TestSendingRetry::cancelAwaitingEndMarkReply_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<int>("endMarks");        // sent before the cancel
    QTest::addColumn<QByteArray>("lineRead"); // and the last reply line read, when given
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QByteArrayList>("logEnd"); // the dialogue log's last exchange

    const QString from = QStringLiteral("me@x.test");
    const QStringList first = ManagerWindow::smtpGreeting() + envelope(from, {{"a@x.test", ""}, {"b@x.test", Limit}});
    const QStringList second =
        envelope(from, {{"b@x.test", ""}, {"c@x.test", ""}, {"d@x.test", Limit}});
    const QStringList late{QStringLiteral("W: 300"), QStringLiteral("S: 250 2.0.0 Ok: queued")};
    const auto ended = [](const QByteArrayList &reply) {
        return reply + QByteArrayList{"> QUIT", "< 221 bye", "", Finished};
    };
    QTest::newRow("second transaction's reply")
        << first + message() + second + message(late) + quitAndClose() << 2 << QByteArray()
        << QStringLiteral("Status: The mail was sent to 3 of 4 recipients. Send canceled (see "
                          "MailDialog.txt).")
        << QStringLiteral("d@x.test") << ended({"> .", "< 250 2.0.0 Ok: queued"});
    QTest::newRow("first transaction's reply")
        << first + message(late) + quitAndClose() << 1 << QByteArray()
        << QStringLiteral("Status: The mail was sent to 1 of 4 recipients. Send canceled (see "
                          "MailDialog.txt).")
        << QStringLiteral("b@x.test, c@x.test, d@x.test")
        << ended({"> .", "< 250 2.0.0 Ok: queued"});
    // The reply decides: the mail went to all, and the cancel does not say otherwise. The log
    // is saved as the success made it, before the QUIT.
    QTest::newRow("the reply delivers to the last of them")
        << ManagerWindow::smtpGreeting() +
               envelope(from,
                        {{"a@x.test", ""}, {"b@x.test", ""}, {"c@x.test", ""}, {"d@x.test", ""}}) +
               message(late) + quitAndClose()
        << 1 << QByteArray() << QStringLiteral("Status: Mail was successfully sent.")
        << QString() << QByteArrayList{"> .", "< 250 2.0.0 Ok: queued", "", Finished};
    QTest::newRow("between the lines of a two-line reply")
        << first + message() + second +
               message({QStringLiteral("S: 250-2.0.0 Ok"), QStringLiteral("W: 300"),
                        QStringLiteral("S: 250 T2 queued")}) +
               quitAndClose()
        << 2 << QByteArray("250-2.0.0 Ok")
        << QStringLiteral("Status: The mail was sent to 3 of 4 recipients. Send canceled (see "
                          "MailDialog.txt).")
        << QStringLiteral("d@x.test") << ended({"< 250-2.0.0 Ok", "< 250 T2 queued"});
}

void TestSendingRetry::cancelAwaitingEndMarkReply()
{
    QFETCH(QStringList, script);
    QFETCH(int, endMarks);
    QFETCH(QByteArray, lineRead);
    QFETCH(QString, status);
    QFETCH(QString, left);
    QFETCH(QByteArrayList, logEnd);
    open(twoLists());
    TMainForm *f = form();
    openAddressPage(QStringLiteral("a@x.test, b@x.test, c@x.test, d@x.test"));
    ScriptedServer server(script);
    sendAndAct(
        server,
        [&] {
            const QByteArray sent = server.received();
            return sent.count("\r\n.\r\n") >= endMarks && sent.endsWith("\r\n.\r\n")
                   && (lineRead.isEmpty() || f->SmtpClient1->LastResponse() == lineRead);
        },
        [&] { f->CancelSend1->trigger(); });

    QCOMPARE(m_window->status(), status);
    const QByteArrayList dialog = log("MailDialog.txt");
    QCOMPARE(dialog.mid(dialog.size() - logEnd.size()), logEnd);
    QCOMPARE(log("Timeout.txt").last(), Finished);
    if (left.isEmpty()) {
        // Nobody is left: the panel closes, as a success closes it.
        QTRY_VERIFY(!f->SendMailPanel->isVisible());
        QVERIFY(!f->CancelSend1->isEnabled());
        QVERIFY(!f->recipientsLeftOnPanel());
        return;
    }
    QVERIFY(f->SendMailPanel->isVisible());
    QCOMPARE(f->sendToMemo()->toPlainText(), left);
    QVERIFY(f->recipientsLeftOnPanel());
    QByteArrayList rest;
    for (const QString &address : left.split(QStringLiteral(", ")))
        rest << address.toLatin1();
    sendAgain(rest, "me@x.test");
}

// A member whose field names several addresses is done, and unticked, only once each of
// them was reached or refused for good; Send again goes only to the addresses left, and the
// members after it keep their ticks until theirs are done.
void TestSendingRetry::memberDoneWithAllItsAddresses_data()
{
    QTest::addColumn<QList<std::pair<QString, QString>>>("firstBatch");
    QTest::addColumn<QString>("stopsAt");  // the second transaction's first recipient
    QTest::addColumn<QString>("stopReply");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("ticks");
    QTest::addColumn<QByteArrayList>("rest"); // Send again

    using Batch = QList<std::pair<QString, QString>>;
    const QString closing = QStringLiteral("421 4.7.0 fake closing");
    const QString unknown = QStringLiteral("550 5.1.1 <%1>: User unknown");
    const QString count = QStringLiteral("Status: The mail was sent to %1 of 5 recipients. Error - %2 "
                                         "(see MailDialog.txt).");
    // Ann: ann and al; Bea unticked; Bob; Cid: cid and cy.
    QTest::newRow("stop inside a member's field")
        << Batch{{"ann@x.test", ""}, {"al@x.test", Limit}} << QStringLiteral("al@x.test")
        << closing << count.arg(1).arg(closing.mid(4)) << QStringLiteral("x-xx")
        << QByteArrayList{"al@x.test", "bob@x.test", "cid@x.test", "cy@x.test"};
    QTest::newRow("the rest of a member's field refused for good")
        << Batch{{"ann@x.test", ""}, {"al@x.test", Limit}} << QStringLiteral("al@x.test")
        << unknown.arg("al@x.test") << count.arg(1).arg(unknown.arg("al@x.test").mid(4))
        << QStringLiteral("--xx") << QByteArrayList{"bob@x.test", "cid@x.test", "cy@x.test"};
    QTest::newRow("stop after a member's last address")
        << Batch{{"ann@x.test", ""}, {"al@x.test", ""}, {"bob@x.test", Limit}}
        << QStringLiteral("bob@x.test") << closing << count.arg(2).arg(closing.mid(4))
        << QStringLiteral("--xx") << QByteArrayList{"bob@x.test", "cid@x.test", "cy@x.test"};
    QTest::newRow("stop inside the last member's field")
        << Batch{{"ann@x.test", ""},
                 {"al@x.test", ""},
                 {"bob@x.test", ""},
                 {"cid@x.test", ""},
                 {"cy@x.test", Limit}}
        << QStringLiteral("cy@x.test") << closing << count.arg(4).arg(closing.mid(4))
        << QStringLiteral("---x") << QByteArrayList{"cy@x.test"};
}

void TestSendingRetry::memberDoneWithAllItsAddresses()
{
    using Batch = QList<std::pair<QString, QString>>;
    QFETCH(Batch, firstBatch);
    QFETCH(QString, stopsAt);
    QFETCH(QString, stopReply);
    QFETCH(QString, status);
    QFETCH(QString, ticks);
    QFETCH(QByteArrayList, rest);
    open(twoLists({{"Ann", "ann@x.test, al@x.test"},
                   {"Bea", "bea@x.test"},
                   {"Bob", "bob@x.test"},
                   {"Cid", "cid@x.test,cy@x.test"}}));
    TMainForm *f = form();
    m_window->openSendPanel(f->SendListTS);
    QCOMPARE(panelLines(),
             (QStringList{QStringLiteral("Ann  <ann@x.test, al@x.test>"),
                          QStringLiteral("Bea  <bea@x.test>"), QStringLiteral("Bob  <bob@x.test>"),
                          QStringLiteral("Cid  <cid@x.test,cy@x.test>")}));
    for (const int row : {0, 2, 3})
        f->sendToCL()->item(row)->setCheckState(Qt::Checked);
    ScriptedServer server(ManagerWindow::smtpGreeting() + envelope("big@x.test", firstBatch)
                          + message() + envelope("big@x.test", {{stopsAt, stopReply}})
                          + quitAndClose());
    send(server);
    QCOMPARE(m_window->status(), status);
    QCOMPARE(this->ticks(), ticks);
    sendAgain(rest, "big@x.test");
}

// While a send runs, the main window's list box and address box refuse the user's clicks
// and keys: the list and its members stay as the send found them. Once it has ended, the list
// read again holds new records, ticked by address, and Send again reaches those left.
void TestSendingRetry::listsRefuseInputDuringSend()
{
    open(twoLists());
    TMainForm *f = form();
    m_window->openSendPanel(f->SendListTS);
    f->sendToCL()->item(0)->setCheckState(Qt::Checked);
    f->sendToCL()->item(1)->setCheckState(Qt::Checked);
    ScriptedServer server(
        ManagerWindow::smtpGreeting() +
        QStringList{QStringLiteral("C: MAIL FROM:<big@x.test>"), QStringLiteral("S: 250 ok"),
                    QStringLiteral("C: RCPT TO:<ann@x.test>"), QStringLiteral("W: 300"),
                    QStringLiteral("S: 250 ok"), QStringLiteral("C: RCPT TO:<bob@x.test>"),
                    "S: " + Limit} +
        message() + envelope("big@x.test", {{"bob@x.test", "421 4.7.0 fake closing"}}) +
        quitAndClose());

    // Once Ann's RCPT TO is out, the user clicks Other, double-clicks it, presses a key in the
    // list box and picks a member: inside a wait for a reply, and between two waits, as the
    // window lets its events run while the trace is handed out.
    QListWidget *lb = f->ListsLB;
    QListWidget *ml = f->MailList;
    bool inWait = false;
    bool betweenWaits = false;
    QTimer poll; // at every pass of any event loop
    connect(&poll, &QTimer::timeout, f, [&] {
        if (!server.received().contains("RCPT TO:<ann@x.test>") || !f->sendRunning())
            return;
        bool &tried = f->Wait1->isRunning() ? inWait : betweenWaits;
        if (tried)
            return;
        tried = true;
        const QPoint other = lb->visualItemRect(lb->item(1)).center();
        QTest::mouseClick(lb->viewport(), Qt::LeftButton, {}, other);
        QTest::mouseDClick(lb->viewport(), Qt::LeftButton, {}, other);
        QTest::keyClick(lb, Qt::Key_Down);
        QTest::mouseClick(ml->viewport(), Qt::LeftButton, {},
                          ml->visualItemRect(ml->item(0)).center());
        QTest::keyClick(ml, Qt::Key_Down);
    });
    poll.start(0);
    send(server);
    poll.stop();
    QVERIFY(inWait);
    QVERIFY(betweenWaits);
    QCOMPARE(f->ListNameLBL->text(), QStringLiteral("Big - 3 addresses"));
    QCOMPARE(lb->currentRow(), 0);
    QVERIFY(ml->selectedItems().isEmpty());
    QVERIFY(!f->Editbtn->isEnabled());
    QVERIFY(!f->RemoveBtn->isEnabled());
    QVERIFY(!f->NewMLPanel->isVisible());
    QCOMPARE(m_window->status(),
             QStringLiteral("Status: The mail was sent to 1 of 2 recipients. Error - 4.7.0 fake "
                            "closing (see MailDialog.txt)."));
    QCOMPARE(ticks(), QStringLiteral("-x-"));

    // Both take input again; the list file gains a member of Ann's address and the user
    // opens the list again.
    QVERIFY(lb->isEnabled());
    QVERIFY(ml->isEnabled());
    const QString path = m_window->listPath(0);
    RecordList entries;
    QVERIFY(loadEntries(path, entries).ok);
    auto again = std::make_shared<TListRecord>();
    again->Name.setText("Ann again");
    again->Address.setText("ANN@x.test");
    entries.insert(entries.begin() + 1, again);
    saveList(path, readHeaderRecord(path), entries);
    clickMainList(0, QStringLiteral("Big - 4 addresses"));
    QCOMPARE(
        panelLines(),
        (QStringList{QStringLiteral("Ann  <ann@x.test>"), QStringLiteral("Ann again  <ANN@x.test>"),
                     QStringLiteral("Bob  <bob@x.test>"), QStringLiteral("Cid  <cid@x.test>")}));
    QCOMPARE(ticks(), QStringLiteral("--x-"));
    QVERIFY(f->recipientsLeftOnPanel());
    sendAgain({"bob@x.test"}, "big@x.test");
}

namespace {

enum class Change { RemoveTheirList, RemoveAnotherList, RemoveTheMemberLeft, RemoveAnotherMember };

} // namespace

Q_DECLARE_METATYPE(Change)

// After a stop on Big (Ann reached, Bob left), the main window changes the lists: removing
// Big asks as the panel's commands do, and Big leaves the panel; removing Other asks only the
// list's own question; once the member left is removed, nothing is left to ask about.
void TestSendingRetry::listChangedUnderLeftRecipients_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");
    const QString note = QStringLiteral("The mail was sent to 1 of 2 recipients. ");
    const QString theirs = note + "Remove this mail list and forget which recipients are left? "
                                  "(The actual file will not be deleted.)";
    const QString plain = QStringLiteral(
        "Are you sure you want to remove this mail list? (The actual file will not be deleted.)");
    QTest::newRow("their list removed, No") << Change::RemoveTheirList << false << theirs;
    QTest::newRow("their list removed, Yes") << Change::RemoveTheirList << true << theirs;
    QTest::newRow("another list removed") << Change::RemoveAnotherList << true << plain;
    QTest::newRow("the member left removed") << Change::RemoveTheMemberLeft << true << QString();
    QTest::newRow("another member removed") << Change::RemoveAnotherMember << true << QString();
}

void TestSendingRetry::listChangedUnderLeftRecipients()
{
    QFETCH(Change, change);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    open(twoLists());
    TMainForm *f = form();
    m_window->openSendPanel(f->SendListTS);
    f->sendToCL()->item(0)->setCheckState(Qt::Checked);
    f->sendToCL()->item(1)->setCheckState(Qt::Checked);
    ScriptedServer server(ManagerWindow::smtpGreeting()
                          + envelope("big@x.test", {{"ann@x.test", ""}, {"bob@x.test", Limit}})
                          + message()
                          + envelope("big@x.test", {{"bob@x.test", "421 4.7.0 fake closing"}})
                          + quitAndClose());
    send(server);
    QCOMPARE(ticks(), QStringLiteral("-x-"));
    const QString closePanel = QStringLiteral("The mail was sent to 1 of 2 recipients. Close the "
                                              "panel and forget which recipients are left?");

    if (!question.isEmpty())
        Dialogs::script().pushAnswer(yes ? Dialogs::Result::Yes : Dialogs::Result::No);
    switch (change) {
    case Change::RemoveTheirList:
    case Change::RemoveAnotherList:
        m_window->selectList(change == Change::RemoveTheirList ? 0 : 1);
        f->RemoveMailList1->trigger();
        break;
    case Change::RemoveTheMemberLeft:
    case Change::RemoveAnotherMember:
        m_window->selectList(0);
        QTest::mouseClick(f->MailList->viewport(), Qt::LeftButton, {},
                          f->MailList->visualItemRect(
                                   f->MailList->item(change == Change::RemoveTheMemberLeft ? 1 : 0))
                              .center());
        QTRY_VERIFY(f->RemoveBtn->isEnabled());
        QTest::mouseClick(f->RemoveBtn, Qt::LeftButton);
        break;
    }
    QCOMPARE(Dialogs::script().texts(), question.isEmpty() ? QStringList() : QStringList{question});

    switch (change) {
    case Change::RemoveTheirList:
        if (!yes) {
            QCOMPARE(f->ListsLB->count(), 2);
            QCOMPARE(f->ListsCB->currentText(), QStringLiteral("Big"));
            QCOMPARE(ticks(), QStringLiteral("-x-"));
            sendAgain({"bob@x.test"}, "big@x.test");
            return;
        }
        // Big is gone from the main window and from the panel, and so are those left.
        QCOMPARE(f->ListsLB->count(), 1);
        QCOMPARE(f->ListsCB->count(), 1);
        QCOMPARE(f->ListsCB->itemText(0), QStringLiteral("Other"));
        QCOMPARE(f->ListsCB->currentIndex(), -1);
        QCOMPARE(f->sendToCL()->count(), 0);
        QVERIFY(!f->SendToBtn->isEnabled());
        QVERIFY(!f->CheckAllBtn->isEnabled());
        QVERIFY(!f->recipientsLeftOnPanel());
        // The panel offers the other list, as a fresh one.
        f->ListsCB->setFocus();
        QTest::keyClick(f->ListsCB, Qt::Key_Down);
        QCOMPARE(f->ListsCB->currentText(), QStringLiteral("Other"));
        QCOMPARE(panelLines(), (QStringList{QStringLiteral("Oz  <oz@x.test>"),
                                            QStringLiteral("Pia  <pia@x.test>")}));
        QCOMPARE(Dialogs::script().records().size(), 1);
        return;
    case Change::RemoveAnotherList:
        QCOMPARE(f->ListsLB->count(), 1);
        QCOMPARE(f->ListsCB->count(), 1);
        QCOMPARE(f->ListsCB->currentText(), QStringLiteral("Big"));
        QCOMPARE(ticks(), QStringLiteral("-x-"));
        // Those left stay: closing the panel still asks.
        Dialogs::script().pushAnswer(Dialogs::Result::No);
        QTest::mouseClick(f->CancelSendToBtn, Qt::LeftButton);
        QCOMPARE(Dialogs::script().texts(), (QStringList{question, closePanel}));
        sendAgain({"bob@x.test"}, "big@x.test");
        return;
    case Change::RemoveTheMemberLeft:
        // Nobody left: the panel closes without a question.
        QCOMPARE(panelLines(), (QStringList{QStringLiteral("Ann  <ann@x.test>"),
                                            QStringLiteral("Cid  <cid@x.test>")}));
        QVERIFY(!f->recipientsLeftOnPanel());
        QTest::mouseClick(f->CancelSendToBtn, Qt::LeftButton);
        QVERIFY(!f->SendMailPanel->isVisible());
        QCOMPARE(Dialogs::script().records().size(), 0);
        return;
    case Change::RemoveAnotherMember:
        QCOMPARE(panelLines(), (QStringList{QStringLiteral("Bob  <bob@x.test>"),
                                            QStringLiteral("Cid  <cid@x.test>")}));
        QCOMPARE(ticks(), QStringLiteral("x-"));
        Dialogs::script().pushAnswer(Dialogs::Result::No);
        QTest::mouseClick(f->CancelSendToBtn, Qt::LeftButton);
        QCOMPARE(Dialogs::script().texts(), QStringList{closePanel});
        sendAgain({"bob@x.test"}, "big@x.test");
        return;
    }
}

// Further sends to those left count over the whole list: one that reaches nobody says what
// earlier ones reached, one that reaches some adds them, and the gauge is hidden once the
// count is shown.
void TestSendingRetry::furtherSendsCountTheWholeList()
{
    open(twoLists());
    TMainForm *f = form();
    openListPage();
    const QString closing = QStringLiteral("421 4.7.0 fake closing");
    const struct
    {
        QStringList script; // after the greeting
        int reached;        // over the whole list
        QString ticks;
    } sends[] = {
        {envelope("big@x.test", {{"ann@x.test", ""}, {"bob@x.test", Limit}}) + message()
             + envelope("big@x.test", {{"bob@x.test", closing}}),
         1, QStringLiteral("-xx")},
        // Nobody reached: the count stays.
        {QStringList{QStringLiteral("C: MAIL FROM:<big@x.test>"), "S: " + closing}, 1,
         QStringLiteral("-xx")},
        {envelope("big@x.test", {{"bob@x.test", ""}, {"cid@x.test", Limit}}) + message()
             + envelope("big@x.test", {{"cid@x.test", closing}}),
         2, QStringLiteral("--x")},
    };
    for (const auto &step : sends) {
        ScriptedServer server(ManagerWindow::smtpGreeting() + step.script + quitAndClose());
        send(server);
        QCOMPARE(m_window->status(),
                 QStringLiteral("Status: The mail was sent to %1 of 3 recipients. Error - 4.7.0 "
                                "fake closing (see MailDialog.txt).")
                     .arg(step.reached));
        QVERIFY(!f->Gauge1->isVisible());
        QCOMPARE(ticks(), step.ticks);
    }
    Dialogs::script().pushAnswer(Dialogs::Result::No);
    QTest::mouseClick(f->CancelSendToBtn, Qt::LeftButton);
    QCOMPARE(Dialogs::script().texts(),
             QStringList{QStringLiteral("The mail was sent to 2 of 3 recipients. Close the panel "
                                        "and forget which recipients are left?")});
    sendAgain({"cid@x.test"}, "big@x.test");
}

// A recipient refused with a 4xx code is left on the panel for a further send, with a
// status that says so; one refused with a 5xx code is done with.
void TestSendingRetry::refusedForNowLeftToSendAgain_data()
{
    QTest::addColumn<Page>("page");
    QTest::addColumn<QStringList>("script"); // empty: the sink
    QTest::addColumn<QString>("sentTo");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("left"); // the ticks, or the typed field
    QTest::addColumn<QByteArrayList>("rest");

    QTest::newRow("list page, sink")
        << Page::List << QStringList() << QStringLiteral("2 of 5")
        << QStringLiteral("Status: Mail was sent to 2 of 5 recipients; 2 were refused for now "
                          "and are left to send again (see MailDialog.txt).")
        << QStringLiteral("-xx--") << QByteArrayList{"mbox1@x.test", "busy1@x.test"};
    QTest::newRow("address page, sink")
        << Page::Address << QStringList() << QStringLiteral("2 of 5")
        << QStringLiteral("Status: Mail was sent to 2 of 5 recipients; 2 were refused for now "
                          "and are left to send again (see MailDialog.txt).")
        << QStringLiteral("mbox1@x.test, busy1@x.test")
        << QByteArrayList{"mbox1@x.test", "busy1@x.test"};
    // The server takes no more recipients on this connection: the second transaction has
    // none, and is reset.
    const QStringList limit =
        ManagerWindow::smtpGreeting() + envelope("%1", {{"ann@x.test", ""}, {"mbox1@x.test", Limit}}) + message() +
        envelope("%1", {{"mbox1@x.test", Limit},
                        {"busy1@x.test", Limit},
                        {"deny1@x.test", Limit},
                        {"eve@x.test", Limit}}) +
        QStringList{QStringLiteral("C: RSET"), QStringLiteral("S: 250 ok")} + quitAndClose();
    QTest::newRow("list page, server's limit")
        << Page::List << limit << QStringLiteral("1 of 5")
        << QStringLiteral("Status: Mail was sent to 1 of 5 recipients; 4 were refused for now "
                          "and are left to send again (see MailDialog.txt).")
        << QStringLiteral("-xxxx")
        << QByteArrayList{"mbox1@x.test", "busy1@x.test", "deny1@x.test", "eve@x.test"};
    QTest::newRow("address page, server's limit")
        << Page::Address << limit << QStringLiteral("1 of 5")
        << QStringLiteral("Status: Mail was sent to 1 of 5 recipients; 4 were refused for now "
                          "and are left to send again (see MailDialog.txt).")
        << QStringLiteral("mbox1@x.test, busy1@x.test, deny1@x.test, eve@x.test")
        << QByteArrayList{"mbox1@x.test", "busy1@x.test", "deny1@x.test", "eve@x.test"};
}

void TestSendingRetry::refusedForNowLeftToSendAgain()
{
    QFETCH(Page, page);
    QFETCH(QStringList, script);
    QFETCH(QString, sentTo);
    QFETCH(QString, status);
    QFETCH(QString, left);
    QFETCH(QByteArrayList, rest);
    open(twoLists({{"Ann", "ann@x.test"},
                   {"Bea", "mbox1@x.test"},
                   {"Cy", "busy1@x.test"},
                   {"Dee", "deny1@x.test"},
                   {"Eve", "eve@x.test"}}));
    TMainForm *f = form();
    const QString from =
        page == Page::List ? QStringLiteral("big@x.test") : QStringLiteral("me@x.test");
    if (page == Page::List)
        openListPage();
    else
        openAddressPage(
            QStringLiteral("ann@x.test, mbox1@x.test, busy1@x.test, deny1@x.test, eve@x.test"));
    if (script.isEmpty()) {
        f->SmtpClient1->setPort(m_sink->portText());
        QTest::mouseClick(f->SendToBtn, Qt::LeftButton);
        QVERIFY(m_sink->waitForMessages(1));
        QByteArrayList reached;
        for (const SmtpSinkMessage &m : m_sink->messages())
            reached += m.rcptTo;
        QCOMPARE(reached, (QByteArrayList{"ann@x.test", "eve@x.test"}));
        QTRY_COMPARE(m_window->status(), status);
        const QByteArrayList dialog = log("MailDialog.txt");
        QVERIFY(dialog.contains("< 452 4.2.2 Mailbox full"));
        QVERIFY(dialog.contains("< 450 4.2.1 Mailbox busy"));
        QVERIFY(dialog.contains("< 554 5.7.1 Recipient address rejected: Access denied"));
    } else {
        ScriptedServer server(script.replaceInStrings(QStringLiteral("%1"), from));
        send(server);
        QCOMPARE(m_window->status(), status);
    }
    QCOMPARE(log("MailDialog.txt").last(), Finished);
    // The panel stays with those left; its reset after a success does not come.
    QVERIFY(f->SendMailPanel->isVisible());
    QVERIFY(!f->FinishedMailTimer1->enabled());
    QVERIFY(f->CancelSend1->isEnabled());
    if (page == Page::List)
        QCOMPARE(ticks(), left);
    else
        QCOMPARE(f->sendToMemo()->toPlainText(), left);
    // Closing the panel would forget them: it asks, and No keeps them.
    Dialogs::script().pushAnswer(Dialogs::Result::No);
    QTest::mouseClick(f->CancelSendToBtn, Qt::LeftButton);
    QCOMPARE(Dialogs::script().texts(),
             QStringList{"The mail was sent to " + sentTo +
                         " recipients. Close the panel and forget which recipients are left?"});
    QVERIFY(f->SendMailPanel->isVisible());

    // The retry: a server that takes them all now.
    QList<std::pair<QString, QString>> rcpts;
    for (const QByteArray &r : rest)
        rcpts.push_back({QString::fromLatin1(r), QString()});
    ScriptedServer retry(ManagerWindow::smtpGreeting() + envelope(from, rcpts) + message() + quitAndClose());
    send(retry);
    QCOMPARE(m_window->status(), QStringLiteral("Status: Mail was successfully sent."));
    QTRY_VERIFY(!f->SendMailPanel->isVisible());
}

QTEST_MAIN(TestSendingRetry)
#include "tst_sending_retry.moc"
