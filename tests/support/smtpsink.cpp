/*
 * Runs smtpsink.py under /usr/bin/python3 as a child process and reads back what it stored.
 * start() makes a temporary folder and passes the optional data reply, the line limit and the mail
 * folder to the script. It then takes the port from the script's first output line and checks that
 * the server greets with 220. Each accepted message lies in the mail folder as a .env file (the
 * HELO name, MAIL FROM, then one recipient per line) and an .eml file with the same base name, and
 * messages() pairs the two in name order. stop() ends the process and drops the folder, so each
 * reader first checks that the folder still exists.
 */
#include "tests/support/smtpsink.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>

#include "tests/support/testfiles.h"

namespace {

// Lists only the .env files, sorted by name, so a message counts as soon as its envelope exists.
QStringList storedEnvelopes(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.env")}, QDir::Files, QDir::Name);
}

// Lets queued events run while a test waits for the server.
void pause(int ms)
{
    // Runs pending events for at most ms, then sleeps, so each round of a wait loop lets queued
    // events run even when nothing is waiting.
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
    QThread::msleep(ms);
}

} // namespace

// Splits at LF and then drops a trailing CR from each piece, so bare LF endings split too. For
// example "a\r\n\r\nb\r\n" gives "a", "", "b".
QByteArrayList SmtpSinkMessage::lines() const
{
    QByteArrayList result = data.split('\n');
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    for (QByteArray &line : result)
        if (line.endsWith('\r'))
            line.chop(1);
    return result;
}

QByteArrayList SmtpSinkMessage::headerLines() const
{
    const QByteArrayList all = lines();
    // The first empty line separates header from body. Without one, every line counts as header
    // and bodyLines() gives nothing.
    const qsizetype end = all.indexOf(QByteArray());
    return end < 0 ? all : all.mid(0, end);
}

QByteArrayList SmtpSinkMessage::bodyLines() const
{
    const QByteArrayList all = lines();
    const qsizetype end = all.indexOf(QByteArray());
    // end + 1 skips the empty separator line itself.
    return end < 0 ? QByteArrayList() : all.mid(end + 1);
}

QByteArray SmtpSinkMessage::header(const QByteArray &name) const
{
    // Both sides are lowercased, so "Subject" matches "SUBJECT: x". The colon in the prefix keeps
    // "to" from matching a "To-Extra:" line. When no field matches, the result is a null
    // QByteArray.
    const QByteArray prefix = name.toLower() + ':';
    for (const QByteArray &line : headerLines())
        if (line.toLower().startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    return {};
}

SmtpSink::SmtpSink() = default;

SmtpSink::~SmtpSink()
{
    stop();
}

QString SmtpSink::scriptPath()
{
    return QStringLiteral(QP_TEST_SCRIPTS_DIR "/smtpsink.py");
}

bool SmtpSink::fail(const QString &why)
{
    // Stops before returning false, so a failed start() leaves no process or folder behind.
    // m_error survives because stop() does not touch it.
    m_error = why;
    stop();
    return false;
}

bool SmtpSink::start(int timeoutMs)
{
    // A repeated start() first ends the running server and deletes its folder, so messages stored
    // so far are lost.
    stop();
    m_error.clear();
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid())
        return fail(QStringLiteral("cannot create a temporary folder: ") + m_dir->errorString());

    // One deadline covers starting Python, reading the port and the greeting. With 15000 ms, for
    // example, a start that takes 2000 ms leaves about 13000 ms for the rest.
    QDeadlineTimer deadline(timeoutMs);
    m_process = std::make_unique<QProcess>();
    // The script's stderr goes straight to the test's stderr, so stdout carries only what is
    // parsed below.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{scriptPath()};
    if (!m_dataReply.isEmpty())
        args << QStringLiteral("--data-reply") << QString::fromLatin1(m_dataReply);
    if (m_lineLimit > 0)
        args << QStringLiteral("--line-limit") << QString::number(m_lineLimit);
    // The script writes into this subfolder, the same path that folder() returns.
    args << m_dir->path() + QStringLiteral("/mail");
    m_process->start(QStringLiteral("/usr/bin/python3"), args);
    if (!m_process->waitForStarted(int(deadline.remainingTime())))
        return fail(QStringLiteral("cannot start /usr/bin/python3: ") + m_process->errorString());

    QByteArray out;
    // Reads in steps of at most 200 ms until a whole line arrives, so a script that exits early is
    // noticed before the deadline.
    while (!out.contains('\n')) {
        if (deadline.hasExpired() || m_process->state() != QProcess::Running)
            return fail(QStringLiteral("smtpsink.py did not report its port (is aiosmtpd installed?)"));
        m_process->waitForReadyRead(int(qMin<qint64>(200, deadline.remainingTime())));
        out += m_process->readAllStandardOutput();
    }
    // Only the first line counts. It must read "PORT n" with n nonzero; "PORT 40123" gives port
    // 40123, while any other text becomes the error message.
    const QByteArray first = out.left(out.indexOf('\n')).trimmed();
    bool ok = false;
    if (first.startsWith("PORT "))
        m_port = quint16(first.mid(5).toUInt(&ok));
    if (!ok || m_port == 0)
        return fail(QStringLiteral("smtpsink.py said: ") + QString::fromLatin1(first));

    // It listens already; a greeting proves that aiosmtpd really serves.
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), m_port);
    // The qMax keeps the wait at 1 ms or more once the deadline has run out.
    if (!probe.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime()))))
        return fail(QStringLiteral("the sink does not accept connections: ") + probe.errorString());
    QByteArray greeting;
    while (!greeting.contains('\n') && !deadline.hasExpired()) {
        probe.waitForReadyRead(int(qMin<qint64>(200, qMax<qint64>(1, deadline.remainingTime()))));
        greeting += probe.readAll();
    }
    // Anything but a reply beginning with 220 fails, and so does no reply before the deadline.
    if (!greeting.startsWith("220"))
        return fail(QStringLiteral("the sink did not greet: ") + QString::fromLatin1(greeting));
    probe.write("QUIT\r\n");
    probe.waitForBytesWritten(1000);
    probe.disconnectFromHost();
    return true;
}

