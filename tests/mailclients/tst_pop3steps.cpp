/*
 * Table-driven check of Pop3Steps' four text functions for every Step. texts calls them with host
 * "pop.example", message number 3 for runningText and count 7 for doneText, so the rows show where
 * each number lands ("Deleting message 3...", "7 message on server"). failedText must be the
 * step's name, " failed - " and the reply, in every row, including None with its empty name.
 */
#include <QtTest>

#include "mailclients/pop3steps.h"

using Pop3Steps::Step;

class TestPop3Steps : public QObject
{
    Q_OBJECT
private slots:
    void texts_data();
    void texts();
};

void TestPop3Steps::texts_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("done");
    // None has no name and no texts, so its failed text is just " failed - -ERR no".
    QTest::newRow("none") << Step::None << "" << "" << "";
    QTest::newRow("connect") << Step::Connect << "Connect" << "Connecting to host pop.example..."
                             << "Connected to pop.example";
    QTest::newRow("user") << Step::User << "User" << "Sending user information..."
                          << "User authorized...";
    QTest::newRow("pass") << Step::Pass << "Pass" << "Sending user password..."
                          << "Password verified...";
    // Stat has no running text; its done text puts the count in front verbatim, without a plural.
    QTest::newRow("stat") << Step::Stat << "Stat" << "" << "7 message on server";
    QTest::newRow("retr") << Step::Retr << "Retr" << "" << "";
    QTest::newRow("delete") << Step::Delete << "Delete" << "Deleting message 3..."
                            << "Message deleted.";
    QTest::newRow("quit") << Step::Quit << "Quit" << "" << "";
}

void TestPop3Steps::texts()
{
    QFETCH(Step, step);
    QFETCH(QString, name);
    QFETCH(QString, running);
    QFETCH(QString, done);
    const QString host = QStringLiteral("pop.example");
    QCOMPARE(Pop3Steps::name(step), name);
    QCOMPARE(Pop3Steps::runningText(step, host, 3), running);
    QCOMPARE(Pop3Steps::doneText(step, host, 7), done);
    QCOMPARE(Pop3Steps::failedText(step, QStringLiteral("-ERR no")), name + " failed - -ERR no");
}

QTEST_GUILESS_MAIN(TestPop3Steps)
#include "tst_pop3steps.moc"
