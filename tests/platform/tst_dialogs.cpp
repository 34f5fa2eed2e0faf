/*
 * Tests the Dialogs layer both scripted and against real Qt dialogs. Inside a ScriptScope,
 * messageBox, saveFile, openFile, chooseFont, chooseColor and print take answers queued on
 * script() in order, and each call leaves a Record, so results, records and unanswered counts can
 * be checked without a window. Real tests first check that no script is active. A QTimer then
 * polls QApplication::activeModalWidget until the dialog shows, inspects or drives it, and the
 * blocking call returns the outcome. A GiveUp is held across each blocking call. One test reruns
 * this binary on a private X server, once per desktop, to check the button order there.
 */
#include <algorithm>
#include <functional>

#include <QAbstractButton>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "platform/dialogs.h"
#include "tests/support/window/realdialogs.h"
#include "tests/support/xvfb.h"

using namespace Dialogs;

namespace {

// Hands the real message box to answer once it shows.
void whenBoxShows(QTimer &poll, QObject *context, const std::function<void(QMessageBox *)> &answer)
{
    // The box blocks inside messageBox, but its modal event loop still delivers timer ticks, and
    // that is how the answer reaches it.
    poll.setInterval(10);
    // The context object disconnects the lambda when it is destroyed; poll is captured by
    // reference, so the timer must outlive the poll.
    QObject::connect(&poll, &QTimer::timeout, context, [&poll, answer] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Each tick does nothing until a modal QMessageBox is active.
        if (!box)
            return;
        // Stopping before answering runs the callback for a single box, even if the answer opens
        // another.
        poll.stop();
        answer(box);
    });
    poll.start();
}

// The save dialog of the letter, the list export and Save mail.
const QString SaveFilter = QStringLiteral(
    "Text Documents (*.txt)|*.txt|Quillpost Document (*.qpd)|*.qpd|All Files (*.*)|*.*");

void touch(const QString &path)
{
    QFile f(path);
    // Opening for writing creates an empty file. On failure QVERIFY2 returns from this helper only
    // and records the failure with the path.
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
}

// The buttons of a row from left to right, by their texts without the mnemonic.
QString buttonOrder(const QDialogButtonBox *row)
{
    QList<QAbstractButton *> buttons = row->buttons();
    // Sorting by x gives the order on screen, which can differ from the order buttons() returns; a
    // row laid out with Cancel left of No left of Yes gives "Cancel No Yes".
    std::sort(buttons.begin(), buttons.end(),
              [](const QAbstractButton *a, const QAbstractButton *b) { return a->x() < b->x(); });
    QStringList texts;
    for (const QAbstractButton *b : buttons)
        texts << b->text().remove(u'&');
    return texts.join(u' ');
}

// The order the desktop gives a button row of its own, as a child test run checks it first.
constexpr const char *DesktopOrderVariable = "QP_TEST_DESKTOP_ORDER";

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT
private slots:
    void scriptedBoxesAreRecordedAndAnswered();
    void emptyQueueNeverBlocks();
    void wrongAnswerKindFallsBackToDefault();
    void scriptedCommonDialogs();
    void windowsFilterBecomesQtFilter_data();
    void windowsFilterBecomesQtFilter();
    void realBoxShowsPlainTextWithIconAndButtons();
    void desktopOrderReachesQt();
    void realBoxAnswersEnterWithItsDefault_data();
    void realBoxAnswersEnterWithItsDefault();
    void realBoxKeepsItsOrderOnEveryDesktop_data();
    void realBoxKeepsItsOrderOnEveryDesktop();
    void realBoxLeftWithoutAnAnswer_data();
    void realBoxLeftWithoutAnAnswer();
    void scriptedBoxLeftWithoutAnAnswer();
    void realOpenDialogListsExecutablesForExe();
    void realFileDialogShowsEachDescriptionOnce();
    void saveDialogNamesTheFile_data();
    void saveDialogNamesTheFile();
    void scriptedPrintChoiceIsLeftOnPrinter();
    void realPrintDialogOffersWhatIsPrinted();
};

