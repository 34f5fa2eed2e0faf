/*
 * Tests TMainForm as a shown window inside a TestProgram, which supplies a program folder for the
 * settings file, the Inbox and User folders and list files, records requested sounds, and through
 * Dialogs::script queues answers to message boxes and file dialogs and records what was shown.
 * Each test builds its own form through makeForm, which shows it and waits for exposure so that
 * geometry and visibility are real. Tests then act through menu actions, buttons and public
 * fields, and check panel geometry, captions, menus, timers, the settings file and the dialogs
 * shown. init makes a fresh TestProgram for each test and cleanup destroys it before the next.
 */
#include <memory>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include "mailclients/pop3cli.h"
#include "mailclients/smtpcli.h"
#include "manager/core/listfile.h"
#include "manager/mainform.h"
#include "manager/splashform.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/gauge.h"
#include "platform/labeleffect.h"
#include "platform/paths.h"
#include "platform/sound.h"
#include "platform/spinedit.h"
#include "platform/supertimer.h"
#include "platform/wait.h"
#include "tests/support/testfiles.h"
#include "tests/support/window/testprogram.h"

namespace {

// The sound files asked for so far, in request order; Sound::clearRequests empties the list.
QStringList soundNames()
{
    return TestProgram::soundNames();
}

QRect geometryOf(const QWidget *w)
{
    return w->geometry();
}

} // namespace

class TestMainForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startupCreatesFolders();
    void startupReportsFolderThatCannotBeMade();
    void startupReadsSettings();
    void startupReportsMissingListFiles();
    void unreadableSettingsAreNotWrittenOver();
    void firstStartDefaults();
    void componentsAndTimers();
    void panelGeometry();
    void resizeKeepsRightEdges();
    void mailListCaptionToggles();
    void rightPanelScheme();
    void panelsFitAfterResize_data();
    void panelsFitAfterResize();
    void captions_data();
    void captions();
    void soundsOnlyWhenSoundsIsOn();
    void startupCueAlways();
    void hintsOption();
    void statusReset();
    void sizeLimits();
    void menuTree_data();
    void menuTree();
    void generalPropertiesSave();
    void generalPropertiesCancel();
    void generalFileChoosers_data();
    void generalFileChoosers();
    void pathsTheSettingsCannotHoldAreRefused_data();
    void pathsTheSettingsCannotHoldAreRefused();
    void closingWritesSettings();
    void failedWriteIsShownAndWindowCloses();

private:
    std::unique_ptr<TMainForm> makeForm();
    QString programFile(const QString &name) const { return m_program->path(name); }
    // Fresh for each test: init makes it and cleanup destroys it.
    std::unique_ptr<TestProgram> m_program;
};

void TestMainForm::init()
{
    // Each test gets its own program folder, so settings, folders and list files from one test
    // never reach the next.
    m_program = std::make_unique<TestProgram>();
    QVERIFY(m_program->isValid());
}

void TestMainForm::cleanup()
{
    m_program.reset(); // fails the test on a dialog left unanswered
}

// The caller owns the form; resetting the pointer destroys it, and making another reruns start-up
// in the same program folder.
std::unique_ptr<TMainForm> TestMainForm::makeForm()
{
    auto form = std::make_unique<TMainForm>();
    form->show();
    // Only a warning is logged on a timeout; the test goes on either way.
    if (!QTest::qWaitForWindowExposed(form.get()))
        qWarning("main window not exposed");
    return form;
}

void TestMainForm::startupCreatesFolders()
{
    auto form = makeForm();
    // All three folders are made at start-up, none of them existing before.
    QVERIFY(QFileInfo(programFile("User")).isDir());
    QVERIFY(QFileInfo(programFile("User/Sent Mail")).isDir());
    QVERIFY(QFileInfo(programFile("Inbox")).isDir());
    QVERIFY(Dialogs::script().records().isEmpty());
    // Creation writes nothing of its own.
    QVERIFY(!QFile::exists(programFile("Quillpost.ini")));

    // Existing folders are left as they are.
    QVERIFY(writeFile(programFile("Inbox/kept.txt"), "x"));
    // Making the form again reruns start-up over folders that now exist.
    form.reset();
    form = makeForm();
    QVERIFY(QFile::exists(programFile("Inbox/kept.txt")));
    QVERIFY(Dialogs::script().records().isEmpty());
}

void TestMainForm::startupReportsFolderThatCannotBeMade()
{
    // A file where the folder "User" should be.
    QVERIFY(writeFile(programFile("User"), "not a folder"));
    // Two answers, one per error box: with User a file, User/Sent Mail cannot be made either.
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    auto form = makeForm();
    QCOMPARE(Dialogs::script().unansweredCount(), 0);
    const QString folder = m_program->folder() + QLatin1Char('/');
    QCOMPARE(Dialogs::script().texts(),
             QStringList({"Could not create directory " + folder + "User.",
                          "Could not create directory " + folder + "User/Sent Mail."}));
    for (const Dialogs::Record &r : Dialogs::script().records())
        QCOMPARE(r.icon, Dialogs::Icon::Error);
    // Inbox is still made although User failed.
    QVERIFY(QFileInfo(programFile("Inbox")).isDir());
    // Start-up went on: the window works.
    QCOMPARE(form->StatusBar->text(), QStringLiteral("Status:"));
    QVERIFY(form->ClearStatusTimer1->isActive());
}

