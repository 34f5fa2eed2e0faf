/*
 * Drives the mail-list part of the main window through its widgets and checks both what the boxes
 * show and the exact bytes written to list files. Each test builds a Window over a fresh program
 * folder, acts through buttons, menu actions, keys and mouse clicks, and compares files against
 * records built here with TListRecord. A list file is one 2008-byte header record followed by one
 * 2008-byte record per address, so offsets and sizes below are multiples of 2008. Message boxes
 * and file dialogs are scripted: each test queues the answers it expects before the action that
 * asks, and then reads back the recorded texts and icons.
 */
#include <functional>
#include <memory>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

#include "manager/core/listfile.h"
#include "manager/core/passwordshift.h"
#include "manager/core/settings.h"
#include "manager/mainform.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/gauge.h"
#include "platform/labeleffect.h"
#include "platform/lineedit.h"
#include "platform/paths.h"
#include "tests/support/manager/managerwindow.h"
#include "tests/support/testfiles.h"

namespace {

// Builds an address entry with only the name, address and stamp slots filled; every other slot
// keeps its default, so expected bytes match entries the window writes for a bare address.
TListRecord entryRecord(const QByteArray &name, const QByteArray &email, const QByteArray &stamp)
{
    TListRecord e;
    e.Name.setText(name);
    e.Address.setText(email);
    e.Stamp.setText(stamp);
    return e;
}

// A list file's bytes: a header naming the list and the path, then an entry "k  <k@x>" for
// each key.
QByteArray listBytes(const QString &path, const QByteArray &name, const QByteArrayList &keys)
{
    // The header names the list and records its own path in the FileName slot, converted through
    // the code page as the window stores it.
    TListRecord h;
    h.Name.setText(name);
    h.FileName.setText(CodePage::fromUnicode(path));
    QByteArray bytes = h.toBytes();
    // Entries are appended in the order given, so a caller controls whether the file is already
    // sorted.
    for (const QByteArray &k : keys)
        bytes += entryRecord(k, k + "@x", "New").toBytes();
    return bytes;
}

// Collects the visible texts of a list box top to bottom, so whole contents and order can be
// compared in one step.
QStringList lines(const QListWidget *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->item(i)->text();
    return out;
}

// Two keys over thousands of entries, out of order: selecting the list sorts it, long
// enough to let events in. Returns the file's bytes.
QByteArray writeBigList(const QString &path)
{
    // The header is built the same way listBytes builds one.
    TListRecord h;
    h.Name.setText("Big");
    h.FileName.setText(CodePage::fromUnicode(path));
    QByteArray bytes = h.toBytes();
    // Even i gives "a" and odd i gives "b", so the 6000 entries alternate and hold 3000 of each
    // key; sorting must move half of them.
    for (int i = 0; i < 6000; ++i)
        bytes += entryRecord(i % 2 ? "b" : "a", "x" + QByteArray::number(i) + "@x", "New").toBytes();
    // qFail records the failure against this file and line; the bytes are still returned.
    if (!writeFile(path, bytes))
        QTest::qFail("cannot write the big list", __FILE__, __LINE__);
    return bytes;
}

// Root may write any file: while it lives, the process is nobody, for its permission checks
// too (the saved user id lets it be root again). A user who is not root stays who they are.
class ActingAsNobody
{
public:
    // Only a process whose effective user id is 0 changes identity; for anyone else the object
    // does nothing.
    ActingAsNobody() : m_wasRoot(geteuid() == 0)
    {
        // setresuid sets real, effective and saved ids in that order. Keeping the saved id at 0 is
        // what lets the destructor switch back.
        if (m_wasRoot && setresuid(65534, 65534, 0) != 0)
            QTest::qFail("cannot act as nobody", __FILE__, __LINE__);
    }
    ~ActingAsNobody()
    {
        // The process is aborted rather than a test failed, because every later test would
        // otherwise run with the wrong identity.
        if (m_wasRoot && setresuid(0, 0, 0) != 0)
            qFatal("cannot act as root again");
    }
    // Copying is deleted so that only one destructor switches the identity back.
    ActingAsNobody(const ActingAsNobody &) = delete;
    ActingAsNobody &operator=(const ActingAsNobody &) = delete;

private:
    // Remembers whether the constructor changed identity, so the destructor switches back only in
    // that case.
    bool m_wasRoot;
};

// A window over a program folder of its own with these lists, and with Auto Save as given.
struct Window : ManagerWindow
{
    // With no arguments the window starts with no lists and with Auto Save on, which most tests
    // rely on to find each change on disk at once.
    explicit Window(const std::vector<QByteArray> &listPaths = {}, bool autoSave = true)
        : ManagerWindow(setup(listPaths, autoSave))
    {
    }

    // Puts the list paths and the Auto Save choice into the settings the window is opened with;
    // every other setting keeps its default.
    static ManagerSetup setup(const std::vector<QByteArray> &listPaths, bool autoSave)
    {
        ManagerSetup s;
        s.settings.listPaths = listPaths;
        s.settings.autoSave = autoSave;
        return s;
    }
};

} // namespace

// QtTest runs these private slots one after another in declaration order, each over a new Window.
// The _data slot feeds rows to the slot of the same name without the suffix.
class TestLists : public QObject
{
    Q_OBJECT

private slots:
    void startsWithoutLists();
    void createListWritesHeader();
    void addEditRemoveAddresses();
    void duplicatesAndCase();
    void editAndRenameList();
    void renameOutsideProgramFolderKeepsFile();
    void renameToAnotherListsName();
    void propertiesStoreIntoOpenedList();
    void addressPanelStoresIntoOpenedEntry();
    void removeList();
    void refusedNames();
    void commentsFitTheSlot();
    void openList();
    void loadingSortsOnlyOutOfOrderLists();
    void loadFailureKeepsEntries();
    void partlyLoadedListIsNotSavedOver();
    void readOnlyListOpens();
    void listLivesWhereItWasRead();
    void exportList();
    void commandsRefusedWhileBusy();
    void closeWaitsForTheListLoop();
    void mouseClicksAndDoubleClicks();
    void keyboardSelectionLoadsTheList();
    void tooLongPathRefused();
    void checkAllInvertsMarks();
    void undoIsOffInTheListsBox_data();
    void undoIsOffInTheListsBox();
};

// With no list loaded, only the commands that make or open a list are enabled; every command that
// needs a list or an address is off.
void TestLists::startsWithoutLists()
{
    Window w;
    QCOMPARE(w->ListsLB->count(), 0);
    QCOMPARE(w->ListNameLBL->text(), QString());
    for (QAction *a : {w->ListProperties1, w->RemoveMailList1, w->ExportMailList1, w->CheckMail1})
        QVERIFY(!a->isEnabled());
    for (QAbstractButton *b : {w->NewBtn, w->Editbtn, w->RemoveBtn, w->SaveListBtn, w->EditListBtn,
                               w->RemoveListBtn, w->CheckMailBtn})
        QVERIFY(!b->isEnabled());
    QVERIFY(w->NewListbtn->isEnabled());
    QVERIFY(w->NewMailList1->isEnabled());
    QVERIFY(w->OpenMailList1->isEnabled());
    QVERIFY(!w->MailList->isEnabled());
}

