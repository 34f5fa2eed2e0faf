// Measures loading, sorting and saving a list of 100,000 entries against a plain C++ floor in
// the same run: std::ifstream / a synced write of the same bytes and std::stable_sort of the
// same keys, each ratio as min / median / max over paired runs (at least 5); also the sort of
// 40,000 entries of one name. Then drives the real window over the same files and reports the
// longest time the event loop went without running (a 1 ms timer's longest gap) while a list
// opens and is saved, and the memory the window holds per entry.
//
//   listbench [entries] [runs]

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTimer>

#include "bench/benchsupport.h"
#include "manager/core/listfile.h"
#include "manager/core/settings.h"
#include "manager/mainform.h"
#include "platform/codepage.h"
#include "platform/datetimetext.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/sound.h"
#include "tests/support/window/testprogram.h"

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

// Reads the file once, untimed, so that every timed read finds it in the page cache.
void warm(const QString &path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
    }
}

long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// The floor: the same file read and written with plain streams and system calls, the keys
// sorted with std::stable_sort. It works as the list code does, so that both pay the same for
// memory: the file is read through one reused buffer of the list reader's size and each
// record is copied into a block of its own, and the records are written back in pieces of
// the same size. (One read into a buffer of the whole file's size costs seconds here for
// its fresh pages alone, and measured that, not the reading.)
struct Floor
{
    double read = 0, sort = 0, write = 0, writeSynced = 0;
};

constexpr std::size_t FloorChunkRecords = 256;

using FloorRecord = std::array<char, ListRecordSize>;

