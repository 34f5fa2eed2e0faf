#include "tests/support/postfixserver.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include "tests/support/serverprobe.h"
#include "tests/support/testfiles.h"

namespace {

struct Account {
    uid_t uid = 0;
    gid_t gid = 0;
    // found is false when the account does not exist; the ids then stay 0.
    bool found = false;
};

Account user(const char *name)
{
    const passwd *pw = ::getpwnam(name);
    return pw ? Account{pw->pw_uid, pw->pw_gid, true} : Account{};
}

gid_t groupId(const char *name)
{
    const group *gr = ::getgrnam(name);
    // gid_t(-1) marks a missing group.
    return gr ? gr->gr_gid : gid_t(-1);
}

bool makeFolder(const QString &path, mode_t mode, uid_t uid, gid_t gid)
{
    // mkpath also succeeds on an existing folder, and the owner and mode are then set again, so
    // another start redoes the same layout.
    if (!QDir().mkpath(path))
        return false;
    const QByteArray name = QFile::encodeName(path);
    // Fails when either chown or chmod fails.
    return ::chown(name.constData(), uid, gid) == 0 && ::chmod(name.constData(), mode) == 0;
}

void chownTree(const QString &path, uid_t uid, gid_t gid)
{
    ::chown(QFile::encodeName(path).constData(), uid, gid);
    // Changes path and every entry at any depth below it, hidden ones included; errors are
    // ignored.
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ::chown(QFile::encodeName(it.next()).constData(), uid, gid);
}

// Lets queued events run while a test waits for the server.
void pause(int ms)
{
    // Handles pending events for up to ms, then sleeps ms, so each pause lasts at least ms.
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
    QThread::msleep(ulong(ms));
}

// Who runs the delivery agent: Postfix never delivers as root.
Account deliveryAccount()
{
    Account nobody = user("nobody");
    const gid_t nogroup = groupId("nogroup");
    // The group is nogroup when that group exists, otherwise nobody's primary group; found depends
    // on nobody alone.
    if (nobody.found && nogroup != gid_t(-1))
        nobody.gid = nogroup;
    return nobody;
}

} // namespace

PostfixServer::PostfixServer(const QString &mailDir)
    : m_mailDir(QDir(mailDir).absolutePath())
{
    // Postfix's daemons and the delivery agent run as other users and must reach the folder.
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
}

PostfixServer::~PostfixServer()
{
    stop();
}

QString PostfixServer::unavailableReason()
{
    // The checks run in order: root, then the postfix program in /usr/sbin, then the accounts. The
    // first that fails is the reason; an empty result means start may proceed.
    if (::geteuid() != 0)
        return QStringLiteral("Postfix needs root to start");
    // Searched only in /usr/sbin, the path runPostfix starts.
    if (QStandardPaths::findExecutable(QStringLiteral("postfix"), {QStringLiteral("/usr/sbin")}).isEmpty())
        return QStringLiteral("postfix is not installed");
    if (!user("postfix").found || groupId("postdrop") == gid_t(-1) || !deliveryAccount().found)
        return QStringLiteral("the postfix or postdrop account is missing");
    return QString();
}

QString PostfixServer::configDir() const
{
    return m_dir.filePath(QStringLiteral("etc"));
}

QString PostfixServer::queueDir() const
{
    return m_dir.filePath(QStringLiteral("queue"));
}

