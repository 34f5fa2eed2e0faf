/*
 * Holds the helpers of list maintenance: finding unsubscribe requests, cutting the sender's
 * address out of a From value, removing matching list entries and deleting the request through
 * hooks, and writing the day's log. DeletionLedger follows DELE and QUIT answers by session
 * number, so a mark counts as removed only once its own session's QUIT is answered +OK. The status
 * functions turn its figures into closing texts. runPass expects its hooks to remove from the very
 * lists it was given, because it compares their sizes to decide whether to advance.
 */
#include "manager/core/maintenance.h"

#include <stdexcept>
#include <utility>

#include "manager/core/sentcopy.h"
#include "platform/codepage.h"
#include "platform/filebytes.h"

namespace Maintenance {

namespace {

bool isLeftStop(char c)
{
    switch (c) {
    case ' ': case '\\': case '<': case '>': case '(': case ')': case ',': case ':': case '!':
    case '/': case '=': case ';':
        return true;
    default:
        return false;
    }
}

// "@" stops only the right part, so a second "@" ends the domain.
bool isRightStop(char c)
{
    return c == '@' || isLeftStop(c);
}

} // namespace

QByteArray senderAddress(QByteArrayView from)
{
    const qsizetype at = from.indexOf('@');
    if (at < 0)
        return QByteArray();
    qsizetype begin = at;
    while (begin > 0 && !isLeftStop(from[begin - 1]))
        --begin;
    qsizetype end = at + 1;
    while (end < from.size() && !isRightStop(from[end]))
        ++end;
    // "@x.org" and "ann@" give nothing, because one side of the cut is empty.
    if (begin == at || end == at + 1)
        return QByteArray();
    return from.sliced(begin, end - begin).toByteArray();
}

bool isRequest(const TNewMailRec &mail, KeyField field, QByteArrayView key)
{
    // Without this, an empty key would match every message whose field is empty.
    if (key.isEmpty())
        return false;
    const QByteArray &value = field == KeyField::MailTo ? mail.MailTo : mail.Subject;
    return CodePage::sameTextAZ(value, key);
}

bool isSender(const TListRecord &entry, QByteArrayView sender)
{
    return !sender.isEmpty() && CodePage::sameTextAZ(entry.Address.text(), sender);
}

QString logFileName(const QString &shortDate)
{
    QString date = shortDate;
    date.replace(QLatin1Char('/'), QLatin1Char('-'));
    // The "/" separators are turned into "-" before the stripping runs. The name then goes through
    // bytes, because StripInvalidFileChars works on bytes.
    QByteArray name = "Maintenance_" + CodePage::fromUnicode(date) + ".txt";
    StripInvalidFileChars(name);
    return CodePage::toUnicode(name);
}

Log::Log(const QString &path)
    : m_file(path)
{
    // Append keeps the lines already written that day.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append, OwnerOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot open file %1").arg(path).toLocal8Bit().toStdString());
}

void Log::write(QByteArrayView line)
{
    const QByteArray bytes = line.toByteArray() + "\r\n";
    // Each line is flushed as it is written, and a short write or a failed flush raises.
    if (m_file.write(bytes) != bytes.size() || !m_file.flush())
        throw std::runtime_error(QStringLiteral("I/O error writing %1")
                                     .arg(m_file.fileName())
                                     .toLocal8Bit()
                                     .toStdString());
}

void Log::close()
{
    m_file.close();
}

PassCount runPass(const NewMailList &mails, const RecordList &entries, KeyField field,
                  QByteArrayView key, const PassHooks &hooks)
{
    PassCount count;
    std::size_t i = 0;
    // The index advances only when the hook left the list unchanged. Otherwise the next message
    // has moved into slot i.
    while (i < mails.size()) {
        if (hooks.selectMail)
            hooks.selectMail(int(i));
        const NewMailPtr mail = mails[i];
        // Null records and messages that are not requests are passed over.
        if (!mail || !isRequest(*mail, field, key)) {
            ++i;
            continue;
        }
        const QByteArray sender = senderAddress(mail->From);
        std::size_t j = 0;
        // With no sender address, no entry is removed, but the request still goes to deleteMail.
        while (!sender.isEmpty() && j < entries.size()) {
            if (!entries[j] || !isSender(*entries[j], sender)) {
                ++j;
                continue;
            }
            const std::size_t before = entries.size();
            hooks.removeEntry(int(j));
            // For example, entries [A, B, A] with sender A go as follows. Remove at 0 leaves [B,
            // A] with j still 0, B advances j to 1, and remove at 1 leaves [B]. That counts 2
            // addresses.
            if (entries.size() < before)
                ++count.addresses;
            else
                ++j;
        }
        const std::size_t before = mails.size();
        hooks.deleteMail(int(i));
        if (mails.size() < before)
            ++count.mails;
        else
            ++i;
    }
    return count;
}

void DeletionLedger::sessionOpened(quint64 session)
{
    // Numbers at or below the current session are ignored. A newer number ends the current session
    // uncommitted, so its marks become lost.
    if (session <= m_session)
        return;
    endSession(m_session, false);
    m_session = session;
}

void DeletionLedger::deleAnswered(quint64 session, bool ok)
{
    if (!ok)
        return;
    // A +OK from a newer session opens that session first. A +OK from an older session is counted
    // lost.
    sessionOpened(session);
    // An answer from a session that has ended cannot be: it is nothing the server keeps.
    ++(session == m_session ? m_tally.marked : m_tally.lost);
}

void DeletionLedger::deletionLost()
{
    ++m_tally.lost;
}

void DeletionLedger::sessionLost(quint64 session)
{
    endSession(session, false);
}

int DeletionLedger::quitAnswered(quint64 session, bool ok)
{
    // An ok QUIT commits the session's marks and reports none lost. A refused QUIT moves them to
    // lost and returns their count, so 3 marks give 3.
    const int ended = endSession(session, ok);
    return ok ? 0 : ended;
}

int DeletionLedger::endSession(quint64 session, bool committed)
{
    // An end reported for an older session changes nothing, since its marks were already moved
    // when the newer session opened.
    if (session != m_session)
        return 0;
    const int ended = std::exchange(m_tally.marked, 0);
    (committed ? m_tally.committed : m_tally.lost) += ended;
    return ended;
}

QString connectionLostText(int deleted, int queued)
{
    // Zero deleted gives the no-deletion text whatever the queued count is.
    if (deleted <= 0)
        return QStringLiteral("Connection lost - no messages deleted.");
    return QStringLiteral("Connection lost - %1 of %2 messages deleted.").arg(deleted).arg(queued);
}

QString quitStatus(bool lostMarks, bool answered)
{
    if (!lostMarks)
        return QStringLiteral("Status:");
    // An unanswered QUIT reads as a lost connection with nothing deleted.
    if (!answered)
        return QStringLiteral("Status: ") + connectionLostText(0, 0);
    return QStringLiteral("Status: Logout refused - no messages deleted.");
}

QString closingStatus(int addresses, int mails, int deleted, bool lost)
{
    // For example, (2, 5, 3, true) gives "Status: Connection lost - 3 of 5 messages deleted.
    // Maintain deleted 2 addresses from list.".
    if (lost)
        return QStringLiteral("Status: ") + connectionLostText(deleted, mails)
               + QStringLiteral(" Maintain deleted %1 addresses from list.").arg(addresses);
    return QStringLiteral("Status: Maintain deleted %1 addresses from list, and %2 mail messages "
                          "from server.")
        .arg(addresses)
        .arg(deleted);
}

} // namespace Maintenance
