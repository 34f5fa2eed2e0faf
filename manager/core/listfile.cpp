/*
 * Reads, writes, sorts and names mailing-list files made of fixed 2008-byte records, each a row of
 * length-prefixed slots. Records go to and from disk as raw bytes through toBytes, fromBytes and
 * the chunked loops of loadEntries and saveList, so the slot offsets asserted below are the file
 * format. Entries are ordered by entryKey through compareKeys, and loadEntries counts the descents
 * that countDescents also counts. sortAddresses sorts the shared pointers by a copied, folded key
 * and reports progress through a SortGauge, while the name rules and takenIn choose free folder
 * and file names for adoptListFile.
 */
#include "manager/core/listfile.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "manager/core/passwordshift.h"
#include "platform/codepage.h"
#include "platform/filebytes.h"
#include "platform/filenames.h"

// The slots sit where every list file ever written expects them.
static_assert(offsetof(TListRecord, Name) == 0);
// Each slot is one length byte plus its capacity, so Name takes 1 + 100 bytes and Address starts
// at 101.
static_assert(offsetof(TListRecord, Address) == 101);
static_assert(offsetof(TListRecord, ToAddress) == 202);
static_assert(offsetof(TListRecord, PopServer) == 303);
static_assert(offsetof(TListRecord, PopUser) == 379);
static_assert(offsetof(TListRecord, PopPassword) == 410);
static_assert(offsetof(TListRecord, SmtpServer) == 431);
static_assert(offsetof(TListRecord, HeaderFile) == 507);
static_assert(offsetof(TListRecord, FooterFile) == 763);
static_assert(offsetof(TListRecord, SigFile) == 1019);
static_assert(offsetof(TListRecord, Options) == 1275);
static_assert(offsetof(TListRecord, ToKey) == 1286);
static_assert(offsetof(TListRecord, SubjectKey) == 1387);
static_assert(offsetof(TListRecord, Stamp) == 1488);
static_assert(offsetof(TListRecord, Comments) == 1496);
static_assert(offsetof(TListRecord, FileName) == 1752);

template <std::size_t Capacity>
QByteArray ShortString<Capacity>::text() const
{
    // A length byte above the capacity reads as the full slot: a ShortString<20> whose length byte
    // says 30 gives 20 bytes.
    return QByteArray(chars, std::min<std::size_t>(length, Capacity));
}

template <std::size_t Capacity>
void ShortString<Capacity>::setText(QByteArrayView text)
{
    const std::size_t n = std::min<std::size_t>(std::size_t(text.size()), Capacity);
    if (n > 0) // an empty view may hold no data pointer at all
        std::memcpy(chars, text.data(), n);
    // The bytes after the text are zeroed so that toBytes and saveList, which copy whole slots,
    // write no stale text.
    std::memset(chars + n, 0, Capacity - n);
    // n is at most 255, the largest capacity, so it fits the length byte.
    length = static_cast<unsigned char>(n);
}

// Explicit instantiations for the slot capacities TListRecord uses, since text and setText are
// defined only in this file.
template struct ShortString<7>;
template struct ShortString<10>;
template struct ShortString<20>;
template struct ShortString<30>;
template struct ShortString<75>;
template struct ShortString<100>;
template struct ShortString<255>;

namespace {

template <std::size_t Capacity>
void clampLength(ShortString<Capacity> &slot)
{
    // Keeps the length member itself in range after a raw copy, so code that reads length directly
    // sees no more than the slot holds.
    if (slot.length > Capacity)
        slot.length = static_cast<unsigned char>(Capacity);
}

constexpr qint64 kRecordSize = qint64(ListRecordSize);
// Records per read or write call: large enough to stream, small enough to stay responsive.
constexpr qint64 kChunkRecords = 256;

} // namespace

QByteArray TListRecord::toBytes() const
{
    // The record's own bytes are the file bytes; this relies on the size and alignment asserted in
    // the header.
    return QByteArray(reinterpret_cast<const char *>(this), kRecordSize);
}

