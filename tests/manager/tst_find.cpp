
/*
 * Tests the manager window's find and replace panel through its widgets, much as a user drives it.
 * The Window helper opens a first-start manager window and makes it active. Its findIn method
 * focuses an editor, places the caret, triggers Find1 and types the find text, so every test
 * starts from an open panel with a known search. Dialogs::script() stands in for message boxes: it
 * records each message and answers from a queue, so a test pushes an Ok answer before any click
 * expected to report that the text cannot be found. The tests cover focus tracking, OK stepping
 * forward and backward, the from-the-top option, Replace All in the letter only, blank handling,
 * Enter in the find field and the Alt+E menu keys.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include "manager/mainform.h"
#include "platform/dialogs.h"
#include "platform/lineedit.h"
#include "platform/richedit.h"
#include "tests/support/manager/managerwindow.h"

namespace {

// A window over an empty program folder with the newsletter panel open.
struct Window : ManagerWindow
{
    // The form is made the active window before any test moves focus, since the checks read
    // QApplication::focusWidget and the focus-driven state of the Find and Replace actions.
    Window() : ManagerWindow(ManagerSetup::firstStart())
    {
        QApplication::setActiveWindow(form.get());
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->NewsletterLBLClick();
    }

    // Focus in the letter with the caret at pos, then the panel with a find text.
    void findIn(TRichEdit *editor, const QString &text, int caret, const QString &find)
    {
        editor->setFocus();
        // Only the letter gets its text here; the reader and the compiled message are filled by
        // the tests themselves, as onlyTheLetterIsReplaced does.
        if (editor == form->LetterRE)
            editor->SetText(text);
        // The caret is placed before Find1 fires because the search starts from it, and Find1 is
        // triggered while the editor still has focus, since focusing any other widget disables it.
        editor->SetSelStart(caret);
        form->Find1->trigger();
        // The find text is typed after the panel opens, because closing the panel empties FEdit.
        form->FEdit->setText(find);
    }
    QString selected(TRichEdit *editor) const { return editor->SelText(); }
    // Every message text the script has recorded so far, in order; tests call clearRecords before
    // each new check.
    QStringList texts() const { return Dialogs::script().texts(); }
};

} // namespace

class TestFind : public QObject
{
    Q_OBJECT

private slots:
    void focusSetsTheActiveEditor();
    void panelOpensAndCloses();
    void okFindsAndMovesOn();
    void fromTheTopUnticksItself();
    void replaceAllForward();
    void replaceAllBackwardEndsWithItsOwnText();
    void replaceAllTakesTheUsersSelection();
    void blanksNeverMatchThePadding();
    void onlyTheLetterIsReplaced();
    void enterInTheFindFieldSearches();
    void menuKeysOpenThePanel_data();
    void menuKeysOpenThePanel();
};

void TestFind::focusSetsTheActiveEditor()
{
    Window w;
    w->NewMailLBLClick();
    w->ViewDigestLBLClick();
    struct Case {
        TRichEdit *editor;
        const char *name;
        bool replace;
    };
    // Focusing an editor names it in ActiveEditor and enables Find1, while Replace1 and Replace
    // All are enabled only for the letter. Moving focus to the subject field disables both actions
    // but keeps ActiveEditor at the last editor.
    for (const Case &c : {Case{w->MessageRE, "Message", false}, Case{w->LetterRE, "Letter", true},
                          Case{w->DigestRE, "Digest", false}}) {
        c.editor->setFocus();
        QCOMPARE(w->ActiveEditor, QLatin1String(c.name));
        QVERIFY(w->Find1->isEnabled());
        QCOMPARE(w->Replace1->isEnabled(), c.replace);
        QCOMPARE(w->ReplaceAllBtn->isEnabled(), c.replace);
        w->SubjectEDT->setFocus();
        QVERIFY(!w->Find1->isEnabled());
        QVERIFY(!w->Replace1->isEnabled());
        QCOMPARE(w->ActiveEditor, QLatin1String(c.name));
    }
}

void TestFind::panelOpensAndCloses()
{
    Window w;
    QVERIFY(!w->FindPanel->isVisible());
    w->mcase->setChecked(true);
    w.findIn(w->LetterRE, QStringLiteral("abc"), 0, QStringLiteral("b"));
    QVERIFY(w->FindPanel->isVisible());
    // The panel's top is computed from clientHeight, so it moves with the window's height.
    QCOMPARE(w->FindPanel->geometry(), QRect(0, w->clientHeight() - 215, 296, 182));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->FEdit));
    w->REdit->setText(QStringLiteral("x"));
    w->CloseBtn->click();
    QVERIFY(!w->FindPanel->isVisible());
    QVERIFY(w->FEdit->text().isEmpty());
    QVERIFY(w->REdit->text().isEmpty());
    QVERIFY(w->mcase->isChecked()); // the options stay

    // Find1 disabled: the popup's Find opens nothing.
    QVERIFY(!w->Find1->isEnabled());
    w->Find2->trigger();
    QVERIFY(!w->FindPanel->isVisible());
}

void TestFind::okFindsAndMovesOn()
{
    Window w;
    // Case is ignored by default, so the hits are at 0, at 9 after the nine characters of "One
    // two\r\n", and at 14 after "ONE, ". Each click searches on from the end of the previous
    // selection.
    w.findIn(w->LetterRE, QStringLiteral("One two\r\nONE, one"), 0, QStringLiteral("one"));
    // REdit holds text that never appears in the letter, so any replacement would show in the text
    // checked below.
    w->REdit->setText(QStringLiteral("never"));
    QList<int> starts;
    for (int i = 0; i < 3; ++i) {
        w->OkBtn->click();
        starts << w->LetterRE->SelStart();
        QCOMPARE(w->LetterRE->SelLength(), 3);
    }
    QCOMPARE(starts, (QList<int>{0, 9, 14}));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->LetterRE));
    // No message is shown while hits remain.
    QVERIFY(w.texts().isEmpty());

    // The answer is queued before the click that raises the message. The fourth search starts at
    // 17, the end of the text, and finds nothing.
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    w->OkBtn->click();
    QCOMPARE(w.texts(), QStringList{QStringLiteral("\"one\" cannot be found.")});
    QCOMPARE(Dialogs::script().records().last().icon, Dialogs::Icon::Information);
    // OK only finds: nothing was replaced.
    QCOMPARE(w->LetterRE->Text(), QStringLiteral("One two\r\nONE, one"));

    // The message quotes the find text folded when case is ignored, as typed otherwise.
    Dialogs::script().clearRecords();
    // One queued answer for each of the two not-found messages below.
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    w->FEdit->setText(QStringLiteral("MiSSing"));
    w->OkBtn->click();
    w->mcase->setChecked(true);
    w->OkBtn->click();
    QCOMPARE(w.texts(), (QStringList{QStringLiteral("\"missing\" cannot be found."),
                                     QStringLiteral("\"MiSSing\" cannot be found.")}));

    // Backward walks from hit to hit towards the top.
    w->mcase->setChecked(false);
    w->SearchUp->setChecked(true);
    w->FEdit->setText(QStringLiteral("one"));
    // With the caret at the end, 17, the first backward hit is the last "one" at 14.
    w->LetterRE->SetSelStart(w->LetterRE->TextLength());
    starts.clear();
    for (int i = 0; i < 3; ++i) {
        w->OkBtn->click();
        starts << w->LetterRE->SelStart();
    }
    QCOMPARE(starts, (QList<int>{14, 9, 0}));
}

void TestFind::fromTheTopUnticksItself()
{
    Window w;
    // The caret at 9 lies past the second "cat", which starts at 8, so a forward search from the
    // caret would find nothing; StartTop makes it begin at 0.
    w.findIn(w->LetterRE, QStringLiteral("cat dog cat"), 9, QStringLiteral("cat"));
    w->StartTop->setChecked(true);
    w->OkBtn->click();
    QCOMPARE(w->LetterRE->SelStart(), 0);
    // The option is cleared after a single search.
    QVERIFY(!w->StartTop->isChecked());

    // With Backward too, the search starts at the top and finds nothing before it.
    w->LetterRE->SetSelStart(9);
    w->StartTop->setChecked(true);
    w->SearchUp->setChecked(true);
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    w->OkBtn->click();
    QCOMPARE(w.texts(), QStringList{QStringLiteral("\"cat\" cannot be found.")});
    // After the failed search the selection is at the top, not back at 9.
    QCOMPARE(w->LetterRE->SelStart(), 0);
}

void TestFind::replaceAllForward()
{
    Window w;
    // Caret 4 skips the "cat" at 0; case is ignored, so "Cat", "cat", "CAT" and the last "cat" all
    // become "Dog".
    w.findIn(w->LetterRE, QStringLiteral("cat Cat\r\ncat, CAT cat"), 4, QStringLiteral("cat"));
    w->REdit->setText(QStringLiteral("Dog"));
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    w->ReplaceAllBtn->click();
    // From the caret to the end; the replacement goes in as typed.
    QCOMPARE(w->LetterRE->Text(), QStringLiteral("cat Dog\r\nDog, Dog Dog"));
    // The run ends with the one not-found message from the search that stopped it.
    QCOMPARE(w.texts(), QStringList{QStringLiteral("\"cat\" cannot be found.")});
    // ReplacingAll is back to false once the run is over, and the letter is marked modified.
    QVERIFY(!w->ReplacingAll);
    QVERIFY(w->LetterRE->Modified());

    // Whole words, case respected.
    Dialogs::script().clearRecords();
    w->wword->setChecked(true);
    w->mcase->setChecked(true);
    w->LetterRE->SetText(QStringLiteral("Dog dogs dog.\r\ndog\tdog dog"));
    w->LetterRE->SetSelStart(0);
    w->FEdit->setText(QStringLiteral("dog"));
    w->REdit->setText(QStringLiteral("cat"));
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    w->ReplaceAllBtn->click();
    // Only the last is preceded and followed by a blank: a tab is no word boundary.
    QCOMPARE(w->LetterRE->Text(), QStringLiteral("Dog dogs dog.\r\ndog\tdog cat"));
}

void TestFind::replaceAllBackwardEndsWithItsOwnText()
{
    Window w;
    // Backward from caret 9, the hits are at 4 and then at 0. Each step goes on before the "a cat"
    // it inserted, so the inserted "cat" is never found again, and the "cat" at 10 after the caret
    // is left alone.
    w.findIn(w->LetterRE, QStringLiteral("cat cat | cat"), 9, QStringLiteral("cat"));
    w->SearchUp->setChecked(true);
    w->REdit->setText(QStringLiteral("a cat"));
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    w->ReplaceAllBtn->click();
    QCOMPARE(w->LetterRE->Text(), QStringLiteral("a cat a cat | cat"));
    // A single not-found message ends the run.
    QCOMPARE(w.texts().size(), 1);
    QVERIFY(!w->ReplacingAll);
}

void TestFind::replaceAllTakesTheUsersSelection()
{
    Window w;
    w.findIn(w->LetterRE, QStringLiteral("CAT cat"), 0, QStringLiteral("cat"));
    w->mcase->setChecked(true);
    w->LetterRE->SetSel(0, 3); // differs from the find text in case only
    w->REdit->setText(QStringLiteral("x"));
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    w->ReplaceAllBtn->click();
    // Both the selected "CAT" and the later "cat" become "x", although match case is on.
    QCOMPARE(w->LetterRE->Text(), QStringLiteral("x x"));
}

void TestFind::blanksNeverMatchThePadding()
{
    Window w;
    // Blanks at the ends of the find text meet only real blanks of the text.
    w.findIn(w->LetterRE, QStringLiteral("cat  and  cat"), 0, QStringLiteral(" cat "));
    w->REdit->setText(QStringLiteral("[ cat ]"));
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    w->ReplaceAllBtn->click();
    // Both words "cat" touch an end of the text, which has no blank beyond it, so nothing matches
    // and only the not-found message appears.
    QCOMPARE(w->LetterRE->Text(), QStringLiteral("cat  and  cat"));
    QCOMPARE(w.texts().size(), 1);

    Dialogs::script().clearRecords();
    // The caret goes back to 0 for the second run; each double blank is a hit for the two-blank
    // find text.
    w->FEdit->setText(QStringLiteral("  "));
    w->REdit->setText(QStringLiteral("_"));
    w->LetterRE->SetSelStart(0);
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    w->ReplaceAllBtn->click();
    QCOMPARE(w->LetterRE->Text(), QStringLiteral("cat_and_cat"));
    QCOMPARE(w.texts().size(), 1);
}

void TestFind::onlyTheLetterIsReplaced()
{
    Window w;
    w->NewMailLBLClick();
    // The reader is filled through Lines(), which leaves a trailing line break in its text, as the
    // check below shows.
    w->MessageRE->Lines().SetText(QStringLiteral("cat cat"));
    w->LetterRE->SetText(QStringLiteral("cat"));
    w.findIn(w->MessageRE, QString(), 0, QStringLiteral("cat"));
    // In the reader Find works but Replace All is off; OK still selects the first "cat" at 0.
    QVERIFY(!w->ReplaceAllBtn->isEnabled());
    w->OkBtn->click();
    QCOMPARE(w->MessageRE->SelStart(), 0);
    // Even a direct Replace All on the reader leaves every editor as it was.
    w->REdit->setText(QStringLiteral("dog"));
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    w->ReplaceAllBtnClick();
    QCOMPARE(w->MessageRE->Text(), QStringLiteral("cat cat\r\n"));
    QCOMPARE(w->LetterRE->Text(), QStringLiteral("cat"));
    // The direct call records only the not-found message.
    QCOMPARE(w.texts().size(), 1);
}

void TestFind::enterInTheFindFieldSearches()
{
    Window w;
    w.findIn(w->LetterRE, QStringLiteral("a b a"), 1, QStringLiteral("a"));
    // Return in FEdit searches like OK: from caret 1 the next "a" is at 4.
    QTest::keyClick(w->FEdit, Qt::Key_Return);
    QCOMPARE(w->LetterRE->SelStart(), 4);
    QCOMPARE(w->LetterRE->SelLength(), 1);
}

void TestFind::menuKeysOpenThePanel_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<int>("key"); // the item's letter in the Edit menu
    QTest::addColumn<bool>("opens");
    QTest::newRow("letter, Find") << "Letter" << int(Qt::Key_F) << true;
    QTest::newRow("letter, Replace") << "Letter" << int(Qt::Key_R) << true;
    QTest::newRow("reader, Find") << "Message" << int(Qt::Key_F) << true;
    // Replace is disabled for the reader, so its key must leave the panel closed.
    QTest::newRow("reader, Replace is off") << "Message" << int(Qt::Key_R) << false;
    QTest::newRow("compiled message, Find") << "Digest" << int(Qt::Key_F) << true;
}

// Alt+E, then the item's letter, through the window as the keyboard sends them.
void TestFind::menuKeysOpenThePanel()
{
    QFETCH(QString, editor);
    QFETCH(int, key);
    QFETCH(bool, opens);
    Window w;
    w->NewMailLBLClick();
    w->ViewDigestLBLClick();
    TRichEdit *re = editor == QLatin1String("Letter")    ? w->LetterRE
                    : editor == QLatin1String("Message") ? w->MessageRE
                                                         : w->DigestRE;
    re->setFocus();
    QWindow *window = w->windowHandle();
    QTest::keyClick(window, Qt::Key_E, Qt::AltModifier);
    // Alt+E opens the Edit menu as the active popup.
    QCOMPARE(QApplication::activePopupWidget(), static_cast<QWidget *>(w->Edit1));
    // The menu bar only borrows the focus: the commands stay as the editor set them.
    QVERIFY(w->Find1->isEnabled());
    QTest::keyClick(window, Qt::Key(key));
    if (!opens) {
        QVERIFY(!w->FindPanel->isVisible());
        // The checks after the two Escapes expect no popup at all and the focus back in the
        // editor.
        QTest::keyClick(window, Qt::Key_Escape);
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(re));
        QVERIFY(w->Find1->isEnabled());
        return;
    }
    QVERIFY(!QApplication::activePopupWidget());
    QVERIFY(w->FindPanel->isVisible());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->FEdit));
    // ActiveEditor still names the editor that had focus before the menu opened.
    QCOMPARE(w->ActiveEditor, editor);
    // Leaving the editor for the panel counts as ever.
    QVERIFY(!w->Find1->isEnabled());
}

QTEST_MAIN(TestFind)
#include "tst_find.moc"
