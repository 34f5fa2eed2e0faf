/*
 * Tests Shell's program start and web address handoff. Inside a Shell::RecordingScope each request
 * is logged with kind, target, accepted and started, and the log is read through
 * Shell::requests(). One test runs a script whose path holds blanks and shell syntax and checks
 * that it ran with no arguments and no expansion; another checks that missing, relative, folder,
 * non-executable and empty paths are refused. The address tests use a recording scope given false,
 * setUrlsFail, and a FakeOpener whose exit code decides whether a later failure callback fires.
 */
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/shell.h"
#include "tests/support/fakeopener.h"

// Required so FakeOpener::Kind can be used as a QTest data column.
Q_DECLARE_METATYPE(FakeOpener::Kind)

class TestShell : public QObject
{
    Q_OBJECT
private slots:
    void startsProgramByPathWithoutShell();
    void refusesWhatIsNoProgram_data();
    void refusesWhatIsNoProgram();
    void webAddressIsRecordedNotOpened();
    void openerExitStatusCounts_data();
    void openerExitStatusCounts();

private:
    // Shared by every slot and removed when the test object is destroyed.
    QTemporaryDir m_dir;
};

void TestShell::startsProgramByPathWithoutShell()
{
    // Blanks and shell characters stay part of the one file name.
    const QString folder = m_dir.filePath("mail client; $(touch injected)");
    // If a shell parsed this path, "$(touch injected)" would create a file named injected, which
    // the checks below look for.
    QVERIFY(QDir().mkpath(folder));
    const QString marker = m_dir.filePath("ran.txt");
    const QString script = folder + "/my client & co.sh";
    QFile f(script);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The script writes its argument count to the marker file; the quotes keep the marker path
    // whole.
    f.write("#!/bin/sh\necho \"$#\" > '" + marker.toLocal8Bit() + "'\n");
    f.close();
    // The execute bit is needed, since a non-executable file is refused (see the "not executable"
    // row).
    QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser));

    // With its default argument the scope records the request and the program still runs, as the
    // marker file shows.
    Shell::RecordingScope recording;
    QVERIFY(Shell::startProgram(script));
    const auto written = [&] {
        QFile m(marker);
        return m.open(QIODevice::ReadOnly) ? m.readAll() : QByteArray();
    };
    // The script ran, with no arguments.
    QTRY_COMPARE_WITH_TIMEOUT(written(), QByteArray("0\n"), 10000);
    QVERIFY(!QFile::exists(QDir::current().filePath("injected")));
    QVERIFY(!QFile::exists(m_dir.filePath("injected")));
    const QList<Shell::Request> r = Shell::requests();
    QCOMPARE(r.size(), 1);
    QCOMPARE(r[0].kind, Shell::Request::Kind::Program);
    QCOMPARE(r[0].target, script);
    QVERIFY(r[0].accepted);
    QVERIFY(r[0].started);
}

void TestShell::refusesWhatIsNoProgram_data()
{
    QTest::addColumn<QString>("path");
    // notes.txt exists but has no execute bit.
    const QString plain = m_dir.filePath("notes.txt");
    QFile f(plain);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("text");
    QTest::newRow("missing") << m_dir.filePath("deleted client");
    // A bare name such as "sh" is refused, so no search path is consulted.
    QTest::newRow("relative") << "sh";
    QTest::newRow("folder") << m_dir.path();
    QTest::newRow("not executable") << plain;
    QTest::newRow("empty") << "";
}

void TestShell::refusesWhatIsNoProgram()
{
    QFETCH(QString, path);
    Shell::RecordingScope recording;
    // A refused request is still logged, with both accepted and started false.
    QVERIFY(!Shell::startProgram(path));
    const QList<Shell::Request> r = Shell::requests();
    QCOMPARE(r.size(), 1);
    QCOMPARE(r[0].target, path);
    QVERIFY(!r[0].accepted);
    QVERIFY(!r[0].started);
}

void TestShell::webAddressIsRecordedNotOpened()
{
    // Given false, the scope logs addresses without opening them: a valid address returns true yet
    // has started false, and "no address" is not accepted.
    Shell::RecordingScope recording(false);
    QVERIFY(Shell::openUrl(QUrl("http://www.example.invalid/quillpost/")));
    QVERIFY(!Shell::openUrl(QUrl("no address")));
    const QList<Shell::Request> r = Shell::requests();
    QCOMPARE(r.size(), 2);
    QCOMPARE(r[0].kind, Shell::Request::Kind::Url);
    QCOMPARE(r[0].target, QString("http://www.example.invalid/quillpost/"));
    QVERIFY(r[0].accepted);
    QVERIFY(!r[0].started);
    QVERIFY(!r[1].accepted);

    // A browser that cannot be started.
    Shell::setUrlsFail(true);
    QVERIFY(!Shell::openUrl(QUrl("http://www.example.invalid/")));
    QCOMPARE(Shell::requests().size(), 3);
}

void TestShell::openerExitStatusCounts_data()
{
    QTest::addColumn<FakeOpener::Kind>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("handedOn"); // openUrl's own answer
    QTest::addColumn<bool>("failed");   // the later report
    QTest::newRow("opened") << FakeOpener::Kind::Exits << 0 << true << false;
    QTest::newRow("no browser behind the opener") << FakeOpener::Kind::Exits << 3 << true << true;
    QTest::newRow("no opener") << FakeOpener::Kind::Missing << 0 << false << false;
}

void TestShell::openerExitStatusCounts()
{
    QFETCH(FakeOpener::Kind, kind);
    QFETCH(int, exitCode);
    QFETCH(bool, handedOn);
    QFETCH(bool, failed);
    // Per row, the opener exits with exitCode or is missing, and it records the arguments it
    // received.
    FakeOpener opener(kind, exitCode);
    QVERIFY(opener.isValid());
    QObject context;
    int failures = 0;
    // The blank, "&" and "$( )" must reach the opener inside one fully encoded argument and never
    // as shell syntax.
    const QUrl url(QStringLiteral("http://www.example.invalid/a page?x=1&y=$(touch injected)"));
    QCOMPARE(Shell::openUrl(url, &context, [&] { ++failures; }), handedOn);
    if (handedOn) {
        // Nothing is left running, and the address went as one argument.
        QTRY_VERIFY_WITH_TIMEOUT(qApp->findChildren<QProcess *>().isEmpty(), 10000);
        QCOMPARE(opener.arguments(), QStringList{url.toString(QUrl::FullyEncoded)});
    }
    // With no opener, openUrl itself returns false and the callback does not fire.
    QCOMPARE(failures, failed ? 1 : 0);
    QVERIFY(!QFile::exists(QDir::current().filePath("injected")));
}

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
