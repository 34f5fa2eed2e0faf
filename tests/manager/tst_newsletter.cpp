/*
 * Tests the newsletter panel of the manager window by driving its actions, buttons and keys as a
 * user would. A scripted dialog queue, Dialogs::script(), hands out pushed answers and file names
 * in order and records each dialog shown. Each test therefore pushes its replies before firing a
 * command, then compares the records added since. letterWindow builds the window the tests start
 * from. letterCommands and askingCommands hold named commands that the data functions pick by
 * index, so the data rows and the tests depend on the order of those lists.
 */
#include <functional>
#include <memory>
#include <vector>

#include <QAction>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "manager/core/letterfile.h"
#include "manager/mainform.h"
#include "platform/dialogs.h"
#include "platform/lineedit.h"
#include "platform/richedit.h"
#include "tests/support/manager/managerwindow.h"
#include "tests/support/testfiles.h"
#include "tests/support/window/realdialogs.h"

namespace {

// The mail in the viewer. Reply and Forward build their subject from its Subject header ("Re:
// Lunch", "Fwd: Lunch"), and Reply takes its sender as the recipient.
const QString Mail = QStringLiteral("From: ann@example.com\r\nSubject: Lunch\r\n\r\nAt noon?\r\n");

// A command as the user gives it.
struct Command
{
    // Also the data row's name. Tests compare it to pick special cases such as "Closing the
    // window", so renaming an entry changes which branch a test takes.
    const char *name;
    // Some entries set focus or fill fields first, because the shared edit actions act on the
    // focused editor.
    std::function<void(TMainForm *)> fire;
};

// Cut needs a selection to remove, so both editor types select all. A widget of any other type
// only gets focus.
void focusAndSelect(QWidget *w)
{
    w->setFocus();
    if (auto *re = qobject_cast<TRichEdit *>(w))
        re->SelectAll();
    else if (auto *line = qobject_cast<QLineEdit *>(w))
        line->selectAll();
}

// Every way to change, replace or close the letter from the window.
const std::vector<Command> &letterCommands()
{
    // Built once on first call. Data rows store an index into this vector, so its order must not
    // change between the data function and the test.
    static const std::vector<Command> commands{
        {"New", [](TMainForm *f) { f->NewNewsletter1->trigger(); }},
        {"New button", [](TMainForm *f) { f->NewFileBtn->click(); }},
        {"Open", [](TMainForm *f) { f->OpenFile1->trigger(); }},
        {"Open button", [](TMainForm *f) { f->OpenBtn->click(); }},
        {"Close", [](TMainForm *f) { f->CloseFile1->trigger(); }},
        {"Close button", [](TMainForm *f) { f->CloseNLBtn->click(); }},
        {"Save", [](TMainForm *f) { f->SaveFile1->trigger(); }},
        {"Save As", [](TMainForm *f) { f->SaveFileAs1->trigger(); }},
        {"Import Text", [](TMainForm *f) { f->ImportText1->trigger(); }},
        {"Insert Date in the letter",
         [](TMainForm *f) { f->LetterRE->setFocus(); f->InsertDate1->trigger(); }},
        {"Insert Time in the subject",
         [](TMainForm *f) { f->SubjectEDT->setFocus(); f->InsertTime1->trigger(); }},
        {"Reply", [](TMainForm *f) { f->ReplyBtn->click(); }},
        {"Forward", [](TMainForm *f) { f->ForwardBtn->click(); }},
        {"Replace All",
         [](TMainForm *f) {
             // "line" occurs in every line of longLetter's text, so Replace All has matches to
             // change during the save.
             f->FEdit->setText(QStringLiteral("line"));
             f->REdit->setText(QStringLiteral("LINE"));
             f->ReplaceAllBtn->click();
         }},
        {"Check Spelling",
         [](TMainForm *f) { f->CheckSpelling1->setEnabled(true); f->CheckSpelling1->trigger(); }},
        {"Font", [](TMainForm *f) { f->Font1->trigger(); }},
        {"Cut in the letter", [](TMainForm *f) { focusAndSelect(f->LetterRE); f->Cut1->trigger(); }},
        {"Paste in the letter",
         [](TMainForm *f) {
             // The clipboard is filled first so that Paste has something to insert.
             QApplication::clipboard()->setText(QStringLiteral("pasted"));
             f->LetterRE->setFocus();
             f->Paste1->trigger();
         }},
        {"Clear the letter", [](TMainForm *f) { f->LetterRE->setFocus(); f->Clear1->trigger(); }},
        {"Ctrl+Del in the letter",
         [](TMainForm *f) {
             f->LetterRE->setFocus();
             // Sent as a key event on the editor, since no action in the list stands for Ctrl+Del.
             QTest::keyClick(f->LetterRE, Qt::Key_Delete, Qt::ControlModifier);
         }},
        {"Typing in the letter",
         [](TMainForm *f) { QTest::keyClicks(f->LetterRE, QStringLiteral("typed")); }},
        {"Undo in the subject",
         [](TMainForm *f) { f->SubjectEDT->setFocus(); f->Undo1->trigger(); }},
        {"Cut in the subject",
         [](TMainForm *f) { focusAndSelect(f->SubjectEDT); f->Cut1->trigger(); }},
        {"Paste in the subject",
         [](TMainForm *f) {
             QApplication::clipboard()->setText(QStringLiteral("pasted"));
             f->SubjectEDT->setFocus();
             f->Paste1->trigger();
         }},
        {"Clear the subject",
         [](TMainForm *f) { f->SubjectEDT->setFocus(); f->Clear1->trigger(); }},
        {"Typing in the subject",
         [](TMainForm *f) { QTest::keyClicks(f->SubjectEDT, QStringLiteral("typed")); }},
        {"Closing the window", [](TMainForm *f) { f->close(); }},
    };
    // Holds 29 commands, one data row each in commandsWaitForTheLetterSave.
    return commands;
}

// A letter long enough that its plain save lets the window go on several times, and the
// bytes of its plain form.
struct LongLetter
{
    // The letter as set into the editor, with CRLF line ends and an é in each line.
    QString text;
    // The expected plain-file bytes: the same lines with é written as the single byte 0xE9.
    QByteArray bytes;
};

const LongLetter &longLetter()
{
    static const LongLetter letter = [] {
        LongLetter l;
        for (int i = 0; i < 100000; ++i) {
            l.text += QStringLiteral("line %1 of the letter \u00e9\r\n").arg(i);
            l.bytes += "line " + QByteArray::number(i) + " of the letter \xe9\r\n";
        }
        return l;
    }();
    return letter;
}

// A window with the newsletter panel out and a mail in the viewer.
std::unique_ptr<ManagerWindow> letterWindow()
{
    // Sounds are turned off so the tests make no noise.
    ManagerSetup setup;
    setup.settings.sounds = false;
    auto w = std::make_unique<ManagerWindow>(setup);
    TMainForm *f = w->form.get();
    f->resize(800, 600);
    // The window must be active for focus and key clicks to reach the editors. Callers check for
    // the nullptr returned when activation times out.
    QApplication::setActiveWindow(f);
    if (!QTest::qWaitForWindowActive(f))
        return nullptr;
    f->NewsletterLBLClick();
    // A mail in the viewer gives Reply and Forward their source.
    f->MessageRE->SetText(Mail);
    return w;
}

} // namespace

