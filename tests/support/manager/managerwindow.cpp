/*
 * Builds a Quillpost main window for one test on top of a TestProgram folder, and drives it as a
 * user would. The constructor lets the setup's inFolder hook complete paths, then writes each list
 * file and appends it to the settings' list paths in setup order. Unless the setup is a first
 * start, it writes Quillpost.ini; it then creates, sizes and shows the TMainForm and selects a
 * row. The helpers click the form's buttons and type into its editors, checking with QVERIFY that
 * each panel shows before going on.
 */
#include "tests/support/manager/managerwindow.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QTest>

#include "platform/labeleffect.h"
#include "platform/lineedit.h"
#include "platform/richedit.h"

ManagerSetup ManagerSetup::firstStart()
{
    ManagerSetup setup;
    setup.writeSettings = false;
    return setup;
}

ManagerWindow::ManagerWindow(const ManagerSetup &given)
    : TestProgram(given.date, given.time)
{
    // A copy, since inFolder may change the setup it is given.
    ManagerSetup setup = given;
    if (setup.inFolder)
        setup.inFolder(setup, *this);
    Settings::UserSettings settings = setup.settings;
    for (const ManagerSetup::List &list : setup.lists) {
        const QString file = path(list.file);
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        TListRecord header = list.header;
        // A header left without a FileName gets the file's storable path.
        if (header.FileName.text().isEmpty())
            header.FileName.setText(storablePath(file));
        RecordList entries;
        for (const auto &[name, address] : list.entries) {
            auto e = std::make_shared<TListRecord>();
            e->Name.setText(name);
            e->Address.setText(address);
            entries.push_back(e);
        }
        saveList(file, header, entries);
        settings.listPaths.push_back(storablePath(file));
        // m_lists keeps the relative names in setup order for listPath(i).
        m_lists.push_back(list.file);
    }
    if (setup.writeSettings)
        Settings::writeSettings(path(QStringLiteral("Quillpost.ini")), settings);

    // Created only after every file is on disk.
    form = std::make_unique<TMainForm>();
    if (setup.size.isValid())
        form->resize(setup.size);
    form->show();
    if (setup.selectList >= 0)
        selectList(setup.selectList);
}

ManagerWindow::~ManagerWindow()
{
    // Reset here, before the TestProgram base destructor runs, so the window ends before its
    // folder.
    form.reset();
}

void ManagerWindow::selectList(int row)
{
    form->ListsLB->setCurrentRow(row);
    // After the row is set, the click handler is called as a mouse click would call it.
    form->ListsLBClick();
}

void ManagerWindow::createList(const QString &name)
{
    form->NewListbtn->click();
    QVERIFY(form->NewMLPanel->isVisible());
    form->ListNameEDT->setText(name);
    QVERIFY(form->SaveBtn->isEnabled());
    form->SaveBtn->click();
}

void ManagerWindow::addAddress(const QString &email, const QString &name)
{
    form->NewBtn->click();
    QVERIFY(form->NewAddPanel->isVisible());
    // The address goes in by key clicks, so the edit's key handling runs; the name is set
    // directly.
    QTest::keyClicks(form->EmailEDT, email);
    form->NameEDT->setText(name);
    form->AddBtn->click();
}

void ManagerWindow::openSendPanel(QWidget *page)
{
    QVERIFY(form->SendMailToBtn->isEnabled());
    QTest::mouseClick(form->SendMailToBtn, Qt::LeftButton);
    QVERIFY(form->SendMailPanel->isVisible());
    // The page stays as the last send left it.
    form->PageControl3->setCurrentWidget(page);
    // The test fails unless the panel opens 250 pixels high.
    QCOMPARE(form->SendMailPanel->height(), 250);
}

void ManagerWindow::type(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        // ASCII goes as ordinary key clicks. Any other character goes as a key event with no key
        // code, carrying the character as its text.
        if (c.unicode() < 128)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

QString ManagerWindow::status() const
{
    return form->StatusBar->text();
}

QString ManagerWindow::cell(int col, int row) const
{
    return form->mailCell(col, row);
}

void ManagerWindow::typeLetter(const QString &subject, const QString &letter)
{
    QTest::mouseClick(form->NewsletterLBL, Qt::LeftButton);
    type(form->SubjectEDT, subject);
    form->LetterRE->setFocus();
    type(form->LetterRE, letter);
}

QStringList ManagerWindow::smtpGreeting()
{
    // The HELO line carries QHostInfo's local host name, so the script matches what the client
    // sends on this machine.
    return {QStringLiteral("S: 220 fake"), QStringLiteral("C: HELO ") + QHostInfo::localHostName(),
            QStringLiteral("S: 250 fake")};
}