TListRecord TListRecord::fromBytes(const char *data)
{
    TListRecord r;
    // The 2008 bytes land slot by slot in declaration order, length bytes included.
    std::memcpy(static_cast<void *>(&r), data, ListRecordSize);
    clampLength(r.Name);
    clampLength(r.Address);
    clampLength(r.ToAddress);
    clampLength(r.PopServer);
    clampLength(r.PopUser);
    clampLength(r.PopPassword);
    clampLength(r.SmtpServer);
    clampLength(r.HeaderFile);
    clampLength(r.FooterFile);
    clampLength(r.SigFile);
    clampLength(r.Options);
    clampLength(r.ToKey);
    clampLength(r.SubjectKey);
    clampLength(r.Stamp);
    clampLength(r.Comments);
    clampLength(r.FileName);
    return r;
}

QByteArray optionDigits(const std::array<bool, 8> &on)
{
    // on[0] and on[2] set and the rest clear give "13".
    QByteArray digits;
    for (int i = 0; i < 8; ++i)
        if (on[std::size_t(i)])
            digits.append(char('1' + i));
    return digits;
}

bool hasOption(const TListRecord &header, char digit)
{
    // The digit may stand anywhere in the Options text.
    return header.Options.text().contains(digit);
}

void setStoredPassword(TListRecord &header, QByteArrayView plain)
{
    // The plain text is cut to the slot's 20 bytes before the shift.
    header.PopPassword.setText(lowerPassword(plain.first(
        std::min<qsizetype>(plain.size(), qsizetype(header.PopPassword.capacity)))));
}

QByteArray storedPassword(const TListRecord &header)
{
    return raisePassword(header.PopPassword.text());
}

QByteArray entryKey(const TListRecord &entry)
{
    return entry.Name.isEmpty() ? entry.Address.text() : entry.Name.text();
}

int compareKeys(QByteArrayView a, QByteArrayView b)
{
    return CodePage::compareAZ(a, b);
}

void sortListsByName(RecordList &headers, const Pump &pump)
{
    // After pass i, slot i holds the smallest remaining name, so n names take n*(n-1)/2
    // comparisons.
    for (std::size_t i = 0; i < headers.size(); ++i) {
        for (std::size_t j = i + 1; j < headers.size(); ++j)
            if (compareKeys(headers[i]->Name.text(), headers[j]->Name.text()) > 0)
                std::swap(headers[i], headers[j]);
        // One pump per outer pass.
        if (pump)
            pump();
    }
}

int countDescents(const RecordList &entries)
{
    int descents = 0;
    // It starts empty, and an empty key sorts first, so the first entry never counts; keys B, A, C
    // give one descent.
    QByteArray previous;
    for (const ListRecordPtr &entry : entries) {
        const QByteArray key = entryKey(*entry);
        if (compareKeys(key, previous) < 0)
            ++descents;
        previous = key;
    }
    return descents;
}

QByteArray addressLine(const TListRecord &entry)
{
    return entry.Name.text() + "  <" + entry.Address.text() + ">";
}

// --- Address sort ---

void SortGauge::advance()
{
    advanceBy(1);
}

void SortGauge::advanceBy(std::int64_t steps)
{
    // Tests the room left instead of adding first, so position + steps cannot overflow: maximum
    // 100, position 95 and 10 steps give 100.
    position = maximum - position > steps ? position + steps : maximum;
    if (onStep)
        onStep(*this);
}

std::int64_t sortGaugeMaximum(std::size_t entries)
{
    const std::int64_t n = std::int64_t(entries);
    // Three entries give 9; an empty list gives 1, so the maximum is never zero.
    return n > 0 ? n * n : 1;
}