// Each test slot has a _data slot that QTest runs first to supply its rows.
class TestNewsletter : public QObject
{
    Q_OBJECT

private slots:
    void commandsWaitForTheLetterSave_data();
    void commandsWaitForTheLetterSave();
    void typedSubjectIsOfferedForSaving_data();
    void typedSubjectIsOfferedForSaving();
    void letterStaysUnlessTheUserLetsItGo_data();
    void letterStaysUnlessTheUserLetsItGo();
    void letterNamedByTheFilterShown_data();
    void letterNamedByTheFilterShown();
    void longParagraphPastedOpensAgain_data();
    void longParagraphPastedOpensAgain();
};

void TestNewsletter::commandsWaitForTheLetterSave_data()
{
    QTest::addColumn<int>("command");
    // One row per command, named by it, holding its index in letterCommands.
    for (std::size_t i = 0; i < letterCommands().size(); ++i)
        QTest::newRow(letterCommands()[i].name) << int(i);
}

// Each command comes in the middle of a long letter's save: the file is written whole, the
// letter stays as it was saved, and a close of the window is carried out once the file is
// written.
void TestNewsletter::commandsWaitForTheLetterSave()
{
    QFETCH(int, command);
    const Command &c = letterCommands()[std::size_t(command)];
    // Closing the window is the one command expected to take effect, and only once the save ends.
    const bool closes = QByteArray(c.name) == "Closing the window";

    std::unique_ptr<ManagerWindow> w = letterWindow();
    QVERIFY(w);
    TMainForm *f = w->form.get();
    f->LetterRE->SetText(longLetter().text);
    // Typed, so that Undo has something to take back.
    QTest::keyClicks(f->SubjectEDT, QStringLiteral("October"));
    const QString letter = f->LetterRE->Text();
    const QString path = w->path(QStringLiteral("letter.txt"));
    // The letter has no file yet, so Save asks for a name; this is that answer.
    Dialogs::script().pushFile(path);
    // Lets the test count the dialogs added during the save.
    const qsizetype dialogsBefore = Dialogs::script().records().size();
    // formClosed is watched to see when, if ever, the window closes.
    QSignalSpy closed(f, &TMainForm::formClosed);

    int fired = 0;
    bool savingWhenFired = false;
    QTimer timer;
    timer.setSingleShot(true);
    // fired counts timeouts and savingWhenFired notes whether letterSaving() held at that moment.
    // Together they prove the command ran exactly once while the save was still running.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++fired;
        savingWhenFired = f->letterSaving();
        c.fire(f);
    });
    // A zero-time single-shot timer fires only when the event loop runs. Because the long save
    // lets the loop run, the timeout arrives inside SaveFile1->trigger().
    timer.start(0);
    f->SaveFile1->trigger();
    QCOMPARE(fired, 1);
    QVERIFY(savingWhenFired);

    // Plain form: letter text, CRLF, subject, CRLF. Since the long letter ends in CRLF, the file
    // ends with "\r\n\r\nOctober\r\n".
    QCOMPARE(readFile(path), longLetter().bytes + "\r\nOctober\r\n");
    // No command, not even Open, Font or Check Spelling, showed a dialog while the save ran.
    QCOMPARE(Dialogs::script().records().size(), dialogsBefore + 1); // the save's own
    QCOMPARE(f->NewsletterFile, path);
    QCOMPARE(f->LetterRE->Text(), letter);
    QCOMPARE(f->SubjectEDT->text(), QStringLiteral("October"));
    QVERIFY(f->NewsletterSaved);
    // Neither editor is left read-only once the save ends.
    QVERIFY(!f->LetterRE->isReadOnly());
    QVERIFY(!f->SubjectEDT->isReadOnly());
    if (closes) {
        QCOMPARE(closed.count(), 0);
        // The close was held back during the save. QTRY_COMPARE spins the event loop until
        // formClosed arrives.
        QTRY_COMPARE(closed.count(), 1);
        return;
    }
    // The letter's commands work again: a saved letter closes without a question.
    f->CloseFile1->trigger();
    // Close clears the letter and forgets the file name but leaves the window open, shown by
    // closed staying at 0.
    QCOMPARE(f->LetterRE->TextLength(), 0);
    QVERIFY(f->NewsletterFile.isEmpty());
    QCOMPARE(closed.count(), 0);
}

