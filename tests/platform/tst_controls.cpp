/*
 * Tests the platform control helpers: colour conversion, the Controls factories and the rules they
 * set on each widget, the detection of cut captions, tab tightening, a button row that overflows
 * into a menu, and a label that elides its text. Most tests pair a _data function, which fills
 * QTest columns, with a test that fetches one row at a time. Each test builds its own top-level
 * widget on the stack, and the children it makes are owned through their parent. Tests whose
 * result depends on layout show the window and wait until it is exposed before measuring.
 */
#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include "platform/colorref.h"
#include "platform/controls.h"
#include "platform/labeleffect.h"
#include "platform/lineedit.h"
#include "tests/support/window/captionfit.h"

// Lets a std::function factory be stored as a QTest column value, which the caption-fit rows need.
Q_DECLARE_METATYPE(std::function<QWidget *(QWidget *, bool)>)

class TestControls : public QObject
{
    Q_OBJECT
private slots:
    void colorRef_data();
    void colorRef();
    void controlsKeepTheDesignsRules();
    void captionFitFindsEachCut_data();
    void captionFitFindsEachCut();
    void tightTabsNeedLessRoom();
    void buttonRowFitsItsBar_data();
    void buttonRowFitsItsBar();
    void elidingLabelKeepsOutOfItsNeighbour_data();
    void elidingLabelKeepsOutOfItsNeighbour();
    void elidingLabelCutsAsMeasured_data();
    void elidingLabelCutsAsMeasured();
};

void TestControls::colorRef_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<quint32>("value");
    // Red is the low byte and blue the third, so navy (0, 0, 0x87) gives 0x870000, which is
    // 8847360.
    QTest::newRow("navy window") << QColor(0x00, 0x00, 0x87) << quint32(8847360);
    QTest::newRow("red is the low byte") << QColor(0xFF, 0x00, 0x00) << quint32(0x0000FF);
    QTest::newRow("blue is the third") << QColor(0x00, 0x00, 0xFF) << quint32(0xFF0000);
    // Red 1 goes in the low byte, green 2 in the middle and blue 3 in the third, giving 0x030201.
    QTest::newRow("mixed") << QColor(0x01, 0x02, 0x03) << quint32(0x030201);
    QTest::newRow("white") << QColor(Qt::white) << quint32(0xFFFFFF);
}

void TestControls::colorRef()
{
    QFETCH(QColor, color);
    QFETCH(quint32, value);
    QCOMPARE(ColorRef::fromColor(color), value);
    QCOMPARE(ColorRef::toColor(value), color);
    // The top byte (a palette flag on Windows) and the alpha never leak into the other.
    QCOMPARE(ColorRef::toColor(value | 0x02000000u), color);
    QColor faint = color;
    faint.setAlpha(10);
    // An alpha of 10 changes nothing in the value, because alpha is dropped.
    QCOMPARE(ColorRef::fromColor(faint), value);
}

void TestControls::controlsKeepTheDesignsRules()
{
    QWidget window;
    window.resize(300, 200);

    QLabel *label = Controls::label(&window, QStringLiteral("<b>From</b>"), QRect(4, 4, 100, 16));
    // The markup is shown literally, because the factory forces plain text.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->geometry(), QRect(4, 4, 100, 16));

    TSingleLineEdit *edit = Controls::edit(&window, "NameEDT", 5, QRect(4, 24, 100, 20));
    QCOMPARE(edit->objectName(), QStringLiteral("NameEDT"));
    edit->setText(QStringLiteral("ab\r\ncd"));
    // With 5 as the length argument, text stops at the first line break and is cut to 5
    // characters: "abcdefgh" becomes "abcde".
    QCOMPARE(edit->text(), QStringLiteral("ab"));
    edit->setText(QStringLiteral("abcdefgh"));
    QCOMPARE(edit->text(), QStringLiteral("abcde"));

    // Speed buttons leave the focus where it is, so the Edit commands act on the edit.
    QToolButton *speed = Controls::speedButton(&window, nullptr, QStringLiteral("Date"),
                                               QStringLiteral("Insert date"), QRect(4, 50, 44, 24),
                                               true);
    // A null name leaves the object name empty.
    QVERIFY(speed->objectName().isEmpty());
    QCOMPARE(speed->focusPolicy(), Qt::NoFocus);
    QVERIFY(speed->autoRaise());
    QCOMPARE(speed->toolTip(), QStringLiteral("Insert date"));

    // A panel keeps the face colour of controls when the window's colour changes.
    QFrame *panel = Controls::panel(&window, "MailListPanel");
    QPalette navy = window.palette();
    navy.setColor(QPalette::Window, ColorRef::toColor(8847360));
    window.setPalette(navy);
    // After the window turns navy, the panel still paints with the application's button colour.
    QCOMPARE(panel->palette().color(QPalette::Window),
             QApplication::palette().color(QPalette::Button));
    QVERIFY(panel->autoFillBackground());
}

