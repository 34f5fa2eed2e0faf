/*
 * Tests the mail-list file layer. It covers TListRecord's fixed layout of length-prefixed slots,
 * the option digits and the shifted password, loading and saving whole list files, key ordering,
 * the address sort with its progress gauge, and the naming, checking, creation and adoption of
 * list folders and files. A list file is one header record followed by one record per entry:
 * saveList writes them in that order, and loadEntries reads the entries back, counting descents.
 * The helpers in the anonymous namespace reach slots by name, build entries, check order and turn
 * a name list into the NameTaken predicate used by the naming functions.
 */
#include <algorithm>
#include <random>
#include <set>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "manager/core/listfile.h"
#include "manager/core/passwordshift.h"
#include "platform/codepage.h"
#include "tests/support/testfiles.h"

namespace {

// The slot of a record by its name, as text in and out.
QByteArray slotText(const TListRecord &r, const QByteArray &slot)
{
// Each RECSLOT compares the requested name with the member's spelled name and returns that
// member's text; a name matching no slot stops the run through qFatal.
#define RECSLOT(n) if (slot == #n) return r.n.text();
    RECSLOT(Name) RECSLOT(Address) RECSLOT(ToAddress) RECSLOT(PopServer) RECSLOT(PopUser) RECSLOT(PopPassword)
    RECSLOT(SmtpServer) RECSLOT(HeaderFile) RECSLOT(FooterFile) RECSLOT(SigFile) RECSLOT(Options) RECSLOT(ToKey)
    RECSLOT(SubjectKey) RECSLOT(Stamp) RECSLOT(Comments) RECSLOT(FileName)
#undef RECSLOT
    qFatal("unknown slot");
}

void setSlot(TListRecord &r, const QByteArray &slot, const QByteArray &text)
{
// Same dispatch as slotText, but it stores text through setText and returns at the first match.
#define RECSLOT(n) if (slot == #n) { r.n.setText(text); return; }
    RECSLOT(Name) RECSLOT(Address) RECSLOT(ToAddress) RECSLOT(PopServer) RECSLOT(PopUser) RECSLOT(PopPassword)
    RECSLOT(SmtpServer) RECSLOT(HeaderFile) RECSLOT(FooterFile) RECSLOT(SigFile) RECSLOT(Options) RECSLOT(ToKey)
    RECSLOT(SubjectKey) RECSLOT(Stamp) RECSLOT(Comments) RECSLOT(FileName)
#undef RECSLOT
    qFatal("unknown slot");
}

// Only Name and Address are set; every other slot keeps the zeros of a new record.
ListRecordPtr entry(const QByteArray &name, const QByteArray &address = "x@example.org")
{
    auto r = std::make_shared<TListRecord>();
    r->Name.setText(name);
    r->Address.setText(address);
    return r;
}

// Adjacent pairs are compared by entryKey; equal keys count as sorted, so only a pair whose first
// key compares greater fails.
bool isSorted(const RecordList &list)
{
    for (std::size_t i = 1; i < list.size(); ++i)
        if (compareKeys(entryKey(*list[i - 1]), entryKey(*list[i])) > 0)
            return false;
    return true;
}

// A candidate counts as taken when CodePage::sameTextAZ matches it with any listed name; the
// folder rows rely on News and NEWS matching.
NameTaken takenFrom(const QList<QByteArray> &names)
{
    return [names](const QByteArray &candidate) {
        for (const QByteArray &n : names)
            if (CodePage::sameTextAZ(n, candidate))
                return true;
        return false;
    };
}

} // namespace

class TestListFile : public QObject
{
    Q_OBJECT

private slots:
    void slotLayout_data();
    void slotLayout();
    void newRecordIsZeros();
    void optionDigits_data();
    void optionDigits();
    void shiftedPassword();
    void loadFiles_data();
    void loadFiles();
    void headerRecord();
    void saveWritesWholeFile();
    void descents_data();
    void descents();
    void keyOrder_data();
    void keyOrder();
    void listOrder();
    void folderNames_data();
    void folderNames();
    void fileNames_data();
    void fileNames();
    void namesOnDisk();
    void windowsNames_data();
    void windowsNames();
    void storablePaths();
    void adoption_data();
    void adoption();
    void adoptionRefused_data();
    void adoptionRefused();
    void addressSort_data();
    void addressSort();
    void addressSortGauge();
};

