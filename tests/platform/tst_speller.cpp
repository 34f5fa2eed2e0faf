/*
 * Tests the spell checker end to end. Each test points the program folder at a temporary directory
 * holding a small en_US dictionary and queues scripted answers for the speller dialog. It then
 * runs TSpellChecker's Open, Check and Close over a TRichEdit and compares the questions asked,
 * the editor text and the emitted signals. init and cleanup bracket every test: init starts the
 * dialog script and writes the default dictionary, and cleanup requires that every queued answer
 * was used before it ends the script and removes the files. The two realDialog tests end the
 * script so the real TSpellerDialog appears, drive it from a zero-delay timer that fires inside
 * its modal loop, then begin the script again so cleanup stays paired.
 */
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>
#include <QtTest>

#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/richedit.h"
#include "platform/speller.h"
#include "tests/support/testfiles.h"

namespace {

// Builds a scripted dialog answer from an action and an optional word. With no word, the checker
// uses its own suggestion, as the blank and missing-space changes in answersChangeTheEditor show
// (one space, then ". ").
Dialogs::SpellAnswer answer(TSpellerDialog::Action action, const QString &word = QString())
{
    return Dialogs::SpellAnswer{int(action), word};
}

} // namespace

class TestSpeller : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void realDictionarySmoke();
    void dictionaryEncodingIsTheDictionarysOwn_data();
    void dictionaryEncodingIsTheDictionarysOwn();
    void brokenDictionaryFailsToOpen();
    void answersChangeTheEditor();
    void replacementKeepsCharacterFormat();
    void cancelEndsCheck();
    void addKeepsWordInUserDictionary();
    void realDialogChangesWord();
    void realDialogShowsWordInLetter_data();
    void realDialogShowsWordInLetter();

private:
    // A small en_US dictionary of our own in the program folder.
    void writeDictionary(const QByteArray &aff, const QByteArray &dic);
    QStringList questions() const;

    // One directory serves the whole run, since the test object outlives every test. cleanup
    // therefore deletes the dictionary and user-dictionary files so no test sees another's words.
    QTemporaryDir m_dir;
};

void TestSpeller::init()
{
    QVERIFY(m_dir.isValid());
    // The override makes findDictionary look in the temporary directory; realDictionarySmoke
    // clears it to reach the installed dictionary instead.
    ProgramFolder::setOverride(m_dir.path());
    Dialogs::script().begin();
    // Ten words, matched with their case as listed, so "Teh", "teh" and "wrld" are misspelt while
    // "The", "the" and "hello" are known.
    writeDictionary("SET UTF-8\nTRY esiarntolcdugmphbyfvkwzESIARNTOLCDUGMPHBYFVKWZ'\n",
                    "10\nthe\ncat\nsat\non\nmat\nhello\nworld\nThe\na\nhere\n");
}

void TestSpeller::cleanup()
{
    // Fails any test that queued more answers than its check asked for.
    QCOMPARE(Dialogs::script().unansweredCount(), 0);
    Dialogs::script().end();
    ProgramFolder::setOverride(QString());
    QFile::remove(m_dir.filePath(QStringLiteral("en_US.aff")));
    QFile::remove(m_dir.filePath(QStringLiteral("en_US.dic")));
    QFile::remove(m_dir.filePath(QStringLiteral("CUSTOM.DIC")));
}

void TestSpeller::writeDictionary(const QByteArray &aff, const QByteArray &dic)
{
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("en_US.aff")), aff));
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("en_US.dic")), dic));
}

// Collects, in order, the word of each speller question the script recorded. Records build up
// within a test, which is why addKeepsWordInUserDictionary can compare the count after a second
// check.
QStringList TestSpeller::questions() const
{
    QStringList out;
    for (const Dialogs::Record &r : Dialogs::script().records())
        if (r.kind == Dialogs::Kind::Speller)
            out << r.text;
    return out;
}