namespace {

struct SortItem
{
    std::string key; // upper-cased a-z; std::string compares unsigned, a prefix first
    ListRecordPtr record;
};

void swapItems(std::vector<SortItem> &items, std::size_t a, std::size_t b)
{
    if (a != b)
        std::swap(items[a], items[b]);
}

// The key of an entry, a-z folded, made straight from its slot.
std::string sortKey(const TListRecord &entry)
{
    const bool byName = !entry.Name.isEmpty();
    const char *chars = byName ? entry.Name.chars : entry.Address.chars;
    // Same clamp as fromBytes, so a key never reads past its slot.
    const std::size_t length = std::min<std::size_t>(byName ? entry.Name.length : entry.Address.length,
                                                      byName ? entry.Name.capacity : entry.Address.capacity);
    std::string key(chars, length);
    for (char &c : key)
        c = CodePage::upperAZ(c);
    return key;
}

// The median of the first, middle and last keys becomes the pivot at lo, so that a sorted
// list does not degrade to n * n comparisons.
void takeMedianPivot(std::vector<SortItem> &items, std::size_t lo, std::size_t hi)
{
    // With at most two items there is no distinct middle to choose.
    if (hi - lo < 2)
        return;
    const std::size_t mid = lo + (hi - lo) / 2;
    const std::string &a = items[lo].key;
    const std::string &b = items[mid].key;
    const std::string &c = items[hi].key;
    std::size_t median;
    // Keys M, A, Z at lo, mid and hi: a < b fails, a < c holds, so lo already holds the median.
    if (a < b)
        median = b < c ? mid : (a < c ? hi : lo);
    else
        median = a < c ? lo : (b < c ? hi : mid);
    swapItems(items, lo, median);
}

// The gauge moves in blocks: a call per scan step would cost more than the step.
constexpr std::int64_t kGaugeBlock = 4096;

class GaugeSteps
{
public:
    explicit GaugeSteps(SortGauge &gauge) : m_gauge(gauge) {}
    ~GaugeSteps() { flush(); }
    void step()
    {
        // Every 4096th step passes the block to the gauge at once.
        if (++m_pending == kGaugeBlock)
            flush();
    }
    void flush()
    {
        if (m_pending > 0)
            m_gauge.advanceBy(m_pending);
        m_pending = 0;
    }

private:
    SortGauge &m_gauge;
    std::int64_t m_pending = 0;
};

struct Partition
{
    std::size_t equalFrom; // lo..equalFrom-1 are smaller than the pivot
    std::size_t p;         // the pivot; equalFrom..p-1 equal it, p+1..hi are greater
};

// Pivot at lo; afterwards lo..p-1 are not greater than the pivot, p+1..hi greater. Keys equal
// to the pivot are then gathered next to it, so that they take no further part: many equal
// keys cost no more than distinct ones.
Partition partitionItems(std::vector<SortItem> &items, std::size_t lo, std::size_t hi,
                         GaugeSteps &steps)
{
    // The left scan always passes lo before any exchange, so lo stays put until the end.
    const std::string &pivot = items[lo].key;
    // i rises over keys not greater than the pivot, j falls over greater ones, and each pair found
    // out of place is exchanged.
    std::size_t i = lo;
    std::size_t j = hi;
    std::size_t equal = 0;
    for (;;) {
        // The left scan stops at hi at the latest, so i never leaves the range.
        while (i < hi) {
            const int c = items[i].key.compare(pivot);
            if (c > 0)
                break;
            // Counts keys equal to the pivot, the pivot itself included, to decide whether
            // gathering is worth a pass.
            equal += c == 0;
            steps.step();
            ++i;
        }
        // j > lo keeps j in the range; items[lo] equals the pivot, so j stops there at the latest.
        while (items[j].key > pivot && j > lo) {
            steps.step();
            --j;
        }
        if (j > i)
            swapItems(items, i, j);
        else
            break;
    }
    // j is the last place holding a key not greater than the pivot, so the pivot goes there.
    swapItems(items, lo, j);
    Partition out{j, j};
    // The left scan counted the pivot itself once; the others lie in lo..j-1.
    if (equal > 1) {
        // Walks down from j-1 and moves each equal key to just below the pivot: B, A, B, C, B with
        // pivot B ends as A, B, B, B, C with equalFrom 1 and p 3.
        for (std::size_t k = j; k-- > lo;) {
            if (items[k].key == items[j].key)
                swapItems(items, k, --out.equalFrom);
        }
    }
    return out;
}

} // namespace

