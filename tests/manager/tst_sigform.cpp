/*
 * Drives the editor window for header, footer and signature texts through the main form's panels,
 * buttons and the editor's menu actions, checking what the window shows and the bytes it writes.
 * Each slot gets a fresh TestProgram and TMainForm from init, and cleanup tears them down in a
 * fixed order. Dialogs are scripted: a slot pushes files, answers or fonts onto Dialogs::script()
 * before the action that opens the dialog, then reads the recorded dialogs and message texts. The
 * helpers map a kind string to its panel, its opener button and its filename field.
 */
#include <memory>

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QTextCursor>
#include <QTimer>
#include <QtTest>

#include "manager/mainform.h"
#include "manager/sigform.h"
#include "platform/dialogs.h"
#include "platform/richedit.h"
#include "tests/support/testfiles.h"
#include "tests/support/window/testprogram.h"

// Each slot reaches the editor only through the global SigForm that createSigForm sets up, plus
// the main form it belongs to.
class TestSigForm : public QObject
{
    Q_OBJECT

private slots:
    // Builds the program first and the form second, and checks that the editor starts out created
    // but hidden.
    void init();
    // The form goes first so the cleared SigForm pointer can be checked, and the program goes
    // last.
    void cleanup();

    void newTextAsksForNameAndFillsField_data();
    void newTextAsksForNameAndFillsField();
    void richFileShownFormattedAndSavedPlain();
    void lineEndingsOfAnyKindSavedAsCrLf();
    void controlBytesSavedAsTheyWere_data();
    void controlBytesSavedAsTheyWere();
    void missingFileKeepsWindowAsItWas_data();
    void missingFileKeepsWindowAsItWas();
    void failedWriteKeepsFileAndField();
    void newNameIgnoredOnceItsPanelClosed();
    void closeEmptiesEditor();
    void editCommandsAndCtrlDel();
    void sizeLimits();
    void longSaveKeepsWindowGoing();

private:
    // Kinds starting with "User" live on the general properties panel and the others on the new
    // mail list panel, so "UserSig" triggers GeneralProperties1 and "Sig" triggers NewMailList1.
    void openPanelOf(const QString &kind);
    // Any string not matched here, "UserSig" included, falls through to SpeedButton6.
    QAbstractButton *opener(const QString &kind) const;
    // Uses the same fallback as opener: any unmatched kind gives UserSigEDT.
    QLineEdit *field(const QString &kind) const;
    QString file(const QString &name) const { return m_program->path(name); }

    // Owned for one slot only; cleanup resets it after m_form.
    std::unique_ptr<TestProgram> m_program;
    std::unique_ptr<TMainForm> m_form;
};

void TestSigForm::init()
{
    m_program = std::make_unique<TestProgram>();
    QVERIFY(m_program->isValid());
    m_form = std::make_unique<TMainForm>();
    m_form->createSigForm();
    // createSigForm must leave the global SigForm pointer non-null.
    QVERIFY(SigForm);
    QVERIFY(!SigForm->isVisible());
}

void TestSigForm::cleanup()
{
    m_form.reset();
    // Destroying the main form must also clear SigForm.
    QVERIFY(!SigForm);
    m_program.reset(); // fails the test on a dialog left unanswered
}

void TestSigForm::openPanelOf(const QString &kind)
{
    if (kind.startsWith(QLatin1String("User")))
        m_form->GeneralProperties1->trigger();
    else
        m_form->NewMailList1->trigger();
}

QAbstractButton *TestSigForm::opener(const QString &kind) const
{
    TMainForm &f = *m_form;
    if (kind == QLatin1String("Header")) return f.SpeedButton1;
    if (kind == QLatin1String("Footer")) return f.SpeedButton2;
    if (kind == QLatin1String("Sig")) return f.SpeedButton3;
    if (kind == QLatin1String("UserHeader")) return f.SpeedButton4;
    if (kind == QLatin1String("UserFooter")) return f.SpeedButton5;
    return f.SpeedButton6;
}

QLineEdit *TestSigForm::field(const QString &kind) const
{
    TMainForm &f = *m_form;
    if (kind == QLatin1String("Header")) return f.HeaderEDT;
    if (kind == QLatin1String("Footer")) return f.FooterEDT;
    if (kind == QLatin1String("Sig")) return f.SignatureEDT;
    if (kind == QLatin1String("UserHeader")) return f.UserHeaderEDT;
    if (kind == QLatin1String("UserFooter")) return f.UserFooterEDT;
    return f.UserSigEDT;
}

