/*
 * Checks the INI reader and writer and the settings layer built on them. TIniFile looks up
 * sections and keys with ASCII case folding, trimming and quote removal. It keeps writes in memory
 * until updateFile, which edits existing lines in place, appends new keys and sections, and throws
 * WriteError when the file cannot be written. Settings::readSettings fills user settings, the
 * digest font and list paths, falling back to defaults for missing or broken values. writeSettings
 * and writeDigestFont rewrite their own sections, leaving the file readable and writable by its
 * owner only.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "manager/core/passwordshift.h"
#include "manager/core/settings.h"
#include "platform/inifile.h"
#include "tests/support/testfiles.h"

namespace {

// Copies by explicit length so that embedded NUL bytes, as in the "NUL cuts" row, reach TIniFile
// intact instead of ending the string early.
std::string str(const QByteArray &b)
{
    return std::string(b.constData(), size_t(b.size()));
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();

    // The INI file.
    void readsLikePrivateProfile_data();
    void readsLikePrivateProfile();
    void readsIntegers_data();
    void readsIntegers();
    void writesInPlaceAndKeepsOtherLines();
    void writesFreshFileBytes();
    void neverWritesBreaksIntoValues_data();
    void neverWritesBreaksIntoValues();
    void failedWriteLeavesOldFile();
    void writtenOwnerOnly();

    // The settings file.
    void firstStartDefaults();
    void brokenValuesGiveDefaults_data();
    void brokenValuesGiveDefaults();
    void roundTrip();
    void settingsFileBytes();
    void passwordSurvivesEveryTypeableCharacter();
    void passwordStoredShifted();
    void digestFontStyle_data();
    void digestFontStyle();
    void digestFontWrittenWithEveryStyleDigit();
    void sectionsLeaveEachOtherAlone();
    void listKeys_data();
    void listKeys();
    void unreadableFileIsNotWrittenOver();
    void longValuesAreCut();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSettings::init()
{
    // QtTest calls init before every test function and every data row, so a file such as t.ini
    // never carries over. The "missing file section" row relies on this.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSettings::readsLikePrivateProfile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("plain") << QByteArray("[A]\r\nk=v\r\n") << QByteArray("A") << QByteArray("k")
                           << QByteArray("v");
    QTest::newRow("case of section and key") << QByteArray("[User Settings]\r\nEmail=x\r\n")
                                             << QByteArray("user SETTINGS")
                                             << QByteArray("eMAIL") << QByteArray("x");
    // Only a-z fold: 0xE4 and 0xC4 are different names.
    QTest::newRow("no fold beyond a-z") << QByteArray("[A]\r\n\xe4=1\r\n") << QByteArray("A")
                                        << QByteArray("\xc4") << QByteArray("<default>");
    // Blanks around the bracketed name, the key and the value are trimmed, including a trailing
    // tab. The blank inside "v w" stays.
    QTest::newRow("blanks trimmed") << QByteArray("  [ A ]  \r\n  k  =   v w  \t\r\n")
                                    << QByteArray("A") << QByteArray("k") << QByteArray("v w");
    // A value wrapped in a matching pair of double or single quotes loses only that pair, and
    // blanks inside it survive the trimming.
    QTest::newRow("double quotes dropped") << QByteArray("[A]\r\nk=\"  v  \"\r\n")
                                           << QByteArray("A") << QByteArray("k")
                                           << QByteArray("  v  ");
    QTest::newRow("single quotes dropped") << QByteArray("[A]\r\nk='v'\r\n") << QByteArray("A")
                                           << QByteArray("k") << QByteArray("v");
    // A quote with no partner at the other end, or a value that is a single quote character, is
    // returned as it stands.
    QTest::newRow("unmatched quote kept") << QByteArray("[A]\r\nk=\"v\r\n") << QByteArray("A")
                                          << QByteArray("k") << QByteArray("\"v");
    QTest::newRow("lone quote kept") << QByteArray("[A]\r\nk=\"\r\n") << QByteArray("A")
                                     << QByteArray("k") << QByteArray("\"");
    // Only the first '=' separates the key from the value.
    QTest::newRow("equals in value") << QByteArray("[A]\r\nk=a=b\r\n") << QByteArray("A")
                                     << QByteArray("k") << QByteArray("a=b");
    // An empty value is found and returned as empty rather than replaced by the default.
    QTest::newRow("empty value is present") << QByteArray("[A]\r\nk=\r\n") << QByteArray("A")
                                            << QByteArray("k") << QByteArray("");
    // Within a section the first of two case-equal keys is read. A later section whose name folds
    // to the same name is not consulted.
    QTest::newRow("first duplicate wins") << QByteArray("[A]\r\nk=1\r\nK=2\r\n[a]\r\nk=3\r\n")
                                          << QByteArray("A") << QByteArray("k") << QByteArray("1");
    QTest::newRow("key in other section") << QByteArray("[A]\r\nk=1\r\n[B]\r\n")
                                          << QByteArray("B") << QByteArray("k")
                                          << QByteArray("<default>");
    QTest::newRow("LF line ends") << QByteArray("[A]\nk=1\nj=2\n") << QByteArray("A")
                                  << QByteArray("j") << QByteArray("2");
    // A bare CR also ends a line, and the last line needs no line end at all.
    QTest::newRow("CR line ends") << QByteArray("[A]\rk=1\rj=2") << QByteArray("A")
                                  << QByteArray("j") << QByteArray("2");
    // A line that starts with ';' is a comment, so even the key ";k" is not found.
    QTest::newRow("comment line") << QByteArray("[A]\r\n;k=1\r\n") << QByteArray("A")
                                  << QByteArray(";k") << QByteArray("<default>");
    // A null file means nothing is written, so t.ini does not exist and the lookup gives the
    // default.
    QTest::newRow("missing file section") << QByteArray() << QByteArray("A") << QByteArray("k")
                                          << QByteArray("<default>");
}

void TestSettings::readsLikePrivateProfile()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, expected);
    // The row is skipped only when file is null (built with QByteArray()), not merely empty.
    if (!file.isNull())
        QVERIFY(writeFile(path("t.ini"), file));
    const TIniFile ini(path("t.ini"));
    QCOMPARE(QByteArray::fromStdString(ini.readString(str(section), str(key), "<default>")),
             expected);
}

void TestSettings::readsIntegers_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");
    // readInteger accepts decimal digits with surrounding blanks and an optional sign. An empty
    // value, letters, trailing characters or a number outside int range give the default -99.
    QTest::newRow("digits") << QByteArray("42") << 42;
    QTest::newRow("blanks") << QByteArray("  42 ") << 42;
    QTest::newRow("negative") << QByteArray("-7") << -7;
    QTest::newRow("plus") << QByteArray("+7") << 7;
    QTest::newRow("empty") << QByteArray("") << -99;
    QTest::newRow("letters") << QByteArray("blue") << -99;
    QTest::newRow("trailing junk") << QByteArray("12x") << -99;
    QTest::newRow("too large") << QByteArray("99999999999") << -99;
    QTest::newRow("int max") << QByteArray("2147483647") << 2147483647;
    // int min goes through long long because the literal 2147483648 does not fit in int.
    QTest::newRow("int min") << QByteArray("-2147483648") << int(-2147483648LL);
}

void TestSettings::readsIntegers()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    QVERIFY(writeFile(path("t.ini"), "[A]\r\nn=" + value + "\r\n"));
    const TIniFile ini(path("t.ini"));
    QCOMPARE(ini.readInteger("A", "n", -99), expected);
    QCOMPARE(ini.readInteger("A", "missing", -99), -99);
}

void TestSettings::writesInPlaceAndKeepsOtherLines()
{
    QVERIFY(writeFile(path("t.ini"), "; a note\r\n[User Settings]\r\nUser=old\r\nOther=kept\r\n\r\n"
                                     "[Else]\r\nx=1\r\n"));
    TIniFile ini(path("t.ini"));
    // updateFile keeps the comment and untouched lines and changes User's value in its own line,
    // keeping the file's spelling of the section and key. It appends Added at the end of its
    // section before the empty line, and adds [Fresh] at the end of the file after an empty line.
    ini.writeString("USER SETTINGS", "user", "new");
    ini.writeString("User Settings", "Added", "a");
    ini.writeString("Else", "x", "2");
    ini.writeString("Fresh", "k", "v");
    ini.updateFile();
    QCOMPARE(readFile(path("t.ini")),
             QByteArray("; a note\r\n[User Settings]\r\nUser=new\r\nOther=kept\r\nAdded=a\r\n\r\n"
                        "[Else]\r\nx=2\r\n\r\n[Fresh]\r\nk=v\r\n"));
}

void TestSettings::writesFreshFileBytes()
{
    TIniFile ini(path("new.ini"));
    // existed() is false when no file was there. Integers are written in decimal and true as 1,
    // lines end in CRLF, and sections are separated by one empty line.
    QVERIFY(!ini.existed());
    ini.writeString("A", "k", "v");
    ini.writeInteger("A", "n", -3);
    ini.writeBool("B", "b", true);
    ini.updateFile();
    QCOMPARE(readFile(path("new.ini")), QByteArray("[A]\r\nk=v\r\nn=-3\r\n\r\n[B]\r\nb=1\r\n"));
}

void TestSettings::neverWritesBreaksIntoValues_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("readBack");
    // A value is cut at its first LF, CR or NUL, so one write always stays on one line.
    QTest::newRow("LF cuts") << QByteArray("ab\ncd") << QByteArray("k=ab") << QByteArray("ab");
    QTest::newRow("CR cuts") << QByteArray("ab\rcd") << QByteArray("k=ab") << QByteArray("ab");
    QTest::newRow("NUL cuts") << QByteArray("ab\0cd", 5) << QByteArray("k=ab") << QByteArray("ab");
    // Values with a blank or tab at either end, or already wrapped in quotes, are written inside
    // double quotes. Reading drops one outer pair and gives back the exact bytes, so ""q"" reads
    // as "q".
    QTest::newRow("edge blanks quoted") << QByteArray(" a ") << QByteArray("k=\" a \"")
                                        << QByteArray(" a ");
    QTest::newRow("edge tab quoted") << QByteArray("a\t") << QByteArray("k=\"a\t\"")
                                     << QByteArray("a\t");
    QTest::newRow("quoted value kept") << QByteArray("\"q\"") << QByteArray("k=\"\"q\"\"")
                                       << QByteArray("\"q\"");
    QTest::newRow("single quotes kept") << QByteArray("'q'") << QByteArray("k=\"'q'\"")
                                        << QByteArray("'q'");
    QTest::newRow("inner blanks plain") << QByteArray("a b") << QByteArray("k=a b")
                                        << QByteArray("a b");
}

void TestSettings::neverWritesBreaksIntoValues()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, readBack);
    TIniFile ini(path("t.ini"));
    ini.writeString("A", "k", str(value));
    ini.updateFile();
    // The whole file is compared, so none of the text after a cut may reach a following line.
    QCOMPARE(readFile(path("t.ini")), "[A]\r\n" + line + "\r\n");
    const TIniFile again(path("t.ini"));
    QCOMPARE(QByteArray::fromStdString(again.readString("A", "k", "")), readBack);
}

void TestSettings::failedWriteLeavesOldFile()
{
    // A folder where the file should be: the write cannot happen.
    QVERIFY(QDir(m_dir->path()).mkdir("blocked.ini"));
    TIniFile blocked(path("blocked.ini"));
    // The write into a path taken by a folder fails only in updateFile. The WriteError message is
    // "Unable to write to " followed by the path, and the folder stays.
    blocked.writeString("A", "k", "v");
    try {
        blocked.updateFile();
        QFAIL("no error raised");
    } catch (const TIniFile::WriteError &e) {
        QCOMPARE(QString::fromUtf8(e.what()), "Unable to write to " + path("blocked.ini"));
    }
    QVERIFY(QFileInfo(path("blocked.ini")).isDir());

    // A folder that is gone: the old file elsewhere stays as it was.
    QVERIFY(writeFile(path("kept.ini"), "[A]\r\nk=old\r\n"));
    TIniFile kept(path("kept.ini"));
    kept.writeString("A", "k", "new");
    QVERIFY(QDir(m_dir->path()).mkdir("sub"));
    // lost is created while sub still exists. sub is removed afterwards, so only updateFile finds
    // the folder gone and throws.
    TIniFile lost(path("sub/x.ini"));
    QVERIFY(QDir(path("sub")).removeRecursively());
    lost.writeString("A", "k", "v");
    QVERIFY_THROWS_EXCEPTION(TIniFile::WriteError, lost.updateFile());
    // kept only holds a pending change and never called updateFile, so its bytes on disk are the
    // original ones.
    QCOMPARE(readFile(path("kept.ini")), QByteArray("[A]\r\nk=old\r\n"));
}

void TestSettings::writtenOwnerOnly()
{
    QVERIFY(writeFile(path("Quillpost.ini"), "[User Settings]\r\nUser=x\r\n"));
    // The existing file starts out readable by group and others. After writeSettings it must have
    // no group or other bits at all, and the same holds for the two files the writers create from
    // nothing.
    QFile::setPermissions(path("Quillpost.ini"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                     | QFileDevice::ReadGroup
                                                     | QFileDevice::ReadOther);
    Settings::writeSettings(path("Quillpost.ini"), Settings::UserSettings{});
    Settings::writeSettings(path("fresh.ini"), Settings::UserSettings{});
    Settings::writeDigestFont(path("font.ini"), Settings::DigestFontSettings{});
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                        | QFileDevice::ReadOther | QFileDevice::WriteOther
                        | QFileDevice::ExeOther;
    for (const char *name : {"Quillpost.ini", "fresh.ini", "font.ini"}) {
        const QFileDevice::Permissions p = QFileInfo(path(name)).permissions();
        QVERIFY2((p & others) == 0, qPrintable(name));
        QVERIFY(p & QFileDevice::ReadOwner);
        QVERIFY(p & QFileDevice::WriteOwner);
    }
}

void TestSettings::firstStartDefaults()
{
    const Settings::SettingsFile s = Settings::readSettings(path("Quillpost.ini"));
    // A missing file is no error: existed is false and every field below takes its first-start
    // default.
    QVERIFY(!s.existed);
    QVERIFY(s.user.general.UserOpName.isEmpty());
    QVERIFY(s.user.general.UserPopPassword.isEmpty());
    QVERIFY(!s.user.general.UserIncludeHeader);
    QVERIFY(!s.user.general.UserSaveLetters);
    QCOMPARE(s.user.timeout, 15);
    QCOMPARE(s.user.color, Settings::Navy);
    QVERIFY(s.user.hints);
    QVERIFY(s.user.sounds);
    QVERIFY(s.user.autoSave);
    QVERIFY(s.user.listPaths.empty());
    QCOMPARE(s.digestFont.name, QByteArray("Times New Roman"));
    QCOMPARE(s.digestFont.size, 8);
    QVERIFY(!s.digestFont.bold && !s.digestFont.italic && !s.digestFont.underline
            && !s.digestFont.strikeOut);
    QCOMPARE(s.digestFont.color, Settings::Black);
}

void TestSettings::brokenValuesGiveDefaults_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<quint32>("color");
    QTest::addColumn<bool>("hints");
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<quint32>("fontColor");

    // Unparseable or empty numbers give the defaults: timeout 15, color 8388608, hints on, font
    // size 8 and font color 0.
    QTest::newRow("not numbers")
        << QByteArray("[User Settings]\r\nTimeout=soon\r\nColor=blue\r\nHints=yes\r\n"
                      "[Digest Font]\r\nSize=big\r\nColor=red\r\n")
        << 15 << quint32(8388608) << true << 8 << quint32(0);
    QTest::newRow("empty values")
        << QByteArray("[User Settings]\r\nTimeout=\r\nColor=\r\nHints=\r\n"
                      "[Digest Font]\r\nSize=\r\nColor=\r\n")
        << 15 << quint32(8388608) << true << 8 << quint32(0);
    // Timeout 0 reads as 1. The negative color and the font color 16777216 fall back to their
    // defaults, Hints=0 turns hints off, and a font size of 0 falls back to 8.
    QTest::newRow("out of range")
        << QByteArray("[User Settings]\r\nTimeout=0\r\nColor=-16777201\r\nHints=0\r\n"
                      "[Digest Font]\r\nSize=0\r\nColor=16777216\r\n")
        << 1 << quint32(8388608) << false << 8 << quint32(0);
    // Timeout 20000 reads as 10000. Colors 255 and 65280 are kept, and Hints=-1 counts as on
    // because only 0 turns hints off.
    QTest::newRow("large timeout")
        << QByteArray("[User Settings]\r\nTimeout=20000\r\nColor=255\r\nHints=-1\r\n"
                      "[Digest Font]\r\nSize=12\r\nColor=65280\r\n")
        << 10000 << quint32(255) << true << 12 << quint32(65280);
}

void TestSettings::brokenValuesGiveDefaults()
{
    QFETCH(QByteArray, file);
    QVERIFY(writeFile(path("Quillpost.ini"), file));
    const Settings::SettingsFile s = Settings::readSettings(path("Quillpost.ini"));
    QTEST(s.user.timeout, "timeout");
    QTEST(quint32(s.user.color), "color");
    QTEST(s.user.hints, "hints");
    QTEST(s.digestFont.size, "fontSize");
    QTEST(quint32(s.digestFont.color), "fontColor");
}

void TestSettings::roundTrip()
{
    Settings::UserSettings u;
    Settings::GeneralProperties &g = u.general;
    // Every field is set away from its default so that any field not written or not read back
    // shows up. The name carries a 0xC5 byte, and the password has edge blanks and both kinds of
    // quote.
    g.UserOpName = "Ann \xc5kesson";
    g.UserEmail = "ann@example.org";
    g.UserSmtp = "smtp.example.org";
    g.UserPop = "pop.example.org";
    g.UserPopUser = "ann";
    g.UserPopPassword = " s3cret\"' ";
    g.UserHeaderFile = "/home/ann/header.txt";
    g.UserFooterFile = "/home/ann/footer.txt";
    g.UserSigFile = "/home/ann/sig.txt";
    g.UserIncludeHeader = true;
    g.UserIncludeFooter = false;
    g.UserIncludeSig = true;
    g.UserSaveLetters = true;
    u.timeout = 42;
    u.color = 0x0000FF; // red, as Windows stores it
    u.hints = false;
    u.sounds = false;
    u.autoSave = false;
    u.listPaths = {"/p/News/News.qpl", "/p/Club/Club.qpl"};
    Settings::writeSettings(path("Quillpost.ini"), u);

    const Settings::SettingsFile s = Settings::readSettings(path("Quillpost.ini"));
    QVERIFY(s.existed);
    const Settings::GeneralProperties &r = s.user.general;
    QCOMPARE(r.UserOpName, g.UserOpName);
    QCOMPARE(r.UserEmail, g.UserEmail);
    QCOMPARE(r.UserSmtp, g.UserSmtp);
    QCOMPARE(r.UserPop, g.UserPop);
    QCOMPARE(r.UserPopUser, g.UserPopUser);
    QCOMPARE(r.UserPopPassword, g.UserPopPassword);
    QCOMPARE(r.UserHeaderFile, g.UserHeaderFile);
    QCOMPARE(r.UserFooterFile, g.UserFooterFile);
    QCOMPARE(r.UserSigFile, g.UserSigFile);
    QCOMPARE(r.UserIncludeHeader, true);
    QCOMPARE(r.UserIncludeFooter, false);
    QCOMPARE(r.UserIncludeSig, true);
    QCOMPARE(r.UserSaveLetters, true);
    QCOMPARE(s.user.timeout, 42);
    QCOMPARE(s.user.color, quint32(0x0000FF));
    QCOMPARE(s.user.hints, false);
    QCOMPARE(s.user.sounds, false);
    QCOMPARE(s.user.autoSave, false);
    QCOMPARE(s.user.listPaths, u.listPaths);
    // The color is stored in decimal, so 0x0000FF appears as 255.
    QVERIFY(readFile(path("Quillpost.ini")).contains("\r\nColor=255\r\n"));
}

void TestSettings::settingsFileBytes()
{
    Settings::UserSettings u;
    u.general.UserOpName = "Ann";
    u.general.UserPopPassword = "ab";
    u.general.UserIncludeHeader = true;
    u.listPaths = {"/p/A/A.qpl"};
    Settings::writeSettings(path("Quillpost.ini"), u);
    // 'a' - 17 = 'P', 'b' - 17 = 'Q'. Include Header is written twice and
    // stands once, in its first place.
    QCOMPARE(readFile(path("Quillpost.ini")),
             QByteArray("[User Settings]\r\nUser=Ann\r\nEmail=\r\nSMTP=\r\nTimeout=15\r\nPOP=\r\n"
                        "Username=\r\nPassword=PQ\r\nHeader File=\r\nFooter File=\r\n"
                        "Sig File=\r\nInclude Header=1\r\nInclude Footer=0\r\nInclude Sig=0\r\n"
                        "Save Letters=0\r\nColor=8388608\r\nHints=1\r\nSounds=1\r\n"
                        "Auto Save=1\r\n\r\n[Mail Lists]\r\nCount=1\r\nList0=/p/A/A.qpl\r\n"));

    // A later save with fewer lists leaves the old keys beyond Count.
    u.listPaths.clear();
    Settings::writeSettings(path("Quillpost.ini"), u);
    const QByteArray after = readFile(path("Quillpost.ini"));
    // Count=0 makes readSettings return no lists even though List0 is still in the file.
    QVERIFY(after.endsWith("[Mail Lists]\r\nCount=0\r\nList0=/p/A/A.qpl\r\n"));
    QVERIFY(Settings::readSettings(path("Quillpost.ini")).user.listPaths.empty());
}

void TestSettings::passwordSurvivesEveryTypeableCharacter()
{
    // Tab (pasted) and every byte from the blank up: each alone, each at both
    // edges of a password, and all of them in one.
    QByteArrayList passwords;
    QByteArray all;
    // Typeable means a tab or any byte from 0x20 up, so CR, LF, NUL and the other control bytes
    // are never tried.
    const auto typeable = [](int c) { return c == 0x09 || c >= 0x20; };
    for (int c = 0; c < 256; ++c) {
        if (!typeable(c))
            continue;
        const char ch = char(c);
        passwords << QByteArray(1, ch) << QByteArray(1, ch) + "x" + QByteArray(1, ch)
                  << "a" + QByteArray(1, ch) + "b" << QByteArray(2, ch);
        // all ends up 225 bytes long: the tab plus the 224 bytes from 0x20 to 0xFF.
        all += ch;
    }
    passwords << all.left(255) << all.right(255);

    for (const QByteArray &password : passwords) {
        Settings::UserSettings u;
        u.general.UserPopPassword = password;
        Settings::writeSettings(path("Quillpost.ini"), u);
        const QByteArray file = readFile(path("Quillpost.ini"));
        const Settings::SettingsFile s = Settings::readSettings(path("Quillpost.ini"));
        // The hex dump in the message identifies which password failed.
        QVERIFY2(s.user.general.UserPopPassword == password, password.toHex().constData());
        // The rest of the file is not disturbed by it.
        QVERIFY2(s.user.general.UserHeaderFile.isEmpty() && s.user.timeout == 15,
                 password.toHex().constData());
        // Without lists the file has 22 lines: 19 in [User Settings], the empty line, [Mail Lists]
        // and Count=0. A break leaking out of a password would raise that count. No NUL may appear
        // either, even though lowerPassword turns 0x11 into 0x00.
        QCOMPARE(file.count('\n'), 22);
        QVERIFY(!file.contains('\0'));
    }
}

void TestSettings::passwordStoredShifted()
{
    // A byte below the shift wraps below zero.
    const QByteArray plain("\x01\x10\x11\x12 ~\xff", 7);
    const QByteArray stored = lowerPassword(plain);
    // Each byte drops by 0x11 modulo 256: 0x01 becomes 0xF0, 0x11 becomes 0x00, '~' (0x7E) becomes
    // 'm' (0x6D) and 0xFF becomes 0xEE. raisePassword adds the 0x11 back.
    QCOMPARE(stored, QByteArray("\xf0\xff\x00\x01\x0fm\xee", 7));
    QCOMPARE(raisePassword(stored), plain);
}

void TestSettings::digestFontStyle_data()
{
    QTest::addColumn<QByteArray>("digits");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<bool>("strikeOut");
    // Style is read as a set of digits: 1 bold, 2 italic, 3 underline and 4 strike-out. Order does
    // not matter, other characters are ignored, and an empty value means no style.
    QTest::newRow("none") << QByteArray("") << false << false << false << false;
    QTest::newRow("bold") << QByteArray("1") << true << false << false << false;
    QTest::newRow("bold italic") << QByteArray("12") << true << true << false << false;
    QTest::newRow("by hand 124") << QByteArray("124") << true << true << false << true;
    QTest::newRow("any order") << QByteArray("4321") << true << true << true << true;
    QTest::newRow("among other text") << QByteArray("x3y") << false << false << true << false;
}

void TestSettings::digestFontStyle()
{
    QFETCH(QByteArray, digits);
    QVERIFY(writeFile(path("Quillpost.ini"), "[Digest Font]\r\nStyle=" + digits + "\r\n"));
    const Settings::DigestFontSettings f = Settings::readSettings(path("Quillpost.ini")).digestFont;
    QTEST(f.bold, "bold");
    QTEST(f.italic, "italic");
    QTEST(f.underline, "underline");
    QTEST(f.strikeOut, "strikeOut");
}

void TestSettings::digestFontWrittenWithEveryStyleDigit()
{
    Settings::DigestFontSettings f;
    f.name = "Liberation Sans";
    f.size = 11;
    f.bold = true;
    f.italic = true;
    f.color = 0x0000FF;
    // Bold plus italic is written as Style=12, with the digits in rising order, and the color in
    // decimal. Reading the file back gives the same font.
    Settings::writeDigestFont(path("Quillpost.ini"), f);
    QCOMPARE(readFile(path("Quillpost.ini")),
             QByteArray("[Digest Font]\r\nName=Liberation Sans\r\nSize=11\r\nStyle=12\r\n"
                        "Color=255\r\n"));
    const Settings::DigestFontSettings r = Settings::readSettings(path("Quillpost.ini")).digestFont;
    QCOMPARE(r.name, f.name);
    QCOMPARE(r.size, 11);
    QVERIFY(r.bold && r.italic && !r.underline && !r.strikeOut);
    QCOMPARE(r.color, quint32(0x0000FF));
}

void TestSettings::sectionsLeaveEachOtherAlone()
{
    Settings::DigestFontSettings f;
    f.underline = true;
    // Each writer replaces its whole section. The second font write turns underline off again and
    // writes Style empty, while the user section written in between survives. The font section
    // stays first, where the first write put it.
    Settings::writeDigestFont(path("Quillpost.ini"), f);
    Settings::UserSettings u;
    u.general.UserOpName = "Ann";
    Settings::writeSettings(path("Quillpost.ini"), u);
    Settings::DigestFontSettings g;
    g.size = 14;
    Settings::writeDigestFont(path("Quillpost.ini"), g);
    const Settings::SettingsFile s = Settings::readSettings(path("Quillpost.ini"));
    QCOMPARE(s.user.general.UserOpName, QByteArray("Ann"));
    QCOMPARE(s.digestFont.size, 14);
    QVERIFY(!s.digestFont.underline);
    QVERIFY(readFile(path("Quillpost.ini")).startsWith("[Digest Font]\r\nName=Times New Roman\r\n"
                                                      "Size=14\r\nStyle=\r\nColor=0\r\n\r\n"
                                                      "[User Settings]\r\n"));
}

void TestSettings::listKeys_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArrayList>("paths");
    // Count limits which List<n> keys are read, starting from List0. Missing keys are skipped
    // rather than giving empty entries, and a huge count returns only the keys that are present.
    QTest::newRow("count beyond the keys") << QByteArray("Count=3\r\nList0=/a\r\nList2=/c\r\n")
                                           << QByteArrayList{"/a", "/c"};
    QTest::newRow("damaged count") << QByteArray("Count=2000000000\r\nList0=/a\r\nList1=/b\r\n")
                                   << QByteArrayList{"/a", "/b"};
    QTest::newRow("count below the keys") << QByteArray("Count=1\r\nList0=/a\r\nList1=/b\r\n")
                                          << QByteArrayList{"/a"};
    // A negative Count, or none at all, means no lists, even when List0 exists.
    QTest::newRow("negative count") << QByteArray("Count=-1\r\nList0=/a\r\n") << QByteArrayList{};
    QTest::newRow("no count") << QByteArray("List0=/a\r\n") << QByteArrayList{};
    QTest::newRow("keys out of order") << QByteArray("List1=/b\r\nCount=2\r\nList0=/a\r\n")
                                       << QByteArrayList{"/a", "/b"};
    // The key name folds case, but the index must be plain decimal, so List01 and List+1 do not
    // stand for index 1.
    QTest::newRow("case folded, no leading zeros")
        << QByteArray("Count=3\r\nlist0=/a\r\nList01=/x\r\nLIST2=/c\r\nList+1=/y\r\n")
        << QByteArrayList{"/a", "/c"};
    // Of two List0 keys the first one is read, and an empty value is kept as an empty path.
    QTest::newRow("the first of two keys counts")
        << QByteArray("Count=1\r\nList0=/a\r\nList0=/z\r\n") << QByteArrayList{"/a"};
    QTest::newRow("empty value kept") << QByteArray("Count=2\r\nList0=\r\nList1=/b\r\n")
                                      << QByteArrayList{"", "/b"};
}

void TestSettings::listKeys()
{
    QFETCH(QByteArray, section);
    QFETCH(QByteArrayList, paths);
    QVERIFY(writeFile(path("Quillpost.ini"), "[Mail Lists]\r\n" + section));
    const Settings::SettingsFile s = Settings::readSettings(path("Quillpost.ini"));
    QCOMPARE(QByteArrayList(s.user.listPaths.begin(), s.user.listPaths.end()), paths);
}

void TestSettings::unreadableFileIsNotWrittenOver()
{
    // Read and written by a user who may not read the file but may replace it in its folder.
    const QByteArray kept = "[Digest Font]\r\nName=Arial\r\n[Mail Lists]\r\nCount=1\r\nList0=/a\r\n";
    QVERIFY(writeFile(path("Quillpost.ini"), kept));
    QVERIFY(QFile::setPermissions(m_dir->path(), QFileDevice::Permissions(0x7777)));
    // The file is left with no permission bits at all, so the child cannot open it for reading.
    // The folder's bits are set so the child can still work inside it.
    QVERIFY(QFile::setPermissions(path("Quillpost.ini"), QFileDevice::Permissions()));
    const QString file = path("Quillpost.ini");
    // The check runs in a forked child so it can change user without touching the test process.
    // _exit skips the exit-time handlers in that copy, and each exit code marks where the child
    // stopped.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Root ignores permission bits, so a root child switches group first and then user; after
        // setuid it could no longer change group. Exit 2 means the switch failed.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        const Settings::SettingsFile s = Settings::readSettings(file);
        // readSettings must mark the file unreadable and must not report it as existing; otherwise
        // the child exits 3.
        if (!s.unreadable || s.existed)
            _exit(3);
        // Both writers must refuse with WriteError rather than replace the unreadable file with
        // defaults. The child exits 0 only when both threw, and exits 4 as soon as one of them
        // wrote.
        try {
            Settings::writeSettings(file, s.user);
        } catch (const TIniFile::WriteError &) {
            try {
                Settings::writeDigestFont(file, s.digestFont);
            } catch (const TIniFile::WriteError &) {
                _exit(0);
            }
        }
        _exit(4);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    // Owner read and write are restored so the parent can compare the bytes with kept.
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(readFile(file), kept);
}

void TestSettings::longValuesAreCut()
{
    // Reading cuts User and POP to 100 bytes and Header File to 255. Writing the settings back
    // stores the cut value.
    const QByteArray longName(150, 'n');
    const QByteArray longPath(300, 'p');
    QVERIFY(writeFile(path("Quillpost.ini"), "[User Settings]\r\nUser=" + longName + "\r\nPOP="
                                                 + longName + "\r\nHeader File=" + longPath
                                                 + "\r\n"));
    const Settings::SettingsFile s = Settings::readSettings(path("Quillpost.ini"));
    QCOMPARE(s.user.general.UserOpName, longName.left(100));
    QCOMPARE(s.user.general.UserPop, longName.left(100));
    QCOMPARE(s.user.general.UserHeaderFile, longPath.left(255));
    Settings::writeSettings(path("Quillpost.ini"), s.user);
    QVERIFY(readFile(path("Quillpost.ini")).contains("\r\nUser=" + longName.left(100) + "\r\n"));
}

// QTEST_GUILESS_MAIN runs these tests under a QCoreApplication because no widgets are needed.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
