#include <QTemporaryDir>
#include <QtTest>

#include "shell.h"

class TestShell : public QObject
{
    Q_OBJECT
private slots:
    void startsProgramByPathWithoutShell();
    void refusesWhatIsNoProgram_data();
    void refusesWhatIsNoProgram();
    void webAddressIsRecordedNotOpened();

private:
    QTemporaryDir m_dir;
};

void TestShell::startsProgramByPathWithoutShell()
{
    // Blanks and shell characters stay part of the one file name.
    const QString folder = m_dir.filePath("mail client; $(touch injected)");
    QVERIFY(QDir().mkpath(folder));
    const QString marker = m_dir.filePath("ran.txt");
    const QString script = folder + "/my client & co.sh";
    QFile f(script);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\necho \"$#\" > '" + marker.toLocal8Bit() + "'\n");
    f.close();
    QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser));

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
    const QString plain = m_dir.filePath("notes.txt");
    QFile f(plain);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("text");
    QTest::newRow("missing") << m_dir.filePath("deleted client");
    QTest::newRow("relative") << "sh";
    QTest::newRow("folder") << m_dir.path();
    QTest::newRow("not executable") << plain;
    QTest::newRow("empty") << "";
}

void TestShell::refusesWhatIsNoProgram()
{
    QFETCH(QString, path);
    Shell::RecordingScope recording;
    QVERIFY(!Shell::startProgram(path));
    const QList<Shell::Request> r = Shell::requests();
    QCOMPARE(r.size(), 1);
    QCOMPARE(r[0].target, path);
    QVERIFY(!r[0].accepted);
    QVERIFY(!r[0].started);
}

void TestShell::webAddressIsRecordedNotOpened()
{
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

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