void TestNewsletter::typedSubjectIsOfferedForSaving_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("typed");    // a subject typed into an empty letter
    QTest::addColumn<int>("answer");    // Dialogs::Result to the question
    QTest::addColumn<bool>("cancelButton");
    // Each of six commands gets three rows, 18 in all. Only Reply and Forward expect a Cancel
    // button.
    for (const char *command : {"Reply", "Forward", "New", "Open", "Close", "Closing the window"}) {
        const bool reply = QByteArray(command) == "Reply" || QByteArray(command) == "Forward";
        QTest::addRow("%s, No", command) << command << true << int(Dialogs::Result::No) << reply;
        QTest::addRow("%s, Yes", command) << command << true << int(Dialogs::Result::Yes) << reply;
        // Answer -1 pushes nothing, and no question box is expected.
        QTest::addRow("%s, nothing typed", command) << command << false << -1 << reply;
    }
}

// A subject alone is a letter worth keeping: the commands that replace or close the letter ask
// as they do for a changed letter, and Yes saves it. An empty letter goes without a question.
void TestNewsletter::typedSubjectIsOfferedForSaving()
{
    QFETCH(QString, command);
    QFETCH(bool, typed);
    QFETCH(int, answer);
    QFETCH(bool, cancelButton);

    std::unique_ptr<ManagerWindow> w = letterWindow();
    QVERIFY(w);
    TMainForm *f = w->form.get();
    if (typed)
        QTest::keyClicks(f->SubjectEDT, QStringLiteral("Plans"));
    // The letter itself is empty and unmodified, so only the subject can make the letter worth
    // keeping.
    QVERIFY(!f->LetterRE->Modified());
    QCOMPARE(f->LetterRE->TextLength(), 0);
    const QString path = w->path(QStringLiteral("plans.txt"));
    // An answer is pushed only for rows that expect the question. Yes also needs the save dialog's
    // file name.
    if (answer >= 0)
        Dialogs::script().pushAnswer(Dialogs::Result(answer));
    if (answer == int(Dialogs::Result::Yes))
        Dialogs::script().pushFile(path);
    if (command == QLatin1String("Open"))
        Dialogs::script().pushFile(QString()); // the open dialog, cancelled
    const qsizetype before = Dialogs::script().records().size();

    QSignalSpy closed(f, &TMainForm::formClosed);
    if (command == QLatin1String("Reply"))
        f->ReplyBtn->click();
    else if (command == QLatin1String("Forward"))
        f->ForwardBtn->click();
    else if (command == QLatin1String("New"))
        f->NewNewsletter1->trigger();
    else if (command == QLatin1String("Open"))
        f->OpenFile1->trigger();
    else if (command == QLatin1String("Close"))
        f->CloseFile1->trigger();
    else
        f->close();

    // Only the dialogs shown by this command are inspected.
    const QList<Dialogs::Record> records = Dialogs::script().records().mid(before);
    // Every pushed answer was used, so the question appeared exactly where a row expected it.
    QCOMPARE(Dialogs::script().unansweredCount(), 0);
    if (!typed) {
        for (const Dialogs::Record &r : records)
            QVERIFY(r.kind != Dialogs::Kind::MessageBox);
    } else {
        QVERIFY(!records.isEmpty());
        QCOMPARE(records.first().kind, Dialogs::Kind::MessageBox);
        QCOMPARE(records.first().text,
                 QStringLiteral("Would you like to save this file before closing?"));
        // The box offers Cancel only for Reply and Forward.
        QCOMPARE(records.first().buttons, cancelButton ? Dialogs::Buttons::YesNoCancel
                                                       : Dialogs::Buttons::YesNo);
    }
    if (answer == int(Dialogs::Result::Yes))
        QCOMPARE(readFile(path), QByteArray("\r\nPlans\r\n"));
    else
        QVERIFY(!QFile::exists(path));

    // The command went on after the question.
    if (command == QLatin1String("Reply"))
        QCOMPARE(f->SubjectEDT->text(), QStringLiteral("Re: Lunch"));
    else if (command == QLatin1String("Forward"))
        QCOMPARE(f->SubjectEDT->text(), QStringLiteral("Fwd: Lunch"));
    else if (command == QLatin1String("Open"))
        QCOMPARE(f->SubjectEDT->text(), typed ? QStringLiteral("Plans") : QString());
    else
        QVERIFY(f->SubjectEDT->text().isEmpty());
    // Only closing the window emits formClosed; Close, New and the rest leave it open.
    QCOMPARE(closed.count(), command == QLatin1String("Closing the window") ? 1 : 0);
}