void sortAddresses(RecordList &entries, SortGauge &gauge, const Pump &pump)
{
    if (entries.size() < 2)
        return;
    // Pumps on items 4095, 8191, and so on, while keys are taken and records written back.
    const auto now = [&pump](std::size_t k) {
        if (pump && (k & 4095) == 4095)
            pump();
    };
    std::vector<SortItem> items;
    items.reserve(entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) {
        // Copies, not moves: the list stays whole while events run.
        const ListRecordPtr &entry = entries[k];
        items.push_back({sortKey(*entry), entry});
        now(k);
    }

    // Smaller range on top: the stack holds at most log2(n) ranges.
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    // Safe because at least two entries remain after the early return.
    ranges.emplace_back(0, items.size() - 1);
    GaugeSteps steps(gauge);
    while (!ranges.empty()) {
        const auto [lo, hi] = ranges.back();
        ranges.pop_back();
        // Ranges of one item, and the empty left range coded as lo..lo, need no work.
        if (hi <= lo)
            continue;
        // Pending steps reach the gauge before the full check, so the restart to 1 sees the true
        // position.
        steps.flush();
        if (gauge.position == gauge.maximum)
            gauge.position = 1;
        takeMedianPivot(items, lo, hi);
        const Partition part = partitionItems(items, lo, hi, steps);
        // When no key is smaller than the pivot, equalFrom - 1 would wrap below zero, so lo..lo
        // stands for the empty range.
        const std::pair<std::size_t, std::size_t> left{lo, part.equalFrom > lo ? part.equalFrom - 1 : lo};
        const std::pair<std::size_t, std::size_t> right{part.p + 1, hi};
        // The larger range goes on first, so the smaller one is sorted next.
        if (left.second - left.first > right.second - right.first) {
            ranges.push_back(left);
            ranges.push_back(right);
        } else {
            ranges.push_back(right);
            ranges.push_back(left);
        }
    }
    steps.flush();

    for (std::size_t k = 0; k < items.size(); ++k) {
        // Only the pointers are written back in key order; the size of entries does not change.
        entries[k] = std::move(items[k].record);
        now(k);
    }
}

// --- Names ---

bool isValidWindowsName(QByteArrayView name)
{
    // The bytes are decoded through the code page before the Windows name test.
    return FileNames::isValidWindowsName(CodePage::toUnicode(name));
}

namespace {

QByteArray pickName(QByteArrayView listName, qsizetype whole, QByteArrayView suffix,
                    const NameTaken &taken)
{
    // First candidate: up to whole bytes of the name plus the suffix.
    QByteArray candidate = listName.first(std::min(listName.size(), whole)).toByteArray();
    candidate.append(suffix);
    if (!taken(candidate))
        return candidate;
    for (std::int64_t n = 1;; ++n) {
        const QByteArray number = QByteArray::number(n);
        // 31 characters + 1..9, 30 + 10..99, 29 + 100 onwards.
        const qsizetype keep = whole - std::min<qsizetype>(number.size(), 3);
        candidate = listName.first(std::min(listName.size(), keep)).toByteArray() + number;
        candidate.append(suffix);
        if (!taken(candidate))
            return candidate;
    }
}

} // namespace

QByteArray folderNameFor(QByteArrayView listName, const NameTaken &taken)
{
    return pickName(listName, 32, "", taken);
}

QByteArray fileNameFor(QByteArrayView listName, const NameTaken &taken)
{
    return pickName(listName, 28, ".qpl", taken);
}

