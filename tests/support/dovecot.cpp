/*
 * Runs a private Dovecot POP3 instance for tests out of a temporary folder. The constructor lays
 * out a Maildir plus run and state folders that other users can enter, and addMessage drops files
 * into mail/new by way of mail/tmp. start picks a port, writes dovecot.conf and a passwd file,
 * launches dovecot in the foreground and waits for its +OK greeting. The instance name carries the
 * test's pid and the port, so stop can find the helper processes the master leaves behind by
 * scanning /proc and kill them. messages reads new and cur back, sorted by the unique name
 * addMessage gave each file.
 */
#include "tests/support/dovecot.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include "tests/support/serverprobe.h"
#include "tests/support/testfiles.h"

namespace {

// Mail runs as nobody when we are root; otherwise as ourselves.
struct MailOwner {
    QByteArray user;
    QByteArray group;
    // The numeric ids feed chown and the static userdb; the names feed the default_* settings in
    // the configuration.
    uid_t uid;
    gid_t gid;
};

// Returns nobody and nogroup only when running as root and both accounts exist. Otherwise,
// including root without them, it returns the effective user and group, with empty names when a
// lookup fails.
MailOwner mailOwner()
{
    if (::geteuid() == 0) {
        const passwd *pw = ::getpwnam("nobody");
        const group *gr = ::getgrnam("nogroup");
        if (pw && gr)
            return {"nobody", "nogroup", pw->pw_uid, gr->gr_gid};
    }
    const passwd *pw = ::getpwuid(::geteuid());
    const group *gr = ::getgrgid(::getegid());
    return {pw ? QByteArray(pw->pw_name) : QByteArray(), gr ? QByteArray(gr->gr_name) : QByteArray(),
            ::geteuid(), ::getegid()};
}

QByteArray instanceName(quint16 port)
{
    // Example: pid 4242 and port 51000 give qptest-4242-51000, so parallel test processes, and
    // several servers in one process, get distinct instances.
    return "qptest-" + QByteArray::number(::getpid()) + "-" + QByteArray::number(port);
}

// The processes whose title names the instance ("dovecot-<instance>/pop3", ...).
QList<pid_t> instanceProcesses(quint16 port)
{
    // The trailing slash keeps an instance on port 5100 from matching the titles of one on port
    // 51000.
    const QByteArray title = "dovecot-" + instanceName(port) + "/";
    QList<pid_t> out;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &name : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(name.toInt(&number));
        // Only numeric entries of /proc are processes; the others are skipped.
        if (!number)
            continue;
        QFile cmdline(proc.filePath(name + QStringLiteral("/cmdline")));
        // A process that ended after the listing fails to open and is skipped.
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().startsWith(title))
            out << pid;
    }
    return out;
}

void chownTree(const QString &path, uid_t uid, gid_t gid)
{
    // Changing ownership needs root. As any other user the files are already that user's, which is
    // also the mail owner, so the walk is skipped.
    if (::geteuid() != 0)
        return;
    ::chown(QFile::encodeName(path).constData(), uid, gid);
    const QDir dir(path);
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString child = dir.filePath(name);
        // Recurses into subfolders so every entry below path gets the owner, hidden ones included.
        if (QFileInfo(child).isDir())
            chownTree(child, uid, gid);
        else
            ::chown(QFile::encodeName(child).constData(), uid, gid);
    }
}

// A name sorts in load order; Dovecot appends its flags after ":".
QString baseName(const QString &fileName)
{
    // Example: 1000000001.M000001P77.qptest:2,S yields 1000000001.M000001P77.qptest, so a message
    // keeps its place after the server renames it with flags.
    return fileName.section(QLatin1Char(':'), 0, 0);
}

} // namespace

DovecotServer::DovecotServer()
{
    // Dovecot's login and auth processes run as other users and must reach the folder.
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    // mkpath makes mail on the way to mail/new, so the second loop also lists mail in order to
    // open it to 0755.
    for (const char *sub : {"mail/new", "mail/cur", "mail/tmp", "run", "state"})
        QDir(m_dir.path()).mkpath(QString::fromLatin1(sub));
    for (const char *sub : {"mail", "mail/new", "mail/cur", "mail/tmp", "run", "state"})
        ::chmod(QFile::encodeName(m_dir.filePath(QString::fromLatin1(sub))).constData(), 0755);
}

