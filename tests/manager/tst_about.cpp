/*
 * Tests the about animation and the hidden credits roll. First the step functions in AboutRoll are
 * checked on their own, then TMainForm is checked driving them through its timers, panels, status
 * bar and properties editor. Timer slots are called directly instead of being waited for, so every
 * tick is counted and each run finishes at once. Each test function gets a fresh TestProgram with
 * the about picture copied in, and cleanup releases it.
 */
#include <memory>

#include <QAction>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

#include "manager/core/aboutroll.h"
#include "manager/mainform.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/sound.h"
#include "platform/supertimer.h"
#include "tests/support/window/testprogram.h"

class TestAbout : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aboutTick_data();
    void aboutTick();
    void aboutScheduleRuns53Then36Ticks();
    void creditTick_data();
    void creditTick();

    void aboutShowsAndAnimates();
    void aboutAgainRestartsFromZeroWidth();
    void pictureClickHidesAtOnce();
    void onlyLeftClickOnPictureHides_data();
    void onlyLeftClickOnPictureHides();
    void codeWordRollsCredits();
    void storedCodeWordStartsRollOnOpening();

private:
    int driveAbout(TMainForm &form);

    std::unique_ptr<TestProgram> m_program;
};

void TestAbout::init()
{
    m_program = std::make_unique<TestProgram>();
    QVERIFY(m_program->isValid());
    // Copies the about picture into the program's folder before any form is built.
    QVERIFY(QFile::copy(QStringLiteral(QP_SOURCE_DIR "/data/about.jpg"),
                        m_program->path(QStringLiteral("about.jpg"))));
}

void TestAbout::cleanup()
{
    m_program.reset();
}

void TestAbout::aboutTick_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("newWidth");
    QTest::addColumn<int>("newTop");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<bool>("stop");
    // Growth widens the strip by 5 on each 1 ms tick while the label stays at -20. From width 265
    // the label slides down 1 pixel per 5 ms tick, and the tick that brings it to 16 also stops.
    QTest::newRow("first growth") << 0 << -20 << 5 << -20 << 1 << false << false;
    QTest::newRow("last growth") << 260 << -20 << 265 << -20 << 1 << false << false;
    QTest::newRow("first slide") << 265 << -20 << 265 << -19 << 5 << true << false;
    QTest::newRow("last slide stops") << 265 << 15 << 265 << 16 << 5 << true << true;
    QTest::newRow("at rest stops") << 265 << 16 << 265 << 16 << 5 << false << true;
}

void TestAbout::aboutTick()
{
    QFETCH(int, width);
    QFETCH(int, top);
    const AboutRoll::Tick t = AboutRoll::aboutTick(width, top);
    QTEST(t.width, "newWidth");
    QTEST(t.labelTop, "newTop");
    // Rows starting below AboutRoll::StripWidth are checked against GrowInterval instead of the
    // interval column.
    if (width < AboutRoll::StripWidth)
        QCOMPARE(t.interval, AboutRoll::GrowInterval);
    else
        QTEST(t.interval, "interval");
    QTEST(t.labelMoved, "moved");
    QTEST(t.stop, "stop");
}

void TestAbout::aboutScheduleRuns53Then36Ticks()
{
    int width = 0;
    int top = AboutRoll::LabelStart;
    int grow = 0, slide = 0;
    for (int i = 0; i < 1000; ++i) {
        const AboutRoll::Tick t = AboutRoll::aboutTick(width, top);
        if (t.width != width)
            ++grow;
        else if (t.labelMoved)
            ++slide;
        width = t.width;
        top = t.labelTop;
        if (t.stop)
            break;
    }
    // Going from 0 to 265 in steps of 5 takes 53 ticks, and going from -20 to 16 in steps of 1
    // takes 36. That is 89 in all, the count the form tests expect from driveAbout.
    QCOMPARE(grow, 53);
    QCOMPARE(slide, 36);
    QCOMPARE(width, 265);
    QCOMPARE(top, 16);
}

void TestAbout::creditTick_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("next");
    // Steps 1 to 5 show a credit and advance. Step 6 ends with the bare status text and stays at
    // 6. Steps outside 1..6 do nothing.
    for (int s = 1; s <= 5; ++s)
        QTest::addRow("credit %d", s) << s << int(AboutRoll::Credit::Action::Show) << s + 1;
    QTest::newRow("end") << 6 << int(AboutRoll::Credit::Action::End) << 6;
    QTest::newRow("idle 0") << 0 << int(AboutRoll::Credit::Action::Nothing) << 0;
    QTest::newRow("idle 7") << 7 << int(AboutRoll::Credit::Action::Nothing) << 7;
}

