#pragma once

#include <memory>
#include <vector>

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QSet>
#include <QString>

// One retrieved message as the mailbox keeps it. The four header texts are cut to 255 bytes.
struct TNewMailRec
{
    static constexpr int FieldLimit = 255;

    QByteArray From;
    QByteArray MailTo;
    QByteArray Subject;
    QByteArray Date;
    int MsgNumber = 0;  // its number on the server in the session that retrieved it
    QString FileName;   // full path of its Inbox file; empty until the file is written
    bool Whole = false; // the message was received up to its end
    quint64 Session = 0; // the POP3 session that numbered it

    // The file name Save mail proposes for it, from its subject.
    QByteArray saveName() const;
};

using NewMailPtr = std::shared_ptr<TNewMailRec>;
using NewMailList = std::vector<NewMailPtr>;

namespace Inbox {

// What one message line gave: the grid cells to fill (the whole value, not cut).
struct LineValues
{
    bool from = false, subject = false, date = false;
    QByteArray fromText, subjectText, dateText;
};

// Looks for "From:", "Subject:", "To:" and "Date:" in the line (a-z folded, anywhere in the
// line) and fills the record's fields that are still empty. A key that is found cuts the
// working copy after its first colon, so the later keys look at the rest only.
LineValues takeLineValues(TNewMailRec &record, QByteArrayView line);

// The Inbox file of a message from its lines: the selected header lines, an empty line (when
// the message has one), the body, two empty lines, 50 underscores, then the header block. Only
// header lines are selected; a message without an empty line is all header.
QByteArrayList composeFile(const QByteArrayList &rawLines);

// The name rule: C-A-B_DEF_n.txt from the short date text and the long time text. Bytes a
// file name cannot hold are dropped.
QByteArray fileName(const QString &shortDate, const QString &longTime, int msgNumber);

// The names of a folder's entries (files and folders alike), a-z folded, read from the disk
// once: a run of writes into one folder looks its names up here, not on the disk for every
// file. The names written through it are added.
class FolderNames
{
public:
    explicit FolderNames(const QString &folder);
    const QString &folder() const { return m_folder; }
    bool taken(QByteArrayView name) const;
    void add(QByteArrayView name);

private:
    QString m_folder;
    QSet<QByteArray> m_folded;
};

// name, or name with "-1", "-2", ... before ".txt": the first that no entry of the folder
// holds (a-z folded).
QString freePath(const QString &folder, const QByteArray &name);
QString freePath(const FolderNames &names, const QByteArray &name);

// Writes the lines, each ended by CR LF, into a new file in the folder under the name rule
// and returns its path. Never replaces a file. Raises EFCreateError when it cannot be
// written.
QString write(const QString &folder, const QByteArrayList &lines, const QString &shortDate,
              const QString &longTime, int msgNumber);
QString write(FolderNames &names, const QByteArrayList &lines, const QString &shortDate,
              const QString &longTime, int msgNumber);

// The name Save mail proposes for a subject: no character a file name may not hold, no
// control characters, at most SaveNameLimit bytes.
inline constexpr int SaveNameLimit = 200;
QByteArray proposedSaveName(QByteArrayView subject);

} // namespace Inbox
