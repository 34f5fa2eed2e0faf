#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QString>

#include "manager/core/inbox.h"
#include "platform/datetimetext.h"

// Follows the retrieval of a mail check through the POP3 client's message events: the
// records, the Inbox files, the status texts and the count of messages that came whole.
// The window shows what the hooks tell it; the step sequence stays with the window.
class MailRetrieval
{
public:
    // What the window does for the interpreter. The row they speak of is the one after the
    // last message kept: the row of the message being retrieved.
    struct Hooks {
        std::function<void(const QString &)> status;
        std::function<void()> messageBegun;                  // the row is made and emptied
        std::function<void(int column, const QByteArray &)> cell; // 0 From, 1 Subject, 2 Date
        std::function<void(const NewMailPtr &)> messageKept; // a record, and a row, for it
        std::function<void()> messageDropped; // its file could not be written: no record
        std::function<DateTimeText::Now()> now; // the file names' date and time; unset: the clock
    };

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    // A new retrieval into the Inbox folder, whose names are read once for it.
    void start(const QString &inboxFolder);
    // The retrieval has ended, however it ended; message events are ignored until the next.
    void end();
    bool running() const { return m_inboxNames.has_value(); }

    // The client's three message events of message msgNumber, numbered in session.
    void messageBegin(int msgNumber, quint64 session);
    void messageLine(QByteArrayView line);
    // Raises EFCreateError when the Inbox file cannot be written; the message is then
    // dropped and the events of the next one are taken as usual.
    void messageEnd();

    // The Retr step of a message has returned: true when the message came to its end.
    void retrieved(bool whole);
    // The closing status text of a retrieval of count messages.
    void finish(int count);

    int wholeCount() const { return m_whole; }
    bool awaitingMessage() const { return m_awaitingMessage; }
    const NewMailPtr &currentMail() const { return m_currentNewMail; }
    const QByteArrayList &rawLines() const { return RawLines; }
    const QByteArrayList &inboxLines() const { return InboxLines; }
    void clearLines();

private:
    void SaveRetrievedMessage();
    void setStatus(const QString &text);

    Hooks m_hooks;
    std::optional<Inbox::FolderNames> m_inboxNames;
    NewMailPtr m_currentNewMail;
    NewMailPtr m_lastKept; // kept since the last Retr step returned
    bool m_awaitingMessage = true;
    int m_whole = 0;
    QByteArrayList RawLines; // as received: bytes, never turned into text
    QByteArrayList InboxLines;
};