void TestSpeller::realDictionarySmoke()
{
    // Clearing the override sends the search to the system dictionary, so this test fails where
    // none is installed.
    ProgramFolder::setOverride(QString());
    const std::optional<Spelling::DictionaryFiles> files = Spelling::findDictionary(1033);
    QVERIFY2(files, "hunspell-en-us is not installed");
    Spelling::Engine engine(files->aff, files->dic);
    QVERIFY(engine.spell(QStringLiteral("newsletter")));
    QVERIFY(engine.spell(QStringLiteral("subscribers")));
    QVERIFY(!engine.spell(QStringLiteral("recieve")));
    QVERIFY(engine.suggest(QStringLiteral("recieve")).contains(QStringLiteral("receive")));
}

void TestSpeller::dictionaryEncodingIsTheDictionarysOwn_data()
{
    QTest::addColumn<QByteArray>("aff");
    QTest::addColumn<QByteArray>("dic");
    QTest::addColumn<QString>("encoding");
    // Each row stores café in the code page its SET line names. The engine must report that
    // encoding in its own spelling, e.g. ISO8859-1 read back as ISO-8859-1.
    QTest::newRow("utf-8") << QByteArray("SET UTF-8\n") << QByteArray("1\ncaf\xc3\xa9\n") << "UTF-8";
    QTest::newRow("latin-1") << QByteArray("SET ISO8859-1\n") << QByteArray("1\ncaf\xe9\n")
                             << "ISO-8859-1";
    QTest::newRow("latin-9") << QByteArray("SET ISO8859-15\n") << QByteArray("1\ncaf\xe9\n")
                             << "ISO-8859-15";
}

void TestSpeller::dictionaryEncodingIsTheDictionarysOwn()
{
    QFETCH(QByteArray, aff);
    QFETCH(QByteArray, dic);
    writeDictionary(aff, dic);
    const std::optional<Spelling::DictionaryFiles> files = Spelling::findDictionary(1033);
    QVERIFY(files);
    // The dictionary found must be the one in the overridden folder.
    QCOMPARE(files->dic, m_dir.filePath(QStringLiteral("en_US.dic")));
    Spelling::Engine engine(files->aff, files->dic);
    QTEST(engine.encoding(), "encoding");
    QVERIFY(engine.spell(QStringLiteral("caf\u00e9")));
    QVERIFY(!engine.spell(QStringLiteral("cafe")));
    // A word with a letter outside the code page must come back misspelt rather than throw.
    QVERIFY(!engine.spell(QStringLiteral("caf\u0113"))); // not in the code page at all
}

void TestSpeller::brokenDictionaryFailsToOpen()
{
    // A .dic without a leading word count must make Open throw an error naming the .dic path,
    // leave the checker closed and emit no OnOpen.
    writeDictionary("SET UTF-8\n", "this is no dictionary\n");
    TSpellChecker checker;
    QSignalSpy opened(&checker, &TSpellChecker::OnOpen);
    try {
        checker.Open();
        QFAIL("opened a broken dictionary");
    } catch (const std::exception &e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("Error loading Spell DLL ") + m_dir.filePath(QStringLiteral("en_US.dic")));
    }
    QVERIFY(!checker.isOpen());
    QCOMPARE(opened.count(), 0);

    // An unknown encoding name fails too, as std::runtime_error.
    writeDictionary("SET NO-SUCH-CODE\n", "1\nword\n");
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, checker.Open());
}

