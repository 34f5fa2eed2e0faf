// Arbitrary bytes as a list file: record 0 read alone, the entries loaded, and what was
// loaded saved and loaded again. Length bytes past their slot are clamped; a file of whole
// records loads whole and saves back to the same records. The loaded records then go through
// both sorts, the folder and file name rules, and the adoption of the file into a program
// folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include "fuzz/fuzzfiles.h"
#include "manager/core/listfile.h"

namespace {

QTemporaryDir *scratch = nullptr;
QString programFolder;

// Every length byte within its slot.
void checkClamped(const TListRecord &r)
{
    const QByteArray bytes = r.toBytes();
    check(TListRecord::fromBytes(bytes.constData()).toBytes() == bytes);
    check(r.Name.text().size() <= 100 && r.Stamp.text().size() <= 7);
    check(r.FileName.text().size() <= 255 && r.Options.text().size() <= 10);
}

// The records of a list, each with its bytes, in an order of their own: equal for two lists
// that hold the same records, each as many times and as it was.
std::multiset<std::pair<ListRecordPtr, QByteArray>> recordsOf(const RecordList &list)
{
    std::multiset<std::pair<ListRecordPtr, QByteArray>> records;
    for (const ListRecordPtr &r : list)
        records.emplace(r, r->toBytes());
    return records;
}

// Sorted by key, the same records, a gauge that never runs past its end.
void checkAddressSort(const RecordList &entries)
{
    RecordList sorted = entries;
    SortGauge gauge;
    gauge.maximum = sortGaugeMaximum(sorted.size());
    gauge.onStep = [](const SortGauge &g) { check(g.position >= 1 && g.position <= g.maximum); };
    int pumps = 0;
    sortAddresses(sorted, gauge, [&] { ++pumps; });
    check(countDescents(sorted) == 0);
    check(recordsOf(sorted) == recordsOf(entries));
    check(gauge.position >= 1 && gauge.position <= gauge.maximum);
}

// In name order, the same records as they were: none lost, none twice, none changed.
void checkListSort(const TListRecord &header, const RecordList &entries)
{
    RecordList lists = entries;
    lists.push_back(std::make_shared<TListRecord>(header));
    const auto before = recordsOf(lists);
    std::size_t pumps = 0;
    sortListsByName(lists, [&] { ++pumps; });
    check(pumps == lists.size());
    for (std::size_t i = 1; i < lists.size(); ++i)
        check(compareKeys(lists[i - 1]->Name.text(), lists[i]->Name.text()) <= 0);
    check(recordsOf(lists) == before);
}

// The first candidate nobody holds, from the list name and the number of the attempt; the
// asker sees every candidate once.
void checkNameRule(const QByteArray &name, int takenCount, bool folder)
{
    int asked = 0;
    QByteArray last;
    const NameTaken taken = [&](const QByteArray &candidate) {
        last = candidate;
        return asked++ < takenCount;
    };
    const QByteArray picked = folder ? folderNameFor(name, taken) : fileNameFor(name, taken);
    check(asked == takenCount + 1 && picked == last);
    const qsizetype whole = folder ? 32 : 28;
    QByteArray stem = picked;
    if (!folder) {
        check(stem.endsWith(".qpl"));
        stem.chop(4);
    }
    if (takenCount == 0) {
        check(stem == name.left(whole));
    } else {
        const QByteArray number = QByteArray::number(takenCount);
        check(stem.endsWith(number));
        stem.chop(number.size());
        check(stem == name.left(whole - qMin<qsizetype>(number.size(), 3)));
    }
}

// Empty when it can be removed; made again at once.
bool programFolderEmpty()
{
    if (!QDir().rmdir(programFolder))
        return false;
    check(QDir().mkdir(programFolder));
    return true;
}

// A list folder, its "Sent Mail" and the file given, and nothing else.
bool removeListFolder(const QString &folder, const QString &file = QString())
{
    return (file.isEmpty() || QFile::remove(file)) && QDir().rmdir(folder + QStringLiteral("/Sent Mail"))
        && QDir().rmdir(folder);
}

// A folder name the rule lets through makes a folder that stays in the program folder, and its
// "Sent Mail"; any other makes nothing.
void checkFolderName(const QByteArray &name)
{
    const QString path = listFolderPath(programFolder, name);
    if (!isValidWindowsName(name)) {
        check(!createListFolder(path, name));
        check(programFolderEmpty());
        return;
    }
    check(createListFolder(path, name));
    check(QFileInfo(path).absolutePath() == programFolder);
    check(removeListFolder(path));
    check(programFolderEmpty());
}

// The chosen file stays as it was; the copy lies in a new folder of the program folder under
// the file-name rule and is what the header names. A failure leaves the program folder empty.
void checkAdoption(const TListRecord &header, const QString &chosen, QByteArrayView input)
{
    TListRecord adopted = header;
    bool ok = true;
    try {
        adoptListFile(adopted, chosen, programFolder);
    } catch (const ListFileError &) {
        ok = false;
    }
    check(readFile(chosen) == input);
    if (!ok) {
        check(adopted.toBytes() == header.toBytes());
        check(programFolderEmpty());
        return;
    }
    const QString copy = pathOf(adopted);
    const QString folder = QFileInfo(copy).absolutePath();
    check(QFileInfo(folder).absolutePath() == programFolder);
    check(readFile(copy) == input);
    check(storablePath(copy) == adopted.FileName.text());
    check(removeListFolder(folder, copy));
    check(programFolderEmpty());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static char name[] = "listfile_fuzz";
    scratch = startFileHarness(name);
    programFolder = scratch->filePath(QStringLiteral("programs"));
    check(QDir().mkpath(programFolder));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = scratch->filePath(QStringLiteral("in.qpl"));
    const QString again = scratch->filePath(QStringLiteral("again.qpl"));
    writeFile(path, input);

    const qsizetype records = input.size() / qsizetype(ListRecordSize);
    const bool whole = records >= 1 && input.size() % qsizetype(ListRecordSize) == 0;

    bool headerRead = false;
    TListRecord header;
    try {
        header = readHeaderRecord(path);
        headerRead = true;
        checkClamped(header);
        storedPassword(header);
        entryKey(header);
    } catch (const ListFileError &) {
    }
    check(headerRead == (records >= 1));

    RecordList entries;
    const LoadResult loaded = loadEntries(path, entries);
    check(loaded.ok == whole);
    check(qsizetype(entries.size()) == qMax<qsizetype>(0, records - 1));
    check(loaded.descents == countDescents(entries));
    for (const ListRecordPtr &e : entries) {
        checkClamped(*e);
        addressLine(*e);
    }
    if (!headerRead)
        return 0;

    // Saved as loaded, the file is the clamped records; loading that gives them back.
    saveList(again, header, entries);
    QByteArray expected = header.toBytes();
    for (const ListRecordPtr &e : entries)
        expected += e->toBytes();
    check(readFile(again) == expected);
    if (whole) {
        // Clamping changes only length bytes that were out of range.
        RecordList back;
        const LoadResult reloaded = loadEntries(again, back);
        check(reloaded.ok && reloaded.descents == loaded.descents && back.size() == entries.size());
        for (std::size_t i = 0; i < back.size(); ++i)
            check(back[i]->toBytes() == entries[i]->toBytes());
    }

    checkAddressSort(entries);
    checkListSort(header, entries);
    // Drawn from the whole input, so that no field of the records steers them.
    const std::size_t draw = qHash(input, 0);
    const int takenCount = int(draw % 12);
    // Folders on the disk cost more than everything else here: one input in eight makes them.
    const bool onDisk = (draw >> 8) % 8 == 0;
    for (const TListRecord *r : {&header, entries.empty() ? &header : entries.front().get()}) {
        checkNameRule(r->Name.text(), takenCount, true);
        checkNameRule(r->Name.text(), takenCount, false);
        if (onDisk)
            checkFolderName(folderNameFor(r->Name.text(), [](const QByteArray &) { return false; }));
    }
    if (onDisk)
        checkAdoption(header, path, input);
    return 0;
}