// Fills every field of the list panel, saves it, and checks the header byte for byte. The same
// panel is then opened again to see each value filled back.
void TestLists::createListWritesHeader()
{
    Window w;
    w->NewListbtn->click();
    QCOMPARE(w->NewMLPanel->height(), 300);
    QCOMPARE(w->NewMLLBL->caption(), QStringLiteral("New Mail List"));
    QCOMPARE(w->StatusBar->text(), QStringLiteral("Status: New mail list..."));
    QVERIFY(!w->SaveBtn->isEnabled());
    QVERIFY(!w->NewListbtn->isEnabled()); // the seven buttons are off while the panel is open

    QTest::keyClicks(w->ListNameEDT, QStringLiteral("News"));
    w->ToEDT->setText(QStringLiteral("readers@example.org"));
    w->ReplyAddressEDT->setText(QStringLiteral("editor@example.org"));
    w->Memo1->setPlainText(QStringLiteral("line one\nline two"));
    w->SMTPEDT->setText(QStringLiteral("smtp.example.org"));
    w->POPEDT->setText(QStringLiteral("pop.example.org"));
    w->UsernameEDT->setText(QStringLiteral("editor"));
    // Typed key by key, so the password field receives leading, inner and trailing spaces and
    // quotes exactly as a user enters them.
    QTest::keyClicks(w->PasswordEDT, QStringLiteral(" 1 \"x\"1 "));
    w->HeaderEDT->setText(QStringLiteral("/tmp/h.txt"));
    w->HeaderCB->setChecked(true);
    w->SentCB->setChecked(true);
    w->DeleteMailCB->setChecked(true);
    // The Subject choice enables the subject key field and disables the To key field; both keys
    // are still filled to see which one the window stores.
    w->SubjectRB->setChecked(true);
    QVERIFY(w->SubKeyEDT->isEnabled());
    QVERIFY(!w->ToKeyEDT->isEnabled());
    w->SubKeyEDT->setText(QStringLiteral("unsubscribe"));
    w->ToKeyEDT->setText(QStringLiteral("leave@example.org"));
    // Saving closes the panel, makes the list folder with its Sent Mail folder, writes the header
    // and loads the new list.
    w->SaveBtn->click();

    QVERIFY(!w->NewMLPanel->isVisible());
    QCOMPARE(w->NewMLPanel->height(), 0);
    QVERIFY(w->ListNameEDT->text().isEmpty());
    QVERIFY(w->ToRB->isChecked());
    QVERIFY(QFileInfo(w.path("News/Sent Mail")).isDir());

    // Every slot the panel fills is set here, so any field written to the wrong slot changes the
    // bytes.
    TListRecord expected;
    expected.Name.setText("News");
    expected.Address.setText("editor@example.org");
    expected.ToAddress.setText("readers@example.org");
    expected.PopServer.setText("pop.example.org");
    expected.PopUser.setText("editor");
    // The file keeps the password in the form lowerPassword gives, while the panel shows it plain
    // when reopened.
    expected.PopPassword.setText(lowerPassword(" 1 \"x\"1 "));
    expected.SmtpServer.setText("smtp.example.org");
    expected.HeaderFile.setText("/tmp/h.txt");
    expected.Options.setText("1478");
    expected.ToKey.setText("leave@example.org");
    expected.SubjectKey.setText("unsubscribe");
    expected.Stamp.setText("12/14/2");
    // Line breaks from the memo are stored as CR LF.
    expected.Comments.setText("line one\r\nline two");
    // The header names the list's own path, so the file records where it lives.
    expected.FileName.setText(CodePage::fromUnicode(w.path("News/News.qpl")));
    // The whole file equals the header alone: a new list holds no entries.
    QCOMPARE(readFile(w.path("News/News.qpl")), expected.toBytes());

    QCOMPARE(lines(w->ListsLB), QStringList{"News"});
    QCOMPARE(w->ListsLB->currentRow(), 0);
    QVERIFY(w->CurrentList);
    QCOMPARE(w->ListNameLBL->text(), QStringLiteral("News - 0 addresses"));
    QVERIFY(w->NewBtn->isEnabled());
    QVERIFY(!w->SaveListBtn->isEnabled());

    // Filled back: the password plain, the Subject key chosen.
    w->EditListBtn->click();
    // The same panel serves editing, with its caption changed.
    QCOMPARE(w->NewMLLBL->caption(), QStringLiteral("Edit Mail List"));
    QCOMPARE(w->PasswordEDT->text(), QStringLiteral(" 1 \"x\"1 "));
    QCOMPARE(w->Memo1->toPlainText(), QStringLiteral("line one\nline two"));
    QVERIFY(w->SubjectRB->isChecked());
    QVERIFY(w->SubKeyEDT->isEnabled());
    QVERIFY(!w->ToKeyEDT->isEnabled());
    QVERIFY(w->HeaderCB->isChecked() && w->SentCB->isChecked() && w->DeleteMailCB->isChecked());
    QVERIFY(!w->FooterCB->isChecked() && !w->AutoCB->isChecked());
    // Cancel puts the caption back and writes nothing, as the next file comparison shows.
    w->CancelBtn->click();
    QCOMPARE(w->NewMLLBL->caption(), QStringLiteral("New Mail List"));
    QCOMPARE(readFile(w.path("News/News.qpl")), expected.toBytes());

    // The settings name the list at the next save; the file holds the password.
    w->SaveSettings();
    // The list path reaches the ini file only when the settings are saved.
    QCOMPARE(Settings::readSettings(w.path("Quillpost.ini")).user.listPaths,
             (std::vector<QByteArray>{CodePage::fromUnicode(w.path("News/News.qpl"))}));
    // Masking with 0x0077 keeps only the group and other permission bits; none may be set, because
    // the file holds a password.
    QCOMPARE(QFileInfo(w.path("News/News.qpl")).permissions() & 0x0077, QFileDevice::Permissions{});

    // The cue of the panel played each time it opened.
    QCOMPARE(w.soundNames().count(QStringLiteral("wivo105.wvo")), 2);
}

