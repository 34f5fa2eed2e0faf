#include <functional>

#include <QAbstractButton>
#include <QColor>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "platform/dialogs.h"

using namespace Dialogs;

namespace {

// How long a real dialog may take to come up and be answered before the test gives up on it.
constexpr int DialogBound = 120000;

// Closes a real dialog nobody answered within the bound; gone with the test that made it.
class GiveUp
{
public:
    GiveUp()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
        });
        m_timer.start(DialogBound);
    }

private:
    QTimer m_timer;
};

// Hands the real message box to answer once it shows.
void whenBoxShows(QTimer &poll, QObject *context, const std::function<void(QMessageBox *)> &answer)
{
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, context, [&poll, answer] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        answer(box);
    });
    poll.start();
}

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
    void realBoxLeftWithoutAnAnswer_data();
    void realBoxLeftWithoutAnAnswer();
    void scriptedBoxLeftWithoutAnAnswer();
    void realOpenDialogListsExecutablesForExe();
    void realFileDialogShowsEachDescriptionOnce();
    void scriptedPrintChoiceIsLeftOnPrinter();
    void realPrintDialogOffersWhatIsPrinted();
};

void TestDialogs::scriptedBoxesAreRecordedAndAnswered()
{
    ScriptScope scope;
    script().pushAnswer(Result::Yes);
    script().pushAnswer(Result::No);
    QCOMPARE(messageBox(nullptr, "Save changes?", "Quillpost", Icon::Question, Buttons::YesNo),
             Result::Yes);
    QCOMPARE(messageBox(nullptr, "Really?", "Quillpost", Icon::Question, Buttons::YesNo),
             Result::No);
    QCoreApplication::setApplicationName("AppTitle");
    script().pushAnswer(Result::Ok);
    errorBox(nullptr, "Could not create directory /x/User.");

    const QList<Record> &r = script().records();
    QCOMPARE(r.size(), 3);
    QCOMPARE(r[0].text, QString("Save changes?"));
    QCOMPARE(r[0].caption, QString("Quillpost"));
    QCOMPARE(r[0].icon, Icon::Question);
    QCOMPARE(r[0].buttons, Buttons::YesNo);
    QCOMPARE(r[0].answer.toInt(), int(Result::Yes));
    QCOMPARE(r[1].answer.toInt(), int(Result::No));
    // The error box: error icon, OK, the application's title.
    QCOMPARE(r[2].icon, Icon::Error);
    QCOMPARE(r[2].buttons, Buttons::Ok);
    QCOMPARE(r[2].caption, QGuiApplication::applicationDisplayName());
    QVERIFY(!r[2].unanswered);
    QCOMPARE(script().texts(),
             QStringList({"Save changes?", "Really?", "Could not create directory /x/User."}));
}

void TestDialogs::emptyQueueNeverBlocks()
{
    ScriptScope scope;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unanswered scripted dialog"));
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
    script().pushFile("/tmp/news");       // gets the default extension
    script().pushFile("/tmp/news.txt");   // keeps its own
    script().pushCancel();
    QCOMPARE(saveFile(nullptr, o), QString("/tmp/news.qpd"));
    QCOMPARE(saveFile(nullptr, o), QString("/tmp/news.txt"));
    QCOMPARE(openFile(nullptr, o), QString());

    QFont f("Liberation Serif", 14);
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
    QCOMPARE(r.size(), 8);
    QCOMPARE(r[0].kind, Kind::SaveFile);
    QCOMPARE(r[0].caption, QString("Save Newsletter"));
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
    QTest::newRow("two entries") << "Executable Files (*.exe)|*.exe|All Files (*.*)|*.*"
                                 << "Executable Files (*.exe) (*.exe);;All Files (*.*) (*)";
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
    QVERIFY(!script().active());
    bool seen = false;
    QTimer poll;
    whenBoxShows(poll, this, [&](QMessageBox *box) {
        seen = true;
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->text(), QString("<b>From: server</b>"));
        QCOMPARE(box->windowTitle(), QString("Caption"));
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        box->button(QMessageBox::Yes)->click();
    });
    const GiveUp giveUp;
    const Result r = messageBox(nullptr, "<b>From: server</b>", "Caption", Icon::Warning,
                                Buttons::YesNo);
    QVERIFY(seen);
    QCOMPARE(r, Result::Yes);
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
        const Result left = set.buttons == Buttons::Ok ? Result::Ok : Result::Cancel;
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
            box->close();
        } else {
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
        dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        auto *files = dialog ? dialog->findChild<QFileSystemModel *>() : nullptr;
        view = dialog ? dialog->findChild<QListView *>("listView") : nullptr;
        if (!files || !view || !view->model())
            return;
        poll.stop();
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
    QVERIFY2(!listed.contains("notes.txt"), qPrintable(listed.join(",")));
}

void TestDialogs::realFileDialogShowsEachDescriptionOnce()
{
    QTemporaryDir dir;
    FileOptions o;
    o.filter = "Text Documents (*.txt)|*.txt|Quillpost Mail List (*.qpl)|*.qpl|Quillpost Document "
               "(*.qpd)|*.qpd|Plain|*.txt;*.qpd|All Files (*.*)|*.*";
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
        dialog->reject();
    });
    poll.start();
    const GiveUp giveUp;
    QCOMPARE(openFile(nullptr, o), QString());
    QCOMPARE(shown, (QStringList{"Text Documents (*.txt)", "Quillpost Mail List (*.qpl)",
                                 "Quillpost Document (*.qpd)", "Plain", "All Files (*.*)"}));
    QCOMPARE(chosen, QStringLiteral("Quillpost Mail List (*.qpl)"));
}

void TestDialogs::scriptedPrintChoiceIsLeftOnPrinter()
{
    ScriptScope scope;
    QPrinter printer;
    script().pushPrint(PrintChoice{2, 3, 4, false, true});
    script().pushPrint(true);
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
        for (const char *name : {"printSelection", "printCurrentPage", "printRange", "copies"}) {
            if (auto *w = dialog->findChild<QWidget *>(QLatin1String(name)))
                hidden.insert(QLatin1String(name), w->isHidden());
        }
        dialog->reject();
    });
    poll.start();
    const GiveUp giveUp;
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
