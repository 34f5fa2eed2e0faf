#pragma once

#include <functional>
#include <memory>
#include <stdexcept>

#include <QByteArray>
#include <QByteArrayView>

#include "mailclients/lineclient.h"
#include "platform/wait.h"

// POP3 (RFC 1939) client component: connect, USER, PASS, STAT, RETR, DELE, RSET, QUIT. Every
// operation blocks inside the wait control and returns a Boolean; a failure leaves its reason
// in ErrorMessage. An operation that needs an earlier step runs it itself: a transaction
// command logs in first, the log-in connects first.
//
// Two variants share the code: TPop3Client, the manager's, with a Port (default "pop3") and a
// number reader that wraps silently; and TNotifierPop3Client, the notifier's, which always
// connects to the service "pop3" and whose number reader raises EIntOverflow above
// 2147483647.

enum TPop3State {
    pop3Disconnected = 0, // no connection
    pop3WaitingUser = 1,  // greeting accepted, USER not yet sent
    pop3WaitingPass = 2,  // USER accepted, PASS not yet sent
    pop3Transaction = 3,  // logged in: STAT, RETR, DELE, RSET
    pop3Update = 4,       // declared by the protocol; never entered
};

// One line of the trace.
using TPop3Display = TLineDisplay;
using TNotifyEvent = std::function<void(QObject *Sender)>;

// The integer-overflow error of the notifier's number reader.
class EIntOverflow : public std::runtime_error {
public:
    EIntOverflow();
    QByteArray message() const { return QByteArray(what()); }
};

namespace pop3cli {
// Passes over TAB, LF, CR and space.
const char *SkipBlanks(const char *text);
// Skips blanks and reads decimal digits (value * 10 + digit); no digit gives 0. Wraps modulo
// 2^32, or raises EIntOverflow once the value passes 2147483647 when checkOverflow is set.
// end, when given, receives the position after the digits.
quint32 ParseDecimal(const char *text, bool checkOverflow, const char **end = nullptr);
// Removes leading and trailing blanks and control characters; a CR or LF inside becomes a
// blank, so no value can add a command line of its own.
QByteArray TrimValue(const QByteArray &text);
// The size a RETR reply announces ("+OK 4123 octets"), or -1 when it names none.
qint64 AnnouncedOctets(QByteArrayView reply);
} // namespace pop3cli

class TCustomPop3Client : public TLineClient {
    Q_OBJECT
public:
    ~TCustomPop3Client() override;

    QByteArray UserName() const { return m_userName; }
    void setUserName(const QByteArray &userName) { m_userName = userName; }
    QByteArray PassWord() const { return m_passWord; }
    void setPassWord(const QByteArray &passWord) { m_passWord = passWord; }
    QByteArray LastResponse() const;
    // LastResponse without a copy; during OnMessageLine it views the client's or the socket's
    // buffer and is valid until the handler returns.
    QByteArrayView LastResponseView() const;
    TPop3State ProtocolState() const { return m_state; }
    int MsgCount() const { return m_msgCount; }
    int MsgSize() const { return m_msgSize; }
    int MsgLines() const { return m_msgLines; }
    void setMsgLines(int lines) { m_msgLines = lines; }
    int MsgNum() const { return m_msgNum; }
    void setMsgNum(int num) { m_msgNum = num; }
    QByteArray MsgUidl() const { return QByteArray(); }

    // A message line longer than this goes on as the next line: the most one line of a
    // hostile server can hold in memory here.
    static constexpr qsizetype MessageLineLimit = 16 * 1024 * 1024;

    TNotifyEvent OnMessageBegin;
    TNotifyEvent OnMessageEnd;
    TNotifyEvent OnMessageLine; // the whole line, however long, is in LastResponse
    // No operation fires these six.
    TNotifyEvent OnListBegin;
    TNotifyEvent OnListEnd;
    TNotifyEvent OnListLine;
    TNotifyEvent OnUidlBegin;
    TNotifyEvent OnUidlEnd;
    TNotifyEvent OnUidlLine;

    bool Connect();
    bool User();
    bool Pass();
    bool Stat();
    bool Retr();
    bool Dele();
    bool Rset();
    bool Quit();

protected:
    TCustomPop3Client(QObject *AOwner, QByteArray port, bool checkOverflow);

private:
    bool PassCommand(const QByteArray &word);
    bool TransactionCommand(const QByteArray &word, const QByteArray &argument);
    bool ReceiveMultiLine(const TNotifyEvent &onBegin, const TNotifyEvent &onLine,
                          const TNotifyEvent &onEnd);
    bool ParseCountAndSize();
    void SendCommand(const QByteArray &line, const QByteArray &shown = QByteArray());
    bool GetResponse();
    // After the session ended on a read that ran out of time.
    void ReceiveTimedOut();
    void SocketLineTooLong();
    void SocketSessionClosed() override;
    void fire(const TNotifyEvent &event);

    bool m_checkOverflow;
    QByteArray m_userName;
    QByteArray m_passWord;
    TPop3State m_state = pop3Disconnected;
    // The message line in place of m_lastResponse while OnMessageLine runs.
    QByteArrayView m_messageLine;
    // The pieces of a message line that the socket cut, joined.
    QByteArray m_longLine;
    bool m_inMessageLine = false;
    bool m_lineCut = false;
    int m_msgCount = 0;
    int m_msgSize = 0;
    int m_msgNum = 0;
    int m_msgLines = 0;
};

// The manager's client: Port is a service name or a number, default "pop3".
class TPop3Client : public TCustomPop3Client {
    Q_OBJECT
public:
    explicit TPop3Client(QObject *AOwner = nullptr);

    QByteArray Port() const { return m_port; }
    void setPort(const QByteArray &port) { m_port = port; }
};

// The notifier's client: always the service "pop3"; a STAT number above 2147483647 raises
// EIntOverflow out of Stat.
class TNotifierPop3Client : public TCustomPop3Client {
    Q_OBJECT
public:
    explicit TNotifierPop3Client(QObject *AOwner = nullptr);
};
