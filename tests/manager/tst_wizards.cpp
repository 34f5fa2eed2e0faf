/*
 * Exercises the manager's wizard window in-process at three levels: the page table in WizardPages,
 * the shipped page files, and the TNLWizardForm driven through the main form's menu actions,
 * buttons and tabs. init writes an empty settings file so that the main form does not treat the
 * run as a first start. It then copies every wizard page into a fresh program folder and has the
 * main form create the wizard. cleanup destroys the main form, which must also clear the global
 * NLWizardForm. Dialogs::script() supplies answers to message boxes: a test queues an answer
 * before an action that shows a message, then reads back the texts shown.
 */
#include <memory>

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextCursor>
#include <QtTest>

#include "manager/core/wizardpages.h"
#include "manager/mainform.h"
#include "manager/nlwizard.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/richedit.h"
#include "platform/sound.h"
#include "tests/support/window/testprogram.h"

using WizardPages::Wizard;

// Lets Wizard travel as a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(WizardPages::Wizard)

namespace {

const QString Missing = QStringLiteral("Wizard File not found. Please reinstall Quillpost.");

// Lists the page file names of both wizards, newsletter first and each in page order, taken from
// WizardPages::pageCount and pageFile. installPages and shippedPagesLoad both rely on this list.
QStringList pageNames()
{
    QStringList names;
    for (Wizard w : {Wizard::Newsletter, Wizard::MailList})
        for (int p = 1; p <= WizardPages::pageCount(w); ++p)
            names << WizardPages::pageFile(w, p);
    return names;
}

} // namespace

class TestWizards : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stepTable_data();
    void stepTable();
    void shippedPagesLoad();
    void pagesNameTheButtonsShown_data();
    void pagesNameTheButtonsShown();

    void openingPlacesAndLocks_data();
    void openingPlacesAndLocks();
    void nextAndBackWalkThePages();
    void restoreKeepsButtons_data();
    void restoreKeepsButtons();
    void missingFirstPageDoesNotOpen();
    void missingLaterPageClosesWizard();
    void newCommandsMoveFirstPageOnly();
    void tabHook_data();
    void tabHook();
    void tabHookAtLastPageKeepsButtons();
    void tabFromCodeMovesNothing();
    void firstStartOffersMailListWizard();

private:
    void installPages();
    // NLWizardForm is a global that the main form creates. The newsletter and mail list wizards
    // both run in this one window.
    TNLWizardForm *wizard() const { return NLWizardForm; }

    std::unique_ptr<TestProgram> m_program;
    std::unique_ptr<TMainForm> m_form;
};

