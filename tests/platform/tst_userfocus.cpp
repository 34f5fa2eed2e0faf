/*
 * Tests UserFocus, whose left and entered signals must report real moves of the keyboard focus
 * between fields but not trips through the menu bar. Each row builds a fresh Window, focuses field
 * a, clears the log, replays keyboard and mouse steps on the window, then compares the logged
 * signals and the field that ends with focus. Opening a menu by Alt, Alt+E or the arrows and
 * closing it again without reaching a new field must log nothing. A click on b, or the Find item,
 * which focuses b, must log leaving a and entering b.
 */
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QVBoxLayout>
#include <QtTest>

#include "platform/userfocus.h"

namespace {

// Alt alone walks the menu bar, as in the desktops' own styles.
class AltKeyStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    // Returns 1 for the Alt-navigation hint, so that pressing and releasing Alt alone activates
    // the menu bar under any base style; every other hint comes from the base style.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// A window with a menu bar and two fields; its Edit menu's Find moves the focus to b, as a
// command that opens a panel does.
struct Window
{
    Window()
    {
        auto *central = new QWidget;
        auto *layout = new QVBoxLayout(central);
        // Creates both fields through pointers to the members, so a and b are set before they are
        // named.
        for (QLineEdit **edit : {&a, &b}) {
            *edit = new QLineEdit;
            layout->addWidget(*edit);
        }
        a->setObjectName(QStringLiteral("a"));
        b->setObjectName(QStringLiteral("b"));
        window.setCentralWidget(central);
        QMenu *edit = window.menuBar()->addMenu(QStringLiteral("&Edit"));
        QObject::connect(edit->addAction(QStringLiteral("&Find")), &QAction::triggered, b,
                         [this] { b->setFocus(); });
        edit->addAction(QStringLiteral("&Undo"));
        window.menuBar()->addMenu(QStringLiteral("&View"))->addAction(QStringLiteral("&Zoom"));
        // Both signals log the widget's object name, "a" or "b", so rows compare plain strings.
        QObject::connect(&focus, &UserFocus::left, &window,
                         [this](QWidget *w) { log << QStringLiteral("left ") + w->objectName(); });
        QObject::connect(&focus, &UserFocus::entered, &window, [this](QWidget *w) {
            log << QStringLiteral("entered ") + w->objectName();
        });
        window.show();
        QApplication::setActiveWindow(&window);
    }

    QMainWindow window;
    QLineEdit *a = nullptr;
    QLineEdit *b = nullptr;
    // The constructor body, where the focus signals are connected, runs only after this and every
    // other member exists.
    UserFocus focus;
    QStringList log;
};

} // namespace

class TestUserFocus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setStyle(new AltKeyStyle); }
    void menuBarBorrowsTheFocus_data();
    void menuBarBorrowsTheFocus();
};

void TestUserFocus::menuBarBorrowsTheFocus_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QString>("focus");
    // Turns C strings into a QStringList for the rows.
    const auto list = [](std::initializer_list<const char *> items) {
        QStringList l;
        for (const char *i : items)
            l << QLatin1String(i);
        return l;
    };
    QTest::newRow("a click moves it") << list({"click b"}) << list({"left a", "entered b"})
                                      << "b";
    // Escape twice: once to close the Edit menu, once to leave the menu bar, after which focus
    // must be back on a with nothing logged.
    QTest::newRow("menu opened and closed by keys")
        << list({"Alt+E", "Esc", "Esc"}) << QStringList() << "a";
    QTest::newRow("menu item chosen by its letter")
        << list({"Alt+E", "F"}) << list({"left a", "entered b"}) << "b";
    QTest::newRow("menu left for another field")
        << list({"Alt+E", "Esc", "click b"}) << list({"left a", "entered b"}) << "b";
    QTest::newRow("menu left for the same field")
        << list({"Alt+E", "Esc", "click a"}) << QStringList() << "a";
    QTest::newRow("Alt and Alt again") << list({"Alt", "Alt"}) << QStringList() << "a";
    QTest::newRow("Alt, then a click") << list({"Alt", "click b"})
                                       << list({"left a", "entered b"}) << "b";
    QTest::newRow("Alt, Down and the item's letter")
        << list({"Alt", "Down", "F"}) << list({"left a", "entered b"}) << "b";
    // Right moves to the View menu, so two Escapes still return to a and only the click logs.
    QTest::newRow("one menu to the next") << list({"Alt+E", "Right", "Esc", "Esc", "click b"})
                                          << list({"left a", "entered b"}) << "b";
}

void TestUserFocus::menuBarBorrowsTheFocus()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, log);
    QFETCH(QString, focus);
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.a->setFocus();
    QCOMPARE(QApplication::focusWidget(), w.a);
    // Clearing here keeps the initial move to a out of every expected log.
    w.log.clear();

    QWindow *window = w.window.windowHandle();
    for (const QString &step : steps) {
        // Keys go to the window handle, so they reach the open popup or the focused widget as real
        // keys would.
        if (step == QLatin1String("Alt+E")) {
            QTest::keyClick(window, Qt::Key_E, Qt::AltModifier);
            QVERIFY(QApplication::activePopupWidget());
        } else if (step == QLatin1String("Alt")) {
            // A press and release of Alt alone; the press carries the Alt modifier as a real key
            // press does.
            QTest::keyPress(window, Qt::Key_Alt, Qt::AltModifier);
            QTest::keyRelease(window, Qt::Key_Alt);
        } else if (step == QLatin1String("Down")) {
            QTest::keyClick(window, Qt::Key_Down);
            QVERIFY(QApplication::activePopupWidget());
        } else if (step == QLatin1String("Esc")) {
            QTest::keyClick(window, Qt::Key_Escape);
        } else if (step == QLatin1String("Right")) {
            QTest::keyClick(window, Qt::Key_Right);
        } else if (step == QLatin1String("F")) {
            QTest::keyClick(window, Qt::Key_F);
        } else if (step.startsWith(QLatin1String("click "))) {
            // A click is only valid with no menu open, since an open popup would take it.
            QVERIFY(!QApplication::activePopupWidget());
            // The step's last letter picks the field.
            QWidget *target = step.endsWith(QLatin1Char('a')) ? w.a : w.b;
            QTest::mouseClick(target, Qt::LeftButton);
        }
    }
    QCOMPARE(w.log, log);
    // Every row must end with no menu open and some widget focused.
    QVERIFY(!QApplication::activePopupWidget());
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
}

QTEST_MAIN(TestUserFocus)
#include "tst_userfocus.moc"
