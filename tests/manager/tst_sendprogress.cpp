/*
 * Checks SendProgress, which reads the SMTP client's trace one line at a time through display(),
 * with sent lines starting "> " and replies "< ". From the replies it decides the outcome, the
 * status line, the gauge, who was reached and who is left to send again. Every line goes to a
 * dialogue log, and time-outs also go to a second log. Harness wires the hooks as the window does
 * and starts a send; envelope, further and dataPhase build the trace of one or more transactions.
 * The slots cover whole traces, stops after a partial delivery, Cancel Send in each phase, the
 * list left to send, a further send's counts, body and header line shaping, and saving the logs.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "manager/core/sendprogress.h"

// These enums go into QTest columns, which needs them registered as metatypes.
Q_DECLARE_METATYPE(SendProgress::Outcome)
Q_DECLARE_METATYPE(SendProgress::Phase)
Q_DECLARE_METATYPE(SendProgress::CancelAction)

namespace {

// Runs a send through the interpreter as the window does: the quit hook makes the
// client trace QUIT and its reply back into display().
struct Harness {
    SendProgress progress;
    QByteArrayList statuses;
    int quits = 0;
    int logsFinished = 0;
    QList<SendProgress::Outcome> ended;

    // Before the first line the gauge stands as the rows expect at the start: shown, at 1, with a
    // maximum two above the recipient count. One recipient thus gives the 3 that the "sender
    // refused" row expects unchanged.
    explicit Harness(const QByteArrayList &body, int recipients)
    {
        SendProgress::Hooks hooks;
        hooks.status = [this](const QByteArray &s) { statuses << s; };
        // The quit hook feeds QUIT and its 221 back into display() from inside display(), so a
        // decided send's dialogue log holds these two lines before its closing lines. quits counts
        // the calls: the traces slot expects one for a decided send and none while running.
        hooks.quit = [this] {
            ++quits;
            progress.display("> QUIT");
            progress.display("< 221 Bye");
        };
        hooks.ended = [this](SendProgress::Outcome o) { ended << o; };
        hooks.logsFinished = [this] { ++logsFinished; };
        // A fixed clock makes the Started and Finished lines of both logs predictable.
        hooks.now = [] { return QByteArray("15/12/2026 10:00:00"); };
        progress.setHooks(hooks);
        progress.start(body);
        progress.setRecipientTotal(recipients);
        progress.gauge().visible = true;
        progress.gauge().setMaximum(recipients + 2);
        progress.gauge().setProgress(1);
    }
};

// Body lines that begin like replies; sent with a "> " prefix, they must not decide the send.
// There are four, so the full gauge in the rows is 4 + 8 = 12.
const QByteArrayList kBody{"Hello", "250 lines are not replies", "550 nor is this", "354"};

// The client ends a transaction whose recipients were all refused.
const QByteArrayList kReset{"> RSET", "< 250 2.0.0 Ok"};

// Everything the client traces for one message: DATA and its 354, the header lines, a blank line,
// each body line and the end mark. The Subject line carries a second header after a CRLF, matching
// what headerLine appends. For kBody that is 9 + 4 + 1 = 14 lines.
QByteArrayList dataPhase(const QByteArrayList &body)
{
    QByteArrayList t{"> DATA", "< 354 End data with <CR><LF>.<CR><LF>",
                     "> From: me@x.test", "> To: a@x.test",
                     "> Subject: S\r\nX-Mailer: Quillpost 1.3 by Brindlemoor",
                     "> Mime-Version: 1.0", "> Content-Type: text/plain; charset=\"iso-8859-1\"",
                     "> Date: Tue, 15 Dec 2026 10:00:00 +0000", "> "};
    for (const QByteArray &line : body)
        t << "> " + line;
    t << "> .";
    return t;
}

// The opening of a first transaction: the connection, the greeting, HELO, and MAIL FROM with its
// acceptance, then one RCPT TO per reply, numbered from r1. Each entry gets its own RCPT TO, so a
// multi-line reply's last line is appended after the call rather than given as a second entry.
QByteArrayList envelope(const QByteArrayList &rcptReplies)
{
    QByteArrayList t{"Connected with SMTP server", "< 220 sink ESMTP", "> HELO host",
                     "< 250 sink", "> MAIL FROM:<me@x.test>", "< 250 2.1.0 <me@x.test>: ok"};
    int i = 0;
    for (const QByteArray &reply : rcptReplies) {
        t << "> RCPT TO:<r" + QByteArray::number(++i) + "@x.test>" << reply;
    }
    return t;
}

// A further transaction after a 452: MAIL FROM, then recipients from number `first` on.
QByteArrayList further(int first, const QByteArrayList &rcptReplies)
{
    QByteArrayList t{"> MAIL FROM:<me@x.test>", "< 250 2.1.0 <me@x.test>: ok"};
    // Numbering continues from first, so further(4, ...) after a 452 to r4 starts again with r4.
    int i = first;
    for (const QByteArray &reply : rcptReplies)
        t << "> RCPT TO:<r" + QByteArray::number(i++) + "@x.test>" << reply;
    return t;
}

} // namespace

class TestSendProgress : public QObject
{
    Q_OBJECT

private slots:
    void traces_data()
    {
        QTest::addColumn<QByteArrayList>("trace");
        QTest::addColumn<int>("recipients");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<SendProgress::Outcome>("outcome");
        QTest::addColumn<int>("gaugeMax");
        QTest::addColumn<int>("gaugeProgress");
        QTest::addColumn<bool>("gaugeVisible");
        QTest::addColumn<QByteArrayList>("timeouts"); // the time-out log's middle lines

        using O = SendProgress::Outcome;
        // The gauge maximum that most rows reaching a data phase expect. It comes from the Harness
        // body, not the trace's: 4 + 8 = 12.
        const int fullGauge = int(kBody.size()) + 8;

        // A success hides the gauge, while every error row in this table leaves it shown.
        QTest::newRow("success")
            << envelope({"< 250 2.1.5 <r1@x.test>: ok", "< 250 2.1.5 <r2@x.test>: ok"})
                   + dataPhase(kBody) + QByteArrayList{"< 250 2.0.0 Ok: queued"}
            << 2 << QByteArray("Status: Mail was successfully sent.") << O::Success
            << fullGauge << fullGauge << false << QByteArrayList{};

        // A 354 whose text holds 250 is only the go-ahead: the send stays running in the data
        // phase, with "Sending message...".
        QTest::newRow("354 that merely holds 250 is no success")
            << envelope({"< 250 ok <r1@x.test>"})
                   + QByteArrayList{"> DATA", "< 354 go ahead, max 2500000 bytes", "> x"}
            << 1 << QByteArray("Status: Sending message...") << O::Running << fullGauge << 3
            << true << QByteArrayList{};

        // The end mark's reply is judged by the code it starts with. 451 is an error even though
        // the text holds 250, and the status gives the text after the code.
        QTest::newRow("end mark refused, the reply holding 250")
            << envelope({"< 250 ok"}) + dataPhase(kBody)
                   + QByteArrayList{"< 451 try again, 250 left"}
            << 1 << QByteArray("Status: Error - try again, 250 left") << O::Error << fullGauge
            << fullGauge << true << QByteArrayList{};

        QTest::newRow("end mark refused as spam")
            << envelope({"< 250 ok"}) + dataPhase(kBody)
                   + QByteArrayList{"< 554 5.7.1 Message rejected as spam"}
            << 1 << QByteArray("Status: Error - 5.7.1 Message rejected as spam") << O::Error
            << fullGauge << fullGauge << true << QByteArrayList{};

        // With no code, the whole text after "< " follows "Error - ".
        QTest::newRow("end mark answered without a code")
            << envelope({"< 250 ok"}) + dataPhase(kBody) + QByteArrayList{"< garbage"}
            << 1 << QByteArray("Status: Error - garbage") << O::Error << fullGauge << fullGauge
            << true << QByteArrayList{};

        // One recipient gives a gauge maximum of 3, and the MAIL FROM refusal leaves the gauge at
        // 1.
        QTest::newRow("sender refused")
            << QByteArrayList{"Connected with SMTP server", "< 220 sink ESMTP", "> HELO host",
                              "< 250 sink", "> MAIL FROM:<me@x.test>",
                              "< 553 5.7.1 <me@x.test>: Sender address rejected"}
            << 1 << QByteArray("Status: Error - 5.7.1 <me@x.test>: Sender address rejected")
            << O::Error << 3 << 1 << true << QByteArrayList{};

        // A reply decides on its last line, as the client reads it.
        QTest::newRow("sender refused in a multi-line reply")
            << QByteArrayList{"Connected with SMTP server", "< 220 sink ESMTP", "> HELO host",
                              "< 250 sink", "> MAIL FROM:<me@x.test>",
                              "< 550-5.7.1 first line", "< 550 5.7.1 last line"}
            << 1 << QByteArray("Status: Error - 5.7.1 last line") << O::Error << 3 << 1 << true
            << QByteArrayList{};
        // The 550 continuation line is not the reply's last line, so the 250 after it accepts.
        QTest::newRow("a recipient's 550 line, then its 250: accepted")
            << envelope({"< 550-5.1.1 not this line", "< 250 2.1.5 ok"}) + dataPhase(kBody)
                   + QByteArrayList{"< 250 queued"}
            << 1 << QByteArray("Status: Mail was successfully sent.") << O::Success
            << fullGauge << fullGauge << false << QByteArrayList{};

        QTest::newRow("DATA refused in a multi-line reply")
            << envelope({"< 250 ok"})
                   + QByteArrayList{"> DATA", "< 554-5.5.1 Error:", "< 554 5.5.1 no valid recipients"}
            << 1 << QByteArray("Status: Error - 5.5.1 no valid recipients") << O::Error << 3 << 2
            << true << QByteArrayList{};

        // "554 not connected" is how the trace reports a lost connection; it ends the send like
        // any error.
        QTest::newRow("connection lost in the envelope")
            << envelope({"< 250 ok", "< 554 not connected"})
            << 2 << QByteArray("Status: Error - not connected") << O::Error << 4 << 2 << true
            << QByteArrayList{};

        // A 550 to a recipient ends the send, whereas the 553 in a later row is skipped and
        // counted at the end.
        QTest::newRow("recipient refused with 550")
            << envelope({"< 250 ok <r1@x.test>", "< 550 5.1.1 <r2@x.test>: unknown user"})
            << 3 << QByteArray("Status: Error - 5.1.1 <r2@x.test>: unknown user") << O::Error
            << 5 << 3 << true << QByteArrayList{};

        // With no recipient at all, DATA's 503 is the error, and the gauge maximum is 0 + 2.
        QTest::newRow("DATA refused with 503")
            << envelope({}) + QByteArrayList{"> DATA", "< 503 5.5.1 Error: need RCPT command"}
            << 0 << QByteArray("Status: Error - 5.5.1 Error: need RCPT command") << O::Error
            << 2 << 2 << true << QByteArrayList{};

        // A refusal the send goes past is still named at the end, with the count.
        QTest::newRow("recipient refused with 553 is skipped")
            << envelope({"< 553 bad <r1@x.test>", "< 250 ok <r2@x.test>"}) + dataPhase(kBody)
                   + QByteArrayList{"< 250 queued"}
            << 2
            << QByteArray("Status: Mail was sent; 1 of 2 recipients were refused (see "
                          "MailDialog.txt).")
            << O::Success << fullGauge << fullGauge << false << QByteArrayList{};

        // A reply of several lines is one answer. The 452 leaves r4 for a further
        // transaction, where a 452 before any acceptance is r4's refusal; the client ends
        // that transaction with RSET.
        QTest::newRow("too many recipients and a busy mailbox")
            << envelope({"< 250 ok", "< 450 4.2.1 mailbox busy", "< 250 ok",
                         "< 452-4.5.3 Too many recipients"})
                   + QByteArrayList{"< 452 4.5.3 try later"} + dataPhase(kBody)
                   + QByteArrayList{"< 250 queued"}
                   + further(4, {"< 452 4.5.3 Too many recipients"}) + kReset
            << 4
            << QByteArray("Status: Mail was sent to 2 of 4 recipients; 2 were refused for now and are left to send again "
                          "(see MailDialog.txt).")
            << O::Success << 6 << 6 << false << QByteArrayList{};

        // The server's limit of recipients per transaction: the first transaction's 250
        // delivers to its recipients only, and the send goes on.
        const QByteArray limit = "< 452 4.5.3 Error: too many recipients";
        const QByteArray full = "< 452 4.2.2 Mailbox full";
        // After the limit, the first transaction's 250 delivers to r1 only. The send stays running
        // for a further transaction, and the gauge keeps 2 + 2 with progress 2.
        QTest::newRow("a first transaction's 250 with recipients left")
            << envelope({"< 250 ok", limit}) + dataPhase(kBody) + QByteArrayList{"< 250 queued"}
            << 2 << QByteArray("Status: Sending message...") << O::Running << 4 << 2 << true
            << QByteArrayList{};
        // r3, turned away by the limit, starts the further transaction; once it is delivered, all
        // four are reached.
        QTest::newRow("two transactions deliver to all")
            << envelope({"< 250 ok", "< 250 ok", limit}) + dataPhase(kBody)
                   + QByteArrayList{"< 250 queued"}
                   + further(3, {"< 250 ok", "< 250 ok"}) + dataPhase(kBody)
                   + QByteArrayList{"< 250 queued as 2"}
            << 4 << QByteArray("Status: Mail was successfully sent.") << O::Success << fullGauge
            << fullGauge << false << QByteArrayList{};
        // r1 is refused for good by 553 and r4 for now by 450, while r2, r3 and r5 get through
        // across three transactions. That makes 3 of 5, and the status counts only the one refused
        // for now.
        QTest::newRow("three transactions, refusals in two")
            << envelope({"< 553 bad", "< 250 ok", limit}) + dataPhase(kBody)
                   + QByteArrayList{"< 250 queued"}
                   + further(3, {"< 250 ok", "< 450 busy", limit}) + dataPhase(kBody)
                   + QByteArrayList{"< 250 queued"} + further(5, {"< 250 ok"}) + dataPhase(kBody)
                   + QByteArrayList{"< 250 queued"}
            << 5
            << QByteArray("Status: Mail was sent to 3 of 5 recipients; 1 was refused for now and is left to send again "
                          "(see MailDialog.txt).")
            << O::Success << fullGauge << fullGauge << false << QByteArrayList{};
        // A 452 with none accepted in the transaction refuses that one recipient only.
        QTest::newRow("452 to every recipient of a later transaction")
            << envelope({"< 250 ok", limit}) + dataPhase(kBody) + QByteArrayList{"< 250 queued"}
                   + further(2, {limit, limit, limit, limit, limit}) + kReset
            << 6
            << QByteArray("Status: Mail was sent to 1 of 6 recipients; 5 were refused for now and are left to send again "
                          "(see MailDialog.txt).")
            << O::Success << 8 << 8 << false << QByteArrayList{};
        // With nothing delivered, the error names the first reply, though the later ones are 452s
        // too. Three recipients give a gauge maximum of 5.
        QTest::newRow("452 to every recipient: nothing delivered")
            << envelope({limit, full, limit}) + kReset
            << 3 << QByteArray("Status: Error - 4.5.3 Error: too many recipients") << O::Error
            << 5 << 2 << true << QByteArrayList{};
        // The 553 is named ahead of the 452s that follow it.
        QTest::newRow("452 after refusals only: the first refusal is named")
            << envelope({"< 553 5.1.3 bad", limit, limit}) + kReset
            << 3 << QByteArray("Status: Error - 5.1.3 bad") << O::Error
            << 5 << 2 << true << QByteArrayList{};
        // One member's full mailbox refuses that member only, wherever it stands.
        const QByteArray ok = "< 250 ok";
        // Before any acceptance, a 452 refuses its recipient only, so r2 to r5 are accepted in the
        // same transaction: 4 of 5.
        QTest::newRow("a member's 452 first")
            << envelope({full, ok, ok, ok, ok}) + dataPhase(kBody) + QByteArrayList{"< 250 queued"}
            << 5
            << QByteArray("Status: Mail was sent to 4 of 5 recipients; 1 was refused for now and is left to send again "
                          "(see MailDialog.txt).")
            << O::Success << fullGauge << fullGauge << false << QByteArrayList{};
        // After r1's acceptance, r2's 452 ends the transaction. The further one starts at r2,
        // whose 452 now comes before any acceptance and so refuses it, while r3 to r5 are
        // accepted.
        QTest::newRow("a member's 452 in the middle")
            << envelope({ok, full}) + dataPhase(kBody) + QByteArrayList{"< 250 queued"}
                   + further(2, {full, ok, ok, ok}) + dataPhase(kBody)
                   + QByteArrayList{"< 250 queued"}
            << 5
            << QByteArray("Status: Mail was sent to 4 of 5 recipients; 1 was refused for now and is left to send again "
                          "(see MailDialog.txt).")
            << O::Success << fullGauge << fullGauge << false << QByteArrayList{};
        // r5's 452 after four acceptances ends the transaction. Retried alone, r5 is refused and
        // the client resets, so the count is 4 of 5.
        QTest::newRow("a member's 452 last")
            << envelope({ok, ok, ok, ok, full}) + dataPhase(kBody)
                   + QByteArrayList{"< 250 queued"} + further(5, {full}) + kReset
            << 5
            << QByteArray("Status: Mail was sent to 4 of 5 recipients; 1 was refused for now and is left to send again "
                          "(see MailDialog.txt).")
            << O::Success << 7 << 7 << false << QByteArrayList{};
        // r3's limit ends the first transaction after two deliveries. In the second, r3 is refused
        // as full, r4 and r5 are accepted, and r6 hits the limit and goes in a third: 5 of 6.
        QTest::newRow("a limit of 2 and the 3rd member full")
            << envelope({ok, ok, limit}) + dataPhase(kBody) + QByteArrayList{"< 250 queued"}
                   + further(3, {full, ok, ok, limit}) + dataPhase(kBody)
                   + QByteArrayList{"< 250 queued"} + further(6, {ok}) + dataPhase(kBody)
                   + QByteArrayList{"< 250 queued"}
            << 6
            << QByteArray("Status: Mail was sent to 5 of 6 recipients; 1 was refused for now and is left to send again "
                          "(see MailDialog.txt).")
            << O::Success << fullGauge << fullGauge << false << QByteArrayList{};
        // A reply starts with its code, for the window as for the client: after a blank
        // there is none, and the recipient is refused, not a limit.
        QTest::newRow("a 452 after a blank is a refusal")
            << envelope({ok, "<  452 4.5.3 Error: too many recipients", ok}) + dataPhase(kBody)
                   + QByteArrayList{"< 250 queued"}
            << 3
            << QByteArray("Status: Mail was sent; 1 of 3 recipients were refused (see "
                          "MailDialog.txt).")
            << O::Success << fullGauge << fullGauge << false << QByteArrayList{};
        // A recipient reply with no code counts as a refusal and is skipped like a 553.
        QTest::newRow("a reply without a code is a refusal")
            << envelope({"< okay", ok}) + dataPhase(kBody) + QByteArrayList{"< 250 queued"}
            << 2
            << QByteArray("Status: Mail was sent; 1 of 2 recipients were refused (see "
                          "MailDialog.txt).")
            << O::Success << fullGauge << fullGauge << false << QByteArrayList{};

        QTest::newRow("multi-line acceptance refuses nobody")
            << envelope({"< 250-r1@x.test accepted"})
                   + QByteArrayList{"< 250 r1@x.test really"} + dataPhase(kBody)
                   + QByteArrayList{"< 250 queued"}
            << 1 << QByteArray("Status: Mail was successfully sent.") << O::Success
            << fullGauge << fullGauge << false << QByteArrayList{};

        // A time-out ends the send; the time-out log gets the last RCPT TO line and the time-out
        // reply.
        QTest::newRow("recipient time-out ends the send")
            << envelope({"< 250 ok <r1@x.test>", "< 554 receive timeout"})
            << 3 << QByteArray("Status: Error - receive timeout") << O::Error << 5 << 3 << true
            << QByteArrayList{"> RCPT TO:<r2@x.test>", "< 554 receive timeout"};

        // The time-out log still takes the last RCPT TO line, not the line sent just before the
        // time-out. The gauge stops one short of its maximum.
        QTest::newRow("time-out of the end mark")
            << envelope({"< 250 ok"}) + dataPhase({"a"})
                   + QByteArrayList{"< 554 receive timeout"}
            << 1 << QByteArray("Status: Error - receive timeout") << O::Error << fullGauge
            << fullGauge - 1 << true
            << QByteArrayList{"> RCPT TO:<r1@x.test>", "< 554 receive timeout"};

        // Before the data phase each received line shows as the status: "Status: " followed by the
        // line without its "< ".
        QTest::newRow("before the data phase the status echoes the line")
            << QByteArrayList{"Connected with SMTP server", "< 220 sink ESMTP"} << 1
            << QByteArray("Status: 220 sink ESMTP") << O::Running << 3 << 1 << true
            << QByteArrayList{};
    }
    void traces()
    {
        QFETCH(QByteArrayList, trace);
        QFETCH(int, recipients);
        QFETCH(QByteArray, status);
        QFETCH(SendProgress::Outcome, outcome);
        QFETCH(int, gaugeMax);
        QFETCH(int, gaugeProgress);
        QFETCH(bool, gaugeVisible);
        QFETCH(QByteArrayList, timeouts);

        // Harness always uses kBody whatever body the trace carries, so the gauge maximum follows
        // kBody.
        Harness h(kBody, recipients);
        for (const QByteArray &line : trace)
            h.progress.display(line);

        QVERIFY(!h.statuses.isEmpty());
        QCOMPARE(h.statuses.last(), status);
        QCOMPARE(h.progress.outcome(), outcome);
        QCOMPARE(h.progress.gauge().maximum, gaugeMax);
        QCOMPARE(h.progress.gauge().progress, gaugeProgress);
        QCOMPARE(h.progress.gauge().visible, gaugeVisible);

        // Only a decided send calls the quit and log hooks, once each; a running one calls
        // neither.
        const bool done = outcome != SendProgress::Outcome::Running;
        QCOMPARE(h.quits, done ? 1 : 0);
        QCOMPARE(h.logsFinished, done ? 1 : 0);
        QCOMPARE(h.progress.sendFinished(), done);

        // The dialogue log: opening lines, every trace line (the Subject line carrying the
        // X-Mailer line as two), QUIT and its reply, then the closing lines.
        QByteArrayList expectedDialog{"SMTP Send Dialogue", "Started: 15/12/2026 10:00:00", ""};
        for (const QByteArray &line : trace) {
            // The Subject line's CRLF makes two log lines: the text before the CR, then the text
            // after the LF.
            if (line.contains("\r\n"))
                expectedDialog << line.split('\r').first() << line.mid(line.indexOf('\n') + 1);
            else
                expectedDialog << line;
        }
        QByteArrayList expectedTimeout{"SMTP Send Timeouts", "Started: 15/12/2026 10:00:00", ""};
        expectedTimeout += timeouts;
        // A decided send adds the hook's QUIT and reply, a blank line and Finished to the dialogue
        // log; the time-out log gets a blank line and Finished.
        if (done) {
            expectedDialog << "> QUIT" << "< 221 Bye" << "" << "Finished: 15/12/2026 10:00:00";
            expectedTimeout << "" << "Finished: 15/12/2026 10:00:00";
        }
        QCOMPARE(h.progress.dialogLog(), expectedDialog);
        QCOMPARE(h.progress.timeoutLog(), expectedTimeout);
    }

    // A send that stops after a delivered transaction names what stopped it and whom the
    // mail reached, by position in the recipient list.
    void partialEnds_data()
    {
        QTest::addColumn<QByteArrayList>("trace");
        QTest::addColumn<int>("recipients");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QList<int>>("reached");

        const QByteArray ok = "< 250 ok";
        const QByteArray limit = "< 452 4.5.3 Error: too many recipients";
        // r1 and r3 are accepted, r2 is refused with 553, r4 hits the limit, and the message is
        // delivered. Positions 0 and 2 are reached, 2 of 6, and the further transactions start at
        // r4.
        const QByteArrayList first = envelope({ok, "< 553 bad", ok, limit}) + dataPhase(kBody)
            + QByteArrayList{"< 250 queued"};
        // The count goes first, so that a short status line still shows it.
        const auto stopped = [](const QByteArray &reason) {
            // The reason is the reply text after its code, placed between the count and the log
            // file's name.
            return "Status: The mail was sent to 2 of 6 recipients. Error - " + reason
                   + " (see MailDialog.txt).";
        };
        QTest::newRow("550 in the second batch")
            << first + further(4, {ok, "< 550 5.1.1 <r5@x.test>: User unknown"}) << 6
            << stopped("5.1.1 <r5@x.test>: User unknown") << QList<int>{0, 2};
        QTest::newRow("421 to the second MAIL FROM")
            << first + QByteArrayList{"> MAIL FROM:<me@x.test>", "< 421 4.7.0 closing"} << 6
            << stopped("4.7.0 closing") << QList<int>{0, 2};
        // r4's 554 is a skipped refusal, and the 421 that follows stops the send, so the 421 is
        // the one named.
        QTest::newRow("the server's error limit in the second batch")
            << first
                   + further(4, {"< 554 5.7.1 <r4@x.test>: Recipient address rejected",
                                 "< 421 4.7.0 postfix.test Error: too many errors"})
            << 6 << stopped("4.7.0 postfix.test Error: too many errors") << QList<int>{0, 2};
        // A connection lost between the first delivery and the next MAIL FROM still reports the
        // two reached.
        QTest::newRow("drop between transactions")
            << first + QByteArrayList{"< 554 not connected"} << 6 << stopped("not connected")
            << QList<int>{0, 2};
        QTest::newRow("drop inside the second transaction")
            << first + further(4, {ok, ok, ok}) + dataPhase(kBody)
                   + QByteArrayList{"< 554 not connected"}
            << 6 << stopped("not connected") << QList<int>{0, 2};
        QTest::newRow("time-out of the second end mark")
            << first + further(4, {ok, ok, ok}) + dataPhase(kBody)
                   + QByteArrayList{"< 554 receive timeout"}
            << 6 << stopped("receive timeout") << QList<int>{0, 2};
        // r1 is delivered in the first transaction and r2 in the second, then r3's 550 stops the
        // third: 2 of 4, at positions 0 and 1.
        QTest::newRow("refused in the third transaction")
            << envelope({ok, limit}) + dataPhase(kBody) + QByteArrayList{"< 250 queued"}
                   + further(2, {ok, limit}) + dataPhase(kBody) + QByteArrayList{"< 250 queued"}
                   + further(3, {"< 550 no"})
            << 4
            << QByteArray("Status: The mail was sent to 2 of 4 recipients. Error - no (see "
                          "MailDialog.txt).")
            << QList<int>{0, 1};
        // Before any transaction was delivered the error stands alone.
        QTest::newRow("550 in the first batch")
            << envelope({ok, "< 550 5.1.1 unknown"}) << 6
            << QByteArray("Status: Error - 5.1.1 unknown") << QList<int>{};
    }
    void partialEnds()
    {
        QFETCH(QByteArrayList, trace);
        QFETCH(int, recipients);
        QFETCH(QByteArray, status);
        QFETCH(QList<int>, reached);

        Harness h(kBody, recipients);
        for (const QByteArray &line : trace)
            h.progress.display(line);
        QCOMPARE(h.statuses.last(), status);
        QCOMPARE(h.progress.outcome(), SendProgress::Outcome::Error);
        QCOMPARE(h.progress.reached(), reached);
        // The count stands alone: the gauge's last value would read as part of it.
        QCOMPARE(h.progress.gauge().visible, reached.isEmpty());
        // A stop after a delivery calls the quit and log hooks once each and closes the dialogue
        // log with Finished.
        QCOMPARE(h.quits, 1);
        QCOMPARE(h.logsFinished, 1);
        QCOMPARE(h.progress.dialogLog().last(), QByteArray("Finished: 15/12/2026 10:00:00"));
    }

    // Cancel Send means one thing in each phase of a send. Where nothing decided the send, it
    // ends as cancelled: with "Status: Send canceled." and no log file before a delivery,
    // with the count and the logs finished after one. The end mark's reply, once awaited,
    // still decides; once the send is decided, a cancel changes nothing. What the client
    // traces while it does what the cancel asked (rest of a reply, QUIT, "554 not connected")
    // and later goes to the log only.
    void cancel_data()
    {
        using P = SendProgress::Phase;
        using A = SendProgress::CancelAction;
        using O = SendProgress::Outcome;
        QTest::addColumn<bool>("connecting"); // the window has started the connection
        QTest::addColumn<QByteArrayList>("before"); // the send when cancelled
        QTest::addColumn<int>("recipients");
        QTest::addColumn<SendProgress::Phase>("phase");
        QTest::addColumn<SendProgress::CancelAction>("action");
        QTest::addColumn<QByteArrayList>("during"); // what the client traced meanwhile
        QTest::addColumn<O>("outcome");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QList<int>>("reached");

        // The status for a cancel before any delivery.
        const QByteArray canceled = "Status: Send canceled.";
        // The status for a cancel after a delivery, with the reached and total counts first; for
        // example, partly(2, 4) gives "sent to 2 of 4 recipients".
        const auto partly = [](int reached, int of) {
            return "Status: The mail was sent to " + QByteArray::number(reached) + " of "
                   + QByteArray::number(of) + " recipients. Send canceled (see MailDialog.txt).";
        };
        // The client's QUIT and its reply, as traced while a Quit is carried out.
        const QByteArrayList bye{"> QUIT", "< 221 Bye"};
        // The client's line once it has dropped the connection.
        const QByteArrayList gone{"< 554 not connected"};
        // The connection line, greeting and HELO; shorter prefixes of it give earlier points of
        // the handshake.
        const QByteArrayList greeted{"Connected with SMTP server", "< 220 sink ESMTP",
                                     "> HELO host"};
        // r1 and r2 are delivered in the first transaction; r3's limit leaves it for a further
        // one.
        const QByteArrayList delivered = envelope({"< 250 ok", "< 250 ok", "< 452 4.5.3 limit"})
            + dataPhase(kBody) + QByteArrayList{"< 250 queued"};
        // A further transaction from r3, with r3 and r4 accepted and DATA not yet sent.
        const QByteArrayList second = delivered + further(3, {"< 250 ok", "< 250 ok"});
        // A two-recipient send delivered in one transaction, decided before any cancel.
        const QByteArrayList success = envelope({"< 250 ok", "< 250 ok"}) + dataPhase(kBody)
            + QByteArrayList{"< 250 queued"};

        // Before startConnecting the phase is NotConnected, and a cancel ends the send at once
        // with nothing traced.
        QTest::newRow("preparing") << false << QByteArrayList{} << 1 << P::NotConnected
            << A::EndNow << QByteArrayList{} << O::Cancelled << canceled << QList<int>{};
        // Once connecting, and up to MAIL FROM, the phase is Connecting and a cancel drops the
        // connection.
        QTest::newRow("the connection coming up") << true << QByteArrayList{} << 1
            << P::Connecting << A::DropConnection << QByteArrayList{} << O::Cancelled
            << canceled << QList<int>{};
        QTest::newRow("the greeting awaited") << true << greeted.mid(0, 1) << 1 << P::Connecting
            << A::DropConnection << gone << O::Cancelled << canceled << QList<int>{};
        QTest::newRow("HELO's reply awaited") << true << greeted << 1 << P::Connecting
            << A::DropConnection << gone << O::Cancelled << canceled << QList<int>{};
        // Even with the server ready, nothing more is traced before the cancel ends.
        QTest::newRow("ready, before MAIL FROM") << true << greeted + QByteArrayList{"< 250 sink"}
            << 1 << P::Connecting << A::DropConnection << QByteArrayList{} << O::Cancelled
            << canceled << QList<int>{};
        // The refusal the Quit reads first is no error of the send's: the cancel came first.
        QTest::newRow("a recipient's reply awaited")
            << true << envelope({"< 250 ok"}) + QByteArrayList{"> RCPT TO:<r2@x.test>"} << 2
            << P::Recipients << A::Quit << QByteArrayList{"< 550 5.1.1 unknown"} + bye
            << O::Cancelled << canceled << QList<int>{};
        // With only DATA sent, the phase is Message and the connection is dropped.
        QTest::newRow("DATA's 354 awaited") << true << envelope({"< 250 ok"}) + dataPhase(kBody).mid(0, 1)
            << 1 << P::Message << A::DropConnection << gone << O::Cancelled << canceled
            << QList<int>{};
        // Ten lines: DATA, its 354, seven header lines, the blank line and the first body line.
        // The next body line still goes out before the drop.
        QTest::newRow("body lines going out") << true << envelope({"< 250 ok"}) + dataPhase(kBody).mid(0, 10)
            << 1 << P::Message << A::DropConnection << QByteArrayList{"> " + kBody[1]} + gone
            << O::Cancelled << canceled << QList<int>{};
        // The end mark is traced before it goes out: the client closed without it.
        QTest::newRow("the end mark not out yet") << true << envelope({"< 250 ok"}) + dataPhase(kBody)
            << 1 << P::EndMark << A::AwaitReply << QByteArrayList{} << O::Cancelled << canceled
            << QList<int>{};
        // The end mark's reply, once awaited, decides over the cancel: a 250 delivers to both
        // recipients.
        QTest::newRow("the end mark's reply delivers all")
            << true << envelope({"< 250 ok", "< 250 ok"}) + dataPhase(kBody) << 2 << P::EndMark
            << A::AwaitReply << QByteArrayList{"< 250 T1"} + bye << O::Success
            << QByteArray("Status: Mail was successfully sent.") << QList<int>{0, 1};
        // A refusal of the awaited end mark gives an error, with no one reached.
        QTest::newRow("the end mark refused")
            << true << envelope({"< 250 ok"}) + dataPhase(kBody) << 1 << P::EndMark
            << A::AwaitReply << QByteArrayList{"< 554 5.7.1 no"} + bye << O::Error
            << QByteArray("Status: Error - 5.7.1 no") << QList<int>{};

        // After a delivered transaction the count comes first.
        QTest::newRow("among the recipients of a further transaction")
            << true << second << 4 << P::Recipients << A::Quit << bye << O::Cancelled
            << partly(2, 4) << QList<int>{0, 1};
        // In a further transaction's message, the count of the first delivery stands in the cancel
        // status.
        QTest::newRow("in a further transaction's message")
            << true << second + dataPhase(kBody).mid(0, 5) << 4 << P::Message
            << A::DropConnection << gone << O::Cancelled << partly(2, 4) << QList<int>{0, 1};
        // A 250 for the second end mark reaches all four, and the send succeeds despite the
        // cancel.
        QTest::newRow("between the second end mark and its 250")
            << true << second + dataPhase(kBody) << 4 << P::EndMark << A::AwaitReply
            << QByteArrayList{"< 250 T2"} + bye << O::Success
            << QByteArray("Status: Mail was successfully sent.") << QList<int>{0, 1, 2, 3};
        // The continuation line already traced does not decide; the reply's last line does.
        QTest::newRow("between the lines of the second end mark's reply")
            << true << second + dataPhase(kBody) + QByteArrayList{"< 250-T2 first"} << 4
            << P::EndMark << A::AwaitReply << QByteArrayList{"< 250 T2"} + bye << O::Success
            << QByteArray("Status: Mail was successfully sent.") << QList<int>{0, 1, 2, 3};
        // A refused second end mark is an error that keeps the first delivery's count.
        QTest::newRow("the second end mark refused")
            << true << second + dataPhase(kBody) << 4 << P::EndMark << A::AwaitReply
            << QByteArrayList{"< 554 5.7.1 no"} + bye << O::Error
            << QByteArray("Status: The mail was sent to 2 of 4 recipients. Error - 5.7.1 no "
                          "(see MailDialog.txt).")
            << QList<int>{0, 1};
        // A QUIT answered 250 after the end mark's reply is the QUIT's, not a delivery.
        QTest::newRow("QUIT answered 250 after a refused end mark")
            << true << second + dataPhase(kBody) << 4 << P::EndMark << A::AwaitReply
            << QByteArrayList{"< 550 no", "> QUIT", "< 250 odd"} << O::Error
            << QByteArray("Status: The mail was sent to 2 of 4 recipients. Error - no "
                          "(see MailDialog.txt).")
            << QList<int>{0, 1};
        // The end mark's 250 leaves recipients for a further transaction: the cancel stops
        // there.
        QTest::newRow("a delivery that leaves others")
            << true << envelope({"< 250 ok", "< 250 ok", "< 452 4.5.3 limit"}) + dataPhase(kBody)
            << 3 << P::EndMark << A::AwaitReply << QByteArrayList{"< 250 T1"} + bye
            << O::Cancelled << partly(2, 3) << QList<int>{0, 1};

        // Decided: the QUIT that ends the send is under way.
        QTest::newRow("the QUIT after a success")
            << true << success << 2 << P::Decided << A::Nothing << bye << O::Success
            << QByteArray("Status: Mail was successfully sent.") << QList<int>{0, 1};
        // A 550 in the further transaction had already stopped the send, so the cancel changes
        // nothing.
        QTest::newRow("the QUIT after a stop")
            << true << second + QByteArrayList{"> RCPT TO:<r5@x.test>", "< 550 5.1.1 unknown"}
            << 5 << P::Decided << A::Nothing << bye << O::Error
            << QByteArray("Status: The mail was sent to 2 of 5 recipients. Error - 5.1.1 unknown "
                          "(see MailDialog.txt).")
            << QList<int>{0, 1};
        // A decided success with one recipient refused for now: position 1 is not among those
        // reached, and the cancel leaves the status as it was.
        QTest::newRow("the QUIT after a success with some refused for now")
            << true << envelope({"< 250 ok", "< 450 4.2.1 busy"}) + dataPhase(kBody)
                   + QByteArrayList{"< 250 queued"}
            << 2 << P::Decided << A::Nothing << bye << O::Success
            << QByteArray("Status: Mail was sent to 1 of 2 recipients; 1 was refused for now and "
                          "is left to send again (see MailDialog.txt).")
            << QList<int>{0};
    }
    void cancel()
    {
        QFETCH(bool, connecting);
        QFETCH(QByteArrayList, before);
        QFETCH(int, recipients);
        QFETCH(QByteArrayList, during);
        QFETCH(SendProgress::Outcome, outcome);
        QFETCH(QByteArray, status);
        QFETCH(QList<int>, reached);
        using O = SendProgress::Outcome;
        Harness h(kBody, recipients);
        // startConnecting moves the phase from NotConnected to Connecting, as the "preparing" row
        // without it shows.
        if (connecting)
            h.progress.startConnecting();
        for (const QByteArray &line : before)
            h.progress.display(line);
        QTEST(h.progress.phase(), "phase");
        // Taken before the cancel, because for a decided send the cancel must leave all of these
        // untouched.
        const bool decided = h.progress.phase() == SendProgress::Phase::Decided;
        const QList<SendProgress::Outcome> endedBefore = h.ended;
        const int logsBefore = h.logsFinished;
        const QList<int> leftBefore = h.progress.leftToSend();

        // beginCancel returns the action the window is to take in the current phase.
        QTEST(h.progress.beginCancel(), "action");
        // Asked again while the client does it (the window refuses that), nothing more.
        QCOMPARE(h.progress.beginCancel(), SendProgress::CancelAction::Nothing);
        for (const QByteArray &line : during)
            h.progress.display(line);
        // endCancel is true only when the cancel itself ended the send, that is, with a Cancelled
        // outcome.
        const bool cancelEnded = h.progress.endCancel();
        QCOMPARE(cancelEnded, outcome == O::Cancelled);

        QCOMPARE(h.progress.outcome(), outcome);
        QVERIFY(h.progress.sendFinished());
        QCOMPARE(h.progress.phase(), SendProgress::Phase::Decided);
        // The guard keeps the comparison valid even if no status was ever given.
        QCOMPARE(h.statuses.isEmpty() ? QByteArray() : h.statuses.last(), status);
        QCOMPARE(h.progress.reached(), reached);
        const int logs = h.logsFinished;
        if (decided) {
            // Nothing of the outcome changes: logs, those left, the ended hook.
            QCOMPARE(h.ended, endedBefore);
            QCOMPARE(logs, logsBefore);
            QCOMPARE(h.progress.leftToSend(), leftBefore);
        } else {
            // No log file for a cancel before any delivery.
            const bool quietEnd = outcome == O::Cancelled && reached.isEmpty();
            QCOMPARE(h.ended, quietEnd ? QList<O>{} : QList<O>{outcome});
            QCOMPARE(logs, quietEnd ? 0 : 1);
        }
        // When a cancelled send kept its logs, the lines traced during the cancel are its last
        // before the blank line and Finished.
        if (logs > 0 && outcome == O::Cancelled) {
            const QByteArrayList &dialog = h.progress.dialogLog();
            QCOMPARE(dialog.mid(dialog.size() - during.size() - 2),
                     (during + QByteArrayList{"", "Finished: 15/12/2026 10:00:00"}));
        }
        // What the client traces as it winds down only goes to the log.
        const qsizetype statuses = h.statuses.size();
        // Lines after the end add to the dialogue log and change no status, count or outcome.
        for (const QByteArray &line : QByteArrayList{"< 554 not connected", "< 250 late",
                                                     "< 550 late"})
            h.progress.display(line);
        QCOMPARE(h.statuses.size(), statuses);
        QCOMPARE(h.logsFinished, logs);
        QCOMPARE(h.progress.outcome(), outcome);
        QCOMPARE(h.progress.reached(), reached);
        QCOMPARE(h.progress.dialogLog().last(), QByteArray("< 550 late"));
        // A second endCancel reports nothing.
        QVERIFY(!h.progress.endCancel());
    }

    // Before a delivery a cancel keeps no log, whatever its Quit got.
    void cancelBeforeDelivery()
    {
        // The Quit's reply, a goodbye or a time-out, makes no difference to the result.
        for (const QByteArray quitReply : {"< 221 Bye", "< 554 receive timeout"}) {
            Harness early(kBody, 1);
            early.progress.startConnecting();
            early.progress.display("> MAIL FROM:<me@x.test>");
            early.progress.display("< 250 ok");
            early.progress.display("> RCPT TO:<a@x.test>");
            QCOMPARE(early.progress.beginCancel(), SendProgress::CancelAction::Quit);
            // An RCPT accepted after the cancel is no delivery: nothing is left to send and no log
            // is finished.
            early.progress.display("< 250 ok");
            early.progress.display("> QUIT");
            early.progress.display(quitReply);
            QVERIFY(early.progress.endCancel());
            QCOMPARE(early.progress.outcome(), SendProgress::Outcome::Cancelled);
            QCOMPARE(early.logsFinished, 0);
            QVERIFY(early.progress.leftToSend().isEmpty());
        }
    }

    // Who a further send should reach: after a stop, everyone neither reached nor refused
    // with a 5xx code (the one that stopped it too); after a success, those refused with a
    // 4xx code only; nothing when no one got it.
    void leftToSend_data()
    {
        QTest::addColumn<QByteArrayList>("trace");
        QTest::addColumn<int>("recipients");
        QTest::addColumn<QList<int>>("left");
        const QByteArray ok = "< 250 ok";
        const QByteArray limit = "< 452 4.5.3 Error: too many recipients";
        const QByteArrayList queued{"< 250 queued"};
        QTest::newRow("all reached")
            << envelope({ok, ok}) + dataPhase(kBody) + queued << 2 << QList<int>{};
        QTest::newRow("refused for now and for good")
            << envelope({"< 452 4.2.2 Mailbox full", ok, "< 553 5.1.3 bad", "< 450 busy",
                         "< 451 4.3.0 try later", ok, "< 450-4.2.1 busy"})
                   + QByteArrayList{"< 450 4.2.1 busy"} + dataPhase(kBody) + queued
            << 7 << QList<int>{0, 3, 4, 6};
        // 4xx is for now, up to 499; 399 and 500 are for good.
        QTest::newRow("the edges of for now")
            << envelope({"< 399 odd", "< 400 4.0.0 later", ok, "< 499 4.9.9 later",
                         "< 500 5.0.0 never"})
                   + dataPhase(kBody) + queued
            << 5 << QList<int>{1, 3};
        // r1 is delivered, and r2 to r4 meet the limit again in the further transaction, so all
        // three are left.
        QTest::newRow("no more recipients on this connection")
            << envelope({ok, limit}) + dataPhase(kBody) + queued
                   + further(2, {limit, limit, limit}) + kReset
            << 4 << QList<int>{1, 2, 3};
        // r1 and r4 are delivered, and the 550 to r6 stops the further transaction. Left are r3
        // (450), r5 (accepted but not delivered), and r7 and r8 (never tried); r2's 553 and r6's
        // 550 are for good.
        QTest::newRow("stopped after a delivery: refused for now, not for good")
            << envelope({ok, "< 553 bad", "< 450 busy", ok, limit}) + dataPhase(kBody) + queued
                   + further(5, {ok, "< 550 5.1.1 unknown"})
            << 8 << QList<int>{2, 4, 6, 7};
        // The 421 that stops the send is 4xx, so r3 is left along with r2 (accepted, undelivered)
        // and r4 (never tried).
        QTest::newRow("stopped by the server closing")
            << envelope({ok, limit}) + dataPhase(kBody) + queued
                   + further(2, {ok, "< 421 4.7.0 closing"})
            << 4 << QList<int>{1, 2, 3};
        // The time-out to r2 is no refusal, so r2 and r3 are both left.
        QTest::newRow("a reply that never came is no refusal")
            << envelope({ok, limit}) + dataPhase(kBody) + queued
                   + further(2, {"< 554 receive timeout"})
            << 3 << QList<int>{1, 2};
        // With nothing delivered nothing is left, not even r1, whose 452 was only for now.
        QTest::newRow("nothing delivered")
            << envelope({"< 452 4.2.2 Mailbox full", "< 550 5.1.1 unknown"}) << 2 << QList<int>{};
    }
    void leftToSend()
    {
        QFETCH(QByteArrayList, trace);
        QFETCH(int, recipients);
        Harness h(kBody, recipients);
        for (const QByteArray &line : trace)
            h.progress.display(line);
        QVERIFY(h.progress.sendFinished());
        QTEST(h.progress.leftToSend(), "left");
    }

    // A further send to those an earlier one left counts over the whole list, also when it
    // reaches nobody, and leaves what it did not reach.
    void furtherSendCountsTheWholeList_data()
    {
        QTest::addColumn<QByteArrayList>("trace"); // two recipients, after 1 of 4 reached
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QList<int>>("left");
        const QByteArrayList queued = dataPhase(kBody) + QByteArrayList{"< 250 queued"};
        // Even when this send reaches nobody, the earlier delivery turns the status into a count,
        // and both of this send's recipients are left.
        QTest::newRow("reaches nobody")
            << envelope({"< 421 4.7.0 closing"})
            << QByteArray("Status: The mail was sent to 1 of 4 recipients. Error - 4.7.0 closing "
                          "(see MailDialog.txt).")
            << QList<int>{0, 1};
        // The 550 to the first recipient is for good, so only the second is left.
        QTest::newRow("the first refused for good")
            << envelope({"< 550 5.1.1 unknown"})
            << QByteArray("Status: The mail was sent to 1 of 4 recipients. Error - 5.1.1 unknown "
                          "(see MailDialog.txt).")
            << QList<int>{1};
        // r1 is delivered, and r2, turned away by the limit, starts a further transaction that the
        // 421 stops: 2 of 4, with r2 left.
        QTest::newRow("reaches one")
            << envelope({"< 250 ok", "< 452 4.5.3 limit"}) + queued
                   + further(2, {"< 421 4.7.0 closing"})
            << QByteArray("Status: The mail was sent to 2 of 4 recipients. Error - 4.7.0 closing "
                          "(see MailDialog.txt).")
            << QList<int>{1};
        QTest::newRow("reaches the rest")
            << envelope({"< 250 ok", "< 250 ok"}) + queued
            << QByteArray("Status: Mail was successfully sent.") << QList<int>{};
        // One reached and one refused for now: the count covers all four, and the 450'd recipient
        // is left.
        QTest::newRow("one refused for now")
            << envelope({"< 250 ok", "< 450 4.2.1 busy"}) + queued
            << QByteArray("Status: Mail was sent to 2 of 4 recipients; 1 was refused for now and "
                          "is left to send again (see MailDialog.txt).")
            << QList<int>{1};
    }
    void furtherSendCountsTheWholeList()
    {
        QFETCH(QByteArrayList, trace);
        QFETCH(QByteArray, status);
        QFETCH(QList<int>, left);
        Harness h(kBody, 2);
        // The earlier sends' figures go in before any line. With them the rows count over four
        // with one already reached, while positions in left refer to this send's two recipients.
        h.progress.setEarlierSends(1, 2);
        for (const QByteArray &line : trace)
            h.progress.display(line);
        QVERIFY(h.progress.sendFinished());
        QCOMPARE(h.statuses.last(), status);
        QCOMPARE(h.progress.leftToSend(), left);
        QVERIFY(!h.progress.gauge().visible);
        // A new send starts from nothing earlier.
        h.progress.start(kBody);
        QCOMPARE(h.progress.reachedOverall(), 0);
    }

    // Lines sent never decide: a body that reads like replies is sent whole.
    void sentLinesNeverEndTheSend()
    {
        // The body includes a line that itself starts "< "; traced with its "> " prefix, it is
        // still a sent line.
        Harness h({"550 no", "503 no", "354 no", "250 no", "< 250 no"}, 1);
        for (const QByteArray &line : envelope({"< 250 ok"}) + dataPhase(
                 {"550 no", "503 no", "354 no", "250 no", "< 250 no"}))
            h.progress.display(line);
        // After the end mark the send is still running in the data phase; only the reply to it
        // decides.
        QCOMPARE(h.progress.outcome(), SendProgress::Outcome::Running);
        QVERIFY(h.progress.inDataPhase());
        h.progress.display("< 250 queued");
        QCOMPARE(h.progress.outcome(), SendProgress::Outcome::Success);
    }

    // Replies after the end (QUIT's, a late error) change nothing but the log.
    void nothingAfterTheEnd()
    {
        // With no connection lines, a 550 alone decides the send and calls the quit hook.
        Harness h({}, 1);
        h.progress.display("< 550 refused");
        QCOMPARE(h.quits, 1);
        const QByteArray status = h.statuses.last();
        h.progress.display("< 550 again");
        h.progress.display("< 354 late");
        QCOMPARE(h.quits, 1);
        QCOMPARE(h.statuses.last(), status);
        QCOMPARE(h.progress.dialogLog().last(), QByteArray("< 354 late"));
    }

    // After Cancel Send the client's remaining lines change nothing but the log.
    void cancelled()
    {
        Harness h({}, 1);
        h.progress.startConnecting();
        h.progress.display("> MAIL FROM:<me@x.test>");
        h.progress.display("< 250 ok");
        h.progress.display("> RCPT TO:<a@x.test>");
        QCOMPARE(h.progress.beginCancel(), SendProgress::CancelAction::Quit);
        // With the RCPT reply still awaited, endCancel closes the send at once as Cancelled, and
        // the quit hook is not called.
        QVERIFY(h.progress.endCancel());
        const int statuses = int(h.statuses.size());
        h.progress.display("< 554 not connected");
        h.progress.display("< 550 late");
        QCOMPARE(int(h.statuses.size()), statuses);
        QCOMPARE(h.quits, 0);
        QCOMPARE(h.logsFinished, 0);
        QCOMPARE(h.progress.outcome(), SendProgress::Outcome::Cancelled);
        QCOMPARE(h.progress.dialogLog().last(), QByteArray("< 550 late"));
    }

    // The gauge before DATA: one step per reply with an address, not for MAIL FROM's.
    void gaugeSteps()
    {
        // Three recipients give a gauge maximum of 5.
        Harness h({}, 3);
        // MAIL FROM's reply holds an address but moves nothing.
        h.progress.display("< 250 2.1.0 Sender <me@x.test> ok, MAIL FROM accepted");
        QCOMPARE(h.progress.gauge().progress, 1);
        h.progress.display("> RCPT TO:<a@x.test>");
        QCOMPARE(h.progress.gauge().progress, 1);
        // Of these two replies only the one naming an address steps, per the comment above, taking
        // the gauge to 2.
        h.progress.display("< 250 2.1.5 <a@x.test> ok");
        h.progress.display("< 250 ok");
        QCOMPARE(h.progress.gauge().progress, 2);
        // Ten more steps would pass 5, so progress stops at the maximum.
        for (int i = 0; i < 10; ++i)
            h.progress.display("< 250 <b@x.test>");
        QCOMPARE(h.progress.gauge().progress, 5); // clamped at the maximum
    }

    // The last RCPT TO line stays from send to send; before any, an empty line.
    void lastRcptLineAcrossSends()
    {
        Harness h({}, 1);
        h.progress.display("> MAIL FROM:<me@x.test>");
        h.progress.display("< 554 receive timeout");
        // mid(3, 2) skips the title, Started and blank lines; with no RCPT TO yet, the first line
        // is empty.
        QCOMPARE(h.progress.timeoutLog().mid(3, 2),
                 (QByteArrayList{"", "< 554 receive timeout"}));

        SendProgress &p = h.progress;
        // start begins a new send; the RCPT TO traced in it outlives the next start.
        p.start({});
        p.display("> RCPT TO:<old@x.test>");
        p.display("< 250 ok");
        p.start({});
        p.display("> MAIL FROM:<me@x.test>");
        p.display("< 554 receive timeout");
        QCOMPARE(p.timeoutLog().mid(3, 2),
                 (QByteArrayList{"> RCPT TO:<old@x.test>", "< 554 receive timeout"}));
    }

    void bodyLines()
    {
        const QByteArray l1022(1022, 'a'), l1023(1023, 'b'), l2000(2000, 'c');
        Harness h({"first", "", l1022, l1023, l2000}, 1);
        QByteArray line;
        // bodyLine counts from 1 and gives at most size - 1 bytes: the 1022-byte line fits, and
        // the 1023- and 2000-byte lines are cut to 1022. Past the last line it returns false, and
        // asking for a line puts the progress in the data phase.
        QVERIFY(h.progress.bodyLine(1, 1023, &line));
        QVERIFY(h.progress.inDataPhase());
        QCOMPARE(line, QByteArray("first"));
        QVERIFY(h.progress.bodyLine(2, 1023, &line));
        QCOMPARE(line, QByteArray());
        QVERIFY(h.progress.bodyLine(3, 1023, &line));
        QCOMPARE(line, l1022);
        QVERIFY(h.progress.bodyLine(4, 1023, &line));
        QCOMPARE(line, QByteArray(1022, 'b'));
        QVERIFY(h.progress.bodyLine(5, 1023, &line));
        QCOMPARE(line, QByteArray(1022, 'c'));
        QVERIFY(!h.progress.bodyLine(6, 1023, &line));

        Harness empty({}, 1);
        QVERIFY(!empty.progress.bodyLine(1, 1023, &line));
    }

    void headerLine_data()
    {
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("out");
        // The header that headerLine appends after a Subject line, separated by a CRLF.
        const QByteArray xm = "\r\nX-Mailer: Quillpost 1.3 by Brindlemoor";
        // Subject is matched at the start of the line, in any case.
        QTest::newRow("subject") << QByteArray("Subject: News") << 1024
                                 << QByteArray("Subject: News") + xm;
        QTest::newRow("any case") << QByteArray("SUBJECT:x") << 1024
                                  << QByteArray("SUBJECT:x") + xm;
        QTest::newRow("from") << QByteArray("From: a@b") << 1024 << QByteArray("From: a@b");
        QTest::newRow("not at start") << QByteArray("X-Subject: a") << 1024
                                      << QByteArray("X-Subject: a");
        // "Subject: " is 9 bytes, so with L the length of xm this line is 1023 - L bytes. With the
        // header appended it is exactly 1023, one less than size.
        const QByteArray full = "Subject: " + QByteArray(1024 - 1 - 9 - xm.size(), 's');
        QTest::newRow("just fits") << full << 1024 << full + xm;
        // One more byte leaves no room, and the line comes back unchanged.
        QTest::newRow("no room") << full + "s" << 1024 << full + "s";
    }
    void headerLine()
    {
        QFETCH(QByteArray, in);
        QFETCH(int, size);
        QFETCH(QByteArray, out);
        QCOMPARE(SendProgress::headerLine(in, size), out);
    }

    void savesBothLogs()
    {
        QTemporaryDir dir;
        Harness h({"x"}, 1);
        // A 550 as the first line decides the send, so both logs have their closing lines.
        h.progress.display("< 550 no");
        // saveLogs returns the error messages, an empty list when both files are written.
        QVERIFY(h.progress.saveLogs(dir.path()).isEmpty());
        QFile d(dir.filePath("MailDialog.txt")), t(dir.filePath("Timeout.txt"));
        QVERIFY(d.open(QIODevice::ReadOnly));
        QVERIFY(t.open(QIODevice::ReadOnly));
        // Lines end with CRLF. The dialogue holds the opening lines, the 550, the hook's QUIT and
        // reply, a blank line and Finished.
        QCOMPARE(d.readAll(), QByteArray("SMTP Send Dialogue\r\nStarted: 15/12/2026 10:00:00\r\n"
                                         "\r\n< 550 no\r\n> QUIT\r\n< 221 Bye\r\n\r\n"
                                         "Finished: 15/12/2026 10:00:00\r\n"));
        // The time-out log has no middle lines: its blank opening line, then the blank line before
        // Finished.
        QCOMPARE(t.readAll(), QByteArray("SMTP Send Timeouts\r\nStarted: 15/12/2026 10:00:00\r\n"
                                         "\r\n\r\nFinished: 15/12/2026 10:00:00\r\n"));

        // A folder in place of one log: that one fails, the other is still written.
        QTemporaryDir dir2;
        // A folder standing where MailDialog.txt belongs makes that write fail.
        QVERIFY(QDir(dir2.path()).mkdir("MailDialog.txt"));
        const QStringList errors = h.progress.saveLogs(dir2.path());
        QCOMPARE(errors.size(), 1);
        QVERIFY(QFile::exists(dir2.filePath("Timeout.txt")));
    }
};

QTEST_MAIN(TestSendProgress)
#include "tst_sendprogress.moc"
