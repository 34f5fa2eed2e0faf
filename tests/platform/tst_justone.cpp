#include <csignal>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/justone.h"

// The instances under test are this executable started again with
// "--instance <title> <program folder>": it prints "first" or "second", and a first instance
// prints "raised" and ends when a later start asks it to raise itself.
static int runInstance(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    TJustOne32 guard(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    QTextStream out(stdout);
    if (!guard.claim()) {
        out << "second\n";
        out.flush();
        return 3;
    }
    QObject::connect(&guard, &TJustOne32::raiseRequested, &app, [&] {
        out << "raised\n";
        out.flush();
        app.quit();
    });
    out << "first\n";
    out.flush();
    return app.exec();
}

class TestJustOne : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void secondStartRaisesTheFirstAndEnds();
    void otherFolderOrTitleNeverMeets();
    void lockOfAKilledInstanceIsTakenOver();
    void unmakeableLockStillStarts();

private:
    QProcess *startInstance(const QString &title, const QString &folder);
    static QByteArray output(QProcess *p); // everything it printed so far
    QTemporaryDir m_dirA;
    QTemporaryDir m_dirB;
    QString m_title;
};

QProcess *TestJustOne::startInstance(const QString &title, const QString &folder)
{
    auto *p = new QProcess(this);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QCoreApplication::applicationFilePath(), {"--instance", title, folder});
    return p;
}

QByteArray TestJustOne::output(QProcess *p)
{
    const QByteArray all = p->property("out").toByteArray() + p->readAllStandardOutput();
    p->setProperty("out", all);
    return all;
}

void TestJustOne::init()
{
    // A title of its own per test run, so a run never meets another one.
    m_title = QStringLiteral("JustOne test %1 %2").arg(QCoreApplication::applicationPid())
                  .arg(QTest::currentTestFunction());
}

void TestJustOne::secondStartRaisesTheFirstAndEnds()
{
    QProcess *first = startInstance(m_title, m_dirA.path());
    QTRY_VERIFY_WITH_TIMEOUT(output(first).contains("first"), 10000);

    QProcess *second = startInstance(m_title, m_dirA.path());
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitCode(), 3);
    QVERIFY(output(second).contains("second"));

    QVERIFY(first->waitForFinished(10000));
    QCOMPARE(first->exitCode(), 0);
    QVERIFY(output(first).contains("raised"));

    // The first has ended: the next start is a first again.
    TJustOne32 again(m_title, m_dirA.path());
    QVERIFY(again.claim());
    QVERIFY(QFileInfo::exists(again.socketPath()));
    // The socket is the user's alone.
    const QFile::Permissions perms = QFileInfo(again.socketPath()).permissions();
    QVERIFY(!(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));
}

void TestJustOne::otherFolderOrTitleNeverMeets()
{
    QProcess *first = startInstance(m_title, m_dirA.path());
    QTRY_VERIFY_WITH_TIMEOUT(output(first).contains("first"), 10000);

    TJustOne32 otherFolder(m_title, m_dirB.path());
    QVERIFY(otherFolder.claim());
    TJustOne32 otherTitle(m_title + QStringLiteral(" 2"), m_dirA.path());
    QVERIFY(otherTitle.claim());
    QVERIFY(otherFolder.key() != otherTitle.key());
    // The same folder named another way is the same folder.
    TJustOne32 sameFolder(m_title, m_dirA.path() + QStringLiteral("/./"));
    QVERIFY(!sameFolder.claim());

    QVERIFY(first->waitForFinished(10000));
    QVERIFY(output(first).contains("raised"));
}

void TestJustOne::lockOfAKilledInstanceIsTakenOver()
{
    QProcess *first = startInstance(m_title, m_dirA.path());
    QTRY_VERIFY_WITH_TIMEOUT(output(first).contains("first"), 10000);
    TJustOne32 probe(m_title, m_dirA.path());
    QVERIFY(QFileInfo::exists(probe.lockPath()));
    ::kill(pid_t(first->processId()), SIGKILL);
    QVERIFY(first->waitForFinished(10000));
    QVERIFY(QFileInfo::exists(probe.lockPath())); // left behind by the killed instance
    QVERIFY(probe.claim());
}

void TestJustOne::unmakeableLockStillStarts()
{
    // A folder where the lock file belongs: no lock can be made, the program runs all the same.
    TJustOne32 guard(m_title, m_dirA.path());
    QVERIFY(QDir().mkpath(guard.lockPath()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("TJustOne32: cannot create"));
    QVERIFY(guard.claim());
    QVERIFY(QDir().rmdir(guard.lockPath()));
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--instance") == 0)
        return runInstance(argc, argv);
    QApplication app(argc, argv);
    TestJustOne tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_justone.moc"