void TestMainForm::startupReadsSettings()
{
    // Every line uses CRLF and both sections are read; each value should show up in the matching
    // field or control below.
    QVERIFY(writeFile(programFile("Quillpost.ini"),
              "[User Settings]\r\nUser=Ann\r\nTimeout=33\r\nColor=255\r\nHints=0\r\nSounds=0\r\n"
              "Auto Save=0\r\nPassword=PQ\r\n[Digest Font]\r\nName=Liberation Sans\r\nSize=11\r\n"
              "Style=24\r\nColor=65280\r\n"));
    auto form = makeForm();
    QCOMPARE(form->UserOpName, QByteArray("Ann"));
    QCOMPARE(form->UserPopPassword, QByteArray("ab"));
    QCOMPARE(form->se_Timeout->currentValue(), 33);
    QVERIFY(!form->Hints1->isChecked());
    QVERIFY(!form->showHints());
    QVERIFY(!form->Sounds1->isChecked());
    QVERIFY(!form->cb_AutoSaveLists->isChecked());
    QCOMPARE(form->ClientArea->palette().color(QPalette::Window), QColor(255, 0, 0));
    QCOMPARE(form->StatusPanel->palette().color(QPalette::Window), QColor(255, 0, 0));
    QCOMPARE(form->DigestFont.family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(form->DigestFont.pointSize(), 11);
    QVERIFY(!form->DigestFont.bold());
    QVERIFY(form->DigestFont.italic());
    QVERIFY(form->DigestFont.strikeOut());
    QCOMPARE(form->DigestFontColor, QColor(0, 255, 0));
    // A settings file that could be read means this is not the first start.
    QVERIFY(!form->isFirstStart());
}

void TestMainForm::startupReportsMissingListFiles()
{
    QVERIFY(QDir(m_program->folder()).mkdir("News"));
    // A real list file at listPath, so of the two entries only List0 names a missing file.
    TListRecord header;
    header.Name.setText("News");
    const QString listPath = programFile("News/News.qpl");
    header.FileName.setText(listPath.toUtf8());
    saveList(listPath, header, {});
    // A damaged Count far beyond the keys there are: only the keys there are count.
    QVERIFY(writeFile(programFile("Quillpost.ini"),
              "[User Settings]\r\nUser=Ann\r\n[Mail Lists]\r\nCount=2000000000\r\nList0="
                  + programFile("Gone/Gone.qpl").toUtf8() + "\r\nList1=" + listPath.toUtf8()
                  + "\r\n"));
    // One answer for the single "File not found!" box.
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    auto form = makeForm();
    QCOMPARE(Dialogs::script().unansweredCount(), 0);
    // The missing file once; the good list is known and the other settings are applied.
    QCOMPARE(Dialogs::script().texts(), QStringList({"File not found!"}));
    QCOMPARE(form->UserOpName, QByteArray("Ann"));
    // Only the list whose file was read becomes a header.
    QCOMPARE(int(form->ListHeaders.size()), 1);
    QCOMPARE(form->ListHeaders.front()->Name.text(), QByteArray("News"));

    // The next save names only the list that was read.
    form->close();
    const QByteArray ini = readFile(programFile("Quillpost.ini"));
    QVERIFY(ini.contains("[User Settings]\r\nUser=Ann\r\n"));
    // Count is rewritten from the lists actually known, here 1, and the surviving list is
    // renumbered List0.
    QVERIFY(ini.contains("[Mail Lists]\r\nCount=1\r\nList0=" + listPath.toUtf8() + "\r\n"));
}

void TestMainForm::unreadableSettingsAreNotWrittenOver()
{
    // A folder where the settings file should be: it cannot be read, so it is no first start,
    // and closing writes nothing over it and reports nothing.
    QVERIFY(QDir().mkdir(programFile("Quillpost.ini")));
    auto form = makeForm();
    QVERIFY(!form->isFirstStart());
    QVERIFY(form->close());
    QCOMPARE(Dialogs::script().records().size(), 0);
    QVERIFY(QFileInfo(programFile("Quillpost.ini")).isDir());
}

void TestMainForm::firstStartDefaults()
{
    {
        // Without the wizard's pages the first start offers nothing.
        TMainForm bare;
        // Counts how often the mail-list wizard action fires.
        QSignalSpy wizard(bare.MailList1, &QAction::triggered);
        bare.show();
        bare.activateWindow();
        // QTRY waits until the activation has been handled, which clears the first-start flag.
        QTRY_VERIFY(!bare.isFirstStart());
        QCOMPARE(wizard.count(), 0);
    }
    // With this data file in the program folder, the first start offers the mail-list wizard.
    QVERIFY(QFile::copy(QStringLiteral(QP_SOURCE_DIR "/data/MLW0001.dat"),
                        programFile("MLW0001.dat")));
    {
        // The first start is known until the window is first activated.
        TMainForm first;
        QVERIFY(first.isFirstStart());
        QSignalSpy wizard(first.MailList1, &QAction::triggered);
        first.show();
        first.activateWindow();
        QTRY_VERIFY(!first.isFirstStart());
        // The mail-list wizard is asked for once, at the first activation.
        QCOMPARE(wizard.count(), 1);
        // A further activation does not fire the wizard again.
        first.FormActivate();
        QCOMPARE(wizard.count(), 1);
    }
    // Removed so the last form starts without the wizard; it checks the built-in defaults.
    QVERIFY(QFile::remove(programFile("MLW0001.dat")));
    auto form = makeForm();
    // Built-in defaults: the colour of client area and status panel, hints, sounds and auto-save
    // on, a timeout of 15, an 8-point digest font in black, no wizard on and no newsletter file.
    QCOMPARE(form->ClientArea->palette().color(QPalette::Window), QColor(0, 0, 128));
    QCOMPARE(form->StatusPanel->palette().color(QPalette::Window), QColor(0, 0, 128));
    QVERIFY(form->Hints1->isChecked());
    QVERIFY(form->Sounds1->isChecked());
    QVERIFY(form->cb_AutoSaveLists->isChecked());
    QCOMPARE(form->se_Timeout->currentValue(), 15);
    QCOMPARE(form->DigestFont.family(), QStringLiteral("Times New Roman"));
    QCOMPARE(form->DigestFont.pointSize(), 8);
    QCOMPARE(form->DigestFontColor, QColor(Qt::black));
    QCOMPARE(form->windowTitle(), QStringLiteral("Quillpost 1.3.1"));
    // The help file is looked for in the program folder.
    QCOMPARE(form->HelpFile, m_program->folder() + QStringLiteral("/Help.hlp"));
    QVERIFY(!form->NewsletterWizardOn);
    QVERIFY(!form->MailListWizardOn);
    QVERIFY(form->NewsletterFile.isEmpty());
    // Checked only on systems where the dictionary file is present.
    if (QFile::exists(QStringLiteral("/usr/share/hunspell/en_US.dic")))
        QVERIFY(form->SpellingAvailable);
}

void TestMainForm::componentsAndTimers()
{
    auto form = makeForm();
    // Both clients reach their fixed services, send in the code page and run their network
    // waits in the window's one wait; they start logged out.
    QCOMPARE(form->Pop3Client1->Port(), QByteArray("pop3"));
    QCOMPARE(form->SmtpClient1->Port(), QByteArray("smtp"));
    QCOMPARE(form->SmtpClient1->CharSet(), QByteArray("iso-8859-1"));
    // The same 15 that the Timeout field shows by default.
    QCOMPARE(form->Pop3Client1->TimeOut(), 15);
    QCOMPARE(form->SmtpClient1->TimeOut(), 15);
    QCOMPARE(form->Pop3Client1->Wait(), form->Wait1);
    QCOMPARE(form->SmtpClient1->Wait(), form->Wait1);
    QCOMPARE(form->Pop3Client1->ProtocolState(), pop3Disconnected);
    // Only the status clearing runs from the start; it clears after ten seconds.
    QVERIFY(form->ClearStatusTimer1->isActive());
    QCOMPARE(form->ClearStatusTimer1->interval(), 10000);
    QVERIFY(!form->CreditTimer1->isActive());
    QVERIFY(!form->QuitTimer1->isActive());
    // TSuperTimer reports its state through enabled() instead of isActive().
    for (TSuperTimer *t : {form->AboutTimer1, form->FinishedMailTimer1})
        QVERIFY(!t->enabled());
}

void TestMainForm::panelGeometry()
{
    auto form = makeForm();
    const int cw = form->clientWidth();
    const int ch = form->clientHeight();
    // The geometry below assumes at least this much room for the open panels.
    QVERIFY(cw >= 580);

    // The mail-lists panel starts open at the left edge, 253 wide and 361 tall, its caption
    // offering to hide it.
    QCOMPARE(geometryOf(form->MailListPanel), QRect(0, 3, 253, 361));
    QCOMPARE(form->MailListLBL->toolTip(), QStringLiteral("Hide panel"));
    // The three right panels start as 24-pixel strips at the right edge, stacked with 5 pixels
    // between: 3 + 94 = 97, plus 5 gives 102; 102 + 85 = 187, plus 5 gives 192.
    QCOMPARE(geometryOf(form->NewsLetterPanel), QRect(cw - 24, 3, 24, 94));
    QCOMPARE(geometryOf(form->NewMailPanel), QRect(cw - 24, 102, 24, 85));
    QCOMPARE(geometryOf(form->DigestPanel), QRect(cw - 24, 192, 24, 99));
    for (QFrame *p : {form->NewsLetterPanel, form->NewMailPanel, form->DigestPanel})
        QVERIFY(p->isVisible());
    for (TLabelEffect *l : {form->NewsletterLBL, form->NewMailLBL, form->ViewDigestLBL})
        QCOMPARE(l->toolTip(), QStringLiteral("Show panel"));

    // A work panel and the width it opens at.
    struct Work
    {
        QFrame *panel;
        int width;
    };
    // Work panels start hidden with zero height, already placed against the right edge at their
    // open width, e.g. General Properties at cw - 384.
    for (const Work &w : {Work{form->UserOptionsPanel, 384}, Work{form->NewMLPanel, 384},
                          Work{form->NewAddPanel, 332}, Work{form->SendMailPanel, 295}}) {
        QVERIFY2(!w.panel->isVisible(), qPrintable(w.panel->objectName()));
        QCOMPARE(geometryOf(w.panel), QRect(cw - w.width, 3, w.width, 0));
    }
    // The find panel starts off the left edge: x -307 with width 296 ends at -11, so none of it
    // shows.
    QCOMPARE(geometryOf(form->FindPanel), QRect(-307, ch - 300, 296, 134));
    QVERIFY(!form->AboutPanel1->isVisible());
    QVERIFY(!form->AboutPanel2->isVisible());

    // A 24-pixel status strip across the bottom of the client area.
    QCOMPARE(geometryOf(form->StatusPanel), QRect(0, ch - 24, cw, 24));
    QCOMPARE(form->StatusBar->width(), cw - 22);
    QCOMPARE(form->StatusBar->text(), QStringLiteral("Status:"));
    QCOMPARE(form->StatusBar->textFormat(), Qt::PlainText);
    // The gauge is 150 wide, stands 10 pixels from the right edge and stays hidden until used.
    QCOMPARE(form->Gauge1->size(), QSize(150, 16));
    QCOMPARE(form->Gauge1->x(), cw - 150 - 10);
    QCOMPARE(form->Gauge1->minValue(), 1);
    QVERIFY(!form->Gauge1->isVisible());
}

void TestMainForm::resizeKeepsRightEdges()
{
    auto form = makeForm();
    form->resize(760, 560);
    // QTRY because a shown window takes the new size asynchronously.
    QTRY_COMPARE(form->width(), 760);
    const int cw = form->clientWidth();
    const int ch = form->clientHeight();
    // The right panels follow the right edge, whatever the width.
    for (QFrame *p : {form->NewsLetterPanel, form->NewMailPanel, form->DigestPanel})
        QCOMPARE(p->x() + p->width(), cw);
    QCOMPARE(form->StatusBar->width(), cw - 22);
    QCOMPARE(geometryOf(form->StatusPanel), QRect(0, ch - 24, cw, 24));
    // The same cw - 150 - 10 as in panelGeometry, written against the status panel, which spans
    // the client width.
    QCOMPARE(form->Gauge1->x(), form->StatusPanel->width() - 160);
    // Work panels and the mail-lists panel stay where they were.
    QCOMPARE(form->MailListPanel->x(), 0);
}

void TestMainForm::mailListCaptionToggles()
{
    auto form = makeForm();
    // The click collapses the panel leftward: x -229 leaves 253 - 229 = 24 pixels showing, and the
    // height drops to 85.
    QTest::mouseClick(form->MailListLBL, Qt::LeftButton);
    QCOMPARE(geometryOf(form->MailListPanel), QRect(-229, 3, 253, 85));
    QCOMPARE(form->MailListLBL->toolTip(), QStringLiteral("Show panel"));
    // The caption stays on the strip that shows.
    QVERIFY(form->MailListPanel->x() + form->MailListLBL->x() >= 0);
    QTest::mouseClick(form->MailListLBL, Qt::LeftButton);
    QCOMPARE(geometryOf(form->MailListPanel), QRect(0, 3, 253, 361));
    QCOMPARE(form->MailListLBL->toolTip(), QStringLiteral("Hide panel"));
    // Hiding asks for wivo104 and showing for wivo103, as rightPanelScheme confirms in the other
    // order.
    QCOMPARE(soundNames(), QStringList({"wivo104.wvo", "wivo103.wvo"}));
}

void TestMainForm::rightPanelScheme()
{
    auto form = makeForm();
    const int cw = form->clientWidth();
    const int ch = form->clientHeight();
    // Expanded, the panel starts at x 256, 3 past the 253-wide mail-lists panel, keeps its y and
    // is ch - 40 tall.
    form->expandRightPanel(form->NewMailPanel, form->NewMailLBL);
    QCOMPARE(geometryOf(form->NewMailPanel), QRect(256, 102, cw - 256, ch - 40));
    QCOMPARE(form->NewMailLBL->toolTip(), QStringLiteral("Hide panel"));
    form->collapseRightPanel(form->NewMailPanel, form->NewMailLBL);
    QCOMPARE(geometryOf(form->NewMailPanel), QRect(cw - 24, 102, 24, 85));
    QCOMPARE(form->NewMailLBL->toolTip(), QStringLiteral("Show panel"));
    QCOMPARE(soundNames(), QStringList({"wivo103.wvo", "wivo104.wvo"}));
}

namespace {

// A panel as a command opens it, and the View item that shows it again (none: a work panel).
struct PanelOpener
{
    const char *name;
    // Runs the command as a user would and returns the panel it should open.
    QFrame *(*open)(TMainForm &f);
    // The View menu item that shows the panel again, or null for work and find panels.
    QAction *(*view)(TMainForm &f);
    int bottomCut; // 0: a work panel, kept at the right edge; FindPanelRow: the find panel
};

// The find panel stays at the left edge, 215 above the window's bottom.
constexpr int FindPanelRow = -1;

// Kept in a static so data rows can refer to an opener by index. "newsletter by New" opens the
// same panel as "newsletter" but sits 55 above the bottom instead of 40.
const std::vector<PanelOpener> &panelOpeners()
{
    static const std::vector<PanelOpener> all{
        {"newsletter",
         [](TMainForm &f) { f.Newsletter2->trigger(); return f.NewsLetterPanel; },
         [](TMainForm &f) { return f.Newsletter2; }, 40},
        {"newsletter by New",
         [](TMainForm &f) { f.NewNewsletter1->trigger(); return f.NewsLetterPanel; },
         [](TMainForm &f) { return f.Newsletter2; }, 55},
        {"new mail",
         [](TMainForm &f) { f.NewMail1->trigger(); return f.NewMailPanel; },
         [](TMainForm &f) { return f.NewMail1; }, 40},
        {"digest",
         [](TMainForm &f) { f.Digest1->trigger(); return f.DigestPanel; },
         [](TMainForm &f) { return f.Digest1; }, 40},
        {"general properties",
         [](TMainForm &f) { f.GeneralProperties1->trigger(); return f.UserOptionsPanel; },
         [](TMainForm &) { return static_cast<QAction *>(nullptr); }, 0},
        {"new list",
         [](TMainForm &f) { f.NewMailList1->trigger(); return f.NewMLPanel; },
         [](TMainForm &) { return static_cast<QAction *>(nullptr); }, 0},
        {"send to",
         [](TMainForm &f) { f.SendMailToBtnClick(); return f.SendMailPanel; },
         [](TMainForm &) { return static_cast<QAction *>(nullptr); }, 0},
        {"find",
         [](TMainForm &f) { f.Find1Click(); return f.FindPanel; },
         [](TMainForm &) { return static_cast<QAction *>(nullptr); }, FindPanelRow},
    };
    return all;
}

// The visible controls of the panel that do not lie wholly inside the window's client area.
QStringList controlsOutside(TMainForm &f, QFrame *panel)
{
    // Each offender is listed by object name, or class name when unnamed, with its rectangle in
    // client coordinates, e.g. "QPushButton 250,410 75x25".
    QStringList out;
    const QRect client = f.ClientArea->rect();
    for (QWidget *w : panel->findChildren<QWidget *>()) {
        // Hidden and zero-size controls cannot show outside the window, so they are skipped.
        if (!w->isVisibleTo(&f) || w->size().isEmpty())
            continue;
        // Mapped into client-area coordinates so it can be compared with the client rectangle.
        const QRect r(w->mapTo(f.ClientArea, QPoint()), w->size());
        if (!client.contains(r))
            out << QStringLiteral("%1 %2,%3 %4x%5")
                       .arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                      : w->objectName())
                       .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    return out;
}

} // namespace

void TestMainForm::panelsFitAfterResize_data()
{
    QTest::addColumn<int>("panel"); // into panelOpeners()
    QTest::addColumn<QSize>("before"); // the window the panel opens in
    QTest::addColumn<QSize>("after");
    // Six resizes: shrinking to the 600x435 minimum, growing from it, staying at it, and growing
    // past the 800x600 maximum, which the test lifts.
    const std::vector<std::pair<QSize, QSize>> sizes{
        {QSize(1000, 600), QSize(600, 435)}, {QSize(800, 600), QSize(600, 435)},
        {QSize(600, 435), QSize(1000, 600)}, {QSize(600, 435), QSize(600, 435)},
        {QSize(1000, 600), QSize(1280, 900)}, {QSize(1280, 900), QSize(650, 500)}};
    // Every opener gets every resize: 8 openers times 6 sizes make 48 rows, tagged like "digest,
    // 1000x600 to 600x435".
    for (std::size_t i = 0; i < panelOpeners().size(); ++i) {
        for (const auto &[before, after] : sizes)
            QTest::addRow("%s, %dx%d to %dx%d", panelOpeners()[i].name, before.width(),
                          before.height(), after.width(), after.height())
                << int(i) << before << after;
    }
}

// An open panel fits the window after any resize, with every control on it inside the window,
// and showing it again from the View menu leaves it so.
void TestMainForm::panelsFitAfterResize()
{
    QFETCH(int, panel);
    QFETCH(QSize, before);
    QFETCH(QSize, after);
    const PanelOpener &opener = panelOpeners()[std::size_t(panel)];
    auto form = makeForm();
    // As a maximized window on a large screen may be.
    form->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    form->resize(before);
    QTRY_COMPARE(form->size(), before);
    QFrame *p = opener.open(*form);
    QVERIFY(p->isVisible());
    // Taken before the resize, since a work panel must keep its open width.
    const int width = p->width();
    form->resize(after);
    QTRY_COMPARE(form->size(), after);

    const auto check = [&] {
        const int cw = form->clientWidth();
        const int ch = form->clientHeight();
        // A right panel spans from x 256 to the right edge and stops bottomCut above the bottom,
        // e.g. ch 400 with cut 40 gives height 360.
        if (opener.bottomCut > 0)
            QCOMPARE(geometryOf(p), QRect(256, 3, cw - 256, ch - opener.bottomCut));
        else if (opener.bottomCut == FindPanelRow)
            QCOMPARE(geometryOf(p), QRect(0, ch - 215, 296, p->height()));
        else
            QCOMPARE(geometryOf(p), QRect(cw - width, 3, width, p->height()));
        const QStringList outside = controlsOutside(*form, p);
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QStringLiteral("; "))));
    };
    check();
    // A failing QCOMPARE inside the lambda only returns from the lambda, so the failure is checked
    // here before going on.
    if (QTest::currentTestFailed())
        return;
    // Showing the panel again from the View menu must leave its geometry and controls as checked
    // above.
    if (QAction *view = opener.view(*form)) {
        view->trigger();
        check();
    }
}

