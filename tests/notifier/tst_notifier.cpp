/*
 * Drives the notifier's main window TForm1 and its alert TForm2 through Qt Test, with each private
 * slot a separate scenario. init builds a fresh NotifierProgram with a fixed date and the Now
 * time, and cleanup destroys it, so no test sees another's NotifierProgram. POP3 traffic goes to
 * ScriptedServer scripts or a DovecotServer, reached by rerouting the "pop3" service lookup of
 * TWSocket. Dialogs, sounds and shell launches are mostly answered or recorded through the
 * Dialogs, Sound and Shell scripts. Tests either call the form's handlers directly
 * (btn_enableClick, Timer1Timer, FormClose) or trigger its widgets, then compare the status bar,
 * timers, ini bytes and server transcripts.
 */
#include <memory>
#include <vector>

#include <QAction>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "mailclients/pop3cli.h"
#include "notifier/core/mailpeekini.h"
#include "notifier/form1.h"
#include "notifier/form2.h"
#include "platform/codepage.h"
#include "platform/datetimetext.h"
#include "platform/dialogs.h"
#include "platform/justone.h"
#include "platform/lineedit.h"
#include "platform/paths.h"
#include "platform/programnames.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "platform/spinedit.h"
#include "platform/wsocket.h"
#include "tests/support/dovecot.h"
#include "tests/support/notifier/notifierprogram.h"
#include "tests/support/scriptedserver.h"
#include "tests/support/serviceroute.h"
#include "tests/support/testfiles.h"
#include "tests/support/window/captionfit.h"

namespace {

// Clock time handed to NotifierProgram in init; every expected "Last checked at" status ends with
// it, so the status text never depends on the real clock.
constexpr const char *Now = "10:20:30";

} // namespace

// Qt Test runs every private slot as a test function, wrapping each one between init and cleanup;
// slots ending in _data supply the rows for the slot of the same name.
class TestNotifier : public QObject
{
    Q_OBJECT

private:
    // Set in init and reset in cleanup, so it is null whenever a _data function runs; the helpers
    // below dereference it and are usable only inside a test body.
    std::unique_ptr<NotifierProgram> m_program;

    // Builds an absolute path inside the program's folder, where the ini, scripts, marker files
    // and sound cue all live.
    QString inFolder(const QString &name) const { return m_program->path(name); }
    QString iniPath() const { return m_program->iniPath(); }

    // A QVERIFY inside a helper only returns from the helper, so on a failed write the test is
    // marked failed but its caller carries on. The defaults give a five-minute interval, checking
    // off and an empty client line.
    void writeIni(const QByteArray &host, const QByteArray &user, const QByteArray &pass,
                  const QByteArray &interval = "5", const QByteArray &start = "False",
                  const QByteArray &client = "")
    {
        QVERIFY(m_program->writeIni(host, user, pass, interval, start, client));
    }

    // A program that records that it ran, by a name that a shell would take apart.
    QString makeScript(const QString &name, const QString &marker)
    {
        // The script writes "ran" into the marker file; tests detect that the program really
        // started by waiting for that file to appear.
        const QString path = inFolder(name);
        if (!writeFile(path, "#!/bin/sh\necho ran > '" + marker.toUtf8() + "'\n"))
            QTest::qFail("cannot write the script", __FILE__, __LINE__);
        // Owner read, write and execute only, which is enough for the launcher to run the file and
        // for the real file dialog to count it as a program.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                        | QFileDevice::ExeOwner);
        return path;
    }

private slots:
    void init()
    {
        // The fixed date and time make every time-stamped status and written file predictable.
        m_program = std::make_unique<NotifierProgram>(QStringLiteral("15.12.2026"),
                                                      QString::fromLatin1(Now));
        QVERIFY(m_program->isValid());
    }

    // Fails the test on a dialog left unanswered.
    void cleanup() { m_program.reset(); }

