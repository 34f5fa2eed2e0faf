/*
 * Opens each view of the manager's main window in turn over a prepared program folder, then asks
 * CaptionFit for every caption that the view's clipping parent cuts off, and fails the row with
 * the list of cut captions. views() is a table of View entries, each pairing a function that
 * brings the view up and returns its root widget with one that returns the widget whose bounds
 * clip it. captionsShowWhole_data turns the table's indices into rows, and captionsShowWhole runs
 * one row on a fresh window. A second pair of slots checks the speller dialog's question the same
 * way, once per token kind.
 */
#include <functional>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QPushButton>
#include <QtTest>

#include "manager/mainform.h"
#include "manager/nlwizard.h"
#include "manager/sigform.h"
#include "platform/helpviewer.h"
#include "platform/labeleffect.h"
#include "platform/richedit.h"
#include "platform/speller.h"
#include "platform/supertimer.h"
#include "tests/support/manager/managerwindow.h"
#include "tests/support/window/captionfit.h"

namespace {

// One view of the program: what opens it, and the controls it shows with the parent that
// clips them.
struct View
{
    // Row name handed to QTest::newRow; a failing row is reported under it.
    const char *name;
    // Brings the view up on the given form and returns the root whose captions are checked; a
    // nullptr makes the row fail at QVERIFY(root).
    std::function<QWidget *(TMainForm &)> open;
    // Parent whose bounds cut captions: the form's client area unless a view gives its own, as the
    // separate windows do.
    std::function<QWidget *(TMainForm &)> clip = [](TMainForm &form) { return form.ClientArea; };
};

// Built once on first call as a function-local static, so the data slot and every run index the
// same entries in the same order.
const std::vector<View> &views()
{
    static const std::vector<View> all{
        {"mail lists panel", [](TMainForm &f) { return f.MailListPanel; }},
        {"status line", [](TMainForm &f) { return f.StatusPanel; }},
        {"mail lists strip",
         [](TMainForm &f) {
             // The click comes before the label is returned, so the strip is checked in the state
             // the click leaves it.
             f.MailListLBLClick();
             return f.MailListLBL;
         }},
        {"newsletter strip", [](TMainForm &f) { return f.NewsletterLBL; }},
        {"new mail strip", [](TMainForm &f) { return f.NewMailLBL; }},
        {"digest strip", [](TMainForm &f) { return f.ViewDigestLBL; }},
        {"newsletter panel",
         [](TMainForm &f) {
             // The panel is checked only after its strip label has been clicked.
             f.NewsletterLBLClick();
             return f.NewsLetterPanel;
         }},
        {"new mail panel",
         [](TMainForm &f) {
             // Its toolbar has room for every button only in a window wider than the
             // smallest: as the program first shows it, maximized on this screen.
             f.resize(800, 600);
             f.NewMailLBLClick();
             return f.NewMailPanel;
         }},
        {"new mail panel, smallest window",
         [](TMainForm &f) {
             // qWaitFor polls, handling events, until the window reports its minimum size; if it
             // never does, nullptr is returned and the row fails at QVERIFY(root).
             f.resize(f.minimumSize());
             if (!QTest::qWaitFor([&f] { return f.size() == f.minimumSize(); }))
                 return static_cast<QWidget *>(nullptr);
             f.NewMailLBLClick();
             // Both returns are cast to QWidget * so the lambda has one return type; returning
             // NewMailPanel uncast would deduce a different pointer type from the nullptr branch.
             return static_cast<QWidget *>(f.NewMailPanel);
         }},
        {"digest panel",
         [](TMainForm &f) {
             f.ViewDigestLBLClick();
             return f.DigestPanel;
         }},
        {"general properties",
         [](TMainForm &f) {
             f.GeneralProperties1Click();
             return f.UserOptionsPanel;
         }},
        {"list properties",
         [](TMainForm &f) {
             f.ListProperties1->trigger();
             return f.NewMLPanel;
         }},
        {"list properties, editing",
         [](TMainForm &f) {
             f.EditListBtn->click();
             return f.NewMLPanel;
         }},
        {"new address",
         [](TMainForm &f) {
             f.NewBtn->click();
             return f.NewAddPanel;
         }},
        {"send to",
         [](TMainForm &f) {
             f.SendMailToBtnClick();
             return f.SendMailPanel;
         }},
        {"find and replace",
         [](TMainForm &f) {
             // The newsletter panel is opened and its editor focused before Find is triggered, so
             // the find panel is checked as it appears over that editor.
             f.NewsletterLBLClick();
             f.LetterRE->setFocus();
             f.Find1->trigger();
             return f.FindPanel;
         }},
        {"about",
         [](TMainForm &f) {
             f.AboutQuillpost1->trigger();
             // Calling the timer handler directly until the timer switches itself off runs the
             // about animation to its last step without waiting; the loop relies on the handler
             // disabling AboutTimer1 at the end.
             while (f.AboutTimer1->enabled())
                 f.AboutTimer1Timer();
             return f.AboutPanel2;
         }},
        {"newsletter wizard",
         [](TMainForm &f) {
             // NLWizardForm must exist before the action shows it; the clip function returns that
             // same window, so the wizard's own frame bounds its captions.
             f.createNLWizardForm();
             f.Newsletter1->trigger();
             return NLWizardForm;
         },
         [](TMainForm &) { return NLWizardForm; }},
        {"mail-list wizard",
         [](TMainForm &f) {
             f.createNLWizardForm();
             f.MailList1->trigger();
             return NLWizardForm;
         },
         [](TMainForm &) { return NLWizardForm; }},
        {"text file editor",
         [](TMainForm &f) {
             // SigForm is created first, then the general properties panel is opened, and its
             // SpeedButton6 brings up the editor window.
             f.createSigForm();
             f.GeneralProperties1Click();
             f.SpeedButton6Click();
             return SigForm;
         },
         [](TMainForm &) { return SigForm; }},
        {"help viewer",
         [](TMainForm &f) {
             f.Help2->trigger();
             return f.HelpViewer1;
         },
         [](TMainForm &f) { return f.HelpViewer1; }},
    };
    return all;
}

} // namespace