NameTaken takenIn(const QString &folder)
{
    // One shared set, so copies of the returned test all use the single reading of the folder made
    // here.
    auto names = std::make_shared<std::set<QByteArray>>();
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        names->insert(CodePage::upperAZ(CodePage::fromUnicode(entry)));
    return [names](const QByteArray &candidate) {
        return names->count(CodePage::upperAZ(candidate)) > 0;
    };
}

QString listFolderPath(const QString &programFolder, QByteArrayView folderName)
{
    return programFolder + QLatin1Char('/') + CodePage::toUnicode(folderName);
}

QString listFilePath(const QString &folder, QByteArrayView fileName)
{
    return folder + QLatin1Char('/') + CodePage::toUnicode(fileName);
}

bool createListFolder(const QString &folderPath, QByteArrayView folderName)
{
    // A name Windows cannot hold makes no folder at all.
    if (!isValidWindowsName(folderName))
        return false;
    // mkdir results are ignored; the isDir checks decide, so folders that already stand count as
    // made.
    QDir().mkdir(folderPath);
    QDir().mkdir(folderPath + QStringLiteral("/Sent Mail"));
    return QFileInfo(folderPath).isDir() && QFileInfo(folderPath + QStringLiteral("/Sent Mail")).isDir();
}

QByteArray storablePath(const QString &path)
{
    const QByteArray bytes = CodePage::fromUnicode(path);
    // The round trip rejects characters the code page lacks; more than 255 bytes is too long for
    // the slot.
    if (bytes.size() > qsizetype(ShortString<255>::capacity) || CodePage::toUnicode(bytes) != path)
        return {};
    return bytes;
}

QString pathOf(const TListRecord &header)
{
    return CodePage::toUnicode(header.FileName.text());
}

void placeListAt(TListRecord &header, const QString &path)
{
    const QByteArray stored = storablePath(path);
    if (stored.isEmpty())
        throw ListFileError(
            QStringLiteral("The path %1 is too long for a mail list.").arg(path).toStdString());
    header.FileName.setText(stored);
}

// --- Files ---

TListRecord readHeaderRecord(const QString &path)
{
    QFile file;
    if (openRegularFile(file, path))
        throw ListFileError(QStringLiteral("Cannot open the list file %1.").arg(path).toStdString());
    char data[ListRecordSize];
    // A file shorter than one record is an error here.
    if (file.read(data, kRecordSize) != kRecordSize)
        throw ListFileError(QStringLiteral("Cannot read the list file %1.").arg(path).toStdString());
    return TListRecord::fromBytes(data);
}

LoadResult loadEntries(const QString &path, RecordList &entries,
                       const std::function<void(const TListRecord &)> &onEntry)
{
    LoadResult result;
    QFile file(path);
    // Only read: a list that cannot be written opens all the same, and its save says why.
    if (!file.open(QIODevice::ReadOnly))
        return result;
    QByteArray header(kRecordSize, Qt::Uninitialized);
    if (file.read(header.data(), kRecordSize) != kRecordSize)
        return result;

    QByteArray previous;
    // No bigger than the file needs: most lists are a few records, and a block this size
    // costs more to get than to fill.
    const qint64 after = file.size() - kRecordSize;
    // After the header plus three entries, after is 6024 and the chunk holds 4 records; large
    // lists are capped at 256 records.
    const qint64 chunkRecords = after >= 0 ? qMin(kChunkRecords, after / kRecordSize + 1) : kChunkRecords;
    QByteArray chunk(kRecordSize * chunkRecords, Qt::Uninitialized);
    qint64 held = 0; // bytes of an unfinished record carried into the next read
    for (;;) {
        // New bytes go after the carried remainder of an unfinished record.
        const qint64 got = file.read(chunk.data() + held, chunk.size() - held);
        if (got < 0)
            return result;
        if (got == 0)
            break;
        held += got;
        const qint64 whole = held / kRecordSize;
        for (qint64 k = 0; k < whole; ++k) {
            auto entry = std::make_shared<TListRecord>(
                TListRecord::fromBytes(chunk.constData() + k * kRecordSize));
            const QByteArray key = entryKey(*entry);
            // Descents are counted as countDescents counts them, while reading.
            if (compareKeys(key, previous) < 0)
                ++result.descents;
            previous = key;
            entries.push_back(entry);
            if (onEntry)
                onEntry(*entry);
        }
        const qint64 rest = held - whole * kRecordSize;
        // 5000 bytes read give two records and 984 bytes carried to the front.
        if (rest > 0 && whole > 0)
            std::memmove(chunk.data(), chunk.constData() + whole * kRecordSize, std::size_t(rest));
        held = rest;
    }
    // The entries read before the short piece stay appended, with their descents counted.
    if (held != 0)
        return result; // a trailing piece shorter than a record
    result.ok = true;
    return result;
}