// The caption depends only on the last word of the kind, so the list rows and the general rows
// expect the same titles.
void TestSigForm::newTextAsksForNameAndFillsField_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::newRow("list header") << "Header" << "Edit Header File";
    QTest::newRow("list footer") << "Footer" << "Edit Footer File";
    QTest::newRow("list signature") << "Sig" << "Edit Signature File";
    QTest::newRow("general header") << "UserHeader" << "Edit Header File";
    QTest::newRow("general footer") << "UserFooter" << "Edit Footer File";
    QTest::newRow("general signature") << "UserSig" << "Edit Signature File";
}

void TestSigForm::newTextAsksForNameAndFillsField()
{
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    openPanelOf(kind);
    QVERIFY(field(kind)->text().isEmpty());
    opener(kind)->click();
    QVERIFY(SigForm->isVisible());
    QCOMPARE(SigForm->windowTitle(), caption);
    QCOMPARE(SigForm->editKind(), kind);
    // The editor stays on top but is not modal, so the main form stays usable while it is open.
    QVERIFY(SigForm->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!SigForm->isModal());

    // The text holds é and a CRLF. The expected file has é as the single byte 0xE9 and one CRLF
    // added after the last line.
    SigForm->RichEdit1->SetText(QStringLiteral("Best wishes,\r\nJo Caf\u00e9"));
    const QString first = file(QStringLiteral("sig.txt"));
    // The pushed file answers the Save dialog that the next trigger opens.
    Dialogs::script().pushFile(first);
    SigForm->Save1->trigger();
    const Dialogs::Record dialog = Dialogs::script().records().constLast();
    QCOMPARE(dialog.kind, Dialogs::Kind::SaveFile);
    // A text that was never opened is offered as "untitled" with a txt default and an overwrite
    // prompt.
    QCOMPARE(dialog.file.fileName, QStringLiteral("untitled"));
    QCOMPARE(dialog.file.defaultExt, QStringLiteral("txt"));
    QCOMPARE(dialog.file.filter, QStringLiteral("Text Document (*.txt)|*.txt"));
    QVERIFY(dialog.file.overwritePrompt);
    QCOMPARE(readFile(first), QByteArray("Best wishes,\r\nJo Caf\xe9\r\n"));
    // A successful save writes the chosen name into the field of the panel that opened the editor.
    QCOMPARE(field(kind)->text(), first);
    QVERIFY(!SigForm->RichEdit1->PlainText());

    // The text is still new to the editor: the next Save asks again.
    const QString second = file(QStringLiteral("sig2.txt"));
    Dialogs::script().pushFile(second);
    SigForm->Save1->trigger();
    QCOMPARE(Dialogs::script().records().constLast().kind, Dialogs::Kind::SaveFile);
    QVERIFY(QFile::exists(second));
    QCOMPARE(field(kind)->text(), second);

    // Cancelling the dialog writes nothing and changes nothing.
    Dialogs::script().pushCancel();
    SigForm->Save1->trigger();
    QCOMPARE(field(kind)->text(), second);
    // A name typed without an extension is saved as a text file.
    Dialogs::script().pushFile(file(QStringLiteral("Jo. Regards.")));
    SigForm->Save1->trigger();
    QCOMPARE(field(kind)->text(), file(QStringLiteral("Jo. Regards.txt")));
    QCOMPARE(readFile(field(kind)->text()), QByteArray("Best wishes,\r\nJo Caf\xe9\r\n"));
}

