/*
 * Plays the header's script over TCP: ScriptedServerWorker lives in the ServerThread, accepts the
 * first connection and steps through the script as client bytes arrive or timers fire, while
 * ScriptedServer on the test's thread only reads the results. Every field the test reads
 * (connected, finished, clientClosed, failures, received) is written by the worker under the
 * owner's mutex, so both threads may touch them at once. The worker's own parse state (m_in,
 * m_step, m_expecting, m_done) is only used in the worker thread. The blocking start of
 * ServerThread makes listening finish before the constructor returns.
 */
#include "tests/support/scriptedserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

class ScriptedServerWorker : public QObject {
public:
    ScriptedServerWorker(ScriptedServer *owner, QStringList script)
        : m_owner(owner)
        , m_script(std::move(script))
    {
    }

    // Runs in the worker thread through ServerThread::start; port 0 asks the system for any free
    // port, and 0 comes back when listening fails, which the constructor records as a failure.
    quint16 listen()
    {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, &ScriptedServerWorker::onNewConnection);
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            return 0;
        return m_server->serverPort();
    }

    // The socket's signals are disconnected first so that no disconnected signal raised by abort()
    // reaches onDisconnected during teardown.
    void shutdown()
    {
        if (m_socket) {
            m_socket->disconnect(this);
            m_socket->abort();
        }
        if (m_server)
            m_server->close();
    }

private:
    // Appended under the owner's mutex because the test thread may call failures() at the same
    // moment.
    void fail(const QString &text)
    {
        QMutexLocker lock(&m_owner->m_mutex);
        m_owner->m_failures << text;
    }

    void onNewConnection()
    {
        // Only the first connection ever becomes m_socket, and it is never reset, so even a client
        // that reconnects after a close is refused as a second connection.
        while (QTcpSocket *s = m_server->nextPendingConnection()) {
            if (m_socket) {
                fail(QStringLiteral("a second connection"));
                s->abort();
                s->deleteLater();
                continue;
            }
            m_socket = s;
            // Turns off Nagle's delay so each scripted line leaves at once instead of waiting to
            // be coalesced.
            m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            connect(m_socket, &QTcpSocket::readyRead, this, &ScriptedServerWorker::onReadyRead);
            connect(m_socket, &QTcpSocket::disconnected, this, &ScriptedServerWorker::onDisconnected);
            {
                QMutexLocker lock(&m_owner->m_mutex);
                m_owner->m_connected = true;
            }
            // Playing starts at once, so leading S: steps such as a greeting go out without
            // waiting for the client.
            advance();
        }
    }

    // Every byte is recorded for received() first; m_in keeps only what no step has consumed.
    // Bytes resume the script only while a C: or D: step waits; after the end they are a failure,
    // and otherwise, e.g. during a W: pause, they stay buffered for the next step.
    void onReadyRead()
    {
        const QByteArray bytes = m_socket->readAll();
        {
            QMutexLocker lock(&m_owner->m_mutex);
            m_owner->m_received += bytes;
        }
        m_in += bytes;
        if (m_expecting)
            advance();
        else if (m_done && !m_in.isEmpty()) {
            fail(QStringLiteral("unexpected from client after the script: ")
                 + QString::fromLatin1(m_in.left(200)));
            m_in.clear();
        }
    }

    void onDisconnected()
    {
        // A close the server caused itself (X: close, X: drop, the QUIT reply, a mismatch) does
        // not count as the client closing; finish then stops all later steps.
        if (!m_weClosed) {
            if (m_expecting)
                fail(QStringLiteral("client closed while expected: ") + m_script.value(m_step));
            QMutexLocker lock(&m_owner->m_mutex);
            m_owner->m_clientClosed = true;
        }
        m_expecting = false;
        finish();
    }

    // m_done stops advance and makes later client bytes count as unexpected; m_finished is the
    // copy the test thread reads.
    void finish()
    {
        m_done = true;
        QMutexLocker lock(&m_owner->m_mutex);
        m_owner->m_finished = true;
    }

    // Plays steps until one has to wait for the client or for time.
    void advance()
    {
        // Cleared on every entry, so it is true only when this call stops at a C: or D: step still
        // lacking a whole line.
        m_expecting = false;
        while (!m_done && m_socket) {
            if (m_step >= m_script.size()) {
                finish();
                if (!m_in.isEmpty()) {
                    fail(QStringLiteral("unexpected from client after the script: ")
                         + QString::fromLatin1(m_in.left(200)));
                    m_in.clear();
                }
                return;
            }
            const QString entry = m_script.at(m_step).trimmed();
            const QString kind = entry.left(2);
            // Parsed by position: two characters of kind, one separator, then the argument, e.g.
            // "C: QUIT" gives kind "C:" and arg "QUIT".
            const QString arg = entry.size() > 3 ? entry.mid(3) : QString();
            if (entry.isEmpty() || entry.startsWith(QLatin1Char('#'))) {
                ++m_step;
            } else if (kind == QLatin1String("S:")) {
                m_socket->write(ScriptedServer::unescape(arg) + "\r\n");
                ++m_step;
            } else if (kind == QLatin1String("R:")) {
                m_socket->write(ScriptedServer::unescape(arg));
                ++m_step;
            } else if (kind == QLatin1String("C:")) {
                // Waits for a whole line; the comparison includes CR LF, so a line ended by LF
                // alone fails.
                const qsizetype lf = m_in.indexOf('\n');
                if (lf < 0) {
                    m_expecting = true;
                    return;
                }
                const QByteArray got = m_in.left(lf + 1);
                m_in.remove(0, lf + 1);
                const QByteArray want = ScriptedServer::unescape(arg) + "\r\n";
                // After a Q: step a QUIT in place of the expected line is answered with the Q:
                // text and ends the dialogue without a failure; a QUIT that is the expected line
                // matches normally.
                if (got != want && !m_quitReply.isNull() && got == "QUIT\r\n") {
                    m_socket->write(m_quitReply + "\r\n");
                    m_weClosed = true;
                    m_socket->disconnectFromHost();
                    finish();
                    return;
                }
                if (got != want) {
                    // Both lines are percent-encoded except the listed punctuation, so CR, LF and
                    // other control bytes show readably.
                    fail(QStringLiteral("expected %1 but client sent %2")
                             .arg(QString::fromLatin1(want.toPercentEncoding(" <>@.:-_")),
                                  QString::fromLatin1(got.toPercentEncoding(" <>@.:-_"))));
                    m_weClosed = true;
                    m_socket->abort();
                    finish();
                    return;
                }
                ++m_step;
            } else if (kind == QLatin1String("D:")) {
                // A message's data: any lines up to the end mark.
                for (;;) {
                    // Lines are consumed as they arrive, so data split across reads resumes here
                    // with earlier lines already removed; only the exact line ".\r\n" ends the
                    // step.
                    const qsizetype lf = m_in.indexOf('\n');
                    if (lf < 0) {
                        m_expecting = true;
                        return;
                    }
                    const bool endMark = m_in.left(lf + 1) == ".\r\n";
                    m_in.remove(0, lf + 1);
                    if (endMark)
                        break;
                }
                ++m_step;
            } else if (kind == QLatin1String("Q:")) {
                m_quitReply = ScriptedServer::unescape(arg);
                ++m_step;
            } else if (kind == QLatin1String("W:")) {
                ++m_step;
                // The timer calls advance again in this thread; client bytes arriving meanwhile
                // wait in m_in. A non-numeric argument gives 0, a pause of one event-loop turn.
                QTimer::singleShot(arg.trimmed().toInt(), this, &ScriptedServerWorker::advance);
                return;
            } else if (kind == QLatin1String("X:")) {
                ++m_step;
                const QString what = arg.trimmed();
                // close lets queued output leave first; drop discards it and resets; hold only
                // ends the script and keeps the connection, so later client bytes count as
                // unexpected.
                if (what == QLatin1String("close")) {
                    m_weClosed = true;
                    m_socket->disconnectFromHost();
                    finish();
                    return;
                }
                if (what == QLatin1String("drop")) {
                    m_weClosed = true;
                    m_socket->abort();
                    finish();
                    return;
                }
                if (what == QLatin1String("hold")) {
                    finish();
                    return;
                }
                // The step was already counted, so an unknown X: argument is recorded and playing
                // goes on with the next entry.
                fail(QStringLiteral("bad script step: ") + entry);
            } else {
                fail(QStringLiteral("bad script step: ") + entry);
                ++m_step;
            }
        }
    }

    ScriptedServer *m_owner;
    QStringList m_script;
    QTcpServer *m_server = nullptr;
    QTcpSocket *m_socket = nullptr;
    QByteArray m_in;
    int m_step = 0;
    bool m_expecting = false;
    bool m_done = false;
    bool m_weClosed = false;
    QByteArray m_quitReply; // null until a "Q:" step
};

