/*
 * Checks what a running TWait does to user input: keys and clicks sent from a timer inside the
 * wait leave a line edit untouched while that timer still runs, and the same key typed after the
 * wait arrives. A data-driven test then plays user steps (menu titles, items, drags, keys, clicks
 * on the edit) inside a wait against a window whose Tools menu may be kept reachable by a
 * WaitReachableMenu with Cancel as its allowed item. Each row compares the actions that ran, the
 * popups left open and the edit's text. It then checks that the File menu works normally once no
 * wait runs.
 */
#include <memory>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "platform/wait.h"
#include "platform/waitinput.h"

// The input filter that the widgets part installs for every wait.
class TstWaitInput : public QObject
{
    Q_OBJECT
private slots:
    void swallowsInputButRunsTimers();
    void reachableMenu_data();
    void reachableMenu();
};

void TstWaitInput::swallowsInputButRunsTimers()
{
    QLineEdit edit;
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    edit.setFocus();
    TWait wait;
    bool timerRan = false;
    // A zero-delay timer is only served once Run has started its event loop, so every event below
    // is sent while the wait is running.
    QTimer::singleShot(0, &wait, [&] {
        timerRan = true;
        QTest::keyClick(&edit, Qt::Key_A);
        QTest::mouseDClick(&edit, Qt::LeftButton);
        QTest::mousePress(&edit, Qt::RightButton);
        wait.Stop();
    });
    // Run gives true because Stop ended the wait well before its limit of 5.
    QVERIFY(wait.Run(5));
    QVERIFY(timerRan);
    // The edit is still empty although timerRan shows the timer ran: the key and clicks reached
    // nothing.
    QCOMPARE(edit.text(), QString());
    // After the wait the same input arrives.
    QTest::keyClick(&edit, Qt::Key_A);
    QCOMPARE(edit.text(), QStringLiteral("a"));
}

namespace {

// A window whose Tools menu stays reachable with its Cancel item; File and the edit do not.
struct MenuWindow
{
    QMainWindow window;
    QLineEdit *edit = nullptr;
    QMenu *file = nullptr;
    QMenu *tools = nullptr;
    QAction *open = nullptr;
    QAction *check = nullptr;
    QAction *cancel = nullptr;
    QStringList chosen;

    MenuWindow()
    {
        edit = new QLineEdit(&window);
        window.setCentralWidget(edit);
        file = window.menuBar()->addMenu(QStringLiteral("&File"));
        open = file->addAction(QStringLiteral("&Open"));
        tools = window.menuBar()->addMenu(QStringLiteral("&Tools"));
        check = tools->addAction(QStringLiteral("&Check"));
        // Ctrl+M lets a row try the shortcut of an item that is not kept reachable; Ctrl+K on
        // Cancel is the reachable one.
        check->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
        cancel = tools->addAction(QStringLiteral("Cancel"));
        cancel->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
        // Every action appends its text without the '&' mnemonic mark, so rows name actions
        // plainly, such as "Cancel".
        for (QAction *a : {open, check, cancel})
            QObject::connect(a, &QAction::triggered, &window,
                             [this, a] { chosen << a->text().remove(QLatin1Char('&')); });
        window.resize(300, 200);
    }

    // The centre of the menu's title, in the menu bar's coordinates.
    QPoint titleCenter(QMenu *menu) const
    {
        return window.menuBar()->actionGeometry(menu->menuAction()).center();
    }
    // Compares names with '&' removed; a name that matches none of the three actions gives
    // nullptr.
    QAction *item(const QString &name) const
    {
        for (QAction *a : {open, check, cancel})
            if (a->text().remove(QLatin1Char('&')) == name)
                return a;
        return nullptr;
    }
    // Any name other than "File" gives the Tools menu.
    QMenu *title(const QString &name) const { return name == QLatin1String("File") ? file : tools; }

    // Through the window system, as the user's input comes: an open popup takes it.
    static void clickAt(QWidget *widget, QPoint pos)
    {
        // The position is mapped into the top-level window, because the click is sent to that
        // window's handle and not to the widget.
        QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, {},
                          widget->mapTo(widget->window(), pos));
    }

    // One step of the user's, as a table row names it.
    void play(const QString &step)
    {
        // For "drag Cancel Check" the verb is "drag" and what is "Cancel Check".
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString what = step.section(QLatin1Char(' '), 1);
        QMenuBar *bar = window.menuBar();
        QWindow *main = window.windowHandle();
        // Maps an item's centre from the Tools popup into main-window coordinates, since the drag
        // events go to the main window's handle.
        const auto itemAt = [this](const QString &name) {
            return tools->mapTo(&window, tools->actionGeometry(item(name)).center());
        };
        if (verb == QLatin1String("title")) {
            clickAt(bar, titleCenter(title(what)));
        } else if (verb == QLatin1String("hover")) {
            QTest::mouseMove(main, bar->mapTo(&window, titleCenter(title(what))));
        } else if (verb == QLatin1String("item")) {
            // With Tools closed, for instance because its title was refused, the step does
            // nothing.
            if (tools->isVisible())
                clickAt(tools, tools->actionGeometry(item(what)).center());
        } else if (verb == QLatin1String("drag")) {
            // Pressed on one item, let go over another.
            const QString from = what.section(QLatin1Char(' '), 0, 0);
            const QString to = what.section(QLatin1Char(' '), 1, 1);
            if (!tools->isVisible())
                return;
            QTest::mousePress(main, Qt::LeftButton, {}, itemAt(from));
            QTest::mouseMove(main, itemAt(to));
            QTest::mouseRelease(main, Qt::LeftButton, {}, itemAt(to));
        } else if (verb == QLatin1String("click")) {
            clickAt(edit, edit->rect().center());
        } else if (verb == QLatin1String("key")) {
            // Only the first combination of the sequence is used: "Alt+T" gives Key_T with the Alt
            // modifier.
            const QKeyCombination key = QKeySequence::fromString(what)[0];
            QTest::keyClick(main, key.key(), key.keyboardModifiers());
        } else {
            // An unknown verb fails the row, so a mistyped table step cannot pass unnoticed.
            QFAIL(qPrintable(QStringLiteral("bad step: ") + step));
        }
    }
};

} // namespace

