/*
 * Tests OperationGate, which tracks running work through nested Scope objects and reports through
 * three callbacks: refuse, finished and close. While any Scope is alive the gate is busy, and
 * admit() returns false and calls refuse. When the last Scope ends, finished runs at once. A close
 * asked for with keepClose() during work is kept and run later from the event loop, after that
 * work's caller has returned. Journal records the callbacks by name, so each test can compare the
 * exact sequence. processEvents and QTRY_COMPARE give the deferred close its chance to run.
 */
#include <memory>
#include <optional>

#include <QObject>
#include <QSignalSpy>
#include <QStringList>
#include <QtTest>

#include "platform/operationgate.h"

// Records what the gate does, in order.
struct Journal
{
    QStringList events;
    // The three lambdas are in the order refuse, finished, close, matching the brace-initialised
    // Actions. They capture this, and each test declares the Journal before the gate, so the
    // Journal is destroyed after the gate.
    OperationGate::Actions actions()
    {
        return {[this] { events << QStringLiteral("refuse"); },
                [this] { events << QStringLiteral("finished"); },
                [this] { events << QStringLiteral("close"); }};
    }
};

class TestOperationGate : public QObject
{
    Q_OBJECT
private slots:
    void admitsWhenIdleAndRefusesWhileBusy();
    void nestedWorkKeepsTheGateBusy();
    void closeWhenIdleIsNotKept();
    void keptCloseRunsFromTheEventLoopAfterTheWork();
    void finishedSeesAnIdleGateAndMayStartNewWork();
    void keptCloseIsDroppedWithItsContext();
};

void TestOperationGate::admitsWhenIdleAndRefusesWhileBusy()
{
    QObject context;
    Journal journal;
    OperationGate gate(&context, journal.actions());
    QVERIFY(!gate.busy());
    // An idle gate admits without calling any callback.
    QVERIFY(gate.admit());
    QVERIFY(journal.events.isEmpty());
    {
        OperationGate::Scope work(gate);
        QVERIFY(gate.busy());
        // Each refused admit() calls refuse once, so two refusals leave two entries.
        QVERIFY(!gate.admit());
        QVERIFY(!gate.admit());
        QCOMPARE(journal.events, QStringList({"refuse", "refuse"}));
    }
    QVERIFY(!gate.busy());
    QVERIFY(gate.admit());
    // Ending the only Scope calls finished exactly once, and the gate admits again.
    QCOMPARE(journal.events, QStringList({"refuse", "refuse", "finished"}));

    // A gate without actions refuses silently.
    OperationGate bare(&context, {});
    // With empty Actions the gate still refuses while busy; there is simply no callback to record
    // it.
    OperationGate::Scope work(bare);
    QVERIFY(!bare.admit());
}

void TestOperationGate::nestedWorkKeepsTheGateBusy()
{
    QObject context;
    Journal journal;
    OperationGate gate(&context, journal.actions());
    // The outer Scope is held in a unique_ptr so the test can end it at a chosen point with
    // reset(), after the inner Scope has already ended.
    auto outer = std::make_unique<OperationGate::Scope>(gate);
    QVERIFY(gate.keepClose());
    {
        // Ending this nested Scope must not make the gate idle or call finished while the outer
        // one lives.
        OperationGate::Scope inner(gate);
    }
    QVERIFY(gate.busy());
    QVERIFY(gate.closeKept());
    QVERIFY(journal.events.isEmpty());
    // Running the event loop here shows the kept close is not delivered while work remains.
    QCoreApplication::processEvents();
    QVERIFY(journal.events.isEmpty());
    outer.reset();
    QVERIFY(!gate.busy());
    // finished runs synchronously inside reset(); close has not run yet.
    QCOMPARE(journal.events, QStringList({"finished"}));
    // QTRY_COMPARE spins the event loop until the deferred close arrives, after finished.
    QTRY_COMPARE(journal.events, QStringList({"finished", "close"}));
    QVERIFY(!gate.closeKept());
}

void TestOperationGate::closeWhenIdleIsNotKept()
{
    QObject context;
    Journal journal;
    OperationGate gate(&context, journal.actions());
    // When idle, keepClose() returns false and nothing is kept, so ending later work produces only
    // finished.
    QVERIFY(!gate.keepClose());
    QVERIFY(!gate.closeKept());
    {
        OperationGate::Scope work(gate);
    }
    QCoreApplication::processEvents();
    QCOMPARE(journal.events, QStringList({"finished"}));
}

void TestOperationGate::keptCloseRunsFromTheEventLoopAfterTheWork()
{
    QObject context;
    Journal journal;
    OperationGate gate(&context, journal.actions());
    {
        OperationGate::Scope work(gate);
        QVERIFY(gate.keepClose());
        QVERIFY(gate.keepClose()); // asked twice, carried out once
        QVERIFY(gate.closeKept());
    }
    // Not from inside the scope's end: the work's caller finishes first.
    QCOMPARE(journal.events, QStringList({"finished"}));
    QTRY_COMPARE(journal.events, QStringList({"finished", "close"}));
    QCoreApplication::processEvents();
    // A second pass of the event loop confirms the close was posted only once despite two
    // keepClose() calls.
    QCOMPARE(journal.events.count(QStringLiteral("close")), 1);

    // The kept close is spent: the next work ends without one.
    {
        OperationGate::Scope work(gate);
    }
    QCoreApplication::processEvents();
    QCOMPARE(journal.events, QStringList({"finished", "close", "finished"}));
}

void TestOperationGate::finishedSeesAnIdleGateAndMayStartNewWork()
{
    QObject context;
    QStringList events;
    // An optional lets the finished callback start a Scope that outlives the callback, and lets
    // the test end it later with reset().
    std::optional<OperationGate::Scope> restarted;
    // The callback needs the gate's address, which exists only after construction, so the pointer
    // is captured by reference and set just below.
    OperationGate *self = nullptr;
    OperationGate gate(&context,
                       {{},
                        [&] {
                            // busy() reads false inside finished, so the gate is already idle when
                            // finished is called.
                            events << (self->busy() ? "finished busy" : "finished idle");
                            // The size check restarts work only on the first finished, so the
                            // second finished does not start another Scope.
                            if (!restarted && events.size() == 1)
                                restarted.emplace(*self);
                        },
                        [&] { events << QStringLiteral("close"); }});
    self = &gate;
    {
        OperationGate::Scope work(gate);
        QVERIFY(gate.keepClose());
    }
    // The new work holds the close back until it has ended too.
    QCoreApplication::processEvents();
    QCOMPARE(events, QStringList({"finished idle"}));
    // The Scope started inside finished keeps the gate busy, and the close stays kept rather than
    // spent.
    QVERIFY(gate.busy());
    QVERIFY(gate.closeKept());
    restarted.reset();
    // Ending the restarted work gives a second finished, and only then the close.
    QTRY_COMPARE(events, QStringList({"finished idle", "finished idle", "close"}));
}

void TestOperationGate::keptCloseIsDroppedWithItsContext()
{
    Journal journal;
    auto context = std::make_unique<QObject>();
    OperationGate gate(context.get(), journal.actions());
    {
        OperationGate::Scope work(gate);
        QVERIFY(gate.keepClose());
    }
    // The context is destroyed before the event loop runs, and the test expects the kept close
    // never to arrive.
    context.reset();
    QCoreApplication::processEvents();
    QCOMPARE(journal.events, QStringList({"finished"}));
}

QTEST_GUILESS_MAIN(TestOperationGate)
#include "tst_operationgate.moc"