void TestDialogs::scriptedBoxesAreRecordedAndAnswered()
{
    // While the scope lives, the calls below take answers from script() in the order pushed: Yes
    // first, then No.
    ScriptScope scope;
    script().pushAnswer(Result::Yes);
    script().pushAnswer(Result::No);
    QCOMPARE(messageBox(nullptr, "Save changes?", "Quillpost", Icon::Question, Buttons::YesNo),
             Result::Yes);
    // Default::No makes No the Enter answer, recorded as enterAnswer at r[1] apart from the No
    // that was pushed.
    QCOMPARE(messageBox(nullptr, "Really?", "Quillpost", Icon::Question, Buttons::YesNo,
                        Default::No),
             Result::No);
    // errorBox takes its caption from the application, which r[2].caption is compared with through
    // applicationDisplayName.
    QCoreApplication::setApplicationName("AppTitle");
    script().pushAnswer(Result::Ok);
    // The error box takes the pushed Ok, so r[2] is not marked unanswered.
    errorBox(nullptr, "Could not create directory /x/User.");

    const QList<Record> &r = script().records();
    QCOMPARE(r.size(), 3);
    QCOMPARE(r[0].text, QString("Save changes?"));
    QCOMPARE(r[0].caption, QString("Quillpost"));
    QCOMPARE(r[0].icon, Icon::Question);
    QCOMPARE(r[0].buttons, Buttons::YesNo);
    QCOMPARE(r[0].answer.toInt(), int(Result::Yes));
    QCOMPARE(r[1].answer.toInt(), int(Result::No));
    // What Enter would have answered.
    QCOMPARE(r[0].enterAnswer, Result::Yes);
    QCOMPARE(r[1].enterAnswer, Result::No);
    QCOMPARE(r[2].enterAnswer, Result::Ok);
    // The error box: error icon, OK, the application's title.
    QCOMPARE(r[2].icon, Icon::Error);
    QCOMPARE(r[2].buttons, Buttons::Ok);
    QCOMPARE(r[2].caption, QGuiApplication::applicationDisplayName());
    QVERIFY(!r[2].unanswered);
    // texts() gives the record texts in call order.
    QCOMPARE(script().texts(),
             QStringList({"Save changes?", "Really?", "Could not create directory /x/User."}));
}

void TestDialogs::emptyQueueNeverBlocks()
{
    ScriptScope scope;
    // Each expectation must be registered before the call that warns; a call that did not warn
    // would leave it unmet and fail the test.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unanswered scripted dialog"));
    // With nothing queued, each dialog gives its non-committal result: No for Yes/No, Cancel for
    // OK/Cancel, an empty path, no font and a failed print. Each of the five counts as unanswered.
    QCOMPARE(messageBox(nullptr, "Delete?", "t", Icon::Question, Buttons::YesNo), Result::No);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unanswered scripted dialog"));
    QCOMPARE(messageBox(nullptr, "Go on?", "t", Icon::Question, Buttons::OkCancel), Result::Cancel);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unanswered scripted dialog"));
    QCOMPARE(openFile(nullptr, FileOptions{}), QString());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unanswered scripted dialog"));
    QVERIFY(!chooseFont(nullptr, QFont(), Qt::red));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unanswered scripted dialog"));
    QVERIFY(!print(nullptr, nullptr));
    QCOMPARE(script().unansweredCount(), 5);
}

void TestDialogs::wrongAnswerKindFallsBackToDefault()
{
    ScriptScope scope;
    // Yes is no answer to an OK box, and a path is none to a Yes/No box.
    script().pushAnswer(Result::Yes);
    script().pushFile("/tmp/x.txt");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unanswered"));
    // Answers are taken in order even when they do not fit: the OK box takes the Yes and returns
    // its own Ok, then the Yes/No box takes the path and returns No. pending() of 0 shows both
    // were consumed.
    QCOMPARE(messageBox(nullptr, "a", "t", Icon::Information, Buttons::Ok), Result::Ok);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unanswered"));
    QCOMPARE(messageBox(nullptr, "b", "t", Icon::Question, Buttons::YesNo), Result::No);
    QCOMPARE(script().unansweredCount(), 2);
    QCOMPARE(script().pending(), 0);
}

void TestDialogs::scriptedCommonDialogs()
{
    ScriptScope scope;
    FileOptions o;
    o.title = "Save Newsletter";
    o.filter = "Quillpost Documents (*.qpd)|*.qpd|Text Files (*.txt)|*.txt";
    o.defaultExt = "qpd";
    o.fileName = "letter";
    // The default extension is added only to a name without one: /tmp/news becomes /tmp/news.qpd,
    // and /tmp/news.txt stays.
    script().pushFile("/tmp/news");       // gets the default extension
    script().pushFile("/tmp/news.txt");   // keeps its own
    // A cancel makes the next dialog, here openFile, return an empty string.
    script().pushCancel();
    QCOMPARE(saveFile(nullptr, o), QString("/tmp/news.qpd"));
    QCOMPARE(saveFile(nullptr, o), QString("/tmp/news.txt"));
    QCOMPARE(openFile(nullptr, o), QString());

    QFont f("Liberation Serif", 14);
    // Queue order pairs each answer with a call: the font and colour, a cancel for the second
    // chooseFont, a colour, then an invalid QColor that chooseColor reports as no choice.
    script().pushFont({f, QColor(Qt::darkRed)});
    script().pushCancel();
    script().pushColor(QColor(1, 2, 3));
    script().pushColor(QColor());
    script().pushPrint(true);
    const auto font = chooseFont(nullptr, QFont(), Qt::black);
    QVERIFY(font);
    QCOMPARE(font->font.family(), f.family());
    QCOMPARE(font->color, QColor(Qt::darkRed));
    QVERIFY(!chooseFont(nullptr, QFont(), Qt::black));
    QCOMPARE(chooseColor(nullptr, Qt::white), std::optional<QColor>(QColor(1, 2, 3)));
    QVERIFY(!chooseColor(nullptr, Qt::white));
    QVERIFY(print(nullptr, nullptr));

    const QList<Record> &r = script().records();
    // Eight records: two saves, one open, two fonts, two colours and one print, so r[5] is the
    // first colour.
    QCOMPARE(r.size(), 8);
    QCOMPARE(r[0].kind, Kind::SaveFile);
    QCOMPARE(r[0].caption, QString("Save Newsletter"));
    // A save dialog records its title as the caption and the suggested file name as the text.
    QCOMPARE(r[0].text, QString("letter"));
    QCOMPARE(r[0].file.filter, o.filter);
    QCOMPARE(r[2].kind, Kind::OpenFile);
    QCOMPARE(r[3].kind, Kind::Font);
    QCOMPARE(r[5].kind, Kind::Color);
    QCOMPARE(r[7].kind, Kind::Print);
    QCOMPARE(script().unansweredCount(), 0);

    // An open dialog keeps a picked program without an extension as it is.
    QTemporaryDir dir;
    const QString client = dir.filePath("client");
    // The file must exist on disk because fileMustExist is set; a name without an extension comes
    // back without .exe added.
    QFile(client).open(QIODevice::WriteOnly);
    FileOptions exe;
    exe.defaultExt = "exe";
    exe.fileMustExist = true;
    script().pushFile(client);
    QCOMPARE(openFile(nullptr, exe), client);

}