void TestAbout::creditTick()
{
    QFETCH(int, step);
    const AboutRoll::Credit c = AboutRoll::creditTick(step);
    QTEST(int(c.action), "action");
    QTEST(c.nextStep, "next");
    if (c.action != AboutRoll::Credit::Action::Nothing)
        QVERIFY(c.text.startsWith(QLatin1String("Status:")));
    if (c.action == AboutRoll::Credit::Action::End)
        QCOMPARE(c.text, QStringLiteral("Status:"));
}

int TestAbout::driveAbout(TMainForm &form)
{
    int ticks = 0;
    // Calls the timer slot directly while the timer stays enabled. The 1000 cap turns a timer that
    // never stops into a wrong count instead of a hang.
    while (form.AboutTimer1->enabled() && ticks < 1000) {
        form.AboutTimer1Timer();
        ++ticks;
    }
    return ticks;
}

void TestAbout::aboutShowsAndAnimates()
{
    TMainForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.Image1->toolTip(), QStringLiteral("Click to close"));
    QVERIFY(!form.Image1->pixmap().isNull());
    QCOMPARE(form.AboutPanel1->size(), QSize(254, 136));
    QVERIFY(!form.AboutPanel1->isVisible());

    form.AboutQuillpost1->trigger();
    QCOMPARE(form.StatusBar->text(),
             QStringLiteral("Quillpost 1.3 by Brindlemoor...") + AboutRoll::makerAddress());
    QCOMPARE(form.CreditStep, 1);
    const QRect outer = form.frameGeometry();
    QVERIFY(form.AboutPanel1->isVisible());
    // Panel 1 sits 300 pixels in from the frame's right edge, and panel 2 sits 148 pixels above
    // its bottom. Panel 2 starts at zero width with the label hidden at -20.
    QCOMPARE(form.AboutPanel1->pos(), QPoint(outer.width() - 300, 16));
    QVERIFY(form.AboutPanel2->isVisible());
    QCOMPARE(form.AboutPanel2->width(), 0);
    QCOMPARE(form.AboutPanel2->y(), outer.height() - (48 + 100));
    QCOMPARE(form.CopyrightLBL->y(), -20);
    QVERIFY(form.AboutTimer1->enabled());
    QCOMPARE(form.AboutTimer1->interval(), 1);
    // The last recorded sound request names the file the about action asked for.
    QCOMPARE(Sound::requests().constLast().name, QStringLiteral("wivo106.wvo"));

    // 53 growth ticks reach full width while the label stays put. The 54th switches to the 5 ms
    // slide interval and moves the label to -19, which leaves 35 ticks to reach 16.
    for (int i = 0; i < 53; ++i)
        form.AboutTimer1Timer();
    QCOMPARE(form.AboutPanel2->width(), 265);
    QCOMPARE(form.CopyrightLBL->y(), -20);
    QCOMPARE(form.AboutTimer1->interval(), 1);
    form.AboutTimer1Timer();
    QCOMPARE(form.AboutTimer1->interval(), 5);
    QCOMPARE(form.CopyrightLBL->y(), -19);
    QCOMPARE(driveAbout(form), 35);
    QCOMPARE(form.CopyrightLBL->y(), 16);
    QVERIFY(!form.AboutTimer1->enabled());
}

void TestAbout::aboutAgainRestartsFromZeroWidth()
{
    TMainForm form;
    form.AboutQuillpost1->trigger();
    // This runs without showing the form. A full run is 89 ticks, and triggering again resets
    // width, label and interval, so the second run also takes 89.
    QCOMPARE(driveAbout(form), 89);
    form.AboutQuillpost1->trigger();
    QCOMPARE(form.AboutPanel2->width(), 0);
    QCOMPARE(form.CopyrightLBL->y(), -20);
    QCOMPARE(form.AboutTimer1->interval(), 1);
    QCOMPARE(driveAbout(form), 89);
}

