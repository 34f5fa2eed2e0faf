// Measuring driver: Check Mail through the real main window beside curl fetching the same
// Dovecot mailbox to files, in one run.
//   checkmailbench [--messages N] [--size BYTES] [--runs PAIRS]
// Prints the ratio ours / curl as min / median / max over the paired runs (at least 5).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>

#include "bench/benchlists.h"
#include "bench/benchsupport.h"
#include "mailclients/pop3cli.h"
#include "manager/core/listfile.h"
#include "manager/mainform.h"
#include "platform/datetimetext.h"
#include "platform/paths.h"
#include "tests/support/dovecot.h"
#include "tests/support/window/testprogram.h"

namespace {

// About `size` bytes: the usual headers and 72-character body lines, some dot-led.
QByteArray makeMessage(int number, int size)
{
    // Each message gets its own sender name, address and subject from its number; the Date header
    // is the same fixed text for all of them.
    QByteArray m = "From: Sender " + QByteArray::number(number) + " <s" + QByteArray::number(number)
                   + "@example.com>\r\nTo: list@example.com\r\nSubject: Message "
                   + QByteArray::number(number) + "\r\nDate: Tue, 15 Dec 2026 09:05:07 +0100\r\n\r\n";
    int line = 0;
    // Lines are appended until the message reaches at least `size` bytes, so it can run over by up
    // to one 74-byte line (72 characters plus CRLF); a `size` no larger than the headers gives a
    // message of headers only.
    while (m.size() < size) {
        QByteArray text = (line % 20 == 5 ? "." : "") + QByteArray::number(number) + "-"
                          + QByteArray::number(line);
        // leftJustified pads with 'x' to 72 characters; for example "12-7" becomes "12-7" followed
        // by 68 'x'.
        m += text.leftJustified(72, 'x') + "\r\n";
        ++line;
    }
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    Bench::offscreenUnlessSet();
    QApplication app(argc, argv);
    int count = 10000;
    int size = 4096;
    int runs = 5;
    // mid(1) drops the program name, so options are read as flag/value pairs from index 0; a
    // trailing flag without a value is ignored, and toInt gives 0 for a value that is not a
    // number.
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--messages"))
            count = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--size"))
            size = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
    }

    DovecotServer dovecot;
    for (int n = 1; n <= count; ++n)
        dovecot.addMessage(makeMessage(n, size));
    // The user and password "bench" must match the list header's PopUser and stored password
    // below, and curl's -u argument.
    if (!dovecot.start("bench", "bench")) {
        std::fprintf(stderr, "checkmailbench: %s\n", qPrintable(dovecot.errorText()));
        return 1;
    }

    // Ours: a program folder with one list on that mailbox, and the window's Check Mail.
    TestProgram program;
    QDir(program.folder()).mkpath(QStringLiteral("Bench"));
    const QString listPath = program.path(QStringLiteral("Bench/Bench.qpl"));
    TListRecord header;
    header.Name.setText("Bench");
    header.PopServer.setText("127.0.0.1");
    header.PopUser.setText("bench");
    setStoredPassword(header, "bench");
    // The list starts with no members; Check Mail is what fills the window's NewMails.
    Bench::writeOneListProgram(program.folder(), listPath, header, {});
    Bench::OneListWindow window;
    TMainForm &form = window.form;
    // The header names only the host; the port the server was given is set on the window's POP3
    // client here.
    form.Pop3Client1->setPort(dovecot.portText());
    QDir inbox(program.path(QStringLiteral("Inbox")));

    // curl: every message to a file of its own.
    const auto runCurl = [&](int &files) {
        QTemporaryDir curlDir;
        QElapsedTimer clock;
        clock.start();
        QProcess curl;
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-s"), QStringLiteral("-u"), QStringLiteral("bench:bench"),
                    QStringLiteral("pop3://127.0.0.1:%1/[1-%2]").arg(dovecot.port()).arg(count),
                    QStringLiteral("-o"), curlDir.filePath(QStringLiteral("#1.eml"))});
        // Waits up to 600000 ms; a timeout or a nonzero exit ends the whole bench through exit(1).
        if (!curl.waitForFinished(600000) || curl.exitCode() != 0) {
            std::fprintf(stderr, "checkmailbench: curl failed: %s\n",
                         curl.readAllStandardError().constData());
            std::exit(1);
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        // Files are counted after the clock is read, so counting is not part of curl's time.
        files = int(QDir(curlDir.path()).entryList(QDir::Files).size());
        return seconds;
    };
    const auto runOurs = [&](int &files, int &records) {
        // Inbox is emptied and made again before each run, so the file count covers only this run.
        inbox.removeRecursively();
        inbox.mkpath(QStringLiteral("."));
        QElapsedTimer clock;
        clock.start();
        form.CheckMail1->trigger();
        // The figure is the time trigger() takes to return.
        const double seconds = clock.nsecsElapsed() / 1e9;
        files = int(inbox.entryList(QDir::Files).size());
        records = int(form.NewMails.size());
        // Quit is called after the clock is read, so logging out is outside the measured time.
        form.Pop3Client1->Quit();
        return seconds;
    };

    // Dovecot reads the mailbox at its first log-in: one untimed fetch first.
    int curlFiles = 0, oursFiles = 0, records = 0;
    // Its time is discarded; the paired runs below overwrite curlFiles.
    runCurl(curlFiles);
    std::vector<double> ratios;
    double oursMedian = 0, curlMedian = 0;
    std::vector<double> oursTimes, curlTimes;
    // At least 5 pairs, whatever --runs says.
    for (int run = 0; run < std::max(5, runs); ++run) {
        double ours = 0, peer = 0;
        // Even runs put curl first and odd runs ours first, so neither side always runs second.
        if (run % 2) {
            ours = runOurs(oursFiles, records);
            peer = runCurl(curlFiles);
        } else {
            peer = runCurl(curlFiles);
            ours = runOurs(oursFiles, records);
        }
        oursTimes.push_back(ours);
        curlTimes.push_back(peer);
        // A ratio above 1 means ours was slower: 12 s against 10 s gives 1.2, the printed target.
        ratios.push_back(ours / peer);
    }
    using Bench::median;
    oursMedian = median(oursTimes);
    curlMedian = median(curlTimes);
    std::printf("check mail, %d messages of %d bytes, through the window: ours %.3f s, curl %.3f s (medians)\n",
                count, size, oursMedian, curlMedian);
    const Bench::Spread ratiosSpread = Bench::spread(ratios);
    std::printf("  x curl    wall %.2f / %.2f / %.2f   (min / median / max of %zu pairs)\n",
                ratiosSpread.min, ratiosSpread.median, ratiosSpread.max, ratios.size());
    std::printf("  target: <= 1.2 x curl\n");
    std::printf("  ours: %d records, %d Inbox files (%s); curl: %d files\n", records, oursFiles,
                qPrintable(form.StatusBar->text()), curlFiles);
    // Exit status depends only on the counts, not the times: all three must equal the number of
    // messages.
    return records == count && oursFiles == count && curlFiles == count ? 0 : 1;
}