void TestDialogs::windowsFilterBecomesQtFilter_data()
{
    QTest::addColumn<QString>("windows");
    QTest::addColumn<QString>("qt");
    // Each description and pattern pair becomes "description (patterns)", with the description
    // kept whole, so one that already names its pattern shows it twice; *.* becomes *.
    QTest::newRow("two entries") << "Executable Files (*.exe)|*.exe|All Files (*.*)|*.*"
                                 << "Executable Files (*.exe) (*.exe);;All Files (*.*) (*)";
    // Patterns separated by ';' are joined with spaces; a filter that already has the ";;" form
    // passes through unchanged.
    QTest::newRow("several patterns") << "Text|*.txt;*.qpd" << "Text (*.txt *.qpd)";
    QTest::newRow("qt form kept") << "Lists (*.qpl);;All (*)" << "Lists (*.qpl);;All (*)";
    QTest::newRow("empty") << "" << "";
}

void TestDialogs::windowsFilterBecomesQtFilter()
{
    QFETCH(QString, windows);
    QFETCH(QString, qt);
    QCOMPARE(qtFilter(windows), qt);
}

void TestDialogs::realBoxShowsPlainTextWithIconAndButtons()
{
    // With no script active, messageBox shows an actual QMessageBox.
    QVERIFY(!script().active());
    bool seen = false;
    QTimer poll;
    whenBoxShows(poll, this, [&](QMessageBox *box) {
        seen = true;
        QCOMPARE(box->textFormat(), Qt::PlainText);
        // The tags arrive unrendered, since the box uses plain text.
        QCOMPARE(box->text(), QString("<b>From: server</b>"));
        QCOMPARE(box->windowTitle(), QString("Caption"));
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        // The click closes the box, so messageBox returns Yes.
        box->button(QMessageBox::Yes)->click();
    });
    const GiveUp giveUp;
    const Result r = messageBox(nullptr, "<b>From: server</b>", "Caption", Icon::Warning,
                                Buttons::YesNo);
    QVERIFY(seen);
    QCOMPARE(r, Result::Yes);
}

