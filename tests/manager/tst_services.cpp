/*
 * Exercises the main form's spell check, help viewer, web-page actions and Mailpeek launch. init
 * gives each test a fresh TestProgram folder holding a small dictionary, then builds a new
 * TMainForm over it. Dialogs::script() hands out queued answers, one per message box or spelling
 * question in order, and records every box shown. Shell::RecordingScope collects shell requests so
 * their targets can be checked. Tests queue exactly the answers a path needs and compare the
 * recorded texts and icons in full, so an extra or missing box changes the result.
 */
#include <memory>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QToolButton>
#include <QtTest>

#include "manager/core/aboutroll.h"
#include "manager/mainform.h"
#include "platform/dialogs.h"
#include "platform/filebytes.h"
#include "platform/helpviewer.h"
#include "platform/paths.h"
#include "platform/richedit.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "platform/speller.h"
#include "tests/support/fakeopener.h"
#include "tests/support/testfiles.h"
#include "tests/support/window/testprogram.h"

namespace {

// Packs a speller dialog action and its replacement word into the shape the script returns; the
// word stays empty for Ignore, Cancel and Add.
Dialogs::SpellAnswer answer(TSpellerDialog::Action action, const QString &word = QString())
{
    return Dialogs::SpellAnswer{int(action), word};
}

} // namespace

// Registers FakeOpener::Kind as a metatype so it can serve as a data column in
// webPageOpenerReports_data and be read with QFETCH.
Q_DECLARE_METATYPE(FakeOpener::Kind)

class TestServices : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void checkCountsReplacements_data();
    void checkCountsReplacements();
    void engineThatCannotLoad();
    void unwritableUserDictionaryGoesOn();
    void closeWaitsForCheck();
    void helpShowsPageAndFollowsWebLinksOnly();
    void missingHelpFile();
    void unreadableHelpFile_data();
    void unreadableHelpFile();
    void webPages_data();
    void webPages();
    void webPageOpenerReports_data();
    void webPageOpenerReports();
    void mailpeekLaunch();
    void mailpeekOnlyAProgramCounts_data();
    void mailpeekOnlyAProgramCounts();

private:
    // Resolves names inside the TestProgram folder, where the tests place or expect the
    // dictionary, Help.html, CUSTOM.DIC and Mailpeek.
    QString file(const QString &name) const { return m_program->path(name); }
    void startWithLetter(const QString &text);
    // The browser's error box, the one box shown, or no box at all.
    void verifyBrowserError(bool shown);

    std::unique_ptr<TestProgram> m_program;
    std::unique_ptr<TMainForm> m_form;
};

void TestServices::init()
{
    m_program = std::make_unique<TestProgram>();
    QVERIFY(m_program->isValid());
    // A dictionary of our own in the program folder, found before the system's.
    QVERIFY(writeFile(file(QStringLiteral("en_US.aff")), "SET UTF-8\nTRY eiotrh\n"));
    // The first line gives the word count, then one word follows per line. These six words are the
    // only correct words the test letters rely on.
    QVERIFY(writeFile(file(QStringLiteral("en_US.dic")), "6\nthe\ncat\nsat\non\nmat\nhere\n"));
    // The form is built after the dictionary exists. engineThatCannotLoad shows that the
    // dictionary is read again when a check starts.
    m_form = std::make_unique<TMainForm>();
}

void TestServices::cleanup()
{
    // The form is destroyed before the program folder it was built over.
    m_form.reset();
    m_program.reset();
}

void TestServices::startWithLetter(const QString &text)
{
    QVERIFY(m_form->SpellingAvailable);
    // After checking that spelling is offered, the letter is marked saved and unmodified with the
    // caret at 5. Each test can then tell whether a check cleared NewsletterSaved, set Modified or
    // moved the caret.
    m_form->LetterRE->SetText(text);
    m_form->NewsletterSaved = true;
    m_form->LetterRE->SetModified(false);
    m_form->LetterRE->SetSelStart(5);
    QVERIFY(m_form->CheckSpelling1->isEnabled());
}