namespace {

// What the user sees of the letter and its panel.
struct LetterView
{
    QString letter;
    QString subject;
    QString file;
    bool saved = false;
    bool letterModified = false;
    bool subjectModified = false;
    QRect panel;
    bool closeButton = false;
    bool sendButton = false;
    QString recipients;

    // The brace list follows the field order above, so adding a field needs a matching value here.
    static LetterView of(TMainForm *f)
    {
        return {f->LetterRE->Text(),     f->SubjectEDT->text(),       f->NewsletterFile,
                f->NewsletterSaved,      f->LetterRE->Modified(),     f->SubjectEDT->isModified(),
                f->NewsLetterPanel->geometry(), f->CloseNLBtn->isEnabled(),
                f->SendMailToBtn->isEnabled(), f->sendToMemo()->toPlainText()};
    }
    // The defaulted equality compares every field, so one QCOMPARE checks the whole visible state.
    bool operator==(const LetterView &) const = default;
};

// QTest finds this overload when a LetterView comparison fails and frees the qstrdup buffer with
// delete[].
char *toString(const LetterView &v)
{
    return qstrdup(QStringLiteral("letter \"%1\" subject \"%2\" file \"%3\" saved %4 modified %5/%6 "
                                  "panel %7,%8 %9x%10 close %11 send %12 recipients \"%13\"")
                       .arg(v.letter, v.subject, v.file)
                       .arg(v.saved)
                       .arg(v.letterModified)
                       .arg(v.subjectModified)
                       .arg(v.panel.x())
                       .arg(v.panel.y())
                       .arg(v.panel.width())
                       .arg(v.panel.height())
                       .arg(v.closeButton)
                       .arg(v.sendButton)
                       .arg(v.recipients)
                       .toUtf8()
                       .constData());
}

// The commands that ask before the letter goes.
const std::vector<Command> &askingCommands()
{
    // Only the commands that replace or close the letter, each of which asks before the letter
    // goes.
    static const std::vector<Command> commands{
        {"Close", [](TMainForm *f) { f->CloseFile1->trigger(); }},
        {"Close button", [](TMainForm *f) { f->CloseNLBtn->click(); }},
        {"New", [](TMainForm *f) { f->NewNewsletter1->trigger(); }},
        {"Open", [](TMainForm *f) { f->OpenFile1->trigger(); }},
        {"Reply", [](TMainForm *f) { f->ReplyBtn->click(); }},
        {"Forward", [](TMainForm *f) { f->ForwardBtn->click(); }},
        {"Closing the window", [](TMainForm *f) { f->close(); }},
    };
    return commands;
}

// YesThenCancel answers Yes and then cancels the save dialog. YesThenSaveFails answers Yes and
// then names a file in a folder that does not exist. PutOff answers Cancel, standing for Escape or
// the box's close button.
enum class Answer { YesThenCancel, YesThenSaveFails, PutOff, No };

} // namespace