void SmtpSink::stop()
{
    // Asks the process to terminate first. It is killed only if it has not finished within 5 s.
    if (m_process) {
        if (m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(5000)) {
                m_process->kill();
                m_process->waitForFinished(5000);
            }
        }
        m_process.reset();
    }
    // Port 0 and no folder mark the sink as stopped, and messageCount() and messages() then return
    // nothing.
    m_port = 0;
    m_dir.reset();
}

bool SmtpSink::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QString SmtpSink::folder() const
{
    // Empty while stopped, because there is no temporary folder then.
    return m_dir ? m_dir->path() + QStringLiteral("/mail") : QString();
}

int SmtpSink::messageCount() const
{
    return m_dir ? int(storedEnvelopes(folder()).size()) : 0;
}

QList<SmtpSinkMessage> SmtpSink::messages() const
{
    QList<SmtpSinkMessage> result;
    if (!m_dir)
        return result;
    const QString dir = folder();
    for (const QString &env : storedEnvelopes(dir)) {
        // chopped(4) removes ".env", which leaves the base name that the .env and .eml files
        // share.
        const QString base = dir + QLatin1Char('/') + env.chopped(4);
        SmtpSinkMessage m;
        QByteArrayList items = readFile(base + QStringLiteral(".env")).split('\n');
        // The envelope lines are read in order. A short file leaves the later fields empty; a
        // one-line file, for example, sets only helo.
        if (!items.isEmpty() && items.last().isEmpty())
            items.removeLast();
        if (!items.isEmpty())
            m.helo = items.takeFirst();
        if (!items.isEmpty())
            m.mailFrom = items.takeFirst();
        m.rcptTo = items;
        // A missing .eml gives readFile's "<cannot read ...>" text as data rather than an empty
        // message.
        m.data = readFile(base + QStringLiteral(".eml"));
        result.append(m);
    }
    return result;
}

bool SmtpSink::waitForMessages(int count, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    // Polls the folder every 10 ms. It returns true at once when count is already reached,
    // including a count of 0.
    while (messageCount() < count) {
        if (deadline.hasExpired())
            return false;
        pause(10);
    }
    return true;
}

void SmtpSink::clear()
{
    if (!m_dir)
        return;
    QDir dir(folder());
    // Removes every file in the mail folder but keeps the folder, so the running server can go on
    // storing into it.
    for (const QString &name : dir.entryList(QDir::Files))
        dir.remove(name);
}
