/*
 * Tests the Inbox helpers used to store received mail. takeLineValues fills From, Subject, MailTo
 * and Date of a TNewMailRec from single lines, and the first non-empty value wins. composeFile
 * turns the raw lines into the lines of the saved file. fileName and write build file names from a
 * date, a time and a counter, and write never replaces an existing file or folder; a FolderNames
 * object lets a run of writes share a single reading of the folder. proposedSaveName turns a
 * subject into a name for saving.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "manager/core/inbox.h"
#include "platform/filebytes.h"
#include "tests/support/testfiles.h"

class TestInbox : public QObject
{
    Q_OBJECT

private slots:
    void lineValues_data();
    void lineValues();
    void valuesTakenOnce();
    void cutTo255();

    void compose_data();
    void compose();

    void fileName_data();
    void fileName();
    void neverOverwrites();
    void namesReadOnce();
    void writeFailureRaises();

    void saveName_data();
    void saveName();
};

void TestInbox::lineValues_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("subject");
    QTest::addColumn<QByteArray>("mailTo");
    QTest::addColumn<QByteArray>("date");

    // Blanks inside the From value are removed, not only trimmed, so a display name runs into the
    // address.
    QTest::newRow("display name runs together")
        << QByteArrayList{"From: Bob Smith <bob@example.com>"} << QByteArray("BobSmith<bob@example.com>")
        << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("subject trimmed, date keeps trailing blanks")
        << QByteArrayList{"Subject:   Hello there  ", "Date:  Mon, 14 Dec 2026 10:00:00 +0000  "}
        << QByteArray() << QByteArray("Hello there") << QByteArray()
        << QByteArray("Mon, 14 Dec 2026 10:00:00 +0000  ");
    // Only spaces are trimmed; tabs at either end of the Subject value stay.
    QTest::newRow("tabs stay")
        << QByteArrayList{"Subject:\tTabbed\t"} << QByteArray() << QByteArray("\tTabbed\t")
        << QByteArray() << QByteArray();
    QTest::newRow("case of the key")
        << QByteArrayList{"FROM: a@b.com", "subject: x", "tO: c@d.com", "DATE: now"}
        << QByteArray("a@b.com") << QByteArray("x") << QByteArray("c@d.com") << QByteArray("now");
    // MailTo keeps the first value from a Delivered-To, Reply-To or To line; a later To line
    // doesn't replace it.
    QTest::newRow("Delivered-To before To gives MailTo")
        << QByteArrayList{"Delivered-To: box@host", "To: list@host"} << QByteArray()
        << QByteArray() << QByteArray("box@host") << QByteArray();
    QTest::newRow("Reply-To counts for To")
        << QByteArrayList{"Reply-To: r@host", "To: t@host"} << QByteArray() << QByteArray()
        << QByteArray("r@host") << QByteArray();
    // An empty value doesn't fill its field, so a later line still can.
    QTest::newRow("empty value leaves the field for a later line")
        << QByteArrayList{"From:   ", "Subject:", "From: late@host", "Subject: later"}
        << QByteArray("late@host") << QByteArray("later") << QByteArray() << QByteArray();
    QTest::newRow("body line fills what the header left")
        << QByteArrayList{"From: a@b", "", "Subject: in the body"} << QByteArray("a@b")
        << QByteArray("in the body") << QByteArray() << QByteArray();
    // "Resent-From:" meets From; Date looks at what follows the first colon.
    QTest::newRow("later keys look at the rest")
        << QByteArrayList{"Resent-From: x@y Date: z", "Subject To: q"} << QByteArray("x@yDate:z")
        << QByteArray() << QByteArray("q") << QByteArray("z");
    QTest::newRow("nothing")
        << QByteArrayList{"X-Mailer: thing", "", "plain body"} << QByteArray() << QByteArray()
        << QByteArray() << QByteArray();
}

void TestInbox::lineValues()
{
    QFETCH(QByteArrayList, lines);
    TNewMailRec rec;
    for (const QByteArray &line : lines)
        Inbox::takeLineValues(rec, line);
    QTEST(rec.From, "from");
    QTEST(rec.Subject, "subject");
    QTEST(rec.MailTo, "mailTo");
    QTEST(rec.Date, "date");
}

void TestInbox::valuesTakenOnce()
{
    TNewMailRec rec;
    // LineValues reports which fields this line filled and their text; the second From fills
    // nothing and rec keeps the first.
    Inbox::LineValues v = Inbox::takeLineValues(rec, "From: first@host");
    QVERIFY(v.from);
    QCOMPARE(v.fromText, QByteArray("first@host"));
    QVERIFY(!v.subject && !v.date);
    v = Inbox::takeLineValues(rec, "From: second@host");
    QVERIFY(!v.from);
    QCOMPARE(rec.From, QByteArray("first@host"));
    v = Inbox::takeLineValues(rec, "Date: d");
    QVERIFY(v.date);
    QCOMPARE(v.dateText, QByteArray("d"));
}

void TestInbox::cutTo255()
{
    TNewMailRec rec;
    const QByteArray longSubject(300, 'x');
    // rec keeps the first 255 bytes, while subjectText is returned at full length.
    const Inbox::LineValues v = Inbox::takeLineValues(rec, "Subject: " + longSubject);
    QCOMPARE(rec.Subject, QByteArray(255, 'x'));
    QCOMPARE(v.subjectText, longSubject); // the grid cell gets it whole
}

void TestInbox::compose_data()
{
    QTest::addColumn<QByteArrayList>("raw");
    QTest::addColumn<QByteArrayList>("file");
    const QByteArray rule(50, '_');

    // Kept header lines come first (Return-Path, Delivered-To and In-Reply-To are left out), then
    // the empty line and the body as received. Two empty lines and a rule of 50 underscores
    // follow, and then every raw line again.
    QTest::newRow("ordinary message")
        << QByteArrayList{"Return-Path: <a@b>", "Delivered-To: list@host", "From: Al <a@b>",
                          "To: list@host", "Cc: c@d", "Bcc: e@f", "Subject: Hi", "Date: Mon",
                          "Reply-To: r@s", "In-Reply-To: <1@x>", "", "Line one", "To: body",
                          "Subject: body", ".dotted", ""}
        << QByteArrayList{"From: Al <a@b>", "To: list@host", "Cc: c@d", "Bcc: e@f",
                          "Subject: Hi", "Date: Mon", "Reply-To: r@s", "", "Line one",
                          "To: body", "Subject: body", ".dotted", "", "", "", rule,
                          "Return-Path: <a@b>", "Delivered-To: list@host", "From: Al <a@b>",
                          "To: list@host", "Cc: c@d", "Bcc: e@f", "Subject: Hi", "Date: Mon",
                          "Reply-To: r@s", "In-Reply-To: <1@x>", ""};
    // Every To line is kept, but only the first Subject line.
    QTest::newRow("every To line, the first of each other rule")
        << QByteArrayList{"To: one", "Subject: s1", "To: two", "Subject: s2", "", "b"}
        << QByteArrayList{"To: one", "Subject: s1", "To: two", "", "b", "", "", rule,
                          "To: one", "Subject: s1", "To: two", "Subject: s2", ""};
    // One line meets several rules: added once for each.
    QTest::newRow("a line for two rules")
        << QByteArrayList{"X: Subject: and Date:", ""}
        << QByteArrayList{"X: Subject: and Date:", "X: Subject: and Date:", "", "", "", rule,
                          "X: Subject: and Date:", ""};
    // With no kept header line, the file starts with the empty line before the body.
    QTest::newRow("only In-Reply-To")
        << QByteArrayList{"In-Reply-To: <1@x>", "", "b"}
        << QByteArrayList{"", "b", "", "", rule, "In-Reply-To: <1@x>", ""};
    // Without an empty line every line counts as header, so no body comes before the two empty
    // lines and the rule.
    QTest::newRow("no empty line: all header")
        << QByteArrayList{"Subject: only", "From: a@b", "X-Other: x"}
        << QByteArrayList{"Subject: only", "From: a@b", "", "", rule, "Subject: only",
                          "From: a@b", "X-Other: x"};
    // An empty message still gets the two empty lines and the rule.
    QTest::newRow("empty message") << QByteArrayList{} << QByteArrayList{"", "", rule};
    // A leading empty line makes the whole message body, so the header part is empty.
    QTest::newRow("starts with an empty line")
        << QByteArrayList{"", "To: x", "body"}
        << QByteArrayList{"", "To: x", "body", "", "", rule, ""};
}

void TestInbox::compose()
{
    QFETCH(QByteArrayList, raw);
    QFETCH(QByteArrayList, file);
    QCOMPARE(Inbox::composeFile(raw), file);
}

void TestInbox::fileName_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<int>("n");
    QTest::addColumn<QByteArray>("name");
    // Date pieces split at slashes are put last-first-second and joined with dashes; colons and
    // AM/PM are dropped from the time, so "3:05:07 PM" gives 30507 with no 24-hour conversion. The
    // counter comes next, then ".txt".
    QTest::newRow("12-hour clock") << "12/14/26" << "3:05:07 PM" << 2
                                   << QByteArray("26-12-14_30507_2.txt");
    QTest::newRow("24-hour clock") << "12/14/26" << "15:05:07" << 10
                                   << QByteArray("26-12-14_150507_10.txt");
    // A four-character year keeps only its first two characters.
    QTest::newRow("four-digit year is cut") << "12/14/2026" << "10:00:00 AM" << 1
                                            << QByteArray("20-12-14_100000_1.txt");
    // Without a slash the whole date is the first piece and the other two are empty, giving
    // "14--".
    QTest::newRow("points, no slash") << "14.12.26" << "10:00:00" << 3
                                      << QByteArray("14--_100000_3.txt");
    QTest::newRow("no colon") << "1/2/26" << "10.00.00" << 4 << QByteArray("26-1-2_10_4.txt");
    QTest::newRow("invalid characters dropped") << "a*/b?/c|" << "1:2:3" << 5
                                                << QByteArray("c-a-b_123_5.txt");
}