// Each slot is a length byte at its offset followed by its capacity in bytes, so the next offset
// is offset + 1 + capacity (Name 0 + 1 + 100 = 101), and FileName ends at 1752 + 1 + 255 = 2008,
// the record size.
void TestListFile::slotLayout_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("capacity");
    QTest::newRow("Name") << QByteArray("Name") << 0 << 100;
    QTest::newRow("Address") << QByteArray("Address") << 101 << 100;
    QTest::newRow("ToAddress") << QByteArray("ToAddress") << 202 << 100;
    QTest::newRow("PopServer") << QByteArray("PopServer") << 303 << 75;
    QTest::newRow("PopUser") << QByteArray("PopUser") << 379 << 30;
    QTest::newRow("PopPassword") << QByteArray("PopPassword") << 410 << 20;
    QTest::newRow("SmtpServer") << QByteArray("SmtpServer") << 431 << 75;
    QTest::newRow("HeaderFile") << QByteArray("HeaderFile") << 507 << 255;
    QTest::newRow("FooterFile") << QByteArray("FooterFile") << 763 << 255;
    QTest::newRow("SigFile") << QByteArray("SigFile") << 1019 << 255;
    QTest::newRow("Options") << QByteArray("Options") << 1275 << 10;
    QTest::newRow("ToKey") << QByteArray("ToKey") << 1286 << 100;
    QTest::newRow("SubjectKey") << QByteArray("SubjectKey") << 1387 << 100;
    QTest::newRow("Stamp") << QByteArray("Stamp") << 1488 << 7;
    QTest::newRow("Comments") << QByteArray("Comments") << 1496 << 255;
    QTest::newRow("FileName") << QByteArray("FileName") << 1752 << 255;
}

void TestListFile::slotLayout()
{
    QFETCH(QByteArray, slot);
    QFETCH(int, offset);
    QFETCH(int, capacity);

    // A text longer than the slot is cut; nothing outside the slot is touched.
    TListRecord r;
    // Seven bytes longer than the slot, cycling A to Z, so a cut in the wrong place shows up as
    // wrong letters.
    QByteArray text(capacity + 7, 'x');
    for (int i = 0; i < text.size(); ++i)
        text[i] = char('A' + i % 26);
    setSlot(r, slot, text);
    QCOMPARE(slotText(r, slot), text.left(capacity));

    // The expected record is all zeros except the length byte, equal to capacity, and the first
    // capacity letters.
    QByteArray expected(int(ListRecordSize), '\0');
    expected[offset] = char(capacity);
    expected.replace(offset + 1, capacity, text.left(capacity));
    QCOMPARE(r.toBytes(), expected);

    // A shorter text later leaves zeros behind it, not the old characters.
    setSlot(r, slot, "ab");
    // Comparing the whole record against fresh zeros proves that the old letters beyond "ab" were
    // cleared.
    expected.fill('\0');
    expected[offset] = 2;
    expected[offset + 1] = 'a';
    expected[offset + 2] = 'b';
    QCOMPARE(r.toBytes(), expected);

    // A stored length byte beyond the slot is clamped to the slot.
    QByteArray bytes(int(ListRecordSize), '\0');
    // A length byte of 255 exceeds every capacity below 255 and equals it for the three 255-byte
    // slots.
    bytes[offset] = char(255);
    bytes.replace(offset + 1, capacity, QByteArray(capacity, 'q'));
    // For FileName the slot ends the record, so there is no following length byte to plant.
    if (offset + 1 + capacity < int(ListRecordSize))
        bytes[offset + 1 + capacity] = 'Z'; // the next slot's length byte
    const TListRecord read = TListRecord::fromBytes(bytes.constData());
    QCOMPARE(slotText(read, slot), QByteArray(capacity, 'q'));
    // Writing the record back stores the clamped length, not the 255 that was read.
    QCOMPARE(int(uchar(read.toBytes()[offset])), capacity);
}

void TestListFile::newRecordIsZeros()
{
    const TListRecord r;
    QCOMPARE(r.toBytes(), QByteArray(int(ListRecordSize), '\0'));
    auto shared = std::make_shared<TListRecord>();
    QCOMPARE(shared->toBytes(), QByteArray(int(ListRecordSize), '\0'));
}

// A flag at index i gives the digit '1' + i, in ascending order, e.g. flags 0 and 5 give "16", and
// no flags give an empty text.
void TestListFile::optionDigits_data()
{
    QTest::addColumn<QList<bool>>("on");
    QTest::addColumn<QByteArray>("digits");
    QTest::newRow("none") << QList<bool>(8, false) << QByteArray("");
    QTest::newRow("all") << QList<bool>(8, true) << QByteArray("12345678");
    QTest::newRow("header, To key") << QList<bool>{true, false, false, false, false, true, false, false}
                                     << QByteArray("16");
    QTest::newRow("sent, subject, delete") << QList<bool>{false, false, false, true, false, false, true, true}
                                            << QByteArray("478");
}

void TestListFile::optionDigits()
{
    QFETCH(QList<bool>, on);
    QFETCH(QByteArray, digits);
    std::array<bool, 8> flags{};
    std::copy(on.begin(), on.end(), flags.begin());
    // The global optionDigits is qualified to reach it past the test slot of the same name.
    QCOMPARE(::optionDigits(flags), digits);

    TListRecord r;
    r.Options.setText(digits);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(hasOption(r, char('1' + i)), on[i]);
    // The Options slot at 1275 holds the digit count, then the digits.
    QCOMPARE(r.toBytes().mid(1275, 1 + digits.size()), char(digits.size()) + digits);
}

