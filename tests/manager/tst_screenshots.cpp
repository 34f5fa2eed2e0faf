/*
 * Saves PNG pictures of the main window in each panel and mode, and of its separate windows, into
 * a screenshots folder under the build directory. Each step drives the form through its own slots
 * and actions, grabs it with shoot or shootWindow, and restores the state the next step expects.
 * Every successful save is added to written, and the end checks the count and that no picture is
 * empty. Everything runs inside a TestProgram, whose folder receives the data files the About box
 * and help viewer read.
 */
#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QTabWidget>
#include <QtTest>

#include "manager/mainform.h"
#include "manager/nlwizard.h"
#include "manager/sigform.h"
#include "platform/dialogs.h"
#include "platform/helpviewer.h"
#include "platform/labeleffect.h"
#include "platform/paths.h"
#include "platform/richedit.h"
#include "platform/sound.h"
#include "platform/speller.h"
#include "platform/supertimer.h"
#include "tests/support/window/testprogram.h"

// Pictures of the main window with each panel open, for people to look at.
class TestScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void mainWindowPanels();
};

void TestScreenshots::mainWindowPanels()
{
    TestProgram program;
    QVERIFY(program.isValid());

    const QString folder = QStringLiteral(QP_BUILD_DIR "/screenshots");
    QVERIFY(QDir().mkpath(folder));
    QStringList written;
    TMainForm form;
    form.resize(800, 600);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Events are processed first so pending layout and painting land in the grab. A failed save is
    // left out of written, which the final count then catches.
    const auto shoot = [&](const QString &name) {
        QCoreApplication::processEvents();
        const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        if (form.grab().save(path))
            written << path;
    };
    // A work panel opened by the panel rule, for panels whose content comes later.
    const auto openWork = [&](QFrame *panel, void (TMainForm::*show)()) {
        panel->raise();
        panel->setVisible(true);
        panel->move(form.clientWidth() - panel->width(), panel->y());
        (form.*show)();
    };
    const auto closeWork = [&](QFrame *panel) {
        panel->setVisible(false);
        // The panel is zeroed in height as well as hidden, so the next panel opens from the same
        // state.
        panel->resize(panel->width(), 0);
    };

    shoot(QStringLiteral("mainform-start"));
    // Clicked twice: once for the collapsed picture, then again to restore the layout for later
    // steps.
    form.MailListLBLClick();
    shoot(QStringLiteral("mainform-maillists-collapsed"));
    form.MailListLBLClick();

    form.GeneralProperties1Click();
    const QStringList pages{"general", "smtp", "pop", "misc"};
    for (int i = 0; i < form.PageControl2->count(); ++i) {
        form.PageControl2->setCurrentIndex(i);
        // One picture per property page; pages.value gives an empty suffix for any index past the
        // four names.
        shoot(QStringLiteral("mainform-general-properties-") + pages.value(i));
    }
    form.UserCancelBtnClick();

    form.NewMailList1->trigger();
    shoot(QStringLiteral("mainform-new-mail-list"));
    form.CancelBtn->click();
    openWork(form.NewAddPanel, &TMainForm::ShowNewAddressPanel);
    shoot(QStringLiteral("mainform-new-address"));
    closeWork(form.NewAddPanel);
    openWork(form.SendMailPanel, &TMainForm::ShowSendMailPanel);
    shoot(QStringLiteral("mainform-send-to"));
    closeWork(form.SendMailPanel);

    struct Side
    {
        QFrame *panel;
        TLabelEffect *caption;
        const char *name;
    };
    for (const Side &s : {Side{form.NewsLetterPanel, form.NewsletterLBL, "newsletter"},
                          Side{form.NewMailPanel, form.NewMailLBL, "new-mail"},
                          Side{form.DigestPanel, form.ViewDigestLBL, "digest"}}) {
        form.expandRightPanel(s.panel, s.caption);
        shoot(QStringLiteral("mainform-") + QLatin1String(s.name));
        form.collapseRightPanel(s.panel, s.caption);
    }
    // Opened from the View menu in a large window, then the window made the smallest.
    form.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    struct Shown
    {
        QAction *view;
        void (TMainForm::*collapse)();
        const char *name;
    };
    for (const Shown &s : {Shown{form.Newsletter2, &TMainForm::NewsletterLBLClick, "newsletter"},
                           Shown{form.Digest1, &TMainForm::ViewDigestLBLClick, "digest"}}) {
        form.resize(1000, 600);
        // QTRY_COMPARE waits until the window system has applied the resize.
        QTRY_COMPARE(form.size(), QSize(1000, 600));
        s.view->trigger();
        // Shrinks to the form's minimum, expected to be 600 x 435, with the panel open, then
        // triggers the View action again before the picture.
        form.resize(form.minimumSize());
        QTRY_COMPARE(form.size(), QSize(600, 435));
        s.view->trigger();
        shoot(QStringLiteral("mainform-") + QLatin1String(s.name) + QStringLiteral("-shrunk"));
        (form.*s.collapse)();
    }
    form.WMGetMinMaxInfo();
    form.resize(800, 600);

    // The windows of their own.
    const auto shootWindow = [&](QWidget *window, const QString &name) {
        QCoreApplication::processEvents();
        const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        if (window->grab().save(path))
            written << path;
    };
    // The About box, wizards and help viewer read these files from the program folder, so they are
    // copied in first; a failed copy stops the test.
    for (const char *page : {"NLW0001.dat", "MLW0001.dat", "Help.html", "about.jpg"})
        QVERIFY(QFile::copy(QStringLiteral(QP_SOURCE_DIR "/data/") + QLatin1String(page),
                            program.path(QLatin1String(page))));
    form.AboutQuillpost1->trigger();
    // Runs the timer's handler by hand until it disables itself, so the About box reaches its
    // final state without waiting on real time.
    while (form.AboutTimer1->enabled())
        form.AboutTimer1Timer();
    shoot(QStringLiteral("mainform-about"));
    form.Image1Click();

    form.createSigForm();
    form.GeneralProperties1Click();
    form.SpeedButton6Click();
    // SigForm, made by createSigForm, is given sample text before its picture.
    SigForm->RichEdit1->SetText(QStringLiteral("Best wishes,\r\nThe Quillpost crew"));
    shootWindow(SigForm, QStringLiteral("sigform"));
    SigForm->close();
    form.UserCancelBtnClick();

    form.createNLWizardForm();
    form.Newsletter1->trigger();
    shootWindow(NLWizardForm, QStringLiteral("wizard-newsletter-page1"));
    NLWizardForm->close();
    form.MailList1->trigger();
    shootWindow(NLWizardForm, QStringLiteral("wizard-maillist-page1"));
    NLWizardForm->close();

    TSpellerDialog speller(&form, QStringLiteral("Spelling \u2014 English (United States)"));
    // The dialog is given one question: a misspelt word and three suggestions.
    speller.setQuestion({SpellTokens::Token::Kind::Word, QStringLiteral("recieve"),
                         {QStringLiteral("receive"), QStringLiteral("relieve"),
                          QStringLiteral("reprieve")}});
    speller.show();
    shootWindow(&speller, QStringLiteral("speller-dialog"));
    speller.hide();

    form.Help2->trigger();
    shootWindow(form.HelpViewer1, QStringLiteral("help-viewer"));
    form.HelpViewer1->close();

    // Twenty pictures, counting four property pages: two at the start, the four property pages,
    // the new list, new address and send-to panels, three side panels, two shrunk views, the About
    // box, the signature form, two wizard pages, the speller and the help viewer.
    QCOMPARE(written.size(), 20);
    for (const QString &path : written)
        QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
}

QTEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