void TestNewsletter::letterStaysUnlessTheUserLetsItGo_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("subjectOnly"); // a subject typed, the letter left empty
    QTest::addColumn<int>("answer");       // Answer
    const struct
    {
        Answer answer;
        const char *name;
    } answers[] = {{Answer::YesThenCancel, "Yes, Save cancelled"},
                   {Answer::YesThenSaveFails, "Yes, Save fails"},
                   {Answer::PutOff, "Escape"},
                   {Answer::No, "No"}};
    // Seven commands, two letter kinds and four answers make 56 rows. Skipping the four "Close
    // button, subject" rows leaves 52.
    for (std::size_t i = 0; i < askingCommands().size(); ++i) {
        const char *command = askingCommands()[i].name;
        for (const bool subjectOnly : {false, true}) {
            // The toolbar's Close is off while the letter is empty.
            if (subjectOnly && QByteArray(command) == "Close button")
                continue;
            for (const auto &a : answers)
                QTest::addRow("%s, %s, %s", command, subjectOnly ? "subject" : "letter", a.name)
                    << int(i) << subjectOnly << int(a.answer);
        }
    }
}

// A typed letter without a file is asked about. Only No lets it go; a Yes whose Save was
// cancelled or failed, and a question put off with Escape or the box's close button, end the
// command with the letter, its panel and the window as they were.
void TestNewsletter::letterStaysUnlessTheUserLetsItGo()
{
    QFETCH(int, command);
    QFETCH(bool, subjectOnly);
    QFETCH(int, answer);
    const Command &c = askingCommands()[std::size_t(command)];
    const QByteArray name(c.name);
    const bool window = name == "Closing the window";
    // Only these two commands expect a Cancel button in the question.
    const bool fromMail = name == "Reply" || name == "Forward";
    const Answer a = Answer(answer);

    std::unique_ptr<ManagerWindow> w = letterWindow();
    QVERIFY(w);
    TMainForm *f = w->form.get();
    // The subject is typed in every row; the letter body is typed only when subjectOnly is false.
    QTest::keyClicks(f->SubjectEDT, QStringLiteral("Plans"));
    if (!subjectOnly)
        QTest::keyClicks(f->LetterRE, QStringLiteral("Dear all"));
    // Snapshot that every answer except No must leave untouched.
    const LetterView before = LetterView::of(f);
    // A width of at least 100 means the panel is out. The No branch uses this to tell a collapsed
    // panel.
    QVERIFY(before.panel.width() >= 100);

    const QString saved = w->path(QStringLiteral("plans.txt"));
    const QString other = w->path(QStringLiteral("other.txt"));
    // Written in the plain form, letter line then subject line. It is opened only in the No + Open
    // row.
    QVERIFY(writeFile(other, "Other letter\r\nOther subject\r\n"));
    // The expected dialog sequence starts with the question. Each case appends the dialogs its
    // answer leads to.
    QList<Dialogs::Kind> shown{Dialogs::Kind::MessageBox};
    switch (a) {
    case Answer::YesThenCancel:
        Dialogs::script().pushAnswer(Dialogs::Result::Yes);
        // An empty name cancels the save dialog.
        Dialogs::script().pushFile(QString());
        shown << Dialogs::Kind::SaveFile;
        break;
    case Answer::YesThenSaveFails:
        Dialogs::script().pushAnswer(Dialogs::Result::Yes);
        // The folder does not exist, so the write fails. Ok then dismisses the error box.
        Dialogs::script().pushFile(w->path(QStringLiteral("missing/plans.txt")));
        Dialogs::script().pushAnswer(Dialogs::Result::Ok); // the file error
        shown << Dialogs::Kind::SaveFile << Dialogs::Kind::MessageBox;
        break;
    case Answer::PutOff:
        Dialogs::script().pushAnswer(Dialogs::Result::Cancel);
        break;
    case Answer::No:
        Dialogs::script().pushAnswer(Dialogs::Result::No);
        // Only after No does Open go on to its own file dialog.
        if (name == "Open") {
            Dialogs::script().pushFile(other);
            shown << Dialogs::Kind::OpenFile;
        }
        break;
    }
    const qsizetype recordsBefore = Dialogs::script().records().size();
    QSignalSpy closed(f, &TMainForm::formClosed);
    // lastWindowClosed would show the application about to quit, which must not happen unless the
    // user lets the letter go.
    QSignalSpy lastWindow(qApp, &QGuiApplication::lastWindowClosed);

    c.fire(f);

    const QList<Dialogs::Record> records = Dialogs::script().records().mid(recordsBefore);
    QList<Dialogs::Kind> kinds;
    for (const Dialogs::Record &r : records)
        kinds << r.kind;
    // The exact sequence must match, so no extra question or dialog may appear.
    QCOMPARE(kinds, shown);
    QCOMPARE(records.first().text, QStringLiteral("Would you like to save this file before closing?"));
    QCOMPARE(records.first().buttons,
             fromMail ? Dialogs::Buttons::YesNoCancel : Dialogs::Buttons::YesNo);
    QCOMPARE(Dialogs::script().unansweredCount(), 0);
    QCOMPARE(Dialogs::script().pending(), 0);
    // No row ever names plans.txt, so it must never be written.
    QVERIFY(!QFile::exists(saved));

    if (a != Answer::No) {
        // The whole view matches: text, modified flags, file, panel geometry, buttons and
        // recipients.
        QCOMPARE(LetterView::of(f), before);
        QCOMPARE(closed.count(), 0);
        QCOMPARE(lastWindow.count(), 0);
        QVERIFY(f->isVisible());
        // Nothing is left half done: the letter goes once the user lets it.
        Dialogs::script().pushAnswer(Dialogs::Result::No);
        if (window) {
            f->close();
            // A second close with No now closes the window at once.
            QCOMPARE(closed.count(), 1);
        } else {
            f->CloseFile1->trigger();
            // Close with No clears the letter, showing the earlier command left nothing blocking
            // it.
            QCOMPARE(f->SubjectEDT->text(), QString());
        }
        QCOMPARE(Dialogs::script().unansweredCount(), 0);
        return;
    }

    // No lets the letter go and the command goes on.
    const LetterView after = LetterView::of(f);
    QCOMPARE(closed.count(), window ? 1 : 0);
    if (name == "Open") {
        QCOMPARE(after.subject, QStringLiteral("Other subject"));
        // other.txt's first line became the letter and its second the subject.
        QCOMPARE(after.letter, QStringLiteral("Other letter"));
        QCOMPARE(after.file, other);
        return;
    }
    QVERIFY(after.file.isEmpty());
    if (name == "Reply") {
        QCOMPARE(after.subject, QStringLiteral("Re: Lunch"));
        // Reply addresses the viewer mail's sender.
        QCOMPARE(after.recipients, QStringLiteral("ann@example.com"));
    } else if (name == "Forward") {
        QCOMPARE(after.subject, QStringLiteral("Fwd: Lunch"));
        QVERIFY(after.letter.contains(QStringLiteral("At noon?")));
    } else {
        QCOMPARE(after.subject, QString());
        QCOMPARE(after.letter, QString());
        // The toolbar's Close is disabled once the letter is empty.
        QVERIFY(!after.closeButton);
        // Close's caption action collapses the panel; New brings it out again.
        if (!window)
            QCOMPARE(after.panel.width() >= 100, name == "New");
    }
}