    // With only a file of the ProgramNames::Manager name in the folder and no ini, the form starts
    // with empty login fields and default values, and it computes its default client path from the
    // program folder.
    void firstStartProposesTheManager()
    {
        // Only the file's existence matters; its content "x" is arbitrary.
        QVERIFY(writeFile(inFolder(QString::fromLatin1(ProgramNames::Manager)), "x"));
        TForm1 form;
        QVERIFY(form.POPEDT->text().isEmpty());
        QVERIFY(form.UserEDT->text().isEmpty());
        QVERIFY(form.PassEDT->text().isEmpty());
        QVERIFY(!form.btn_enable->isEnabled());
        QVERIFY(form.btn_enable->isVisibleTo(&form));
        QVERIFY(!form.btn_disable->isVisibleTo(&form));
        QCOMPARE(form.SpinEdit1->value(), 5);
        // Timer1 holds minutes times 60000 ms, so the default 5 minutes gives 300000.
        QCOMPARE(form.Timer1->interval(), 300000);
        QVERIFY(!form.Timer1->isActive());
        QCOMPARE(form.MailClientEDT->text(), inFolder(QStringLiteral("Quillpost 1.0")));
        QCOMPARE(form.EnableMailpeek1->text(), QStringLiteral("Enable Mailpeek"));
        QCOMPARE(form.ShowMailpeek1->text(), QStringLiteral("Hide Mailpeek"));
        QCOMPARE(form.StatusBar->text(), QStringLiteral("  Status:"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Mailpeek 1.0"));
        QCOMPARE(form.PageControl1->currentIndex(), 0);
        QCOMPARE(form.PageControl1->tabText(0), QStringLiteral("POP"));
        QCOMPARE(form.PageControl1->tabText(1), QStringLiteral("Options"));
        QCOMPARE(form.PageControl1->tabText(2), QStringLiteral("Mail Client"));
        QCOMPARE(form.TrayIcon1->toolTip(), QStringLiteral("Mailpeek 1.0"));
        // A tool window without minimize or maximize buttons; the tray icon stands in for
        // minimizing.
        QVERIFY(form.windowFlags() & Qt::Tool);
        QVERIFY(!(form.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));

        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // No check at start-up, none after the first activation either.
        QCoreApplication::processEvents();
        QCOMPARE(form.StatusBar->text(), QStringLiteral("  Status:"));
        // The window is placed bottom-right: its frame's right edge is flush with the screen's,
        // and its bottom edge sits 30 pixels above the screen's bottom.
        const QRect screen = form.screen()->geometry();
        const QRect frame = form.frameGeometry();
        QCOMPARE(frame.x() + frame.width(), screen.x() + screen.width());
        QCOMPARE(frame.y() + frame.height(), screen.y() + screen.height() - 30);
    }

    // Rows give an ini as CRLF lines: a section header, then host, user, password, interval, start
    // flag and client. Reading never checks the header, so "[x]" works just as well.
    void readsTheSettingsIntoTheWindow_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<bool>("checking");
        QTest::addColumn<QString>("client");

        // A marker string rather than a path, because m_program is null while _data runs; the test
        // swaps it for the real default path.
        const QString manager = QStringLiteral("@manager");
        QTest::newRow("complete") << QByteArray("[Mailpeek Preferences]\r\nh\r\nu\r\n\x6b\r\n"
                                                "7\r\nFalse\r\n/usr/bin/mutt\r\n")
                                  << "h" << 7 << false << "/usr/bin/mutt";
        // Intervals are clamped on read to the spin range 1..100: 250 reads as 100 and 0 reads as
        // 1.
        QTest::newRow("interval above 100") << QByteArray("[x]\r\nh\r\nu\r\n\x6b\r\n250\r\nFalse\r\n/c\r\n")
                                            << "h" << 100 << false << "/c";
        QTest::newRow("interval below 1") << QByteArray("[x]\r\nh\r\nu\r\n\x6b\r\n0\r\nFalse\r\n/c\r\n")
                                          << "h" << 1 << false << "/c";
        // With the file ending after the password, the interval falls back to 5 and the client to
        // the default path.
        QTest::newRow("four lines") << QByteArray("[x]\r\nh\r\nu\r\n\x6b\r\n") << "h" << 5 << false
                                    << manager;
        // "1O" ends in a letter, not a digit. A bad interval discards the rest of the file too, so
        // even the present "/c" client is replaced by the default.
        QTest::newRow("malformed interval")
            << QByteArray("[x]\r\nh\r\nu\r\n\x6b\r\n1O\r\nFalse\r\n/c\r\n") << "h" << 5 << false
            << manager;
        // Only the exact text "True" switches checking on; lower case and a trailing blank both
        // read as false.
        QTest::newRow("lower-case true") << QByteArray("[x]\r\nh\r\nu\r\n\x6b\r\n5\r\ntrue\r\n/c\r\n")
                                         << "h" << 5 << false << "/c";
        QTest::newRow("True and a blank")
            << QByteArray("[x]\r\nh\r\nu\r\n\x6b\r\n5\r\nTrue \r\n/c\r\n") << "h" << 5 << false
            << "/c";
        QTest::newRow("True") << QByteArray("[x]\r\nh\r\nu\r\n\x6b\r\n5\r\nTrue\r\n/c\r\n") << "h"
                              << 5 << true << "/c";
    }

    // The "host" column is never fetched; QTEST reads it straight from the current row.
    void readsTheSettingsIntoTheWindow()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, minutes);
        QFETCH(bool, checking);
        QFETCH(QString, client);
        QVERIFY(writeFile(inFolder(QString::fromLatin1(ProgramNames::Manager)), "x"));
        QVERIFY(writeFile(iniPath(), bytes));
        // Resolves the "@manager" marker now that m_program exists.
        if (client == QLatin1String("@manager"))
            client = inFolder(QStringLiteral("Quillpost 1.0"));

        TForm1 form;
        QTEST(form.POPEDT->text(), "host");
        QCOMPARE(form.UserEDT->text(), QStringLiteral("u"));
        // The stored password line reads back as "p"; the password is kept in the file as fixed
        // stored bytes, not as its plain text.
        QCOMPARE(form.PassEDT->text(), QStringLiteral("p"));
        QVERIFY(form.btn_enable->isEnabled());
        QCOMPARE(form.SpinEdit1->value(), minutes);
        QCOMPARE(form.Timer1->interval(), minutes * 60000);
        QCOMPARE(form.startcb->isChecked(), checking);
        // Reading a start flag of True switches checking on at once, with the buttons and the tray
        // item following, but Timer1 stays idle until the first show.
        QCOMPARE(form.checkingOn(), checking);
        QCOMPARE(form.btn_disable->isVisibleTo(&form), checking);
        QCOMPARE(form.btn_enable->isVisibleTo(&form), !checking);
        QCOMPARE(form.EnableMailpeek1->text(),
                 checking ? QStringLiteral("Disable Mailpeek") : QStringLiteral("Enable Mailpeek"));
        QVERIFY(!form.Timer1->isActive()); // the check at start-up comes with the first show
        QCOMPARE(form.MailClientEDT->text(), client);

