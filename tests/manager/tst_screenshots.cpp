#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "dialogs.h"
#include "labeleffect.h"
#include "mainform.h"
#include "paths.h"
#include "sound.h"

// Pictures of the main window with each panel open, for people to look at.
class TestScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void mainWindowPanels();
};

void TestScreenshots::mainWindowPanels()
{
    QFont::insertSubstitution(QStringLiteral("Times New Roman"),
                              QStringLiteral("Liberation Serif"));
    QTemporaryDir program;
    QVERIFY(program.isValid());
    ProgramFolder::setOverride(program.path());
    Dialogs::ScriptScope dialogs;
    Sound::RecordingScope sounds;

    const QString folder = QStringLiteral(QP_BUILD_DIR "/screenshots");
    QVERIFY(QDir().mkpath(folder));
    QStringList written;
    TMainForm form;
    form.resize(800, 600);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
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
        panel->resize(panel->width(), 0);
    };

    shoot(QStringLiteral("mainform-start"));
    form.MailListLBLClick();
    shoot(QStringLiteral("mainform-maillists-collapsed"));
    form.MailListLBLClick();

    form.GeneralProperties1Click();
    const QStringList pages{"general", "smtp", "pop", "misc"};
    for (int i = 0; i < form.PageControl2->count(); ++i) {
        form.PageControl2->setCurrentIndex(i);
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

    ProgramFolder::setOverride(QString());
    QCOMPARE(written.size(), 12);
    for (const QString &path : written)
        QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
}

QTEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