void TstWaitInput::reachableMenu_data()
{
    QTest::addColumn<bool>("reachable");     // the Tools menu is kept reachable with Cancel
    QTest::addColumn<QStringList>("steps");  // played inside a running wait
    QTest::addColumn<QStringList>("chosen"); // the actions that ran
    QTest::addColumn<bool>("toolsOpen");
    QTest::addColumn<bool>("fileOpen");
    QTest::addColumn<QString>("edit"); // what reached the edit

    // The chosen list for rows where no action may run.
    const QStringList none;
    QTest::newRow("title and item by mouse")
        << true << QStringList{"title Tools", "item Cancel"} << QStringList{"Cancel"} << false
        << false << QString();
    QTest::newRow("mnemonic, arrow, Return")
        << true << QStringList{"key Alt+T", "key Down", "key Return"} << QStringList{"Cancel"}
        << false << false << QString();
    QTest::newRow("shortcut of the reachable item")
        << true << QStringList{"key Ctrl+K"} << QStringList{"Cancel"} << false << false
        << QString();
    QTest::newRow("Escape closes the menu")
        << true << QStringList{"title Tools", "key Escape"} << none << false << false << QString();
    QTest::newRow("a press outside closes the menu, refused there")
        << true << QStringList{"title Tools", "click edit", "key A"} << none << false << false
        << QString();
    // Clicking Check is refused and Tools stays open, so toolsOpen is true.
    QTest::newRow("other item by mouse")
        << true << QStringList{"title Tools", "item Check"} << none << true << false << QString();
    QTest::newRow("pressed on the reachable item, let go on another")
        << true << QStringList{"title Tools", "drag Cancel Check"} << none << true << false
        << QString();
    QTest::newRow("other item by Return")
        << true << QStringList{"key Alt+T", "key Return"} << none << true << false << QString();
    QTest::newRow("other item by its mnemonic")
        << true << QStringList{"key Alt+T", "key C"} << none << true << false << QString();
    // Check's shortcut runs nothing, although Check sits in the reachable menu.
    QTest::newRow("other item by its shortcut")
        << true << QStringList{"key Ctrl+M"} << none << false << false << QString();
    QTest::newRow("other title by mouse")
        << true << QStringList{"title File"} << none << false << false << QString();
    QTest::newRow("other title by hovering from the open menu")
        << true << QStringList{"title Tools", "hover File"} << none << true << false << QString();
    QTest::newRow("other title by arrow from the open menu")
        << true << QStringList{"key Alt+T", "key Left"} << none << true << false << QString();
    QTest::newRow("other title by mnemonic")
        << true << QStringList{"key Alt+F"} << none << false << false << QString();
    QTest::newRow("keys and clicks elsewhere")
        << true << QStringList{"click edit", "key A", "key Shift+B"} << none << false << false
        << QString();
    // Without WaitReachableMenu the Tools title, its mnemonic and Cancel's shortcut are all
    // refused.
    QTest::newRow("not kept reachable")
        << false << QStringList{"title Tools", "key Alt+T", "key Ctrl+K"} << none << false << false
        << QString();
}

void TstWaitInput::reachableMenu()
{
    QFETCH(bool, reachable);
    QFETCH(QStringList, steps);
    MenuWindow w;
    w.window.show();
    w.window.activateWindow();
    // Steps send keys to the main window, so it must be active before they are played.
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.edit->setFocus();
    // Lives for the whole function; it stays null when the row does not keep the menu reachable.
    std::unique_ptr<WaitReachableMenu> kept;
    if (reachable)
        kept = std::make_unique<WaitReachableMenu>(w.window.menuBar(), w.tools,
                                                   QList<QAction *>{w.cancel});

    TWait wait;
    bool toolsOpen = false;
    bool fileOpen = false;
    // The steps run inside Run; popup visibility is captured before Stop, while the wait's rules
    // still hold.
    QTimer::singleShot(0, &wait, [&] {
        for (const QString &step : steps)
            w.play(step);
        toolsOpen = w.tools->isVisible();
        fileOpen = w.file->isVisible();
        wait.Stop();
    });
    QVERIFY(wait.Run(5));
    // Both popups are closed so the check after the wait starts from a closed menu bar.
    w.tools->hide();
    w.file->hide();

    QTEST(w.chosen, "chosen");
    QTEST(toolsOpen, "toolsOpen");
    QTEST(fileOpen, "fileOpen");
    QTEST(w.edit->text(), "edit");

    // With no wait running the same menu works as ever.
    QTest::mouseClick(w.window.menuBar(), Qt::LeftButton, {}, w.titleCenter(w.file));
    // QTRY is used because the popup appears only after events are processed.
    QTRY_VERIFY(w.file->isVisible());
    QTest::mouseClick(w.file, Qt::LeftButton, {}, w.file->actionGeometry(w.open).center());
    QCOMPARE(w.chosen.last(), QStringLiteral("Open"));
}

QTEST_MAIN(TstWaitInput)
#include "tst_waitinput.moc"