// Adds, edits and removes addresses, checking after each step that the file holds the header plus
// the entries in the order the box shows.
void TestLists::addEditRemoveAddresses()
{
    Window w;
    w.createList(QStringLiteral("News"));
    const QString file = w.path("News/News.qpl");
    const QByteArray header = readFile(file);
    // A new list's file is exactly one 2008-byte record.
    QCOMPARE(header.size(), 2008);

    w->NewBtn->click();
    QCOMPARE(w->NewAddPanel->height(), 230);
    QVERIFY(!w->AddBtn->isEnabled());
    QTest::keyClicks(w->EmailEDT, QStringLiteral("bob@example.org"));
    QVERIFY(w->AddBtn->isEnabled());
    w->NameEDT->setText(QStringLiteral("Bob"));
    // One hundred characters are entered, but the expected entry below keeps only 75, so the
    // stored slot is narrower than the field.
    w->Address1EDT->setText(QString(100, QLatin1Char('s')));
    w->Address2EDt->setText(QStringLiteral("Town"));
    w->PhoneEDT->setText(QStringLiteral("555 1234"));
    w->AddBtn->click();
    QVERIFY(!w->NewAddPanel->isVisible());
    QVERIFY(w->EmailEDT->text().isEmpty());

    // Entries reuse the header's record layout: the first address line goes to the SmtpServer
    // slot, the second to PopServer and the phone to PopPassword.
    TListRecord bob = entryRecord("Bob", "bob@example.org", "New");
    bob.SmtpServer.setText(QByteArray(75, 's'));
    bob.PopServer.setText("Town");
    bob.PopPassword.setText("555 1234");
    QCOMPARE(readFile(file), header + bob.toBytes());

    // Enter released in the e-mail field stores the entry.
    w->NewBtn->click();
    QTest::keyClicks(w->EmailEDT, QStringLiteral("alice@example.org"));
    w->NameEDT->setText(QStringLiteral("alice"));
    QTest::keyClick(w->EmailEDT, Qt::Key_Return);
    // QTRY_VERIFY waits, because the entry is stored when the key is released, which arrives as a
    // later event.
    QTRY_VERIFY(!w->NewAddPanel->isVisible());
    w.addAddress(QStringLiteral("carol@example.org"), QStringLiteral("carol"));
    w.addAddress(QStringLiteral("nobody@example.org"));
    // The box is kept in order after each add; the entry without a name is shown with two spaces
    // before its address.
    QCOMPARE(lines(w->MailList), (QStringList{"alice  <alice@example.org>", "Bob  <bob@example.org>",
                                              "carol  <carol@example.org>", "  <nobody@example.org>"}));
    QCOMPARE(w->ListNameLBL->text(), QStringLiteral("News - 4 addresses"));
    const TListRecord alice = entryRecord("alice", "alice@example.org", "New");
    const TListRecord carol = entryRecord("carol", "carol@example.org", "New");
    const TListRecord nobody = entryRecord("", "nobody@example.org", "New");
    // The file holds the entries in the same order the box shows them.
    QCOMPARE(readFile(file), header + alice.toBytes() + bob.toBytes() + carol.toBytes() + nobody.toBytes());

    // Editing Bob to Zed moves him after carol and nobody's address.
    w->MailList->setCurrentRow(1);
    w->MailListClick();
    w->Editbtn->click();
    QCOMPARE(w->AddBtn->text(), QStringLiteral("&Edit"));
    QCOMPARE(w->NewAddLBL->caption(), QStringLiteral("Edit Address"));
    // The field shows the 75 characters that were stored, not the 100 that were typed.
    QCOMPARE(w->Address1EDT->text(), QString(75, QLatin1Char('s')));
    w->NameEDT->setText(QStringLiteral("Zed"));
    w->AddBtn->click();
    QCOMPARE(w->AddBtn->text(), QStringLiteral("&Add"));
    QCOMPARE(w->NewAddLBL->caption(), QStringLiteral("New Address"));
    TListRecord zed = bob;
    zed.Name.setText("Zed");
    // An edited entry's stamp changes from New to Edited; the other slots keep their values.
    zed.Stamp.setText("Edited");
    QCOMPARE(readFile(file), header + alice.toBytes() + carol.toBytes() + nobody.toBytes() + zed.toBytes());

    // Removing the first line selects the new first line.
    w->MailList->setCurrentRow(0);
    // After the first line is removed the selection stays at row 0, now on the next entry.
    w->RemoveBtn->click();
    QCOMPARE(w->MailList->currentRow(), 0);
    QCOMPARE(readFile(file), header + carol.toBytes() + nobody.toBytes() + zed.toBytes());

    // Without automatic saving the file waits for Save; a reload drops the unsaved entry.
    w->cb_AutoSaveLists->setChecked(false);
    w.addAddress(QStringLiteral("dave@example.org"), QStringLiteral("dave"));
    QCOMPARE(w->MailList->count(), 4);
    // Header plus three entries: the fourth entry exists only in memory until Save.
    QCOMPARE(readFile(file).size(), 2008 * 4);
    // Selecting the list again reads it from disk, so the entry that was never saved is gone.
    w.selectList(0);
    QCOMPARE(w->MailList->count(), 3);
    w.addAddress(QStringLiteral("dave@example.org"), QStringLiteral("dave"));
    // Save writes the sorted list, which puts dave between carol and nobody.
    w->SaveListBtn->click();
    QCOMPARE(readFile(file), header + carol.toBytes() + entryRecord("dave", "dave@example.org", "New").toBytes()
                                  + nobody.toBytes() + zed.toBytes());
}

// Addresses are compared without regard to case, both when adding and when editing.
void TestLists::duplicatesAndCase()
{
    Window w;
    w.createList(QStringLiteral("News"));
    w.addAddress(QStringLiteral("bob@example.org"), QStringLiteral("Bob"));
    w.addAddress(QStringLiteral("ann@example.org"), QStringLiteral("Ann"));
    const QByteArray before = readFile(w.path("News/News.qpl"));

    // Queues the Ok that dismisses the warning about the duplicate.
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    // Differs from bob's address only in case and is refused.
    w.addAddress(QStringLiteral("BOB@example.ORG"), QStringLiteral("Other"));
    QCOMPARE(Dialogs::script().texts().last(), QStringLiteral("E-mail address already exists!"));
    // The panel closes even though nothing was stored, and the file keeps its bytes.
    QVERIFY(!w->NewAddPanel->isVisible());
    QCOMPARE(w->MailList->count(), 2);
    QCOMPARE(readFile(w.path("News/News.qpl")), before);

    // Editing Ann to Bob's address is refused; the entry keeps every value.
    w->MailList->setCurrentRow(0);
    w->Editbtn->click();
    w->NameEDT->setText(QStringLiteral("Changed"));
    w->EmailEDT->setText(QStringLiteral("Bob@Example.org"));
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    w->AddBtn->click();
    QCOMPARE(Dialogs::script().texts().last(), QStringLiteral("E-mail address already exists!"));
    // The refused edit leaves the name Ann as well, not just the address.
    QCOMPARE(lines(w->MailList), (QStringList{"Ann  <ann@example.org>", "Bob  <bob@example.org>"}));
    QCOMPARE(readFile(w.path("News/News.qpl")), before);

    // Changing only the case of its own address is accepted.
    w->MailList->setCurrentRow(0);
    w->Editbtn->click();
    w->EmailEDT->setText(QStringLiteral("ANN@example.org"));
    w->AddBtn->click();
    QCOMPARE(lines(w->MailList), (QStringList{"Ann  <ANN@example.org>", "Bob  <bob@example.org>"}));
    // Zero means every queued answer was used up, so no unexpected box appeared.
    QCOMPARE(Dialogs::script().unansweredCount(), 0);
}

// Renames a list and checks that its folder, file and header follow while the stamp and entries
// are kept.
void TestLists::editAndRenameList()
{
    Window w;
    w.createList(QStringLiteral("News"));
    w.addAddress(QStringLiteral("bob@example.org"), QStringLiteral("Bob"));
    // A file inside Sent Mail shows that the whole folder moves, not just the list file.
    QVERIFY(writeFile(w.path("News/Sent Mail/copy.txt"), "sent"));
    const QByteArray before = readFile(w.path("News/News.qpl"));

    // Case only: the old folder and file count as taken.
    w->EditListBtn->click();
    QCOMPARE(w->ListNameEDT->text(), QStringLiteral("News"));
    w->ListNameEDT->setText(QStringLiteral("news"));
    w->SMTPEDT->setText(QStringLiteral("mail.example.org"));
    w->SaveBtn->click();
    // No message box appears during the rename.
    QCOMPARE(Dialogs::script().records().size(), 0);
    // Changing only the case still moves the list: the old folder counts as taken, so the new name
    // gets a number.
    QVERIFY(!QFileInfo::exists(w.path("News")));
    QCOMPARE(readFile(w.path("news1/Sent Mail/copy.txt")), QByteArray("sent"));
    // Here the file takes the numbered folder's name as well.
    const QString file = w.path("news1/news1.qpl");
    // The expected header starts from the old header bytes, so only the slots changed here differ.
    TListRecord header = TListRecord::fromBytes(before.constData());
    header.Name.setText("news");
    header.SmtpServer.setText("mail.example.org");
    header.FileName.setText(CodePage::fromUnicode(file));
    // mid(2008) skips the header record and keeps every entry as it was.
    QCOMPARE(readFile(file), header.toBytes() + before.mid(2008)); // the stamp and entries kept
    QCOMPARE(lines(w->ListsLB), QStringList{"news"});
    QCOMPARE(w->ListsLB->currentRow(), 0);
    QCOMPARE(w->MailList->count(), 1);

    // The same name again keeps folder and file.
    w->EditListBtn->click();
    w->ToEDT->setText(QStringLiteral("all@example.org"));
    w->SaveBtn->click();
    header.ToAddress.setText("all@example.org");
    // Saving under the same name rewrites the header in place; folder and file keep their names.
    QCOMPARE(readFile(file), header.toBytes() + before.mid(2008));
}

