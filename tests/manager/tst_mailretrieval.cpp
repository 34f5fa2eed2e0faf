/*
 * Drives MailRetrieval through the same calls the Check Mail command makes, and checks what comes
 * out: the Inbox files byte for byte, the grid rows, the kept records and the status lines. Run
 * owns a temporary folder with an Inbox subfolder and routes every MailRetrieval hook into its own
 * fields, so each test reads results from plain lists rather than from a window. Run::play calls
 * start, then for each message messageBegin, messageLine per line, messageEnd and retrieved, and
 * at the close finish and end. A refused message skips the middle three calls, and a write failure
 * thrown by messageEnd stops the loop and skips finish. inboxFiles checks one message of each
 * kind, sequence checks three messages with one fault or none, and eventsOutsideARetrieval checks
 * calls made before start.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "manager/core/inbox.h"
#include "manager/core/mailretrieval.h"
#include "platform/filebytes.h"
#include "tests/support/testfiles.h"

namespace {

// Fifty underscores: in every expected Inbox file here this rule follows two empty lines and opens
// the copy of the header block.
const QByteArray Underscores(50, '_');

// A message as the client hands it out: one line per event, without its line break,
// dot-unstuffed, each line whole however long.
struct Message
{
    // Handed to messageLine in order; an empty line separates header from body, as in a mail
    // message.
    QByteArrayList lines;
    bool whole = true; // false: the connection dropped after the lines
    // When set, play makes no messageBegin, messageLine or messageEnd call for the message and
    // reports retrieved(false), whatever lines and whole hold.
    bool refused = false; // the server refused RETR: no events at all
};

// refused is always false here; sequence_data makes a refused message by setting the field on a
// default Message.
Message message(const QByteArrayList &lines, bool whole = true)
{
    return Message{lines, whole, false};
}

// What the window would show and keep.
struct Run
{
    // Each Run gets its own folder, so every test row starts with an empty Inbox and leaves
    // nothing behind.
    QTemporaryDir dir;
    MailRetrieval retrieval;
    QStringList statuses;
    QList<QStringList> rows; // the grid's rows being filled, as bytes made text
    // Records in the order messageKept hands them; the messageBegun hook compares this count with
    // rows.
    NewMailList kept;
    // Counts messageDropped calls; sequence expects exactly one when a write fails and none
    // otherwise.
    int dropped = 0;
    // Set by play when messageEnd throws; it ends the loop and keeps finish from being called.
    bool failed = false;

    QString inbox() const { return dir.filePath(QStringLiteral("Inbox")); }
    QString inboxFile(int n) const
    {
        // The name stays fixed because hooks.now always returns the same time; the number is the
        // message number, e.g. inboxFile(2) ends in _2.txt.
        return inbox() + QStringLiteral("/26-12-14_30507_%1.txt").arg(n);
    }

    Run()
    {
        // Made before any retrieval so the Inbox exists and is empty; eventsOutsideARetrieval
        // checks it stays empty.
        QDir(dir.path()).mkdir(QStringLiteral("Inbox"));
        MailRetrieval::Hooks hooks;
        hooks.status = [this](const QString &text) { statuses << text; };
        // A row is added only when every row so far has a kept record; otherwise the last row
        // belongs to a message with no record and is reused. E.g. after message 1 is kept (1 row,
        // 1 record) the next begin adds row 2; if message 2 is dropped there are 2 rows to 1
        // record, and a later begin clears row 2 instead of adding row 3. A repeated begin for the
        // same message also reuses its row.
        hooks.messageBegun = [this] {
            if (rows.size() == kept.size())
                rows.append(QStringList{QString(), QString(), QString()});
            else
                rows.last() = QStringList{QString(), QString(), QString()};
        };
        // Columns follow the cells lists of inboxFiles_data: 0 sender, 1 subject, 2 date;
        // fromLatin1 maps each byte to one character, so eight-bit bytes survive unchanged.
        hooks.cell = [this](int column, const QByteArray &text) {
            rows.last()[column] = QString::fromLatin1(text);
        };
        hooks.messageKept = [this](const NewMailPtr &mail) { kept.push_back(mail); };
        // The dropped message's row is blanked but left in place, so after a write failure
        // sequence expects one row more than records.
        hooks.messageDropped = [this] {
            ++dropped;
            rows.last() = QStringList{QString(), QString(), QString()};
        };
        // A fixed clock keeps the Inbox file names the tests expect the same on every run.
        hooks.now = [] { return DateTimeText::Now{QStringLiteral("12/14/26"), QStringLiteral("3:05:07 PM")}; };
        retrieval.setHooks(hooks);
    }

    // The retrieval as Check Mail runs it; failAt: the Inbox folder is gone from message
    // failAt on (0: never).
    void play(const QList<Message> &messages, int failAt = 0)
    {
        // Must come before the message calls; eventsOutsideARetrieval shows that calls made
        // without it produce nothing.
        retrieval.start(inbox());
        const int count = int(messages.size());
        // Once failed is set no later message is begun, so a failure at message 2 of 3 never
        // touches message 3.
        for (int n = 1; n <= count && !failed; ++n) {
            const Message &m = messages[n - 1];
            if (n == failAt) {
                // A file where the folder was: written into by no one, root included. The
                // files written so far move aside with their folder.
                QDir(dir.path()).rename(QStringLiteral("Inbox"), QStringLiteral("Inbox.before"));
                QFile blocker(inbox());
                blocker.open(QIODevice::WriteOnly);
            }
            // A refused message gets only the retrieved(false) call below.
            if (!m.refused) {
                // 7 is the session number; inboxFiles checks it arrives in the record's Session
                // field.
                retrieval.messageBegin(n, 7);
                for (const QByteArray &line : m.lines)
                    retrieval.messageLine(line);
                try {
                    // The write failure is expected from messageEnd, so only that call is wrapped;
                    // an EFCreateError there makes failed true and leaves the loop.
                    retrieval.messageEnd();
                } catch (const EFCreateError &) {
                    failed = true; // ends the command
                    break;
                }
            }
            // True only for a message neither refused nor cut off; a cut message still gets a
            // record, marked part, as sequence_data shows.
            retrieval.retrieved(!m.refused && m.whole);
        }
        // finish gets the number of messages planned, not the number retrieved; with 3 planned and
        // 2 whole the summary reads "Retrieved 2 of 3 messages.".
        if (!failed)
            retrieval.finish(count);
        // Called after a failure too; sequence then checks the retrieval is idle with no record in
        // progress.
        retrieval.end();
    }
};

} // namespace

class TestMailRetrieval : public QObject
{
    Q_OBJECT

private slots:
    void inboxFiles_data();
    void inboxFiles();
    void sequence_data();
    void sequence();
    void eventsOutsideARetrieval();
};

// Each kind of message, byte for byte, as the Inbox file keeps it.
void TestMailRetrieval::inboxFiles_data()
{
    // lines: the message as handed to messageLine; file: the Inbox file expected; cells: the grid
    // row as sender, subject, date.
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("cells");

    // The copy above the rule leaves out Return-Path and keeps the other header lines; the body
    // follows untouched, a header-like body line included. The subject cell is trimmed at both
    // ends and the sender cell loses every space.
    QTest::newRow("plain")
        << QByteArrayList{"Return-Path: <ann@example.com>", "From: Ann Lee <ann@example.com>",
                          "To: list@example.com", "Subject:  Plain one ",
                          "Date: Mon, 14 Dec 2026 10:00:00 +0000",
                          "Reply-To: reply@example.com", "", "Hello list.", "To: this is body"}
        << crlfText({"From: Ann Lee <ann@example.com>", "To: list@example.com",
                 "Subject:  Plain one ", "Date: Mon, 14 Dec 2026 10:00:00 +0000",
                 "Reply-To: reply@example.com", "", "Hello list.", "To: this is body", "", "",
                 Underscores, "Return-Path: <ann@example.com>",
                 "From: Ann Lee <ann@example.com>", "To: list@example.com",
                 "Subject:  Plain one ", "Date: Mon, 14 Dec 2026 10:00:00 +0000",
                 "Reply-To: reply@example.com", ""})
        << QStringList{"AnnLee<ann@example.com>", "Plain one", "Mon, 14 Dec 2026 10:00:00 +0000"};
    // MIME-Version and Content-Type of the top header appear only in the copy below the rule,
    // while the part lines and boundaries stay in the body unchanged.
    QTest::newRow("multipart")
        << QByteArrayList{"From: multi@example.com", "To: list@example.com",
                          "Subject: Multi part", "Date: Tue, 15 Dec 2026 08:00:00 +0000",
                          "MIME-Version: 1.0",
                          "Content-Type: multipart/mixed; boundary=\"XyZ\"", "", "--XyZ",
                          "Content-Type: text/plain", "", "Part one.", "--XyZ",
                          "Content-Type: text/plain", "", "Part two.", "--XyZ--"}
        << crlfText({"From: multi@example.com", "To: list@example.com", "Subject: Multi part",
                 "Date: Tue, 15 Dec 2026 08:00:00 +0000", "", "--XyZ",
                 "Content-Type: text/plain", "", "Part one.", "--XyZ",
                 "Content-Type: text/plain", "", "Part two.", "--XyZ--", "", "", Underscores,
                 "From: multi@example.com", "To: list@example.com", "Subject: Multi part",
                 "Date: Tue, 15 Dec 2026 08:00:00 +0000", "MIME-Version: 1.0",
                 "Content-Type: multipart/mixed; boundary=\"XyZ\"", ""})
        << QStringList{"multi@example.com", "Multi part", "Tue, 15 Dec 2026 08:00:00 +0000"};
    // Bytes above 127 reach the file unchanged and the subject cell as Latin-1 characters.
    QTest::newRow("eight bit")
        << QByteArrayList{"From: eight@example.com", "Subject: Caf\xe9 \x80", "Date: Wed", "",
                          "Body \xe9\xe8\x80\xff"}
        << crlfText({"From: eight@example.com", "Subject: Caf\xe9 \x80", "Date: Wed", "",
                 "Body \xe9\xe8\x80\xff", "", "", Underscores, "From: eight@example.com",
                 "Subject: Caf\xe9 \x80", "Date: Wed", ""})
        << QStringList{"eight@example.com", QString::fromLatin1("Caf\xe9 \x80"), "Wed"};
    // Lines come already dot-unstuffed, so they are written as they come, a lone "." included.
    QTest::newRow("dots")
        << QByteArrayList{"From: dots@example.com", "Subject: Dots", "Date: Thu", "",
                          ".hidden", "..", ".", "end"}
        << crlfText({"From: dots@example.com", "Subject: Dots", "Date: Thu", "", ".hidden", "..",
                 ".", "end", "", "", Underscores, "From: dots@example.com", "Subject: Dots",
                 "Date: Thu", ""})
        << QStringList{"dots@example.com", "Dots", "Thu"};
    // A 600-byte line is written whole rather than split.
    QTest::newRow("long line")
        << QByteArrayList{"From: long@example.com", "Subject: Long", "Date: Fri", "",
                          QByteArray(600, 'L'), "short"}
        << crlfText({"From: long@example.com", "Subject: Long", "Date: Fri", "",
                 QByteArray(600, 'L'), "short", "", "", Underscores, "From: long@example.com",
                 "Subject: Long", "Date: Fri", ""})
        << QStringList{"long@example.com", "Long", "Fri"};
    // Without Subject or Date those two cells stay empty while the file keeps its usual shape.
    QTest::newRow("no date")
        << QByteArrayList{"From: nodate@example.com", "To: list@example.com", "",
                          "No date here."}
        << crlfText({"From: nodate@example.com", "To: list@example.com", "", "No date here.", "",
                 "", Underscores, "From: nodate@example.com", "To: list@example.com", ""})
        << QStringList{"nodate@example.com", QString(), QString()};
    // With no empty line the whole message is header: the top copy holds From and Subject but not
    // X-Note, and the copy below the rule ends at the last header line with no empty line after
    // it.
    QTest::newRow("headers only")
        << QByteArrayList{"From: z@example.com", "Subject: headers only", "X-Note: b"}
        << crlfText({"From: z@example.com", "Subject: headers only", "", "", Underscores,
                 "From: z@example.com", "Subject: headers only", "X-Note: b"})
        << QStringList{"z@example.com", "headers only", QString()};
}

void TestMailRetrieval::inboxFiles()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(QByteArray, file);
    QFETCH(QStringList, cells);
    Run r;
    r.play({message(lines)});
    QCOMPARE(int(r.kept.size()), 1);
    const TNewMailRec &mail = *r.kept[0];
    // The number is the n play passes to messageBegin, 1 for the single message.
    QCOMPARE(mail.MsgNumber, 1);
    QCOMPARE(mail.Session, quint64(7));
    QVERIFY(mail.Whole);
    QCOMPARE(mail.FileName, r.inboxFile(1));
    QCOMPARE(readFile(r.inboxFile(1)), file);
    QCOMPARE(r.rows, QList<QStringList>{cells});
    // Begun, retrieved and summary statuses in that order; the summary comes from finish.
    QCOMPARE(r.statuses, (QStringList{"Status: Retrieving message 1...",
                                      "Status: Message 1 retrieved.",
                                      "Status: Successfully retrieved 1 messages."}));
    // After end the Inbox lines are cleared, but the raw lines stay exactly as received.
    QVERIFY(r.retrieval.inboxLines().isEmpty());
    QCOMPARE(r.retrieval.rawLines(), lines);
}

// Three messages with one thing going wrong, or none.
void TestMailRetrieval::sequence_data()
{
    QTest::addColumn<QList<Message>>("messages");
    QTest::addColumn<int>("failAt");
    // Each entry as sequence builds it, e.g. "2 two part".
    QTest::addColumn<QStringList>("kept");    // number, subject, whole
    QTest::addColumn<QList<int>>("files");    // messages with an Inbox file
    QTest::addColumn<QStringList>("statuses");

    // Each message has Subject and Date, so the records carry a subject to compare and every Inbox
    // file has a Subject line to find.
    const Message one = message({"Subject: one", "Date: d1", "", "body one"});
    const Message two = message({"Subject: two", "Date: d2", "", "body two"});
    const Message three = message({"Subject: three", "Date: d3", "", "body three"});
    const auto begun = [](int n) { return QStringLiteral("Status: Retrieving message %1...").arg(n); };
    const auto done = [](int n) { return QStringLiteral("Status: Message %1 retrieved.").arg(n); };

    QTest::newRow("all whole")
        << QList<Message>{one, two, three} << 0
        << QStringList{"1 one whole", "2 two whole", "3 three whole"} << QList<int>{1, 2, 3}
        << QStringList{begun(1), done(1), begun(2), done(2), begun(3), done(3),
                       "Status: Successfully retrieved 3 messages."};
    // Cut after its body line: retrieved(false) is reported, yet the record is kept, marked part,
    // and its done status still appears; the summary counts only the two whole messages.
    Message cut = message({"Subject: two", "", "part"}, false);
    QTest::newRow("dropped in mid-message")
        << QList<Message>{one, cut, three} << 0
        << QStringList{"1 one whole", "2 two part", "3 three whole"} << QList<int>{1, 2, 3}
        << QStringList{begun(1), done(1), begun(2), done(2), begun(3), done(3),
                       "Status: Retrieved 2 of 3 messages."};
    // Refused: no begun or done status for message 2 and no record or file, but the summary still
    // counts against 3.
    Message refused;
    refused.refused = true;
    QTest::newRow("RETR refused")
        << QList<Message>{one, refused, three} << 0
        << QStringList{"1 one whole", "3 three whole"} << QList<int>{1, 3}
        << QStringList{begun(1), done(1), begun(3), done(3), "Status: Retrieved 2 of 3 messages."};
    // The Inbox becomes a file before message 2: message 1 is kept and its file moved aside,
    // message 2 gets only its begun status, message 3 is never begun and no summary follows.
    QTest::newRow("write failure at message 2")
        << QList<Message>{one, two, three} << 2 << QStringList{"1 one whole"} << QList<int>{1}
        << QStringList{begun(1), done(1), begun(2)};
    // Failing on the first message leaves no record, no file and only the first begun status.
    QTest::newRow("write failure at message 1")
        << QList<Message>{one, two, three} << 1 << QStringList{} << QList<int>{}
        << QStringList{begun(1)};
}

void TestMailRetrieval::sequence()
{
    QFETCH(QList<Message>, messages);
    QFETCH(int, failAt);
    QFETCH(QStringList, kept);
    QFETCH(QList<int>, files);
    QFETCH(QStringList, statuses);
    Run r;
    r.play(messages, failAt);

    // Built in the same "number subject whole|part" form as the kept column.
    QStringList got;
    for (const NewMailPtr &m : r.kept)
        got << QStringLiteral("%1 %2 %3")
                   .arg(m->MsgNumber)
                   .arg(QString::fromLatin1(m->Subject))
                   .arg(m->Whole ? "whole" : "part");
    QCOMPARE(got, kept);
    QCOMPARE(r.statuses, statuses);
    QCOMPARE(r.failed, failAt > 0);
    // Only the failing message is dropped; a cut or refused message is not.
    QCOMPARE(r.dropped, failAt > 0 ? 1 : 0);
    // wholeCount matches the whole records; e.g. the mid-message drop keeps 1 and 3 whole, giving
    // 2.
    QCOMPARE(r.retrieval.wholeCount(), int(kept.filter(QStringLiteral(" whole")).size()));
    // A row stands for each record, and the row of a dropped message is empty again.
    QCOMPARE(int(r.rows.size()), int(r.kept.size()) + (failAt > 0 ? 1 : 0));
    if (failAt > 0)
        QCOMPARE(r.rows.last(), (QStringList{QString(), QString(), QString()}));
    for (const NewMailPtr &m : r.kept) {
        QVERIFY(files.contains(m->MsgNumber));
        QCOMPARE(m->FileName, r.inboxFile(m->MsgNumber));
        QString file = m->FileName;
        // After a failure the files written earlier lie in Inbox.before, since play renamed the
        // folder, while FileName still names the Inbox path.
        if (failAt > 0)
            file.replace(QStringLiteral("/Inbox/"), QStringLiteral("/Inbox.before/"));
        QVERIFY(readFile(file).contains("Subject: " + m->Subject + "\r\n"));
    }
    // What arrived before a drop is kept like a whole message.
    if (QTest::currentDataTag() == QByteArray("dropped in mid-message"))
        QCOMPARE(readFile(r.inboxFile(2)),
                 crlfText({"Subject: two", "", "part", "", "", Underscores, "Subject: two", ""}));
    // Whatever happened, after end the retrieval is idle: not running, waiting for a message, with
    // no record in progress.
    QVERIFY(!r.retrieval.running());
    QVERIFY(r.retrieval.awaitingMessage());
    QVERIFY(!r.retrieval.currentMail());
}

// Message events of a session that is not retrieving (a Delete step, a second check's log-in)
// make nothing.
void TestMailRetrieval::eventsOutsideARetrieval()
{
    Run r;
    // No start yet: none of these calls may reach a hook or write into the Inbox.
    r.retrieval.messageBegin(1, 1);
    r.retrieval.messageLine("Subject: stray");
    r.retrieval.messageEnd();
    r.retrieval.retrieved(true);
    QVERIFY(r.kept.empty());
    QVERIFY(r.statuses.isEmpty());
    QVERIFY(r.rows.isEmpty());
    QVERIFY(QDir(r.inbox()).isEmpty());

    // Inside one, a second begin before the end is the same message.
    r.retrieval.start(r.inbox());
    r.retrieval.messageBegin(1, 1);
    r.retrieval.messageLine("Subject: first");
    // Same number and session again before messageEnd: it continues the same record, which keeps
    // the first Subject, takes the later Date, and yields one record with both lines in the raw
    // lines.
    r.retrieval.messageBegin(1, 1);
    r.retrieval.messageLine("Date: later");
    r.retrieval.messageEnd();
    QCOMPARE(int(r.kept.size()), 1);
    QCOMPARE(r.kept[0]->Subject, QByteArray("first"));
    QCOMPARE(r.kept[0]->Date, QByteArray("later"));
    QCOMPARE(r.retrieval.rawLines(), (QByteArrayList{"Subject: first", "Date: later"}));
}

QTEST_GUILESS_MAIN(TestMailRetrieval)
#include "tst_mailretrieval.moc"
