// Measures loading, sorting and saving a list of 100,000 entries against a plain C++ floor in
// the same run: std::ifstream / std::ofstream of the same bytes and std::stable_sort of the
// same keys. Also drives the real window over the same files and reports the longest time the
// event loop went without running (a 1 ms timer's longest gap).
//
//   listbench [entries]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "codepage.h"
#include "datetimetext.h"
#include "dialogs.h"
#include "listfile.h"
#include "mainform.h"
#include "paths.h"
#include "settings.h"
#include "sound.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

template <typename F>
double timed(F &&f)
{
    const auto start = Clock::now();
    f();
    return msSince(start);
}

QByteArray randomName(std::mt19937 &random)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QByteArray name;
    const int length = 5 + int(random() % 12);
    for (int i = 0; i < length; ++i)
        name.append(letters[random() % 52]);
    return name;
}

// The floor: the same file read and written with plain streams, the keys sorted with
// std::stable_sort.
struct Floor
{
    double read = 0, sort = 0, write = 0, writeSynced = 0;
};

Floor measureFloor(const QString &path)
{
    Floor f;
    std::vector<char> bytes;
    f.read = timed([&] {
        std::ifstream in(path.toStdString(), std::ios::binary);
        in.seekg(0, std::ios::end);
        bytes.resize(std::size_t(in.tellg()));
        in.seekg(0);
        in.read(bytes.data(), std::streamsize(bytes.size()));
    });
    const std::size_t n = bytes.size() / ListRecordSize - 1;
    std::vector<std::string> keys;
    keys.reserve(n);
    for (std::size_t k = 1; k <= n; ++k) {
        const char *r = bytes.data() + k * ListRecordSize;
        const std::size_t nameLength = std::min<std::size_t>(uchar(r[0]), 100);
        keys.emplace_back(r + 1, nameLength);
    }
    f.sort = timed([&] { std::stable_sort(keys.begin(), keys.end()); });
    const std::string out = path.toStdString() + ".floor";
    f.write = timed([&] {
        std::ofstream o(out, std::ios::binary | std::ios::trunc);
        o.write(bytes.data(), std::streamsize(bytes.size()));
    });
    std::remove(out.c_str());
    // The list writer syncs to disk before it replaces the file; so does this floor.
    f.writeSynced = timed([&] {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (w <= 0)
                break;
            done += std::size_t(w);
        }
        ::fsync(fd);
        ::close(fd);
    });
    std::remove(out.c_str());
    return f;
}

struct Ours
{
    double load = 0, sort = 0, save = 0;
    int descents = 0;
};

Ours measureCore(const QString &path)
{
    Ours o;
    RecordList entries;
    o.load = timed([&] { o.descents = loadEntries(path, entries).descents; });
    const TListRecord header = readHeaderRecord(path);
    SortGauge gauge;
    gauge.maximum = sortGaugeMaximum(entries.size());
    unsigned steps = 0;
    gauge.onStep = [&steps](const SortGauge &) { ++steps; };
    o.sort = timed([&] { sortAddresses(entries, gauge); });
    const QString out = path + ".saved";
    o.save = timed([&] { saveList(out, header, entries); });
    QFile::remove(out);
    return o;
}