// Each kind of control made once with room for its caption and once a few pixels short.
void TestControls::captionFitFindsEachCut_data()
{
    using Make = std::function<QWidget *(QWidget *, bool)>;
    QTest::addColumn<Make>("make");
    const QString text = QStringLiteral("Whole words only");
    // Rows with room add 40 pixels to the caption's width; the cut rows take some away, so the
    // label at wide - 44 is 4 pixels narrower than the bare text.
    const int wide = QFontMetrics(QApplication::font()).horizontalAdvance(text) + 40;
    QTest::newRow("label") << Make([=](QWidget *p, bool room) -> QWidget * {
        return Controls::label(p, text, QRect(4, 4, room ? wide : wide - 44, 20));
    });
    QTest::newRow("label cut by its parent") << Make([=](QWidget *p, bool room) -> QWidget * {
        auto *page = new QWidget(p);
        // The label reaches y = 24, so a 16 pixel high page clips its lower part while a 30 pixel
        // one does not.
        page->setGeometry(0, 0, wide + 8, room ? 30 : 16);
        return Controls::label(page, text, QRect(4, 4, wide, 20));
    });
    QTest::newRow("wrapped label") << Make([=](QWidget *p, bool room) -> QWidget * {
        return Controls::label(p, text + QLatin1Char(' ') + text, QRect(4, 4, wide, room ? 50 : 20),
                               true);
    });
    QTest::newRow("check box") << Make([=](QWidget *p, bool room) -> QWidget * {
        // At wide - 30 the box is 10 pixels wider than the text, but too narrow for the text and
        // the indicator together.
        return Controls::check(p, "box", text, QRect(4, 4, room ? wide : wide - 30, 18));
    });
    QTest::newRow("radio button") << Make([=](QWidget *p, bool room) -> QWidget * {
        auto *r = new QRadioButton(text, p);
        r->setGeometry(4, 4, room ? wide : wide - 30, 18);
        return r;
    });
    QTest::newRow("button") << Make([=](QWidget *p, bool room) -> QWidget * {
        return Controls::button(p, "button", QStringLiteral("Replace &All"), QString(),
                                QRect(4, 4, room ? 100 : 40, 25));
    });
    QTest::newRow("speed button") << Make([=](QWidget *p, bool room) -> QWidget * {
        return Controls::speedButton(p, "speed", QStringLiteral("Launch Mail Client"),
                                     QString(), QRect(4, 4, room ? wide : 60, 25));
    });
    QTest::newRow("group title") << Make([=](QWidget *p, bool room) -> QWidget * {
        auto *g = new QGroupBox(text, p);
        g->setGeometry(4, 4, room ? wide + 20 : 40, 56);
        return g;
    });
    QTest::newRow("turned caption") << Make([=](QWidget *p, bool room) -> QWidget * {
        QFont bold;
        bold.setPixelSize(16);
        bold.setBold(true);
        return Controls::caption(p, "caption", text, 270, QRect(4, 4, 22, room ? 200 : 80),
                                 {bold, Qt::black, 1, Qt::white});
    });
    QTest::newRow("tabs") << Make([=](QWidget *p, bool room) -> QWidget * {
        auto *pages = new QTabWidget(p);
        for (const char *tab : {"List Info", "SMTP", "POP", "Misc.", "Auto Maintenance"})
            pages->addTab(new QWidget, QLatin1String(tab));
        // With room, the tab widget is 8 pixels wider than its tab bar's hint; the short case is
        // fixed at 200.
        pages->setGeometry(4, 4, room ? pages->tabBar()->sizeHint().width() + 8 : 200, 100);
        return pages;
    });
}

void TestControls::captionFitFindsEachCut()
{
    QFETCH(std::function<QWidget *(QWidget *, bool)>, make);
    // The same row is built twice, each time in a fresh window, so the two runs do not affect each
    // other.
    for (const bool room : {true, false}) {
        QWidget window;
        window.resize(400, 300);
        make(&window, room);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QStringList cuts = CaptionFit::cutCaptions(&window);
        // No caption may be reported when there is room, and exactly one when there is not, so
        // each factory must make a single cut.
        QCOMPARE(cuts.size(), room ? 0 : 1);
    }
}

