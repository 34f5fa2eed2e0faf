#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class QProcess;

// One message as the sink accepted it.
struct SmtpSinkMessage
{
    QByteArray helo;        // the name the client gave with HELO
    QByteArray mailFrom;    // MAIL FROM address, without angle brackets
    QByteArrayList rcptTo;  // RCPT TO addresses in the order sent, without brackets
    QByteArray data;        // the DATA bytes: dot-stuffing removed, CR LF kept, no final "."

    // data split at CR LF; the empty piece after the last CR LF is left out.
    QByteArrayList lines() const;
    // The header lines (up to the first empty line), continuation lines not joined.
    QByteArrayList headerLines() const;
    // The lines after the first empty line.
    QByteArrayList bodyLines() const;
    // The value of the first header field with this name (case-insensitive), or null.
    QByteArray header(const QByteArray &name) const;
};

// A real SMTP server for the tests: Debian's aiosmtpd (run from /usr/bin/python3
// with smtpsink.py beside this file) on 127.0.0.1 and a free port, storing every
// accepted message in a temporary folder. It accepts any sender, and any recipient but
// those whose local part begins as smtpsink.py says ("busy", "full"...): it refuses them.
//
//     SmtpSink sink;
//     QVERIFY2(sink.start(), qPrintable(sink.errorString()));
//     client.setHost(sink.host()); client.setPort(sink.portText());
//     ... send ...
//     QVERIFY(sink.waitForMessages(1));
//     SmtpSinkMessage m = sink.messages().at(0);
//
// The destructor stops the server and removes the folder.
class SmtpSink
{
public:
    SmtpSink();
    ~SmtpSink();
    SmtpSink(const SmtpSink &) = delete;
    SmtpSink &operator=(const SmtpSink &) = delete;

    // Refusals for the next start(): every end of data answered with reply (a reply
    // that does not start with 2 stores nothing), and a message whose line holds more
    // than bytes bytes refused with "500 5.5.2 Line too long". Empty or 0: none.
    void setDataReply(const QByteArray &reply) { m_dataReply = reply; }
    void setLineLimit(int bytes) { m_lineLimit = bytes; }

    // Starts the server and waits (at most timeoutMs) until it accepts a
    // connection and greets with 220. False with errorString() on failure.
    bool start(int timeoutMs = 15000);
    void stop();
    bool isRunning() const;

    QByteArray host() const { return QByteArrayLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    QByteArray portText() const { return QByteArray::number(m_port); }
    QString folder() const;
    QString errorString() const { return m_error; }

    // Messages stored so far, in the order accepted.
    int messageCount() const;
    QList<SmtpSinkMessage> messages() const;
    // Waits, bounded, until at least count messages are stored.
    bool waitForMessages(int count, int timeoutMs = 10000) const;
    // Forgets the stored messages (the server keeps running).
    void clear();

    static QString scriptPath();

private:
    bool fail(const QString &why);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_error;
    QByteArray m_dataReply;
    int m_lineLimit = 0;
};