void TestWizards::init()
{
    m_program = std::make_unique<TestProgram>();
    QVERIFY(m_program->isValid());
    // A settings file: not a first start.
    QFile ini(m_program->path(QStringLiteral("Quillpost.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.close();
    installPages();
    m_form = std::make_unique<TMainForm>();
    // createNLWizardForm sets the global that wizard() reads, and the QVERIFY after it depends on
    // that.
    m_form->createNLWizardForm();
    QVERIFY(wizard());
}

void TestWizards::cleanup()
{
    m_form.reset();
    // Destroying the main form must also clear the global; otherwise the next test's wizard()
    // would see a dangling pointer.
    QVERIFY(!NLWizardForm);
    m_program.reset();
}

void TestWizards::installPages()
{
    for (const QString &name : pageNames()) {
        const QString target = m_program->path(name);
        // The target is removed first because QFile::copy does not overwrite an existing file.
        QFile::remove(target);
        QVERIFY2(QFile::copy(QStringLiteral(QP_SOURCE_DIR "/data/") + name, target),
                 qPrintable(name));
    }
}

void TestWizards::stepTable_data()
{
    QTest::addColumn<Wizard>("wizard");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");           // 0: nothing happens
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("back");         // -1 untouched, 0 disabled, 1 enabled
    QTest::addColumn<bool>("last");
    // Each row is one step from a page. For example, "nl next 5" goes from page 5 to page 6, the
    // Congrats page, which disables Back and is marked last. A step off either end, such as "nl
    // next 6" or "nl back 1", yields no step at all.
    QTest::newRow("nl next 1") << Wizard::Newsletter << true << 1 << 2 << "Adding Content" << 1 << false;
    QTest::newRow("nl next 3") << Wizard::Newsletter << true << 3 << 4 << "Sending to a Mail List" << -1 << false;
    QTest::newRow("nl next 5") << Wizard::Newsletter << true << 5 << 6 << "Congrats!" << 0 << true;
    QTest::newRow("nl next 6") << Wizard::Newsletter << true << 6 << 0 << "" << -1 << false;
    QTest::newRow("nl back 2") << Wizard::Newsletter << false << 2 << 1 << "Quillpost Newsletter Wizard" << 0 << false;
    QTest::newRow("nl back 5") << Wizard::Newsletter << false << 5 << 4 << "Sending to a Mail List" << -1 << false;
    QTest::newRow("nl back 6") << Wizard::Newsletter << false << 6 << 0 << "" << -1 << false;
    QTest::newRow("nl back 1") << Wizard::Newsletter << false << 1 << 0 << "" << -1 << false;
    QTest::newRow("ml next 1") << Wizard::MailList << true << 1 << 2 << "Setting list info" << 1 << false;
    QTest::newRow("ml next 6") << Wizard::MailList << true << 6 << 7 << "Setting Auto Maint." << -1 << false;
    QTest::newRow("ml next 7") << Wizard::MailList << true << 7 << 8 << "Congrats!" << 0 << true;
    QTest::newRow("ml next 8") << Wizard::MailList << true << 8 << 0 << "" << -1 << false;
    QTest::newRow("ml back 2") << Wizard::MailList << false << 2 << 1 << "Quillpost Mail List Wizard" << 0 << false;
    QTest::newRow("ml back 7") << Wizard::MailList << false << 7 << 6 << "Setting Misc Options" << -1 << false;
    QTest::newRow("ml back 8") << Wizard::MailList << false << 8 << 0 << "" << -1 << false;
}

void TestWizards::stepTable()
{
    QFETCH(Wizard, wizard);
    QFETCH(bool, forward);
    QFETCH(int, from);
    QFETCH(int, to);
    // next and back return an empty optional when there is no page to move to. A present Step
    // carries the new page, its title, an optional Back state and whether it is the last page.
    const std::optional<WizardPages::Step> s =
        forward ? WizardPages::next(wizard, from) : WizardPages::back(wizard, from);
    QCOMPARE(s.has_value(), to != 0);
    if (!s)
        return;
    QCOMPARE(s->page, to);
    QTEST(s->title, "title");
    QFETCH(int, back);
    // An absent backEnabled means the step leaves the Back button as it was; these are the rows
    // with -1.
    QCOMPARE(s->backEnabled.has_value(), back >= 0);
    if (s->backEnabled)
        QCOMPARE(*s->backEnabled, back == 1);
    QTEST(s->lastPage, "last");
}

void TestWizards::shippedPagesLoad()
{
    // Six newsletter pages plus eight mail list pages, as the last rows of the step table show,
    // make 14 files.
    QCOMPARE(pageNames().size(), 14);
    for (const QString &name : pageNames()) {
        // A file that cannot be opened yields empty bytes, which then fail the RTF header check
        // with the file's name.
        const QByteArray bytes = [&] {
            QFile f(m_program->path(name));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY2(bytes.startsWith("{\\rtf1"), qPrintable(name));
        for (char c : bytes)
            QVERIFY2(uchar(c) < 0x80, qPrintable(name + QStringLiteral(" is not 7-bit")));
        TRichEdit editor;
        editor.Lines().LoadFromFile(m_program->path(name));
        QVERIFY2(editor.Lines().Count() >= 3, qPrintable(name));
        // Each page opens with a bold heading.
        QTextCursor c(editor.document());
        // QTextCursor::charFormat reports the format of the character before the cursor, so
        // position 1 reads the first character of the heading.
        c.setPosition(1);
        QVERIFY2(c.charFormat().font().bold(), qPrintable(name));
        // The text is checked after RTF loading, so any backslash here would be visible to the
        // user. MLW0005.dat is the single page allowed to show one.
        QVERIFY2(!editor.Text().contains(QLatin1Char('\\')) || name == QLatin1String("MLW0005.dat"),
                 qPrintable(name));
    }
}

void TestWizards::pagesNameTheButtonsShown_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("panel"); // where the page sends the user
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("MLW0001") << "MLW0001.dat" << "MailListPanel" << QStringList{"New"};
    QTest::newRow("MLW0002") << "MLW0002.dat" << "NewMLPanel" << QStringList{"Save"};
    QTest::newRow("MLW0004") << "MLW0004.dat" << "MailListPanel" << QStringList{"Mail"};
    QTest::newRow("MLW0005") << "MLW0005.dat" << "MiscTS" << QStringList{"...", "Edit"};
    QTest::newRow("MLW0007") << "MLW0007.dat" << "NewMailPanel" << QStringList{"Maint."};
    QTest::newRow("NLW0001") << "NLW0001.dat" << "NewsLetterPanel" << QStringList{"New"};
    QTest::newRow("NLW0002") << "NLW0002.dat" << "NewsLetterPanel"
                             << QStringList{"Date", "Time", "Spell"};
    QTest::newRow("NLW0003") << "NLW0003.dat" << "DigestPanel" << QStringList{"Default Font"};
    QTest::newRow("NLW0004") << "NLW0004.dat" << "NewsLetterPanel" << QStringList{"Send"};
}

// A page that names a button ("the X button", "the X and Y buttons") names it as the panel
// it sends the user to shows it.
void TestWizards::pagesNameTheButtonsShown()
{
    QFETCH(QString, page);
    QFETCH(QString, panel);
    QFETCH(QStringList, buttons);
    TRichEdit editor;
    editor.Lines().LoadFromFile(m_program->path(page));
    // simplified() collapses line breaks and runs of spaces to single spaces, so a phrase split
    // across lines still matches.
    const QString text = editor.Text().simplified();
    static const QRegularExpression named(
        QStringLiteral(R"(\b[Tt]he (\.\.\.|[A-Z][\w.]*(?: [A-Z]\w*)*)(?: and ([A-Z]\w*))? buttons?\b)"));
    QStringList found;
    for (auto it = named.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        found << m.captured(1);
        if (m.hasCaptured(2))
            found << m.captured(2);
    }
    // The lists are compared as lists, so the order and any repeats in the page text must match
    // the table exactly.
    QCOMPARE(found, buttons);

    // Panels are looked up by object name anywhere under the main form, so the table's names must
    // equal the widgets' objectName values.
    auto *where = m_form->findChild<QWidget *>(panel);
    QVERIFY2(where, qPrintable(panel));
    QStringList shown;
    for (const QAbstractButton *b : where->findChildren<QAbstractButton *>())
        shown << QString(b->text()).remove(QLatin1Char('&'));
    for (const QString &b : buttons)
        QVERIFY2(shown.contains(b), qPrintable(page + QStringLiteral(": no button \"") + b
                                               + QStringLiteral("\" on ") + panel));
}

void TestWizards::openingPlacesAndLocks_data()
{
    QTest::addColumn<bool>("newsletter");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("newsletter") << true << "Quillpost Newsletter Wizard" << "Creating a new document"
                                << "Step 1: A new newsletter";
    QTest::newRow("mail list") << false << "Quillpost Mail List Wizard" << "Creating a new mail list"
                               << "Step 1: A new mail list";
}

void TestWizards::openingPlacesAndLocks()
{
    QFETCH(bool, newsletter);
    // The main form is shown and exposed first because the wizard's position is checked against
    // the form's frame geometry.
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    (newsletter ? m_form->Newsletter1 : m_form->MailList1)->trigger();
    QVERIFY(wizard()->isVisible());
    QVERIFY(!wizard()->isModal());
    QVERIFY(wizard()->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(wizard()->windowTitle(), QStringLiteral("Newsletter Wizard"));
    QCOMPARE(wizard()->size(), QSize(339, 241));
    const QRect main = m_form->frameGeometry();
    // The wizard sits 5 pixels in from the main frame's left edge and 290 pixels above its bottom.
    // For example, a frame with top 100 and height 600 puts the wizard's top at 410.
    QCOMPARE(wizard()->pos(), QPoint(main.left() + 5, main.top() + main.height() - 290));
    QTEST(wizard()->Label1->text(), "header");
    QCOMPARE(wizard()->StepLBL->text(), QStringLiteral("1"));
    QTEST(wizard()->StepNameLBL->text(), "opening");
    QTEST(wizard()->RichEdit1->Lines()[0], "firstLine");
    QCOMPARE(m_form->NewsletterWizardOn, newsletter);
    QCOMPARE(m_form->MailListWizardOn, !newsletter);
    QVERIFY(!m_form->Newsletter1->isEnabled());
    QVERIFY(!m_form->MailList1->isEnabled());
    QVERIFY(!wizard()->BackBtn->isEnabled());
    QVERIFY(wizard()->NextBtn->isEnabled());
    QCOMPARE(wizard()->CancelBtn->text(), QStringLiteral("&Cancel"));

    // While it runs, neither wizard can be opened again.
    (newsletter ? m_form->MailList1 : m_form->Newsletter1)->trigger();
    // Only the newsletter flag is read back, so this checks that the running wizard kept its kind
    // after the other action was triggered.
    QCOMPARE(m_form->NewsletterWizardOn, newsletter);

    // Cancel must hide the wizard, clear both "On" flags and re-enable both menu actions.
    wizard()->CancelBtn->click();
    QVERIFY(!wizard()->isVisible());
    QVERIFY(!m_form->NewsletterWizardOn && !m_form->MailListWizardOn);
    QVERIFY(m_form->Newsletter1->isEnabled() && m_form->MailList1->isEnabled());
}

void TestWizards::nextAndBackWalkThePages()
{
    m_form->Newsletter1->trigger();
    TNLWizardForm *w = wizard();
    w->NextBtn->click();
    QCOMPARE(w->StepLBL->text(), QStringLiteral("2"));
    QCOMPARE(w->StepNameLBL->text(), QStringLiteral("Adding Content"));
    QVERIFY(w->BackBtn->isEnabled());
    QCOMPARE(w->RichEdit1->Lines()[0], QStringLiteral("Step 2: Subject and letter"));
    w->BackBtn->click();
    QCOMPARE(w->StepLBL->text(), QStringLiteral("1"));
    QCOMPARE(w->StepNameLBL->text(), QStringLiteral("Quillpost Newsletter Wizard"));
    QVERIFY(!w->BackBtn->isEnabled());
    // Five Next clicks from page 1 reach page 6, the newsletter wizard's last page.
    for (int i = 0; i < 5; ++i)
        w->NextBtn->click();
    QCOMPARE(w->StepLBL->text(), QStringLiteral("6"));
    QCOMPARE(w->StepNameLBL->text(), QStringLiteral("Congrats!"));
    // On the last page Cancel reads Finish, and both Next and Back are disabled.
    QCOMPARE(w->CancelBtn->text(), QStringLiteral("Finish"));
    QVERIFY(!w->NextBtn->isEnabled());
    QVERIFY(!w->BackBtn->isEnabled());
    QCOMPARE(w->RichEdit1->Lines()[0], QStringLiteral("Congratulations!"));

    // Finish closes; opening again starts at page 1 with page 1's buttons.
    w->CancelBtn->click();
    QVERIFY(!w->isVisible());
    // Closing with Finish restores the &Cancel caption, so the next opening does not show Finish.
    QCOMPARE(w->CancelBtn->text(), QStringLiteral("&Cancel"));
    // The mail list wizard opens in the same window after a newsletter run and must start again at
    // page 1.
    m_form->MailList1->trigger();
    QCOMPARE(w->StepLBL->text(), QStringLiteral("1"));
    QVERIFY(w->NextBtn->isEnabled());
    QVERIFY(!w->BackBtn->isEnabled());
    // The close box resets the wizard like Cancel.
    w->close();
    QVERIFY(!m_form->MailListWizardOn);
    QVERIFY(m_form->MailList1->isEnabled());
}

void TestWizards::restoreKeepsButtons_data()
{
    QTest::addColumn<Wizard>("which");
    QTest::addColumn<int>("nexts");
    QTest::addColumn<bool>("back");
    QTest::addColumn<bool>("next");
    QTest::newRow("first page") << Wizard::Newsletter << 0 << false << true;
    QTest::newRow("page 3") << Wizard::Newsletter << 2 << true << true;
    QTest::newRow("last page") << Wizard::Newsletter << 5 << false << false;
    QTest::newRow("mail list page 5") << Wizard::MailList << 4 << true << true;
    QTest::newRow("mail list last page") << Wizard::MailList << 7 << false << false;
}

// Minimising and restoring the window is no new opening: the page keeps its buttons.
void TestWizards::restoreKeepsButtons()
{
    QFETCH(Wizard, which);
    QFETCH(int, nexts);
    QFETCH(bool, back);
    QFETCH(bool, next);
    (which == Wizard::Newsletter ? m_form->Newsletter1 : m_form->MailList1)->trigger();
    TNLWizardForm *w = wizard();
    for (int i = 0; i < nexts; ++i)
        w->NextBtn->click();
    // Step labels count from 1, so after nexts clicks the label shows nexts + 1; for example, 2
    // clicks show page 3.
    const QString step = QString::number(nexts + 1);
    QCOMPARE(w->StepLBL->text(), step);
    // Two rounds check that one minimise and restore does not change what the next round finds.
    for (int round = 0; round < 2; ++round) {
        w->showMinimized();
        // Events are processed so that the window-state changes reach the wizard before the
        // buttons are read.
        QCoreApplication::processEvents();
        w->showNormal();
        QCoreApplication::processEvents();
        QVERIFY(w->isVisible());
        QCOMPARE(w->StepLBL->text(), step);
        QCOMPARE(w->BackBtn->isEnabled(), back);
        QCOMPARE(w->NextBtn->isEnabled(), next);
    }
    if (next) {
        w->NextBtn->click();
        QCOMPARE(w->StepLBL->text(), QString::number(nexts + 2));
    }
    if (back) {
        w->BackBtn->click();
        // After the extra Next, Back returns to nexts + 1; without it, Back steps down to nexts.
        // For the "page 3" row, Next goes to 4 and Back returns to 3.
        QCOMPARE(w->StepLBL->text(), QString::number(next ? nexts + 1 : nexts));
    }
}

void TestWizards::missingFirstPageDoesNotOpen()
{
    QVERIFY(QFile::remove(m_program->path(QStringLiteral("MLW0001.dat"))));
    // The error box comes up instead of the wizard, so its answer is queued before the trigger.
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    m_form->MailList1->trigger();
    QCOMPARE(Dialogs::script().texts(), QStringList{Missing});
    QCOMPARE(Dialogs::script().records()[0].icon, Dialogs::Icon::Error);
    QVERIFY(!wizard()->isVisible());
    QVERIFY(!m_form->MailListWizardOn);
    QVERIFY(m_form->MailList1->isEnabled() && m_form->Newsletter1->isEnabled());

    // An unreadable page counts as missing: a folder stands in its place.
    QVERIFY(QDir().mkdir(m_program->path(QStringLiteral("MLW0001.dat"))));
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    m_form->MailList1->trigger();
    // texts() accumulates across calls, which is why the second failure makes the list two entries
    // long.
    QCOMPARE(Dialogs::script().texts(), (QStringList{Missing, Missing}));
    QVERIFY(!wizard()->isVisible());
}

void TestWizards::missingLaterPageClosesWizard()
{
    // NLW0003.dat is page 3, so the first Next works and the second one hits the missing file.
    QVERIFY(QFile::remove(m_program->path(QStringLiteral("NLW0003.dat"))));
    m_form->Newsletter1->trigger();
    wizard()->NextBtn->click();
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    wizard()->NextBtn->click();
    QCOMPARE(Dialogs::script().texts(), QStringList{Missing});
    QVERIFY(!wizard()->isVisible());
    QVERIFY(!m_form->NewsletterWizardOn);
    QVERIFY(m_form->Newsletter1->isEnabled());
    // After the forced close, Next is enabled again, so the next opening starts with page 1's
    // buttons.
    QVERIFY(wizard()->NextBtn->isEnabled());
}

void TestWizards::newCommandsMoveFirstPageOnly()
{
    m_form->Newsletter1->trigger();
    // Creating a newsletter while page 1 is shown advances the wizard to page 2.
    m_form->NewNewsletter1->trigger();
    QCOMPARE(wizard()->StepLBL->text(), QStringLiteral("2"));
    wizard()->NextBtn->click();
    m_form->NewFileBtn->click();
    // On page 3 the New file button leaves the page alone; the new commands move the wizard only
    // off page 1.
    QCOMPARE(wizard()->StepLBL->text(), QStringLiteral("3"));
    // A new list does nothing to the newsletter wizard.
    m_form->NewMailList1->trigger();
    QCOMPARE(wizard()->StepLBL->text(), QStringLiteral("3"));
    // This CancelBtn belongs to the main form, not to the wizard.
    m_form->CancelBtn->click();
    wizard()->close();

    m_form->MailList1->trigger();
    // NewListbtn moves the mail list wizard from page 1 to page 2.
    m_form->NewListbtn->click();
    QCOMPARE(wizard()->StepLBL->text(), QStringLiteral("2"));
    QCOMPARE(wizard()->StepNameLBL->text(), QStringLiteral("Setting list info"));
}

void TestWizards::tabHook_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("title");
    QTest::newRow("SMTP") << "SMTPTS" << "3" << "Setting SMTP server";
    QTest::newRow("POP") << "POPTS" << "4" << "Setting POP server";
    QTest::newRow("Misc.") << "MiscTS" << "5" << "Setting misc info";
    QTest::newRow("Auto Maintenance") << "AMTS" << "7" << "Setting Auto Maint.";
}

void TestWizards::tabHook()
{
    QFETCH(QString, tab);
    m_form->MailList1->trigger();
    m_form->NewMailList1->trigger(); // page 2
    // Back is disabled on page 1, and the tab jump below must leave it that way.
    wizard()->BackBtn->click();      // back at page 1, Back disabled
    QWidget *page = m_form->PageControl1->findChild<QWidget *>(tab);
    QVERIFY(page);
    m_form->PageControl1->setCurrentWidget(page); // as the user's tab click
    QTEST(wizard()->StepLBL->text(), "step");
    QTEST(wizard()->StepNameLBL->text(), "title");
    QVERIFY(!wizard()->BackBtn->isEnabled());
    // Moving to the list tab leaves the wizard on the page that the last tab picked.
    m_form->PageControl1->setCurrentWidget(m_form->ListTS);
    QTEST(wizard()->StepLBL->text(), "step");
}

void TestWizards::tabHookAtLastPageKeepsButtons()
{
    m_form->MailList1->trigger();
    // Seven Next clicks reach page 8, the mail list wizard's last page.
    for (int i = 0; i < 7; ++i)
        wizard()->NextBtn->click();
    QCOMPARE(wizard()->StepLBL->text(), QStringLiteral("8"));
    m_form->NewMailList1->trigger();
    // The auto-maintenance tab moves the wizard back to page 7, but the last page's disabled Next
    // and Finish caption remain.
    m_form->PageControl1->setCurrentWidget(m_form->AMTS);
    QCOMPARE(wizard()->StepLBL->text(), QStringLiteral("7"));
    QVERIFY(!wizard()->NextBtn->isEnabled());
    QCOMPARE(wizard()->CancelBtn->text(), QStringLiteral("Finish"));
}

void TestWizards::tabFromCodeMovesNothing()
{
    // No wizard, or only the newsletter wizard: the tabs change nothing.
    m_form->NewMailList1->trigger();
    m_form->PageControl1->setCurrentWidget(m_form->POPTS);
    QCOMPARE(wizard()->StepLBL->text(), QStringLiteral("1"));
    m_form->Newsletter1->trigger();
    m_form->PageControl1->setCurrentWidget(m_form->SMTPTS);
    QCOMPARE(wizard()->StepLBL->text(), QStringLiteral("1"));
    wizard()->close();
    m_form->CancelBtn->click();

    // Check Mail chooses the POP page from code for a list without a POP server.
    m_form->NewMailList1->trigger();
    m_form->ListNameEDT->setText(QStringLiteral("News"));
    m_form->SaveBtn->click();
    // Saving a named list adds it to the list box, and that list has no POP server.
    QCOMPARE(m_form->ListsLB->count(), 1);
    m_form->MailList1->trigger();
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    m_form->CheckMail1->trigger();
    QCOMPARE(Dialogs::script().texts(),
             QStringList{QStringLiteral("You must specify a POP server to retrieve mail from.")});
    // The POP tab is selected by code, and the wizard stays on page 1 even though a click on POPTS
    // leads to page 4.
    QCOMPARE(m_form->PageControl1->currentWidget(), m_form->POPTS);
    QCOMPARE(wizard()->StepLBL->text(), QStringLiteral("1"));
}

void TestWizards::firstStartOffersMailListWizard()
{
    // The old form is destroyed before the settings file is removed, so the new form starts
    // without that file.
    m_form.reset();
    QVERIFY(QFile::remove(m_program->path(QStringLiteral("Quillpost.ini"))));
    m_form = std::make_unique<TMainForm>();
    m_form->createNLWizardForm();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    // QTRY_VERIFY polls while events run, because the flag is not expected to be set until after
    // the window becomes active.
    QTRY_VERIFY(m_form->MailListWizardOn);
    QVERIFY(wizard()->isVisible());
    wizard()->close();
    // Only once.
    m_form->activateWindow();
    // qWait(0) processes pending events so that any reaction to the new activation has run before
    // the flag is read.
    QTest::qWait(0);
    QVERIFY(!m_form->MailListWizardOn);
}

QTEST_MAIN(TestWizards)
#include "tst_wizards.moc"
