/*
 * Runs the built manager program as separate processes to check that only one instance runs per
 * program folder. Each test copies the built program into the fresh folder that TestProgram
 * provides. It starts copies through startProgram on the offscreen platform. cleanup kills and
 * frees every process started and then drops the folder. In the first test, the test process holds
 * the single-instance guard itself, with a minimized main form, and expects the second process to
 * trigger raiseRequested. In the second test, both instances are real processes.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include "manager/mainform.h"
#include "platform/justone.h"
#include "platform/programnames.h"
#include "tests/support/window/testprogram.h"

// Two processes: the program started a second time in the same program
// folder raises the running one and ends without touching a file.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void secondStartRaisesFirstAndEnds();
    void secondProgramEndsWhileFirstRuns();

private:
    // A program folder of its own holding a copy of the program.
    QString installCopy();
    // Starts the program on the offscreen Qt platform, so no display is needed, and forwards its
    // error output to the test's own. The QProcess goes into m_processes before it starts, so
    // cleanup frees it even when a check fails first.
    QProcess *startProgram(const QString &program);

    std::unique_ptr<TestProgram> m_program;
    QList<QProcess *> m_processes;
};

void TestSingleInstance::init()
{
    m_program = std::make_unique<TestProgram>();
    QVERIFY(m_program->isValid());
}

void TestSingleInstance::cleanup()
{
    // Kills any process still running so that a failed test leaves nothing behind. It waits before
    // deleting so that a QProcess is not destroyed while its child still runs.
    for (QProcess *p : m_processes) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(10000);
        }
        delete p;
    }
    m_processes.clear();
    m_program.reset();
}

QString TestSingleInstance::installCopy()
{
    // QP_BUILD_DIR is fixed at build time. A missing build only warns here; the copy then fails
    // and returns an empty path, which the caller's QVERIFY rejects.
    const QString built = QStringLiteral(QP_BUILD_DIR "/bin/") + QLatin1String(ProgramNames::Manager);
    const QString copy = m_program->path(QLatin1String(ProgramNames::Manager));
    if (!QFile::exists(built))
        qWarning("the program is not built: %s", qPrintable(built));
    if (!QFile::copy(built, copy))
        return {};
    return copy;
}

QProcess *TestSingleInstance::startProgram(const QString &program)
{
    auto *p = new QProcess;
    m_processes << p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->setProgram(program);
    p->start();
    return p;
}

void TestSingleInstance::secondStartRaisesFirstAndEnds()
{
    const QString program = installCopy();
    QVERIFY(!program.isEmpty());

    // This test is the first instance: the guard and the real window.
    TJustOne32 justOne(QStringLiteral("Quillpost 1.3.1"), m_program->folder());
    QVERIFY(justOne.claim());
    TMainForm form;
    connect(&justOne, &TJustOne32::raiseRequested, &form,
            [&form] { TJustOne32::raiseWindow(&form); });
    QSignalSpy raised(&justOne, &TJustOne32::raiseRequested);
    form.showMinimized();
    QVERIFY(form.windowState() & Qt::WindowMinimized);

    QProcess *second = startProgram(program);
    // The signal is awaited first. After that, the second process must exit on its own with code 0
    // instead of being killed in cleanup.
    QTRY_COMPARE_WITH_TIMEOUT(raised.count(), 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, 20000);
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QVERIFY(!(form.windowState() & Qt::WindowMinimized));
    // The second instance wrote nothing: no settings file.
    QVERIFY(!QFile::exists(m_program->path("Quillpost.ini")));
}

void TestSingleInstance::secondProgramEndsWhileFirstRuns()
{
    const QString program = installCopy();
    QVERIFY(!program.isEmpty());

    QProcess *first = startProgram(program);
    QVERIFY(first->waitForStarted(20000));
    // The first instance has made its window once its folders stand.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_program->path("Inbox")).isDir(), 30000);

    QProcess *second = startProgram(program);
    QVERIFY(second->waitForFinished(30000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    // The first process is checked right after the second ends, so a first instance that exited
    // because of the second start would fail here.
    QCOMPARE(first->state(), QProcess::Running);
    QVERIFY(!QFile::exists(m_program->path("Quillpost.ini")));
}

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