void TestInbox::fileName()
{
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(int, n);
    QTEST(Inbox::fileName(date, time, n), "name");
}

void TestInbox::neverOverwrites()
{
    QTemporaryDir dir;
    const QByteArrayList first{"one"};
    const QByteArrayList second{"two", ""};
    // write returns the path it wrote; a taken name gets -1, -2 and so on before ".txt", and each
    // line is written with a CRLF ending.
    const QString p1 = Inbox::write(dir.path(), first, "12/14/26", "3:05:07 PM", 2);
    const QString p2 = Inbox::write(dir.path(), second, "12/14/26", "3:05:07 PM", 2);
    QCOMPARE(QFileInfo(p1).fileName(), QStringLiteral("26-12-14_30507_2.txt"));
    QCOMPARE(QFileInfo(p2).fileName(), QStringLiteral("26-12-14_30507_2-1.txt"));
    QCOMPARE(readFile(p1), QByteArray("one\r\n"));
    QCOMPARE(readFile(p2), QByteArray("two\r\n\r\n"));

    // A folder of the next name counts as taken too.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("26-12-14_30507_2-2.txt")));
    const QString p3 = Inbox::write(dir.path(), first, "12/14/26", "3:05:07 PM", 2);
    QCOMPARE(QFileInfo(p3).fileName(), QStringLiteral("26-12-14_30507_2-3.txt"));

    // Names with letters are compared with the a-z fold.
    QFile taken(dir.filePath(QStringLiteral("XX-A-B__1.txt")));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.close();
    // An empty time gives an empty time piece, hence the double underscore; the uppercase file
    // blocks the lowercase name and is left empty.
    const QString p4 = Inbox::write(dir.path(), first, "a/b/xx", "", 1);
    QCOMPARE(QFileInfo(p4).fileName(), QStringLiteral("xx-a-b__1-1.txt"));
    QCOMPARE(readFile(taken.fileName()), QByteArray());
}