void TestControls::tightTabsNeedLessRoom()
{
    QTabWidget pages;
    for (const char *tab : {"List Info", "SMTP", "POP", "Misc.", "Auto Maintenance"})
        pages.addTab(new QWidget, QLatin1String(tab));
    const int before = pages.tabBar()->sizeHint().width();
    Controls::tightTabs(&pages);
    // The hint shrinks by 4 pixels per tab, so 5 tabs give 20 fewer, and the last tab's text stays
    // whole rather than elided.
    QCOMPARE(pages.tabBar()->sizeHint().width(), before - 5 * 4);
    QCOMPARE(pages.tabBar()->tabText(4), QStringLiteral("Auto Maintenance"));
}

void TestControls::buttonRowFitsItsBar_data()
{
    QTest::addColumn<int>("margin"); // the first button's left, kept at the row's end too
    QTest::addColumn<int>("pitch");
    QTest::addColumn<int>("barWidth");
    QTest::addColumn<int>("shown");
    // Eight buttons 48 wide, or 44 wide at a pitch of 44; the more button is 20 wide.
    QTest::newRow("gaps, all fit exactly") << 0 << 50 << 398 << 8;
    QTest::newRow("gaps, a pixel short") << 0 << 50 << 397 << 7;
    QTest::newRow("gaps, narrow") << 0 << 50 << 304 << 5;
    // With a margin of 2: 2 + 7 * 44 + 44 + 2 = 356 fits all eight. At 50, one button would end at
    // 46 and leave no room for the more button after it, so none are shown.
    QTest::newRow("margins, all fit exactly") << 2 << 44 << 356 << 8;
    QTest::newRow("margins, a pixel short") << 2 << 44 << 355 << 7;
    QTest::newRow("margins, no room for a button") << 2 << 44 << 50 << 0;
}

void TestControls::buttonRowFitsItsBar()
{
    QFETCH(int, margin);
    QFETCH(int, pitch);
    QFETCH(int, barWidth);
    QFETCH(int, shown);
    QWidget window;
    window.resize(620, 40);
    auto *bar = new QWidget(&window);
    bar->resize(600, 30);
    QList<QToolButton *> buttons;
    for (int i = 0; i < 8; ++i) {
        const QByteArray name = "Btn" + QByteArray::number(i);
        buttons << Controls::speedButton(bar, name.constData(), QString::fromLatin1(name),
                                         QStringLiteral("Hint %1").arg(i), QRect(), true);
    }
    // The last button is disabled so the menu must copy its state and must not click it.
    buttons[7]->setEnabled(false);
    // The button width is 48 at a pitch of 50 and 44 at a pitch of 44, so the margin rows have no
    // gaps.
    const QSize size(qMin(pitch, 48), 24);
    auto *row =
        new Controls::ButtonRow(bar, "MoreBtn", buttons, {QPoint(margin, 1), pitch, size, 20});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // At the first bar width of 600 every row fits, so the more button starts hidden.
    QVERIFY(!row->moreButton()->isVisible());
    bar->resize(barWidth, 30); // the row follows

    for (int i = 0; i < 8; ++i) {
        // Hidden buttons keep their slots; only their visibility changes.
        QCOMPARE(buttons[i]->geometry(), QRect(QPoint(margin + i * pitch, 1), size));
        QCOMPARE(buttons[i]->isVisible(), i < shown);
    }
    QToolButton *more = row->moreButton();
    QCOMPARE(more->objectName(), QStringLiteral("MoreBtn"));
    QCOMPARE(more->isVisible(), shown < 8);
    // The more button takes the first hidden button's slot, and it keeps the margin free at the
    // bar's right end.
    QCOMPARE(more->geometry(), QRect(margin + shown * pitch, 1, 20, 24));
    if (shown < 8)
        QVERIFY(more->geometry().right() < barWidth - margin);

    // The menu holds the hidden buttons, enabled as they are, and clicks them.
    emit more->menu()->aboutToShow();
    const QList<QAction *> items = more->menu()->actions();
    QCOMPARE(items.size(), 8 - shown);
    for (int i = shown; i < 8; ++i) {
        QAction *a = items[i - shown];
        QCOMPARE(a->objectName(), buttons[i]->objectName());
        QCOMPARE(a->text(), buttons[i]->toolTip());
        // Each menu action is named after its button, shows the button's tooltip, and is enabled
        // only when the button is.
        QCOMPARE(a->isEnabled(), i != 7);
        QSignalSpy clicks(buttons[i], &QToolButton::clicked);
        a->trigger();
        // Triggering an action clicks its button only when the button is enabled.
        QCOMPARE(clicks.size(), i != 7 ? 1 : 0);
    }
}