void TestSigForm::richFileShownFormattedAndSavedPlain()
{
    const QString path = file(QStringLiteral("header.rtf"));
    // An RTF body: "Plain " is regular, "Bold" is bold, and \par starts a second line, "Next".
    QVERIFY(writeFile(path, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Plain \\b Bold\\b0\\par Next}"));
    m_form->NewMailList1->trigger();
    m_form->HeaderEDT->setText(path);
    m_form->SpeedButton1->click();
    QCOMPARE(SigForm->editFileName(), path);
    // The RTF \par reads back from Text() as CRLF.
    QCOMPARE(SigForm->RichEdit1->Text(), QStringLiteral("Plain Bold\r\nNext"));
    QTextCursor c(SigForm->RichEdit1->document());
    // charFormat at position 8 reports the character before it, index 7, the 'o' of "Bold", which
    // must be bold.
    c.setPosition(8);
    QVERIFY(c.charFormat().font().bold());

    // Bold made through Change Font shows, but the file is plain text.
    SigForm->RichEdit1->SetSel(0, 5);
    QFont bold(QStringLiteral("Times New Roman"), 14);
    bold.setBold(true);
    // Answers the font dialog that Font2 opens with a bold 14-point font in red.
    Dialogs::script().pushFont({bold, Qt::red});
    SigForm->Font2->trigger();
    QVERIFY(SigForm->RichEdit1->SelFont().bold());
    QCOMPARE(SigForm->RichEdit1->SelColor(), QColor(Qt::red));

    SigForm->Save1->trigger(); // an opened file is saved without a dialog
    // The only recorded dialog is the font dialog, so Save on an opened file showed none.
    QCOMPARE(Dialogs::script().records().size(), 1);
    // Font, colour and bold are dropped, and a CRLF ends the last line.
    QCOMPARE(readFile(path), QByteArray("Plain Bold\r\nNext\r\n"));
    QCOMPARE(m_form->HeaderEDT->text(), path);
}

void TestSigForm::lineEndingsOfAnyKindSavedAsCrLf()
{
    const QString path = file(QStringLiteral("footer.txt"));
    // LF, lone CR and CRLF each end a line. Byte 0xE0 is read as à, and the tags stay literal
    // text, giving four blocks.
    QVERIFY(writeFile(path, "unix\nmac\rdos\r\n\xe0 la carte<b>not html</b>"));
    m_form->GeneralProperties1->trigger();
    m_form->UserFooterEDT->setText(path);
    m_form->SpeedButton5->click();
    QCOMPARE(SigForm->RichEdit1->document()->blockCount(), 4);
    QCOMPARE(SigForm->RichEdit1->Lines()[3], QStringLiteral("\u00e0 la carte<b>not html</b>"));
    SigForm->Save1->trigger();
    // Every line, the last included, is written back with CRLF.
    QCOMPARE(readFile(path), QByteArray("unix\r\nmac\r\ndos\r\n\xe0 la carte<b>not html</b>\r\n"));
}

// Bytes the editor can hold come back from a save as they were read: a vertical tab or a NUL
// is a character of its line.
void TestSigForm::controlBytesSavedAsTheyWere_data()
{
    // Every row ends in CRLF, so count("\r\n") equals the expected number of lines.
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("vertical tab") << QByteArray("one\x0btwo\r\n");
    QTest::newRow("NUL inside a line") << QByteArray("nul\0here\r\n", 10);
    // 1000 NULs then CRLF, then "next" and CRLF: two lines.
    QTest::newRow("a line of NUL") << QByteArray(1000, '\0') + "\r\nnext\r\n";
    // Form feed, escape, 0x1a and 0x7f must not split the line, so this row counts as one line.
    QTest::newRow("other control bytes") << QByteArray("\x01\x1b[0m\x1a\x7f\x0c\r\n");
}

void TestSigForm::controlBytesSavedAsTheyWere()
{
    QFETCH(QByteArray, bytes);
    const QString path = file(QStringLiteral("header.txt"));
    QVERIFY(writeFile(path, bytes));
    m_form->NewMailList1->trigger();
    m_form->HeaderEDT->setText(path);
    m_form->SpeedButton1->click();
    QCOMPARE(SigForm->RichEdit1->Lines().Count(), bytes.count("\r\n"));
    SigForm->Save1->trigger();
    QCOMPARE(readFile(path), bytes);
}

void TestSigForm::missingFileKeepsWindowAsItWas_data()
{
    // Whatever is not a regular file is refused the same way, at once: a FIFO without a
    // writer would otherwise hold the window for ever.
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("folder") << "folder";
    QTest::newRow("larger than any header") << "large";
    QTest::newRow("a line past the editor's") << "longline";
}

void TestSigForm::missingFileKeepsWindowAsItWas()
{
    QFETCH(QString, kind);
    m_form->NewMailList1->trigger();
    // Opens the editor as Footer so a failed Header open can be seen to leave it unchanged.
    m_form->SpeedButton2->click();
    QCOMPARE(SigForm->windowTitle(), QStringLiteral("Edit Footer File"));
    SigForm->RichEdit1->SetText(QStringLiteral("kept"));

    const QString missing = file(QStringLiteral("nowhere.txt"));
    if (kind == QLatin1String("fifo"))
        QVERIFY(makeFifo(missing));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(missing));
    QString error = QStringLiteral("Cannot open file ") + missing;
    if (kind == QLatin1String("large")) {
        QFile sparse(missing);
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        // Makes a file one byte past MaxTextFileBytes by resizing it, without writing any content.
        QVERIFY(sparse.resize(MaxTextFileBytes + 1));
        error += QStringLiteral(". The file is larger than 32 MB.");
    }
    if (kind == QLatin1String("longline")) {
        // A single line of 1,048,576 NUL bytes with no line break, expected to be refused as too
        // long for the editor.
        QVERIFY(writeFile(missing, QByteArray(1 << 20, '\0')));
        error += QStringLiteral(". It has a line longer than %1 characters.").arg(MaxParagraphChars);
    }
    m_form->HeaderEDT->setText(missing);
    // Ok answers the error message box that the failed open shows.
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    m_form->SpeedButton1->click();
    // Exactly one message appears, the error, so no other dialog was shown first.
    QCOMPARE(Dialogs::script().texts(), QStringList{error});
    QCOMPARE(Dialogs::script().records().constLast().icon, Dialogs::Icon::Error);
    QCOMPARE(SigForm->windowTitle(), QStringLiteral("Edit Footer File"));
    QCOMPARE(SigForm->editKind(), QStringLiteral("Footer"));
    QCOMPARE(SigForm->RichEdit1->Text(), QStringLiteral("kept"));

    // With the window closed, a failed open must leave it hidden rather than show it.
    SigForm->close();
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    m_form->SpeedButton1->click();
    QVERIFY(!SigForm->isVisible());
}