void TestServices::verifyBrowserError(bool shown)
{
    if (!shown) {
        QVERIFY(Dialogs::script().records().isEmpty());
        return;
    }
    QCOMPARE(Dialogs::script().texts(),
             QStringList{QStringLiteral("An error ocurred opening default browser.")});
    QCOMPARE(Dialogs::script().records()[0].caption, QStringLiteral("Error"));
    QCOMPARE(Dialogs::script().records()[0].icon, Dialogs::Icon::Error);
}

void TestServices::checkCountsReplacements_data()
{
    // One answer per questioned word: "" ignores it, "-" cancels, anything else replaces it.
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("replaced");
    // With this dictionary, "Teh cat sat on teh mat hre" questions Teh, teh and hre in that order,
    // and each answer in a row goes to one of them.
    QTest::newRow("nothing changed") << QStringList{"", "", ""} << 0;
    // Cancel on the second word stops the check, but the count box still appears and reports the
    // one change made before it.
    QTest::newRow("one changed, then cancelled") << QStringList{"The", "-"} << 1;
    QTest::newRow("three changed") << QStringList{"The", "the", "here"} << 3;
}

void TestServices::checkCountsReplacements()
{
    QFETCH(QStringList, answers);
    QFETCH(int, replaced);
    startWithLetter(QStringLiteral("Teh cat sat on teh mat hre"));
    for (const QString &a : answers) {
        if (a.isEmpty())
            Dialogs::script().pushSpelling(answer(TSpellerDialog::Ignore));
        else if (a == QLatin1String("-"))
            Dialogs::script().pushSpelling(answer(TSpellerDialog::Cancel));
        else
            Dialogs::script().pushSpelling(answer(TSpellerDialog::Change, a));
    }
    // The count box is shown last, so its Ok answer is queued after all the spelling answers.
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    m_form->CheckSpellingBtn->click();
    QCOMPARE(Dialogs::script().pending(), 0);
    QCOMPARE(Dialogs::script().texts(),
             QStringList{QStringLiteral("Finished checking document. Replaced %1 words.").arg(replaced)});
    QCOMPARE(Dialogs::script().records().constLast().icon, Dialogs::Icon::Information);
    // A finished check moves the caret to the start. NewsletterSaved stays set, and Modified stays
    // clear, only when nothing was replaced.
    QCOMPARE(m_form->LetterRE->SelStart(), 0);
    QCOMPARE(m_form->NewsletterSaved, replaced == 0);
    QCOMPARE(m_form->LetterRE->Modified(), replaced > 0);
    if (replaced == 3)
        QCOMPARE(m_form->LetterRE->Text(), QStringLiteral("The cat sat on the mat here"));

    // A second check counts from zero again.
    Dialogs::script().clearRecords();
    // After three replacements no word is questioned again, so only the count box needs an answer.
    // Otherwise one Cancel ends the second check at its first word, which is why the count is 0.
    if (replaced < 3)
        Dialogs::script().pushSpelling(answer(TSpellerDialog::Cancel));
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    m_form->CheckSpelling1->trigger();
    QCOMPARE(Dialogs::script().texts().constLast(),
             QStringLiteral("Finished checking document. Replaced 0 words."));

    // A changed letter is offered for saving on Close.
    if (replaced > 0) {
        Dialogs::script().clearRecords();
        Dialogs::script().pushAnswer(Dialogs::Result::No);
        m_form->CloseFile1->trigger();
        QCOMPARE(Dialogs::script().texts(),
                 QStringList{QStringLiteral("Would you like to save this file before closing?")});
    }
}