void TestNewsletter::letterNamedByTheFilterShown_data()
{
    QTest::addColumn<bool>("real");     // the real dialog typed into, or the scripted one
    QTest::addColumn<QString>("filter"); // the entry the user picks in the real dialog, as set
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("file");  // what Save writes
    // Each filter string holds its pattern twice. The dialog itself reports the single-pattern
    // form, as checked below.
    const QString qpd = QStringLiteral("Quillpost Document (*.qpd) (*.qpd)");
    const QString txt = QStringLiteral("Text Documents (*.txt) (*.txt)");
    for (const bool real : {false, true}) {
        const char *mode = real ? "real" : "scripted";
        // Scripted rows push the typed name straight to Save; real rows type it into a real file
        // dialog.
        QTest::addRow("%s, december", mode) << real << qpd << "december" << "december.qpd";
        // A trailing dot gets the extension appended, so "december." becomes "december.qpd".
        // "Issue 3. December" has a dot but no extension, so ".qpd" is added after it.
        QTest::addRow("%s, trailing dot", mode) << real << qpd << "december." << "december.qpd";
        QTest::addRow("%s, dot then blank", mode)
            << real << qpd << "Issue 3. December" << "Issue 3. December.qpd";
        QTest::addRow("%s, extension typed", mode) << real << qpd << "december.txt"
                                                   << "december.txt";
    }
    // Picking the text entry gives ".txt" instead.
    QTest::newRow("real, text filter picked") << true << txt << "Issue 3. December"
                                              << "Issue 3. December.txt";
}