bool writeRecords(const std::string &out, const std::vector<std::unique_ptr<FloorRecord>> &records,
                  bool sync)
{
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    std::vector<char> buffer;
    buffer.reserve(ListRecordSize * FloorChunkRecords);
    const auto flush = [&] {
        std::size_t done = 0;
        while (done < buffer.size()) {
            const ssize_t w = ::write(fd, buffer.data() + done, buffer.size() - done);
            if (w <= 0)
                return false;
            done += std::size_t(w);
        }
        buffer.clear();
        return true;
    };
    bool ok = true;
    for (const auto &record : records) {
        buffer.insert(buffer.end(), record->begin(), record->end());
        if (buffer.size() >= ListRecordSize * FloorChunkRecords)
            ok = ok && flush();
    }
    ok = ok && flush();
    if (sync)
        ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

Floor measureFloor(const QString &path)
{
    Floor f;
    std::vector<std::unique_ptr<FloorRecord>> records;
    warm(path);
    f.read = timed([&] {
        std::ifstream in(path.toStdString(), std::ios::binary);
        std::vector<char> chunk(ListRecordSize * FloorChunkRecords);
        while (in.read(chunk.data(), std::streamsize(chunk.size())) || in.gcount() > 0) {
            const std::size_t whole = std::size_t(in.gcount()) / ListRecordSize;
            for (std::size_t k = 0; k < whole; ++k) {
                auto record = std::make_unique<FloorRecord>();
                std::memcpy(record->data(), chunk.data() + k * ListRecordSize, ListRecordSize);
                records.push_back(std::move(record));
            }
        }
    });
    std::vector<std::string> keys;
    keys.reserve(records.size());
    for (std::size_t k = 1; k < records.size(); ++k) {
        const char *r = records[k]->data();
        const std::size_t nameLength = std::min<std::size_t>(uchar(r[0]), 100);
        keys.emplace_back(r + 1, nameLength);
    }
    f.sort = timed([&] { std::stable_sort(keys.begin(), keys.end()); });
    const std::string out = path.toStdString() + ".floor";
    f.write = timed([&] { writeRecords(out, records, false); });
    std::remove(out.c_str());
    // The list writer syncs to disk before it replaces the file; so does this floor.
    f.writeSynced = timed([&] { writeRecords(out, records, true); });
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
    warm(path);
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

using Bench::GapMeter;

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

} // namespace

int main(int argc, char **argv)
{
    Bench::offscreenUnlessSet();
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::max(2, std::atoi(argv[1])) : 100000;
    const int runs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 5;

    TestProgram program;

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
        QDir(program.folder()).mkdir(name);
        const QString path = program.folder() + "/" + name + "/" + name + ".qpl";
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

    std::printf("List of %d entries (%lld bytes), %d paired runs\n", n,
                (long long)QFileInfo(shuffled).size(), runs);
    const auto spread = [](const std::vector<double> &v) {
        const Bench::Spread s = Bench::spread(v);
        char text[64];
        std::snprintf(text, sizeof text, "%.2f / %.2f / %.2f", s.min, s.median, s.max);
        return std::string(text);
    };
    for (const auto &[label, path] : {std::pair{"shuffled", shuffled}, std::pair{"sorted", sorted}}) {
        std::vector<double> load, sort, save;
        int descents = 0;
        for (int run = 0; run < runs; ++run) {
            // The order alternates, so that neither side always finds the other's freed memory.
            Floor f;
            Ours o;
            if (run % 2) {
                o = measureCore(path);
                f = measureFloor(path);
            } else {
                f = measureFloor(path);
                o = measureCore(path);
            }
            descents = o.descents;
            load.push_back(o.load / f.read);
            sort.push_back(o.sort / f.sort);
            save.push_back(o.save / f.writeSynced);
        }
        std::printf("%s list (%d descents), ours / floor as min / median / max:\n", label, descents);
        std::printf("  load (loadEntries)          %s\n", spread(load).c_str());
        std::printf("  sort (sortAddresses)        %s\n", spread(sort).c_str());
        std::printf("  save (saveList), synced     %s\n", spread(save).c_str());
    }
    std::printf("  target: save and sort at most 2 x the floor\n");

    // One name for every entry: the sort's worst case before equal keys were cheap.
    {
        const int equalCount = std::min(n, 40000);
        std::vector<double> ratios;
        for (int run = 0; run < runs; ++run) {
            RecordList entries;
            std::vector<std::string> keys;
            for (int i = 0; i < equalCount; ++i) {
                auto e = std::make_shared<TListRecord>();
                e->Name.setText("Same Name");
                e->Address.setText("a" + QByteArray::number(i) + "@example.org");
                entries.push_back(e);
                keys.emplace_back("Same Name");
            }
            SortGauge gauge;
            gauge.maximum = sortGaugeMaximum(entries.size());
            const double ours = timed([&] { sortAddresses(entries, gauge); });
            const double floor = timed([&] { std::stable_sort(keys.begin(), keys.end()); });
            ratios.push_back(ours / std::max(floor, 1e-3));
        }
        std::printf("sort of %d equal names, ours / floor: %s\n", equalCount, spread(ratios).c_str());
    }

    // The window over the same files.
    Settings::UserSettings s;
    s.listPaths = {CodePage::fromUnicode(shuffled), CodePage::fromUnicode(sorted)};
    s.sounds = false;
    Settings::writeSettings(program.folder() + "/Quillpost.ini", s);
    Dialogs::script().begin();
    Sound::startRecording();
    {
        TMainForm form;
        form.show();
        QCoreApplication::processEvents();
        std::printf("window, select the shuffled list (load, sort, fill, save), then Save List:\n");
        const QString pristine = shuffled + ".pristine";
        QFile::copy(shuffled, pristine);
        std::vector<double> open, save, openGap, saveGap;
        double perEntry = 0;
        // What the measurements above freed goes back first, so that only the list counts.
        malloc_trim(0);
        const long before = residentBytes();
        for (int run = 0; run < runs; ++run) {
            // Each run opens the shuffled file: the open saves it sorted.
            QFile::remove(shuffled);
            QFile::copy(pristine, shuffled);
            if (run > 0) {
                form.ListsLB->setCurrentRow(1);
                form.ListsLBClick();
            }
            const WindowRun r = measureWindow(form, 0);
            if (run == 0)
                perEntry = double(residentBytes() - before) / n;
            open.push_back(r.open);
            save.push_back(r.save);
            openGap.push_back(r.openGap);
            saveGap.push_back(r.saveGap);
        }
        std::printf("  open %s ms, longest gap %s ms\n", spread(open).c_str(), spread(openGap).c_str());
        std::printf("  save %s ms, longest gap %s ms\n", spread(save).c_str(), spread(saveGap).c_str());
        std::printf("  target: longest gap <= 50 ms\n");
        std::printf("  memory: %.0f bytes an entry (the resident size the open added; target <= 2560)\n",
                    perEntry);
        QFile::remove(pristine);
    }
    Sound::stopRecording();
    Dialogs::script().end();
    return 0;
}
