/*
 * Tests the maintenance pass and the helpers around it. The pass reads retrieved messages, removes
 * list entries whose address matches a request's sender and deletes the request mails. The helpers
 * cover sender-address extraction, request-key matching, log naming and appending, a ledger that
 * counts server deletions across sessions, and the status lines. PassRun owns the entries and
 * mails and hands runPass hooks that really erase from them, recording selected positions, removed
 * address lines and deleted message numbers, so each test checks both the returned counts and the
 * side effects. playLedger turns short event strings into DeletionLedger calls so the ledger
 * tables read as scripts.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "manager/core/inbox.h"
#include "manager/core/listfile.h"
#include "manager/core/maintenance.h"
#include "tests/support/testfiles.h"

namespace {

// Builds a shared list record with only its name and address texts set; the other fields keep
// their defaults.
ListRecordPtr entry(const QByteArray &name, const QByteArray &address)
{
    auto e = std::make_shared<TListRecord>();
    e->Name.setText(name);
    e->Address.setText(address);
    return e;
}

RecordList sampleEntries()
{
    return {entry("Ann", "ann@example.com"), entry("", "bob@example.com"),
            entry("Xa", "xa@b.com"),         entry("A", "a@b.com"),
            entry("Carl", "CARL@Example.COM"), entry("Dup", "A@B.COM")};
}

// A retrieved message as the check makes it, from its header lines.
NewMailPtr mail(int number, const QByteArrayList &headerLines)
{
    // Header lines go through Inbox::takeLineValues one by one, so From, To and Subject are filled
    // by that parser rather than set directly.
    auto m = std::make_shared<TNewMailRec>();
    m->MsgNumber = number;
    for (const QByteArray &line : headerLines)
        Inbox::takeLineValues(*m, line);
    return m;
}

// Holds the list and mailbox one pass works on; the hooks in run mutate these members, so after
// run they show what the pass left behind.
struct PassRun
{
    RecordList entries = sampleEntries();
    NewMailList mails;
    QByteArrayList log;
    QList<int> deleted; // message numbers
    QList<int> selected;
    Maintenance::PassCount count;

    // Each call replaces count, but log, deleted and selected keep growing until the caller clears
    // them.
    void run(Maintenance::KeyField field, const QByteArray &key)
    {
        Maintenance::PassHooks hooks;
        hooks.selectMail = [this](int i) { selected << i; };
        hooks.removeEntry = [this](int j) {
            // The address line is logged before the erase, because afterwards index j names the
            // next entry or is past the end.
            log << addressLine(*entries[j]);
            entries.erase(entries.begin() + j);
        };
        hooks.deleteMail = [this](int i) {
            // The message number is recorded before the erase, since index i then refers to the
            // following mail.
            deleted << mails[i]->MsgNumber;
            mails.erase(mails.begin() + i);
        };
        count = Maintenance::runPass(mails, entries, field, key, hooks);
    }

    // Remaining addresses in list order, used to check which entries survived.
    QByteArrayList addresses() const
    {
        QByteArrayList out;
        for (const ListRecordPtr &e : entries)
            out << e->Address.text();
        return out;
    }
};

// Plays the events of the ledger tables (see deletionsCountWhatTheServerKeeps_data); the last
// QUIT's count of lost marks goes to quitLost. False on an event the tables do not know.
bool playLedger(Maintenance::DeletionLedger &ledger, const QStringList &events,
                int *quitLost = nullptr)
{
    for (const QString &event : events) {
        const QStringList w = event.split(QLatin1Char(' '));
        // The session number is the second word; it is 0 when the word is missing, and also when
        // toULongLong cannot parse it.
        const quint64 session = w.size() > 1 ? w[1].toULongLong() : 0;
        // Only a literal "+" as third word counts as a positive answer; "-" or a missing word is a
        // refusal.
        const bool ok = w.size() > 2 && w[2] == QLatin1String("+");
        if (w[0] == QLatin1String("open")) {
            ledger.sessionOpened(session);
        } else if (w[0] == QLatin1String("dele")) {
            ledger.deleAnswered(session, ok);
        } else if (w[0] == QLatin1String("dropped")) {
            ledger.deletionLost();
        } else if (w[0] == QLatin1String("lost")) {
            ledger.sessionLost(session);
        } else if (w[0] == QLatin1String("quit")) {
            // With several QUIT events only the last one's count is kept; with none, the caller's
            // starting value is left as it was.
            const int lost = ledger.quitAnswered(session, ok);
            if (quitLost)
                *quitLost = lost;
        } else {
            // An unknown word makes the caller's QVERIFY fail, so a mistyped table row cannot pass
            // by silently skipping an event.
            qWarning("unknown ledger event %s", qPrintable(event));
            return false;
        }
    }
    return true;
}

} // namespace

class TestMaintenance : public QObject
{
    Q_OBJECT

private slots:
    void senderAddress_data();
    void senderAddress();
    void removesExactlyTheSender_data();
    void removesExactlyTheSender();
    void requestKeys_data();
    void requestKeys();
    void passOverSeveralMessages();
    void stubbornHooksDoNotStall();
    void logFileName_data();
    void logFileName();
    void logAppends();
    void logThatCannotOpenRaises();
    void deletionsCountWhatTheServerKeeps_data();
    void deletionsCountWhatTheServerKeeps();
    void closingStatus_data();
    void closingStatus();
    void quitSaysWhatItLost_data();
    void quitSaysWhatItLost();
};

void TestMaintenance::senderAddress_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("address");
    QTest::newRow("bare") << QByteArray("a@b.com") << QByteArray("a@b.com");
    QTest::newRow("brackets") << QByteArray("<a@b.com>") << QByteArray("a@b.com");
    QTest::newRow("display name") << QByteArray("Bob<a@b.com>") << QByteArray("a@b.com");
    QTest::newRow("quoted name") << QByteArray("\"Bob,Jr\"<a@b.com>") << QByteArray("a@b.com");
    QTest::newRow("name after") << QByteArray("a@b.com(Bob)") << QByteArray("a@b.com");
    QTest::newRow("two at signs") << QByteArray("x@y@z") << QByteArray("x@y");
    // Because the quote is no stop, the quoted "a@b" is taken whole as the address and the
    // bracketed c@d after it is never reached.
    QTest::newRow("quote is no stop") << QByteArray("\"a@b\"<c@d>") << QByteArray("\"a@b\"");
    // The leading run of stop characters is skipped and the trailing ';' ends the address, leaving
    // "x@y".
    QTest::newRow("each stop") << QByteArray("=;!/:,\\x@y;") << QByteArray("x@y");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("hostile <") << QByteArray("<") << QByteArray();
    QTest::newRow("hostile @") << QByteArray("@") << QByteArray();
    QTest::newRow("no local part") << QByteArray("<@b.com>") << QByteArray();
    QTest::newRow("no domain") << QByteArray("a@>") << QByteArray();
    QTest::newRow("no at") << QByteArray("Bob") << QByteArray();
}

void TestMaintenance::senderAddress()
{
    QFETCH(QByteArray, from);
    QTEST(Maintenance::senderAddress(from), "address");
}

void TestMaintenance::removesExactlyTheSender_data()
{
    QTest::addColumn<QByteArray>("fromLine");
    QTest::addColumn<QByteArrayList>("log");

    QTest::newRow("exact: an address that ends another stays")
        << QByteArray("From: a@b.com") << QByteArrayList{"A  <a@b.com>", "Dup  <A@B.COM>"};
    QTest::newRow("angle brackets") << QByteArray("From: <bob@example.com>")
                                    << QByteArrayList{"  <bob@example.com>"};
    QTest::newRow("display name") << QByteArray("From: Ann Lee <ann@example.com>")
                                  << QByteArrayList{"Ann  <ann@example.com>"};
    QTest::newRow("case") << QByteArray("From: carl@EXAMPLE.com")
                          << QByteArrayList{"Carl  <CARL@Example.COM>"};
    QTest::newRow("longer address finds nobody") << QByteArray("From: xxa@b.com")
                                                 << QByteArrayList{};
    QTest::newRow("domain part only finds nobody") << QByteArray("From: b.com")
                                                   << QByteArrayList{};
    QTest::newRow("hostile <") << QByteArray("From: <") << QByteArrayList{};
    QTest::newRow("hostile @") << QByteArray("From: @") << QByteArrayList{};
    QTest::newRow("no From") << QByteArray("X-Nothing: here") << QByteArrayList{};
}

void TestMaintenance::removesExactlyTheSender()
{
    QFETCH(QByteArray, fromLine);
    QFETCH(QByteArrayList, log);

    // A single mail, number 7, whose subject matches the key, so every row exercises only the
    // sender lookup.
    PassRun r;
    r.mails = {mail(7, {fromLine, "Subject: UNSUBSCRIBE"})};
    r.run(Maintenance::KeyField::Subject, "unsubscribe");

    QCOMPARE(r.log, log);
    QCOMPARE(r.count.addresses, log.size());
    // The request leaves the mail whether or not it found an entry.
    QCOMPARE(r.deleted, QList<int>{7});
    QCOMPARE(r.count.mails, 1);
    QVERIFY(r.mails.empty());
    // The cast is needed because entries.size() is a std::size_t while log.size() is signed.
    QCOMPARE(r.entries.size(), sampleEntries().size() - std::size_t(log.size()));
    // No surviving entry may produce one of the logged lines, so no match was left behind.
    for (const ListRecordPtr &e : r.entries)
        QVERIFY(!log.contains(addressLine(*e)));
}

// Subject matching compares the whole value after trimming outer blanks and ignores case; a
// subject that merely contains the key or splits it fails. To is compared as its whole value, so a
// display name defeats the match. An empty key never matches.
void TestMaintenance::requestKeys_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("request");
    // The enum is stored as int in the table and converted back with KeyField(field) when the test
    // runs.
    const int to = int(Maintenance::KeyField::MailTo);
    const int subject = int(Maintenance::KeyField::Subject);
    QTest::newRow("subject equal") << subject << QByteArray("Subject: remove") << QByteArray("remove") << true;
    QTest::newRow("subject case") << subject << QByteArray("Subject: REMOVE") << QByteArray("Remove") << true;
    QTest::newRow("subject blanks around") << subject << QByteArray("Subject:   remove  ") << QByteArray("remove") << true;
    QTest::newRow("subject contains") << subject << QByteArray("Subject: please remove") << QByteArray("remove") << false;
    QTest::newRow("subject inner blank") << subject << QByteArray("Subject: re move") << QByteArray("remove") << false;
    QTest::newRow("to equal") << to << QByteArray("To: leave@list.org") << QByteArray("LEAVE@list.org") << true;
    QTest::newRow("to with a name") << to << QByteArray("To: List <leave@list.org>") << QByteArray("leave@list.org") << false;
    QTest::newRow("empty key") << subject << QByteArray("Subject: x") << QByteArray() << false;
}

void TestMaintenance::requestKeys()
{
    QFETCH(int, field);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, key);
    const NewMailPtr m = mail(1, {header});
    QTEST(Maintenance::isRequest(*m, Maintenance::KeyField(field), key), "request");
}

void TestMaintenance::passOverSeveralMessages()
{
    PassRun r;
    r.mails = {mail(1, {"From: <bob@example.com>", "To: leave@list"}),
               mail(2, {"From: ann@example.com", "To: other@list"}),
               mail(3, {"From: carl@example.com", "To: LEAVE@list"}),
               mail(4, {"From: nobody@nowhere", "To: leave@list"}),
               mail(5, {"From: ann@example.com", "To: news@list"})};
    r.run(Maintenance::KeyField::MailTo, "leave@list");

    // Mails 1, 3 and 4 carry the key as their To (case ignored); mail 4 is deleted although its
    // sender matches no entry. The selections trace as position 0 (mail 1, deleted), 0 (mail 2,
    // kept), 1 (mail 3, deleted), 1 (mail 4, deleted), 1 (mail 5, kept), giving {0,0,1,1,1}.
    QCOMPARE(r.deleted, (QList<int>{1, 3, 4}));
    QCOMPARE(r.log, (QByteArrayList{"  <bob@example.com>", "Carl  <CARL@Example.COM>"}));
    QCOMPARE(r.count.addresses, 2);
    QCOMPARE(r.count.mails, 3);
    // Bob's and Carl's entries are gone; the rest keep their order.
    QCOMPARE(r.addresses(),
             (QByteArrayList{"ann@example.com", "xa@b.com", "a@b.com", "A@B.COM"}));
    QCOMPARE(int(r.mails.size()), 2);
    QCOMPARE(r.mails[0]->MsgNumber, 2);
    QCOMPARE(r.mails[1]->MsgNumber, 5);
    // Each position is looked at again after the request in it left.
    QCOMPARE(r.selected, (QList<int>{0, 0, 1, 1, 1}));

    // A second run finds no request.
    r.log.clear();
    // Entries and mails are kept, so the second run sees mails 2 and 5 and the shortened list;
    // selected is not cleared and is not checked again.
    r.deleted.clear();
    r.run(Maintenance::KeyField::MailTo, "leave@list");
    QCOMPARE(r.count.addresses, 0);
    QCOMPARE(r.count.mails, 0);
    QVERIFY(r.log.isEmpty());
}

// The hooks count calls but never erase anything. The test still finishes, each matching entry and
// each request mail is tried exactly once, and both counts stay 0: the pass counts only what
// actually left the lists. Mail 2 has no From yet is still deleted as a request.
void TestMaintenance::stubbornHooksDoNotStall()
{
    RecordList entries = sampleEntries();
    NewMailList mails{mail(1, {"From: a@b.com", "Subject: go"}), mail(2, {"Subject: go"})};
    int removals = 0;
    int deletions = 0;
    Maintenance::PassHooks hooks;
    hooks.removeEntry = [&](int) { ++removals; };
    hooks.deleteMail = [&](int) { ++deletions; };
    const Maintenance::PassCount c =
        Maintenance::runPass(mails, entries, Maintenance::KeyField::Subject, "go", hooks);
    QCOMPARE(removals, 2);  // a@b.com and A@B.COM, each tried once
    QCOMPARE(deletions, 2);
    QCOMPARE(c.addresses, 0);
    QCOMPARE(c.mails, 0);
}

// Slashes become dashes and points are kept; the backslash and colon in "..\x:y" are dropped,
// giving "Maintenance_..xy.txt".
void TestMaintenance::logFileName_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("name");
    QTest::newRow("slashes") << "12/14/26" << "Maintenance_12-14-26.txt";
    QTest::newRow("slashes, four-digit year") << "12/14/2026" << "Maintenance_12-14-2026.txt";
    QTest::newRow("points stay") << "14.12.2026" << "Maintenance_14.12.2026.txt";
    QTest::newRow("no way out") << "..\\x:y" << "Maintenance_..xy.txt";
}

void TestMaintenance::logFileName()
{
    QFETCH(QString, date);
    QTEST(Maintenance::logFileName(date), "name");
}

// Opening alone creates an empty file, and each later Log appends rather than truncating, ending
// every line with CR LF. The third block leaves closing to the destructor, and its line still
// reaches the file.
void TestMaintenance::logAppends()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Maintenance_12-14-26.txt"));
    {
        Maintenance::Log log(path);
        log.close();
    }
    QVERIFY(QFile::exists(path));
    QCOMPARE(readFile(path), QByteArray());
    {
        Maintenance::Log log(path);
        log.write("Ann  <ann@example.com>");
        log.close();
    }
    {
        Maintenance::Log log(path);
        log.write("  <bob@example.com>");
    }
    QCOMPARE(readFile(path), QByteArray("Ann  <ann@example.com>\r\n  <bob@example.com>\r\n"));
}

void TestMaintenance::logThatCannotOpenRaises()
{
    // A folder stands where the log file should be, so opening fails regardless of file
    // permissions; a path under a folder that does not exist must also throw std::runtime_error.
    QTemporaryDir dir;
    // A folder where the log should be: no permission bits involved.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Maintenance_x.txt")));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             Maintenance::Log(dir.filePath(QStringLiteral("Maintenance_x.txt"))));
    QVERIFY_THROWS_EXCEPTION(
        std::runtime_error,
        Maintenance::Log(dir.filePath(QStringLiteral("missing/Maintenance_x.txt"))));
}

// Committed counts deletions made final by a +OK QUIT, marked counts accepted DELEs still awaiting
// their QUIT, and lost counts marks or dropped deletions that will not happen. A refused DELE
// counts nowhere. Opening a new session ends the old one, so its marks move to lost, and a later
// QUIT for it commits nothing. In "dropped under a DELE" the dropped deletion and the session's
// one mark together make lost 2.
void TestMaintenance::deletionsCountWhatTheServerKeeps_data()
{
    // One event a word: "open N" a session opens, "dele N +" / "dele N -" a DELE answered,
    // "dropped" a queued deletion no live session marked, "lost N" the session went away,
    // "quit N +" / "quit N -" its QUIT answered +OK or not.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("committed");
    QTest::addColumn<int>("marked");
    QTest::addColumn<int>("lost");
    QTest::newRow("committed by its QUIT")
        << QStringList{"open 1", "dele 1 +", "dele 1 +", "quit 1 +"} << 2 << 0 << 0;
    QTest::newRow("awaiting its QUIT") << QStringList{"open 1", "dele 1 +"} << 0 << 1 << 0;
    QTest::newRow("QUIT refused") << QStringList{"open 1", "dele 1 +", "quit 1 -"} << 0 << 0 << 1;
    QTest::newRow("lost before its QUIT")
        << QStringList{"open 1", "dele 1 +", "lost 1", "quit 1 +"} << 0 << 0 << 1;
    QTest::newRow("refused DELE") << QStringList{"open 1", "dele 1 -", "quit 1 +"} << 0 << 0 << 0;
    QTest::newRow("dropped under a DELE")
        << QStringList{"open 1", "dele 1 +", "dropped", "lost 1"} << 0 << 0 << 2;
    // The check lost its first session mid-message and logged in again for the rest.
    QTest::newRow("reconnected, the second session commits")
        << QStringList{"open 1", "open 2", "dropped", "dele 2 +", "quit 2 +"} << 1 << 0 << 1;
    QTest::newRow("a new session ends the old one unquit")
        << QStringList{"open 1", "dele 1 +", "open 2", "dele 2 +", "quit 2 +"} << 1 << 0 << 1;
    QTest::newRow("the QUIT of an ended session commits nothing")
        << QStringList{"open 1", "dele 1 +", "open 2", "quit 1 +"} << 0 << 0 << 1;
    QTest::newRow("sessions one after the other")
        << QStringList{"open 1", "dele 1 +", "quit 1 +", "open 2", "dele 2 +", "lost 2"}
        << 1 << 0 << 1;
}

void TestMaintenance::deletionsCountWhatTheServerKeeps()
{
    QFETCH(QStringList, events);
    Maintenance::DeletionLedger ledger;
    QVERIFY(playLedger(ledger, events));
    QTEST(ledger.tally().committed, "committed");
    QTEST(ledger.tally().marked, "marked");
    QTEST(ledger.tally().lost, "lost");
    // On every row the deleted total is the committed count plus the still-marked count.
    QCOMPARE(ledger.tally().deleted(), ledger.tally().committed + ledger.tally().marked);
}

// Without a loss the status gives both counts. With a loss, a deleted count of 0 reads "no
// messages deleted", otherwise "N of M messages deleted", and the address count always closes the
// line.
void TestMaintenance::closingStatus_data()
{
    QTest::addColumn<int>("addresses");
    QTest::addColumn<int>("mails");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<bool>("lost");
    QTest::addColumn<QString>("status");
    QTest::newRow("nothing found") << 0 << 0 << 0 << false
        << "Status: Maintain deleted 0 addresses from list, and 0 mail messages from server.";
    QTest::newRow("all deleted") << 2 << 3 << 3 << false
        << "Status: Maintain deleted 2 addresses from list, and 3 mail messages from server.";
    QTest::newRow("connection lost, none deleted") << 2 << 2 << 0 << true
        << "Status: Connection lost - no messages deleted. Maintain deleted 2 addresses from list.";
    QTest::newRow("connection lost, some deleted") << 2 << 2 << 1 << true
        << "Status: Connection lost - 1 of 2 messages deleted. Maintain deleted 2 addresses from list.";
    QTest::newRow("connection lost, no address") << 0 << 1 << 0 << true
        << "Status: Connection lost - no messages deleted. Maintain deleted 0 addresses from list.";
}

void TestMaintenance::closingStatus()
{
    QFETCH(int, addresses);
    QFETCH(int, mails);
    QFETCH(int, deleted);
    QFETCH(bool, lost);
    QTEST(Maintenance::closingStatus(addresses, mails, deleted, lost), "status");
}

// quitLost is the value quitAnswered returned for marks that QUIT let go. A nonzero value gives
// "Logout refused" when the server answered and "Connection lost" when it did not; zero gives the
// plain "Status:" either way. Marks already lost with an ended or lost session are not counted
// again.
void TestMaintenance::quitSaysWhatItLost_data()
{
    // The ledger events up to the QUIT (its answer included), and whether the server answered
    // it at all.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("quitLost");
    QTest::addColumn<QString>("status");
    const QString plain = QStringLiteral("Status:");
    const QString refused = QStringLiteral("Status: Logout refused - no messages deleted.");
    const QString gone = QStringLiteral("Status: Connection lost - no messages deleted.");
    QTest::newRow("accepted") << QStringList{"open 1", "dele 1 +", "quit 1 +"} << true << 0
                              << plain;
    QTest::newRow("refused with marks")
        << QStringList{"open 1", "dele 1 +", "dele 1 +", "quit 1 -"} << true << 2 << refused;
    QTest::newRow("unanswered with marks")
        << QStringList{"open 1", "dele 1 +", "quit 1 -"} << false << 1 << gone;
    QTest::newRow("refused with nothing marked")
        << QStringList{"open 1", "quit 1 -"} << true << 0 << plain;
    QTest::newRow("refused after refused DELEs")
        << QStringList{"open 1", "dele 1 -", "quit 1 -"} << true << 0 << plain;
    // What went with the lost session was said then; this QUIT loses nothing more.
    QTest::newRow("refused after the session was lost")
        << QStringList{"open 1", "dele 1 +", "lost 1", "quit 1 -"} << true << 0 << plain;
    QTest::newRow("refused in the second session")
        << QStringList{"open 1", "dropped", "open 2", "dele 2 +", "quit 2 -"} << true << 1
        << refused;
    QTest::newRow("refused for an ended session")
        << QStringList{"open 1", "dele 1 +", "open 2", "quit 1 -"} << true << 0 << plain;
}

void TestMaintenance::quitSaysWhatItLost()
{
    QFETCH(QStringList, events);
    QFETCH(bool, answered);
    Maintenance::DeletionLedger ledger;
    // Starts at -1 so the comparison fails if no QUIT event ever set it.
    int quitLost = -1;
    QVERIFY(playLedger(ledger, events, &quitLost));
    QTEST(quitLost, "quitLost");
    // After any QUIT answer nothing is left marked: every mark was either committed or lost.
    QCOMPARE(ledger.tally().marked, 0);
    QTEST(Maintenance::quitStatus(quitLost > 0, answered), "status");
}

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