// A long text shows cut, never under a shown neighbour, with the whole text as its tooltip;
// text() stays whole.
void TestControls::elidingLabelKeepsOutOfItsNeighbour_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("neighbourX"); // -1: hidden
    QTest::addColumn<bool>("cut");
    const QString longText = QStringLiteral("Status: The mail was sent to 1000 of 3000 recipients. "
                                            "Error - 4.7.0 relay.test Error: too many errors "
                                            "(see MailDialog.txt).");
    QTest::newRow("short, neighbour shown") << QStringLiteral("Status:") << 200 << false;
    QTest::newRow("long, neighbour hidden") << longText << -1 << true;
    QTest::newRow("long, neighbour shown") << longText << 200 << true;
    // With the neighbour at 120 the label has 120 - 8 - 4 = 108 pixels, too few for this sentence.
    QTest::newRow("fits alone, not beside the neighbour")
        << QStringLiteral("Status: The mail was sent to 1000 of 3000 recipients.") << 120 << true;
}

void TestControls::elidingLabelKeepsOutOfItsNeighbour()
{
    QFETCH(QString, text);
    QFETCH(int, neighbourX);
    QFETCH(bool, cut);
    QWidget parent;
    parent.resize(500, 30);
    Controls::ElidingLabel label(QString(), &parent);
    label.setGeometry(8, 4, 480, 16);
    QWidget neighbour(&parent);
    // A negative X puts the neighbour at 0 and hides it.
    neighbour.setGeometry(qMax(0, neighbourX), 4, 150, 16);
    neighbour.setVisible(neighbourX >= 0);
    label.setRightNeighbour(&neighbour);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    // The text is set after showing, so cutting uses the final geometry.
    label.setText(text);

    QCOMPARE(label.text(), text);
    const QString shown = label.shownText();
    QCOMPARE(shown != text, cut);
    QCOMPARE(label.toolTip(), cut ? text : QString());
    // A 4 pixel gap is kept before a shown neighbour: at 200, the room is 200 - 8 - 4 = 188.
    const int room = neighbourX >= 0 ? neighbourX - label.x() - 4 : label.width();
    QVERIFY2(label.fontMetrics().horizontalAdvance(shown) <= room, qPrintable(shown));
    if (cut)
        QVERIFY(text.startsWith(shown.chopped(1)));

    // The neighbour going away gives the room back.
    if (neighbourX >= 0 && cut) {
        neighbour.hide();
        // The label has to notice the neighbour hiding and show more of its text.
        QVERIFY(label.shownText().size() > shown.size());
    }
}

// The label skips measuring texts that cannot be too wide and keeps what it measured: at
// every width and after a font change it shows what measuring gives, and its tooltip holds
// the whole text exactly when that is cut.
void TestControls::elidingLabelCutsAsMeasured_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("widest letters") << QString(30, QLatin1Char('W'));
    QTest::newRow("status of a message") << QStringLiteral("Status: Message 10000 retrieved.");
    // Few characters, but each tab runs to the next tab stop.
    QTest::newRow("tabs") << QStringLiteral("a\t\t\t\t\t\t\t\tb");
    // Wider than any letter of the font, from a fallback font where one has it.
    QTest::newRow("beyond Latin-1") << QString(38, QChar(0x2031));
}

void TestControls::elidingLabelCutsAsMeasured()
{
    QFETCH(QString, text);
    QWidget parent;
    parent.resize(700, 60);
    Controls::ElidingLabel label(QString(), &parent);
    // Qt substitutes another family if this one is missing; the test compares against the label's
    // own font metrics, so any family works.
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(13);
    label.setFont(font);
    label.setGeometry(0, 4, 600, 16);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    label.setText(text);

    const auto check = [&](const char *when) {
        // The expected text comes from Qt's own right-eliding over the content width, so the label
        // has to cut exactly as measuring does.
        const QString measured = label.fontMetrics().elidedText(text, Qt::ElideRight,
                                                                label.contentsRect().width());
        const QString where = QStringLiteral("%1, width %2, %3 px: %4")
                                  .arg(QLatin1String(when)).arg(label.width())
                                  .arg(label.font().pixelSize()).arg(label.shownText());
        QVERIFY2(label.shownText() == measured, qPrintable(where));
        QVERIFY2(label.toolTip() == (measured == text ? QString() : text), qPrintable(where));
    };
    for (const int pixels : {13, 26}) {
        font.setPixelSize(pixels);
        label.setFont(font);
        check("font changed");
        // A failed QVERIFY2 only returns from the lambda, so the failure flag is checked to stop
        // early rather than pile up messages.
        if (QTest::currentTestFailed())
            return;
        // Widths 600, 591, down to 24, which is 65 sizes, each compared against a fresh
        // measurement.
        for (int width = 600; width >= 20 && !QTest::currentTestFailed(); width -= 9) {
            label.resize(width, label.height());
            check("resized");
        }
        // Width is restored before the next font size, so the font change is checked at the full
        // width.
        label.resize(600, label.height());
    }
}

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
