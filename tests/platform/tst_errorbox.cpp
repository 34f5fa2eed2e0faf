/*
 * Tests that an exception escaping a Qt event handler is caught and shown as an error box, and
 * that guarded and runGuarded keep exceptions from reaching their callers. Dialogs::ScriptScope
 * puts scripted answers in place of real dialogs. Each pushAnswer queues one reply for one box.
 * records and texts list what each box showed. unansweredCount of zero means every queued answer
 * was taken by a box. main builds a TApplication, so handlers run under the programs' own
 * application class.
 */
#include <stdexcept>

#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "platform/dialogs.h"
#include "platform/errorbox.h"

class TestErrorBox : public QObject
{
    Q_OBJECT
private slots:
    void escapingExceptionShowsErrorBox();
    void guardedHandlerStopsTheException();
};

void TestErrorBox::escapingExceptionShowsErrorBox()
{
    // The caption of the box is checked against this name at r[0].caption.
    QCoreApplication::setApplicationName("Quillpost 1.3.1");
    Dialogs::ScriptScope scope;
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    // Two answers: one for the box from the click and one for the box from the timer.
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);

    // From a click handler and from a timer handler: the program goes on after the box.
    QPushButton button("Go");
    connect(&button, &QPushButton::clicked, this,
            [] { throw std::runtime_error("Cannot open file \"x.qpl\"."); });
    QTest::mouseClick(&button, Qt::LeftButton);
    bool ticked = false;
    QTimer::singleShot(0, this, [&] {
        ticked = true;
        // An exception that is not a std::exception, so the box falls back to the generic text
        // checked at r[1].
        throw 42;
    });
    QTRY_VERIFY_WITH_TIMEOUT(ticked, 5000);
    // The click runs at once and the timer only on a later event, so the click's box comes first
    // in records.
    QTRY_COMPARE_WITH_TIMEOUT(Dialogs::script().records().size(), 2, 5000);

    const QList<Dialogs::Record> &r = Dialogs::script().records();
    QCOMPARE(r[0].text, QString("Cannot open file \"x.qpl\"."));
    QCOMPARE(r[0].icon, Dialogs::Icon::Error);
    QCOMPARE(r[0].buttons, Dialogs::Buttons::Ok);
    QCOMPARE(r[0].caption, QString("Quillpost 1.3.1"));
    QCOMPARE(r[1].text, QString("Unknown exception."));
    QCOMPARE(Dialogs::script().unansweredCount(), 0);
}

void TestErrorBox::guardedHandlerStopsTheException()
{
    Dialogs::ScriptScope scope;
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    int after = 0;
    // A throw inside the wrapped lambda is shown as a box and goes no further.
    auto handler = guarded([&](int n) {
        if (n < 0)
            throw std::invalid_argument("Integer overflow");
        after = n;
    });
    handler(5);
    QCOMPARE(after, 5);
    handler(-1); // called directly, outside any event: still no exception escapes
    QCOMPARE(Dialogs::script().texts(), QStringList("Integer overflow"));
    // runGuarded returns true when the callable finishes and false when it threw; the throw below
    // takes the answer pushed just before it.
    QVERIFY(runGuarded([] {}));
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    QVERIFY(!runGuarded([] { throw std::runtime_error("x"); }));
    QCOMPARE(Dialogs::script().texts(), QStringList({"Integer overflow", "x"}));
    QCOMPARE(Dialogs::script().unansweredCount(), 0);
}

int main(int argc, char **argv)
{
    // The application class of the programs, in place of QTEST_MAIN's plain one.
    TApplication app(argc, argv);
    TestErrorBox tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_errorbox.moc"