// A list kept outside the program folder is renamed in its own folder, and the user is told its
// folder could not be moved.
void TestLists::renameOutsideProgramFolderKeepsFile()
{
    QTemporaryDir elsewhere;
    QVERIFY(QDir(elsewhere.path()).mkpath("deep/Old"));
    const QString oldPath = elsewhere.path() + "/deep/Old/Old.qpl";
    TListRecord h;
    h.Name.setText("Old");
    h.FileName.setText(CodePage::fromUnicode(oldPath));
    QVERIFY(writeFile(oldPath, h.toBytes() + entryRecord("a", "a@x", "New").toBytes()));

    Window w({CodePage::fromUnicode(oldPath)});
    QCOMPARE(w->ListsLB->count(), 1);
    w.selectList(0);
    // Queues the Ok for the one message the rename shows.
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    w->EditListBtn->click();
    w->ListNameEDT->setText(QStringLiteral("Fresh"));
    w->SaveBtn->click();

    // Only a list folder in the program folder moves; the file is renamed where it lies.
    const QStringList texts = Dialogs::script().texts();
    QCOMPARE(texts.size(), 1);
    // The message names the old folder, with a trailing slash, and the folder it would have moved
    // to inside the program folder.
    QCOMPARE(texts[0], QStringLiteral("Could not rename directory ") + elsewhere.path()
                           + "/deep/Old/ to " + w.path("Fresh") + ".");
    const QString newPath = elsewhere.path() + "/deep/Old/Fresh.qpl";
    QVERIFY(!QFileInfo::exists(oldPath));
    QCOMPARE(pathOf(*w->CurrentList), newPath);
    // Header plus one entry: the entry moved with the file.
    QCOMPARE(readFile(newPath).size(), 2008 * 2);
    // The header's FileName slot is rewritten to the new path.
    QCOMPARE(TListRecord::fromBytes(readFile(newPath).constData()).FileName.text(),
             CodePage::fromUnicode(newPath));
    QCOMPARE(w->MailList->count(), 1);
}

// When a list takes the name of another list, only the renamed list's files change.
void TestLists::renameToAnotherListsName()
{
    Window w;
    w.createList(QStringLiteral("Alpha"));
    w.addAddress(QStringLiteral("a@example.org"), QStringLiteral("a"));
    w.createList(QStringLiteral("Beta"));
    w.addAddress(QStringLiteral("b@example.org"), QStringLiteral("b"));
    const QByteArray alpha = readFile(w.path("Alpha/Alpha.qpl"));
    QCOMPARE(lines(w->ListsLB), (QStringList{"Alpha", "Beta"}));
    // Creating a list selects the new one, here Beta in row 1.
    QCOMPARE(w->ListsLB->currentRow(), 1);

    // Beta takes Alpha's name: its own record and file change, Alpha's stay as they were.
    w->EditListBtn->click();
    w->ListNameEDT->setText(QStringLiteral("Alpha"));
    w->SaveBtn->click();
    // The box then holds two lists with the same name.
    QCOMPARE(lines(w->ListsLB), (QStringList{"Alpha", "Alpha"}));
    QCOMPARE(readFile(w.path("Alpha/Alpha.qpl")), alpha);
    // Alpha's folder is taken, so Beta moves to Alpha1, while its file is named Alpha.qpl there.
    const QByteArray renamed = readFile(w.path("Alpha1/Alpha.qpl"));
    QCOMPARE(renamed.size(), 2008 * 2);
    const TListRecord h = TListRecord::fromBytes(renamed.constData());
    QCOMPARE(h.FileName.text(), CodePage::fromUnicode(w.path("Alpha1/Alpha.qpl")));
    // The record at offset 2008 is Beta's one entry.
    QCOMPARE(TListRecord::fromBytes(renamed.constData() + 2008).Address.text(), QByteArray("b@example.org"));
    QCOMPARE(pathOf(*w->CurrentList), w.path("Alpha1/Alpha.qpl"));
    QCOMPARE(lines(w->MailList), QStringList{"b  <b@example.org>"});
}

// The list panel stores into the list it was opened for, even if another list is selected before
// Save.
void TestLists::propertiesStoreIntoOpenedList()
{
    Window w;
    w.createList(QStringLiteral("Alpha"));
    w.createList(QStringLiteral("Beta"));
    const QByteArray beta = readFile(w.path("Beta/Beta.qpl"));
    w.selectList(0);
    w->EditListBtn->click();
    w->SMTPEDT->setText(QStringLiteral("smtp.alpha.example"));
    // Another list is chosen while the panel is open.
    w.selectList(1);
    // The current list is now Beta, while the open panel still holds Alpha's values.
    QCOMPARE(pathOf(*w->CurrentList), w.path("Beta/Beta.qpl"));
    w->SaveBtn->click();
    // Beta's file keeps every byte; the change lands in Alpha's header.
    QCOMPARE(readFile(w.path("Beta/Beta.qpl")), beta);
    const TListRecord alpha = TListRecord::fromBytes(readFile(w.path("Alpha/Alpha.qpl")).constData());
    QCOMPARE(alpha.SmtpServer.text(), QByteArray("smtp.alpha.example"));
    QCOMPARE(alpha.Name.text(), QByteArray("Alpha"));

    // A list removed while its panel is open is not stored at all.
    w.selectList(1);
    w->EditListBtn->click();
    w->SMTPEDT->setText(QStringLiteral("gone"));
    // Queues Yes for the removal question.
    Dialogs::script().pushAnswer(Dialogs::Result::Yes);
    w->RemoveMailList1->trigger();
    QCOMPARE(w->ListsLB->count(), 1);
    // Saving a panel whose list was removed writes nothing and does not put the list back.
    w->SaveBtn->click();
    QCOMPARE(readFile(w.path("Beta/Beta.qpl")), beta);
    QVERIFY(w->StatusBar->text().startsWith(QStringLiteral("Status: ")));
    QCOMPARE(w->ListsLB->count(), 1);
}

// The address panel stores into the entry it was opened on, whichever line is selected at Save.
void TestLists::addressPanelStoresIntoOpenedEntry()
{
    Window w;
    w.createList(QStringLiteral("News"));
    w.addAddress(QStringLiteral("a@example.org"), QStringLiteral("a"));
    w.addAddress(QStringLiteral("b@example.org"), QStringLiteral("b"));
    const QByteArray before = readFile(w.path("News/News.qpl"));

    // Open on a, then select b: the edit goes to a.
    w->MailList->setCurrentRow(0);
    w->MailListClick();
    w->Editbtn->click();
    QVERIFY(w->NewAddPanel->isVisible());
    w->MailList->setCurrentRow(1);
    w->MailListClick();
    // The edit renames entry a to c, which moves it after b in the sorted box.
    w->NameEDT->setText(QStringLiteral("c"));
    w->AddBtn->click();
    QCOMPARE(lines(w->MailList), (QStringList{"b  <b@example.org>", "c  <a@example.org>"}));

    // The entry vanished with a reload: nothing is stored, the status line says so.
    w->MailList->setCurrentRow(0);
    w->MailListClick();
    w->Editbtn->click();
    QCOMPARE(w->AddBtn->text(), QStringLiteral("&Edit"));
    // Selecting the list reloads it from disk, so the entry the panel was opened on no longer
    // exists in memory.
    w.selectList(0);
    const QByteArray reloaded = readFile(w.path("News/News.qpl"));
    w->NameEDT->setText(QStringLiteral("zzz"));
    w->AddBtn->click();
    QVERIFY(!w->NewAddPanel->isVisible());
    QVERIFY(w->StatusBar->text().startsWith(QStringLiteral("Status: ")));
    // The stale edit writes nothing: the file is the same as right after the reload.
    QCOMPARE(readFile(w.path("News/News.qpl")), reloaded);
    QCOMPARE(lines(w->MailList), (QStringList{"b  <b@example.org>", "c  <a@example.org>"}));
    // The reloaded file differs from the starting one because the earlier edit to c was saved.
    QVERIFY(reloaded != before);
}