void TestMainForm::captions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("angle");
    // Panels on the left edge (mail lists, find) use 270, the others 90.
    QTest::newRow("MailListLBL") << "MailListLBL" << "Mail Lists" << 270;
    QTest::newRow("NewsletterLBL") << "NewsletterLBL" << "Newsletter" << 90;
    QTest::newRow("NewMailLBL") << "NewMailLBL" << "New Mail" << 90;
    QTest::newRow("ViewDigestLBL") << "ViewDigestLBL" << "View Digest" << 90;
    QTest::newRow("UserOptionsLBL") << "UserOptionsLBL" << "General Properties" << 90;
    QTest::newRow("NewMLLBL") << "NewMLLBL" << "New Mail List" << 90;
    QTest::newRow("NewAddLBL") << "NewAddLBL" << "New Address" << 90;
    QTest::newRow("SendToLBL") << "SendToLBL" << "Send To" << 90;
    QTest::newRow("LabelEffect1") << "LabelEffect1" << "Find/Replace" << 270;
}

void TestMainForm::captions()
{
    QFETCH(QString, name);
    auto form = makeForm();
    auto *label = form->findChild<TLabelEffect *>(name);
    QVERIFY(label);
    QTEST(label->caption(), "caption");
    QTEST(label->angle(), "angle");
    // Every caption uses the same bold 16-pixel font in dark red.
    QVERIFY(label->font().bold());
    QCOMPARE(label->font().pixelSize(), 16);
    QCOMPARE(label->font().family(), QStringLiteral("Times New Roman"));
    QCOMPARE(label->fontColor(), QColor(0x80, 0, 0));
    // Upright captions are taller than wide.
    QVERIFY(label->height() > label->width());
}