void TestSpeller::answersChangeTheEditor()
{
    TRichEdit editor;
    editor.SetText(QStringLiteral("Teh cat sat on teh mat.\r\nteh  world hellp.Hello"));
    TSpellChecker checker;
    QStringList events;
    connect(&checker, &TSpellChecker::OnOpen, this, [&] { events << "open"; });
    connect(&checker, &TSpellChecker::OnChangeText, this,
            [&](int pos, int len, const QString &word) { events << QStringLiteral("change %1 %2 %3").arg(pos).arg(len).arg(word); });
    connect(&checker, &TSpellChecker::OnClose, this, [&] { events << "close"; });

    // Answers are consumed in the order questions are asked, so each comment names the question it
    // meets.
    Dialogs::script().pushSpelling(answer(TSpellerDialog::ChangeAll, "The")); // Teh
    // the second "teh" is lower case: a word of its own
    Dialogs::script().pushSpelling(answer(TSpellerDialog::Change, "the"));
    Dialogs::script().pushSpelling(answer(TSpellerDialog::Ignore));           // teh: capital
    Dialogs::script().pushSpelling(answer(TSpellerDialog::IgnoreAll));        // teh
    Dialogs::script().pushSpelling(answer(TSpellerDialog::Change));           // two blanks
    Dialogs::script().pushSpelling(answer(TSpellerDialog::Change, "hello"));  // hellp
    Dialogs::script().pushSpelling(answer(TSpellerDialog::Change));           // .Hello
    checker.Open();
    checker.Check(&editor);
    checker.Close();
    // The third "teh" is asked twice: once because it starts a sentence after "mat." and needs a
    // capital, and once as a word. "Hello" after the final "." is known and asks nothing.
    QCOMPARE(questions(), (QStringList{"Teh", "teh", "teh", "teh", "  ", "hellp", "."}));
    QCOMPARE(Dialogs::script().records().constFirst().caption,
             QStringLiteral("Spelling \u2014 English (United States)"));
    QCOMPARE(editor.Text(), QStringLiteral("The cat sat on the mat.\r\nteh world hello. Hello"));
    // Positions shift with each change. The two blanks at 28 become one, so "hellp", at 36 in the
    // original text, is changed at 35. The following "." then sits at 40, once "hello" fills 35 to
    // 39.
    QCOMPARE(events, (QStringList{"open", "change 0 3 The", "change 15 3 the",
                                  "change 28 2  ", "change 35 5 hello", "change 40 1 . ",
                                  "close"}));
    QVERIFY(!checker.isOpen());
}

void TestSpeller::replacementKeepsCharacterFormat()
{
    TRichEdit editor;
    editor.SetText(QStringLiteral("A wrld here"));
    editor.SetSel(2, 6);
    QFont bold(QStringLiteral("Liberation Serif"), 15);
    bold.setBold(true);
    editor.SetSelFont(bold, Qt::blue);
    TSpellChecker checker;
    Dialogs::script().pushSpelling(answer(TSpellerDialog::Change, "world")); // wrld
    checker.Open();
    checker.Check(&editor);
    checker.Close();
    QCOMPARE(editor.Text(), QStringLiteral("A world here"));
    // A cursor's charFormat is that of the character before its position. Position 4 therefore
    // reads the "o" inside the replaced word, and position 9 reads the "h" of "here", which must
    // stay plain.
    QTextCursor c(editor.document());
    c.setPosition(4);
    QVERIFY(c.charFormat().font().bold());
    QCOMPARE(c.charFormat().foreground().color(), QColor(Qt::blue));
    c.setPosition(9);
    QVERIFY(!c.charFormat().font().bold());
}

void TestSpeller::cancelEndsCheck()
{
    TRichEdit editor;
    editor.SetText(QStringLiteral("Xyzzy plugh"));
    TSpellChecker checker;
    Dialogs::script().pushSpelling(answer(TSpellerDialog::Cancel));
    checker.Open();
    checker.Check(&editor);
    // Cancel stops the check at the first question, so "plugh" is never asked. The checker stays
    // open until Close.
    QCOMPARE(questions(), QStringList{"Xyzzy"});
    QVERIFY(checker.isOpen());
    checker.Close();
    QCOMPARE(editor.Text(), QStringLiteral("Xyzzy plugh"));
}