void TestListFile::shiftedPassword()
{
    // Every byte comes back unchanged through the record.
    for (int b = 0; b < 256; ++b) {
        TListRecord r;
        const QByteArray plain(1, char(b));
        setStoredPassword(r, plain);
        // The stored byte is the plain byte minus PasswordShift, wrapped into 0 to 255.
        QCOMPARE(int(uchar(r.PopPassword.text()[0])), (b - PasswordShift + 256) % 256);
        QCOMPARE(storedPassword(r), plain);
        // A typeable character never becomes a byte that ends or cuts a settings line.
        if (b >= 0x20 && b != 0x7F) {
            const uchar stored = uchar(lowerPassword(plain)[0]);
            QVERIFY2(stored != 0 && stored != '\n' && stored != '\r', qPrintable(QString::number(b)));
        }
    }

    // A code below the shift wraps below 0; exact bytes in the slot.
    TListRecord r;
    setStoredPassword(r, QByteArray("\x05Zz", 3));
    const QByteArray bytes = r.toBytes();
    // The PopPassword slot starts at 410: the length byte 3, then the three shifted bytes at 411
    // to 413.
    QCOMPARE(int(uchar(bytes[410])), 3);
    QCOMPARE(int(uchar(bytes[411])), 0x05 + 256 - PasswordShift);
    QCOMPARE(int(uchar(bytes[412])), 'Z' - PasswordShift);
    QCOMPARE(int(uchar(bytes[413])), 'z' - PasswordShift);
    QCOMPARE(storedPassword(r), QByteArray("\x05Zz", 3));

    // 25 characters are cut to 20 before the shift, the shifted form as long as the plain one.
    setStoredPassword(r, "abcdefghijklmnopqrstuvwxy");
    // PopPassword holds 20 bytes, and the shift keeps one byte for each character.
    QCOMPARE(r.PopPassword.text().size(), 20);
    QCOMPARE(storedPassword(r), QByteArray("abcdefghijklmnopqrst"));
}

// Sizes are multiples of the 2008-byte record: a file needs a whole header, and a trailing partial
// record makes the load fail but keeps the whole entries before it.
void TestListFile::loadFiles_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("entries");
    QTest::newRow("0 bytes") << 0 << false << 0;
    QTest::newRow("part of a header") << 1000 << false << 0;
    QTest::newRow("header only") << 2008 << true << 0;
    QTest::newRow("two entries") << 2008 * 3 << true << 2;
    // Two whole entries before the piece are still loaded and reported.
    QTest::newRow("two entries and a piece") << 2008 * 3 + 100 << false << 2;
    QTest::newRow("600 entries, more than one read") << 2008 * 601 << true << 600;
}

void TestListFile::loadFiles()
{
    QFETCH(int, size);
    QFETCH(bool, ok);
    QFETCH(int, entries);

    QTemporaryDir dir;
    const QString path = dir.filePath("list.qpl");
    QByteArray bytes(size, '\0');
    // Record 0 is a zero header; records k = 1 and up are named n1, n2 and so on, and the loop
    // stops before a partial record, e.g. size 2008 * 3 + 100 fills k = 1 and 2.
    for (int k = 1; (k + 1) * 2008 <= size; ++k) {
        TListRecord e;
        e.Name.setText("n" + QByteArray::number(k));
        bytes.replace(k * 2008, 2008, e.toBytes());
    }
    QVERIFY(writeFile(path, bytes));

    RecordList list{entry("dropped")};
    list.clear();
    QList<QByteArray> lines;
    // The callback runs once for each loaded entry; here it collects addressLine for each.
    const LoadResult result = loadEntries(path, list, [&](const TListRecord &e) {
        lines.append(addressLine(e));
    });
    QCOMPARE(result.ok, ok);
    QCOMPARE(int(list.size()), entries);
    QCOMPARE(lines.size(), entries);
    if (entries > 0) {
        QCOMPARE(list[0]->Name.text(), QByteArray("n1"));
        // Entries here have a name but an empty address, so the second line is "n2  <>".
        QCOMPARE(lines[1], QByteArray("n2  <>"));
    }
    QCOMPARE(readFile(path), bytes); // loading never writes

    RecordList none;
    // A missing file fails to load, and the check below shows that loading does not create it.
    QVERIFY(!loadEntries(dir.filePath("missing.qpl"), none).ok);
    QVERIFY(!QFileInfo::exists(dir.filePath("missing.qpl")));
}