void TestServices::engineThatCannotLoad()
{
    startWithLetter(QStringLiteral("Teh cat"));
    // The .dic file is overwritten after the form exists, so the load fails when the check starts.
    // The error box names the file, the checker stays closed and the caret stays at 5.
    QVERIFY(writeFile(file(QStringLiteral("en_US.dic")), "not a dictionary\n"));
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    m_form->CheckSpelling1->trigger();
    QCOMPARE(Dialogs::script().texts(),
             QStringList{QStringLiteral("Error loading Spell DLL ") + file(QStringLiteral("en_US.dic"))});
    QCOMPARE(Dialogs::script().records().constLast().icon, Dialogs::Icon::Error);
    QVERIFY(!m_form->SpellChecker1->isOpen());
    QCOMPARE(m_form->LetterRE->SelStart(), 5);
}

void TestServices::unwritableUserDictionaryGoesOn()
{
    startWithLetter(QStringLiteral("Teh cat Teh hre"));
    // The user dictionary cannot be written: a folder stands where it goes.
    QVERIFY(QDir().mkdir(file(QStringLiteral("CUSTOM.DIC"))));
    Dialogs::script().pushSpelling(answer(TSpellerDialog::Add));                    // Teh
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);                              // the error
    Dialogs::script().pushSpelling(answer(TSpellerDialog::Change, QStringLiteral("here"))); // hre
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);                              // the count
    m_form->CheckSpelling1->trigger();
    QCOMPARE(Dialogs::script().pending(), 0);
    QCOMPARE(Dialogs::script().texts(),
             (QStringList{QStringLiteral("Cannot create file ") + file(QStringLiteral("CUSTOM.DIC")),
                          QStringLiteral("Finished checking document. Replaced 1 words.")}));
    // Teh, the error, hre, the count: the added word was not asked again in this check.
    QCOMPARE(Dialogs::script().records().size(), 4);
    QCOMPARE(Dialogs::script().records()[1].icon, Dialogs::Icon::Error);
    // Only hre was replaced. The failed write of the user dictionary did not stop the check, and
    // the folder at CUSTOM.DIC is left in place.
    QCOMPARE(m_form->LetterRE->Text(), QStringLiteral("Teh cat Teh here"));
    QVERIFY(!m_form->SpellChecker1->isOpen());
    QVERIFY(QFileInfo(file(QStringLiteral("CUSTOM.DIC"))).isDir());
}

void TestServices::closeWaitsForCheck()
{
    startWithLetter(QStringLiteral("Teh cat"));
    QSignalSpy closed(m_form.get(), &TMainForm::formClosed);
    int closedDuring = -1;
    // This slot runs inside the running check when it replaces the first word. closedDuring
    // records how many formClosed signals had fired by then, and 0 means that close was held back.
    connect(m_form->SpellChecker1, &TSpellChecker::OnChangeText, this, [&] {
        m_form->close();
        closedDuring = closed.count();
        QVERIFY(m_form->spellingBusy());
        // A second check is refused meanwhile.
        m_form->CheckSpelling1->trigger();
    });
    // Answers are queued for exactly one check and one save prompt, so the refused second check
    // must not consume any of them.
    Dialogs::script().pushSpelling(answer(TSpellerDialog::Change, QStringLiteral("The")));
    Dialogs::script().pushAnswer(Dialogs::Result::Ok); // the count
    Dialogs::script().pushAnswer(Dialogs::Result::No); // save the changed letter?
    m_form->CheckSpelling1->trigger();
    QCOMPARE(closedDuring, 0);
    // The close goes through only after the check: first the count box, then the save prompt for
    // the changed letter. QTRY waits for formClosed in case it arrives from the event loop.
    QTRY_COMPARE(closed.count(), 1);
    QCOMPARE(Dialogs::script().texts(),
             (QStringList{QStringLiteral("Finished checking document. Replaced 1 words."),
                          QStringLiteral("Would you like to save this file before closing?")}));
}

