// Arbitrary bytes as a list file: record 0 read alone, the entries loaded, and what was
// loaded saved and loaded again. Length bytes past their slot are clamped; a file of whole
// records loads whole and saves back to the same records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "fuzzfiles.h"
#include "listfile.h"

namespace {

QTemporaryDir *scratch = nullptr;

QByteArray readFile(const QString &path)
{
    QFile f(path);
    check(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Every length byte within its slot.
void checkClamped(const TListRecord &r)
{
    const QByteArray bytes = r.toBytes();
    check(TListRecord::fromBytes(bytes.constData()).toBytes() == bytes);
    check(r.Name.text().size() <= 100 && r.Stamp.text().size() <= 7);
    check(r.FileName.text().size() <= 255 && r.Options.text().size() <= 10);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static char name[] = "listfile_fuzz";
    scratch = startFileHarness(name);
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
    return 0;
}