// Run by realBoxKeepsItsOrderOnEveryDesktop in a program of its own: the desktop it set has
// reached Qt, whose own button row takes that desktop's order.
void TestDialogs::desktopOrderReachesQt()
{
    const QString expected = qEnvironmentVariable(DesktopOrderVariable);
    if (expected.isEmpty())
        QSKIP("run for one desktop by realBoxKeepsItsOrderOnEveryDesktop");
    // Showing the row lays it out; only then do the button positions that buttonOrder sorts by
    // give the platform's order.
    QDialogButtonBox row(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
    row.show();
    QCOMPARE(buttonOrder(&row), expected);
}

void TestDialogs::realBoxAnswersEnterWithItsDefault_data()
{
    // Enums are stored as int and cast back; the trailing comments name each enum.
    QTest::addColumn<int>("buttons"); // Buttons
    QTest::addColumn<int>("defaultButton"); // Default
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("enter"); // Result
    // The expected order reads Yes No Cancel on every desktop, including those where a plain
    // QDialogButtonBox puts Cancel first, because the per-desktop child run checks both.
    QTest::newRow("OK") << int(Buttons::Ok) << int(Default::First) << "OK" << int(Result::Ok);
    QTest::newRow("OK/Cancel") << int(Buttons::OkCancel) << int(Default::First) << "OK Cancel"
                               << int(Result::Ok);
    QTest::newRow("Yes/No") << int(Buttons::YesNo) << int(Default::First) << "Yes No"
                            << int(Result::Yes);
    QTest::newRow("Yes/No/Cancel") << int(Buttons::YesNoCancel) << int(Default::First)
                                   << "Yes No Cancel" << int(Result::Yes);
    // Default::No moves the focus, not the order: the row still reads Yes No, and Enter answers
    // No.
    QTest::newRow("Yes/No, No first") << int(Buttons::YesNo) << int(Default::No) << "Yes No"
                                      << int(Result::No);
    QTest::newRow("Yes/No/Cancel, No first") << int(Buttons::YesNoCancel) << int(Default::No)
                                             << "Yes No Cancel" << int(Result::No);
}

// Enter, as typed, answers with the box's default button, which has the focus.
void TestDialogs::realBoxAnswersEnterWithItsDefault()
{
    QFETCH(int, buttons);
    QFETCH(int, defaultButton);
    QFETCH(QString, order);
    QFETCH(int, enter);
    QVERIFY(!script().active());
    bool seen = false;
    QString shownOrder;
    QString focused; // the text of the button with the focus
    QTimer poll;
    whenBoxShows(poll, this, [&](QMessageBox *box) {
        seen = true;
        // If no row is found, shownOrder stays empty and the order check fails.
        if (const auto *row = box->findChild<QDialogButtonBox *>())
            shownOrder = buttonOrder(row);
        // With no focus widget, the key goes to the box itself, and focused stays empty, which
        // fails the focus check.
        QWidget *focus = box->focusWidget() ? box->focusWidget() : box;
        if (auto *button = qobject_cast<QAbstractButton *>(focus))
            focused = button->text().remove(u'&');
        // Return goes to the focused widget as a typed key would, so the answer comes from the
        // default button and not from a click.
        QTest::keyClick(focus, Qt::Key_Return);
        // If Return left the box open, rejecting ends the modal loop so the comparisons fail
        // instead of hanging.
        if (box->isVisible())
            box->reject();
    });
    const GiveUp giveUp;
    const Result r = messageBox(nullptr, "Would you like to save this file before closing?",
                                "Caption", Icon::Question, Buttons(buttons),
                                Default(defaultButton));
    QVERIFY(seen);
    QCOMPARE(shownOrder, order);
    QCOMPARE(int(r), enter);
    // The expected focus follows from the expected answer: Ok gives OK, No gives No, and anything
    // else gives Yes.
    QCOMPARE(focused, enter == int(Result::Ok)  ? QStringLiteral("OK")
                      : enter == int(Result::No) ? QStringLiteral("No")
                                                 : QStringLiteral("Yes"));
}

void TestDialogs::realBoxKeepsItsOrderOnEveryDesktop_data()
{
    QTest::addColumn<QString>("desktop"); // XDG_CURRENT_DESKTOP; empty: a bare X session
    QTest::addColumn<QString>("qtOrder"); // Qt's own order there
    // GNOME-like desktops put Cancel first in Qt's own row, while KDE and a bare X session put Yes
    // first.
    const QString noFirst = QStringLiteral("Cancel No Yes");
    const QString yesFirst = QStringLiteral("Yes No Cancel");
    QTest::newRow("GNOME") << "GNOME" << noFirst;
    QTest::newRow("Ubuntu GNOME") << "ubuntu:GNOME" << noFirst;
    QTest::newRow("XFCE") << "XFCE" << noFirst;
    QTest::newRow("MATE") << "MATE" << noFirst;
    QTest::newRow("Cinnamon") << "X-Cinnamon" << noFirst;
    QTest::newRow("KDE") << "KDE" << yesFirst;
    QTest::newRow("bare X") << "" << yesFirst;
}

// The desktop's setting reaches Qt only on X: this test binary runs the boxes again on a
// private X server, once for each desktop.
void TestDialogs::realBoxKeepsItsOrderOnEveryDesktop()
{
    QFETCH(QString, desktop);
    QFETCH(QString, qtOrder);
    if (!XvfbServer::installed())
        QSKIP("Xvfb is not installed");
    // Static, so one Xvfb server starts once and serves every row; started keeps the first start()
    // result, so a failure fails each row.
    static XvfbServer x;
    static const bool started = x.start();
    QVERIFY(started);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child draws on the private display through xcb. The theme and style overrides are
    // removed so that only XDG_CURRENT_DESKTOP picks the platform theme.
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", QString::fromLatin1(x.display()));
    env.insert("XDG_CURRENT_DESKTOP", desktop);
    env.remove("QT_QPA_PLATFORMTHEME");
    env.remove("QT_STYLE_OVERRIDE");
    env.insert(DesktopOrderVariable, qtOrder);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Naming two slots runs only those: desktopOrderReachesQt checks Qt's order on that desktop,
    // and realBoxAnswersEnterWithItsDefault checks that the box keeps its own.
    child.start(QCoreApplication::applicationFilePath(),
                {"desktopOrderReachesQt", "realBoxAnswersEnterWithItsDefault"});
    // A two-minute limit; on failure the merged output is shown as the message.
    QVERIFY(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             output.constData());
    // Both ran: a skipped check proves nothing.
    QVERIFY2(!output.contains("SKIP"), output.constData());
}

void TestDialogs::realBoxLeftWithoutAnAnswer_data()
{
    QTest::addColumn<int>("buttons"); // Buttons
    QTest::addColumn<QString>("how"); // "Escape", "close" or a button's text
    QTest::addColumn<int>("result");  // Result
    const struct
    {
        Buttons buttons;
        const char *name;
    } sets[] = {{Buttons::Ok, "OK"},
                {Buttons::OkCancel, "OK/Cancel"},
                {Buttons::YesNo, "Yes/No"},
                {Buttons::YesNoCancel, "Yes/No/Cancel"}};
    for (const auto &set : sets) {
        // A box with only OK has nothing to put off, so leaving it answers Ok. Every other set
        // answers Cancel, Yes/No included, though it has no Cancel button.
        const Result left = set.buttons == Buttons::Ok ? Result::Ok : Result::Cancel;
        // addRow builds names such as "Yes/No, Escape".
        QTest::addRow("%s, Escape", set.name) << int(set.buttons) << "Escape" << int(left);
        QTest::addRow("%s, close button", set.name) << int(set.buttons) << "close" << int(left);
    }
    // Its own buttons still answer for themselves.
    QTest::newRow("Yes/No, No") << int(Buttons::YesNo) << "No" << int(Result::No);
    QTest::newRow("Yes/No, Yes") << int(Buttons::YesNo) << "Yes" << int(Result::Yes);
    QTest::newRow("Yes/No/Cancel, No") << int(Buttons::YesNoCancel) << "No" << int(Result::No);
    QTest::newRow("OK/Cancel, OK") << int(Buttons::OkCancel) << "OK" << int(Result::Ok);
}

// Escape and the close button put the question off: Cancel, never No, whatever Qt makes of
// them on a box without a Cancel button.
void TestDialogs::realBoxLeftWithoutAnAnswer()
{
    QFETCH(int, buttons);
    QFETCH(QString, how);
    QFETCH(int, result);
    QVERIFY(!script().active());
    bool seen = false;
    QTimer poll;
    whenBoxShows(poll, this, [&](QMessageBox *box) {
        seen = true;
        if (how == QLatin1String("Escape")) {
            // As typed: to the focused button first.
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
        } else if (how == QLatin1String("close")) {
            // close() sends a close event, as the title bar's close button does.
            box->close();
        } else {
            // Clicks the button whose text, with the mnemonic removed, matches the row.
            for (QAbstractButton *b : box->buttons())
                if (b->text().remove(u'&') == how)
                    b->click();
        }
    });
    const GiveUp giveUp;
    const Result r = messageBox(nullptr, "Save?", "Caption", Icon::Question, Buttons(buttons));
    QVERIFY(seen);
    QCOMPARE(int(r), result);
}

void TestDialogs::scriptedBoxLeftWithoutAnAnswer()
{
    ScriptScope scope;
    // A scripted Cancel is accepted by Yes/No as well, matching the real box, where Escape gives
    // Cancel.
    script().pushAnswer(Result::Cancel);
    script().pushAnswer(Result::Cancel);
    QCOMPARE(messageBox(nullptr, "Save?", "t", Icon::Question, Buttons::YesNo), Result::Cancel);
    QCOMPARE(messageBox(nullptr, "Save?", "t", Icon::Question, Buttons::YesNoCancel),
             Result::Cancel);
    QCOMPARE(script().records().first().answer.toInt(), int(Result::Cancel));
    QCOMPARE(script().unansweredCount(), 0);
    // An OK box has only its one answer.
    script().pushAnswer(Result::Cancel);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unanswered"));
    // Cancel does not fit an OK box: it is taken, counted as unanswered, and Ok is returned.
    QCOMPARE(messageBox(nullptr, "Done.", "t", Icon::Information, Buttons::Ok), Result::Ok);
    QCOMPARE(script().unansweredCount(), 1);
}

void TestDialogs::realOpenDialogListsExecutablesForExe()
{
    QTemporaryDir dir;
    const QString client = dir.filePath("client");
    QFile c(client);
    QVERIFY(c.open(QIODevice::WriteOnly));
    c.close();
    // Only client is executable. With executableFilter at 1, the first entry lists executables
    // whatever their names, so client shows and notes.txt does not.
    QVERIFY(c.setPermissions(c.permissions() | QFile::ExeOwner));
    QFile notes(dir.filePath("notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.close();

    FileOptions o;
    o.filter = "Executable Files (*.exe)|*.exe|All Files (*.*)|*.*";
    o.executableFilter = 1;
    o.fileMustExist = true;
    o.initialDir = dir.path();
    // The folder is read on a thread of the dialog's own: its listing is judged when the
    // dialog's model says the folder has loaded or the listing changes, however long that
    // takes on a busy machine.
    QStringList listed;
    QFileDialog *dialog = nullptr;
    QListView *view = nullptr;
    // Connected to several signals, so it can run many times. It returns at once after the first
    // success, and also while client is not yet listed.
    const auto answerWhenListed = [&] {
        if (!listed.isEmpty())
            return;
        QStringList names;
        const QModelIndex root = view->rootIndex();
        for (int i = 0; i < view->model()->rowCount(root); ++i)
            names << view->model()->index(i, 0, root).data().toString();
        if (!names.contains("client"))
            return;
        listed = names;
        // selectFile() leaves the name field alone once that has the focus.
        auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
        QVERIFY(name);
        name->setText(client);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    };
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, this, [&] {
        // Each tick looks the dialog, its QFileSystemModel and the view named listView up again
        // until all three exist.
        dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        auto *files = dialog ? dialog->findChild<QFileSystemModel *>() : nullptr;
        view = dialog ? dialog->findChild<QListView *>("listView") : nullptr;
        if (!files || !view || !view->model())
            return;
        poll.stop();
        // The dialog is the context, so these connections go when the dialog is destroyed.
        connect(files, &QFileSystemModel::directoryLoaded, dialog, answerWhenListed);
        const QAbstractItemModel *shown = view->model();
        connect(shown, &QAbstractItemModel::rowsInserted, dialog, answerWhenListed);
        connect(shown, &QAbstractItemModel::dataChanged, dialog, answerWhenListed);
        connect(shown, &QAbstractItemModel::layoutChanged, dialog, answerWhenListed);
        connect(shown, &QAbstractItemModel::modelReset, dialog, answerWhenListed);
        answerWhenListed(); // it may have loaded already
    });
    poll.start();
    const GiveUp giveUp;
    QCOMPARE(openFile(nullptr, o), client);
    // The absence of notes.txt shows the executable filter excluded files that cannot be run.
    QVERIFY2(!listed.contains("notes.txt"), qPrintable(listed.join(",")));
}

void TestDialogs::realFileDialogShowsEachDescriptionOnce()
{
    QTemporaryDir dir;
    FileOptions o;
    // Plain repeats *.txt and *.qpd under a description of its own.
    o.filter = "Text Documents (*.txt)|*.txt|Quillpost Mail List (*.qpl)|*.qpl|Quillpost Document "
               "(*.qpd)|*.qpd|Plain|*.txt;*.qpd|All Files (*.*)|*.*";
    // filterIndex counts from 1: 2 picks the mail list entry, which chosen checks.
    o.filterIndex = 2;
    o.initialDir = dir.path();
    QStringList shown;
    QString chosen;
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        auto *types = dialog ? dialog->findChild<QComboBox *>("fileTypeCombo") : nullptr;
        if (!types)
            return;
        poll.stop();
        for (int i = 0; i < types->count(); ++i)
            shown << types->itemText(i);
        chosen = types->currentText();
        // Rejecting makes openFile return an empty string.
        dialog->reject();
    });
    poll.start();
    const GiveUp giveUp;
    QCOMPARE(openFile(nullptr, o), QString());
    // The combo shows each description alone, not the "description (patterns)" form of qtFilter,
    // so "(*.txt)" appears only once.
    QCOMPARE(shown, (QStringList{"Text Documents (*.txt)", "Quillpost Mail List (*.qpl)",
                                 "Quillpost Document (*.qpd)", "Plain", "All Files (*.*)"}));
    QCOMPARE(chosen, QStringLiteral("Quillpost Mail List (*.qpl)"));
}