void TestServices::helpShowsPageAndFollowsWebLinksOnly()
{
    QVERIFY(writeFile(file(QStringLiteral("Help.html")),
              "<html><body><h1>Quillpost Help</h1><a href=\"#lists\">Lists</a>"
              "<h2 id=\"lists\">Lists</h2></body></html>"));
    // Shell requests are recorded for this test so the anchor clicks below can be counted.
    Shell::RecordingScope shell(false);
    m_form->Help2->trigger();
    QVERIFY(m_form->HelpViewer1);
    QVERIFY(m_form->HelpViewer1->isVisible());
    QVERIFY(m_form->HelpViewer1->Browser->toPlainText().contains(QStringLiteral("Quillpost Help")));

    QTextBrowser *b = m_form->HelpViewer1->Browser;
    // Of the four links, only the http one reaches the shell. The file URL, the relative page and
    // the in-page anchor make no request, and the viewer still shows the help text afterwards.
    emit b->anchorClicked(QUrl(QStringLiteral("http://www.brindlemoor.example/")));
    emit b->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    emit b->anchorClicked(QUrl(QStringLiteral("Other.html")));
    emit b->anchorClicked(QUrl(QStringLiteral("#lists")));
    const QList<Shell::Request> r = Shell::requests();
    QCOMPARE(r.size(), 1);
    QCOMPARE(r[0].target, QStringLiteral("http://www.brindlemoor.example/"));
    QVERIFY(b->toPlainText().contains(QStringLiteral("Quillpost Help")));
}

void TestServices::missingHelpFile()
{
    // pageFor maps the form's HelpFile to Help.html in the program folder, which this test never
    // creates. The viewer then shows its own "not found" text and no message box.
    QCOMPARE(THelpViewer::pageFor(m_form->HelpFile), file(QStringLiteral("Help.html")));
    m_form->Help2->trigger();
    QVERIFY(m_form->HelpViewer1->isVisible());
    QVERIFY(m_form->HelpViewer1->Browser->toPlainText().contains(QStringLiteral("not found")));
    QVERIFY(Dialogs::script().records().isEmpty());
}

void TestServices::unreadableHelpFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("folder") << "folder";
    QTest::newRow("larger than any help page") << "large";
}

// Shown at once as the viewer's own page: a FIFO without a writer would hold the window.
void TestServices::unreadableHelpFile()
{
    QFETCH(QString, kind);
    const QString page = file(QStringLiteral("Help.html"));
    if (kind == QLatin1String("large")) {
        QFile sparse(page);
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        // resize makes a new file one byte over MaxTextFileBytes without writing any content into
        // it.
        QVERIFY(sparse.resize(MaxTextFileBytes + 1));
    } else {
        QVERIFY(kind == QLatin1String("fifo") ? makeFifo(page) : QDir().mkdir(page));
    }
    m_form->Help2->trigger();
    QVERIFY(m_form->HelpViewer1->isVisible());
    const QString shown = m_form->HelpViewer1->Browser->toPlainText();
    // For all three kinds the error and the full path appear as the viewer's page; no message box
    // is shown.
    QVERIFY2(shown.contains(QStringLiteral("Cannot open file ") + page), qPrintable(shown));
    QVERIFY(Dialogs::script().records().isEmpty());
}

void TestServices::webPages_data()
{
    QTest::addColumn<bool>("maker");
    QTest::addColumn<bool>("fails");
    // maker selects the Brindlemoor action instead of the Quillpost home page. fails makes the
    // shell report failure for URLs, which must lead to the browser error box.
    QTest::newRow("maker's site") << true << false;
    QTest::newRow("home page") << false << false;
    QTest::newRow("no browser") << true << true;
}

void TestServices::webPages()
{
    QFETCH(bool, maker);
    QFETCH(bool, fails);
    Shell::RecordingScope shell(false);
    Shell::setUrlsFail(fails);
    // The error box needs its Ok answer only when the open fails.
    if (fails)
        Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    (maker ? m_form->BrindlemoorWebSite1 : m_form->QuillpostHomePage1)->trigger();
    QCOMPARE(Shell::requests().size(), 1);
    QCOMPARE(Shell::requests()[0].target,
             maker ? AboutRoll::makerAddress() : AboutRoll::homePageAddress());
    // Both addresses must use a host under .example.
    QVERIFY(QUrl(Shell::requests()[0].target).host().endsWith(QLatin1String(".example")));
    verifyBrowserError(fails);
}