void TestSigForm::failedWriteKeepsFileAndField()
{
    // An existing file that cannot be replaced: a folder stands in the way of the new file.
    const QString path = file(QStringLiteral("sig.txt"));
    QVERIFY(writeFile(path, "old\r\n"));
    m_form->NewMailList1->trigger();
    m_form->SignatureEDT->setText(path);
    m_form->SpeedButton3->click();
    SigForm->RichEdit1->SetText(QStringLiteral("new"));
    // Swaps the opened file for a folder of the same name, so the plain save without a dialog has
    // to fail.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    SigForm->Save1->trigger();
    QCOMPARE(Dialogs::script().texts().constLast(), QStringLiteral("Cannot create file ") + path);
    // The folder is untouched and the editor keeps its mode after the error.
    QVERIFY(QFileInfo(path).isDir());
    QVERIFY(!SigForm->RichEdit1->PlainText());

    // A new name that cannot be written leaves the field alone.
    m_form->SignatureEDT->clear();
    // With the field empty, reopening gives an untitled text, so the next Save asks for a name.
    SigForm->close();
    m_form->SpeedButton3->click();
    SigForm->RichEdit1->SetText(QStringLiteral("new"));
    const QString blocked = file(QStringLiteral("blocked.txt"));
    QVERIFY(QDir().mkdir(blocked));
    // A folder's own name would open it; the name the extension makes is taken by it.
    Dialogs::script().pushFile(file(QStringLiteral("blocked")));
    // Yes answers the overwrite prompt for blocked.txt and Ok answers the "Cannot create file"
    // error.
    Dialogs::script().pushAnswer(Dialogs::Result::Yes); // replace it
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    SigForm->Save1->trigger();
    QCOMPARE(Dialogs::script().texts().constLast(), QStringLiteral("Cannot create file ") + blocked);
    QVERIFY(m_form->SignatureEDT->text().isEmpty());
}

void TestSigForm::newNameIgnoredOnceItsPanelClosed()
{
    m_form->NewMailList1->trigger();
    m_form->SpeedButton1->click();
    // Cancel closes the panel while the editor stays open with a new, untitled text.
    m_form->CancelBtn->click();
    SigForm->RichEdit1->SetText(QStringLiteral("header"));
    const QString path = file(QStringLiteral("header.txt"));
    Dialogs::script().pushFile(path);
    SigForm->Save1->trigger();
    // The save still writes the file but leaves the closed panel's field empty.
    QCOMPARE(readFile(path), QByteArray("header\r\n"));
    QVERIFY(m_form->HeaderEDT->text().isEmpty());
    // The next new list starts empty.
    m_form->NewMailList1->trigger();
    QVERIFY(m_form->HeaderEDT->text().isEmpty());
}

void TestSigForm::closeEmptiesEditor()
{
    const QString path = file(QStringLiteral("sig.txt"));
    QVERIFY(writeFile(path, "signature\r\n"));
    m_form->GeneralProperties1->trigger();
    m_form->UserSigEDT->setText(path);
    m_form->SpeedButton6->click();
    QCOMPARE(SigForm->RichEdit1->Lines()[0], QStringLiteral("signature"));
    // Close1 hides the window and forgets the file name and the text.
    SigForm->Close1->trigger();
    QVERIFY(!SigForm->isVisible());
    QVERIFY(SigForm->editFileName().isEmpty());
    m_form->SpeedButton4->click();
    QVERIFY(SigForm->isVisible());
    // The next opener shows an empty editor under that kind's own title.
    QCOMPARE(SigForm->RichEdit1->TextLength(), 0);
    QCOMPARE(SigForm->windowTitle(), QStringLiteral("Edit Header File"));
}