// Every caption of every window and panel shows whole in the shipped fonts at the design's
// sizes.
class TestCaptions : public QObject
{
    Q_OBJECT

private slots:
    void captionsShowWhole_data();
    void captionsShowWhole();
    void spellerQuestionsShowWhole_data();
    void spellerQuestionsShowWhole();
};

void TestCaptions::captionsShowWhole_data()
{
    // Rows carry only the table index, and the test reads the View back through views().
    QTest::addColumn<int>("view");
    for (size_t i = 0; i < views().size(); ++i)
        QTest::newRow(views()[i].name) << int(i);
}

void TestCaptions::captionsShowWhole()
{
    QFETCH(int, view);
    // One list named News with one entry, selected, so views that act on the current list have
    // something to show.
    ManagerSetup setup;
    ManagerSetup::List news;
    news.file = QStringLiteral("News/News.qpl");
    news.header.Name.setText("News");
    news.entries = {{"Ann", "ann@example.org"}};
    setup.lists = {news};
    setup.selectList = 0;
    ManagerWindow w(setup);
    // Data files read by the wizards, the help viewer and the about panel are copied into the
    // window's folder, whose path w.path gives only once the window exists.
    for (const char *file : {"NLW0001.dat", "MLW0001.dat", "Help.html", "about.jpg"})
        QFile::copy(QStringLiteral(QP_SOURCE_DIR "/data/") + QLatin1String(file),
                    w.path(QLatin1String(file)));
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));

    const View &v = views()[size_t(view)];
    QWidget *root = v.open(*w.form);
    QVERIFY(root);
    QWidget *clip = v.clip(*w.form);
    // A separate window must be exposed before its geometry is final.
    if (clip->isWindow())
        QVERIFY(QTest::qWaitForWindowExposed(clip));
    // Pending layout and resize events are handled once more so that geometries are settled before
    // captions are measured.
    QCoreApplication::processEvents();
    const QStringList cuts = CaptionFit::cutCaptions(root, clip);
    QVERIFY2(cuts.isEmpty(), qPrintable(cuts.join(QStringLiteral("\n"))));
    // Extra top-level windows are closed so they do not outlive the row; the main form is not
    // closed here.
    if (clip->isWindow() && clip != w.form.get())
        clip->close();
}

void TestCaptions::spellerQuestionsShowWhole_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("word") << int(SpellTokens::Token::Kind::Word);
    QTest::newRow("small letter") << int(SpellTokens::Token::Kind::Uncapitalised);
    QTest::newRow("missing space") << int(SpellTokens::Token::Kind::MissingSpace);
    QTest::newRow("extra spaces") << int(SpellTokens::Token::Kind::ExtraSpaces);
}

void TestCaptions::spellerQuestionsShowWhole()
{
    QFETCH(int, kind);
    TestProgram program;
    TSpellerDialog speller(nullptr, QStringLiteral("Spelling \u2014 English (United States)"));
    // Every row uses the same word and the same two suggestions; only the kind varies, and it
    // chooses the question the dialog shows.
    speller.setQuestion({SpellTokens::Token::Kind(kind), QStringLiteral("recieve"),
                         {QStringLiteral("receive"), QStringLiteral("relieve")}});
    speller.show();
    QVERIFY(QTest::qWaitForWindowExposed(&speller));
    // The dialog is both the root and its own clip.
    const QStringList cuts = CaptionFit::cutCaptions(&speller, &speller);
    QVERIFY2(cuts.isEmpty(), qPrintable(cuts.join(QStringLiteral("\n"))));
}

QTEST_MAIN(TestCaptions)
#include "tst_captions.moc"