void TestServices::webPageOpenerReports_data()
{
    QTest::addColumn<FakeOpener::Kind>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("error");
    // With Held the opener keeps running until release() and then exits with exitCode. A nonzero
    // code, or no opener at all, must end in the browser error box.
    QTest::newRow("opened") << FakeOpener::Kind::Held << 0 << false;
    QTest::newRow("no browser behind the opener") << FakeOpener::Kind::Held << 3 << true;
    QTest::newRow("no opener") << FakeOpener::Kind::Missing << 0 << true;
}

void TestServices::webPageOpenerReports()
{
    QFETCH(FakeOpener::Kind, kind);
    QFETCH(int, exitCode);
    QFETCH(bool, error);
    FakeOpener opener(kind, exitCode);
    QVERIFY(opener.isValid());
    if (error)
        Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    m_form->QuillpostHomePage1->trigger();
    if (kind == FakeOpener::Kind::Held) {
        // The window goes on while the opener runs; its answer comes after.
        QTRY_COMPARE_WITH_TIMEOUT(opener.arguments(), QStringList{AboutRoll::homePageAddress()}, 10000);
        QVERIFY(Dialogs::script().records().isEmpty());
        QVERIFY(opener.release());
        // The test waits until no QProcess is left under the application object, so the exit has
        // been handled before the error box is checked.
        QTRY_VERIFY_WITH_TIMEOUT(qApp->findChildren<QProcess *>().isEmpty(), 10000);
    }
    verifyBrowserError(error);
}

void TestServices::mailpeekLaunch()
{
    Shell::RecordingScope shell(false);
    // With no Mailpeek file in the program folder, the action shows an information box and asks
    // nothing of the shell.
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    m_form->Mailpeek1->trigger();
    QCOMPARE(Dialogs::script().texts(),
             QStringList{QStringLiteral("Mailpeek is not installed on this machine.")});
    QCOMPARE(Dialogs::script().records()[0].icon, Dialogs::Icon::Information);
    QVERIFY(Shell::requests().isEmpty());

    Dialogs::script().clearRecords();
    const QString program = file(QStringLiteral("Mailpeek"));
    // A shell script with the owner execute bit counts as installed. It is launched through the
    // shell by its path, the request is accepted and no box is shown.
    QVERIFY(writeFile(program, "#!/bin/sh\nexit 0\n"));
    QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner));
    m_form->Mailpeek1->trigger();
    QVERIFY(Dialogs::script().records().isEmpty());
    QCOMPARE(Shell::requests().size(), 1);
    QCOMPARE(Shell::requests()[0].target, program);
    QVERIFY(Shell::requests()[0].accepted);
}

void TestServices::mailpeekOnlyAProgramCounts_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("a folder of that name") << true;
    QTest::newRow("a file that is no program") << false;
}

void TestServices::mailpeekOnlyAProgramCounts()
{
    // Neither a folder nor a file without the execute bit counts as an installed Mailpeek.
    QFETCH(bool, folder);
    const QString path = file(QStringLiteral("Mailpeek"));
    if (folder)
        QVERIFY(QDir().mkdir(path));
    else
        QVERIFY(writeFile(path, "#!/bin/sh\nexit 0\n"));
    Shell::RecordingScope shell(false);
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    m_form->Mailpeek1->trigger();
    QCOMPARE(Dialogs::script().texts(),
             QStringList{QStringLiteral("Mailpeek is not installed on this machine.")});
    QVERIFY(Shell::requests().isEmpty());
}

QTEST_MAIN(TestServices)
#include "tst_services.moc"