// The queue as Postfix's own installation lays it out. Made here, Postfix may skip its
// start-up integrity check, which costs seconds.
bool PostfixServer::makeFolders()
{
    const Account postfix = user("postfix");
    const gid_t postdrop = groupId("postdrop");
    const Account delivery = deliveryAccount();
    // etc, queue and queue/pid are root's, with mode 0755. data and the private queue folders are
    // postfix's, with mode 0700. maildrop (0730) and public (0710) belong to postfix with group
    // postdrop, so postdrop members can drop into maildrop and reach public.
    if (!makeFolder(configDir(), 0755, 0, 0) || !makeFolder(queueDir(), 0755, 0, 0)
        || !makeFolder(m_dir.filePath(QStringLiteral("data")), 0700, postfix.uid, 0)
        || !makeFolder(queueDir() + QStringLiteral("/pid"), 0755, 0, 0))
        return false;
    for (const char *name : {"active", "bounce", "corrupt", "defer", "deferred", "flush", "hold",
                             "incoming", "private", "saved", "trace"})
        if (!makeFolder(queueDir() + QLatin1Char('/') + QLatin1String(name), 0700, postfix.uid, 0))
            return false;
    if (!makeFolder(queueDir() + QStringLiteral("/maildrop"), 0730, postfix.uid, postdrop)
        || !makeFolder(queueDir() + QStringLiteral("/public"), 0710, postfix.uid, postdrop))
        return false;
    if (!writeFile(queueDir() + QStringLiteral("/quick-start"), QByteArray()))
        return false;
    // The empty suffix makes the Maildir itself, then new, cur and tmp.
    for (const char *sub : {"", "/new", "/cur", "/tmp"})
        if (!QDir().mkpath(m_mailDir + QLatin1String(sub)))
            return false;
    // The Maildir goes to the delivery account, the one the virtual agent delivers as.
    chownTree(m_mailDir, delivery.uid, delivery.gid);
    return true;
}

bool PostfixServer::writeConfig()
{
    const QByteArray dir = QFile::encodeName(m_dir.path());
    const Account delivery = deliveryAccount();
    const QFileInfo mail(m_mailDir);
    QByteArray main;
    main += "compatibility_level = 3.6\n";
    main += "queue_directory = " + dir + "/queue\n";
    main += "data_directory = " + dir + "/data\n";
    // The temporary folder is listed as an allowed prefix so Postfix accepts the maillog path
    // below it.
    main += "maillog_file_prefixes = " + dir + "\n";
    main += "maillog_file = " + dir + "/maillog\n";
    main += "inet_interfaces = 127.0.0.1\n";
    main += "inet_protocols = ipv4\n";
    main += "myhostname = postfix.test\n";
    // No domain is local or relayed and the local maps are empty, so every domain falls to the
    // virtual settings below.
    main += "mydestination =\n";
    main += "mynetworks = 127.0.0.0/8\n";
    main += "relay_domains =\n";
    main += "local_recipient_maps =\n";
    main += "alias_maps =\n";
    main += "alias_database =\n";
    main += "biff = no\n";
    main += "smtputf8_enable = no\n";
    // Every domain is delivered here, into the one Maildir; nothing is sent on.
    main += "virtual_mailbox_domains = static:all\n";
    // Example: a mail dir /tmp/x/mail gives the base /tmp/x and the map static:mail/; the trailing
    // slash asks for Maildir delivery.
    main += "virtual_mailbox_base = " + QFile::encodeName(mail.absolutePath()) + "\n";
    main += "virtual_mailbox_maps = static:" + QFile::encodeName(mail.fileName()) + "/\n";
    main += "virtual_uid_maps = static:" + QByteArray::number(delivery.uid) + "\n";
    main += "virtual_gid_maps = static:" + QByteArray::number(delivery.gid) + "\n";
    // Any mail not taken by the virtual domains is bounced by the error transport with this text.
    main += "default_transport = error:this test server delivers nothing outside\n";
    main += "relay_transport = error:this test server delivers nothing outside\n";
    // The restriction is written only when the map was switched on before this start; texthash
    // reads the plain file without postmap.
    if (m_recipientAccess)
        main += "smtpd_recipient_restrictions = check_recipient_access texthash:"
                + QFile::encodeName(accessMapPath()) + "\n";
    if (!writeFile(configDir() + QStringLiteral("/main.cf"), main))
        return false;

    QByteArray master = "127.0.0.1:" + QByteArray::number(m_port) + " inet n - n - - smtpd\n";
    // A map read once per process: a process for each session sees its changes.
    if (m_recipientAccess)
        master += "  -o max_use=1\n";
    // The usual services, none chrooted. virtual, the delivery agent the virtual settings use, has
    // unpriv n, so it runs privileged and can deliver as the delivery account.
    master += "pickup unix n - n 60 1 pickup\n"
              "cleanup unix n - n - 0 cleanup\n"
              "qmgr unix n - n 300 1 qmgr\n"
              "rewrite unix - - n - - trivial-rewrite\n"
              "bounce unix - - n - 0 bounce\n"
              "defer unix - - n - 0 bounce\n"
              "trace unix - - n - 0 bounce\n"
              "verify unix - - n - 1 verify\n"
              "flush unix n - n 1000? 0 flush\n"
              "proxymap unix - - n - - proxymap\n"
              "showq unix n - n - - showq\n"
              "error unix - - n - - error\n"
              "retry unix - - n - - error\n"
              "discard unix - - n - - discard\n"
              "virtual unix - n n - - virtual\n"
              "anvil unix - - n - 1 anvil\n"
              "scache unix - - n - 1 scache\n"
              "postlog unix-dgram n - n - 1 postlogd\n";
    return writeFile(configDir() + QStringLiteral("/master.cf"), master);
}