DovecotServer::~DovecotServer()
{
    // Stops the server in the body, before the members are destroyed and m_dir removes the folder
    // dovecot writes into.
    stop();
}

QString DovecotServer::mailDir() const
{
    return m_dir.filePath(QStringLiteral("mail"));
}

void DovecotServer::addMessage(const QByteArray &bytes)
{
    // m_added starts at 1 and is never reset, so each name is unique within the object.
    ++m_added;
    // Example: the third message of pid 77 is named 1000000003.M000003P77.qptest. Numbers of equal
    // length make string order match the order of adding, which messages relies on.
    const QString name = QStringLiteral("%1.M%2P%3.qptest")
                             .arg(1000000000 + m_added)
                             .arg(m_added, 6, 10, QLatin1Char('0'))
                             .arg(::getpid());
    // The file is written in tmp and then renamed into new, so the server never sees a
    // half-written message. If the write fails, qFatal aborts the run, because addMessage returns
    // nothing.
    const QString tmp = mailDir() + QStringLiteral("/tmp/") + name;
    if (!writeFile(tmp, bytes))
        qFatal("The test message %s could not be written", qPrintable(tmp));
    const MailOwner owner = mailOwner();
    // As root the file goes to the mail owner, so Dovecot, which accesses mail as nobody, can
    // later move or delete it.
    if (::geteuid() == 0)
        ::chown(QFile::encodeName(tmp).constData(), owner.uid, owner.gid);
    QFile::rename(tmp, mailDir() + QStringLiteral("/new/") + name);
}

bool DovecotServer::writeConfig(const QByteArray &user, const QByteArray &password)
{
    const MailOwner owner = mailOwner();
    const QByteArray dir = QFile::encodeName(m_dir.path());
    QByteArray conf;
    // The whole configuration is rebuilt on each start because the port, and with it the instance
    // name, changes.
    conf += "instance_name = " + instanceName(m_port) + "\n";
    conf += "base_dir = " + dir + "/run\n";
    conf += "state_dir = " + dir + "/state\n";
    conf += "log_path = " + dir + "/dovecot.log\n";
    conf += "protocols = pop3\n";
    conf += "listen = 127.0.0.1\n";
    conf += "ssl = no\n";
    conf += "disable_plaintext_auth = no\n";
    conf += "auth_mechanisms = plain\n";
    conf += "auth_failure_delay = 0\n";
    conf += "login_greeting = Dovecot ready.\n";
    conf += "default_login_user = " + owner.user + "\n";
    conf += "default_internal_user = " + owner.user + "\n";
    conf += "default_internal_group = " + owner.group + "\n";
    // A first valid uid and gid of 0 let the static userdb use any account, root's included.
    conf += "first_valid_uid = 0\n";
    conf += "first_valid_gid = 0\n";
    conf += "mail_location = maildir:" + dir + "/mail\n";
    conf += "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u " + dir +
            "/passwd\n}\n";
    conf += "userdb {\n  driver = static\n  args = uid=" + QByteArray::number(owner.uid) +
            " gid=" + QByteArray::number(owner.gid) + " home=" + dir + "/mail\n}\n";
    conf += "service pop3-login {\n  inet_listener pop3 {\n    address = 127.0.0.1\n    port = " +
            QByteArray::number(m_port) + "\n  }\n}\n";
    // Without root, chroot and user switching are impossible. So the login service's chroot is
    // emptied and auth runs as the internal user, which is then the current user.
    if (::geteuid() != 0) {
        conf += "service pop3-login {\n  chroot =\n}\n";
        conf += "service auth {\n  user = $default_internal_user\n}\n";
    }
    if (!writeFile(m_dir.filePath(QStringLiteral("dovecot.conf")), conf))
        return false;
    const QString passwd = m_dir.filePath(QStringLiteral("passwd"));
    // Example: joe and secret give joe:{PLAIN}secret:::::: — the user, the password with its
    // scheme, then six empty fields.
    if (!writeFile(passwd, user + ":{PLAIN}" + password + "::::::\n"))
        return false;
    ::chmod(QFile::encodeName(passwd).constData(), 0644);
    // Hands the folders, and any messages added before start, to the mail owner; as non-root this
    // does nothing.
    chownTree(mailDir(), owner.uid, owner.gid);
    return true;
}