void TestListFile::headerRecord()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.qpl");
    TListRecord h;
    h.Name.setText("News");
    h.FileName.setText("/somewhere/else/News.qpl");
    // The header is followed by two records of filler and a 100-byte piece, none of which
    // readHeaderRecord may look at.
    QVERIFY(writeFile(path, h.toBytes() + QByteArray(2008 * 2 + 100, 'x')));
    const TListRecord read = readHeaderRecord(path);
    QCOMPARE(read.toBytes(), h.toBytes()); // every slot as stored, FileName included

    QVERIFY(writeFile(dir.filePath("empty.qpl"), {}));
    // An empty file, a missing file and a folder all raise ListFileError instead of returning a
    // zero record.
    QVERIFY_THROWS_EXCEPTION(ListFileError, readHeaderRecord(dir.filePath("empty.qpl")));
    QVERIFY_THROWS_EXCEPTION(ListFileError, readHeaderRecord(dir.filePath("missing.qpl")));
    QVERIFY_THROWS_EXCEPTION(ListFileError, readHeaderRecord(dir.path())); // a folder

    // Read-only files are read: the open asks for reading only.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
    QCOMPARE(readHeaderRecord(path).Name.text(), QByteArray("News"));
}

void TestListFile::saveWritesWholeFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.qpl");
    TListRecord h;
    h.Name.setText("News");
    setStoredPassword(h, "secret");
    RecordList entries{entry("bob", "bob@example.org"), entry("", "anon@example.org")};
    entries[0]->Stamp.setText("New");

    int pumps = 0;
    // The callback runs once per entry record, two here.
    saveList(path, h, entries, [&] { ++pumps; });
    QCOMPARE(pumps, 2);
    // The file is the header then each entry in list order, byte for byte.
    QCOMPARE(readFile(path), h.toBytes() + entries[0]->toBytes() + entries[1]->toBytes());
    // 0x0077 covers every group and other permission bit, so only the owner may use the file.
    QCOMPARE(QFileInfo(path).permissions() & 0x0077, QFileDevice::Permissions{}); // owner only
    QVERIFY(QFileInfo(path).permissions() & QFileDevice::ReadOwner);

    RecordList back;
    const LoadResult r = loadEntries(path, back);
    QVERIFY(r.ok);
    QCOMPARE(int(back.size()), 2);
    QCOMPARE(back[1]->toBytes(), entries[1]->toBytes());

    // A list without entries is exactly one record.
    saveList(path, h, {});
    QCOMPARE(QFileInfo(path).size(), qint64(2008));

    // A missing folder raises and writes nothing.
    QVERIFY_THROWS_EXCEPTION(ListFileError, saveList(dir.filePath("nofolder/list.qpl"), h, entries));
    QVERIFY(!QFileInfo::exists(dir.filePath("nofolder")));
}

void TestListFile::descents_data()
{
    QTest::addColumn<QList<QByteArray>>("keys");
    QTest::addColumn<int>("descents");
    QTest::newRow("empty") << QList<QByteArray>{} << 0;
    QTest::newRow("sorted") << QList<QByteArray>{"a", "b", "c"} << 0;
    QTest::newRow("b a c") << QList<QByteArray>{"b", "a", "c"} << 1;
    QTest::newRow("c b a") << QList<QByteArray>{"c", "b", "a"} << 2;
    QTest::newRow("case folded equal") << QList<QByteArray>{"bob", "Bob", "BOB"} << 0;
    QTest::newRow("lower before upper") << QList<QByteArray>{"B", "a"} << 1;
    QTest::newRow("no name: by address") << QList<QByteArray>{"m", "@z", "n"} << 1;
}

void TestListFile::descents()
{
    QFETCH(QList<QByteArray>, keys);
    QFETCH(int, descents);
    RecordList entries;
    for (const QByteArray &k : keys)
        entries.push_back(k.startsWith('@') ? entry("", k.mid(1)) : entry(k, "zzz@example.org"));
    // A descent is an adjacent pair in the wrong order, e.g. c b a has two; keys equal under case
    // folding do not count.
    QCOMPARE(countDescents(entries), descents);

    QTemporaryDir dir;
    const QString path = dir.filePath("l.qpl");
    saveList(path, TListRecord(), entries);
    RecordList loaded;
    const LoadResult r = loadEntries(path, loaded);
    QVERIFY(r.ok);
    // loadEntries reports the same count for the saved file.
    QCOMPARE(r.descents, descents);
}

void TestListFile::keyOrder_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<int>("order");
    // Letters compare without case; when they are equal, a proper prefix comes first.
    QTest::newRow("case only") << QByteArray("Alpha") << QByteArray("aLPHA") << 0;
    QTest::newRow("proper prefix first") << QByteArray("alpha") << QByteArray("Alpha2") << -1;
    QTest::newRow("empty first") << QByteArray("") << QByteArray("a") << -1;
    QTest::newRow("beta after alpha2") << QByteArray("beta") << QByteArray("alpha2") << 1;
    QTest::newRow("accent after z") << QByteArray("\xE9mile") << QByteArray("Zed") << 1;
    QTest::newRow("accent not folded") << QByteArray("\xE9") << QByteArray("\xC9") << 1;
    // The bracket sorts after every letter, which holds when letters are compared in upper case.
    QTest::newRow("bracket after letters") << QByteArray("[x") << QByteArray("zz") << 1;
    // Bytes compare as unsigned, so 0x80 sorts after 0x7F instead of below zero.
    QTest::newRow("unsigned bytes") << QByteArray("\x80") << QByteArray("\x7F") << 1;
}