void TestDialogs::saveDialogNamesTheFile_data()
{
    QTest::addColumn<bool>("real");          // the real dialog typed into, or the scripted one
    QTest::addColumn<int>("filterIndex");    // of SaveFilter, or of a filter of "*.*" alone
    QTest::addColumn<QString>("defaultExt");
    QTest::addColumn<QStringList>("existing"); // files in the folder before
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("boxes");  // the texts the dialog showed
    QTest::addColumn<bool>("replace");       // the answer to the overwrite question
    QTest::addColumn<QStringList>("after");  // the folder once the chosen file is written

    const QString invalid = QStringLiteral("The file name is not valid.");
    const auto exists = [](const QString &name) {
        return QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(name);
    };
    // Indexes into SaveFilter, counting from 1; OnlyAll, 0, selects the filter that holds All
    // Files alone.
    enum { Txt = 1, Qpd = 2, All = 3, OnlyAll = 0 };
    struct Row
    {
        const char *name;
        int filter;
        QString defaultExt;
        QStringList existing;
        QString typed;
        QStringList boxes;
        bool replace;
        QStringList after; // empty: nothing chosen
    };
    // A suffix with a blank is no extension, so "v1.2 released" still gets .qpd. Trailing dots and
    // blanks go before the extension is added: "december. . " under All Files gives december.txt.
    // Illegal characters, a device name or dots only bring the invalid-name box. Existing names
    // match with a to z folded, and the box names the file as it is on disk; with a.txt and A.txt
    // both present, A.txt matches exactly.
    const Row rows[] = {
        {"filter's extension", Qpd, "txt", {}, "december", {}, false, {"december.qpd"}},
        {"text filter", Txt, "txt", {}, "december", {}, false, {"december.txt"}},
        {"default under All Files", All, "txt", {}, "december", {}, false, {"december.txt"}},
        {"nothing under All Files", OnlyAll, "", {}, "december", {}, false, {"december"}},
        {"typed extension stays", Txt, "txt", {}, "december.qpd", {}, false, {"december.qpd"}},
        {"any typed extension", Qpd, "txt", {}, "notes.rtf", {}, false, {"notes.rtf"}},
        {"dot and blank", Txt, "txt", {}, "Issue 3. December", {}, false,
         {"Issue 3. December.txt"}},
        {"version number", Qpd, "txt", {}, "v1.2 released", {}, false, {"v1.2 released.qpd"}},
        {"abbreviation", Txt, "txt", {}, "Meeting moved to 3 p.m. tomorrow", {}, false,
         {"Meeting moved to 3 p.m. tomorrow.txt"}},
        {"trailing dot", Qpd, "txt", {}, "december.", {}, false, {"december.qpd"}},
        {"trailing dots and blanks", All, "txt", {}, "december. . ", {}, false,
         {"december.txt"}},
        {"full stop of a subject", Txt, "txt", {}, "Welcome aboard.", {}, false,
         {"Welcome aboard.txt"}},
        {"trailing blank after an extension", Txt, "txt", {}, "plans.qpd ", {}, false,
         {"plans.qpd"}},
        {"colon and question mark", Qpd, "txt", {}, "agenda: 5?", {invalid}, false, {}},
        {"quotes and angles", Txt, "txt", {}, "say \"hi\" <now>", {invalid}, false, {}},
        {"device name", Txt, "txt", {}, "con", {invalid}, false, {}},
        {"dots only", Qpd, "txt", {}, "...", {invalid}, false, {}},
        {"taken with a-z folded", Qpd, "txt", {"old.qpd"}, "OLD.QPD", {exists("old.qpd")}, true,
         {"old.qpd"}},
        {"taken once the extension is added", Qpd, "txt", {"Old.qpd"}, "old",
         {exists("Old.qpd")}, true, {"Old.qpd"}},
        {"taken, kept", Txt, "txt", {"old.txt"}, "OLD", {exists("old.txt")}, false, {}},
        {"exact name first", Txt, "txt", {"a.txt", "A.txt"}, "A.txt", {exists("A.txt")}, true,
         {"A.txt", "a.txt"}},
    };
    // Every row runs twice, first scripted and then against the real dialog.
    for (const bool real : {false, true}) {
        for (const Row &r : rows) {
            QStringList after = r.after;
            // A row that chooses nothing leaves the folder as it was, so its expected listing is
            // the existing files.
            if (after.isEmpty() && !r.existing.isEmpty())
                after = r.existing;
            QTest::addRow("%s, %s", real ? "real" : "scripted", r.name)
                << real << r.filter << r.defaultExt << r.existing << r.typed << r.boxes
                << r.replace << after;
        }
    }
}

