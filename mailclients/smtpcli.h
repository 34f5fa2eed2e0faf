#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QByteArrayList>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>

#include "mailclients/lineclient.h"

// SMTP (RFC 821) client component: HELO, MAIL FROM, RCPT TO, DATA with RFC 822 header
// lines and the owner's body lines, QUIT. Every operation blocks inside the wait control,
// returns a Boolean and leaves the reason of a failure in ErrorMessage. Every line sent is
// traced through OnDisplay as "> " + line and every reply line as "< " + line; the client's
// own replies ("554 receive timeout", "554 not connected") are traced the same way, so the
// reply code always stands in characters 3 to 5 of a "< " line. The owner's send progress
// relies on that.

enum TSmtpState {
    smtpDisconnected = 0, // no connection
    smtpConnected = 1,    // TCP connection up, HELO not yet accepted
    smtpReady = 2,        // HELO accepted
};

// One line of the trace.
using TSmtpDisplay = TLineDisplay;
// Asks for body line LineNum (from 1) in MsgLine, which takes MaxLen characters plus the
// terminating zero; the handler clears More instead of supplying a line once the body ended.
using TSmtpGetDataEvent =
    std::function<void(QObject *Sender, int LineNum, char *MsgLine, int MaxLen, bool &More)>;
// Offers a header line in a writable zero-terminated buffer of Size bytes (zero included)
// before it is sent. Emptying it drops the line; a CR LF inside makes two lines on the wire.
using TSmtpHeaderLineEvent = std::function<void(QObject *Sender, char *Msg, int Size)>;
// Sees the whole header list before it is sent.
using TSmtpProcessHeaderEvent = std::function<void(QObject *Sender, QByteArrayList &HdrLines)>;

// The module's one exception class.
class SmtpException : public std::runtime_error {
public:
    explicit SmtpException(const QByteArray &message);
    QByteArray message() const { return QByteArray(what()); }
};

namespace smtpcli {
// Passes over TAB, LF, CR and space.
const char *SkipBlanks(const char *text);
// Skips blanks, then reads decimal digits into an unsigned 32-bit number (wrapping); no
// digit gives 0.
quint32 ParseDecimal(const char *text);
// The code of a reply line: its first three characters when they are digits, else 0. A
// reply starts with its code (RFC 5321 4.2); a line that starts otherwise has none.
int ReplyCode(const QByteArray &line);
// A reply line whose fourth character is not "-" ends its reply.
bool IsLastReplyLine(const QByteArray &line);
// What a reply to RCPT TO makes of its recipient.
enum class RecipientReply {
    Accepted,      // 250, 251
    LimitReached,  // 452 after a recipient of this transaction was accepted: offered again
                   // in a further transaction
    RefusedForNow, // any other 4xx: worth a later try
    Refused,       // for good
};
RecipientReply ClassifyRecipientReply(int code, bool acceptedInTransaction);
// "Tue, 4 Mar 2003 09:05:07 +0100": English names whatever the locale, ":" between the
// time fields, the numeric zone of dateTime.
QByteArray FormatMailDate(const QDateTime &dateTime);
// Removes leading and trailing blanks and control characters.
QByteArray TrimBlanks(const QByteArray &text);
// The path that MAIL FROM or RCPT TO carries for an address field: the field without its
// leading and trailing blanks and control bytes, and of "Name <addr>" the addr alone. None
// when the field is no single address: a "<", ">", double quote, blank or control byte
// outside a quoted local part, a NUL anywhere, or nothing at all. The one rule of what an
// envelope command may carry: no field can add parameters or a second path.
std::optional<QByteArray> MailPath(const QByteArray &field);
// A field as a trace line or a status text may show it: control bytes become "?".
QByteArray ShownField(const QByteArray &field);
// The line that says a recipient field was not sent to: "Left out as no mail address: " and
// the field shown between double quotes.
QByteArray LeftOutLine(const QByteArray &field);
// A header line as it goes out: each of its lines (a handler may have put a CR LF inside)
// longer than MaxHeaderLine bytes is folded, a CR LF and a blank before a blank or after a
// comma, at the last such place that keeps the line within the limit; where there is none,
// the line is broken at the limit and the rest goes on after a blank.
QByteArray FoldHeaderLine(const QByteArray &text);
constexpr int MaxHeaderLine = 998; // bytes, without the CR LF (RFC 5322 2.1.1)
} // namespace smtpcli

class TCustomSmtpClient : public TLineClient {
    Q_OBJECT
public:
    explicit TCustomSmtpClient(QObject *AOwner = nullptr);
    ~TCustomSmtpClient() override;

    QByteArray Port() const { return m_port; }
    void setPort(const QByteArray &port) { m_port = port; }
    QByteArray SignOn() const { return m_signOn; }
    void setSignOn(const QByteArray &signOn) { m_signOn = signOn; }
    QByteArray FromName() const { return m_fromName; }
    void setFromName(const QByteArray &fromName) { m_fromName = fromName; }
    const QByteArrayList &RcptName() const { return m_rcptName; }
    void setRcptName(const QByteArrayList &lines);
    QByteArray HdrFrom() const { return m_hdrFrom; }
    void setHdrFrom(const QByteArray &value) { m_hdrFrom = value; }
    QByteArray HdrTo() const { return m_hdrTo; }
    void setHdrTo(const QByteArray &value) { m_hdrTo = value; }
    QByteArray HdrSubject() const { return m_hdrSubject; }
    void setHdrSubject(const QByteArray &value) { m_hdrSubject = value; }
    QByteArray CharSet() const { return m_charSet; }
    void setCharSet(const QByteArray &charSet) { m_charSet = charSet; }
    QByteArray LastResponse() const { return m_lastResponse; }
    TSmtpState State() const { return m_state; }