void TestListFile::keyOrder()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(int, order);
    // Only the sign is compared, since compareKeys may return any magnitude.
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    QCOMPARE(sign(compareKeys(a, b)), order);
    // Swapping the keys must flip the sign.
    QCOMPARE(sign(compareKeys(b, a)), -order);
}

void TestListFile::listOrder()
{
    RecordList headers{entry("beta"), entry("Alpha"), entry("alpha2")};
    int pumps = 0;
    // Headers are sorted by name without case, with one pump per header.
    sortListsByName(headers, [&] { ++pumps; });
    QCOMPARE(headers[0]->Name.text(), QByteArray("Alpha"));
    QCOMPARE(headers[1]->Name.text(), QByteArray("alpha2"));
    QCOMPARE(headers[2]->Name.text(), QByteArray("beta"));
    QCOMPARE(pumps, 3);
}

// A folder name holds at most 32 characters. On a clash the smallest free number from 1 is
// appended and the base is cut so the whole still fits: 40 characters give 32, then 31 plus "1",
// then 30 plus "10", then 29 plus "100".
void TestListFile::folderNames_data()
{
    const QByteArray forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QList<QByteArray>>("existing");
    QTest::addColumn<QByteArray>("folder");
    QTest::newRow("free") << QByteArray("News") << QList<QByteArray>{} << QByteArray("News");
    QTest::newRow("taken") << QByteArray("News") << QList<QByteArray>{"News"} << QByteArray("News1");
    // The new name keeps its own letter case; only the collision test ignores case.
    QTest::newRow("News then news") << QByteArray("news") << QList<QByteArray>{"News"} << QByteArray("news1");
    QList<QByteArray> nine{"News"};
    for (int n = 1; n <= 9; ++n)
        nine << "NEWS" + QByteArray::number(n);
    // The taken names are in upper case but still count, so the first free number is 10.
    QTest::newRow("tenth") << QByteArray("News") << nine << QByteArray("News10");
    QTest::newRow("40 characters") << forty << QList<QByteArray>{} << forty.left(32);
    QTest::newRow("40, first 32 taken") << forty << QList<QByteArray>{forty.left(32)} << forty.left(31) + "1";
    QList<QByteArray> longTaken{forty.left(32)};
    for (int n = 1; n <= 9; ++n)
        longTaken << forty.left(31) + QByteArray::number(n);
    QTest::newRow("40, 1 to 9 taken") << forty << longTaken << forty.left(30) + "10";
    for (int n = 10; n <= 99; ++n)
        longTaken << forty.left(30) + QByteArray::number(n);
    QTest::newRow("40, 10 to 99 taken") << forty << longTaken << forty.left(29) + "100";
    // A 29-character name has room for the suffix, so nothing is cut.
    QTest::newRow("29 characters keep whole")
        << forty.left(29) << QList<QByteArray>{forty.left(29)} << forty.left(29) + "1";
}

void TestListFile::folderNames()
{
    QFETCH(QByteArray, name);
    QFETCH(QList<QByteArray>, existing);
    QFETCH(QByteArray, folder);
    QCOMPARE(folderNameFor(name, takenFrom(existing)), folder);
}

// File names keep the base to 28 characters so that with .qpl they stay within 32, and the
// numbering cuts the base as for folders.
void TestListFile::fileNames_data()
{
    const QByteArray forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QList<QByteArray>>("existing");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("free") << QByteArray("News") << QList<QByteArray>{} << QByteArray("News.qpl");
    QTest::newRow("case-only collision") << QByteArray("news") << QList<QByteArray>{"News.qpl"}
                                          << QByteArray("news1.qpl");
    QTest::newRow("40 characters") << forty << QList<QByteArray>{} << forty.left(28) + ".qpl";
    // A taken name with .QPL in capitals still clashes.
    QTest::newRow("40, first taken") << forty << QList<QByteArray>{forty.left(28) + ".QPL"}
                                      << forty.left(27) + "1.qpl";
    QList<QByteArray> taken{forty.left(28) + ".qpl"};
    for (int n = 1; n <= 9; ++n)
        taken << forty.left(27) + QByteArray::number(n) + ".qpl";
    QTest::newRow("40, 1 to 9 taken") << forty << taken << forty.left(26) + "10.qpl";
}

void TestListFile::fileNames()
{
    QFETCH(QByteArray, name);
    QFETCH(QList<QByteArray>, existing);
    QFETCH(QByteArray, file);
    QCOMPARE(fileNameFor(name, takenFrom(existing)), file);
}