void TestInbox::namesReadOnce()
{
    // One reading of the folder serves a run of writes: what was there, in any spelling, and
    // what the run wrote stay taken; a file that came after the reading is still never
    // replaced.
    QTemporaryDir dir;
    const auto touch = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    touch(QStringLiteral("26-12-14_30507_1.TXT"), "old one");
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("26-12-14_30507_2.Txt")));
    // The folder is read once here; every write through names checks against that reading and adds
    // the name it writes.
    Inbox::FolderNames names(dir.path());
    const auto write = [&](int n) {
        return QFileInfo(Inbox::write(names, {"new"}, "12/14/26", "3:05:07 PM", n)).fileName();
    };
    // The 1.TXT file and the 2.Txt folder are taken in any spelling; the second write(1) also sees
    // the 1-1 that this run wrote.
    QCOMPARE(write(1), QStringLiteral("26-12-14_30507_1-1.txt"));
    QCOMPARE(write(2), QStringLiteral("26-12-14_30507_2-1.txt"));
    QCOMPARE(write(1), QStringLiteral("26-12-14_30507_1-2.txt"));
    touch(QStringLiteral("26-12-14_30507_3.txt"), "came later");
    // 3.txt came after the reading, yet it is not replaced: write picks 3-1 and the file keeps its
    // bytes.
    QCOMPARE(write(3), QStringLiteral("26-12-14_30507_3-1.txt"));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("26-12-14_30507_3.txt"))), QByteArray("came later"));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("26-12-14_30507_1.TXT"))), QByteArray("old one"));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("26-12-14_30507_1-2.txt"))), QByteArray("new\r\n"));
}

void TestInbox::writeFailureRaises()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("no such folder"));
    // When the folder doesn't exist, write throws EFCreateError and returns no path.
    QVERIFY_THROWS_EXCEPTION(EFCreateError,
                             Inbox::write(missing, {"x"}, "12/14/26", "3:05:07", 1));
}

void TestInbox::saveName_data()
{
    QTest::addColumn<QByteArray>("subject");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("plain") << QByteArray("Hello") << QByteArray("Hello");
    // Characters invalid in file names and control characters are dropped; slashes go too, while
    // dots inside a longer name stay.
    QTest::newRow("invalid only") << QByteArray(":/\\*?\"<>|") << QByteArray();
    QTest::newRow("control characters") << QByteArray("a\tb\x01\x1f" "c\x7f") << QByteArray("abc");
    QTest::newRow("path pieces") << QByteArray("../../etc/passwd") << QByteArray("....etcpasswd");
    // A name made only of dots gives an empty name.
    QTest::newRow("dots only") << QByteArray("..") << QByteArray();
    // Longer subjects are cut to Inbox::SaveNameLimit characters.
    QTest::newRow("long") << QByteArray(400, 'a') << QByteArray(Inbox::SaveNameLimit, 'a');
}

void TestInbox::saveName()
{
    QFETCH(QByteArray, subject);
    QTEST(Inbox::proposedSaveName(subject), "name");
}

QTEST_MAIN(TestInbox)
#include "tst_inbox.moc"
