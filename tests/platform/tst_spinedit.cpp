/*
 * Tests TSpinEdit, a spin box whose value is clamped to its bounds while its text field keeps any
 * typed number until the field loses focus. Meanwhile currentValue reports the typed number, or
 * the minimum when the text is no int, and the changed signal follows it. A focus-out writes the
 * clamped value back to the field.
 */
#include <QLineEdit>
#include <QtTest>

#include "platform/spinedit.h"

class TestSpinEdit : public QObject
{
    Q_OBJECT
private slots:
    void spinEditChangesAndClamps();
    void spinEditTakesAnyTypedNumber_data();
    void spinEditTakesAnyTypedNumber();
};

void TestSpinEdit::spinEditChangesAndClamps()
{
    TSpinEdit spin;
    spin.setMinValue(1);
    spin.setMaxValue(100);
    int changes = 0;
    connect(&spin, &TSpinEdit::changed, this, [&] { ++changes; });
    spin.setCurrentValue(5); // code changes fire OnChange too
    QCOMPARE(changes, 1);
    QCOMPARE(spin.currentValue(), 5);
    spin.setCurrentValue(250);
    QCOMPARE(spin.currentValue(), 100);
    spin.setCurrentValue(0);
    QCOMPARE(spin.currentValue(), 1);
    // At least three changes, since 100 and 1 each differ from the value before.
    QVERIFY(changes >= 3);
    // A text that is no number counts as the minimum.
    spin.setCurrentValue(42);
    spin.findChild<QLineEdit *>()->clear();
    QCOMPARE(spin.currentValue(), 1);
}

void TestSpinEdit::spinEditTakesAnyTypedNumber_data()
{
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");  // while the field has the focus
    QTest::addColumn<QString>("left");   // once it has lost it
    // Typed text stays as typed while the field has focus; the field only drops letters.
    QTest::newRow("third digit over the bound") << 100 << "101" << "101" << "100";
    QTest::newRow("250 minutes") << 100 << "250" << "250" << "100";
    QTest::newRow("in bounds") << 100 << "42" << "42" << "42";
    QTest::newRow("below the minimum") << 100 << "0" << "0" << "1";
    QTest::newRow("negative") << 100 << "-5" << "-5" << "1";
    QTest::newRow("letters refused") << 100 << "1a2" << "12" << "12";
    QTest::newRow("time-out over its bound") << 10000 << "20000" << "20000" << "10000";
    // Eleven digits overflow int, so toInt fails and the minimum 1 applies.
    QTest::newRow("beyond any int counts as the minimum") << 100 << "99999999999" << "99999999999"
                                                          << "1";
}

void TestSpinEdit::spinEditTakesAnyTypedNumber()
{
    QFETCH(int, maximum);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, left);
    TSpinEdit spin;
    spin.setMinValue(1);
    spin.setMaxValue(maximum);
    spin.setCurrentValue(5);
    int lastSeen = 0;
    connect(&spin, &TSpinEdit::changed, this, [&] { lastSeen = spin.currentValue(); });
    QLineEdit *edit = spin.findChild<QLineEdit *>();
    edit->selectAll();
    QTest::keyClicks(&spin, typed);
    QCOMPARE(edit->text(), shown);
    bool isNumber = false;
    const int number = shown.toInt(&isNumber);
    // While focused the value is unclamped, e.g. 250 against a maximum of 100.
    QCOMPARE(spin.currentValue(), isNumber ? number : 1);
    QCOMPARE(lastSeen, spin.currentValue()); // OnChange saw the number as typed

    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&spin, &out);
    QCOMPARE(edit->text(), left);
    QCOMPARE(spin.currentValue(), left.toInt());
    QCOMPARE(spin.value(), left.toInt());
    QCOMPARE(lastSeen, left.toInt());

    // The arrows and Enter start from the number as typed.
    edit->selectAll();
    QTest::keyClicks(&spin, QStringLiteral("300"));
    QTest::keyClick(&spin, Qt::Key_Down);
    // Down steps from the typed 300 after clamping: 99 for a maximum of 100, 299 for 10000.
    QCOMPARE(spin.currentValue(), qMin(300, maximum) - 1);
    edit->selectAll();
    QTest::keyClicks(&spin, QStringLiteral("30000"));
    QTest::keyClick(&spin, Qt::Key_Return);
    // Return commits 30000, which clamps to the maximum.
    QCOMPARE(spin.currentValue(), maximum);
}

QTEST_MAIN(TestSpinEdit)
#include "tst_spinedit.moc"
