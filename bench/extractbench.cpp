// Measures Extract E-Mail Addresses over a mailbox-like text of about 50 MB (200,000 lines,
// 100,000 of them holding an address, half of those repeats, some differing only in case)
// into a list of 50,000 entries that ends with 100,000, beside a plain C++ floor in the same run: the file read with
// std::ifstream, lines cut with memchr, the same scan, an std::unordered_set of folded
// addresses. Reports the longest time the window went without processing events.
//
//   extractbench [runs]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTimer>

#include "bench/benchlists.h"
#include "bench/benchsupport.h"
#include "manager/core/extraction.h"
#include "manager/core/listfile.h"
#include "manager/mainform.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "tests/support/window/testprogram.h"

namespace {

using Bench::timedMs;

using Bench::median;

// Builds 200,000 CRLF-ended lines: even lines carry a From header with an address, odd lines a
// Received header with filler.
QByteArray mailboxText()
{
    QByteArray text;
    // 52 MiB is reserved ahead, above the roughly 49 MB built, so the appends never reallocate.
    text.reserve(52 << 20);
    const QByteArray filler(200, 'x');
    for (int i = 0; i < 200000; ++i) {
        if (i % 2 == 1) {
            text += "Received: by relay.example.net with " + filler.left(215) + "\r\n";
            continue;
        }
        // Even line i gives index i/2 from 0 to 99,999, and n wraps at 50,000; for example i =
        // 100010 gives index 50005 and n = 5, the second sighting of User5.
        const int n = (i / 2) % 50000; // every address twice
        QByteArray address = "User" + QByteArray::number(n) + "@Host" + QByteArray::number(n % 97)
                             + ".example.org";
        // Only second sightings with n divisible by 5 are lowercased, giving 10,000 repeats that
        // differ from their first sighting only in case.
        if ((i / 2) >= 50000 && n % 5 == 0)
            address = address.toLower(); // a repeat that differs only in case
        text += "From: \"Someone " + QByteArray::number(n) + "\" <" + address + "> " + filler.left(200)
                + "\r\n";
    }
    return text;
}

// The floor: read, cut lines, scan around the first "@", a set of folded addresses that
// starts with the list's own.
std::size_t floorRun(const std::string &path, const std::vector<std::string> &listed)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The set starts with the list's addresses, upper-cased by the caller, so its final size is
    // 50,000 listed plus 50,000 distinct found, the 100,000 that main checks.
    std::unordered_set<std::string> seen(listed.begin(), listed.end());
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    while (p < end) {
        const char *nl = static_cast<const char *>(memchr(p, '\n', std::size_t(end - p)));
        const char *lineEnd = nl ? nl : end;
        // A trailing CR is left out of the scanned range.
        const char *e = lineEnd > p && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
        // Only the first "@" of a line is considered.
        const char *at = static_cast<const char *>(memchr(p, '@', std::size_t(e - p)));
        if (at) {
            const char *l = at;
            // The edges are found with the same stop tests as Extraction, so the floor cuts the
            // same addresses.
            while (l > p && !Extraction::endsLeftScan(uchar(l[-1])))
                --l;
            const char *r = at + 1;
            while (r < e && !Extraction::endsRightScan(uchar(*r)))
                ++r;
            // Kept only when both sides of the "@" are nonempty and the address neither starts nor
            // ends with a dot.
            if (r > at + 1 && l < at && *l != '.' && r[-1] != '.') {
                // Addresses are capped at 100 bytes.
                std::string a(l, std::size_t(std::min<std::ptrdiff_t>(r - l, 100)));
                // An ASCII upper-case fold, matching the toUpper used on the list's addresses.
                for (char &c : a)
                    if (c >= 'a' && c <= 'z')
                        c = char(c - 32);
                seen.insert(std::move(a));
            }
        }
        p = lineEnd + 1;
    }
    return seen.size();
}

} // namespace

