#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include "manager/core/inbox.h"
#include "manager/core/listfile.h"

// List maintenance: a retrieved message whose whole To value or Subject equals the list's key
// is an unsubscribe request, and the entries with the sender's address leave the list.
namespace Maintenance {

enum class KeyField { MailTo, Subject };

// The address in a From value: from the first "@" leftwards until a stop character or the
// start, then rightwards until a stop character or the end. Empty when there is no "@" or
// the cut leaves no local part or no domain.
QByteArray senderAddress(QByteArrayView from);

// The message's key field equals the key as a whole (a-z folded); an empty key matches none.
bool isRequest(const TNewMailRec &mail, KeyField field, QByteArrayView key);

// The entry's address equals the sender's address as a whole (a-z folded).
bool isSender(const TListRecord &entry, QByteArrayView sender);

// "Maintenance_" + the short date with every "/" made "-" + ".txt"; bytes a file name cannot
// hold are dropped.
QString logFileName(const QString &shortDate);

// The day's log: created when missing, extended otherwise. Each line ends with CR LF.
// Raises std::runtime_error when the file cannot be opened or written.
class Log
{
public:
    explicit Log(const QString &path);
    void write(QByteArrayView line);
    void close();

private:
    QFile m_file;
};

// One pass over the mail: for every request, each entry with the sender's address is handed to
// removeEntry (which removes it from entries), then the request to deleteMail (which removes
// it from mails). Both lists are counted afresh at every step; a hook that removes nothing
// does not stall the pass. selectMail runs before each message is looked at.
struct PassHooks
{
    std::function<void(int mailIndex)> selectMail;
    std::function<void(int entryIndex)> removeEntry;
    std::function<void(int mailIndex)> deleteMail;
};

struct PassCount
{
    int addresses = 0;
    int mails = 0;
};

PassCount runPass(const NewMailList &mails, const RecordList &entries, KeyField field,
                  QByteArrayView key, const PassHooks &hooks);

// What the server made of the deletions sent to it. A DELE answered +OK only marks its message:
// the server removes it when that session's QUIT is answered +OK. A session that ends any
// other way (the connection lost, QUIT refused or unanswered) deletes nothing, and a number
// queued in a session that has ended is never sent, since it may name another message now.
class DeletionLedger
{
public:
    struct Tally
    {
        int committed = 0; // removed: their session's QUIT was answered +OK
        int marked = 0;    // answered +OK in the open session; its QUIT removes them
        int lost = 0;      // never marked, or marked in a session that ended without its QUIT
        // What the server has removed or removes at the open session's QUIT.
        int deleted() const { return committed + marked; }
    };

    // Session numbers grow; a new one means every earlier session has ended.
    void sessionOpened(quint64 session);
    void deleAnswered(quint64 session, bool ok);
    // A queued deletion that no live session marked: its number was skipped, since its
    // session had ended, or its DELE went unanswered.
    void deletionLost();
    void sessionLost(quint64 session);
    // Returns how many marked deletions the QUIT lost: all of its session's unless ok.
    int quitAnswered(quint64 session, bool ok);

    const Tally &tally() const { return m_tally; }

private:
    int endSession(quint64 session, bool committed);

    Tally m_tally;
    quint64 m_session = 0; // the session the marks belong to
};

// "Connection lost - no messages deleted." or "Connection lost - N of M messages deleted.",
// where M is the number of deletions queued.
QString connectionLostText(int deleted, int queued);

// The status a QUIT leaves: "Status:", unless it lost marked deletions; then the server either
// refused it (answered) or never answered it.
QString quitStatus(bool lostMarks, bool answered);

// The closing status of a run that removed addresses entries and found mails requests, of
// which the server deleted deleted; lost: some of the run's deletions went with a lost session.
QString closingStatus(int addresses, int mails, int deleted, bool lost);

} // namespace Maintenance
