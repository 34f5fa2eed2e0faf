#include "manager/core/sendprogress.h"

#include <vector>

#include <QDir>
#include <QSaveFile>

#include "mailclients/smtpcli.h"
#include "platform/filebytes.h"

void SendProgress::Gauge::setProgress(int value)
{
    progress = qBound(minimum, value, qMax(minimum, maximum));
}

void SendProgress::Gauge::setMaximum(int value)
{
    maximum = qMax(minimum, value);
    setProgress(progress);
}

void SendProgress::start(const QByteArrayList &bodyLines)
{
    m_body = bodyLines;
    m_inDataPhase = false;
    m_sendFinished = false;
    m_inTransaction = false;
    m_step = Step::None;
    m_outcome = Outcome::Running;
    m_total = 0;
    m_recipients = 0;
    m_refused = 0;
    m_nextPosition = 0;
    m_offeredPosition = 0;
    m_acceptedNow.clear();
    m_reached.clear();
    m_refusedForNow.clear();
    m_refusedForGood.clear();
    m_earlierReached = 0;
    m_earlierSettled = 0;
    m_firstRefusal.clear();
    m_leftOutNote.clear();
    m_furtherTransaction = false;
    m_awaitingRcptReply = false;
    m_cancelling = false;
    m_phase = Phase::NotConnected;
    const QByteArray started = "Started: " + (m_hooks.now ? m_hooks.now() : QByteArray());
    m_timeoutLog = {"SMTP Send Timeouts", started, QByteArray()};
    m_dialogLog = {"SMTP Send Dialogue", started, QByteArray()};
}

void SendProgress::setEarlierSends(int reached, int settled)
{
    m_earlierReached = reached;
    m_earlierSettled = qMax(reached, settled);
}

void SendProgress::setLeftOut(const QByteArrayList &fields)
{
    QByteArrayList shown;
    for (const QByteArray &field : fields) {
        shown << '"' + smtpcli::ShownField(field) + '"';
        appendLog(m_dialogLog, smtpcli::LeftOutLine(field));
    }
    m_leftOutNote = shown.isEmpty() ? QByteArray()
                                    : " Left out as no mail address: " + shown.join(", ") + '.';
}

SendProgress::CancelAction SendProgress::cancelAction(Phase phase)
{
    struct Rule {
        Phase phase;
        CancelAction action;
    };
    static constexpr Rule Rules[] = {
        // Nothing is sent yet.
        {Phase::NotConnected, CancelAction::EndNow},
        // Nothing is sent yet either: no waiting out a slow accept, greeting or HELO.
        {Phase::Connecting, CancelAction::DropConnection},
        // The reply under way settles the command before QUIT; it delivers nothing.
        {Phase::Recipients, CancelAction::Quit},
        // QUIT would be a line of the message; without the end mark it is discarded.
        {Phase::Message, CancelAction::DropConnection},
        // Only the reply tells whether the message went: it decides, not the cancel.
        {Phase::EndMark, CancelAction::AwaitReply},
        {Phase::Decided, CancelAction::Nothing},
    };
    for (const Rule &rule : Rules)
        if (rule.phase == phase)
            return rule.action;
    return CancelAction::Nothing;
}

void SendProgress::startConnecting()
{
    if (m_phase == Phase::NotConnected)
        m_phase = Phase::Connecting;
}

void SendProgress::decideCancelled()
{
    m_phase = Phase::Decided;
    m_outcome = Outcome::Cancelled;
}

SendProgress::CancelAction SendProgress::beginCancel()
{
    const CancelAction action = cancelAction(m_phase);
    if (action == CancelAction::Nothing || m_cancelling)
        return CancelAction::Nothing;
    m_cancelling = true;
    if (action != CancelAction::AwaitReply)
        decideCancelled();
    return action;
}

