/*
 * Checks that each writer of mail, address or log files leaves its files readable and writable by
 * the owner alone. Each data row supplies a Writer that creates its files in a temporary folder
 * and returns their paths. The test then checks that every path is non-empty and carries no group
 * or other bits. The umask is cleared for the whole run, so the files' modes come from the writers
 * themselves and not from the process mask.
 */
#include <functional>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "manager/core/inbox.h"
#include "manager/core/maintenance.h"
#include "manager/core/sendprogress.h"
#include "manager/core/sentcopy.h"

// Every file that holds mail or addresses is readable by its owner only, whatever the umask.
using Writer = std::function<QStringList(const QString &folder)>;
// Registers the std::function type so rows can carry a Writer through QFETCH.
Q_DECLARE_METATYPE(Writer)

namespace {

// Every group and other bit; any one of them set on a written file fails the test.
const QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup
    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
    | QFileDevice::ExeOther;

QStringList sendLogs(const QString &folder)
{
    SendProgress progress;
    SendProgress::Hooks hooks;
    // A fixed clock makes the log contents independent of when the test runs.
    hooks.now = [] { return QByteArray("15/12/2026 10:00:00"); };
    progress.setHooks(hooks);
    progress.start({"Hello"});
    progress.display("> RCPT TO:<ann@example.org>");
    progress.display("< 550 no");
    // Any non-empty result from saveLogs returns no paths, which then fails ownerOnly's non-empty
    // check.
    if (!progress.saveLogs(folder).isEmpty())
        return {};
    // The two log files saveLogs is expected to have written into the folder.
    return {QDir(folder).filePath("MailDialog.txt"), QDir(folder).filePath("Timeout.txt")};
}

} // namespace

class TestPrivateFiles : public QObject
{
    Q_OBJECT

    mode_t m_umask = 0;

private slots:
    // umask(0) lets created files keep every bit requested at creation, so a writer that sets no
    // mode of its own would leave group and other access. The old mask is kept for
    // cleanupTestCase.
    void initTestCase() { m_umask = ::umask(0); }
    void cleanupTestCase() { ::umask(m_umask); }

    void ownerOnly_data()
    {
        QTest::addColumn<Writer>("write");
        QTest::addColumn<bool>("replaceOpenFile");
        QTest::newRow("inbox file") << Writer([](const QString &folder) {
            return QStringList{Inbox::write(folder, {"From: ann@example.org", "", "Hi"},
                                            "12/14/26", "3:05:07 PM", 1)};
        }) << false;
        QTest::newRow("sent copy") << Writer([](const QString &folder) {
            return QStringList{SentCopy::write(folder, "News", {"To: ann@example.org,", "", "Hi"})};
        }) << false;
        QTest::newRow("maintenance log") << Writer([](const QString &folder) {
            const QString path = QDir(folder).filePath("Maintenance_12-14-26.txt");
            Maintenance::Log log(path);
            log.write("Ann  <ann@example.org>");
            log.close();
            return QStringList{path};
        }) << false;
        QTest::newRow("send logs") << Writer(sendLogs) << false;
        // The logs are rewritten by every send; one left readable by an older run is not
        // copied as it was.
        QTest::newRow("send logs over readable ones") << Writer(sendLogs) << true;
    }
    void ownerOnly()
    {
        QFETCH(Writer, write);
        QFETCH(bool, replaceOpenFile);
        QTemporaryDir dir;
        if (replaceOpenFile) {
            // Creates both log files beforehand with read for others added; each file closes when
            // f leaves scope.
            for (const char *name : {"MailDialog.txt", "Timeout.txt"}) {
                QFile f(dir.filePath(QLatin1String(name)));
                QVERIFY(f.open(QIODevice::WriteOnly));
                QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ReadOther));
            }
        }
        // Runs the row's writer on the temporary folder; it returns the files it made.
        const QStringList paths = write(dir.path());
        QVERIFY(!paths.isEmpty());
        for (const QString &path : paths) {
            // An empty file could pass the permission checks without anything having been written.
            QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
            const QFileDevice::Permissions p = QFileInfo(path).permissions();
            QVERIFY2(!(p & kOthers), qPrintable(path));
            QVERIFY(p & QFileDevice::ReadOwner);
            QVERIFY(p & QFileDevice::WriteOwner);
        }
    }
};

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_privatefiles.moc"