// Removing a list takes it out of the box and out of memory, asks first, and leaves the file on
// disk.
void TestLists::removeList()
{
    Window w;
    w.createList(QStringLiteral("News"));
    w.addAddress(QStringLiteral("a@example.org"), QStringLiteral("a"));
    const QByteArray file = readFile(w.path("News/News.qpl"));
    w->NewBtn->click(); // an address panel is open

    // No keeps the list.
    Dialogs::script().pushAnswer(Dialogs::Result::No);
    // Enabled by hand so that the click reaches its handler while the address panel is open.
    w->RemoveListBtn->setEnabled(true);
    w->RemoveListBtn->click();
    QCOMPARE(w->ListsLB->count(), 1);

    Dialogs::script().pushAnswer(Dialogs::Result::Yes);
    w->RemoveMailList1->trigger();
    QCOMPARE(Dialogs::script().texts().last(),
             QStringLiteral("Are you sure you want to remove this mail list? (The actual file will not be deleted.)"));
    QCOMPARE(w->ListsLB->count(), 0);
    QVERIFY(!w->CurrentList);
    QVERIFY(w->Addresses.empty());
    QCOMPARE(w->MailList->count(), 0);
    QVERIFY(!w->NewAddPanel->isVisible());
    QVERIFY(!w->RemoveMailList1->isEnabled());
    // The file keeps every byte, as the question promises.
    QCOMPARE(readFile(w.path("News/News.qpl")), file);

    // Address commands do nothing without a list.
    w->NewBtnClick();
    QVERIFY(!w->NewAddPanel->isVisible());
}