// The name typed comes to the file that is written, as the Windows save dialog makes it; a
// box that refuses the name keeps the dialog open, and the user then cancels it.
void TestDialogs::saveDialogNamesTheFile()
{
    QFETCH(bool, real);
    QFETCH(int, filterIndex);
    QFETCH(QString, defaultExt);
    QFETCH(QStringList, existing);
    QFETCH(QString, typed);
    QFETCH(QStringList, boxes);
    QFETCH(bool, replace);
    QFETCH(QStringList, after);

    QTemporaryDir dir;
    for (const QString &name : existing)
        touch(dir.filePath(name));
    FileOptions o;
    // Rows with OnlyAll use the one-entry All Files filter; std::max turns their 0 into index 1.
    o.filter = filterIndex == 0 ? QStringLiteral("All Files (*.*)|*.*") : SaveFilter;
    o.filterIndex = std::max(filterIndex, 1);
    o.defaultExt = defaultExt;
    o.fileName = QStringLiteral("untitled");
    o.overwritePrompt = true;
    o.initialDir = dir.path();
    // Without a box the name is chosen. With one, it is chosen only on a yes to replace, so the
    // invalid-name rows, whose replace is false, end cancelled.
    const bool chosen = !boxes.isEmpty() ? replace : true;

    QStringList shown;
    QString path;
    if (!real) {
        ScriptScope scope;
        script().pushFile(dir.filePath(typed));
        for (int i = 0; i < boxes.size(); ++i)
            script().pushAnswer(boxes.at(i).contains("replace") ? (replace ? Result::Yes : Result::No)
                                                                 : Result::Ok);
        if (!chosen)
            script().pushCancel();
        path = saveFile(nullptr, o);
        shown = script().texts();
        // Nothing unanswered and nothing pending shows that each answer met the dialog it was
        // meant for.
        QCOMPARE(script().unansweredCount(), 0);
        QCOMPARE(script().pending(), 0);
    } else {
        QVERIFY(!script().active());
        int attempts = 0;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                shown << box->text();
                QCOMPARE(box->windowTitle(), QStringLiteral("Save As"));
                QCOMPARE(box->textFormat(), Qt::PlainText);
                // Where No exists it must be the default, so Enter on the replace question keeps
                // the existing file.
                if (box->button(QMessageBox::No))
                    QCOMPARE(static_cast<QAbstractButton *>(box->defaultButton()),
                             box->button(QMessageBox::No));
                if (QAbstractButton *yes = box->button(QMessageBox::Yes))
                    (replace ? yes : box->button(QMessageBox::No))->click();
                else
                    box->button(QMessageBox::Ok)->click();
                return;
            }
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            // attempts counts visits to the file dialog and shown counts answered boxes. While
            // attempts exceeds shown, an accept or a box is still on its way, so the tick waits.
            // After typing, attempts is 1 and shown is 0; once a box is answered, shown is 1 and a
            // second visit can come.
            if (!dialog || attempts > shown.size())
                return; // an answer is on its way
            ++attempts;
            if (attempts > 1) { // back after a box that refused the name
                QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
                return;
            }
            auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
            QVERIFY(name);
            // The dialog opens with the suggested name in the name field.
            QCOMPARE(name->text(), QStringLiteral("untitled"));
            name->setText(typed);
            // The accept is queued so that it runs after this slot, in the dialog's own loop.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        poll.start();
        const GiveUp giveUp;
        path = saveFile(nullptr, o);
    }
    QCOMPARE(shown, boxes);
    if (!after.isEmpty() && chosen) {
        QCOMPARE(QFileInfo(path).path(), dir.path());
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Writing the seven bytes creates or replaces the chosen file, so the listing below shows
        // where the name led.
        QVERIFY(out.write("written") == 7);
    } else {
        QCOMPARE(path, QString());
    }
    // QDir::Name sorts case-sensitively, so A.txt comes before a.txt.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), after);
    if (chosen && !existing.isEmpty())
        QCOMPARE(QFileInfo(path).fileName(), after.first());
}