void TestMainForm::soundsOnlyWhenSoundsIsOn()
{
    auto form = makeForm();
    // With sounds on, opening General Properties asks for wivo105.
    form->GeneralProperties1->trigger();
    QCOMPARE(soundNames(), QStringList({"wivo105.wvo"}));
    form->UserCancelBtn->click();

    // Each action below asks for a sound while the option is on; with it off none may be asked
    // for.
    Sound::clearRequests();
    form->Sounds1->trigger();
    QVERIFY(!form->Sounds1->isChecked());
    QTest::mouseClick(form->MailListLBL, Qt::LeftButton);
    QTest::mouseClick(form->MailListLBL, Qt::LeftButton);
    form->GeneralProperties1->trigger();
    form->UserCancelBtn->click();
    form->expandRightPanel(form->DigestPanel, form->ViewDigestLBL);
    form->collapseRightPanel(form->DigestPanel, form->ViewDigestLBL);
    QVERIFY(soundNames().isEmpty());

    // The option reaches the settings file.
    form->close();
    // Written as a CRLF line of its own.
    QVERIFY(readFile(programFile("Quillpost.ini")).contains("\r\nSounds=0\r\n"));
}

void TestMainForm::startupCueAlways()
{
    // Sounds off in the settings before start-up.
    QVERIFY(writeFile(programFile("Quillpost.ini"), "[User Settings]\r\nSounds=0\r\n"));
    TSplashForm splash;
    auto form = makeForm();
    // The start-up cue wivo101 is asked for even with Sounds off, and only that one.
    QCOMPARE(soundNames(), QStringList({"wivo101.wvo"}));
    QVERIFY(!form->Sounds1->isChecked());
    QCOMPARE(splash.size(), QSize(250, 149));
    QCOMPARE(splash.windowTitle(), QStringLiteral("Quillpost 1.3"));
    QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
    // The shipped picture is in the program folder of a real install.
    QFile::copy(QStringLiteral(QP_SOURCE_DIR "/data/splash.jpg"), programFile("splash.jpg"));
    TSplashForm pictured;
    // Loaded from the copied file and placed to fill the splash form.
    QVERIFY(!pictured.Image1->pixmap().isNull());
    QCOMPARE(pictured.Image1->geometry(), QRect(0, 0, 250, 149));
}