bool SendProgress::endCancel()
{
    if (!m_cancelling)
        return false;
    m_cancelling = false;
    if (m_sendFinished)
        return false; // the end mark's reply ended the send
    decideCancelled();
    if (m_reached.isEmpty()) {
        // Nothing to record: the connection is gone, whatever the QUIT got.
        m_sendFinished = true;
        setStatus("Status: Send canceled.");
        return true;
    }
    // Some have the mail: the logs say who, as after an error.
    stop(Outcome::Cancelled, "Send canceled", false);
    return true;
}

QList<int> SendProgress::leftToSend() const
{
    if (!m_sendFinished || reachedOverall() == 0)
        return {};
    if (m_outcome == Outcome::Success)
        return m_refusedForNow;
    std::vector<bool> done(size_t(qMax(m_total, m_nextPosition)), false);
    for (const QList<int> *settled : {&m_reached, &m_refusedForGood})
        for (const int i : *settled)
            done[size_t(i)] = true;
    QList<int> left;
    for (size_t i = 0; i < done.size(); ++i)
        if (!done[i])
            left << int(i);
    return left;
}

void SendProgress::appendLog(QByteArrayList &log, const QByteArray &line)
{
    // A header line that carries the X-Mailer line takes two lines of the log.
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] != '\r' && line[i] != '\n')
            continue;
        log.append(line.mid(start, i - start));
        if (line[i] == '\r' && i + 1 < line.size() && line[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    log.append(line.mid(start));
}

void SendProgress::setStatus(const QByteArray &text)
{
    if (m_hooks.status)
        m_hooks.status(text);
}

void SendProgress::gaugeChanged()
{
    if (m_hooks.gaugeChanged)
        m_hooks.gaugeChanged();
}

void SendProgress::finish(Outcome outcome, bool quit)
{
    m_sendFinished = true;
    m_phase = Phase::Decided;
    m_outcome = outcome;
    if (quit && m_hooks.quit)
        m_hooks.quit();
    if (m_hooks.ended)
        m_hooks.ended(outcome);
    const QByteArray finished = "Finished: " + (m_hooks.now ? m_hooks.now() : QByteArray());
    m_timeoutLog.append(QByteArray());
    m_dialogLog.append(QByteArray());
    m_timeoutLog.append(finished);
    m_dialogLog.append(finished);
    if (m_hooks.logsFinished)
        m_hooks.logsFinished();
}

QByteArray SendProgress::reachedCount(int reached, int total)
{
    if (reached <= 0)
        return QByteArray();
    return "The mail was sent to " + QByteArray::number(reached) + " of "
           + QByteArray::number(total) + " recipients.";
}

QByteArray SendProgress::reachedCount() const
{
    return reachedCount(reachedOverall(), totalOverall());
}

void SendProgress::stop(Outcome outcome, const QByteArray &reason, bool quit)
{
    // The count goes first, so that a short status line still shows it; the gauge's last
    // value would read as part of it.
    if (reachedOverall() == 0) {
        setStatus("Status: " + reason + m_leftOutNote);
    } else {
        setStatus("Status: " + reachedCount() + ' ' + reason + " (see MailDialog.txt)."
                  + m_leftOutNote);
        m_gauge.visible = false;
        gaugeChanged();
    }
    finish(outcome, quit);
}

void SendProgress::fail(const QByteArray &reply)
{
    // The words after a reply's code; a line of the client's own without one, whole.
    const QByteArray reason = smtpcli::ReplyCode(reply) != 0 ? reply.mid(4) : reply;
    stop(Outcome::Error, "Error - " + reason, true);
}

void SendProgress::succeed()
{
    m_gauge.setProgress(m_gauge.maximum);
    gaugeChanged();
    const QByteArray total = QByteArray::number(totalOverall());
    const qsizetype forNow = m_refusedForNow.size();
    if (forNow > 0)
        setStatus("Status: Mail was sent to " + QByteArray::number(reachedOverall()) + " of "
                  + total + " recipients; " + QByteArray::number(forNow)
                  + (forNow == 1 ? " was refused for now and is left"
                                 : " were refused for now and are left")
                  + " to send again (see MailDialog.txt)." + m_leftOutNote);
    else if (m_refused == 0)
        setStatus("Status: Mail was successfully sent." + m_leftOutNote);
    else
        setStatus("Status: Mail was sent; " + QByteArray::number(m_refused) + " of "
                  + QByteArray::number(m_recipients)
                  + " recipients were refused (see MailDialog.txt)." + m_leftOutNote);
    m_gauge.visible = false;
    gaugeChanged();
    finish(Outcome::Success);
}

void SendProgress::noteCommand(const QByteArray &command)
{
    // In the data phase only the end mark is a command: a body line "." goes out as "..".
    if (m_inDataPhase) {
        if (command == ".") {
            m_step = Step::EndMark;
            m_phase = Phase::EndMark;
        }
        return;
    }
    if (command.startsWith("MAIL FROM:")) {
        m_phase = Phase::Recipients;
        m_step = Step::Sender;
        m_inTransaction = true;
        m_acceptedNow.clear();
    } else if (command == "DATA") {
        m_phase = Phase::Message;
        m_step = Step::Data;
    } else if (command == "RSET") {
        m_step = Step::Reset;
    } else {
        m_step = Step::None;
    }
}

void SendProgress::display(const QByteArray &line)
{
    const bool isReply = line.startsWith("< ");
    const QByteArray text = isReply ? line.mid(2) : line;
    const int code = isReply ? smtpcli::ReplyCode(text) : 0;
    const bool lastLine = isReply && smtpcli::IsLastReplyLine(text);

    appendLog(m_dialogLog, line);
    if (line.contains("RCPT TO:"))
        m_lastRcptLine = line;
    if (isReply && text.contains("554") && text.contains("timeout")) {
        appendLog(m_timeoutLog, m_lastRcptLine);
        appendLog(m_timeoutLog, line);
    }
    if (m_phase == Phase::Decided)
        return;
    interpret(line, isReply, text, code, lastLine);
    // A cancel that waited for the end mark's reply decides once that reply has delivered
    // without ending the send: the next transaction does not start.
    if (m_cancelling && m_phase != Phase::EndMark && m_phase != Phase::Decided)
        decideCancelled();
}

void SendProgress::interpret(const QByteArray &line, bool isReply, const QByteArray &text,
                             int code, bool lastLine)
{

    // The client sends one command at a time, so the reply after a RCPT TO is its answer,
    // and it offers the list in order; each reply means to it what it means here.
    if (!m_inDataPhase && line.startsWith("> RCPT TO:")) {
        ++m_recipients;
        m_offeredPosition = m_nextPosition++;
        m_awaitingRcptReply = true;
    } else if (lastLine && m_awaitingRcptReply) {
        // The client takes the code of a reply's last line.
        m_awaitingRcptReply = false;
        switch (smtpcli::ClassifyRecipientReply(code, !m_acceptedNow.isEmpty())) {
        case smtpcli::RecipientReply::Accepted:
            m_acceptedNow << m_offeredPosition;
            break;
        case smtpcli::RecipientReply::LimitReached:
            --m_recipients; // it is offered again
            m_nextPosition = m_offeredPosition;
            m_furtherTransaction = true;
            break;
        case smtpcli::RecipientReply::RefusedForNow:
            m_refusedForNow << m_offeredPosition;
            [[fallthrough]];
        case smtpcli::RecipientReply::Refused:
            // The client's own lines say nothing of the address.
            if (code >= 500 && !text.startsWith("554 receive timeout")
                && !text.startsWith("554 not connected"))
                m_refusedForGood << m_offeredPosition;
            ++m_refused;
            if (m_firstRefusal.isEmpty())
                m_firstRefusal = text;
            break;
        }
    }

    if (line.startsWith("> "))
        noteCommand(line.mid(2));

    const bool clientTimeout = isReply && text.startsWith("554 receive timeout");

    // Any other answer to MAIL FROM, DATA, the end mark or RSET makes the client's Mail
    // stop, and so does a lost connection: the send has ended then, as after an error
    // reply. So has it when the server says it closes (421).
    bool stopsMail = isReply && m_inTransaction && text.startsWith("554 not connected");
    bool resetDone = false;
    if (lastLine) {
        const int expected = m_step == Step::Data ? 354 : 250;
        stopsMail = stopsMail || (m_step != Step::None && code != expected);
        resetDone = m_step == Step::Reset && code == 250;
        m_step = Step::None;
    }

    // A reply decides on its last line: a "250-" line does not end it.
    if (lastLine && (code == 550 || code == 503 || code == 421 || clientTimeout || stopsMail)) {
        fail(text);
        return;
    }

    // The client ended a transaction in which every recipient was refused: the send is
    // over. It reached those of the earlier transactions, if any.
    if (resetDone) {
        if (m_reached.isEmpty())
            fail(m_firstRefusal);
        else
            succeed();
        return;
    }

    if (lastLine && code == 354) {
        setStatus("Status: Sending message...");
        m_inDataPhase = true;
        m_gauge.setMaximum(int(m_body.size()) + 8);
        m_gauge.setProgress(m_gauge.minimum);
        gaugeChanged();
    }

    if (m_inDataPhase && lastLine && code == 250) {
        m_reached += m_acceptedNow;
        m_acceptedNow.clear();
        if (m_furtherTransaction) {
            // Delivered to this transaction's recipients; the client goes on with the rest,
            // and the gauge over the list with it.
            m_furtherTransaction = false;
            m_inDataPhase = false;
            m_phase = Phase::Recipients;
            m_gauge.setMaximum(qMax(m_total, m_recipients) + 2);
            m_gauge.setProgress(m_gauge.minimum + m_recipients);
            gaugeChanged();
            return;
        }
        succeed();
        return;
    }

    if (!m_inDataPhase) {
        setStatus("Status: " + text);
        if (isReply && !text.isEmpty() && text[0] >= '0' && text[0] <= '9' && text.contains('@')
            && !text.contains("MAIL FROM")) {
            m_gauge.setProgress(m_gauge.progress + 1);
            gaugeChanged();
        }
    } else {
        setStatus("Status: Sending message...");
        m_gauge.setProgress(m_gauge.progress + 1);
        gaugeChanged();
    }
}

bool SendProgress::bodyLine(int lineNum, int maxLen, QByteArray *line)
{
    m_inDataPhase = true;
    if (lineNum < 1 || lineNum > m_body.size())
        return false;
    const QByteArray &source = m_body.at(lineNum - 1);
    *line = source.size() < maxLen ? source : source.left(qMax(0, maxLen - 1));
    return true;
}

QByteArray SendProgress::headerLine(const QByteArray &line, int size)
{
    QByteArray head = line.left(8);
    for (char &c : head)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    if (head != "SUBJECT:")
        return line;
    const QByteArray extended = line + "\r\n" + XMailerLine;
    // Nothing goes past the buffer: without room the X-Mailer line is left out.
    return extended.size() <= size - 1 ? extended : line;
}

QByteArray SendProgress::fileBytes(const QByteArrayList &log)
{
    QByteArray out;
    for (const QByteArray &line : log)
        out += line + "\r\n";
    return out;
}

QStringList SendProgress::saveLogs(const QString &folder) const
{
    QStringList errors;
    const auto save = [&](const char *name, const QByteArrayList &log) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(name));
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly)) {
            errors << QStringLiteral("Cannot create file \"%1\". %2").arg(path, f.errorString());
            return;
        }
        f.setPermissions(OwnerOnly);
        f.write(fileBytes(log));
        if (!f.commit())
            errors << QStringLiteral("Cannot write file \"%1\". %2").arg(path, f.errorString());
    };
    save(DialogLogName, m_dialogLog);
    save(TimeoutLogName, m_timeoutLog);
    return errors;
}