int main(int argc, char **argv)
{
    Bench::offscreenUnlessSet();
    QApplication app(argc, argv);
    // Runs come from the first argument, at least 1, default 3; a non-number gives atoi's 0 and so
    // 1 run.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    TestProgram program;
    const QString mbox = program.path(QStringLiteral("mbox.txt"));
    {
        // Written in an inner block so the QFile is closed and flushed before the file is sized
        // and read.
        QFile f(mbox);
        f.open(QIODevice::WriteOnly);
        f.write(mailboxText());
    }
    std::printf("Extract: %lld bytes, 200000 lines, 100000 with an address\n",
                static_cast<long long>(QFile(mbox).size()));

    std::vector<double> ratios, wholeRatios, gaps;
    for (int run = 0; run < runs; ++run) {
        // A fresh empty list each run.
        const QString folder = program.path(QStringLiteral("L%1").arg(run));
        QDir().mkpath(folder + QStringLiteral("/Sent Mail"));
        const QString listPath = folder + QStringLiteral("/List.qpl");
        TListRecord header;
        header.Name.setText("List");
        RecordList members;
        std::vector<std::string> listed;
        // The members' addresses are all on list.example.com, so none of the mailbox's addresses
        // is already listed.
        for (int i = 0; i < 50000; ++i) {
            auto e = std::make_shared<TListRecord>();
            e->Name.setText("Member " + QByteArray::number(i));
            e->Address.setText("member" + QByteArray::number(i) + "@list.example.com");
            listed.push_back(e->Address.text().toUpper().toStdString());
            members.push_back(std::move(e));
        }
        Bench::writeOneListProgram(program.folder(), listPath, header, members);

        Bench::OneListWindow window;
        TMainForm &form = window.form;

        std::size_t floorCount = 0;
        const double floor = timedMs([&] { floorCount = floorRun(mbox.toStdString(), listed); });

        // The scan alone: our reader, scan and folded set, as the command runs them.
        std::size_t scanCount = 0;
        const double scan = timedMs([&] {
            QFile f(mbox);
            f.open(QIODevice::ReadOnly);
            // Seeded like the floor's set, so only addresses new to the list become entries.
            std::unordered_set<QByteArray> known;
            for (const ListRecordPtr &m : members)
                known.insert(m->Address.text().toUpper());
            RecordList entries;
            Extraction::scanAddresses(f, [&](const QByteArray &a) {
                if (known.insert(a.toUpper()).second) {
                    auto e = std::make_shared<TListRecord>();
                    e->Address.setText(a);
                    entries.push_back(std::move(e));
                }
                return true;
            });
            // Counts only new entries, so 50,000 is expected, unlike the floor's total.
            scanCount = entries.size();
        });

        // The scripted file dialog answers with the mailbox path, so the command runs without a
        // person.
        Dialogs::script().pushFile(mbox);
        Bench::GapMeter gap;
        gap.start();
        // The gap meter runs around the whole command: scan, sort, list box and save.
        const double whole = timedMs([&] { form.ImportMailList1->trigger(); });
        const double longest = gap.stopMs();
        // Both the window's Addresses and the floor must hold 100,000 (50,000 listed plus 50,000
        // found), and the scan alone must add exactly 50,000.
        const bool ok = form.Addresses.size() == floorCount && scanCount == 50000
                        && floorCount == 100000;
        std::printf("  run %d: floor %7.1f ms   scan %7.1f ms (ratio %4.2f)   whole command %8.1f ms"
                    " (ratio %5.2f, with sort, list box and a %lld MB list save)   longest gap %5.1f ms  %s\n",
                    run + 1, floor, scan, scan / floor, whole, whole / floor,
                    static_cast<long long>(QFile(listPath).size() >> 20), longest,
                    ok ? "" : "COUNTS DIFFER");
        // Where the longest gaps of the command come from: its closing steps on their own.
        gap.start();
        // Sort and save are run again on their own to show how much of the command's time and
        // longest gap each takes.
        const double sortMs = timedMs([&] { form.SortMailList(); });
        const double sortGap = gap.stopMs();
        gap.start();
        const double saveMs = timedMs([&] { form.SaveMailList(); });
        const double saveGap = gap.stopMs();
        std::printf("         of it: SortMailList %7.1f ms (longest gap %5.1f ms)   SaveMailList %7.1f ms"
                    " (longest gap %5.1f ms)\n", sortMs, sortGap, saveMs, saveGap);
        ratios.push_back(scan / floor);
        wholeRatios.push_back(whole / floor);
        gaps.push_back(longest);
        form.NewsletterSaved = true;
    }
    // Each spread is over the runs, one figure per run.
    const Bench::Spread ratiosSpread = Bench::spread(ratios);
    const Bench::Spread wholeRatiosSpread = Bench::spread(wholeRatios);
    const Bench::Spread gapsSpread = Bench::spread(gaps);
    std::printf("scan / floor:   min %.2f  median %.2f  max %.2f   (target <= 3)\n",
                ratiosSpread.min, ratiosSpread.median, ratiosSpread.max);
    std::printf("whole / floor:  min %.2f  median %.2f  max %.2f\n",
                wholeRatiosSpread.min, wholeRatiosSpread.median, wholeRatiosSpread.max);
    std::printf("longest gap:    min %.1f  median %.1f  max %.1f ms   (target <= 50)\n",
                gapsSpread.min, gapsSpread.median, gapsSpread.max);
    return 0;
}