// Save offers the "Quillpost Document" entry; a name typed without an extension is saved as
// one, rich, and opens again with its formatting. The text entry picked makes it plain.
void TestNewsletter::letterNamedByTheFilterShown()
{
    QFETCH(bool, real);
    QFETCH(QString, filter);
    QFETCH(QString, typed);
    QFETCH(QString, file);

    std::unique_ptr<ManagerWindow> w = letterWindow();
    QVERIFY(w);
    TMainForm *f = w->form.get();
    QTest::keyClicks(f->SubjectEDT, QStringLiteral("December"));
    QTest::keyClicks(f->LetterRE, QStringLiteral("Dear all"));
    // Selects "Dear" and makes it bold and red, so a rich save has formatting to keep.
    f->LetterRE->SetSel(0, 4);
    QFont bold(QStringLiteral("Times New Roman"), 12);
    bold.setBold(true);
    f->LetterRE->SetSelFont(bold, Qt::red);

    if (real) {
        const RealDialogs realDialogs;
        QString shownFilter;
        QTimer poll;
        // Here Save shows a real QFileDialog. whenFileDialogShows uses the poll timer to run this
        // callback once the dialog is up.
        whenFileDialogShows(poll, [&](QFileDialog *dialog) {
            // Read before selectNameFilter, so it records the entry the dialog starts on.
            shownFilter = dialog->selectedNameFilter();
            dialog->setDirectory(w->folder());
            dialog->selectNameFilter(filter);
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(typed);
            // A queued accept runs after this callback returns, from the dialog's own event loop.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        f->SaveFile1->trigger();
        QCOMPARE(shownFilter, QStringLiteral("Quillpost Document (*.qpd)"));
    } else {
        Dialogs::script().pushFile(w->path(typed));
        f->SaveFile1->trigger();
    }

    const QString path = w->path(file);
    QCOMPARE(f->NewsletterFile, path);
    // Exactly one letter file exists in the folder, under the expected name.
    QCOMPARE(QDir(w->folder()).entryList({QStringLiteral("*.txt"), QStringLiteral("*.qpd"),
                                          QStringLiteral("*.")}, QDir::Files),
             QStringList{file});
    const bool rich = file.endsWith(QLatin1String(".qpd"));
    // Rich files are RTF, which starts with "{\rtf"; plain files are not.
    QCOMPARE(readFile(path).startsWith("{\\rtf"), rich);

    f->CloseFile1->trigger();
    QCOMPARE(f->LetterRE->TextLength(), 0);
    Dialogs::script().pushFile(path);
    f->OpenFile1->trigger();
    QCOMPARE(f->SubjectEDT->text(), QStringLiteral("December"));
    QCOMPARE(f->LetterRE->Text(), QStringLiteral("Dear all"));
    // An empty selection at offset 1 sits inside "Dear", so SelFont reports that character's font.
    // It is bold only if the rich save kept it.
    f->LetterRE->SetSel(1, 1);
    QCOMPARE(f->LetterRE->SelFont().bold(), rich);
    if (rich)
        QCOMPARE(f->LetterRE->SelColor(), QColor(Qt::red));
    QCOMPARE(Dialogs::script().unansweredCount(), 0);
}

void TestNewsletter::longParagraphPastedOpensAgain_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("rich") << "long.qpd";
    QTest::newRow("plain") << "long.txt";
}

// The letter takes a paragraph longer than other editors load; what Save wrote, Open takes
// back whole, with no word.
void TestNewsletter::longParagraphPastedOpensAgain()
{
    QFETCH(QString, name);
    QByteArray bytes;
    // Appends "word0 " to "word8. " in turns, with a period after every ninth word, until there
    // are at least 70000 bytes. For example, i = 8 adds "word8. ".
    for (int i = 0; bytes.size() < 70000; ++i)
        bytes += "word" + QByteArray::number(i % 10) + (i % 9 == 8 ? ". " : " ");
    // Cut to exactly 70000 bytes, one paragraph with no line break, longer than MaxParagraphChars.
    bytes.truncate(70000);
    QVERIFY(bytes.size() > MaxParagraphChars);
    // All bytes are ASCII, so the string and the bytes match character for character.
    const QString paragraph = QString::fromLatin1(bytes);

    std::unique_ptr<ManagerWindow> w = letterWindow();
    QVERIFY(w);
    TMainForm *f = w->form.get();
    QApplication::clipboard()->setText(paragraph);
    f->LetterRE->setFocus();
    f->Paste1->trigger();
    // The paste is taken whole, with nothing cut at the paragraph limit.
    QCOMPARE(f->LetterRE->Text(), paragraph);
    QTest::keyClicks(f->SubjectEDT, QStringLiteral("Long"));
    const QString path = w->path(name);
    Dialogs::script().pushFile(path);
    f->SaveFileAs1->trigger();
    QCOMPARE(f->NewsletterFile, path);
    // Only the plain form is checked byte for byte; the rich form is RTF.
    if (LetterFile::isPlainTextName(path))
        QCOMPARE(readFile(path), bytes + "\r\nLong\r\n");
    f->CloseFile1->trigger();
    QCOMPARE(f->LetterRE->TextLength(), 0);

    Dialogs::script().pushFile(path);
    f->OpenFile1->trigger();
    QCOMPARE(f->NewsletterFile, path);
    // One line: the long paragraph was not split on opening.
    QCOMPARE(f->LetterRE->Lines().Count(), 1);
    QCOMPARE(f->LetterRE->Text(), paragraph);
    QCOMPARE(f->SubjectEDT->text(), QStringLiteral("Long"));
    QVERIFY(f->NewsletterSaved);
    // No message text was recorded, so neither Save nor Open warned about the length.
    QCOMPARE(Dialogs::script().texts(), QStringList());
    QCOMPARE(Dialogs::script().unansweredCount(), 0);
}

// Creates the application object and runs each slot, with each _data slot run before its test.
QTEST_MAIN(TestNewsletter)
#include "tst_newsletter.moc"