void TestSpeller::addKeepsWordInUserDictionary()
{
    const QString user = m_dir.filePath(QStringLiteral("CUSTOM.DIC"));
    // The user dictionary already holds "Zork", so only the two unknown words are asked.
    QVERIFY(writeFile(user, "Zork"));
    TRichEdit editor;
    editor.SetText(QStringLiteral("Quillpost Zork Quillpost caf\u00e9"));
    TSpellChecker checker;
    checker.UserDictionary = user;
    Dialogs::script().pushSpelling(answer(TSpellerDialog::Add));    // Quillpost
    Dialogs::script().pushSpelling(answer(TSpellerDialog::Add));    // café
    checker.Open();
    checker.Check(&editor);
    checker.Close();
    QCOMPARE(questions(), (QStringList{"Quillpost", "caf\u00e9"}));
    // Added words are appended one per CRLF line, with é stored as a single byte rather than as
    // UTF-8.
    QCOMPARE(readFile(user), QByteArray("Zork\r\nQuillpost\r\ncaf\xe9\r\n"));

    // The next check knows the words.
    checker.Open();
    checker.Check(&editor);
    checker.Close();
    // The count still holds the first check's two records, so an unchanged size means the second
    // check asked nothing.
    QCOMPARE(questions().size(), 2);
}

void TestSpeller::realDialogChangesWord()
{
    // Ending the script makes the checker show the real dialog.
    Dialogs::script().end();
    TRichEdit editor;
    editor.SetText(QStringLiteral("Hello wrld"));
    TSpellChecker checker;
    bool seen = false;
    // With a zero delay the timer fires once the dialog's modal loop runs, so the lambda finds the
    // dialog as the active modal widget. seen proves the lambda ran, since a failed check inside
    // it only leaves the lambda.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<TSpellerDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        seen = true;
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Spelling \u2014 English (United States)"));
        QCOMPARE(dialog->WordEDT->text(), QStringLiteral("wrld"));
        QVERIFY(dialog->SuggestionsLB->count() > 0);
        dialog->ChangeToEDT->setText(QStringLiteral("world"));
        dialog->ChangeBtn->click();
    });
    checker.Open();
    checker.Check(&editor);
    checker.Close();
    QVERIFY(seen);
    QCOMPARE(editor.Text(), QStringLiteral("Hello world"));
    // Restarts the script so cleanup's unansweredCount and end find it running.
    Dialogs::script().begin();
}

void TestSpeller::realDialogShowsWordInLetter_data()
{
    QTest::addColumn<int>("line");
    QTest::newRow("first line") << 0;
    QTest::newRow("middle of the window") << 10;
    QTest::newRow("far down the letter") << 70;
}

void TestSpeller::realDialogShowsWordInLetter()
{
    QFETCH(int, line);
    Dialogs::script().end();
    QWidget window;
    window.setGeometry(100, 50, 600, 460);
    TRichEdit editor(&window);
    editor.setGeometry(window.rect());
    QStringList lines(80, QStringLiteral("The cat sat on the mat."));
    lines[line] = QStringLiteral("The cat sat on the wrld.");
    editor.SetText(lines.join(QStringLiteral("\r\n")));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    TSpellChecker checker;
    bool seen = false;
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<TSpellerDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // The dialog object still exists after the click, so the selection and geometry below can
        // be measured.
        dialog->CancelBtn->click();
        const QTextCursor selected = editor.textCursor();
        QCOMPARE(selected.selectedText(), QStringLiteral("wrld"));
        QTextCursor start = selected;
        start.setPosition(selected.selectionStart());
        // The word's rectangle joins the cursor rectangles at its start and end. It must lie
        // inside the viewport, and in global coordinates the dialog frame must avoid it while
        // staying on the available screen area.
        const QRect word = editor.cursorRect(start).united(editor.cursorRect(selected));
        QVERIFY(editor.viewport()->rect().contains(word));
        const QRect onScreen(editor.viewport()->mapToGlobal(word.topLeft()), word.size());
        QVERIFY2(!dialog->frameGeometry().intersects(onScreen), "the dialog covers the word");
        QVERIFY(dialog->screen()->availableGeometry().contains(dialog->frameGeometry()));
        seen = true;
    });
    checker.Open();
    checker.Check(&editor, &window);
    checker.Close();
    QVERIFY(seen);
    Dialogs::script().begin();
}

QTEST_MAIN(TestSpeller)
#include "tst_speller.moc"