        // Written back at exit, the interval as the spin edit holds it.
        form.FormClose();
        // FormClose writes the file anew: a canonical header whatever header was read, the clamped
        // minutes, a normalised True/False, and the client passed through CodePage::fromUnicode.
        // The password bytes come back exactly as they were read.
        const QByteArray written = readFile(iniPath());
        QCOMPARE(written, "[Mailpeek Preferences]\r\nh\r\nu\r\n\x6b\r\n" + QByteArray::number(minutes)
                              + "\r\n" + (checking ? "True" : "False") + "\r\n"
                              + CodePage::fromUnicode(client) + "\r\n");
    }

    // The check that a saved start flag asks for waits for the first show, then leaves Timer1
    // running at 3 × 60000 = 180000 ms.
    void startupCheckRunsAtTheFirstShow()
    {
        // Script lines: "C:" is what the client must send and "S:" is what the server answers;
        // "+OK 0 0" reports an empty mailbox.
        ScriptedServer server(NotifierProgram::login() + QStringList{"C: STAT", "S: +OK 0 0", "C: QUIT", "S: +OK"});
        NotifierProgram::routePop3To(server.port());
        writeIni("127.0.0.1", "u", "p", "3", "True", "/c");
        TForm1 form;
        QVERIFY(!form.Timer1->isActive());
        form.show();
        // QTRY because the start-up check runs from the event loop after show, not inside show
        // itself.
        QTRY_COMPARE(form.StatusBar->text(),
                     QStringLiteral("  Status: 0 message(s). Last checked at ") + Now);
        QVERIFY(form.Timer1->isActive());
        QCOMPARE(form.Timer1->interval(), 180000);
        QVERIFY(server.waitForDone(5000));
        QVERIFY2(server.failures().isEmpty(), qPrintable(server.failureText()));
        // Showing again runs no second check.
        form.hide();
        form.show();
        QCoreApplication::processEvents();
        QVERIFY(!form.busy());
    }

    // Closing through the Exit item ends the program for good, which emits closedForGood and
    // writes the ini.
    void closingWritesTheSettings()
    {
        TForm1 form;
        QSignalSpy ends(&form, &TForm1::closedForGood);
        form.POPEDT->setText(QStringLiteral("pop.example.test"));
        form.UserEDT->setText(QStringLiteral("J\u00e9r\u00f4me"));
        form.PassEDT->setText(QStringLiteral("ab\u20ac"));
        form.SpinEdit1->setValue(12);
        form.startcb->setChecked(true);
        form.MailClientEDT->setText(QStringLiteral("/opt/My Mail/client"));
        form.show();
        form.Exit1->trigger();
        QTRY_COMPARE(ends.count(), 1);
        // The user name is written one byte per character in the code page, not as UTF-8. The
        // password line holds fixed stored bytes rather than the typed text, and the test pins
        // those bytes exactly.
        QCOMPARE(readFile(iniPath()), QByteArray("[Mailpeek Preferences]\r\npop.example.test\r\n"
                                                 "J\xe9r\xf4me\r\n\x5c\x5d\x7b\r\n12\r\nTrue\r\n"
                                                 "/opt/My Mail/client\r\n"));
        // The mask 0x7077 covers the owner, group and other read/write/execute bits, so the file
        // must be readable and writable by the owner only and executable by no one.
        QCOMPARE(QFileInfo(iniPath()).permissions()
                     & QFileDevice::Permissions::fromInt(0x7077),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void everyTypeablePasswordSurvives()
    {
        // Every character the code page holds, typed into the password edit.
        QString all;
        // Bytes 32..255 without 127 give 223 printable code-page characters, all put into a single
        // password.
        for (int b = 32; b < 256; ++b)
            if (b != 127)
                all += CodePage::toUnicode(QByteArray(1, char(b)));
        {
            // Scoped so the first form is destroyed before a second one reads the file back.
            TForm1 form;
            NotifierProgram::fillLogin(form);
            form.PassEDT->setText(all);
            QCOMPARE(form.PassEDT->text(), all);
            form.MailClientEDT->setText(QStringLiteral("/c"));
            form.SpinEdit1->setValue(33);
            form.FormClose();
        }
        const QByteArray bytes = readFile(iniPath());
        // A header plus six values makes seven line feeds; any password character that turned into
        // a line break would raise the count.
        QCOMPARE(bytes.count('\n'), 7);
        TForm1 again;
        QCOMPARE(again.PassEDT->text(), all);
        QCOMPARE(again.SpinEdit1->value(), 33);
        QCOMPARE(again.MailClientEDT->text(), QStringLiteral("/c"));
    }

    // Each value lives on one line of the ini, so the edits strip control characters whether they
    // are typed, set or pasted.
    void editsHoldNoControlCharacters()
    {
        TForm1 form;
        form.POPEDT->setText(QStringLiteral("pop\texample"));
        QCOMPARE(form.POPEDT->text(), QStringLiteral("popexample"));
        // A line break ends the text rather than being dropped: "me\r\nSTAT" keeps only "me", not
        // "meSTAT".
        form.UserEDT->setText(QStringLiteral("me\r\nSTAT"));
        QCOMPARE(form.UserEDT->text(), QStringLiteral("me"));
        form.MailClientEDT->setText(QStringLiteral("/bin/\x1bmail"));
        QCOMPARE(form.MailClientEDT->text(), QStringLiteral("/bin/mail"));
        // Pasting goes through the same filter: "p\x01q" arrives as "pq".
        QGuiApplication::clipboard()->setText(QStringLiteral("p\x01q"));
        form.PassEDT->setFocus();
        form.PassEDT->paste();
        QCOMPARE(form.PassEDT->text(), QStringLiteral("pq"));
    }

    // Enable is usable only while host, user and password are all non-empty, and this holds
    // whether the text is set by code or typed with keys.
    void enableButtonFollowsTheThreeFields()
    {
        TForm1 form;
        NotifierProgram::fillLogin(form);
        QVERIFY(form.btn_enable->isEnabled());
        form.PassEDT->clear();
        QVERIFY(!form.btn_enable->isEnabled());
        form.show();
        // Typing needs a shown window with the POP page current so the password edit can take
        // focus.
        form.PageControl1->setCurrentIndex(0);
        form.PassEDT->setFocus();
        QTest::keyClick(form.PassEDT, Qt::Key_X);
        QCOMPARE(form.PassEDT->text(), QStringLiteral("x"));
        QVERIFY(form.btn_enable->isEnabled());
        form.POPEDT->clear();
        QVERIFY(!form.btn_enable->isEnabled());
        QVERIFY(!form.btn_disable->isVisibleTo(&form)); // not touched
    }

    // Changing the spin value restarts a running Timer1 with the new period, so nearly the full 99
    // minutes remain; values above 100 are clamped to 100.
    void intervalFollowsTheSpinEdit()
    {
        TForm1 form;
        form.SpinEdit1->setValue(10);
        QCOMPARE(form.Timer1->interval(), 600000);
        QVERIFY(!form.Timer1->isActive());
        form.Timer1->start();
        form.SpinEdit1->setValue(99);
        QCOMPARE(form.Timer1->interval(), 99 * 60000);
        QVERIFY(form.Timer1->isActive());
        QVERIFY(form.Timer1->remainingTime() > 99 * 60000 - 5000);
        form.SpinEdit1->setValue(500);
        QCOMPARE(form.SpinEdit1->value(), 100);
        QCOMPARE(form.Timer1->interval(), 100 * 60000);

        // Typed, the third digit is taken; leaving the field puts 250 back to 100.
        QLineEdit *typed = form.SpinEdit1->findChild<QLineEdit *>();
        typed->selectAll();
        QTest::keyClicks(form.SpinEdit1, QStringLiteral("250"));
        QCOMPARE(typed->text(), QStringLiteral("250"));
        QCOMPARE(form.Timer1->interval(), 250 * 60000);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(form.SpinEdit1, &out);
        QCOMPARE(typed->text(), QStringLiteral("100"));
        QCOMPARE(form.Timer1->interval(), 100 * 60000);
        form.FormClose();
        QCOMPARE(readFile(iniPath()).split('\n').value(4), QByteArray("100\r"));
    }

    void typedIntervalNoTimerCanRunStartsNoCheck_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("whileTyped"); // the period's minutes
        QTest::addColumn<int>("leftAs");     // minutes once the field is left
        // Typing "0" over the selected 5 leaves the period at 5 minutes while typing; focus-out
        // turns the 0 into the minimum of 1.
        QTest::newRow("0") << "0" << 5 << 1;
        // A lone sign is no number: it counts as the minimum.
        QTest::newRow("negative") << "-3" << 1 << 1;
        // Keys build 9, 99, 999, 9999 and then 99999 minutes. 99999 × 60000 = 5,999,940,000
        // exceeds the int maximum of 2,147,483,647, so the timer keeps 9999 minutes and focus-out
        // clamps to 100.
        QTest::newRow("past what a timer holds") << "99999999" << 9999 << 100;
    }

    // Each keystroke leaves the check a period a timer can run, at least a minute; the one
    // conversation the server takes is the check that switched checking on.
    void typedIntervalNoTimerCanRunStartsNoCheck()
    {
        QFETCH(QString, typed);
        QFETCH(int, whileTyped);
        QFETCH(int, leftAs);
        ScriptedServer server(NotifierProgram::login()
                              + QStringList{"C: STAT", "S: +OK 0 0", "C: QUIT", "S: +OK"});
        int logins = 0;
        // Each "pop3" lookup is one connection, so logins counts the checks; any other service
        // resolves to -1.
        TWSocket::setServiceLookup([&](const QByteArray &service) {
            if (service != "pop3")
                return -1;
            ++logins;
            return int(server.port());
        });
        TForm1 form;
        NotifierProgram::fillLogin(form);
        // Switching on runs one check at once; the test waits until that conversation and its QUIT
        // are over before typing.
        form.btn_enableClick(form.btn_enable);
        QVERIFY(server.waitForDone(5000, true));
        QTRY_VERIFY(!form.QuitTimer1->isActive() && !form.busy());
        QCOMPARE(logins, 1);
        QVERIFY(form.Timer1->isActive());

        QLineEdit *field = form.SpinEdit1->findChild<QLineEdit *>();
        field->selectAll();
        // Tracks the smallest period seen after any keystroke; it must never fall below a minute
        // (60000 ms).
        int shortest = form.Timer1->interval();
        for (const QChar c : typed) {
            QTest::keyClicks(form.SpinEdit1, QString(c));
            shortest = std::min(shortest, form.Timer1->interval());
        }
        QCOMPARE(field->text(), typed);
        // Every timer that is due has had its turn.
        bool due = false;
        // A zero-delay single shot runs only after every timer already due, so once it fires, any
        // check a too-short period would have caused has happened.
        QTimer::singleShot(0, this, [&due] { due = true; });
        QTRY_VERIFY(due);
        QTRY_VERIFY(!form.busy());
        // Still only one login: no keystroke started a check of its own.
        QCOMPARE(logins, 1);
        QVERIFY(shortest >= 60000);
        QCOMPARE(form.Timer1->interval(), whileTyped * 60000);
        QVERIFY(form.Timer1->isActive());

        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(form.SpinEdit1, &out);
        QCOMPARE(field->text(), QString::number(leftAs));
        QCOMPARE(form.Timer1->interval(), leftAs * 60000);
        QVERIFY(form.Timer1->isActive());
        QCOMPARE(logins, 1);
        QVERIFY2(server.failures().isEmpty(), qPrintable(server.failureText()));
        // Switching off stops Timer1 so nothing outlives the form and the server.
        form.btn_disableClick(form.btn_disable);
    }

    // btn_enableClick returns with the count already on the status bar. The QUIT is left to
    // QuitTimer1, so the connection is still open right after the check.
    void checkFindsNoMail()
    {
        ScriptedServer server(NotifierProgram::login() + QStringList{"C: STAT", "S: +OK 0 0", "C: QUIT", "S: +OK"});
        NotifierProgram::routePop3To(server.port());
        TForm1 form;
        NotifierProgram::fillLogin(form);
        form.btn_enableClick(form.btn_enable);
        QCOMPARE(form.StatusBar->text(),
                 QStringLiteral("  Status: 0 message(s). Last checked at ") + Now);
        QVERIFY(form.Timer1->isActive());
        QVERIFY(form.QuitTimer1->isActive());
        QVERIFY(!form.Form2->isVisible());
        // No mail means no alert and no sound request.
        QVERIFY(Sound::requests().isEmpty());
        QVERIFY(server.waitForDone(5000));
        QVERIFY2(server.failures().isEmpty(), qPrintable(server.failureText()));
        QTRY_COMPARE(form.Pop3Client1->ProtocolState(), pop3Disconnected);
    }

    // Each row sets a mailbox size, a password, whether the sound cue is present, and the status
    // expected after the check.
    void checkAgainstDovecot_data()
    {
        QTest::addColumn<int>("messages");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<bool>("soundFile");
        QTest::addColumn<QString>("status");

        const QString counted = QStringLiteral("  Status: %1 message(s). Last checked at ") + Now;
        QTest::newRow("empty mailbox") << 0 << QByteArray("secret") << true << counted.arg(0);
        QTest::newRow("three messages") << 3 << QByteArray("secret") << true << counted.arg(3);
        QTest::newRow("three messages, no sound file")
            << 3 << QByteArray("secret") << false << counted.arg(3);
        QTest::newRow("wrong password")
            << 2 << QByteArray("wrong") << true
            << QStringLiteral(
                   "  Status: Username or password is not valid. Please correct and try again.");
    }

    // Runs a check against a real POP3 server started with user "joe" and password "secret".
    void checkAgainstDovecot()
    {
        QFETCH(int, messages);
        QFETCH(QByteArray, password);
        QFETCH(bool, soundFile);
        QFETCH(QString, status);

        DovecotServer dovecot;
        for (int i = 0; i < messages; ++i)
            dovecot.addMessage("From: a@example.test\r\nSubject: " + QByteArray::number(i)
                               + "\r\n\r\nBody\r\n");
        QVERIFY2(dovecot.start("joe", "secret"), qPrintable(dovecot.errorText()));
        NotifierProgram::routePop3To(dovecot.port());
        // The cue is copied from the build folder into the program folder only when the row asks
        // for it; otherwise the check must fall back to the default sound.
        const QString cue = QString::fromLatin1(QP_BUILD_DIR) + QStringLiteral("/bin/wivo107.wvo");
        if (soundFile)
            QVERIFY(QFile::copy(cue, inFolder(QStringLiteral("wivo107.wvo"))));

        TForm1 form;
        form.POPEDT->setText(QStringLiteral("127.0.0.1"));
        form.UserEDT->setText(QStringLiteral("joe"));
        form.PassEDT->setText(QString::fromLatin1(password));
        form.show();
        QVERIFY(form.btn_enable->isEnabled());
        form.btn_enable->click();

        QCOMPARE(form.StatusBar->text(), status);
        // A rejected login still leaves checking on with Timer1 running; only the status shows the
        // error.
        QVERIFY(form.checkingOn());
        QVERIFY(form.Timer1->isActive());
        QCOMPARE(form.Timer1->interval(), 300000);
        QVERIFY(form.QuitTimer1->isActive());
        // An alert appears only with messages and the right password; the label text below says 3
        // because only the three-message rows reach it.
        const bool mail = messages > 0 && password == "secret";
        QCOMPARE(form.Form2->isVisible(), mail);
        if (mail) {
            QCOMPARE(form.Form2->Label1->text(),
                     QStringLiteral("You have 3 message(s) waiting on host 127.0.0.1."));
            QCOMPARE(Sound::requests().size(), 1);
            const Sound::Request cueRequest = Sound::requests().first();
            QCOMPARE(cueRequest.name, QStringLiteral("wivo107.wvo"));
            QCOMPARE(cueRequest.found, soundFile);
            QCOMPARE(cueRequest.defaultSound, !soundFile);
        } else {
            QVERIFY(Sound::requests().isEmpty());
        }
        // QUIT follows from its timer; the check only counted.
        QTRY_COMPARE(form.Pop3Client1->ProtocolState(), pop3Disconnected);
        QVERIFY(!form.busy());
        QCOMPARE(form.StatusBar->text(), status);
        // The check only counts: every message is still on the server afterwards.
        QCOMPARE(dovecot.messages().size(), messages);
    }

    // A refused connection shows its error and keeps checking on; QuitTimer1 still runs, and its
    // QUIT leaves the status untouched.
    void checkWhenTheServerIsDown()
    {
        NotifierProgram::routePop3To(NotifierProgram::closedPort());
        TForm1 form;
        NotifierProgram::fillLogin(form);
        form.btn_enableClick(form.btn_enable);
        QCOMPARE(form.StatusBar->text(),
                 QStringLiteral("  Status: Connect failed - -ERR Can't connect to host '127.0.0.1'"));
        QVERIFY(form.Timer1->isActive());
        QVERIFY(form.QuitTimer1->isActive());
        QTRY_VERIFY(!form.QuitTimer1->isActive());
        // The QUIT of a client that never connected sends nothing and succeeds.
        QCOMPARE(form.StatusBar->text(),
                 QStringLiteral("  Status: Connect failed - -ERR Can't connect to host '127.0.0.1'"));
        QVERIFY(!form.Form2->isVisible());
    }

    // A failed STAT counts as zero messages. Calling Timer1Timer directly runs a check without
    // switching checking on, so Timer1 stays idle.
    void checkWithFailedStatCountsZero()
    {
        ScriptedServer server(NotifierProgram::login() + QStringList{"C: STAT", "S: -ERR no", "C: QUIT", "S: +OK"});
        NotifierProgram::routePop3To(server.port());
        TForm1 form;
        NotifierProgram::fillLogin(form);
        form.Timer1Timer(&form);
        QCOMPARE(form.StatusBar->text(),
                 QStringLiteral("  Status: 0 message(s). Last checked at ") + Now);
        QVERIFY(server.waitForDone(5000));
        QVERIFY2(server.failures().isEmpty(), qPrintable(server.failureText()));
        QVERIFY(!form.Timer1->isActive()); // checking is off
    }

    // A -ERR to QUIT is reported on the status bar with the time, and the client ends up
    // disconnected.
    void failedQuitEndsThere()
    {
        ScriptedServer server(NotifierProgram::login()
                              + QStringList{"C: STAT", "S: +OK 0 0", "C: QUIT", "S: -ERR busy"});
        NotifierProgram::routePop3To(server.port());
        TForm1 form;
        NotifierProgram::fillLogin(form);
        form.Timer1Timer(&form);
        QTRY_COMPARE(form.StatusBar->text(),
                     QStringLiteral("  Status: Quit from server failed at ") + Now);
        QVERIFY(server.waitForDone(5000));
        QCOMPARE(form.Pop3Client1->ProtocolState(), pop3Disconnected);
        // No RSET, no second log-in: a second connection would be a failure.
        QTest::qWait(0);
        QVERIFY2(server.failures().isEmpty(), qPrintable(server.failureText()));
        QVERIFY(!server.received().contains("RSET"));
    }

    void lateStatReplyEndsThatCheck()
    {
        // The STAT reply comes after its time ran out: the check counts nothing, and its
        // conversation is over, so the QUIT that follows has nothing to read it as its own.
        ScriptedServer late(NotifierProgram::login()
                            + QStringList{"C: STAT", "W: 1500", "S: +OK 3 120"});
        // ServiceRoute gives the first pop3 connection to late and the second to next.
        ScriptedServer next(NotifierProgram::login()
                            + QStringList{"C: STAT", "S: +OK 2 50", "C: QUIT", "S: +OK"});
        const ServiceRoute route("pop3", {&late, &next});
        TForm1 form;
        NotifierProgram::fillLogin(form);
        // A short client time-out lets the delayed STAT reply ("W: 1500" holds the server back)
        // arrive after the check has already given up.
        form.Pop3Client1->setTimeOut(1);
        form.Timer1Timer(&form);
        QCOMPARE(form.StatusBar->text(),
                 QStringLiteral("  Status: 0 message(s). Last checked at ") + Now);
        QCOMPARE(form.Pop3Client1->ProtocolState(), pop3Disconnected);
        QVERIFY(!form.Form2->isVisible());
        QTRY_VERIFY(!form.QuitTimer1->isActive() && !form.busy());
        QCOMPARE(form.StatusBar->text(),
                 QStringLiteral("  Status: 0 message(s). Last checked at ") + Now);
        QVERIFY(late.waitForDone(5000, true));
        QVERIFY2(late.failures().isEmpty(), qPrintable(late.failureText()));
        // The abandoned conversation never got a QUIT.
        QVERIFY(!late.received().contains("QUIT"));

        // The next check is a conversation of its own.
        form.Timer1Timer(&form);
        QCOMPARE(form.StatusBar->text(),
                 QStringLiteral("  Status: 2 message(s). Last checked at ") + Now);
        QCOMPARE(form.Form2->Label1->text(),
                 QStringLiteral("You have 2 message(s) waiting on host 127.0.0.1."));
        QVERIFY(next.waitForDone(5000, true));
        QVERIFY2(next.failures().isEmpty(), qPrintable(next.failureText()));
        // Two connections in all: the late reply was not taken as the second check's answer.
        QCOMPARE(route.connections(), 2);
    }

    // A second check arriving while the first one's QUIT is still pending on its timer sends that
    // QUIT first and then opens a fresh connection.
    void scheduledQuitGoesOutBeforeTheNextCheck()
    {
        const QStringList dialogue =
            NotifierProgram::login() + QStringList{"C: STAT", "S: +OK 0 0", "C: QUIT", "S: +OK"};
        ScriptedServer first(dialogue);
        ScriptedServer second(dialogue);
        int connects = 0;
        TWSocket::setServiceLookup([&](const QByteArray &service) {
            // The first lookup is routed to first and every later one to second.
            return service == "pop3" ? int(++connects == 1 ? first.port() : second.port()) : -1;
        });
        TForm1 form;
        NotifierProgram::fillLogin(form);
        form.Timer1Timer(&form);
        QVERIFY(form.QuitTimer1->isActive());
        form.Timer1Timer(&form); // before the QUIT timer fired
        QCOMPARE(connects, 2);
        QVERIFY(first.waitForDone(5000, true));
        QVERIFY2(first.failures().isEmpty(), qPrintable(first.failureText()));
        QVERIFY(second.waitForDone(5000, true));
        QVERIFY2(second.failures().isEmpty(), qPrintable(second.failureText()));
        QCOMPARE(form.Pop3Client1->ProtocolState(), pop3Disconnected);
    }

    // Six checks run on a 100 ms period. From the fourth connection on, QuitTimer1 waits 300 ms,
    // longer than a tick, so ticks arrive with a QUIT pending.
    void everyTickLeadsToACheck()
    {
        // A run of timed checks through a shortened period, one server per conversation.
        // Some QUITs are answered late, so that a tick comes while one is under way; from the
        // fourth check on the QUIT waits past the next tick, which then comes with it pending.
        const QStringList quick = NotifierProgram::login() + QStringList{"C: STAT", "S: +OK 0 0", "C: QUIT", "S: +OK"};
        const QStringList slowQuit =
            NotifierProgram::login() + QStringList{"C: STAT", "S: +OK 0 0", "C: QUIT", "W: 400", "S: +OK"};
        std::vector<std::unique_ptr<ScriptedServer>> servers;
        for (const QStringList &script : {quick, slowQuit, quick, slowQuit, quick, quick})
            servers.push_back(std::make_unique<ScriptedServer>(script));
        const int last = int(servers.size());
        const quint16 nowhere = NotifierProgram::closedPort();

        TForm1 form;
        NotifierProgram::fillLogin(form);
        form.Timer1->setInterval(100);
        QSignalSpy ticks(form.Timer1, &QTimer::timeout);
        int checks = 0;
        // At the last connection the lookup switches checking off, so no further ticks come; any
        // extra lookup would go to the closed port and raise checks above last.
        TWSocket::setServiceLookup([&](const QByteArray &service) {
            if (service != "pop3")
                return -1;
            ++checks;
            form.QuitTimer1->setInterval(checks >= 4 ? 300 : 10);
            if (checks == last)
                form.btn_disableClick(form.btn_disable);
            return int(checks <= last ? servers[size_t(checks - 1)]->port() : nowhere);
        });
        form.btn_enableClick(form.btn_enable);
        QTRY_VERIFY_WITH_TIMEOUT(servers.back()->finished() && !form.busy()
                                     && !form.QuitTimer1->isActive(),
                                 60000);
        for (const auto &server : servers) {
            QVERIFY(server->waitForDone(5000, true));
            QVERIFY2(server->failures().isEmpty(), qPrintable(server->failureText()));
        }
        QCOMPARE(checks, last);
        // Six checks from five ticks: the first check came from btn_enableClick itself.
        QCOMPARE(ticks.count(), last - 1); // every check after the first came from one tick
        QVERIFY(!form.Timer1->isActive());
        QCOMPARE(form.StatusBar->text(),
                 QStringLiteral("  Status: 0 message(s). Last checked at ") + Now);
    }

    // A STAT count of 2147483648 is one more than the int maximum; the error box shows
    // EIntOverflow's text, the check ends without an alert, and checking stays on.
    void overflowShowsTheErrorBoxAndTheCheckEnds()
    {
        ScriptedServer server(NotifierProgram::login() + QStringList{"C: STAT", "S: +OK 2147483648 10", "C: QUIT",
                                                    "S: +OK"});
        NotifierProgram::routePop3To(server.port());
        TForm1 form;
        NotifierProgram::fillLogin(form);
        // The scripted Ok answers the error box; cleanup fails the test when a dialog is left
        // unanswered.
        Dialogs::script().pushAnswer(Dialogs::Result::Ok);
        form.btn_enableClick(form.btn_enable);
        QCOMPARE(Dialogs::script().records().size(), 1);
        QCOMPARE(Dialogs::script().records().first().icon, Dialogs::Icon::Error);
        QCOMPARE(NotifierProgram::lastBoxText(), QString::fromLatin1(EIntOverflow().what()));
        QVERIFY(!form.Form2->isVisible());
        QVERIFY(form.Timer1->isActive());
        QVERIFY(form.checkingOn());
        QVERIFY(!form.busy());
        QVERIFY(server.waitForDone(5000)); // the QUIT went out
        QVERIFY2(server.failures().isEmpty(), qPrintable(server.failureText()));
    }

    void switchingOffDuringACheckSticks()
    {
        // The server holds back its greeting for 300 ms, so the single shot at 50 ms lands while
        // the check is still under way.
        ScriptedServer server(QStringList{"W: 300"} + NotifierProgram::login()
                              + QStringList{"C: STAT", "S: +OK 0 0", "C: QUIT", "S: +OK"});
        NotifierProgram::routePop3To(server.port());
        TForm1 form;
        NotifierProgram::fillLogin(form);
        // The single shot only fires because the check keeps the event loop running while it waits
        // for the server.
        QTimer::singleShot(50, &form, [&form] {
            QVERIFY(form.busy());
            form.btn_disableClick(form.btn_disable);
        });
        form.btn_enableClick(form.btn_enable);
        QCOMPARE(form.StatusBar->text(),
                 QStringLiteral("  Status: 0 message(s). Last checked at ") + Now);
        // Switching off mid-check holds once the check returns: the check does not turn checking
        // back on.
        QVERIFY(!form.checkingOn());
        QVERIFY(!form.Timer1->isActive());
        QVERIFY(form.btn_enable->isVisibleTo(&form));
        QVERIFY(server.waitForDone(5000));
    }

    // Re-entering Timer1Timer or the Enable item while a check is busy starts no second
    // conversation, yet the Enable item still switches checking on.
    void checkDuringACheckIsSkipped()
    {
        // One conversation only: a second connection would be a failure.
        ScriptedServer server(QStringList{"W: 300"} + NotifierProgram::login()
                              + QStringList{"C: STAT", "S: +OK 1 10", "C: QUIT", "S: +OK"});
        NotifierProgram::routePop3To(server.port());
        TForm1 form;
        NotifierProgram::fillLogin(form);
        bool tried = false;
        QTimer::singleShot(50, &form, [&] {
            tried = true;
            form.Timer1Timer(form.Timer1);
            form.EnableMailpeek1->trigger(); // "Enable Mailpeek": switches on, its check skipped
            QVERIFY(form.busy());
        });
        form.Timer1Timer(&form);
        QVERIFY(tried);
        QCOMPARE(form.StatusBar->text(),
                 QStringLiteral("  Status: 1 message(s). Last checked at ") + Now);
        QVERIFY(form.checkingOn());
        QVERIFY(form.Timer1->isActive());
        QVERIFY(server.waitForDone(5000, true));
        QVERIFY2(server.failures().isEmpty(), qPrintable(server.failureText()));
        // One sound request for the one message counted, so exactly one check reached STAT.
        QCOMPARE(Sound::requests().size(), 1);
    }

    // A close during a check waits for that check to end; only then is closedForGood emitted and
    // the ini written.
    void closeDuringACheckWaitsForIt()
    {
        ScriptedServer server(QStringList{"W: 200"} + NotifierProgram::login()
                              + QStringList{"C: STAT", "S: +OK 0 0", "C: QUIT", "S: +OK"});
        NotifierProgram::routePop3To(server.port());
        TForm1 form;
        QSignalSpy ends(&form, &TForm1::closedForGood);
        NotifierProgram::fillLogin(form);
        form.show();
        QTimer::singleShot(50, &form, [&form] { form.close(); });
        form.Timer1Timer(&form);
        QTRY_COMPARE(ends.count(), 1);
        QVERIFY(QFileInfo(iniPath()).isFile());
        QVERIFY(server.waitForDone(5000));
    }

    // With no host, switching on still flips the buttons and the tray item, and leaves checking
    // and QuitTimer1 running with the connect error on the status bar.
    void emptyHostFailsInConnect()
    {
        TForm1 form;
        form.EnableMailpeek1->trigger();
        QCOMPARE(form.EnableMailpeek1->text(), QStringLiteral("Disable Mailpeek"));
        QVERIFY(form.btn_disable->isVisibleTo(&form));
        QVERIFY(!form.btn_enable->isVisibleTo(&form));
        QCOMPARE(form.StatusBar->text(),
                 QStringLiteral("  Status: Connect failed - -ERR No host specified"));
        QVERIFY(form.QuitTimer1->isActive());
        QVERIFY(form.Timer1->isActive());
        form.EnableMailpeek1->trigger();
        QCOMPARE(form.EnableMailpeek1->text(), QStringLiteral("Enable Mailpeek"));
        QVERIFY(!form.Timer1->isActive());
        QVERIFY(form.btn_enable->isVisibleTo(&form));
    }

    // Tray menu order, with separators shown as "-".
    void trayMenuItems()
    {
        TForm1 form;
        QStringList items;
        for (QAction *a : form.PopupMenu1->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(items, (QStringList{"Set Mail Client...", "Launch Mail Client...", "-",
                                     "Hide Mailpeek", "-", "Enable Mailpeek", "-", "Exit"}));
        QCOMPARE(form.TrayIcon1->contextMenu(), form.PopupMenu1);
        QVERIFY(!form.TrayIcon1->icon().isNull());
    }

    // Hide and show through the tray item, the tray click, the double-click and SpeedButton1.
    void hideAndShow()
    {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.ShowMailpeek1->trigger();
        QVERIFY(!form.isVisible());
        QCOMPARE(form.ShowMailpeek1->text(), QStringLiteral("Show Mailpeek"));
        // A tray click shows the window without changing the tray item's text, so the item still
        // reads "Show Mailpeek".
        form.TrayIcon1Click(form.TrayIcon1);
        QVERIFY(form.isVisible());
        QCOMPARE(form.ShowMailpeek1->text(), QStringLiteral("Show Mailpeek"));
        form.ShowMailpeek1->trigger();
        QVERIFY(form.isVisible());
        QCOMPARE(form.ShowMailpeek1->text(), QStringLiteral("Hide Mailpeek"));
        form.SpeedButton1->click();
        QVERIFY(!form.isVisible());
        QCOMPARE(form.ShowMailpeek1->text(), QStringLiteral("Show Mailpeek"));
        form.TrayIcon1DblClick(form.TrayIcon1);
        QVERIFY(form.isVisible());
        // Hiding never ends the program.
        QVERIFY(QFileInfo(iniPath()).exists() == false);
    }

    // A second start in the same folder fails to claim the name and makes the first instance's
    // hidden window visible again.
    void laterStartShowsTheWindow()
    {
        TJustOne32 first(QStringLiteral("Mailpeek 1.0"), m_program->folder());
        QVERIFY(first.claim());
        TForm1 form;
        form.listenForLaterStarts(&first);
        form.show();
        form.SpeedButton1->click();
        QVERIFY(!form.isVisible());
        TJustOne32 second(QStringLiteral("Mailpeek 1.0"), m_program->folder());
        QVERIFY(!second.claim());
        QTRY_VERIFY(form.isVisible());
    }

    void chooserSetsTheClient()
    {
        TForm1 form;
        // The marker is never written here; only the script's path matters.
        const QString program = makeScript(QStringLiteral("client"), inFolder("m"));
        Dialogs::script().pushFile(program);
        form.SetClientBtn->click();
        QCOMPARE(form.MailClientEDT->text(), program);
        const Dialogs::Record r = Dialogs::script().records().last();
        QCOMPARE(r.kind, Dialogs::Kind::OpenFile);
        // The filter string keeps the "label|pattern" pairs that the file dialog is given.
        QCOMPARE(r.file.filter,
                 QStringLiteral("Executable Files (*.exe)|*.exe|All Files (*.*)|*.*"));
        QCOMPARE(r.file.executableFilter, 1);
        QVERIFY(r.file.fileMustExist);
        QVERIFY(r.file.defaultExt.isEmpty()); // our programs carry no ".exe"
        // Cancelling changes nothing; the popup item runs the same chooser.
        Dialogs::script().pushCancel();
        form.SetMailClient1->trigger();
        QCOMPARE(form.MailClientEDT->text(), program);
        QVERIFY(Shell::requests().isEmpty());
    }

    // The scripted dialogs are switched off so that a real QFileDialog opens, then switched back
    // on once the chooser returns.
    void chooserListsExecutables()
    {
        // The real dialog: its first entry shows programs, which carry no ".exe" here.
        Dialogs::script().end();
        TForm1 form;
        makeScript(QStringLiteral("runme"), inFolder("m"));
        QVERIFY(writeFile(inFolder(QStringLiteral("notes.txt")), "x"));
        QVERIFY(writeFile(inFolder(QStringLiteral("setup.exe")), "x"));
        QStringList shown;
        QStringList entries;
        // A zero-delay shot runs inside the modal dialog's event loop, where it reads the dialog's
        // file types and listed files and then rejects the dialog.
        QTimer::singleShot(0, &form, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->setDirectory(m_program->folder());
            auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            for (int i = 0; types && i < types->count(); ++i)
                entries << types->itemText(i);
            auto *view = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
            // A QTRY inside the lambda waits for the folder listing, which fills in
            // asynchronously.
            QTRY_VERIFY(view && view->model()->rowCount(view->rootIndex()) > 0);
            for (int i = 0; i < view->model()->rowCount(view->rootIndex()); ++i)
                shown << view->model()->index(i, 0, view->rootIndex()).data().toString();
            dialog->reject();
        });
        form.MailClientEDTDblClick(form.SetClientBtn);
        Dialogs::script().begin();
        QCOMPARE(entries, (QStringList{"Executable Files (*.exe)", "All Files (*.*)"}));
        // Only the executable script is listed: neither notes.txt nor setup.exe, whose name ends
        // in .exe but which has no execute bit.
        QCOMPARE(shown.join(","), QStringLiteral("runme"));
        // A rejected chooser leaves the client path unchanged, empty here.
        QVERIFY(form.MailClientEDT->text().isEmpty());
    }

    void launchStartsTheProgramByPath()
    {
        TForm1 form;
        const QString marker = inFolder(QStringLiteral("ran"));
        // A name full of shell metacharacters must still run as one program, because the launch
        // goes by path and never through a shell command line.
        const QString program = makeScript(QStringLiteral("my mail; client $(x) & 'q'"), marker);
        form.MailClientEDT->setText(program);
        form.LaunchMailClient1->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(marker).isFile(), 10000);
        QCOMPARE(readFile(marker), QByteArray("ran\n"));
        QCOMPARE(Shell::requests().size(), 1);
        QCOMPARE(Shell::requests().first().target, program);
        QVERIFY(Dialogs::script().records().isEmpty());
    }

    // A missing client shows an error box and then the chooser; the chosen program is stored but
    // not started.
    void launchOfAMissingProgram()
    {
        TForm1 form;
        const QString program = makeScript(QStringLiteral("other"), inFolder("m"));
        form.MailClientEDT->setText(inFolder(QStringLiteral("deleted")));
        Dialogs::script().pushAnswer(Dialogs::Result::Ok);
        Dialogs::script().pushFile(program);
        form.LaunchMailClient1->trigger();
        QCOMPARE(Dialogs::script().texts().first(),
                 QStringLiteral("Mail client does not exists! Please select a valid client."));
        QCOMPARE(Dialogs::script().records().first().icon, Dialogs::Icon::Error);
        QCOMPARE(Dialogs::script().records().last().kind, Dialogs::Kind::OpenFile);
        QCOMPARE(form.MailClientEDT->text(), program);
        QVERIFY(Shell::requests().isEmpty()); // nothing starts until asked again

        // A folder is no program, and a relative path is none either.
        for (const QString &path : {m_program->folder(), QStringLiteral("other")}) {
            Dialogs::script().clearRecords();
            form.MailClientEDT->setText(path);
            Dialogs::script().pushAnswer(Dialogs::Result::Ok);
            Dialogs::script().pushCancel();
            form.LaunchMailClient1->trigger();
            QCOMPARE(Dialogs::script().records().size(), 2);
            QVERIFY(Shell::requests().isEmpty());
        }

        // Empty: only the chooser.
        Dialogs::script().clearRecords();
        form.MailClientEDT->clear();
        Dialogs::script().pushCancel();
        form.LaunchMailClient1->trigger();
        QCOMPARE(Dialogs::script().records().size(), 1);
        QCOMPARE(Dialogs::script().records().first().kind, Dialogs::Kind::OpenFile);
    }

    // The alert's button closes the alert and launches the client, asking for one when none is
    // set.
    void alertButtonLaunches()
    {
        TForm1 form;
        const QString marker = inFolder(QStringLiteral("ran"));
        const QString program = makeScript(QStringLiteral("client"), marker);

        // Empty path: the chooser, then the chosen program starts; no error box.
        form.Form2->showAlert(QStringLiteral("x"));
        QVERIFY(form.Form2->isVisible());
        Dialogs::script().pushFile(program);
        form.Form2->SpeedButton1->click();
        QVERIFY(!form.Form2->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(marker).isFile(), 10000);
        // Exactly one record: the chooser, with no error box before it.
        QCOMPARE(Dialogs::script().records().size(), 1);

        // A missing program: the chooser, cancelled; the alert closes anyway.
        form.MailClientEDT->setText(inFolder(QStringLiteral("gone")));
        form.Form2->showAlert(QStringLiteral("x"));
        Dialogs::script().pushCancel();
        form.Form2->SpeedButton1->click();
        QVERIFY(!form.Form2->isVisible());
        // Still the single launch from before; the cancelled chooser started nothing.
        QCOMPARE(Shell::requests().size(), 1);
    }

    // Alert: title, stays on top, fixed 223×118 size, plain-text label, and a second alert reuses
    // the window without moving it.
    void alertWindow()
    {
        TForm1 form;
        TForm2 *alert = form.Form2;
        QCOMPARE(alert->windowTitle(), QStringLiteral("You have mail!"));
        QVERIFY(alert->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(alert->size(), QSize(223, 118));
        QCOMPARE(alert->SpeedButton1->text(), QStringLiteral("Launch Mail Client"));
        alert->showAlert(QStringLiteral("<b>one</b>"));
        // Plain text, so markup in a message is shown as typed rather than rendered.
        QCOMPARE(alert->Label1->textFormat(), Qt::PlainText);
        const QPoint placed = alert->pos();
        alert->move(placed + QPoint(7, 7));
        alert->showAlert(QStringLiteral("two"));
        QCOMPARE(alert->Label1->text(), QStringLiteral("two"));
        QCOMPARE(alert->pos(), placed + QPoint(7, 7)); // keeps its place
    }

    // Every caption of both windows shows whole, whichever of the Enable and Disable buttons
    // is shown, and the alert with a long host name.
    void captionsShowWhole()
    {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Collects every caption that does not fit, first with Enable shown, then with Disable in
        // its place, and finally in the alert with a long host name.
        QStringList cuts = CaptionFit::cutCaptions(&form);
        form.btn_enable->hide();
        form.btn_disable->show();
        cuts += CaptionFit::cutCaptions(&form);
        form.Form2->showAlert(QStringLiteral("You have 12 message(s) waiting on host "
                                             "pop3.mail.example.org."));
        QVERIFY(QTest::qWaitForWindowExposed(form.Form2));
        cuts += CaptionFit::cutCaptions(form.Form2);
        form.Form2->hide();
        QVERIFY2(cuts.isEmpty(), qPrintable(cuts.join(QStringLiteral("\n"))));
    }
};

// QTEST_MAIN creates the application object and runs the slots; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestNotifier)
#include "tst_notifier.moc"
