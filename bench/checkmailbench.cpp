// Measuring driver: Check Mail through the real main window beside curl fetching the same
// Dovecot mailbox to files, in one run.
//   checkmailbench [--messages N] [--size BYTES]
// Prints both times and their ratio (target: at most 5 times curl's time).

#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>

#include "datetimetext.h"
#include "dialogs.h"
#include "dovecot.h"
#include "listfile.h"
#include "mainform.h"
#include "paths.h"
#include "pop3cli.h"
#include "settings.h"
#include "sound.h"
#include "wait.h"

namespace {

// About `size` bytes: the usual headers and 72-character body lines, some dot-led.
QByteArray makeMessage(int number, int size)
{
    QByteArray m = "From: Sender " + QByteArray::number(number) + " <s" + QByteArray::number(number)
                   + "@example.com>\r\nTo: list@example.com\r\nSubject: Message "
                   + QByteArray::number(number) + "\r\nDate: Tue, 15 Dec 2026 09:05:07 +0100\r\n\r\n";
    int line = 0;
    while (m.size() < size) {
        QByteArray text = (line % 20 == 5 ? "." : "") + QByteArray::number(number) + "-"
                          + QByteArray::number(line);
        m += text.leftJustified(72, 'x') + "\r\n";
        ++line;
    }
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                       : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    int count = 1000;
    int size = 4096;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--messages"))
            count = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--size"))
            size = args[i + 1].toInt();
    }

    DovecotServer dovecot;
    for (int n = 1; n <= count; ++n)
        dovecot.addMessage(makeMessage(n, size));
    if (!dovecot.start("bench", "bench")) {
        std::fprintf(stderr, "checkmailbench: %s\n", qPrintable(dovecot.errorText()));
        return 1;
    }

    // curl: every message to a file of its own.
    QTemporaryDir curlDir;
    QElapsedTimer clock;
    clock.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("-u"), QStringLiteral("bench:bench"),
                QStringLiteral("pop3://127.0.0.1:%1/[1-%2]").arg(dovecot.port()).arg(count),
                QStringLiteral("-o"), curlDir.filePath(QStringLiteral("#1.eml"))});
    if (!curl.waitForFinished(600000) || curl.exitCode() != 0) {
        std::fprintf(stderr, "checkmailbench: curl failed: %s\n", curl.readAllStandardError().constData());
        return 1;
    }
    const double curlSeconds = clock.nsecsElapsed() / 1e9;
    const int curlFiles = int(QDir(curlDir.path()).entryList(QDir::Files).size());

    // The client alone, lines into memory: what the window adds shows beside it.
    clock.restart();
    int clientMessages = 0;
    {
        TWait wait;
        TPop3Client client;
        client.setWait(&wait);
        client.setHost("127.0.0.1");
        client.setPort(dovecot.portText());
        client.setUserName("bench");
        client.setPassWord("bench");
        QByteArray message;
        client.OnMessageBegin = [&](QObject *) { message.resize(0); };
        client.OnMessageLine = [&](QObject *) { message += client.LastResponse() + "\r\n"; };
        client.OnMessageEnd = [&](QObject *) { ++clientMessages; };
        if (client.Stat()) {
            for (int n = 1; n <= client.MsgCount(); ++n) {
                client.setMsgNum(n);
                client.Retr();
            }
        }
        client.Quit();
    }
    const double clientSeconds = clock.nsecsElapsed() / 1e9;

    // Ours: a program folder with one list on that mailbox, and the window's Check Mail.
    QTemporaryDir programDir;
    ProgramFolder::setOverride(programDir.path());
    QDir(programDir.path()).mkpath(QStringLiteral("Bench"));
    const QString listPath = programDir.filePath(QStringLiteral("Bench/Bench.qpl"));
    TListRecord header;
    header.Name.setText("Bench");
    header.PopServer.setText("127.0.0.1");
    header.PopUser.setText("bench");
    setStoredPassword(header, "bench");
    header.FileName.setText(storablePath(listPath));
    saveList(listPath, header, {});
    Settings::UserSettings settings;
    settings.listPaths = {storablePath(listPath)};
    settings.sounds = false;
    Settings::writeSettings(programDir.filePath(QStringLiteral("Quillpost.ini")), settings);
    Dialogs::ScriptScope dialogs;
    Sound::RecordingScope sounds;

    TMainForm form;
    form.show();
    form.ListsLB->setCurrentRow(0);
    form.ListsLBClick();
    form.Pop3Client1->setPort(dovecot.portText());
    clock.restart();
    form.CheckMail1->trigger();
    const double oursSeconds = clock.nsecsElapsed() / 1e9;
    const int oursFiles =
        int(QDir(programDir.filePath(QStringLiteral("Inbox"))).entryList(QDir::Files).size());
    const int records = int(form.NewMails.size());
    form.Pop3Client1->Quit();

    std::printf("%-40s %10s %10s %8s %8s\n", "work", "ours (s)", "curl (s)", "ratio", "target");
    std::printf("%-40s %10.3f %10.3f %8.2f %8s\n",
                qPrintable(QStringLiteral("check mail, %1 messages of %2 bytes").arg(count).arg(size)),
                oursSeconds, curlSeconds, oursSeconds / curlSeconds, "<= 5.0");
    std::printf("%-40s %10.3f %10.3f %8.2f %8s\n", "the POP3 client alone, to memory",
                clientSeconds, curlSeconds, clientSeconds / curlSeconds, "");
    std::printf("ours: %d records, %d Inbox files (%s); curl: %d files\n", records, oursFiles,
                qPrintable(form.StatusBar->text()), curlFiles);
    ProgramFolder::setOverride(QString());
    return records == count && oursFiles == count && curlFiles == count ? 0 : 1;
}
