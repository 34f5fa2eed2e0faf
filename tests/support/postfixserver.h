#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QTemporaryDir>

// A real Postfix for tests: a private instance of Debian's postfix with its own configuration,
// queue and data folders in a temporary folder, listening on 127.0.0.1 on a free port, that
// delivers every recipient of any domain into one Maildir (a Dovecot fixture's, so that mail
// sent through it can be checked over POP3). Its settings are Postfix's defaults otherwise:
// 1,000 recipients a transaction. It logs into maillog in its folder, never to syslog, and
// touches no system configuration. Postfix needs root to start.
//
//   DovecotServer dovecot;
//   PostfixServer postfix(dovecot.mailFolder());
//   QVERIFY2(postfix.start(), qPrintable(postfix.errorText()));
//   client.setPort(postfix.portText());
//   ... send ...
//   QVERIFY2(postfix.waitForDelivered(n), qPrintable(postfix.errorText()));
//   postfix.recipients();                  // who got each message
//   postfix.stop();                        // also done by the destructor
//
// Messages are delivered as nobody, so the Maildir is handed to nobody. Nothing leaves the
// machine: a domain the instance does not deliver is refused.
class PostfixServer {
public:
    explicit PostfixServer(const QString &mailDir);
    ~PostfixServer();
    PostfixServer(const PostfixServer &) = delete;
    PostfixServer &operator=(const PostfixServer &) = delete;

    // Why this machine cannot run one (not root, no postfix); empty when it can.
    static QString unavailableReason();

    // Writes the configuration, starts Postfix and waits (bounded) until it greets. False
    // with errorText() when it did not come up.
    bool start();
    void stop();
    bool isRunning() const;

    quint16 port() const { return m_port; }
    QByteArray portText() const { return QByteArray::number(m_port); }
    QString folder() const { return m_dir.path(); }
    QString errorText() const { return m_error; }
    QString log() const;

    // Messages delivered into the Maildir so far.
    int delivered() const;
    // Waits, bounded, until at least count messages are delivered and the queue is empty.
    // False with errorText() naming how far it got.
    bool waitForDelivered(int count, int timeoutMs = 60000);
    // The recipient of each delivered message (its Delivered-To line), in file-name order.
    QByteArrayList recipients() const;
    // Removes the delivered messages.
    void clearMailbox();

    // Refuses these recipients ("554 5.7.1 ... Access denied", through a recipient access
    // map; or with the reply given, such as "450 4.2.1 Mailbox busy") in every session that
    // starts after the call. Called before start(), also with none, it makes the instance
    // check the map; each session then has a server process of its own, which reads the map
    // as it stands. False when the map cannot be written or the running instance was
    // started without it.
    bool setRefusedRecipients(const QByteArrayList &addresses,
                              const QByteArray &reply = QByteArray());

private:
    QString configDir() const;
    QString queueDir() const;
    QString accessMapPath() const;
    QStringList messageFiles() const;
    bool makeFolders();
    bool writeConfig();
    bool runPostfix(const QString &command, int timeoutMs, QString *output);
    bool waitForGreeting(int ms);
    qint64 masterPid() const;
    bool queueEmpty() const;

    QTemporaryDir m_dir;
    QString m_mailDir;
    quint16 m_port = 0;
    bool m_running = false;
    bool m_recipientAccess = false;
    QString m_error;
};