void TestAbout::pictureClickHidesAtOnce()
{
    TMainForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.AboutQuillpost1->trigger();
    for (int i = 0; i < 10; ++i)
        form.AboutTimer1Timer();
    // A left click after 10 ticks hides both panels and resets the status bar at once.
    QTest::mouseClick(form.Image1, Qt::LeftButton);
    QVERIFY(!form.AboutPanel1->isVisible());
    QVERIFY(!form.AboutPanel2->isVisible());
    QCOMPARE(form.StatusBar->text(), QStringLiteral("Status:"));
    // The timer runs to its end unseen.
    QVERIFY(driveAbout(form) <= 79);
    QCOMPARE(form.CopyrightLBL->y(), 16);
    QVERIFY(!form.AboutPanel2->isVisible());
}

void TestAbout::onlyLeftClickOnPictureHides_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("releasedOver"); // released over the picture, where it was pressed
    QTest::addColumn<bool>("hides");
    QTest::newRow("left") << Qt::LeftButton << true << true;
    QTest::newRow("right") << Qt::RightButton << true << false;
    QTest::newRow("middle") << Qt::MiddleButton << true << false;
    QTest::newRow("left dragged off") << Qt::LeftButton << false << false;
}

void TestAbout::onlyLeftClickOnPictureHides()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, releasedOver);
    QFETCH(bool, hides);
    TMainForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.AboutQuillpost1->trigger();
    const QPoint inside = form.Image1->rect().center();
    QTest::mousePress(form.Image1, button, Qt::NoModifier, inside);
    // Releasing 40 pixels past the picture's right edge makes the left press a drag-off, which
    // must not hide anything.
    QTest::mouseRelease(form.Image1, button, Qt::NoModifier,
                        releasedOver ? inside : QPoint(form.Image1->width() + 40, inside.y()));
    QCOMPARE(!form.AboutPanel1->isVisible(), hides);
    QCOMPARE(!form.AboutPanel2->isVisible(), hides);
    QCOMPARE(form.StatusBar->text() == QStringLiteral("Status:"), hides);
}

void TestAbout::codeWordRollsCredits()
{
    TMainForm form;
    // Opening the properties starts ClearStatusTimer1. The code word typed into the SMTP field
    // must match case exactly. When it does, credits start every 2.5 s and the clear-status timer
    // stops.
    form.GeneralProperties1->trigger();
    QVERIFY(form.ClearStatusTimer1->isActive());
    form.UserSMTPEDT->setText(QStringLiteral("crew xj"));
    QVERIFY(!form.CreditTimer1->isActive());
    form.UserSMTPEDT->setText(QStringLiteral("Crew XJ"));
    QVERIFY(form.CreditTimer1->isActive());
    QCOMPARE(form.CreditTimer1->interval(), 2500);
    QVERIFY(!form.ClearStatusTimer1->isActive());
    // Text that only begins with the code word still leaves the credit timer running.
    form.UserSMTPEDT->setText(QStringLiteral("Crew XJ!"));
    QVERIFY(form.CreditTimer1->isActive());

    QStringList shown;
    // Five ticks show five different credits. The sixth returns the bare status, stops the credits
    // and hands back to ClearStatusTimer1. A further tick leaves the status text as it is.
    for (int i = 0; i < 5; ++i) {
        form.CreditTimer1Timer();
        shown << form.StatusBar->text();
    }
    QCOMPARE(shown.size(), 5);
    QCOMPARE(QSet<QString>(shown.begin(), shown.end()).size(), 5);
    QVERIFY(form.CreditTimer1->isActive());
    form.CreditTimer1Timer();
    QCOMPARE(form.StatusBar->text(), QStringLiteral("Status:"));
    QVERIFY(!form.CreditTimer1->isActive());
    QVERIFY(form.ClearStatusTimer1->isActive());
    form.CreditTimer1Timer();
    QCOMPARE(form.StatusBar->text(), QStringLiteral("Status:"));
}

void TestAbout::storedCodeWordStartsRollOnOpening()
{
    // A stored SMTP value equal to the code word starts the roll as soon as the properties are
    // opened.
    QFile ini(ProgramFolder::file(QStringLiteral("Quillpost.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[User Settings]\r\nSMTP=Crew XJ\r\n");
    ini.close();
    TMainForm form;
    // Both timers are first put in the opposite state, so the checks below pass only if opening
    // the properties switched them.
    form.CreditTimer1->stop();
    form.ClearStatusTimer1->start();
    form.GeneralProperties1->trigger();
    QVERIFY(form.CreditTimer1->isActive());
    QVERIFY(!form.ClearStatusTimer1->isActive());
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
