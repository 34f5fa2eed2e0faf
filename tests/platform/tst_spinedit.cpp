#include <QLineEdit>
#include <QtTest>

#include "spinedit.h"

class TestSpinEdit : public QObject
{
    Q_OBJECT
private slots:
    void spinEditChangesAndClamps();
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
    QVERIFY(changes >= 3);
    // A text that is no number counts as the minimum.
    spin.setCurrentValue(42);
    spin.findChild<QLineEdit *>()->clear();
    QCOMPARE(spin.currentValue(), 1);
}

QTEST_MAIN(TestSpinEdit)
#include "tst_spinedit.moc"
