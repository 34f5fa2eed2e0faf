/*
 * Follows one retrieval through the client's per-message events. messageBegin makes a fresh record
 * and clears the line buffers, messageLine keeps each raw line and passes any From, Subject or
 * Date value to the cell hook, and messageEnd writes the Inbox file and hands the record to
 * messageKept. The kept record waits in m_lastKept until retrieved sets its Whole flag, and finish
 * compares the whole count with the expected count. start must come first, since message events
 * are ignored while no folder names are held, and end returns to that state.
 */
#include "manager/core/mailretrieval.h"

#include <utility>

void MailRetrieval::start(const QString &inboxFolder)
{
    m_inboxNames.emplace(inboxFolder);
    // A record left from an earlier run must not take this run's lines or whole flag.
    m_currentNewMail.reset();
    m_lastKept.reset();
    m_awaitingMessage = true;
    // Only start resets the count; end leaves it, so wholeCount and finish still report the run
    // after end.
    m_whole = 0;
}

void MailRetrieval::end()
{
    m_inboxNames.reset();
    m_currentNewMail.reset();
    m_lastKept.reset();
    m_awaitingMessage = true;
}

void MailRetrieval::clearLines()
{
    RawLines.clear();
    InboxLines.clear();
}

void MailRetrieval::setStatus(const QString &text)
{
    if (m_hooks.status)
        m_hooks.status(text);
}

void MailRetrieval::messageBegin(int msgNumber, quint64 session)
{
    // A second begin while a message is open is dropped, so it cannot replace the record whose
    // lines are being collected.
    if (!running() || !m_awaitingMessage)
        return;
    setStatus(QStringLiteral("Status: Retrieving message ") + QString::number(msgNumber)
              + QStringLiteral("..."));
    m_awaitingMessage = false;
    m_currentNewMail = std::make_shared<TNewMailRec>();
    m_currentNewMail->MsgNumber = msgNumber;
    m_currentNewMail->Session = session;
    clearLines();
    if (m_hooks.messageBegun)
        m_hooks.messageBegun();
}

void MailRetrieval::messageLine(QByteArrayView line)
{
    if (!m_currentNewMail)
        return;
    RawLines << line.toByteArray();
    // The record takes its values whether or not a cell hook is set; the hook only mirrors them
    // into the row.
    const Inbox::LineValues values = Inbox::takeLineValues(*m_currentNewMail, line);
    if (!m_hooks.cell)
        return;
    if (values.from)
        m_hooks.cell(0, values.fromText);
    if (values.subject)
        m_hooks.cell(1, values.subjectText);
    if (values.date)
        m_hooks.cell(2, values.dateText);
}

void MailRetrieval::messageEnd()
{
    if (!m_currentNewMail)
        return;
    try {
        SaveRetrievedMessage();
    } catch (...) {
        m_currentNewMail.reset();
        m_awaitingMessage = true;
        InboxLines.clear();
        if (m_hooks.messageDropped)
            m_hooks.messageDropped();
        throw;
    }
    // Emptying the current record makes any further lines be ignored until the next begin.
    const NewMailPtr mail = std::exchange(m_currentNewMail, {});
    m_lastKept = mail;
    if (m_hooks.messageKept)
        m_hooks.messageKept(mail);
    m_awaitingMessage = true;
    setStatus(QStringLiteral("Status: Message ") + QString::number(mail->MsgNumber)
              + QStringLiteral(" retrieved."));
}

void MailRetrieval::SaveRetrievedMessage()
{
    InboxLines = Inbox::composeFile(RawLines);
    // The hook lets the caller fix the date and time that go into the file name.
    const DateTimeText::Now now = m_hooks.now ? m_hooks.now() : DateTimeText::now();
    m_currentNewMail->FileName =
        Inbox::write(*m_inboxNames, InboxLines, now.date, now.time, m_currentNewMail->MsgNumber);
    InboxLines.clear();
}

void MailRetrieval::retrieved(bool whole)
{
    // Taking the record out means a second call for the same message does nothing. A Retr step
    // after a dropped message also does nothing, because no record was kept.
    const NewMailPtr mail = std::exchange(m_lastKept, {});
    if (!mail)
        return;
    mail->Whole = whole;
    if (whole)
        ++m_whole;
}

void MailRetrieval::finish(int count)
{
    // For example, count 5 with 3 whole gives "Retrieved 3 of 5 messages.".
    if (m_whole == count)
        setStatus(QStringLiteral("Status: Successfully retrieved ") + QString::number(count)
                  + QStringLiteral(" messages."));
    else
        setStatus(QStringLiteral("Status: Retrieved ") + QString::number(m_whole)
                  + QStringLiteral(" of ") + QString::number(count) + QStringLiteral(" messages."));
}
