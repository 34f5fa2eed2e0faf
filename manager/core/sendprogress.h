#pragma once

#include <functional>

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>

// Follows one send through the SMTP client's trace: the status texts, the gauge, the
// outcome and the two send logs. Only reply lines ("< " and the reply) decide anything;
// lines sent never end a send or change its phase.
class SendProgress
{
public:
    enum class Outcome { Running, Success, Error, Cancelled };

    // The gauge as the window shows it: a progress outside the range goes to the bound.
    struct Gauge {
        int minimum = 1;
        int maximum = 100;
        int progress = 1;
        bool visible = false;
        void setProgress(int value);
        void setMaximum(int value);
    };

    // What the window does for the interpreter. quit is called from inside display()
    // (the client traces QUIT and its reply back into display()); ended follows it, then
    // logsFinished once both logs carry their closing lines.
    struct Hooks {
        std::function<void(const QByteArray &)> status;
        std::function<void()> gaugeChanged;
        std::function<void()> quit;
        std::function<void(Outcome)> ended;
        std::function<void()> logsFinished;
        std::function<QByteArray()> now; // the date and time text of the logs
    };

    static constexpr const char *XMailerLine = "X-Mailer: Quillpost 1.3 by Brindlemoor";
    static constexpr const char *DialogLogName = "MailDialog.txt";
    static constexpr const char *TimeoutLogName = "Timeout.txt";

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    // A new send: flags cleared, both logs opened, the body the send hands out.
    void start(const QByteArrayList &bodyLines);

    // The number of recipients the send hands the client: the M of "N of M".
    void setRecipientTotal(int count) { m_total = count; }
    // A further send to those an earlier one left: the counts name the whole list, the
    // recipients earlier sends reached and those they settled (reached or refused for good).
    // start() clears them.
    void setEarlierSends(int reached, int settled);

    // The fields the send leaves out as no mail address, before the client starts: the
    // dialogue log names each of them, and the status at the end names them all.
    void setLeftOut(const QByteArrayList &fields);

    // Where the send stands, named for what Cancel Send means there.
    enum class Phase {
        NotConnected, // being prepared: no connection asked for yet
        Connecting,   // the connection, the greeting and HELO, up to the first MAIL FROM
        Recipients,   // MAIL FROM, RCPT TO or RSET: nothing of this transaction delivered
        Message,      // DATA sent, up to the end mark: its 354, header and body lines
        EndMark,      // the end mark sent: its reply delivers the transaction or not
        Decided,      // the outcome is fixed; the QUIT that ends the send may still run
    };
    // What Cancel Send asks of the client.
    enum class CancelAction {
        EndNow,         // nothing to tell a server
        DropConnection, // closed at once, no QUIT (Abort): the server keeps nothing
        Quit,           // QUIT once the reply under way is in
        AwaitReply,     // QUIT once the end mark's reply is in; that reply still decides
        Nothing,        // the outcome stands
    };
    // Cancel Send's meaning in each phase.
    static CancelAction cancelAction(Phase phase);
    Phase phase() const { return m_phase; }

    // The window starts the connection for this send.
    void startConnecting();

    // Cancel Send: what it asks of the client now. Except where the end mark's reply is
    // awaited, the send is decided as cancelled at once: what the client traces from here on
    // goes to the log only.
    CancelAction beginCancel();
    // The client has done what beginCancel asked. False when a reply decided the send
    // meanwhile (or no cancel was under way): the outcome stands. Otherwise the send ends as
    // cancelled: after a delivered transaction its logs are finished and its status names
    // whom the mail reached; else it ends with "Status: Send canceled.", no log file and no
    // ended hook: the window keeps what the panel holds.
    bool endCancel();

    // One trace line of the client.
    void display(const QByteArray &line);

    // Body line lineNum (from 1) for a buffer of maxLen characters; false once the body
    // has ended. A line of maxLen characters or more goes out as its first maxLen - 1.
    bool bodyLine(int lineNum, int maxLen, QByteArray *line);

    // The header line as it goes out: the X-Mailer line follows the Subject line in the
    // same write when the buffer of size bytes (its terminating zero included) has room.
    static QByteArray headerLine(const QByteArray &line, int size);

