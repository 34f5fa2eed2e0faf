/*
 * Tests TMemo's length limit. storedLength counts each line break as two characters and a
 * character outside the BMP as one. Typing, Enter and pastes are refused or cut so the stored
 * length stays within setMaxLength. Text set from code is not limited, and deleting is always
 * possible. fitting cuts a text to at most a given stored length. Each row sets the limit, sets
 * the start text, places the cursor or selection, types, pastes and compares.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QTextCursor>
#include <QtTest>

#include "platform/memo.h"

class TestMemo : public QObject
{
    Q_OBJECT
private slots:
    void limitsTypingAndPasting_data();
    void limitsTypingAndPasting();
    void storedLengthCountsBreaksTwice_data();
    void storedLengthCountsBreaksTwice();
    void textFromCodeIsNotLimited();
};

void TestMemo::limitsTypingAndPasting_data()
{
    QTest::addColumn<QString>("start");    // set from code, cursor at its end
    QTest::addColumn<int>("selectFrom");   // -1: no selection
    QTest::addColumn<QString>("typed");    // typed key by key; "\n" is Enter
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("expected"); // with a limit of 10
    QTest::newRow("typing stops at the limit") << "" << -1 << "abcdefghijkl" << "" << "abcdefghij";
    // 8 characters plus a break counted as 2 makes 10, which still fits.
    QTest::newRow("Enter takes two") << "abcdefgh" << -1 << "\n" << "" << "abcdefgh\n";
    // 9 plus 2 would be 11, so Enter is dropped entirely rather than half stored.
    QTest::newRow("no half a line break") << "abcdefghi" << -1 << "\n" << "" << "abcdefghi";
    QTest::newRow("paste is cut") << "abc" << -1 << "" << "defghijklmn" << "abcdefghij";
    QTest::newRow("pasted CR LF is one break")
        << "" << -1 << "" << "ab\r\ncd\r\nefgh" << "ab\ncd\nef";
    QTest::newRow("pasted break that does not fit") << "abcdefghi" << -1 << "" << "\r\nxyz"
                                                    << "abcdefghi";
    QTest::newRow("lone CR and LF are breaks") << "" << -1 << "" << "a\rb\nc" << "a\nb\nc";
    QTest::newRow("a full memo takes nothing") << "abcdefghij" << -1 << "x" << "y"
                                               << "abcdefghij";
    QTest::newRow("typing over a selection") << "abcdefghij" << 0 << "xyz" << "" << "xyz";
    QTest::newRow("pasting over a selection") << "abcdefghij" << 7 << "" << "12345"
                                              << "abcdefg123";
}

void TestMemo::limitsTypingAndPasting()
{
    QFETCH(QString, start);
    QFETCH(int, selectFrom);
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QString, expected);
    TMemo memo;
    memo.setMaxLength(10);
    memo.setPlainText(start);
    QTextCursor cursor = memo.textCursor();
    cursor.movePosition(QTextCursor::End);
    if (selectFrom >= 0)
        cursor.setPosition(selectFrom, QTextCursor::KeepAnchor);
    memo.setTextCursor(cursor);
    for (const QChar c : typed) {
        if (c == QLatin1Char('\n'))
            QTest::keyClick(&memo, Qt::Key_Return);
        else
            QTest::keyClicks(&memo, QString(c));
    }
    if (!pasted.isEmpty()) {
        QGuiApplication::clipboard()->setText(pasted);
        memo.paste();
    }
    QCOMPARE(memo.toPlainText(), expected);
    QVERIFY(TMemo::storedLength(memo.toPlainText()) <= 10);
}

void TestMemo::storedLengthCountsBreaksTwice_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("plain") << "abc" << 3;
    QTest::newRow("LF") << "a\nb" << 4;
    QTest::newRow("CR LF") << "a\r\nb" << 4;
    QTest::newRow("lone CR") << "a\rb" << 4;
    // A paragraph separator counts as a break, 2.
    QTest::newRow("paragraph separator") << QString::fromUtf16(u"a\u2029b") << 4;
    // The emoji is two UTF-16 units but counts as one: 1 + 1 + 1 = 3.
    QTest::newRow("outside the BMP is one byte") << QString::fromUtf16(u"a\U0001F600b") << 3;
}

void TestMemo::storedLengthCountsBreaksTwice()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    QCOMPARE(TMemo::storedLength(text), qsizetype(length));
    // A text fits its own stored length unchanged, and one less forces fitting to shorten it.
    QCOMPARE(TMemo::fitting(text, length), text);
    if (length > 0)
        QVERIFY(TMemo::storedLength(TMemo::fitting(text, length - 1)) < length);
}

void TestMemo::textFromCodeIsNotLimited()
{
    TMemo memo;
    memo.setMaxLength(3);
    // Text set from code keeps all 6 characters despite the limit of 3.
    memo.setPlainText(QStringLiteral("abcdef"));
    QCOMPARE(memo.toPlainText(), QStringLiteral("abcdef"));
    // Deleting is always possible.
    memo.moveCursor(QTextCursor::End);
    QTest::keyClick(&memo, Qt::Key_Backspace);
    QCOMPARE(memo.toPlainText(), QStringLiteral("abcde"));
    // At 5 characters the memo is still over its limit, so the typed x is refused.
    QTest::keyClicks(&memo, QStringLiteral("x"));
    QCOMPARE(memo.toPlainText(), QStringLiteral("abcde"));
}

QTEST_MAIN(TestMemo)
#include "tst_memo.moc"