void TestDialogs::scriptedPrintChoiceIsLeftOnPrinter()
{
    ScriptScope scope;
    QPrinter printer;
    // As the checks below show, this asks for pages 2 to 3, four copies, no collation and the last
    // page first.
    script().pushPrint(PrintChoice{2, 3, 4, false, true});
    // Accepting as it stands changes nothing, so the second round expects the same settings.
    script().pushPrint(true);
    // An empty choice resets to all pages, one copy, collated, first page first.
    script().pushPrint(PrintChoice{});
    for (int round = 0; round < 2; ++round) { // accepted as it stands keeps the settings
        QVERIFY(print(nullptr, &printer));
        QCOMPARE(printer.printRange(), QPrinter::PageRange);
        QCOMPARE(printer.fromPage(), 2);
        QCOMPARE(printer.toPage(), 3);
        QCOMPARE(printer.copyCount(), 4);
        QVERIFY(!printer.collateCopies());
        QCOMPARE(printer.pageOrder(), QPrinter::LastPageFirst);
    }
    QVERIFY(print(nullptr, &printer));
    QCOMPARE(printer.printRange(), QPrinter::AllPages);
    QVERIFY(printer.pageRanges().isEmpty());
    QCOMPARE(printer.copyCount(), 1);
    QVERIFY(printer.collateCopies());
    QCOMPARE(printer.pageOrder(), QPrinter::FirstPageFirst);
    QCOMPARE(script().records().size(), 3);
    QCOMPARE(script().unansweredCount(), 0);
}

