#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include "platform/colorref.h"
#include "platform/controls.h"
#include "platform/labeleffect.h"
#include "platform/lineedit.h"
#include "tests/support/window/captionfit.h"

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
};

void TestControls::colorRef_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<quint32>("value");
    QTest::newRow("navy window") << QColor(0x00, 0x00, 0x87) << quint32(8847360);
    QTest::newRow("red is the low byte") << QColor(0xFF, 0x00, 0x00) << quint32(0x0000FF);
    QTest::newRow("blue is the third") << QColor(0x00, 0x00, 0xFF) << quint32(0xFF0000);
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
    QCOMPARE(ColorRef::fromColor(faint), value);
}

void TestControls::controlsKeepTheDesignsRules()
{
    QWidget window;
    window.resize(300, 200);

    QLabel *label = Controls::label(&window, QStringLiteral("<b>From</b>"), QRect(4, 4, 100, 16));
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->geometry(), QRect(4, 4, 100, 16));

    TSingleLineEdit *edit = Controls::edit(&window, "NameEDT", 5, QRect(4, 24, 100, 20));
    QCOMPARE(edit->objectName(), QStringLiteral("NameEDT"));
    edit->setText(QStringLiteral("ab\r\ncd"));
    QCOMPARE(edit->text(), QStringLiteral("ab"));
    edit->setText(QStringLiteral("abcdefgh"));
    QCOMPARE(edit->text(), QStringLiteral("abcde"));

    // Speed buttons leave the focus where it is, so the Edit commands act on the edit.
    QToolButton *speed = Controls::speedButton(&window, nullptr, QStringLiteral("Date"),
                                               QStringLiteral("Insert date"), QRect(4, 50, 44, 24),
                                               true);
    QVERIFY(speed->objectName().isEmpty());
    QCOMPARE(speed->focusPolicy(), Qt::NoFocus);
    QVERIFY(speed->autoRaise());
    QCOMPARE(speed->toolTip(), QStringLiteral("Insert date"));

    // A panel keeps the face colour of controls when the window's colour changes.
    QFrame *panel = Controls::panel(&window, "MailListPanel");
    QPalette navy = window.palette();
    navy.setColor(QPalette::Window, ColorRef::toColor(8847360));
    window.setPalette(navy);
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
    const int wide = QFontMetrics(QApplication::font()).horizontalAdvance(text) + 40;
    QTest::newRow("label") << Make([=](QWidget *p, bool room) -> QWidget * {
        return Controls::label(p, text, QRect(4, 4, room ? wide : wide - 44, 20));
    });
    QTest::newRow("label cut by its parent") << Make([=](QWidget *p, bool room) -> QWidget * {
        auto *page = new QWidget(p);
        page->setGeometry(0, 0, wide + 8, room ? 30 : 16);
        return Controls::label(page, text, QRect(4, 4, wide, 20));
    });
    QTest::newRow("wrapped label") << Make([=](QWidget *p, bool room) -> QWidget * {
        return Controls::label(p, text + QLatin1Char(' ') + text, QRect(4, 4, wide, room ? 50 : 20),
                               true);
    });
    QTest::newRow("check box") << Make([=](QWidget *p, bool room) -> QWidget * {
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
        pages->setGeometry(4, 4, room ? pages->tabBar()->sizeHint().width() + 8 : 200, 100);
        return pages;
    });
}

void TestControls::captionFitFindsEachCut()
{
    QFETCH(std::function<QWidget *(QWidget *, bool)>, make);
    for (const bool room : {true, false}) {
        QWidget window;
        window.resize(400, 300);
        make(&window, room);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QStringList cuts = CaptionFit::cutCaptions(&window);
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
    QCOMPARE(pages.tabBar()->sizeHint().width(), before - 5 * 4);
    QCOMPARE(pages.tabBar()->tabText(4), QStringLiteral("Auto Maintenance"));
}

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