    Gauge &gauge() { return m_gauge; }
    const Gauge &gauge() const { return m_gauge; }
    bool inDataPhase() const { return m_inDataPhase; }
    bool sendFinished() const { return m_sendFinished; }
    Outcome outcome() const { return m_outcome; }
    QByteArray lastRcptLine() const { return m_lastRcptLine; }
    // Recipients of this send so far, and those the server refused without ending it.
    int recipientCount() const { return m_recipients; }
    int refusedCount() const { return m_refused; }
    // The recipients the mail reached, by position in the client's list (from 0), in
    // order: accepted in a transaction whose end mark was accepted.
    const QList<int> &reached() const { return m_reached; }
    // The recipients a further send should reach, by position, in order, once the mail
    // reached some of the whole list: after a send that stopped, every one neither reached
    // nor refused for good; after a success, those refused for now. Empty otherwise.
    QList<int> leftToSend() const;
    // Recipients of the whole list the mail reached, this send's and earlier ones', and of
    // how many.
    int reachedOverall() const { return m_earlierReached + int(m_reached.size()); }
    int totalOverall() const { return m_earlierSettled + qMax(m_total, m_recipients); }
    // "The mail was sent to N of M recipients." over the whole list once some got it;
    // empty before.
    QByteArray reachedCount() const;
    static QByteArray reachedCount(int reached, int total);
    int bodyLineCount() const { return int(m_body.size()); }

    const QByteArrayList &dialogLog() const { return m_dialogLog; }
    const QByteArrayList &timeoutLog() const { return m_timeoutLog; }
    // A log as its file holds it: every line followed by CR LF.
    static QByteArray fileBytes(const QByteArrayList &log);

    // Writes both logs into the folder, each replacing an earlier file; both are tried.
    // Returns the error messages, empty when both were written.
    QStringList saveLogs(const QString &folder) const;

private:
    void appendLog(QByteArrayList &log, const QByteArray &line);
    void setStatus(const QByteArray &text);
    void gaugeChanged();
    void finish(Outcome outcome, bool quit = true);
    void succeed();
    // Ends the send with "Status: Error - " and the words of the reply that stopped it.
    void fail(const QByteArray &reply);
    // Ends the send short of the list: the count first, then what stopped it.
    void stop(Outcome outcome, const QByteArray &reason, bool quit);
    void noteCommand(const QByteArray &command);
    // What a trace line means to a send not yet decided.
    void interpret(const QByteArray &line, bool isReply, const QByteArray &text, int code,
                   bool lastLine);

    // The command whose reply makes the client's Mail stop unless it is the expected one.
    enum class Step { None, Sender, Data, EndMark, Reset };

    Hooks m_hooks;
    Gauge m_gauge;
    QByteArrayList m_body;
    QByteArrayList m_dialogLog;
    QByteArrayList m_timeoutLog;
    QByteArray m_lastRcptLine; // kept from send to send
    int m_total = 0;
    int m_recipients = 0; // recipients settled: accepted, or refused for good
    int m_refused = 0;
    int m_nextPosition = 0; // of the next recipient the client offers
    int m_offeredPosition = 0; // of the recipient whose reply is awaited
    QList<int> m_acceptedNow; // positions accepted in this transaction
    QList<int> m_reached;
    QList<int> m_refusedForNow;
    QList<int> m_refusedForGood;
    int m_earlierReached = 0;
    int m_earlierSettled = 0;
    QByteArray m_firstRefusal; // the reply text
    QByteArray m_leftOutNote;  // follows the closing status; empty when none was left out
    bool m_furtherTransaction = false; // a 452 left recipients for the next transaction
    bool m_awaitingRcptReply = false;
    bool m_cancelling = false; // between beginCancel and endCancel
    Phase m_phase = Phase::NotConnected;
    void decideCancelled();
    bool m_inDataPhase = false;
    bool m_sendFinished = false;
    bool m_inTransaction = false; // MAIL FROM was sent
    Step m_step = Step::None;
    Outcome m_outcome = Outcome::Running;
};