bool PostfixServer::runPostfix(const QString &command, int timeoutMs, QString *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The absolute path matches the one unavailableReason checks.
    process.start(QStringLiteral("/usr/sbin/postfix"),
                  {QStringLiteral("-c"), configDir(), command});
    // A command that does not start, or does not finish within timeoutMs, is killed and waited on
    // for 2 s. output then names the command and the process error.
    if (!process.waitForStarted(5000) || !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        if (output)
            *output = QStringLiteral("postfix %1 did not finish: %2").arg(command, process.errorString());
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    // Success needs a normal exit with code 0; output holds the merged stdout and stderr.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool PostfixServer::start()
{
    // Ends a previous instance first. The access-map switch and the Maildir contents are kept
    // across starts.
    stop();
    m_error.clear();
    const QString reason = unavailableReason();
    if (!reason.isEmpty()) {
        m_error = reason;
        return false;
    }
    m_port = freePort();
    if (m_port == 0) {
        m_error = QStringLiteral("no free port");
        return false;
    }
    if (!makeFolders() || !writeConfig()) {
        m_error = QStringLiteral("cannot write the configuration or the queue folders");
        return false;
    }
    QString output;
    if (!runPostfix(QStringLiteral("start"), 30000, &output)) {
        m_error = QStringLiteral("postfix did not start: %1 %2").arg(output, log());
        return false;
    }
    // Set before the wait, so the stop taken on a missing greeting runs postfix stop.
    m_running = true;
    if (!waitForGreeting(15000)) {
        m_error = QStringLiteral("postfix did not greet on port %1: %2").arg(m_port).arg(log());
        stop();
        return false;
    }
    return true;
}

bool PostfixServer::waitForGreeting(int ms)
{
    return ::waitForGreeting(m_port, "220", ms);
}

qint64 PostfixServer::masterPid() const
{
    // Parses the pid the master wrote in the queue; text that is not a number gives 0.
    return readFile(queueDir() + QStringLiteral("/pid/master.pid")).trimmed().toLongLong();
}

void PostfixServer::stop()
{
    if (!m_running)
        return;
    // Cleared first, so a later stop returns at once, however this shutdown goes.
    m_running = false;
    // Read before postfix stop, which may remove the pid file.
    const qint64 pid = masterPid();
    // Postfix's stop waits for the master to end; a master that stays is ended by force.
    runPostfix(QStringLiteral("stop"), 15000, nullptr);
    // Signal 0 only tests whether the pid exists. If it still does, the master's process group and
    // then the master itself get SIGKILL.
    if (pid > 0 && ::kill(pid_t(pid), 0) == 0) {
        ::kill(-pid_t(pid), SIGKILL);
        ::kill(pid_t(pid), SIGKILL);
    }
}

bool PostfixServer::isRunning() const
{
    const qint64 pid = masterPid();
    // Needs both a successful start and a recorded master pid that still exists.
    return m_running && pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

QString PostfixServer::log() const
{
    const QString path = m_dir.filePath(QStringLiteral("maillog"));
    return QFileInfo::exists(path) ? QString::fromLocal8Bit(readFile(path)) : QString();
}

QStringList PostfixServer::messageFiles() const
{
    QStringList paths;
    for (const char *sub : {"/new", "/cur"}) {
        const QDir dir(m_mailDir + QLatin1String(sub));
        // Sorted by name within each folder, new before cur.
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
            paths << dir.filePath(name);
    }
    return paths;
}

int PostfixServer::delivered() const
{
    // Counts the files in new and cur, so a message moved into cur still counts until clearMailbox
    // removes it.
    return int(messageFiles().size());
}

bool PostfixServer::queueEmpty() const
{
    // Any file, at any depth, under one of these folders means mail is still in flight.
    for (const char *sub : {"/maildrop", "/incoming", "/active", "/deferred", "/hold"}) {
        QDirIterator it(queueDir() + QLatin1String(sub), QDir::Files, QDirIterator::Subdirectories);
        if (it.hasNext())
            return false;
    }
    return true;
}

bool PostfixServer::waitForDelivered(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Both must hold: at least count delivered and an empty queue. Example: count 2 with two
    // delivered and one still deferred keeps waiting until the deadline.
    while (delivered() < count || !queueEmpty()) {
        if (deadline.hasExpired()) {
            // The error reports how many were delivered against the count, and whether the queue
            // still held mail.
            m_error = QStringLiteral("%1 of %2 messages delivered; the queue is %3")
                          .arg(delivered())
                          .arg(count)
                          .arg(queueEmpty() ? QStringLiteral("empty") : QStringLiteral("not empty"));
            return false;
        }
        // Checks again every 20 ms, with events processed in between.
        pause(20);
    }
    return true;
}

QByteArrayList PostfixServer::recipients() const
{
    QByteArrayList out;
    for (const QString &path : messageFiles()) {
        QByteArray to;
        // Only the header is searched, since the first blank line ends it. A message without
        // Delivered-To gives an empty entry, so the list stays aligned with messageFiles.
        for (const QByteArray &line : readFile(path).split('\n')) {
            if (line.trimmed().isEmpty())
                break;
            if (line.startsWith("Delivered-To: ")) {
                // 14 is the length of "Delivered-To: ".
                to = line.mid(14).trimmed();
                break;
            }
        }
        out << to;
    }
    return out;
}

QString PostfixServer::accessMapPath() const
{
    return m_dir.filePath(QStringLiteral("etc/refused_recipients"));
}

bool PostfixServer::setRefusedRecipients(const QByteArrayList &addresses, const QByteArray &reply)
{
    // A running instance whose main.cf has no restriction cannot pick up a map. Once the map is
    // on, it may be rewritten while the server runs.
    if (m_running && !m_recipientAccess) {
        m_error = QStringLiteral("the instance was started without a recipient access map");
        return false;
    }
    m_recipientAccess = true;
    QByteArray map;
    for (const QByteArray &address : addresses)
        map += address + ' ' + (reply.isEmpty() ? QByteArray("REJECT") : reply) + '\n';
    // configDir is made here, since this may be called before start lays out the folders.
    if (!QDir().mkpath(configDir()) || !writeFile(accessMapPath(), map)) {
        m_error = QStringLiteral("cannot write the recipient access map");
        return false;
    }
    return true;
}

void PostfixServer::clearMailbox()
{
    // Removes the delivered files from new and cur; the folders themselves stay.
    for (const QString &path : messageFiles())
        QFile::remove(path);
}