bool DovecotServer::start(const QByteArray &user, const QByteArray &password)
{
    // Ends any running instance first, so start can be called again with other credentials.
    stop();
    m_error.clear();
    // A fresh port on each start; when freePort gives 0, nothing is launched.
    m_port = freePort();
    if (m_port == 0) {
        m_error = QStringLiteral("no free port");
        return false;
    }
    if (!writeConfig(user, password)) {
        m_error = QStringLiteral("cannot write the configuration");
        return false;
    }
    m_process = std::make_unique<QProcess>();
    // Merged, so the failure text holds dovecot's output whichever stream it used.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // -F keeps the master in the foreground, so the QProcess tracks it and stop can terminate it.
    m_process->start(QStringLiteral("dovecot"),
                     {QStringLiteral("-F"), QStringLiteral("-c"),
                      m_dir.filePath(QStringLiteral("dovecot.conf"))});
    if (!m_process->waitForStarted(5000)) {
        m_error = QStringLiteral("dovecot did not start: ") + m_process->errorString();
        m_process.reset();
        return false;
    }
    // Without a greeting within 15 s, the output and the log go into the error, and everything
    // started is torn down.
    if (!waitForGreeting(15000)) {
        m_process->readAll();
        m_error = QStringLiteral("dovecot did not greet on port %1: %2 %3")
                      .arg(m_port)
                      .arg(QString::fromLocal8Bit(m_process->readAll()), log());
        stop();
        return false;
    }
    return true;
}

bool DovecotServer::waitForGreeting(int ms)
{
    // This calls the free function from serverprobe. The lambda lets it ask whether dovecot's
    // master is still running.
    return ::waitForGreeting(m_port, "+OK", ms,
                             [this] { return m_process->state() != QProcess::NotRunning; });
}

void DovecotServer::stop()
{
    if (!m_process)
        return;
    // terminate sends SIGTERM. If the master has not ended after 10 s, it gets SIGKILL and another
    // 5 s.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(10000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
    // The master leaves its log, stats and mail processes behind, and a session would go on
    // being served: the server is gone only when they are.
    for (const pid_t pid : instanceProcesses(m_port))
        ::kill(pid, SIGKILL);
    // Polls every 10 ms until no process with the instance's title remains. It gives up after 5 s,
    // even if some survive.
    const QDeadlineTimer bound(5000);
    while (!instanceProcesses(m_port).isEmpty() && !bound.hasExpired())
        QThread::msleep(10);
}

bool DovecotServer::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

QString DovecotServer::log() const
{
    return QString::fromLocal8Bit(readFile(m_dir.filePath(QStringLiteral("dovecot.log"))));
}

QList<QByteArray> DovecotServer::messages() const
{
    QStringList paths;
    // Both new and cur are read, since the server may move messages it has opened into cur.
    for (const char *sub : {"/new", "/cur"}) {
        const QDir dir(mailDir() + QLatin1String(sub));
        for (const QString &name : dir.entryList(QDir::Files))
            paths << dir.filePath(name);
    }
    // Sorting on the part before ':' restores the order of adding, whichever folder holds a file
    // and whatever flags it carries.
    std::sort(paths.begin(), paths.end(), [](const QString &a, const QString &b) {
        return baseName(QFileInfo(a).fileName()) < baseName(QFileInfo(b).fileName());
    });
    QList<QByteArray> out;
    for (const QString &p : paths) {
        QFile f(p);
        // A file that cannot be opened is left out of the list.
        if (f.open(QIODevice::ReadOnly))
            out << f.readAll();
    }
    return out;
}