void TestMainForm::hintsOption()
{
    auto form = makeForm();
    // Sends a tool-tip help event straight to the widget instead of hovering, so the wake-up delay
    // plays no part; returns whether a tip became visible.
    const auto tipShownFor = [](QWidget *w) {
        QToolTip::hideText();
        // Hiding a tip takes a moment.
        for (int i = 0; i < 200 && QToolTip::isVisible(); ++i)
            QTest::qWait(10);
        if (QToolTip::isVisible())
            qWarning("tool tip stays visible");
        QHelpEvent e(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(w, &e);
        const bool shown = QToolTip::isVisible();
        QToolTip::hideText();
        return shown;
    };
    QVERIFY(form->showHints());
    QVERIFY(tipShownFor(form->MailListLBL));
    form->Hints1->trigger();
    QVERIFY(!form->Hints1->isChecked());
    QVERIFY(!form->showHints());
    QVERIFY(!tipShownFor(form->MailListLBL));
    // The wake-up delay is checked on its own, since the help event bypasses it.
    QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 50);

    // Unchecked before a restart: the window starts with hints off.
    form->close();
    form.reset();
    form = makeForm();
    QVERIFY(!form->Hints1->isChecked());
    QVERIFY(!form->showHints());
    // Turning hints back on takes effect at once.
    form->Hints1->trigger();
    QVERIFY(form->showHints());
}

void TestMainForm::statusReset()
{
    auto form = makeForm();
    form->setStatus(QStringLiteral("Status: Working..."));
    QCOMPARE(form->StatusBar->text(), QStringLiteral("Status: Working..."));
    // Writing the line does not restart the period.
    QVERIFY(form->ClearStatusTimer1->isActive());
    // Calls the timer slot directly instead of waiting ten seconds.
    form->ClearStatusTimer1Timer();
    QCOMPARE(form->StatusBar->text(), QStringLiteral("Status:"));

    // The timer drives it (a short period stands in for the ten seconds).
    form->ClearStatusTimer1->setInterval(20);
    form->setStatus(QStringLiteral("Status: Again..."));
    QTRY_COMPARE_WITH_TIMEOUT(form->StatusBar->text(), QStringLiteral("Status:"), 5000);
    form->setStatus(QStringLiteral("Status: And again..."));
    QTRY_COMPARE_WITH_TIMEOUT(form->StatusBar->text(), QStringLiteral("Status:"), 5000);

    // Closing stops the timer.
    form->close();
    QVERIFY(!form->ClearStatusTimer1->isActive());
}

