#pragma once

#include <memory>

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real Dovecot POP3 server for tests: one user with a Maildir mailbox, listening on
// 127.0.0.1 on a free port, in a temporary folder that goes away with the object.
//
//   DovecotServer dovecot;
//   dovecot.addMessage(bytes);            // any number, before or after start
//   QVERIFY2(dovecot.start("joe", "secret"), qPrintable(dovecot.errorText()));
//   client.setPort(dovecot.portText());   // or a service lookup that returns port()
//   ...
//   dovecot.messages();                   // what is left in the mailbox, in load order
//   dovecot.stop();                       // also done by the destructor
//
// Messages are stored as given (end their lines with CR LF); the server dot-stuffs them on
// the wire. Mail is accessed as nobody (Dovecot refuses root); the folders are opened to
// everyone so its login and auth processes can reach them; failed log-ins are answered at
// once (auth_failure_delay = 0).
class DovecotServer {
public:
    DovecotServer();
    ~DovecotServer();
    DovecotServer(const DovecotServer &) = delete;
    DovecotServer &operator=(const DovecotServer &) = delete;

    void addMessage(const QByteArray &bytes);

    // Writes the configuration, starts dovecot and waits (bounded) until it greets. False
    // with errorText() when it did not come up.
    bool start(const QByteArray &user, const QByteArray &password);
    void stop();
    bool isRunning() const;

    quint16 port() const { return m_port; }
    QByteArray portText() const { return QByteArray::number(m_port); }
    QString folder() const { return m_dir.path(); }
    // The user's Maildir, for a server that delivers into it.
    QString mailFolder() const { return mailDir(); }
    QString errorText() const { return m_error; }
    QString log() const;

    // The messages still in the mailbox (after DELE and QUIT), in the order they were added.
    QList<QByteArray> messages() const;

private:
    QString mailDir() const;
    bool writeConfig(const QByteArray &user, const QByteArray &password);
    bool waitForGreeting(int ms);

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    int m_added = 0;
    QString m_error;
};