// Names the window cannot use as folder names are refused with an error box, before anything is
// made on disk.
void TestLists::refusedNames()
{
    Window w;
    w.createList(QStringLiteral("Keep"));
    QCOMPARE(w->ListsLB->currentRow(), 0);
    // Snapshot of the program folder; each refused name must leave exactly these entries.
    const QStringList before = QDir(w.path("")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    // A name with a question mark is refused.
    w.createList(QStringLiteral("What?"));
    QCOMPARE(Dialogs::script().records().size(), 1);
    QCOMPARE(Dialogs::script().records()[0].icon, Dialogs::Icon::Error);
    QCOMPARE(QDir(w.path("")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QCOMPARE(lines(w->ListsLB), QStringList{"Keep"});
    QVERIFY(w->NewListbtn->isEnabled());
    QVERIFY(!w->NewMLPanel->isVisible());
    QCOMPARE(w->ListsLB->currentRow(), 0); // the list that was open stays loaded

    // A name that would leave the program folder makes nothing either.
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    // A name with a parent-folder part is refused, and nothing appears next to the program folder
    // either.
    w.createList(QStringLiteral("../escape"));
    QCOMPARE(Dialogs::script().records().size(), 2);
    QCOMPARE(QDir(w.path("")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QVERIFY(!QFileInfo::exists(w.path("../escape")));

    // Nor do folders that Windows could not open by their names.
    for (const QString &name : {QStringLiteral("NUL"), QStringLiteral("Com1.news"),
                                QStringLiteral("News."), QStringLiteral("News ")}) {
        Dialogs::script().pushAnswer(Dialogs::Result::Ok);
        const int boxes = Dialogs::script().records().size();
        w.createList(name);
        QCOMPARE(Dialogs::script().records().size(), boxes + 1);
        QCOMPARE(QDir(w.path("")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QCOMPARE(lines(w->ListsLB), QStringList{"Keep"});
    }
}

// The comments slot holds 255 bytes; text is cut to fit and a line break is never split.
void TestLists::commentsFitTheSlot()
{
    Window w;
    w->NewListbtn->click();
    w->ListNameEDT->setText(QStringLiteral("News"));
    // 253 characters plus the CR LF that Return adds make 255, which fills the slot exactly.
    QTest::keyClicks(w->Memo1, QString(253, QLatin1Char('c')));
    QTest::keyClick(w->Memo1, Qt::Key_Return); // 255 with its CR LF
    // "more" no longer fits, so it and the second line break are dropped.
    QTest::keyClicks(w->Memo1, QStringLiteral("more"));
    QTest::keyClick(w->Memo1, Qt::Key_Return);
    w->SaveBtn->click();
    QCOMPARE(readHeaderRecord(w.path("News/News.qpl")).Comments.text(),
             QByteArray(253, 'c') + "\r\n");

    // Text put in from code past the slot is cut there, never between CR and LF.
    w->ListProperties1->trigger();
    QVERIFY(w->NewMLPanel->isVisible());
    // 254 characters plus CR LF would be 256; the cut cannot fall between CR and LF, so the CR
    // goes too and 254 remain.
    w->Memo1->setPlainText(QString(254, QLatin1Char('d')) + QStringLiteral("\nrest"));
    w->SaveBtn->click();
    QCOMPARE(readHeaderRecord(w.path("News/News.qpl")).Comments.text(), QByteArray(254, 'd'));
}

// Opening a list file copies it into a folder of the program folder named after the list, and
// leaves the chosen file unchanged.
void TestLists::openList()
{
    QTemporaryDir elsewhere;
    TListRecord h;
    h.Name.setText("News");
    h.SmtpServer.setText("smtp.example.org");
    // The header names a path elsewhere; the copy gets its own path in this slot.
    h.FileName.setText("C:\\Old\\News1.qpl");
    const QByteArray entries = entryRecord("b", "b@x", "New").toBytes() + entryRecord("a", "a@x", "New").toBytes();
    const QString source = elsewhere.path() + "/News1.qpl";
    QVERIFY(writeFile(source, h.toBytes() + entries));

    Window w;
    // A folder named News already exists, so the copy goes to News1.
    QVERIFY(QDir(w.path("")).mkdir("News")); // taken: the copy goes to News1
    // Queues the file the open dialog will return.
    Dialogs::script().pushFile(source);
    w->OpenMailList1->trigger();
    QCOMPARE(Dialogs::script().records()[0].file.title, QStringLiteral("Open Quillpost Mail List"));
    // The dialog's title and second filter are checked to see that the list-file filter is the one
    // chosen.
    QCOMPARE(Dialogs::script().records()[0].file.filterIndex, 2);
    QCOMPARE(w->StatusBar->text(), QStringLiteral("Status: Mail list opened."));
    // The copy is named from the header's Name slot, News, not from the source file name News1.
    const QString copy = w.path("News1/News.qpl");
    TListRecord adopted = h;
    adopted.FileName.setText(CodePage::fromUnicode(copy));
    QCOMPARE(readFile(copy), adopted.toBytes() + entries);
    QVERIFY(QFileInfo(w.path("News1/Sent Mail")).isDir());
    QVERIFY(!QFileInfo::exists(w.path("News1/News1.qpl")));
    QCOMPARE(readFile(source), h.toBytes() + entries); // the chosen file is never changed
    QCOMPARE(lines(w->ListsLB), QStringList{"News"});
    QCOMPARE(w->MailList->count(), 2);

    // The same name again is refused; its folder stays.
    Dialogs::script().pushFile(source);
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    w->OpenMailList1->trigger();
    // A second list with the same name is refused with a warning.
    QCOMPARE(Dialogs::script().texts().last(),
             QStringLiteral("A list named News already exists. Quillpost cannot open list."));
    QCOMPARE(Dialogs::script().records().last().icon, Dialogs::Icon::Warning);
    QCOMPARE(w->StatusBar->text(), QStringLiteral("Status: Cannot open list."));
    // The refused attempt still leaves its copy in News2.
    QVERIFY(QFileInfo(w.path("News2/News.qpl")).isFile());
    QCOMPARE(w->ListsLB->count(), 1);
    // Both boxes are enabled again after the refusal.
    QVERIFY(w->ListsLB->isEnabled() && w->MailList->isEnabled());

    // Cancel stops at once.
    Dialogs::script().pushCancel();
    w->OpenMailList1->trigger();
    QCOMPARE(w->ListsLB->count(), 1);
}

// Only a list whose entries are out of order is sorted on loading, and only that one is written
// back.
void TestLists::loadingSortsOnlyOutOfOrderLists()
{
    QTemporaryDir lists;
    // Writes a list named after its file in the temporary folder, with the keys in the order
    // given, and returns its path.
    const auto makeList = [&](const QString &name, const QList<QByteArray> &keys) {
        const QString path = lists.path() + "/" + name + ".qpl";
        if (!writeFile(path, listBytes(path, name.toLatin1(), keys)))
            QTest::qFail("cannot write the list", __FILE__, __LINE__);
        return path;
    };
    const QString once = makeList("Once", {"b", "a", "c"});
    const QString twice = makeList("Twice", {"c", "b", "a"});
    const QByteArray onceBytes = readFile(once);
    Window w({CodePage::fromUnicode(once), CodePage::fromUnicode(twice)});

    w.selectList(0);
    // Once is shown in file order, b, a, c, and its file keeps every byte.
    QCOMPARE(lines(w->MailList), (QStringList{"b  <b@x>", "a  <a@x>", "c  <c@x>"}));
    QCOMPARE(readFile(once), onceBytes);

    w.selectList(1);
    // Twice is shown sorted, and the sorted order is written back: the first entry on disk is now
    // a.
    QCOMPARE(lines(w->MailList), (QStringList{"a  <a@x>", "b  <b@x>", "c  <c@x>"}));
    QCOMPARE(TListRecord::fromBytes(readFile(twice).constData() + 2008).Name.text(), QByteArray("a"));
    // When loading ends the gauge is hidden and the status line is cleared.
    QCOMPARE(w->Gauge1->isVisible(), false);
    QCOMPARE(w->StatusBar->text(), QStringLiteral("Status:"));
    QCOMPARE(w->ListNameLBL->text(), QStringLiteral("Twice - 3 addresses"));
}

// A file that ends in part of a record fails to load, but the entries read before the failure stay
// shown.
void TestLists::loadFailureKeepsEntries()
{
    QTemporaryDir lists;
    const QString path = lists.path() + "/Broken.qpl";
    // The 100 extra bytes are less than one 2008-byte record.
    const QByteArray bytes = listBytes(path, "Broken", {"c", "a"}) + QByteArray(100, 'x');
    QVERIFY(writeFile(path, bytes));
    Window w({CodePage::fromUnicode(path)});
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    w.selectList(0);
    QCOMPARE(Dialogs::script().texts(), QStringList{"File not found!"});
    // The two whole entries are shown in file order, not sorted.
    QCOMPARE(lines(w->MailList), (QStringList{"c  <c@x>", "a  <a@x>"}));
    // The failed load writes nothing back.
    QCOMPARE(readFile(path), bytes);
    QVERIFY(w->ListsLB->isEnabled() && w->MailList->isEnabled());
}

// A list that was read only in part is never saved, neither automatically nor by the Save button,
// so the unread part on disk is not lost.
void TestLists::partlyLoadedListIsNotSavedOver()
{
    QTemporaryDir lists;
    const QString path = lists.path() + "/Broken.qpl";
    const QByteArray whole = listBytes(path, "Broken", {"a", "c"});
    const QByteArray bytes = whole + QByteArray(100, 'x');
    QVERIFY(writeFile(path, bytes));
    Window w({CodePage::fromUnicode(path)});
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    w.selectList(0);
    QCOMPARE(Dialogs::script().texts(), QStringList{"File not found!"});

    // Neither an automatic save nor the save button writes the part that was read.
    const QString refusal = QStringLiteral("The list file %1 could not be read whole, so it is not "
                                           "saved over. Its entries on disk are kept.")
                                .arg(path);
    // Queues the Ok for the refusal that the automatic save after the add shows.
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    w.addAddress(QStringLiteral("b@x"), QStringLiteral("b"));
    QCOMPARE(Dialogs::script().texts().last(), refusal);
    QCOMPARE(readFile(path), bytes);
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    w->SaveListBtn->click();
    QCOMPARE(Dialogs::script().texts().last(), refusal);
    QCOMPARE(readFile(path), bytes);
    QVERIFY(w->ListsLB->isEnabled());

    // Once the file reads whole, changes are saved again.
    QVERIFY(writeFile(path, whole));
    w.selectList(0);
    w.addAddress(QStringLiteral("b@x"), QStringLiteral("b"));
    // 2 * 2008 bytes cover the header and a; b goes after them and c's record follows.
    QCOMPARE(readFile(path), whole.left(2 * 2008) + entryRecord("b", "b@x", "New").toBytes()
                                  + whole.mid(2 * 2008));
    // One load error and two refusals; the save after the whole load showed nothing.
    QCOMPARE(Dialogs::script().texts().size(), 3);
}

// A list the user cannot write still loads; only saving it fails, and the file and its folder stay
// as they were.
void TestLists::readOnlyListOpens()
{
    QTemporaryDir lists;
    const QString path = lists.path() + "/Fixed.qpl";
    const QByteArray bytes = listBytes(path, "Fixed", {"a", "b"});
    QVERIFY(writeFile(path, bytes));
    const auto readable = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // The file can be read by everyone and written by no one.
    QVERIFY(QFile::setPermissions(path, readable));
    // The folder is everyone's: only the file's own bits keep it from being replaced.
    QVERIFY(QFile::setPermissions(lists.path(), QFileDevice::Permissions(0x7777)));
    Window w({CodePage::fromUnicode(path)});
    {
        // While this object lives, the file's permission bits apply even when the tests run as
        // root.
        const ActingAsNobody nobody;
        w.selectList(0);
        QCOMPARE(Dialogs::script().texts(), QStringList{});
        QCOMPARE(lines(w->MailList), (QStringList{"a  <a@x>", "b  <b@x>"}));
        QCOMPARE(w->ListNameLBL->text(), QStringLiteral("Fixed - 2 addresses"));

        Dialogs::script().pushAnswer(Dialogs::Result::Ok);
        w->SaveListBtn->click();
        // The failed write is reported with the file's path.
        QCOMPARE(Dialogs::script().texts(),
                 QStringList{QStringLiteral("Cannot write the list file %1.").arg(path)});
        QVERIFY(w->ListsLB->isEnabled());
    }
    QCOMPARE(readFile(path), bytes);
    // Nothing else was left in the folder, so the file was not replaced through a new file either.
    QCOMPARE(QDir(lists.path()).entryList(QDir::Files), QStringList{"Fixed.qpl"});
}

// The window saves a list to the path it read it from, not to the path stored in the header.
void TestLists::listLivesWhereItWasRead()
{
    // A list file copied over another still names the other file in its own slot.
    QTemporaryDir lists;
    const QString notes = lists.path() + "/notes.txt";
    const QByteArray notesText = "Shopping: bread, milk\r\n";
    QVERIFY(writeFile(notes, notesText));
    // 0x6644 gives the owner read and write, and everyone else read only.
    QFile::setPermissions(notes, QFileDevice::Permissions(0x6644));
    const QString path = lists.path() + "/Copied.qpl";
    TListRecord h;
    h.Name.setText("Copied");
    // The header's FileName slot points at the notes file.
    h.FileName.setText(CodePage::fromUnicode(notes));
    QVERIFY(writeFile(path, h.toBytes() + entryRecord("a", "a@x", "New").toBytes()));

    Window w({CodePage::fromUnicode(path)});
    w.selectList(0);
    QCOMPARE(lines(w->MailList), QStringList{"a  <a@x>"});
    // With Auto Save on, adding an address writes the list at once.
    w.addAddress(QStringLiteral("b@x"), QStringLiteral("b"));
    QCOMPARE(Dialogs::script().texts(), QStringList{});
    // The notes file keeps its text and its permissions.
    QCOMPARE(readFile(notes), notesText);
    QCOMPARE(QFileInfo(notes).permissions(), QFileDevice::Permissions(0x6644));
    TListRecord saved = h;
    // The saved header's FileName slot now holds the list's own path.
    saved.FileName.setText(CodePage::fromUnicode(path));
    QCOMPARE(readFile(path), saved.toBytes() + entryRecord("a", "a@x", "New").toBytes()
                                  + entryRecord("b", "b@x", "New").toBytes());
    w->SaveSettings();
    // The settings also store the path the list was read from.
    QCOMPARE(Settings::readSettings(w.path("Quillpost.ini")).user.listPaths,
             (std::vector<QByteArray>{CodePage::fromUnicode(path)}));
}

// Exports one line per address, "name  <address>" with CR LF, in the box's order, to a file the
// group and others cannot read.
void TestLists::exportList()
{
    Window w;
    w.createList(QStringLiteral("News"));
    w.addAddress(QStringLiteral("b@example.org"), QStringLiteral("Bob"));
    w.addAddress(QStringLiteral("anon@example.org"));
    const QString out = w.path("export.txt");
    Dialogs::script().pushFile(out);
    w->ExportMailList1->trigger();
    // The entry without a name comes first, followed by Bob.
    QCOMPARE(readFile(out), QByteArray("  <anon@example.org>\r\nBob  <b@example.org>\r\n"));
    // Masking with 0x0077 keeps only group and other bits; none may be set, because the file lists
    // addresses.
    QCOMPARE(QFileInfo(out).permissions() & 0x0077, QFileDevice::Permissions{}); // addresses

    // The name is the save dialog's: the filter's extension, and the file a name takes with
    // a-z folded replaced after the question.
    w.addAddress(QStringLiteral("c@example.org"), QStringLiteral("Cy"));
    // A name without an extension gets the filter's .txt.
    Dialogs::script().pushFile(w.path("members"));
    w->ExportMailList1->trigger();
    // EXPORT.TXT matches export.txt once a-z are folded, so the window asks before replacing it,
    // and the queued Yes replaces it.
    Dialogs::script().pushFile(w.path("EXPORT.TXT"));
    Dialogs::script().pushAnswer(Dialogs::Result::Yes);
    w->ExportMailList1->trigger();
    QCOMPARE(Dialogs::script().texts().constLast(),
             QStringLiteral("export.txt already exists.\nDo you want to replace it?"));
    const QByteArray three = "  <anon@example.org>\r\nBob  <b@example.org>\r\nCy  <c@example.org>\r\n";
    QCOMPARE(readFile(w.path("members.txt")), three);
    QCOMPARE(readFile(out), three);
    // No upper-case file was made: the export went to the existing export.txt.
    QVERIFY(!QFile::exists(w.path("EXPORT.TXT")));
}

// Sorting the big list lets events in; commands that arrive meanwhile are refused and change
// nothing.
void TestLists::commandsRefusedWhileBusy()
{
    QTemporaryDir lists;
    const QString path = lists.path() + "/Big.qpl";
    const QByteArray bytes = writeBigList(path);
    Window w({CodePage::fromUnicode(path)});

    bool sawBusy = false;
    // A zero-interval timer runs its handler each time events are processed, including while the
    // list is loading.
    QTimer poke;
    poke.setInterval(0);
    QObject::connect(&poke, &QTimer::timeout, [&] {
        // Acts only while the window reports itself busy, so the commands below are tried during
        // the load.
        if (!w->listBusy())
            return;
        sawBusy = true;
        Dialogs::script().pushAnswer(Dialogs::Result::Yes);
        // Removal is refused even with Yes queued.
        w->RemoveMailList1->trigger(); // refused: the list stays
        w->ListProperties1->trigger();
    });
    poke.start();
    w.selectList(0);
    poke.stop();
    QVERIFY(sawBusy);
    QCOMPARE(w->ListsLB->count(), 1);
    QVERIFY(!w->NewMLPanel->isVisible());
    // All 6000 entries loaded and sorted: the a entries first and the b entries last.
    QCOMPARE(w->MailList->count(), 6000);
    QCOMPARE(w->MailList->item(0)->text().left(3), QStringLiteral("a  "));
    QCOMPARE(w->MailList->item(5999)->text().left(3), QStringLiteral("b  "));
    // The file's size is unchanged after the load.
    QCOMPARE(readFile(path).size(), bytes.size());
}

// A close asked for while a list is loading is put off until loading ends, and then happens once.
void TestLists::closeWaitsForTheListLoop()
{
    QTemporaryDir lists;
    const QString path = lists.path() + "/Big.qpl";
    writeBigList(path);
    Window w({CodePage::fromUnicode(path)});

    int closes = 0;
    // Counts the form's close signals.
    QObject::connect(w.form.get(), &TMainForm::formClosed, [&] { ++closes; });
    bool asked = false;
    QTimer poke;
    poke.setInterval(0);
    QObject::connect(&poke, &QTimer::timeout, [&] {
        // The asked flag makes the close be requested only once.
        if (!w->listBusy() || asked)
            return;
        asked = true;
        w->close(); // kept until the loop has ended
        QCOMPARE(closes, 0);
    });
    poke.start();
    w.selectList(0);
    poke.stop();
    QVERIFY(asked);
    QCOMPARE(w->MailList->count(), 6000);
    // The close arrives later as an event, so the test waits up to 5000 ms for the count to reach
    // 1.
    QTRY_COMPARE_WITH_TIMEOUT(closes, 1, 5000);
}

// Clicks, double clicks and arrow keys work on the boxes as the mouse and keyboard send them.
void TestLists::mouseClicksAndDoubleClicks()
{
    Window w;
    w.createList(QStringLiteral("Alpha"));
    w.addAddress(QStringLiteral("a@example.org"), QStringLiteral("a"));
    w.createList(QStringLiteral("Beta"));
    QCOMPARE(w->ListsLB->currentRow(), 1);
    QCOMPARE(w->MailList->count(), 0);

    // A click on a line loads that list.
    QListWidget *lists = w->ListsLB;
    // Clicks at the centre of the first row, Alpha.
    QTest::mouseClick(lists->viewport(), Qt::LeftButton, {}, lists->visualItemRect(lists->item(0)).center());
    // QTRY_COMPARE waits, because the click is handled through events.
    QTRY_COMPARE(w->MailList->count(), 1);
    QCOMPARE(pathOf(*w->CurrentList), w.path("Alpha/Alpha.qpl"));

    // A double click on an address opens it for editing.
    QListWidget *box = w->MailList;
    QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, box->visualItemRect(box->item(0)).center());
    QTRY_VERIFY(w->NewAddPanel->isVisible());
    QCOMPARE(w->AddBtn->text(), QStringLiteral("&Edit"));
    QCOMPARE(w->EmailEDT->text(), QStringLiteral("a@example.org"));
    // Closes the address panel without saving.
    w->NACancelBtn->click();

    // A double click on a list opens its properties.
    QTest::mouseDClick(lists->viewport(), Qt::LeftButton, {}, lists->visualItemRect(lists->item(0)).center());
    QTRY_VERIFY(w->NewMLPanel->isVisible());
    QCOMPARE(w->NewMLLBL->caption(), QStringLiteral("Edit Mail List"));
    QCOMPARE(w->ListNameEDT->text(), QStringLiteral("Alpha"));
    w->CancelBtn->click();

    // Keys that move the selection load the list they reach.
    lists->setFocus();
    // Down moves from Alpha to Beta, which loads Beta with no addresses.
    QTest::keyClick(lists, Qt::Key_Down);
    QTRY_COMPARE(pathOf(*w->CurrentList), w.path("Beta/Beta.qpl"));
    QCOMPARE(w->MailList->count(), 0);
}

// Every key that moves the selection in the lists box loads the list it reaches, and the box keeps
// the focus.
void TestLists::keyboardSelectionLoadsTheList()
{
    Window w;
    w.createList(QStringLiteral("Alpha"));
    w.addAddress(QStringLiteral("a@example.org"));
    w.createList(QStringLiteral("Beta"));
    w.createList(QStringLiteral("Gamma"));
    w.addAddress(QStringLiteral("g1@example.org"));
    w.addAddress(QStringLiteral("g2@example.org"));
    // Keys reach the box only once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    QListWidget *lists = w->ListsLB;
    // Returns an empty string when no list is loaded.
    const auto shown = [&] { return w->CurrentList ? pathOf(*w->CurrentList) : QString(); };
    lists->setFocus();
    QVERIFY(lists->hasFocus());

    // Each step is the keys to press, the list they should load and its address count.
    struct Step
    {
        const char *what;
        std::function<void()> keys;
        const char *list;
        int addresses;
    };
    // From Gamma, Home goes to Alpha with 1, g to Gamma with 2, Up to Beta with 0, and Down back
    // to Gamma with 2.
    const Step steps[] = {
        {"Home", [&] { QTest::keyClick(lists, Qt::Key_Home); }, "Alpha", 1},
        {"first letter", [&] { QTest::keyClicks(lists, QStringLiteral("g")); }, "Gamma", 2},
        {"arrow up", [&] { QTest::keyClick(lists, Qt::Key_Up); }, "Beta", 0},
        {"arrow down", [&] { QTest::keyClick(lists, Qt::Key_Down); }, "Gamma", 2},
    };
    for (const Step &step : steps) {
        step.keys();
        const QString name = QString::fromLatin1(step.list);
        // The wait is long because each load arrives through events.
        QTRY_COMPARE_WITH_TIMEOUT(shown(), w.path(name + "/" + name + ".qpl"), 10000);
        QCOMPARE(w->MailList->count(), step.addresses);
        QCOMPARE(w->ListNameLBL->text(),
                 name + QStringLiteral(" - %1 addresses").arg(step.addresses));
        QVERIFY2(lists->hasFocus(), step.what); // further keys still reach the box
    }

    // Remove List removes the list that is shown.
    QTest::keyClick(lists, Qt::Key_Up);
    QTRY_COMPARE(shown(), w.path("Beta/Beta.qpl"));
    Dialogs::script().pushAnswer(Dialogs::Result::Yes);
    w->RemoveMailList1->trigger();
    QCOMPARE(lines(lists), (QStringList{"Alpha", "Gamma"}));

    // Ctrl+click on the selected line deselects it: the commands act as with no list.
    const QPoint alpha = lists->visualItemRect(lists->item(0)).center();
    QTest::mouseClick(lists->viewport(), Qt::LeftButton, {}, alpha);
    QTRY_COMPARE(shown(), w.path("Alpha/Alpha.qpl"));
    QVERIFY(w->RemoveMailList1->isEnabled());
    // A Ctrl+click on the selected row clears the selection, and the commands turn off as if no
    // list were loaded.
    QTest::mouseClick(lists->viewport(), Qt::LeftButton, Qt::ControlModifier, alpha);
    QCOMPARE(lists->selectedItems().size(), 0);
    QTRY_VERIFY(!w->RemoveMailList1->isEnabled());
    QVERIFY(!w->EditListBtn->isEnabled());
    QCOMPARE(w->ListNameLBL->text(), QString());

    // A selection made by code loads nothing.
    lists->setCurrentRow(1);
    QCoreApplication::processEvents();
    QCOMPARE(shown(), w.path("Alpha/Alpha.qpl"));
}

// A list whose path would not fit the 255-byte slot is refused, and nothing is made on disk.
void TestLists::tooLongPathRefused()
{
    Window w;
    // A program folder so deep that a list's path would not fit its 255-byte slot.
    QString deep = w.folder();
    // Each pass appends "/folder" and the current length, so the loop ends with the path somewhat
    // over 200 characters.
    while (deep.size() < 200)
        deep += QStringLiteral("/folder%1").arg(deep.size());
    QVERIFY(QDir().mkpath(deep));
    // New lists are then made under the deep folder.
    ProgramFolder::setOverride(deep);
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    // Folder, file name and ".qpl" add over 85 bytes to a path of over 200, so it is well past
    // 255.
    w.createList(QString(40, QLatin1Char('n')));
    QCOMPARE(Dialogs::script().records().size(), 1);
    QCOMPARE(Dialogs::script().records()[0].icon, Dialogs::Icon::Error);
    QVERIFY(QDir(deep).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    QCOMPARE(w->ListsLB->count(), 0);
    QVERIFY(w->NewListbtn->isEnabled());
    // A short name still fits.
    w.createList(QStringLiteral("ok"));
    QCOMPARE(w->ListsLB->count(), 1);
    QCOMPARE(pathOf(*w->ListHeaders[0]), deep + "/ok/ok.qpl");
}

// Check All inverts each mark in the Send To box.
void TestLists::checkAllInvertsMarks()
{
    Window w;
    // Null if the Send To box is not a list widget, in which case the test is skipped.
    auto *box = qobject_cast<QListWidget *>(w->SendToCL);
    if (!box)
        QSKIP("the Send To panel is not built in this tree");
    box->clear();
    for (int i = 0; i < 4; ++i) {
        auto *item = new QListWidgetItem(QStringLiteral("m%1").arg(i), box);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // i % 3 == 0 marks items 0 and 3, so the inverted marks are off, on, on, off.
        item->setCheckState(i % 3 == 0 ? Qt::Checked : Qt::Unchecked);
    }
    w->CheckAllBtnClick();
    QList<Qt::CheckState> states;
    for (int i = 0; i < 4; ++i)
        states << box->item(i)->checkState();
    QCOMPARE(states, (QList<Qt::CheckState>{Qt::Unchecked, Qt::Checked, Qt::Checked, Qt::Unchecked}));
}

// Each row is a sequence of inputs and whether Undo should be enabled afterwards.
void TestLists::undoIsOffInTheListsBox_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("undo");
    QTest::newRow("the lists box has it") << QStringList() << false;
    QTest::newRow("the Edit menu open by its key") << QStringList{"Alt+E"} << false;
    QTest::newRow("the menu closed again") << QStringList{"Alt+E", "Esc", "Esc"} << false;
    // Closing the menu and clicking the subject field gives a text field the focus, so Undo turns
    // on.
    QTest::newRow("from the menu bar to the subject")
        << QStringList{"Alt+E", "Esc", "click subject"} << true;
}

// Through the window as the keyboard and the mouse send them.
void TestLists::undoIsOffInTheListsBox()
{
    QFETCH(QStringList, keys);
    QFETCH(bool, undo);
    Window w;
    w.createList(QStringLiteral("News"));
    // Key events sent to the window reach it only once it is the active window.
    QApplication::setActiveWindow(w.form.get());
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    w->NewsletterLBLClick();
    w->ListsLB->setFocus();
    // With the lists box focused, Undo starts disabled.
    QVERIFY(!w->Undo1->isEnabled());
    QWindow *window = w->windowHandle();
    // "Alt+E" and "Esc" become key clicks sent to the window; any other entry is a click on the
    // subject field.
    for (const QString &key : keys) {
        if (key == QLatin1String("Alt+E"))
            QTest::keyClick(window, Qt::Key_E, Qt::AltModifier);
        else if (key == QLatin1String("Esc"))
            QTest::keyClick(window, Qt::Key_Escape);
        else
            QTest::mouseClick(w->SubjectEDT, Qt::LeftButton);
    }
    QCOMPARE(w->Undo1->isEnabled(), undo);
    // Closes a menu still open, so no popup stays open once the row ends.
    if (QApplication::activePopupWidget())
        QTest::keyClick(window, Qt::Key_Escape);
}

// Builds the application and runs every slot; the moc include is needed because the class is
// declared in this file.
QTEST_MAIN(TestLists)
#include "tst_lists.moc"
