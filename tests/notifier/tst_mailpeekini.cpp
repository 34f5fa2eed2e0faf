/*
 * Tests MailpeekIni, which turns a Settings value into a seven-line file and back. The lines are a
 * heading, host, user, scrambled password, interval, a True/False startup flag and the mail client
 * path, each ended by CR LF. format builds the bytes, and write puts them in a file whose checked
 * mode bits allow only owner read and write. read and parse take values by line position and
 * report in ReadResult where reading stopped. scramble and unscramble shift password bytes by
 * PasswordShift modulo 256. proposedMailClient offers the manager program from a folder when a
 * regular file of that name is there.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "notifier/core/mailpeekini.h"
#include "platform/programnames.h"

using namespace MailpeekIni;

class TestMailpeekIni : public QObject
{
    Q_OBJECT

private:
    // Owner, group and other bits (the "user" bits repeat the owner's for root).
    static QFileDevice::Permissions modeBits() { return QFileDevice::Permissions::fromInt(0x7077); }

    static QString writeRaw(const QTemporaryDir &dir, const QByteArray &bytes)
    {
        // FileName is the module's own file name, so the raw file lands at the same path that
        // write and read use.
        const QString path = dir.filePath(QString::fromLatin1(FileName));
        QFile f(path);
        // qFatal ends the whole test run, because nothing after a failed setup write could be
        // checked.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        f.write(bytes);
        return path;
    }

    // Every byte a user can type into the password edit: all but the
    // control codes.
    static QByteArray typeableBytes()
    {
        QByteArray all;
        // Codes 32 to 255 without 127 give 223 bytes.
        for (int b = 32; b < 256; ++b)
            if (b != 127)
                all.append(char(b));
        return all;
    }

private slots:
    void writesTheSevenLines()
    {
        Settings s;
        s.host = "pop.example.test";
        // The user and client values hold bytes above 127. These must pass through byte for byte,
        // with no text encoding applied.
        s.user = "J\xe9r\xf4me";
        s.password = "ab";
        s.interval = 17;
        s.checkAtStartup = true;
        s.mailClient = "/opt/mail/Mail Client \x80";
        const QByteArray expected = "[Mailpeek Preferences]\r\n"
                                    "pop.example.test\r\n"
                                    "J\xe9r\xf4me\r\n"
                                    "\x5c\x5d\r\n" // 'a' - 5, 'b' - 5
                                    "17\r\n"
                                    "True\r\n"
                                    "/opt/mail/Mail Client \x80\r\n";
        QCOMPARE(format(s), expected);

        s.checkAtStartup = false;
        // An unset flag is written as False, between the interval line and the client line.
        QVERIFY(format(s).contains("\r\n17\r\nFalse\r\n"));

        QTemporaryDir dir;
        const QString path = dir.filePath(QString::fromLatin1(FileName));
        QVERIFY(write(path, s));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), format(s));
        // Among the owner, group and other bits, only owner read and write may remain after write.
        QCOMPARE(QFileInfo(path).permissions() & modeBits(),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        const ReadResult r = read(path);
        QCOMPARE(r.stop, ReadStop::Complete);
        QVERIFY(!r.stoppedEarly());
        QCOMPARE(r.settings.host, s.host);
        QCOMPARE(r.settings.user, s.user);
        QCOMPARE(r.settings.password, s.password);
        QCOMPARE(r.settings.interval, 17);
        QCOMPARE(r.settings.checkAtStartup, false);
        QCOMPARE(r.settings.mailClient, s.mailClient);
    }

    void writeReplacesTheOldFileWhole()
    {
        QTemporaryDir dir;
        const QString path = writeRaw(dir, QByteArray(4000, 'x'));
        // Other users' read and write bits are set on the old file to show that write removes
        // them.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                        | QFileDevice::ReadOther | QFileDevice::WriteOther);
        Settings s;
        QVERIFY(write(path, s));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The old 4000-byte file leaves no tail: the file holds exactly the new bytes.
        QCOMPARE(f.readAll(), format(s));
        QVERIFY(!(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther)));

        // A folder in the file's place: the write fails and nothing is left.
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        const QString blocked = dir.filePath("sub/x");
        QVERIFY(QDir().mkpath(blocked));
        // write reports failure when the target path is a folder, and the folder stays in place.
        QVERIFY(!write(blocked, s));
        QVERIFY(QFileInfo(blocked).isDir());
    }

    void readsByPosition_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("stop");
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<int>("interval");
        QTest::addColumn<bool>("check");
        QTest::addColumn<QByteArray>("client");

        const auto complete = int(ReadStop::Complete);
        const auto bad = int(ReadStop::BadInterval);
        // A field that is not reached, or that comes after a BadInterval stop, keeps the default
        // shown by missingFileGivesDefaults: interval 5, flag false, empty text.
        QTest::newRow("full") << QByteArray("[x]\r\nh\r\nu\r\n\x5c\r\n9\r\nTrue\r\n/bin/c\r\n")
                              << complete << QByteArray("h") << QByteArray("u") << QByteArray("a")
                              << 9 << true << QByteArray("/bin/c");
        QTest::newRow("heading ignored, no final line end")
            << QByteArray("anything\r\nh\r\nu\r\n\r\n250\r\nFalse\r\n/bin/c") << complete
            << QByteArray("h") << QByteArray("u") << QByteArray() << 250 << false
            << QByteArray("/bin/c");
        QTest::newRow("LF and CR end lines too")
            << QByteArray("[x]\nh\ru\r\n\x5c\n3\nTrue") << complete << QByteArray("h")
            << QByteArray("u") << QByteArray("a") << 3 << true << QByteArray();
        // Four lines end before the interval, which counts as BadInterval. The host, user and
        // password already read are kept.
        QTest::newRow("four lines") << QByteArray("[x]\r\nh\r\nu\r\n\x5c\r\n") << bad
                                    << QByteArray("h") << QByteArray("u") << QByteArray("a") << 5
                                    << false << QByteArray();
        QTest::newRow("two lines") << QByteArray("[x]\r\nh") << bad << QByteArray("h")
                                   << QByteArray() << QByteArray() << 5 << false << QByteArray();
        QTest::newRow("interval no number")
            << QByteArray("[x]\r\nh\r\nu\r\n\x5c\r\nfive\r\nTrue\r\n/bin/c\r\n") << bad
            << QByteArray("h") << QByteArray("u") << QByteArray("a") << 5 << false << QByteArray();
        QTest::newRow("interval with trailing text")
            << QByteArray("[x]\r\nh\r\nu\r\n\x5c\r\n5 min\r\nTrue\r\n/bin/c\r\n") << bad
            << QByteArray("h") << QByteArray("u") << QByteArray("a") << 5 << false << QByteArray();
        // 2147483648 is one past the int maximum, so it fails as BadInterval instead of wrapping.
        QTest::newRow("interval too big for an int")
            << QByteArray("[x]\r\nh\r\nu\r\n\r\n2147483648\r\nTrue\r\n/bin/c\r\n") << bad
            << QByteArray("h") << QByteArray("u") << QByteArray() << 5 << false << QByteArray();
        // Leading blanks and a minus sign are accepted, and the interval reads as -7.
        QTest::newRow("interval signed and blank-led")
            << QByteArray("[x]\r\nh\r\nu\r\n\r\n  -7\r\nTrue\r\n") << complete << QByteArray("h")
            << QByteArray("u") << QByteArray() << -7 << true << QByteArray();
        // Only the exact text True sets the flag; "true" and "True " read as false without
        // stopping the read.
        QTest::newRow("lower-case true") << QByteArray("[x]\r\nh\r\nu\r\n\r\n5\r\ntrue\r\nc\r\n")
                                         << complete << QByteArray("h") << QByteArray("u")
                                         << QByteArray() << 5 << false << QByteArray("c");
        QTest::newRow("True and a blank") << QByteArray("[x]\r\nh\r\nu\r\n\r\n5\r\nTrue \r\nc\r\n")
                                          << complete << QByteArray("h") << QByteArray("u")
                                          << QByteArray() << 5 << false << QByteArray("c");
        // Byte 26 inside a line does not end the read: the lines after it still load, and the
        // password comes back as ab.
        QTest::newRow("code 26 is a character")
            << QByteArray("[x]\r\nh\r\nu\r\n\x5c\x1a\x5d\r\n5\r\nTrue\r\nc\r\n") << complete
            << QByteArray("h") << QByteArray("u") << QByteArray("ab") << 5 << true
            << QByteArray("c");
        // Tab, 26, 1 and 127 are removed from the values read, leaving the visible text. Line ends
        // still separate the fields.
        QTest::newRow("control bytes dropped")
            << QByteArray("[x]\r\nh\tost\x1a\r\nu\x01ser\r\n\r\n5\r\nTrue\r\n/bin/\x7f" "c\r\n")
            << complete << QByteArray("host") << QByteArray("user") << QByteArray() << 5 << true
            << QByteArray("/bin/c");
    }

    void readsByPosition()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, stop);
        QTemporaryDir dir;
        // Each row writes its bytes raw, bypassing format, so read sees exactly the table's bytes.
        const ReadResult r = read(writeRaw(dir, bytes));
        QCOMPARE(int(r.stop), stop);
        QTEST(r.settings.host, "host");
        QTEST(r.settings.user, "user");
        QTEST(r.settings.password, "password");
        QTEST(r.settings.interval, "interval");
        QTEST(r.settings.checkAtStartup, "check");
        QTEST(r.settings.mailClient, "client");
    }

    void missingFileGivesDefaults()
    {
        QTemporaryDir dir;
        // A path that does not exist and a path that is a folder both give NoFile and the
        // defaults.
        for (const QString &path : {dir.filePath("Mailpeek.ini"), dir.path()}) {
            const ReadResult r = read(path);
            QCOMPARE(r.stop, ReadStop::NoFile);
            QVERIFY(r.stoppedEarly());
            QVERIFY(r.settings.host.isEmpty());
            QVERIFY(r.settings.user.isEmpty());
            QVERIFY(r.settings.password.isEmpty());
            QCOMPARE(r.settings.interval, 5);
            QVERIFY(!r.settings.checkAtStartup);
            QVERIFY(r.settings.mailClient.isEmpty());
        }
    }

    void passwordShift()
    {
        // A scrambled code of 26 is read back like any other byte.
        const QByteArray p = QByteArray("x") + char(26 + PasswordShift) + "y";
        QCOMPARE(scramble(p).at(1), '\x1a');
        QCOMPARE(unscramble(scramble(p)), p);
        // Modulo 256 both ways.
        QCOMPARE(scramble(QByteArray("\x01")), QByteArray(1, char(256 + 1 - PasswordShift)));
        // Unscrambling adds the shift and wraps past 255, so 255 becomes PasswordShift - 1.
        QCOMPARE(unscramble(QByteArray("\xff")), QByteArray(1, char(PasswordShift - 1)));
    }

    void everyTypeableCharacterRoundTrips()
    {
        const QByteArray all = typeableBytes();
        for (char c : all) {
            // No typeable byte may scramble into CR or LF, because either would split the password
            // line.
            const char s = scramble(QByteArray(1, c)).at(0);
            QVERIFY2(s != '\r' && s != '\n', qPrintable(QString::number(uchar(c))));
        }

        QTemporaryDir dir;
        const QString path = dir.filePath(QString::fromLatin1(FileName));
        Settings s;
        s.host = "h";
        s.user = "u";
        s.interval = 42;
        s.mailClient = "/c";
        // One character per password, and all of them in one.
        for (char c : all) {
            // The p before and q after the byte show that nothing next to it is lost or merged on
            // the round trip.
            s.password = QByteArray("p") + c + "q";
            QVERIFY(write(path, s));
            const ReadResult r = read(path);
            QCOMPARE(r.stop, ReadStop::Complete);
            QCOMPARE(r.settings.password, s.password);
            QCOMPARE(r.settings.interval, 42);
            QCOMPARE(r.settings.mailClient, QByteArray("/c"));
        }
        s.password = all;
        QVERIFY(write(path, s));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Even the full 223-byte password leaves exactly seven line ends in the file.
        QCOMPARE(f.readAll().count('\n'), 7);
        const ReadResult r = read(path);
        QCOMPARE(r.settings.password, all);
        QCOMPARE(r.settings.mailClient, QByteArray("/c"));
    }

    void controlCharactersNeverWritten()
    {
        Settings s;
        s.host = "pop\r\nUSER x";
        s.user = "us\ner\x1b";
        s.password = "pa\tss\x0f\x12"; // 15 and 18 would scramble to LF and CR
        s.mailClient = "/bin/\rmail";
        const QByteArray bytes = format(s);
        // Every CR and LF inside the values is removed, so the file keeps exactly seven lines.
        QCOMPARE(bytes.count('\n'), 7);
        QCOMPARE(bytes.count('\r'), 7);
        const ReadResult r = parse(bytes);
        QCOMPARE(r.stop, ReadStop::Complete);
        // Control bytes are removed, not replaced, so the text around them closes up: "pop\r\nUSER
        // x" becomes "popUSER x".
        QCOMPARE(r.settings.host, QByteArray("popUSER x"));
        QCOMPARE(r.settings.user, QByteArray("user"));
        // The tab, 15 and 18 are gone from the password read back, leaving "pass".
        QCOMPARE(r.settings.password, QByteArray("pass"));
        QCOMPARE(r.settings.mailClient, QByteArray("/bin/mail"));
    }

    void proposesTheManagerProgram()
    {
        QTemporaryDir dir;
        const QString manager = dir.filePath(QString::fromLatin1(ProgramNames::Manager));
        // A folder without the program proposes nothing, which is an empty QString.
        QCOMPARE(proposedMailClient(dir.path()), QString());
        QVERIFY(QDir().mkpath(manager)); // a folder of that name is no program
        QCOMPARE(proposedMailClient(dir.path()), QString());
        QVERIFY(QDir().rmdir(manager));
        QFile f(manager);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // A file of that name, even an empty one, is proposed by its absolute path.
        QCOMPARE(proposedMailClient(dir.path()), QFileInfo(manager).absoluteFilePath());
        // This pins the text of ProgramNames::Manager, so renaming the program changes this check.
        QCOMPARE(QFileInfo(proposedMailClient(dir.path())).fileName(), QString("Quillpost 1.0"));
    }
};

QTEST_MAIN(TestMailpeekIni)
#include "tst_mailpeekini.moc"
