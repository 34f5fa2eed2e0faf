/*
 * Tests where Sound::play looks for a sound file and what it does when none is found. initTestCase
 * places the shipped file in a temporary program folder, set through ProgramFolder::setOverride,
 * and in a temporary current directory; the program folder is searched first. Inside a
 * Sound::RecordingScope each play is logged with name, resolved path, found and whether the
 * default sound was used. The Missing argument chooses between silence and the system default.
 * cleanupTestCase restores the process-wide current directory and override.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/paths.h"
#include "platform/sound.h"
#include "tests/support/testfiles.h"

class TestSound : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void lookupOrderAndMissingRule_data();
    void lookupOrderAndMissingRule();
    void playingForRealNeverWaits();

private:
    QTemporaryDir m_program;
    QTemporaryDir m_current;
    QString m_oldCurrent;
};

void TestSound::initTestCase()
{
    // QP_SOURCE_DIR is joined with the literal at compile time.
    QFile shipped(QStringLiteral(QP_SOURCE_DIR "/data/wivo101.wvo"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    const QByteArray wav = shipped.readAll();
    // wivo101 exists in both folders, so its row proves the program folder wins; wivo102 exists
    // only in the current folder.
    QVERIFY(writeFile(m_program.filePath("wivo101.wvo"), wav));
    QVERIFY(writeFile(m_current.filePath("wivo101.wvo"), wav));
    QVERIFY(writeFile(m_current.filePath("wivo102.wvo"), wav));
    QVERIFY(QDir(m_program.path()).mkdir("wivo103.wvo")); // a folder is no sound file
    ProgramFolder::setOverride(m_program.path());
    // The previous directory is kept so cleanupTestCase can restore it.
    m_oldCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_current.path()));
}

void TestSound::cleanupTestCase()
{
    QDir::setCurrent(m_oldCurrent);
    ProgramFolder::setOverride(QString());
}

void TestSound::lookupOrderAndMissingRule_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("systemDefault");
    QTest::addColumn<QString>("where"); // "program", "current" or ""
    QTest::addColumn<bool>("beep");
    QTest::newRow("program folder first") << "wivo101.wvo" << false << "program" << false;
    QTest::newRow("then current folder") << "wivo102.wvo" << false << "current" << false;
    QTest::newRow("found: no default sound") << "wivo102.wvo" << true << "current" << false;
    QTest::newRow("missing is ignored") << "wivo107.wvo" << false << "" << false;
    QTest::newRow("missing plays default") << "wivo107.wvo" << true << "" << true;
    QTest::newRow("folder is not a file") << "wivo103.wvo" << false << "" << false;
    // A name with path parts is not looked up, so with SystemDefault the default sound plays.
    QTest::newRow("not a bare name") << "../wivo101.wvo" << true << "" << true;
    QTest::newRow("empty name") << "" << false << "" << false;
}

void TestSound::lookupOrderAndMissingRule()
{
    QFETCH(QString, name);
    QFETCH(bool, systemDefault);
    QFETCH(QString, where);
    QFETCH(bool, beep);
    Sound::RecordingScope recording;
    const bool found = Sound::play(name, systemDefault ? Sound::Missing::SystemDefault
                                                       : Sound::Missing::Ignore);
    QString expected;
    if (where == "program")
        expected = m_program.filePath(name);
    else if (where == "current")
        expected = m_current.filePath(name);
    QCOMPARE(found, !expected.isEmpty());
    const QList<Sound::Request> r = Sound::requests();
    QCOMPARE(r.size(), 1);
    QCOMPARE(r[0].name, name);
    // Canonical paths are compared so symlinked temporary folders still match; missing rows
    // compare empty with empty.
    QCOMPARE(QFileInfo(r[0].path).canonicalFilePath(), QFileInfo(expected).canonicalFilePath());
    // Emptiness is checked separately, because the canonical comparison alone would also pass for
    // a path that does not exist.
    QCOMPARE(r[0].path.isEmpty(), expected.isEmpty());
    QCOMPARE(r[0].found, found);
    QCOMPARE(r[0].defaultSound, beep);
}

void TestSound::playingForRealNeverWaits()
{
    // Outside any RecordingScope, so play really plays.
    QVERIFY(!Sound::recording());
    QElapsedTimer t;
    t.start();
    // With or without a sound device: no error, no wait for the sound to end.
    QVERIFY(Sound::play("wivo101.wvo"));
    QVERIFY(Sound::play("wivo101.wvo")); // again while the first may still play
    QVERIFY(!Sound::play("wivo107.wvo"));
    // Two seconds for three calls shows play returns without waiting for the sound to finish.
    QVERIFY(t.elapsed() < 2000);
    // Lets pending events run before the test ends.
    QCoreApplication::processEvents();
}

QTEST_MAIN(TestSound)
#include "tst_sound.moc"