// m_thread deletes the worker when it stops; listen has run before the constructor returns, so
// port() is ready at once.
ScriptedServer::ScriptedServer(const QStringList &script)
{
    auto *worker = new ScriptedServerWorker(this, script);
    m_port = m_thread.start(worker, [worker] { return worker->listen(); },
                            [worker] { worker->shutdown(); });
    if (m_port == 0)
        m_failures << QStringLiteral("cannot listen on 127.0.0.1");
}

ScriptedServer::~ScriptedServer()
{
    // Runs shutdown and deletes the worker in its thread, so the worker cannot touch this object
    // after it is gone.
    m_thread.stop();
}

// Polls the shared flags under the mutex while pumping the caller's events, so objects on the test
// thread, such as a client socket, keep running during the wait.
bool ScriptedServer::waitForDone(int ms, bool mustClose)
{
    QDeadlineTimer deadline(ms);
    for (;;) {
        {
            QMutexLocker lock(&m_mutex);
            if (m_finished && (!mustClose || m_clientClosed))
                return true;
        }
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

bool ScriptedServer::connected() const
{
    QMutexLocker lock(&m_mutex);
    return m_connected;
}

bool ScriptedServer::finished() const
{
    QMutexLocker lock(&m_mutex);
    return m_finished;
}

bool ScriptedServer::clientClosed() const
{
    QMutexLocker lock(&m_mutex);
    return m_clientClosed;
}

QStringList ScriptedServer::failures() const
{
    QMutexLocker lock(&m_mutex);
    return m_failures;
}

QByteArray ScriptedServer::received() const
{
    QMutexLocker lock(&m_mutex);
    return m_received;
}

QByteArray ScriptedServer::unescape(const QString &text)
{
    const QByteArray in = text.toLatin1();
    QByteArray out;
    out.reserve(in.size());
    // A backslash at the very end stays as is, and an unknown escape keeps both characters; \xHH
    // takes exactly two characters, e.g. "\x41" gives byte 0x41, and non-hex digits give a zero
    // byte.
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c != '\\' || i + 1 >= in.size()) {
            out += c;
            continue;
        }
        const char n = in[++i];
        switch (n) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        case 'x':
            if (i + 2 < in.size()) {
                out += char(in.mid(i + 1, 2).toInt(nullptr, 16));
                i += 2;
            } else {
                out += "\\x";
            }
            break;
        default:
            out += '\\';
            out += n;
        }
    }
    return out;
}