void TestMainForm::sizeLimits()
{
    auto form = makeForm();
    // In normal state the size is held between these limits, and resize clamps to them.
    QCOMPARE(form->minimumSize(), QSize(600, 435));
    QCOMPARE(form->maximumSize(), QSize(800, 600));
    form->resize(400, 300);
    QCOMPARE(form->size(), QSize(600, 435));
    form->resize(1000, 900);
    QCOMPARE(form->size(), QSize(800, 600));
    // Maximized is not limited.
    form->showMaximized();
    QCOMPARE(form->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    form->showNormal();
    QCOMPARE(form->maximumSize(), QSize(800, 600));
}

void TestMainForm::menuTree_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<int>("enabled"); // -1: set by the list commands' state
    QTest::addColumn<bool>("checked");

    // An empty sequence: the item has no shortcut.
    const QKeySequence none;
    const auto ctrl = [](Qt::Key key) { return QKeySequence(Qt::CTRL | key); };
    const int lists = -1;
    // The test row is tagged with the action's object name; enabled defaults to 1, checked to
    // false.
    const auto row = [](const char *path, const char *name, const char *caption,
                        const QKeySequence &shortcut, int enabled = 1, bool checked = false) {
        QTest::newRow(name) << QString::fromLatin1(path) << QString::fromLatin1(name)
                            << QString::fromLatin1(caption) << shortcut << enabled << checked;
    };
    row("&File/Mail Lists", "NewMailList1", "New List...", none);
    row("&File/Mail Lists", "OpenMailList1", "Open List...", none);
    // lists (-1): enabled depends on the list commands' state, so it is not checked.
    row("&File/Mail Lists", "RemoveMailList1", "Remove List", none, lists);
    row("&File/Mail Lists", "ExportMailList1", "Export List...", none, lists);
    // 0: disabled in a fresh window.
    row("&File/Mail Lists", "ImportMailList1", "&Extract E-Mail Addresses...", none, 0);
    row("&File/Newsletter", "NewNewsletter1", "New...", ctrl(Qt::Key_N));
    row("&File/Newsletter", "OpenFile1", "&Open...", ctrl(Qt::Key_O));
    row("&File/Newsletter", "SaveFile1", "&Save", ctrl(Qt::Key_S));
    row("&File/Newsletter", "SaveFileAs1", "Save &As...", none);
    row("&File/Newsletter", "CloseFile1", "&Close", ctrl(Qt::Key_W));
    row("&File", "ImportText1", "&Import Text...", ctrl(Qt::Key_I));
    row("&File/&Wizards", "MailList1", "&Mail List", none);
    row("&File/&Wizards", "Newsletter1", "&Newsletter", none);
    row("&File", "Exit1", "E&xit", none);
    row("&Edit", "Undo1", "&Undo", ctrl(Qt::Key_Z));
    row("&Edit", "Cut1", "Cu&t", ctrl(Qt::Key_X));
    row("&Edit", "Copy1", "&Copy", ctrl(Qt::Key_C));
    row("&Edit", "Paste1", "&Paste", ctrl(Qt::Key_V));
    row("&Edit", "Clear1", "Cle&ar", ctrl(Qt::Key_Delete));
    row("&Edit", "SelectAll1", "Select A&ll", ctrl(Qt::Key_A));
    row("&Edit", "Find1", "&Find...", ctrl(Qt::Key_F), 0);
    row("&Edit", "Replace1", "&Replace...", ctrl(Qt::Key_R), 0);
    row("Fo&rmat", "Font1", "&Font...", none, 0);
    row("&Tools", "CheckMail1", "&Check Mail...", ctrl(Qt::Key_M), lists);
    row("&Tools", "CancelSend1", "Cancel Send", none, 0);
    row("&Tools", "Mailpeek1", "Mailpeek", none);
    row("&Tools", "InsertDate1", "Insert &Date", ctrl(Qt::Key_D), 0);
    row("&Tools", "InsertTime1", "Insert &Time", ctrl(Qt::Key_T), 0);
    row("&Tools", "CheckSpelling1", "&Check Spelling...", QKeySequence(Qt::Key_F7), 0);
    row("&Tools", "PurgeInbox1", "&Purge Inbox", none);
    row("&View", "Digest1", "&Digest...", none);
    row("&View", "Newsletter2", "&Newsletter...", none);
    row("&View", "NewMail1", "New &Mail...", none);
    row("&Options", "GeneralProperties1", "&General Properties...", none);
    row("&Options", "ListProperties1", "&List Properties...", none, lists);
    row("&Options", "BackgroundColor1", "&Background Color...", none);
    row("&Options", "Hints1", "&Hints", none, 1, true);
    row("&Options", "Sounds1", "&Sounds", none, 1, true);
    row("&Help", "Help2", "Help...", none);
    row("&Help", "BrindlemoorWebSite1", "Brindlemoor Web Site", none);
    row("&Help", "QuillpostHomePage1", "Quillpost Home Page", none);
    row("&Help", "AboutQuillpost1", "About Quillpost...", none);
    // "popup" means the items of PopupMenu1 rather than a path through the menu bar.
    row("popup", "Find2", "&Find...", ctrl(Qt::Key_F));
    row("popup", "Replace2", "&Replace...", ctrl(Qt::Key_R));
    row("popup", "Font2", "F&ont...", none);
}

void TestMainForm::menuTree()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    auto form = makeForm();

    // Walk the menu bar by captions to the item, so that the tree is checked too.
    QList<QAction *> actions = form->menuBar()->actions();
    if (path == QLatin1String("popup"))
        actions = form->PopupMenu1->actions();
    else {
        for (const QString &step : path.split(QLatin1Char('/'))) {
            QMenu *menu = nullptr;
            for (QAction *a : actions) {
                if (a->text() == step && a->menu())
                    menu = a->menu();
            }
            QVERIFY2(menu, qPrintable("no menu " + step));
            actions = menu->actions();
        }
    }
    QAction *item = nullptr;
    for (QAction *a : actions) {
        if (a->objectName() == name)
            item = a;
    }
    QVERIFY2(item, qPrintable("no item " + name));
    QTEST(item->text(), "caption");
    QTEST(item->shortcut(), "shortcut");
    QFETCH(int, enabled);
    // A value of -1 skips the enabled check.
    if (enabled >= 0)
        QCOMPARE(item->isEnabled(), enabled == 1);
    QTEST(item->isChecked(), "checked");
}

