#include <functional>
#include <memory>
#include <vector>

#include <QAction>
#include <QClipboard>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "manager/mainform.h"
#include "platform/dialogs.h"
#include "platform/lineedit.h"
#include "platform/richedit.h"
#include "tests/support/manager/managerwindow.h"
#include "tests/support/testfiles.h"

namespace {

const QString Mail = QStringLiteral("From: ann@example.com\r\nSubject: Lunch\r\n\r\nAt noon?\r\n");

// A command as the user gives it.
struct Command
{
    const char *name;
    std::function<void(TMainForm *)> fire;
};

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
             QApplication::clipboard()->setText(QStringLiteral("pasted"));
             f->LetterRE->setFocus();
             f->Paste1->trigger();
         }},
        {"Clear the letter", [](TMainForm *f) { f->LetterRE->setFocus(); f->Clear1->trigger(); }},
        {"Ctrl+Del in the letter",
         [](TMainForm *f) {
             f->LetterRE->setFocus();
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
    return commands;
}

// A letter long enough that its plain save lets the window go on several times, and the
// bytes of its plain form.
struct LongLetter
{
    QString text;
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
    ManagerSetup setup;
    setup.settings.sounds = false;
    auto w = std::make_unique<ManagerWindow>(setup);
    TMainForm *f = w->form.get();
    f->resize(800, 600);
    QApplication::setActiveWindow(f);
    if (!QTest::qWaitForWindowActive(f))
        return nullptr;
    f->NewsletterLBLClick();
    f->MessageRE->SetText(Mail);
    return w;
}

} // namespace

class TestNewsletter : public QObject
{
    Q_OBJECT

private slots:
    void commandsWaitForTheLetterSave_data();
    void commandsWaitForTheLetterSave();
    void typedSubjectIsOfferedForSaving_data();
    void typedSubjectIsOfferedForSaving();
};

void TestNewsletter::commandsWaitForTheLetterSave_data()
{
    QTest::addColumn<int>("command");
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
    const bool closes = QByteArray(c.name) == "Closing the window";

    std::unique_ptr<ManagerWindow> w = letterWindow();
    QVERIFY(w);
    TMainForm *f = w->form.get();
    f->LetterRE->SetText(longLetter().text);
    // Typed, so that Undo has something to take back.
    QTest::keyClicks(f->SubjectEDT, QStringLiteral("October"));
    const QString letter = f->LetterRE->Text();
    const QString path = w->path(QStringLiteral("letter.txt"));
    Dialogs::script().pushFile(path);
    const qsizetype dialogsBefore = Dialogs::script().records().size();
    QSignalSpy closed(f, &TMainForm::formClosed);

    int fired = 0;
    bool savingWhenFired = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++fired;
        savingWhenFired = f->letterSaving();
        c.fire(f);
    });
    timer.start(0);
    f->SaveFile1->trigger();
    QCOMPARE(fired, 1);
    QVERIFY(savingWhenFired);

    QCOMPARE(readFile(path), longLetter().bytes + "\r\nOctober\r\n");
    QCOMPARE(Dialogs::script().records().size(), dialogsBefore + 1); // the save's own
    QCOMPARE(f->NewsletterFile, path);
    QCOMPARE(f->LetterRE->Text(), letter);
    QCOMPARE(f->SubjectEDT->text(), QStringLiteral("October"));
    QVERIFY(f->NewsletterSaved);
    QVERIFY(!f->LetterRE->isReadOnly());
    QVERIFY(!f->SubjectEDT->isReadOnly());
    if (closes) {
        QCOMPARE(closed.count(), 0);
        QTRY_COMPARE(closed.count(), 1);
        return;
    }
    // The letter's commands work again: a saved letter closes without a question.
    f->CloseFile1->trigger();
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
    for (const char *command : {"Reply", "Forward", "New", "Open", "Close", "Closing the window"}) {
        const bool reply = QByteArray(command) == "Reply" || QByteArray(command) == "Forward";
        QTest::addRow("%s, No", command) << command << true << int(Dialogs::Result::No) << reply;
        QTest::addRow("%s, Yes", command) << command << true << int(Dialogs::Result::Yes) << reply;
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
    QVERIFY(!f->LetterRE->Modified());
    QCOMPARE(f->LetterRE->TextLength(), 0);
    const QString path = w->path(QStringLiteral("plans.txt"));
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

    const QList<Dialogs::Record> records = Dialogs::script().records().mid(before);
    QCOMPARE(Dialogs::script().unansweredCount(), 0);
    if (!typed) {
        for (const Dialogs::Record &r : records)
            QVERIFY(r.kind != Dialogs::Kind::MessageBox);
    } else {
        QVERIFY(!records.isEmpty());
        QCOMPARE(records.first().kind, Dialogs::Kind::MessageBox);
        QCOMPARE(records.first().text,
                 QStringLiteral("Would you like to save this file before closing?"));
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
    QCOMPARE(closed.count(), command == QLatin1String("Closing the window") ? 1 : 0);
}

QTEST_MAIN(TestNewsletter)
#include "tst_newsletter.moc"
