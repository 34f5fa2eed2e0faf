#include <memory>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "platform/wait.h"

class TstWait : public QObject {
    Q_OBJECT
private slots:
    void countsDownAndTimesOut();
    void zeroLimitCountsAsFifteen();
    void stopEndsAtOnce();
    void nestedWaitsEndLastInFirstOut();
    void timeoutGoesToLastReceiver();
    void waitsSharingADeadlineEndAtIt();
};

void TstWait::countsDownAndTimesOut()
{
    TWait wait;
    wait.setInterval(20);
    QStringList captions;
    connect(&wait, &TWait::captionChanged, this, [&](const QString &c) { captions << c; });
    int timeouts = 0;
    QObject receiver;
    wait.setOnTimeout(&receiver, [&] { ++timeouts; });
    QVERIFY(!wait.Run(3));
    QCOMPARE(captions, (QStringList{"3", "2", "1", "0"}));
    QCOMPARE(timeouts, 1);
    QVERIFY(!wait.isRunning());
}

void TstWait::zeroLimitCountsAsFifteen()
{
    TWait wait;
    QString seen;
    QTimer::singleShot(0, &wait, [&] {
        seen = wait.Caption();
        wait.Stop();
    });
    QVERIFY(wait.Run(0));
    QCOMPARE(seen, QStringLiteral("15"));
}

void TstWait::stopEndsAtOnce()
{
    TWait wait; // a one-second tick: the stop must not wait for it
    int timeouts = 0;
    QObject receiver;
    wait.setOnTimeout(&receiver, [&] { ++timeouts; });
    QTimer::singleShot(10, &wait, [&] { wait.Stop(); });
    QElapsedTimer clock;
    clock.start();
    QVERIFY(wait.Run(5));
    QVERIFY(clock.elapsed() < 900);
    QCOMPARE(timeouts, 0);
    // A stop request with no wait running is harmless.
    wait.Stop();
}

void TstWait::nestedWaitsEndLastInFirstOut()
{
    TWait wait;
    wait.setInterval(20);
    QStringList order;
    bool innerResult = true;
    QTimer::singleShot(0, &wait, [&] {
        quint64 ticket = 0;
        // The outer wait runs out of time (2 ticks) while this one runs; it ends afterwards.
        QTimer::singleShot(120, &wait, [&] { wait.Stop(ticket); });
        innerResult = wait.Run(10, &ticket);
        order << QStringLiteral("inner");
        QCOMPARE(wait.depth(), 1);
    });
    const bool outerResult = wait.Run(2);
    order << QStringLiteral("outer");
    QCOMPARE(order, (QStringList{"inner", "outer"}));
    QVERIFY(innerResult);
    QVERIFY(!outerResult);
    QCOMPARE(wait.depth(), 0);
}

void TstWait::timeoutGoesToLastReceiver()
{
    TWait wait;
    wait.setInterval(10);
    int first = 0;
    int second = 0;
    QObject a;
    auto b = std::make_unique<QObject>();
    wait.setOnTimeout(&a, [&] { ++first; });
    wait.setOnTimeout(b.get(), [&] { ++second; });
    QVERIFY(!wait.Run(1));
    QCOMPARE(first, 0);
    QCOMPARE(second, 1);
    // A receiver that is gone hears nothing.
    b.reset();
    QVERIFY(!wait.Run(1));
    QCOMPARE(second, 1);
    // Clearing by someone else's receiver leaves the handler.
    wait.setOnTimeout(&a, [&] { ++first; });
    wait.clearOnTimeout(this);
    QVERIFY(!wait.Run(1));
    QCOMPARE(first, 1);
}

// Several waits of one countdown (the lines of one reply): each runs for the rest of it, the
// caption goes on counting, and the time runs out once, at the shared deadline.
void TstWait::waitsSharingADeadlineEndAtIt()
{
    TWait wait;
    wait.setInterval(100);
    QStringList captions;
    connect(&wait, &TWait::captionChanged, this, [&](const QString &c) { captions << c; });
    int timeouts = 0;
    QObject receiver;
    wait.setOnTimeout(&receiver, [&] { ++timeouts; });
    QElapsedTimer clock;
    clock.start();
    const QDeadlineTimer until = wait.deadline(3);
    QTimer::singleShot(150, &wait, [&] { wait.Stop(); });
    QVERIFY(wait.RunUntil(until));
    QCOMPARE(timeouts, 0);
    QVERIFY(!wait.RunUntil(until));
    QVERIFY2(clock.elapsed() >= 280, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(captions, (QStringList{"3", "2", "1", "0"}));
    QCOMPARE(timeouts, 1);

    // A countdown already over runs out at once.
    captions.clear();
    clock.restart();
    QVERIFY(!wait.RunUntil(until));
    QVERIFY(clock.elapsed() < 900);
    QCOMPARE(timeouts, 2);
    QVERIFY(!wait.isRunning());
}

QTEST_MAIN(TstWait)
#include "tst_wait.moc"