    TSmtpGetDataEvent OnGetData;
    TSmtpHeaderLineEvent OnHeaderLine;
    TSmtpProcessHeaderEvent OnProcessHeader;

    virtual bool Connect();
    virtual bool Mail();
    virtual bool Quit();
    virtual bool Rset();
    virtual bool Abort();

    // The one-second pause before the 1st, 101st, 201st ... recipient goes through here, so
    // a measuring driver can take it out and count it. The product always pauses.
    using PauseFunction = void (*)(int milliseconds);
    static PauseFunction RecipientPause;
    static void blockingPause(int milliseconds);

    // The reply to RCPT TO when the transaction takes no more recipients (RFC 5321 4.5.3.1.10).
    static constexpr quint32 TooManyRecipients = 452;

    // Sizes of the buffers handed to the events. A header line longer than
    // HeaderLineRoom comes in a larger buffer, by as much as it is longer: the handler sees
    // it whole, with the room to extend it that every shorter line has.
    static constexpr int HeaderBufferSize = 1024;
    static constexpr int BodyLineMax = 1023;
    static constexpr int HeaderLineRoom = 255;

protected:
    virtual void TriggerGetData(int LineNum, char *MsgLine, int MaxLen, bool &More);
    virtual void TriggerHeaderLine(char *Msg, int Size);
    virtual void TriggerProcessHeader(QByteArrayList &HdrLines);
    virtual void OpenAttachment(QFile &File, const QByteArray &Name);
    virtual void EncodeAttachmentLine(QFile &File, QByteArray &Line, bool &More);
    virtual void CloseAttachment(QFile &File);

private:
    void SendCommand(const QByteArray &line);
    quint32 GetResponse();
    bool CheckReply(quint32 code, bool close);
    // Offers the line to the handler, then sends what it left, folded; returns that.
    QByteArray SendHeaderLine(char *buffer, int size);
    void SessionOpened() override;
    void SocketSessionClosed() override;
    void abandonMessage(const QByteArray &reason);
    // Records "554 not connected" as the error unless an earlier one stands.
    void setNotConnectedError();
    // One line of a reply whose time runs out at `until`: true for the server's, false for
    // the client's own "554 not connected" (the peer went away) or "554 receive timeout"
    // (the session ended there).
    bool readReplyLine(const QDeadlineTimer &until, QByteArray &line);
    // Reads the rest of the reply an outer GetResponse awaits, for it.
    void takeAwaitedReply();
    // The header lines, the empty line and the body of the first transaction; kept, when
    // given, as sent, for a further transaction. False when the body was abandoned.
    bool sendMessage(QByteArrayList *kept);

    QByteArray m_attachmentName; // of the attachment being read, for its errors
    QByteArray m_signOn;
    QByteArray m_fromName;
    QByteArrayList m_rcptName;
    QByteArray m_hdrFrom;
    QByteArray m_hdrTo;
    QByteArray m_hdrSubject;
    TSmtpState m_state = smtpDisconnected;
    QByteArray m_charSet = "iso-8859-1";
    bool m_quitting = false;
    // DATA went out and its end mark not yet: once the server has accepted DATA, any line
    // sent is message text.
    bool m_dataSent = false;
    bool m_replyAwaited = false; // a GetResponse waits for a line of its reply
    QDeadlineTimer m_replyUntil; // when the time of that reply runs out
    std::optional<QByteArray> m_replyTaken; // its reply, read by a Quit meanwhile
};

// The published client: adds MIME multipart/mixed messages with base64 file attachments
// named in EmailFiles. With no attachment the message is exactly the base class's.
class TSmtpClient : public TCustomSmtpClient {
    Q_OBJECT
public:
    explicit TSmtpClient(QObject *AOwner = nullptr);
    ~TSmtpClient() override;

    const QByteArrayList &EmailFiles() const { return m_emailFiles; }
    // Raises SmtpException "File not found '<name>'" at the first name that is no file;
    // the names before it stay.
    void setEmailFiles(const QByteArrayList &lines);

    bool Mail() override;

    // "= Multipart Boundary " + month day year hour minute ("Mar04030905"), English month.
    static QByteArray MakeBoundary(const QDateTime &dateTime);

protected:
    void TriggerGetData(int LineNum, char *MsgLine, int MaxLen, bool &More) override;
    void TriggerHeaderLine(char *Msg, int Size) override;

private:
    QByteArrayList m_pendingLines;
    QByteArrayList m_emailFiles;
    int m_attachmentIndex = 0;
    QByteArray m_boundary;
    QFile m_attachmentFile;
    bool m_attachmentOpen = false;
    bool m_textPart = false;
    int m_textLineCounter = 0;
};