// Longest gap between ticks of a 1 ms timer: how long the window went without events.
class GapMeter
{
public:
    GapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
        QCoreApplication::processEvents();
    }
    double stopMs()
    {
        QCoreApplication::processEvents();
        m_timer.stop();
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        return double(m_longest) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

struct WindowRun
{
    double open = 0;  // selecting the list: load, sort when out of order, save, fill
    double save = 0;  // Save List
    double openGap = 0, saveGap = 0;
};

WindowRun measureWindow(TMainForm &form, int row)
{
    WindowRun r;
    GapMeter gap;
    form.ListsLB->setCurrentRow(row);
    gap.start();
    r.open = timed([&] { form.ListsLBClick(); });
    r.openGap = gap.stopMs();
    gap.start();
    r.save = timed([&] { form.SaveMailList(); });
    r.saveGap = gap.stopMs();
    return r;
}

void printRow(const char *what, double ours, double floor)
{
    std::printf("  %-28s %9.1f ms   floor %8.1f ms   ratio %5.2f\n", what, ours, floor,
                floor > 0 ? ours / floor : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::max(2, std::atoi(argv[1])) : 100000;

    QTemporaryDir dir;
    ProgramFolder::setOverride(dir.path());
    DateTimeText::setNowTexts(QStringLiteral("12/14/2026"), QStringLiteral("10:00:00 AM"));

    // Two lists of the same names: one shuffled, one already sorted.
    std::mt19937 random(20261214);
    std::vector<QByteArray> names;
    names.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i)
        names.push_back(randomName(random));
    std::vector<QByteArray> sortedNames = names;
    std::stable_sort(sortedNames.begin(), sortedNames.end(), [](const QByteArray &a, const QByteArray &b) {
        return compareKeys(a, b) < 0;
    });

    const auto writeList = [&](const QString &name, const std::vector<QByteArray> &keys) {
        QDir(dir.path()).mkdir(name);
        const QString path = dir.path() + "/" + name + "/" + name + ".qpl";
        TListRecord header;
        header.Name.setText(name.toLatin1());
        header.FileName.setText(CodePage::fromUnicode(path));
        RecordList entries;
        entries.reserve(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            auto e = std::make_shared<TListRecord>();
            e->Name.setText(keys[i]);
            e->Address.setText(keys[i] + "@example.org");
            e->Stamp.setText("New");
            entries.push_back(e);
        }
        saveList(path, header, entries);
        return path;
    };
    const QString shuffled = writeList(QStringLiteral("Shuffled"), names);
    const QString sorted = writeList(QStringLiteral("Sorted"), sortedNames);

    std::printf("List of %d entries (%lld bytes)\n", n, (long long)QFileInfo(shuffled).size());
    for (const auto &[label, path] : {std::pair{"shuffled", shuffled}, std::pair{"sorted", sorted}}) {
        // Best of three runs each, after one that warms the page cache for both sides alike.
        measureFloor(path);
        Floor f = measureFloor(path);
        Ours o = measureCore(path);
        for (int run = 0; run < 2; ++run) {
            const Floor f2 = measureFloor(path);
            f.read = std::min(f.read, f2.read);
            f.sort = std::min(f.sort, f2.sort);
            f.write = std::min(f.write, f2.write);
            f.writeSynced = std::min(f.writeSynced, f2.writeSynced);
            const Ours o2 = measureCore(path);
            o.load = std::min(o.load, o2.load);
            o.sort = std::min(o.sort, o2.sort);
            o.save = std::min(o.save, o2.save);
        }
        std::printf("%s list (%d descents):\n", label, o.descents);
        printRow("load (loadEntries)", o.load, f.read);
        printRow("sort (sortAddresses)", o.sort, f.sort);
        printRow("save (saveList), synced", o.save, f.writeSynced);
        printRow("save against unsynced write", o.save, f.write);
        if (std::strcmp(label, "shuffled") == 0) {
            const bool within = o.load <= 3 * f.read && o.sort <= 3 * f.sort && o.save <= 3 * f.writeSynced;
            std::printf("  target (each within 3x the floor; save against the synced write): %s\n", within ? "met" : "NOT met");
        }
    }

    // The window over the same files.
    Settings::UserSettings s;
    s.listPaths = {CodePage::fromUnicode(shuffled), CodePage::fromUnicode(sorted)};
    s.sounds = false;
    Settings::writeSettings(dir.path() + "/Quillpost.ini", s);
    Dialogs::script().begin();
    Sound::startRecording();
    {
        TMainForm form;
        form.show();
        QCoreApplication::processEvents();
        std::printf("window (select the list, then Save List):\n");
        for (int row = 0; row < 2; ++row) {
            const QString name = form.ListsLB->item(row)->text();
            const WindowRun r = measureWindow(form, row);
            std::printf("  %-9s open %8.1f ms (longest gap %5.1f ms)   save %8.1f ms (longest gap %5.1f ms)\n",
                        qPrintable(name), r.open, r.openGap, r.save, r.saveGap);
        }
        std::printf("  target: longest gap <= 50 ms\n");
    }
    Sound::stopRecording();
    Dialogs::script().end();
    ProgramFolder::setOverride(QString());
    return 0;
}
