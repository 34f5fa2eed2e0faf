/*
 * Tests ProgramFolder, whose override replaces the application folder until it is cleared with an
 * empty string. It also tests joinPath's handling of slashes and empty parts with a data-driven
 * table. Finally it checks the DateTimeText formats and the "now" texts that setNowTexts fixes and
 * clearNowTexts releases.
 */
#include <QTemporaryDir>
#include <QtTest>

#include "platform/datetimetext.h"
#include "platform/paths.h"

class TestPaths : public QObject
{
    Q_OBJECT
private slots:
    void programFolderAndOverride();
    void joining_data();
    void joining();
    void dateAndTimeTexts();
};

void TestPaths::programFolderAndOverride()
{
    QCOMPARE(ProgramFolder::path(), QCoreApplication::applicationDirPath());
    QTemporaryDir dir;
    // The override is given with a trailing slash: path() returns it without one, and
    // pathWithSeparator() returns it with exactly one.
    ProgramFolder::setOverride(dir.path() + "/");
    QCOMPARE(ProgramFolder::path(), dir.path());
    QCOMPARE(ProgramFolder::pathWithSeparator(), dir.path() + "/");
    // Backslashes in the name become forward slashes.
    QCOMPARE(ProgramFolder::file("User\\Sent Mail"), dir.path() + "/User/Sent Mail");
    QCOMPARE(ProgramFolder::file("Quillpost.ini"), dir.path() + "/Quillpost.ini");
    // An empty string removes the override, and the application folder comes back.
    ProgramFolder::setOverride(QString());
    QCOMPARE(ProgramFolder::path(), QCoreApplication::applicationDirPath());
}

void TestPaths::joining_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("joined");
    // joinPath leaves exactly one slash between the parts, whichever side supplies it.
    QTest::newRow("plain") << "/a" << "b" << "/a/b";
    QTest::newRow("base slash") << "/a/" << "b" << "/a/b";
    QTest::newRow("name slash") << "/a" << "/b" << "/a/b";
    // An empty part adds nothing: no slash is added before an empty name or after an empty base.
    QTest::newRow("empty name") << "/a" << "" << "/a";
    QTest::newRow("empty base") << "" << "b" << "b";
}

void TestPaths::joining()
{
    QFETCH(QString, base);
    QFETCH(QString, name);
    QFETCH(QString, joined);
    QCOMPARE(joinPath(base, name), joined);
}

void TestPaths::dateAndTimeTexts()
{
    // The long time never carries a time zone, whatever the locale's format says.
    const QString format = DateTimeText::longTimeFormat();
    // Text between apostrophes is a literal in a Qt time format, so only the unquoted characters
    // are kept before looking for the time zone specifier 't'.
    QString unquoted;
    bool quoted = false;
    for (QChar c : format) {
        if (c == '\'')
            quoted = !quoted;
        else if (!quoted)
            unquoted += c;
    }
    QVERIFY2(!unquoted.contains('t'), qPrintable(format));
    // For 13:04:05 the expected text holds minutes and seconds as two digits each.
    const QString time = DateTimeText::longTime(QTime(13, 4, 5));
    QVERIFY2(time.contains("04") && time.contains("05"), qPrintable(time));
    QVERIFY(!time.endsWith(' '));
    QVERIFY(!DateTimeText::shortDate(QDate(2024, 3, 9)).isEmpty());

    // Once set, the "now" texts are returned as given; after clearNowTexts they come from the
    // clock again.
    DateTimeText::setNowTexts("3/9/2024", "1:04:05 PM");
    QCOMPARE(DateTimeText::nowShortDate(), QString("3/9/2024"));
    QCOMPARE(DateTimeText::nowLongTime(), QString("1:04:05 PM"));
    DateTimeText::clearNowTexts();
    QVERIFY(DateTimeText::nowLongTime() != QString("1:04:05 PM"));
}

QTEST_MAIN(TestPaths)
#include "tst_paths.moc"
