#pragma once

#include <QByteArray>
#include <QMutex>
#include <QStringList>

#include "tests/support/serverthread.h"

class ScriptedServerWorker;

// A fake server on 127.0.0.1, port 0, that plays one dialogue with the first client that
// connects. It runs in a thread of its own, so it answers while the client blocks.
//
// Script, one step per entry (leading blanks of an entry are ignored):
//   "S: text"   send text followed by CR LF
//   "R: bytes"  send the bytes as they stand, nothing added
//   "C: text"   the client must send exactly this line, ended by CR LF; anything else is a
//               failure and the server drops the connection
//   "D:"        the client sends any lines up to and including the line "." (a message's
//               data); they are not checked
//   "W: ms"     pause for ms milliseconds
//   "X: close"  close the connection (what was sent leaves first)
//   "X: drop"   reset the connection at once
//   "X: hold"   stay silent until the client closes (also what happens at the end)
//   "Q: text"   from here on the client may quit at any "C:" step: a line QUIT in place of
//               the expected one is answered with text, and the server closes
//   "# ..."     a comment
// Texts of S, R, C and Q take the escapes \r \n \t \\ and \xHH.
// After the last step the server only listens: bytes from the client are a failure
// ("unexpected"). A second connection is refused and counted as a failure.
class ScriptedServer {
public:
    explicit ScriptedServer(const QStringList &script);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer &) = delete;
    ScriptedServer &operator=(const ScriptedServer &) = delete;

    quint16 port() const { return m_port; }
    QByteArray portText() const { return QByteArray::number(m_port); }

    // Pumps the caller's events until every step has played (and, with clientClosed, the
    // client has closed too), at most ms milliseconds. True when that happened.
    bool waitForDone(int ms = 5000, bool clientClosed = false);

    bool connected() const;     // a client has connected
    bool finished() const;      // every step has played
    bool clientClosed() const;  // the client closed the connection
    QStringList failures() const;
    QString failureText() const { return failures().join(QStringLiteral("; ")); }
    QByteArray received() const; // every byte the client sent

    static QByteArray unescape(const QString &text);

private:
    friend class ScriptedServerWorker;
    ServerThread m_thread;
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    bool m_connected = false;
    bool m_finished = false;
    bool m_clientClosed = false;
    QStringList m_failures;
    QByteArray m_received;
};