void TestListFile::namesOnDisk()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("NEWS"));
    QVERIFY(writeFile(dir.filePath("sports"), "a file, not a folder"));
    // takenIn looks at the real folder; folders and plain files both take a name, compared without
    // case.
    const NameTaken taken = takenIn(dir.path());
    QCOMPARE(folderNameFor("News", taken), QByteArray("News1"));
    QCOMPARE(folderNameFor("Sports", taken), QByteArray("Sports1"));
    QCOMPARE(folderNameFor("Other", taken), QByteArray("Other"));

    // The list name is in code page bytes; on disk the folder carries the same text, here é.
    const QString folder = listFolderPath(dir.path(), "Caf\xE9");
    QVERIFY(createListFolder(folder, "Caf\xE9"));
    // Creating a list folder also creates its Sent Mail subfolder.
    QVERIFY(QFileInfo(folder + "/Sent Mail").isDir());
    QCOMPARE(QFileInfo(folder).fileName(), QString::fromUtf8("Café"));
    // No file Café.qpl exists yet, so the file name is free, while the folder Café, differing only
    // in case, forces a number on the folder name.
    QCOMPARE(fileNameFor("caf\xE9", takenIn(dir.path())), QByteArray("caf\xE9.qpl"));
    QCOMPARE(folderNameFor("caf\xE9", takenIn(dir.path())), QByteArray("caf\xE9" "1"));

    // A name a Windows folder cannot hold makes nothing, not even a nested folder.
    QVERIFY(!createListFolder(listFolderPath(dir.path(), "What?"), "What?"));
    QVERIFY(!createListFolder(listFolderPath(dir.path(), "a/b"), "a/b"));
    QVERIFY(!createListFolder(listFolderPath(dir.path(), ".."), ".."));
    QVERIFY(!QFileInfo::exists(dir.filePath("What?")));
    QVERIFY(!QFileInfo::exists(dir.filePath("a")));
}

void TestListFile::windowsNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << QByteArray("News letter") << true;
    QTest::newRow("accented") << QByteArray("Caf\xE9") << true;
    QTest::newRow("dots inside") << QByteArray("a.b.c") << true;
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("dot") << QByteArray(".") << false;
    QTest::newRow("dot dot") << QByteArray("..") << false;
    // Each character of the listed set makes a name invalid; the QByteArray holds the characters
    // without the terminating null.
    for (const char c : QByteArray("\\/:*?\"<>|"))
        QTest::newRow(qPrintable(QStringLiteral("with %1").arg(QChar(c)))) << QByteArray("a") + c + "b" << false;
    QTest::newRow("tab") << QByteArray("a\tb") << false;
    QTest::newRow("line break") << QByteArray("a\r\nb") << false;
    QTest::newRow("ends in a dot") << QByteArray("News.") << false;
    QTest::newRow("ends in a blank") << QByteArray("News ") << false;
    // A trailing blank is refused, while a leading one is allowed.
    QTest::newRow("starts with a blank") << QByteArray(" News") << true;
    // Device names are refused in any letter case, and also when an extension or a blank before
    // the extension follows them.
    for (const char *device : {"CON", "prn", "Aux", "nul", "COM1", "com9", "LPT1", "lpt9", "COM\xB9",
                               "NUL.qpl", "con.txt.qpl", "CON .qpl"})
        QTest::newRow(device) << QByteArray(device) << false;
    // Longer words, COM0, LPT10 and names that merely contain a device name stay valid.
    for (const char *kept : {"CONSOLE", "NULL.qpl", "COM", "COM0", "LPT10", "Con1", "aux-news",
                             "My CON"})
        QTest::newRow(kept) << QByteArray(kept) << true;
}

void TestListFile::windowsNames()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, valid);
    QCOMPARE(isValidWindowsName(name), valid);
}

void TestListFile::storablePaths()
{
    const QString fits = "/" + QString(254, 'p');
    // 255 bytes fill the FileName slot exactly; one more byte gives an empty result rather than a
    // cut path.
    QCOMPARE(storablePath(fits), QByteArray("/") + QByteArray(254, 'p'));
    QVERIFY(storablePath(fits + "p").isEmpty());
    // Accented letters and the euro sign become single code page bytes.
    QCOMPARE(storablePath(QString::fromUtf8("/lists/Café/€.qpl")), QByteArray("/lists/Caf\xE9/\x80.qpl"));
    // A character outside the code page gives an empty result.
    QVERIFY(storablePath(QString::fromUtf8("/lists/Ā/x.qpl")).isEmpty());

    TListRecord h;
    h.FileName.setText(storablePath(QString::fromUtf8("/lists/Café/x.qpl")));
    // pathOf turns the stored bytes back into the original path.
    QCOMPARE(pathOf(h), QString::fromUtf8("/lists/Café/x.qpl"));
}