void TestMainForm::generalPropertiesSave()
{
    auto form = makeForm();
    form->UserOpName = "Ann";
    // A password with a byte above 127 and spaces at both ends: the edit shows it as Latin-1 text,
    // and Save stores the same bytes with the spaces kept.
    form->UserPopPassword = " p\xe4ss ";
    form->UserIncludeSig = true;
    form->setStatus(QStringLiteral("Status:"));
    form->GeneralProperties1->trigger();

    const int cw = form->clientWidth();
    QVERIFY(form->UserOptionsPanel->isVisible());
    QCOMPARE(geometryOf(form->UserOptionsPanel), QRect(cw - 384, 3, 384, 300));
    QCOMPARE(form->PageControl2->currentWidget(), form->UserGeneralTS);
    QCOMPARE(form->PageControl2->count(), 4);
    QCOMPARE(form->StatusBar->text(), QStringLiteral("Status: Displaying general properties..."));
    QCOMPARE(form->UserOpNameEDT->text(), QStringLiteral("Ann"));
    // The same character written in the source as UTF-8.
    QCOMPARE(form->UserPassEDT->text(), QString::fromUtf8(" p\xc3\xa4ss "));
    QCOMPARE(form->UserPassEDT->echoMode(), QLineEdit::Password);
    QVERIFY(form->UserSigCB->isChecked());
    QVERIFY(!form->UserHeaderCB->isChecked());
    // While the panel is open these list and address buttons are disabled; any that are null are
    // skipped.
    for (QAbstractButton *b : {form->EditListBtn, form->RemoveListBtn, form->CheckMailBtn,
                               form->NewListbtn, form->NewBtn, form->RemoveBtn, form->Editbtn}) {
        if (b)
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
    }
    QCOMPARE(form->UserOpNameEDT->maxLength(), 100);
    QCOMPARE(form->UserPassEDT->maxLength(), 100);
    QCOMPARE(form->UserHeaderEDT->maxLength(), 255);

    form->UserEmailEDT->setText(QStringLiteral("ann@example.org"));
    form->UserSMTPEDT->setText(QStringLiteral("smtp.example.org"));
    // 300 characters into a field with maxLength 255: the stored header file name is the first
    // 255.
    form->UserHeaderEDT->setText(QString(300, QLatin1Char('h')));
    form->UserHeaderCB->setChecked(true);
    form->se_Timeout->setCurrentValue(60);
    form->UserSaveBtn->click();

    // Save closes the panel to zero height, applies the values and clears every field for the next
    // opening.
    QVERIFY(!form->UserOptionsPanel->isVisible());
    QCOMPARE(geometryOf(form->UserOptionsPanel), QRect(cw - 384, 3, 384, 0));
    QCOMPARE(form->UserEmail, QByteArray("ann@example.org"));
    QCOMPARE(form->UserSmtp, QByteArray("smtp.example.org"));
    QCOMPARE(form->UserPopPassword, QByteArray(" p\xe4ss "));
    QCOMPARE(form->UserHeaderFile, QByteArray(255, 'h'));
    QVERIFY(form->UserIncludeHeader);
    for (QLineEdit *e : {form->UserOpNameEDT, form->UserEmailEDT, form->UserPassEDT,
                         form->UserHeaderEDT})
        QVERIFY(e->text().isEmpty());
    QVERIFY(!form->UserHeaderCB->isChecked());
    QVERIFY(!form->UserSigCB->isChecked());

    // Save writes the settings file at once, before any close.
    const QByteArray ini = readFile(programFile("Quillpost.ini"));
    QVERIFY(ini.contains("\r\nEmail=ann@example.org\r\n"));
    QVERIFY(ini.contains("\r\nTimeout=60\r\n"));
    QVERIFY(ini.contains("\r\nInclude Header=1\r\n"));
    // A restart brings every value back, the password too.
    form.reset();
    form = makeForm();
    QCOMPARE(form->UserPopPassword, QByteArray(" p\xe4ss "));
    QCOMPARE(form->UserEmail, QByteArray("ann@example.org"));
    QCOMPARE(form->se_Timeout->currentValue(), 60);
}

void TestMainForm::generalPropertiesCancel()
{
    auto form = makeForm();
    form->UserOpName = "Ann";
    form->GeneralProperties1->trigger();
    // Panel fields are changed along with two live controls, the timeout and auto-save.
    form->UserOpNameEDT->setText(QStringLiteral("Bob"));
    form->UserSNCB->setChecked(true);
    form->se_Timeout->setCurrentValue(99);
    form->cb_AutoSaveLists->setChecked(false);
    form->UserCancelBtn->click();

    QVERIFY(!form->UserOptionsPanel->isVisible());
    QCOMPARE(form->UserOptionsPanel->height(), 0);
    // Cancel applies nothing from the panel's fields and writes no settings file.
    QCOMPARE(form->UserOpName, QByteArray("Ann"));
    QVERIFY(!form->UserSaveLetters);
    QVERIFY(form->UserOpNameEDT->text().isEmpty());
    QVERIFY(!form->UserSNCB->isChecked());
    QVERIFY(!QFile::exists(programFile("Quillpost.ini")));
    // The live settings stay and reach the file at the next save.
    QCOMPARE(form->se_Timeout->currentValue(), 99);
    form->close();
    const QByteArray ini = readFile(programFile("Quillpost.ini"));
    QVERIFY(ini.contains("\r\nTimeout=99\r\n"));
    QVERIFY(ini.contains("\r\nAuto Save=0\r\n"));
    QVERIFY(ini.contains("\r\nUser=Ann\r\n"));
}

void TestMainForm::generalFileChoosers_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("title");
    QTest::newRow("header") << "UserHeaderBtn" << "UserHeaderEDT" << "Open Header Text File";
    QTest::newRow("footer") << "UserFooterBtn" << "UserFooterEDT" << "Open Footer Text File";
    QTest::newRow("signature") << "UserSigBtn" << "UserSigEDT" << "Open Signature Text File";
}

void TestMainForm::generalFileChoosers()
{
    QFETCH(QString, button);
    QFETCH(QString, edit);
    QFETCH(QString, title);
    auto form = makeForm();
    form->GeneralProperties1->trigger();
    auto *b = form->findChild<QAbstractButton *>(button);
    auto *e = form->findChild<QLineEdit *>(edit);
    QVERIFY(b && e);
    QCOMPARE(b->focusPolicy(), Qt::NoFocus);

    // Values left on the shared open dialog; the chooser must reset the filter index to 1 and the
    // file name to empty before showing it.
    form->OpenDialog1.filterIndex = 3;
    form->OpenDialog1.fileName = QStringLiteral("left.txt");
    // Queues the file the next open dialog returns.
    Dialogs::script().pushFile(QStringLiteral("/home/ann/chosen.txt"));
    b->click();
    QCOMPARE(e->text(), QStringLiteral("/home/ann/chosen.txt"));
    const Dialogs::Record r = Dialogs::script().records().last();
    QCOMPARE(r.kind, Dialogs::Kind::OpenFile);
    QCOMPARE(r.file.title, title);
    QCOMPARE(r.file.filterIndex, 1);
    QVERIFY(r.file.fileName.isEmpty());
    // Text files are the first filter, matching filter index 1.
    QVERIFY(r.file.filter.startsWith(QStringLiteral("Text Documents (*.txt)|*.txt|")));

    // Cancel leaves the field; nothing is stored until Save.
    Dialogs::script().pushCancel();
    b->click();
    QCOMPARE(e->text(), QStringLiteral("/home/ann/chosen.txt"));
    QVERIFY(form->UserHeaderFile.isEmpty() && form->UserFooterFile.isEmpty()
            && form->UserSigFile.isEmpty());
    QCOMPARE(Dialogs::script().unansweredCount(), 0);
}

