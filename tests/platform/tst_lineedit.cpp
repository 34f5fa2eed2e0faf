/*
 * Tests that TSingleLineEdit keeps only the text before the first CR, LF or CR LF, whether the
 * text comes from the constructor, setText, insert or a paste. Every textChanged value it emits is
 * checked too, and typing still works after the cut. passwordShowsStars checks that
 * installPasswordStar sets a PasswordStarStyle and that a password field shows one star per
 * character.
 */
#include <QClipboard>
#include <QtTest>

#include "platform/lineedit.h"

class TestLineEdit : public QObject
{
    Q_OBJECT
private slots:
    void cutsAtFirstLineBreak_data();
    void cutsAtFirstLineBreak();
    void passwordShowsStars();
};

void TestLineEdit::cutsAtFirstLineBreak_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("after");
    QTest::newRow("setText LF") << "set" << "" << "news@example.com\nBcc: x" << "news@example.com";
    QTest::newRow("setText CR LF") << "set" << "" << "pop.host\r\nUSER x" << "pop.host";
    QTest::newRow("setText CR") << "set" << "" << "a\rb" << "a";
    QTest::newRow("setText plain") << "set" << "" << "plain text" << "plain text";
    // A break at the very start leaves an empty text, replacing the old one.
    QTest::newRow("setText break first") << "set" << "old" << "\nrest" << "";
    QTest::newRow("insert") << "insert" << "Hello " << "World\nmore" << "Hello World";
    QTest::newRow("paste") << "paste" << "Re: " << "Subject line\r\nsecond" << "Re: Subject line";
}

void TestLineEdit::cutsAtFirstLineBreak()
{
    QFETCH(QString, how);
    QFETCH(QString, before);
    QFETCH(QString, inserted);
    QFETCH(QString, after);
    TSingleLineEdit edit(before);
    // The constructor cuts the same way as cutAtLineBreak.
    QCOMPARE(edit.text(), cutAtLineBreak(before));
    // Cursor at the end, so insert and paste append after the existing text.
    edit.setCursorPosition(edit.text().size());
    QStringList changes;
    connect(&edit, &QLineEdit::textChanged, this, [&](const QString &t) { changes << t; });
    if (how == "set") {
        edit.setText(inserted);
    } else if (how == "insert") {
        edit.insert(inserted);
    } else {
        QGuiApplication::clipboard()->setText(inserted);
        QCOMPARE(QGuiApplication::clipboard()->text(), inserted);
        edit.paste();
    }
    QCOMPARE(edit.text(), after);
    // No emitted value ever held a break, not even for a moment before the cut.
    for (const QString &t : changes)
        QVERIFY2(!t.contains('\n') && !t.contains('\r'), qPrintable(t));
    // A change of the visible text must have been signalled at least once.
    if (before != after)
        QVERIFY(!changes.isEmpty());
    // Typing goes on normally after the cut.
    edit.end(false);
    QTest::keyClicks(&edit, "!");
    QCOMPARE(edit.text(), after + "!");
}

void TestLineEdit::passwordShowsStars()
{
    installPasswordStar(*qApp);
    installPasswordStar(*qApp); // a second install keeps the one style
    QVERIFY(qobject_cast<PasswordStarStyle *>(qApp->style()));
    TSingleLineEdit edit;
    edit.setEchoMode(QLineEdit::Password);
    edit.setText("secret");
    // "secret" has six characters, so six stars are shown.
    QCOMPARE(edit.displayText(), QString("******"));
}

QTEST_MAIN(TestLineEdit)
#include "tst_lineedit.moc"