void TestListFile::adoption_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QStringList>("present"); // entries already in the program folder
    QTest::addColumn<QString>("chosenName");
    QTest::addColumn<QString>("copy");        // the copy, from the program folder
    // The copy goes into a folder named after the list, and the file takes the list's name,
    // whatever the chosen file was called.
    QTest::newRow("plain") << QByteArray("Friends") << QStringList() << "export.qpl"
                           << "Friends/Friends.qpl";
    QTest::newRow("folder taken in another case")
        << QByteArray("Friends") << QStringList{"FRIENDS"} << "export.qpl"
        << "Friends1/Friends.qpl";
    // Names are compared without case, and only the folder gets a number; the file inside keeps
    // the plain name.
    QTest::newRow("a file takes the name too")
        << QByteArray("Friends") << QStringList{"friends.txt", "friends"} << "x.qpl"
        << "Friends1/Friends.qpl";
    QTest::newRow("already named so") << QByteArray("Friends") << QStringList() << "Friends.qpl"
                                      << "Friends/Friends.qpl";
    // 36 characters are cut to 32 for the folder and 28 for the file before .qpl.
    QTest::newRow("long name") << QByteArray("abcdefghijklmnopqrstuvwxyz0123456789")
                               << QStringList() << "l.qpl"
                               << "abcdefghijklmnopqrstuvwxyz012345/abcdefghijklmnopqrstuvwxyz01.qpl";
    QTest::newRow("code page name") << QByteArray("Caf\xE9") << QStringList() << "c.qpl"
                                    << QString::fromUtf8("Café/Café.qpl");
}

void TestListFile::adoption()
{
    QFETCH(QByteArray, name);
    QFETCH(QStringList, present);
    QFETCH(QString, chosenName);
    QFETCH(QString, copy);
    QTemporaryDir dir;
    const QString program = dir.filePath("program");
    QVERIFY(QDir().mkpath(program));
    // Entries with a dot become files, the others folders, to take names in the program folder.
    for (const QString &entry : present) {
        if (entry.contains('.'))
            QVERIFY(writeFile(program + '/' + entry, "taken"));
        else
            QVERIFY(QDir(program).mkdir(entry));
    }

    TListRecord header;
    header.Name.setText(name);
    header.Address.setText("list@x.test");
    header.FileName.setText("/where/it/was/made.qpl");
    RecordList entries{entry("bob", "bob@example.org")};
    const QString chosen = dir.filePath("elsewhere/" + chosenName);
    QVERIFY(QDir().mkpath(dir.filePath("elsewhere")));
    saveList(chosen, header, entries);
    const QByteArray chosenBytes = readFile(chosen);

    TListRecord adopted = readHeaderRecord(chosen);
    // The chosen file is copied into a new list folder under the program folder, and the header's
    // FileName is pointed at the copy.
    adoptListFile(adopted, chosen, program);
    const QString copyPath = program + '/' + copy;
    QCOMPARE(pathOf(adopted), copyPath);
    QCOMPARE(readFile(copyPath), chosenBytes);
    // Adoption creates the Sent Mail folder beside the copy.
    QVERIFY(QFileInfo(QFileInfo(copyPath).path() + "/Sent Mail").isDir());
    QCOMPARE(readFile(chosen), chosenBytes); // never changed
    // Only FileName moved.
    TListRecord expected = header;
    expected.FileName.setText(storablePath(copyPath));
    QCOMPARE(adopted.toBytes(), expected.toBytes());
}

// Each refusal raises and leaves no list behind in the program folder, except a failed copy,
// which keeps its new folder.
void TestListFile::adoptionRefused_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("chosenExists");
    // Each level adds a slash and 80 letters, so three levels push the copy's path past the 255
    // bytes of the FileName slot.
    QTest::addColumn<int>("programDepth"); // nested folders under the temporary folder
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("left"); // what stays in the program folder
    QTest::newRow("name no folder can hold") << QByteArray("What?") << true << 1
                                             << "Could not create directory" << QStringList();
    QTest::newRow("ends in a dot") << QByteArray("News.") << true << 1
                                   << "Could not create directory" << QStringList();
    // Without a chosen file the copy fails after the folder was made, so News remains.
    QTest::newRow("copy fails") << QByteArray("News") << false << 1 << "Could not copy"
                                << QStringList{"News"};
    QTest::newRow("path too long for the slot")
        << QByteArray("News") << true << 3 << "is too long for a mail list" << QStringList();
}

void TestListFile::adoptionRefused()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, chosenExists);
    QFETCH(int, programDepth);
    QFETCH(QString, message);
    QFETCH(QStringList, left);
    QTemporaryDir dir;
    QString program = dir.path();
    for (int i = 0; i < programDepth; ++i)
        program += '/' + QString(80, QChar('a' + i));
    QVERIFY(QDir().mkpath(program));

    TListRecord header;
    header.Name.setText(name);
    header.FileName.setText("/where/it/was/made.qpl");
    const QString chosen = dir.filePath("chosen.qpl");
    if (chosenExists)
        saveList(chosen, header, {});
    const QByteArray before = header.toBytes();
    // Reaching QFAIL means no error was raised; the message must contain the row's text.
    try {
        adoptListFile(header, chosen, program);
        QFAIL("adopted");
    } catch (const ListFileError &e) {
        QVERIFY2(QString::fromStdString(e.what()).contains(message), e.what());
    }
    // A refused adoption leaves every slot of the header as it was, FileName included.
    QCOMPARE(header.toBytes(), before);
    QCOMPARE(QDir(program).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), left);
    // The chosen file stays one header record of 2008 bytes.
    if (chosenExists)
        QCOMPARE(QFileInfo(chosen).size(), qint64(2008));
}

