/*
 * Tests TSuperTimer: it starts disabled with a 1000 ms interval and emits timer on the application
 * thread. It never re-enters a handler that runs a nested event loop, and it lets a handler stop
 * or delete the timer from inside the signal.
 */
#include <QThread>
#include <QtTest>

#include "platform/supertimer.h"

class TestSuperTimer : public QObject
{
    Q_OBJECT
private slots:
    void ticksOnTheUiThread();
    void oneTickAtATime();
    void stopsAndRestarts();
};

void TestSuperTimer::ticksOnTheUiThread()
{
    TSuperTimer t;
    QCOMPARE(t.interval(), 1000);
    QVERIFY(!t.enabled());
    t.setInterval(1);
    int ticks = 0;
    connect(&t, &TSuperTimer::timer, this, [&] {
        QCOMPARE(QThread::currentThread(), qApp->thread());
        ++ticks;
    });
    t.setEnabled(true);
    // A 1 ms interval reaches five ticks well inside the timeout.
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 5, 5000);
}

void TestSuperTimer::oneTickAtATime()
{
    // A handler that runs a nested event loop (as a network wait does) is never re-entered.
    TSuperTimer t;
    t.setInterval(1);
    int depth = 0;
    int maxDepth = 0;
    int ticks = 0;
    connect(&t, &TSuperTimer::timer, this, [&] {
        ++depth;
        maxDepth = qMax(maxDepth, depth);
        ++ticks;
        if (ticks == 1) {
            QEventLoop loop;
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
            loop.exec();
        }
        --depth;
    });
    t.setEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 5000);
    // The nested 50 ms loop spans many intervals, yet no tick starts inside the first one.
    QCOMPARE(maxDepth, 1);
}

void TestSuperTimer::stopsAndRestarts()
{
    auto *t = new TSuperTimer;
    t->setInterval(1);
    int ticks = 0;
    connect(t, &TSuperTimer::timer, this, [&] {
        ++ticks;
        t->setEnabled(false); // a handler stops its own timer
    });
    t->setEnabled(true);
    QTRY_COMPARE_WITH_TIMEOUT(ticks, 1, 5000);
    // Extra event processing must not deliver a tick that was already queued.
    QCoreApplication::processEvents();
    QCOMPARE(ticks, 1);
    QVERIFY(!t->enabled());
    // A handler may delete its timer.
    disconnect(t, nullptr, this, nullptr);
    connect(t, &TSuperTimer::timer, this, [&] {
        ++ticks;
        delete t;
        t = nullptr;
    });
    t->setEnabled(true);
    // The handler nulls t itself, so the wait ends once the deleting tick has run.
    QTRY_VERIFY_WITH_TIMEOUT(!t, 5000);
    QCOMPARE(ticks, 2);
}

QTEST_MAIN(TestSuperTimer)
#include "tst_supertimer.moc"