// The dialog offers the page range and the copies, and neither Selection nor Current Page.
void TestDialogs::realPrintDialogOffersWhatIsPrinted()
{
    QTemporaryDir dir;
    QPrinter printer;
    // Output to a PDF in the temporary folder keeps a physical printer out of the test.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("out.pdf"));
    QPrintDialog::PrintDialogOptions options;
    QMap<QString, bool> hidden;
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        options = dialog->options();
        // Widgets are found by object name; one not found is left out of hidden, and the
        // comparison below then fails.
        for (const char *name : {"printSelection", "printCurrentPage", "printRange", "copies"}) {
            if (auto *w = dialog->findChild<QWidget *>(QLatin1String(name)))
                hidden.insert(QLatin1String(name), w->isHidden());
        }
        dialog->reject();
    });
    poll.start();
    const GiveUp giveUp;
    // Rejecting the dialog makes print return false.
    QVERIFY(!print(nullptr, &printer));
    QVERIFY(options.testFlag(QPrintDialog::PrintPageRange));
    QVERIFY(options.testFlag(QPrintDialog::PrintToFile));
    QVERIFY(!options.testFlag(QPrintDialog::PrintSelection));
    QVERIFY(!options.testFlag(QPrintDialog::PrintCurrentPage));
    QCOMPARE(hidden, (QMap<QString, bool>{{"printSelection", true}, {"printCurrentPage", true},
                                          {"printRange", false}, {"copies", false}}));
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
