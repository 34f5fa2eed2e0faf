/*
 * Lets only one process per title and program folder run. The constructor builds a key from a hash
 * of the title and the canonical folder; the lock file and the local socket are both named after
 * it in the runtime folder. claim tries the lock. The winner removes any leftover socket and
 * listens, while a loser connects and sends the raise command, retrying until the holder listens
 * or five seconds pass. In the first instance, onNewConnection reads lines from each client and
 * emits raiseRequested for each exact raise command.
 */
#include "platform/justone.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include "platform/paths.h"

namespace {
const QByteArray RaiseCommand = "raise\n";

QString runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}
} // namespace

TJustOne32::TJustOne32(const QString &title, const QString &programFolder, QObject *parent)
    : QObject(parent)
{
    m_folder = programFolder.isEmpty() ? ProgramFolder::path() : programFolder;
    // canonicalPath is empty for a folder that does not exist; the cleaned absolute path then
    // stands in, so the key still depends on the folder.
    const QString canonical = QDir(m_folder).canonicalPath().isEmpty()
                                  ? QDir::cleanPath(QDir(m_folder).absolutePath())
                                  : QDir(m_folder).canonicalPath();
    // The NUL separator keeps title and folder apart, so "ab" with "/c" hashes differently from
    // "a" with "b/c". Only 24 hex characters of the hash are kept, which keeps the names short.
    const QByteArray hash = QCryptographicHash::hash((title + QChar(0) + canonical).toUtf8(),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(24);
    m_key = QStringLiteral("qp-justone-") + QString::fromLatin1(hash);
    m_runtime = runtimeFolder();
}

TJustOne32::~TJustOne32()
{
    if (m_server)
        m_server->close();
}

QString TJustOne32::socketPath() const
{
    return m_runtime + QLatin1Char('/') + m_key + QStringLiteral(".sock");
}

QString TJustOne32::lockPath() const
{
    return m_runtime + QLatin1Char('/') + m_key + QStringLiteral(".lock");
}

bool TJustOne32::claim()
{
    // After a successful claim, later calls return true at once.
    if (m_first)
        return true;
    const QDeadlineTimer deadline(5000);
    while (true) {
        if (!m_lock) {
            m_lock = std::make_unique<QLockFile>(lockPath());
            // A lock is stale only when its process is gone, never by age.
            m_lock->setStaleLockTime(0);
        }
        // tryLock(0) does not wait; the surrounding loop supplies the retries.
        if (m_lock->tryLock(0)) {
            const QString path = socketPath();
            // This process now holds the lock, so a socket file at this path belongs to no
            // listening holder and is removed before listen.
            QLocalServer::removeServer(path);
            m_server = new QLocalServer(this);
            m_server->setSocketOptions(QLocalServer::UserAccessOption);
            connect(m_server, &QLocalServer::newConnection, this, &TJustOne32::onNewConnection);
            // A failure to listen is only logged; this instance still counts as first.
            if (!m_server->listen(path))
                qWarning("TJustOne32: cannot listen on %s: %s", qPrintable(path),
                         qPrintable(m_server->errorString()));
            m_first = true;
            return true;
        }
        const QFileInfo lockInfo(lockPath());
        // Any error other than the lock being held elsewhere, or a lock path taken by something
        // that is not a file, ends the wait.
        if (m_lock->error() != QLockFile::LockFailedError
            || (lockInfo.exists() && !lockInfo.isFile())) {
            // No lock can be made at all: run unguarded rather than never start.
            qWarning("TJustOne32: cannot create %s", qPrintable(lockPath()));
            m_first = true;
            return true;
        }
        // Another instance holds the lock; it listens as soon as it has it.
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        // The holder may have the lock but not yet be listening. The connection then fails, and
        // the loop sleeps 20 ms and tries again until the deadline.
        if (socket.waitForConnected(500)) {
            socket.write(RaiseCommand);
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            // The disconnect can finish at once, and then there is nothing to wait for.
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(1000);
            return false;
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
}

void TJustOne32::onNewConnection()
{
    // All pending connections are drained, and each socket deletes itself when it disconnects.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // The request may arrive in pieces; anything else a client sends is dropped.
            while (socket->canReadLine()) {
                if (socket->readLine() == RaiseCommand)
                    emit raiseRequested();
            }
            // The raise command is 6 bytes, so more than 64 unread bytes without a line break
            // cannot be one; aborting stops the buffer from growing.
            if (socket->bytesAvailable() > 64)
                socket->abort();
        });
    }
}

void TJustOne32::raiseWindow(QWidget *window)
{
    if (!window)
        return;
    // A minimised window is restored; any other window is only shown.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}