void TestListFile::addressSort_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << "random" << 0;
    QTest::newRow("one") << "random" << 1;
    QTest::newRow("two reversed") << "reverse" << 2;
    QTest::newRow("random 3000") << "random" << 3000;
    QTest::newRow("sorted 5000") << "sorted" << 5000;
    QTest::newRow("reverse 5000") << "reverse" << 5000;
    QTest::newRow("all equal 3000") << "equal" << 3000;
    QTest::newRow("few keys 3000") << "few" << 3000;
    QTest::newRow("all equal 40000") << "equal" << 40000;
}

void TestListFile::addressSort()
{
    QFETCH(QString, shape);
    QFETCH(int, count);
    // A fixed seed gives the same keys on every run.
    std::mt19937 random(7);
    RecordList list;
    for (int k = 0; k < count; ++k) {
        QByteArray key;
        // Sorted and reverse give increasing and decreasing numbers, equal alternates one word in
        // two cases that fold alike, few uses three letters, and random uses base-36 numbers.
        if (shape == "sorted")
            key = QByteArray::number(100000 + k);
        else if (shape == "reverse")
            key = QByteArray::number(100000 + count - k);
        else if (shape == "equal")
            key = (k % 2) ? "same" : "SAME";
        else if (shape == "few")
            key = QByteArray(1, char('a' + random() % 3));
        else
            key = QByteArray::number(quint32(random()), 36);
        // Every third entry has no name and sorts by its address.
        list.push_back(k % 3 == 0 ? entry("", key) : entry(key));
    }
    // The record pointers before sorting, so that the sort can be shown to have only reordered
    // them.
    const std::set<TListRecord *> before = [&] {
        std::set<TListRecord *> s;
        for (auto &r : list)
            s.insert(r.get());
        return s;
    }();

    SortGauge gauge;
    // sortGaugeMaximum gives n squared with at least 1, so for these sizes the position never
    // reaches the maximum.
    gauge.maximum = sortGaugeMaximum(list.size());
    // The gauge never fills for these sizes, so its position counts the scan steps.
    qint64 scanned = 0;
    bool inRange = true;
    gauge.onStep = [&](const SortGauge &g) {
        // The position starts at 1, so one less is the number of steps taken.
        scanned = g.position - 1;
        inRange = inRange && g.position >= 1 && g.position <= g.maximum;
    };
    sortAddresses(list, gauge);

    QVERIFY(isSorted(list));
    std::set<TListRecord *> after;
    for (auto &r : list)
        after.insert(r.get());
    QCOMPARE(after, before); // the same records, each once
    QVERIFY(inRange);
    // Any list of two or more records must advance the gauge.
    if (count > 1)
        QVERIFY(gauge.position > 1);
    // Keys equal to the pivot leave the range with it: never n * n scan steps.
    if (shape == "equal" || shape == "few")
        QVERIFY2(scanned < 8 * qint64(count), qPrintable(QString::number(scanned)));
}

void TestListFile::addressSortGauge()
{
    // Accented names after every a-z name, case folded; the gauge restarts when full.
    RecordList list{entry("\xC9lise"), entry("zoe"), entry("Bob"), entry("alice"), entry("", "carol@x")};
    SortGauge gauge;
    // A maximum of 3 makes the gauge fill and restart during a five-record sort.
    gauge.maximum = 3;
    QList<qint64> positions;
    gauge.onStep = [&](const SortGauge &g) { positions << g.position; };
    sortAddresses(list, gauge);
    QList<QByteArray> keys;
    for (auto &r : list)
        keys << entryKey(*r);
    // Without case, the nameless entry sorts by its address between Bob and zoe, and the accented
    // name comes after every a-z name.
    QCOMPARE(keys, (QList<QByteArray>{"alice", "Bob", "carol@x", "zoe", "\xC9lise"}));
    QVERIFY(positions.contains(3));
    QVERIFY(std::all_of(positions.begin(), positions.end(), [](qint64 p) { return p >= 1 && p <= 3; }));
    const qsizetype firstFull = positions.indexOf(3);
    // A 2 after the first 3 shows the position went back to 1 and advanced again.
    QVERIFY(positions.indexOf(2, firstFull) > firstFull); // restarted at 1, then advanced

    // 0 gives 1, 100000 gives 10^10, and 3 * 10^9 gives 9 * 10^18, which still fits in a qint64.
    QCOMPARE(sortGaugeMaximum(0), qint64(1));
    QCOMPARE(sortGaugeMaximum(100000), qint64(10000000000));
    QCOMPARE(sortGaugeMaximum(3000000000u), qint64(9000000000000000000));
}

// No widget is needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestListFile)
#include "tst_listfile.moc"