void saveList(const QString &path, const TListRecord &header, const RecordList &entries,
              const Pump &pump)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        const QFileInfo existing(path);
        // An existing file that cannot be written gets the write message; otherwise the file could
        // not be created.
        if (existing.exists() && !existing.isWritable())
            throw ListFileError(
                QStringLiteral("Cannot write the list file %1.").arg(path).toStdString());
        throw ListFileError(QStringLiteral("Cannot create the list file %1.").arg(path).toStdString());
    }
    // The header holds the POP password.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    QByteArray buffer;
    // Room for the header and up to 256 records, less for shorter lists.
    buffer.reserve(kRecordSize * qMin(kChunkRecords, qint64(entries.size()) + 1));
    buffer.append(reinterpret_cast<const char *>(&header), kRecordSize);
    for (const ListRecordPtr &entry : entries) {
        buffer.append(reinterpret_cast<const char *>(entry.get()), kRecordSize);
        // The buffer is written out at 256 records, so memory stays bounded for any list size.
        if (buffer.size() >= kRecordSize * kChunkRecords) {
            file.write(buffer);
            buffer.clear();
        }
        if (pump)
            pump();
    }
    file.write(buffer);
    // QSaveFile's commit fails when a write failed, and the old file then stays as it was.
    if (!file.commit())
        throw ListFileError(QStringLiteral("Cannot write the list file %1.").arg(path).toStdString());
}

// --- Adopting a list file ---

void adoptListFile(TListRecord &header, const QString &chosen, const QString &programFolder)
{
    const QByteArray name = header.Name.text();
    // The folder name is checked against every entry of the program folder, files and folders
    // alike.
    const QByteArray folderName = folderNameFor(name, takenIn(programFolder));
    const QString folder = listFolderPath(programFolder, folderName);
    if (!createListFolder(folder, folderName))
        throw ListFileError(QStringLiteral("Could not create directory %1.").arg(folder).toStdString());

    // The copy first keeps the chosen file's own name inside the new folder.
    const QString copy = folder + QLatin1Char('/') + QFileInfo(chosen).fileName();
    if (!QFile::copy(chosen, copy))
        throw ListFileError(
            QStringLiteral("Could not copy %1 to %2.").arg(chosen, folder).toStdString());
    // The folder is new, so the first candidate of the file-name rule is free.
    const QString wanted = listFilePath(folder, name.left(28) + ".qpl");
    QString listPath = copy;
    // When the chosen file already bears the wanted name no rename is needed; when the rename
    // fails the copied name stays.
    if (wanted == copy || QFile::rename(copy, wanted))
        listPath = wanted;

    try {
        placeListAt(header, listPath);
    } catch (const ListFileError &) {
        // The copy is removed before the folders, since rmdir removes only empty folders.
        QFile::remove(listPath);
        QDir(folder).rmdir(QStringLiteral("Sent Mail"));
        QDir(programFolder).rmdir(CodePage::toUnicode(folderName));
        throw;
    }
}