void TestMainForm::pathsTheSettingsCannotHoldAreRefused_data()
{
    QTest::addColumn<bool>("general"); // General Properties, else the list properties
    QTest::addColumn<QString>("which"); // "Header", "Footer" or "Sig"
    QTest::addColumn<QString>("folder"); // of the chosen file, in the program folder
    QTest::newRow("general signature in Документы") << true << "Sig" << "Документы";
    QTest::newRow("general header in Descărcări") << true << "Header" << "Descărcări";
    // A 250-character folder makes the full path longer than the 255 a stored path can take, as
    // the header-file cut in generalPropertiesSave shows.
    QTest::newRow("general footer past the slot") << true << "Footer" << QString(250, u'f');
    QTest::newRow("list signature in Документы") << false << "Sig" << "Документы";
    QTest::newRow("list footer in Descărcări") << false << "Footer" << "Descărcări";
}

// Stored, such a path would come back with "?" or cut, naming no file: it is refused at the
// choice, and the field and what is saved keep the path chosen before.
void TestMainForm::pathsTheSettingsCannotHoldAreRefused()
{
    QFETCH(bool, general);
    QFETCH(QString, which);
    QFETCH(QString, folder);
    // A folder whose name the code page can hold, since the saved settings below contain no "?".
    const QString kept = programFile(QStringLiteral("Café/%1.txt").arg(which));
    const QString refused = programFile(folder + QStringLiteral("/%1.txt").arg(which));
    for (const QString &path : {kept, refused}) {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        // Both files exist, so only the path decides whether a choice is refused.
        QVERIFY(writeFile(path, "-- \r\nAnn\r\n"));
    }
    auto form = makeForm();
    const QString kind = which == QLatin1String("Sig") ? QStringLiteral("signature file")
                                                        : which.toLower() + QStringLiteral(" file");
    // E.g. Sig names SignatureBtn and SignatureEDT on the list panel, but UserSigBtn and
    // UserSigEDT on General Properties.
    QString button = which == QLatin1String("Sig") ? QStringLiteral("Signature") : which;
    QString edit = button;
    if (general) {
        form->GeneralProperties1->trigger();
        button = QStringLiteral("User") + which;
        edit = button;
    } else {
        form->NewMailList1->trigger();
        // The new list needs a name so that Save below writes News/News.qpl.
        QTest::keyClicks(form->ListNameEDT, QStringLiteral("News"));
    }
    auto *b = form->findChild<QAbstractButton *>(button + QStringLiteral("Btn"));
    auto *e = form->findChild<QLineEdit *>(edit + QStringLiteral("EDT"));
    QVERIFY(b && e);

    Dialogs::script().pushFile(kept);
    b->click();
    QCOMPARE(e->text(), kept);
    // Cleared so texts() holds only the refusal.
    Dialogs::script().clearRecords();
    Dialogs::script().pushFile(refused);
    // The Ok answers the refusal box.
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    b->click();
    QCOMPARE(Dialogs::script().texts(),
             QStringList{QStringLiteral("The path %1 cannot be stored for a %2.").arg(refused, kind)});
    QCOMPARE(Dialogs::script().records().last().icon, Dialogs::Icon::Error);
    QCOMPARE(e->text(), kept);

    if (general) {
        form->UserSaveBtn->click();
        // The settings key for each file, e.g. "Sig File" or "Header File".
        const QByteArray key = which == QLatin1String("Sig") ? "Sig File" : which.toLatin1() + " File";
        const QByteArray ini = readFile(programFile("Quillpost.ini"));
        QVERIFY(ini.contains("\r\n" + key + "=" + CodePage::fromUnicode(kept) + "\r\n"));
        QVERIFY(!ini.contains('?'));
    } else {
        form->SaveBtn->click();
        const TListRecord header = readHeaderRecord(programFile("News/News.qpl"));
        const QByteArray stored = which == QLatin1String("Sig")      ? header.SigFile.text()
                                  : which == QLatin1String("Header") ? header.HeaderFile.text()
                                                                     : header.FooterFile.text();
        // The list file keeps the path chosen before, encoded the same way.
        QCOMPARE(stored, CodePage::fromUnicode(kept));
    }
    QCOMPARE(Dialogs::script().unansweredCount(), 0);
}

void TestMainForm::closingWritesSettings()
{
    auto form = makeForm();
    QSignalSpy closed(form.get(), &TMainForm::formClosed);
    form->UserOpName = "Ann";
    MailRetrieval &retrieval = form->mailRetrieval();
    retrieval.start(programFile("Inbox"));
    // A message in progress with one raw line, which closing must drop.
    retrieval.messageBegin(1, 1);
    retrieval.messageLine("raw");
    QCOMPARE(retrieval.rawLines(), QByteArrayList{"raw"});
    // Exit closes the window: formClosed fires once, the settings file is written with User first
    // and an empty list section, the raw lines are dropped, no dialog appears and the status timer
    // stops.
    form->Exit1->trigger();
    QCOMPARE(closed.count(), 1);
    QVERIFY(!form->isVisible());
    const QByteArray ini = readFile(programFile("Quillpost.ini"));
    QVERIFY(ini.startsWith("[User Settings]\r\nUser=Ann\r\n"));
    QVERIFY(ini.contains("[Mail Lists]\r\nCount=0\r\n"));
    QVERIFY(form->mailRetrieval().rawLines().isEmpty());
    QVERIFY(Dialogs::script().records().isEmpty());
    QVERIFY(!form->ClearStatusTimer1->isActive());
}

void TestMainForm::failedWriteIsShownAndWindowCloses()
{
    auto form = makeForm();
    QSignalSpy closed(form.get(), &TMainForm::formClosed);
    // A folder where the settings file should be.
    QVERIFY(QDir(m_program->folder()).mkdir("Quillpost.ini"));
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    // close still succeeds and the window goes away after the failed write.
    QVERIFY(form->close());
    QCOMPARE(closed.count(), 1);
    QVERIFY(!form->isVisible());
    QCOMPARE(Dialogs::script().texts(),
             QStringList({"Unable to write to " + programFile("Quillpost.ini")}));
    QCOMPARE(Dialogs::script().records().first().icon, Dialogs::Icon::Error);

    // A failed write from the panel's Save is shown too; the panel closes.
    Dialogs::script().clearRecords();
    // The second form starts with the folder still there, so its settings cannot be read either.
    auto second = makeForm();
    second->GeneralProperties1->trigger();
    second->UserOpNameEDT->setText(QStringLiteral("Ann"));
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    second->UserSaveBtn->click();
    QCOMPARE(Dialogs::script().unansweredCount(), 0);
    QCOMPARE(Dialogs::script().texts(),
             QStringList({"Unable to write to " + programFile("Quillpost.ini")}));
    QVERIFY(!second->UserOptionsPanel->isVisible());
    QVERIFY(second->UserOpNameEDT->text().isEmpty());
    // The name is applied in memory although the file write failed.
    QCOMPARE(second->UserOpName, QByteArray("Ann"));
}

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