void TestSigForm::editCommandsAndCtrlDel()
{
    m_form->NewMailList1->trigger();
    m_form->SpeedButton1->click();
    // Waits until the window is active so the key clicks reach the editor.
    QVERIFY(QTest::qWaitForWindowActive(SigForm));
    TRichEdit *editor = SigForm->RichEdit1;
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());
    QTest::keyClicks(editor, QStringLiteral("one two"));
    SigForm->SelectAll2->trigger();
    // "one two" is 7 characters, all selected.
    QCOMPARE(editor->SelLength(), 7);
    SigForm->Copy2->trigger();
    // Copy then Cut leaves "one two" on the clipboard and an empty editor.
    SigForm->Cut2->trigger();
    QCOMPARE(editor->TextLength(), 0);
    SigForm->Paste2->trigger();
    SigForm->Paste2->trigger();
    QCOMPARE(editor->Text(), QStringLiteral("one twoone two"));
    // Undo reverts only the second paste, leaving the first.
    SigForm->Undo2->trigger();
    QCOMPARE(editor->Text(), QStringLiteral("one two"));

    // Ctrl+Del is the menu's Clear, not the editor's delete-word.
    editor->SetSelStart(0);
    QTest::keyClick(editor, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(editor->TextLength(), 0);
}

void TestSigForm::sizeLimits()
{
    // Resizes past either bound are clamped, so 1000×1000 becomes 600×400 and 10×10 becomes
    // 300×200.
    QCOMPARE(SigForm->minimumSize(), QSize(300, 200));
    QCOMPARE(SigForm->maximumSize(), QSize(600, 400));
    SigForm->resize(1000, 1000);
    QCOMPARE(SigForm->size(), QSize(600, 400));
    SigForm->resize(10, 10);
    QCOMPARE(SigForm->size(), QSize(300, 200));
}

// A long text is saved while the window goes on; meanwhile the editor's commands wait: Save
// and Clear are refused, no other text opens, and a close is carried out once the file is
// written.
void TestSigForm::longSaveKeepsWindowGoing()
{
    m_form->NewMailList1->trigger();
    m_form->SpeedButton1->click();
    QString text;
    // 100,000 lines make the save long enough for the event loop to turn during it.
    for (int i = 0; i < 100000; ++i)
        text += QStringLiteral("header line %1 \u00e9\r\n").arg(i);
    SigForm->RichEdit1->SetText(text);
    const QString path = file(QStringLiteral("header.txt"));
    Dialogs::script().pushFile(path);
    // Counted after the push; exactly one more record afterwards means the timer's actions showed
    // no dialog.
    const qsizetype dialogsBefore = Dialogs::script().records().size();

    int ticks = 0;
    QTimer timer;
    // On each tick the editor is asked to save, clear, open the signature text and close, all
    // while the first save is still running.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        SigForm->Save1->trigger();
        SigForm->Clear1->trigger();
        m_form->SpeedButton3->click();
        SigForm->close();
    });
    // A zero-interval timer fires on every turn of the event loop, so it can only tick while
    // Save1->trigger() keeps the loop running.
    timer.start(0);
    SigForm->Save1->trigger();
    timer.stop();
    QVERIFY(ticks > 0);
    QCOMPARE(Dialogs::script().records().size(), dialogsBefore + 1);
    // Every character is Latin-1 and the lines already end in CRLF, so the file must equal
    // text.toLatin1() byte for byte.
    QVERIFY(readFile(path) == text.toLatin1());
    QCOMPARE(SigForm->editKind(), QStringLiteral("Header"));
    QCOMPARE(SigForm->windowTitle(), QStringLiteral("Edit Header File"));
    QCOMPARE(m_form->HeaderEDT->text(), path);
    // Right after the save returns, the window is still Header and visible. The deferred close
    // runs later, and QTRY waits for it.
    QVERIFY(SigForm->isVisible());
    QTRY_VERIFY(!SigForm->isVisible());
    // The close that ran after the save also emptied the editor.
    QCOMPARE(SigForm->RichEdit1->TextLength(), 0);

    // The window works as before.
    m_form->SpeedButton3->click();
    QCOMPARE(SigForm->windowTitle(), QStringLiteral("Edit Signature File"));
}

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSigForm)
#include "tst_sigform.moc"
