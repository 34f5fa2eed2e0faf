#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "platform/wait.h"

// The input filter that the widgets part installs for every wait.
class TstWaitInput : public QObject {
    Q_OBJECT
private slots:
    void swallowsInputButRunsTimers();
};

void TstWaitInput::swallowsInputButRunsTimers()
{
    QLineEdit edit;
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    edit.setFocus();
    TWait wait;
    bool timerRan = false;
    QTimer::singleShot(0, &wait, [&] {
        timerRan = true;
        QTest::keyClick(&edit, Qt::Key_A);
        QTest::mouseDClick(&edit, Qt::LeftButton);
        QTest::mousePress(&edit, Qt::RightButton);
        wait.Stop();
    });
    QVERIFY(wait.Run(5));
    QVERIFY(timerRan);
    QCOMPARE(edit.text(), QString());
    // After the wait the same input arrives.
    QTest::keyClick(&edit, Qt::Key_A);
    QCOMPARE(edit.text(), QStringLiteral("a"));
}

QTEST_MAIN(TstWaitInput)
#include "tst_waitinput.moc"
