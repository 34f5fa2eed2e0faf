#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// A mailing list is one file of fixed 2008-byte records: record 0 holds the list's settings,
// every further record one subscriber. Both roles share the layout of TListRecord.

inline constexpr std::size_t ListRecordSize = 2008;

// One length byte followed by exactly Capacity bytes, Windows-1252.
template <std::size_t Capacity>
struct ShortString
{
    static constexpr std::size_t capacity = Capacity;

    unsigned char length = 0;
    char chars[Capacity] = {};

    // The text; a length byte larger than the slot reads as the whole slot.
    QByteArray text() const;
    // Cut to the capacity; the bytes after the text become zeros.
    void setText(QByteArrayView text);
    bool isEmpty() const { return length == 0; }
};

struct TListRecord
{
    ShortString<100> Name;        // list name / subscriber name
    ShortString<100> Address;     // reply address / e-mail address
    ShortString<100> ToAddress;
    ShortString<75> PopServer;    // entry: street line 2
    ShortString<30> PopUser;
    ShortString<20> PopPassword;  // header: shifted; entry: phone, as typed
    ShortString<75> SmtpServer;   // entry: street line 1
    ShortString<255> HeaderFile;
    ShortString<255> FooterFile;
    ShortString<255> SigFile;
    ShortString<10> Options;
    ShortString<100> ToKey;
    ShortString<100> SubjectKey;
    ShortString<7> Stamp;
    ShortString<255> Comments;
    ShortString<255> FileName;

    QByteArray toBytes() const;
    // From exactly ListRecordSize bytes; length bytes larger than their slot are clamped.
    static TListRecord fromBytes(const char *data);
};

static_assert(sizeof(TListRecord) == ListRecordSize, "list records are 2008 bytes");
static_assert(alignof(TListRecord) == 1, "list records have no padding");

using ListRecordPtr = std::shared_ptr<TListRecord>;
using RecordList = std::vector<ListRecordPtr>;

// Lets pending window events run from inside a long loop.
using Pump = std::function<void()>;

// A list file that cannot be read or written; the message is for the error box.
class ListFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// --- Option digits of a header record ---
namespace ListOption {
inline constexpr char IncludeHeader = '1';
inline constexpr char IncludeFooter = '2';
inline constexpr char IncludeSignature = '3';
inline constexpr char SaveSent = '4';
inline constexpr char AutoMaintenance = '5';
inline constexpr char KeyInTo = '6';
inline constexpr char KeyInSubject = '7';
inline constexpr char DeleteAfterReading = '8';
} // namespace ListOption

// on[0] is digit "1" ... on[7] digit "8"; the digits of the options that are on, ascending.
QByteArray optionDigits(const std::array<bool, 8> &on);
bool hasOption(const TListRecord &header, char digit);

// --- The POP password of a header record ---
void setStoredPassword(TListRecord &header, QByteArrayView plain); // cut to 20, then shifted
QByteArray storedPassword(const TListRecord &header);              // plain again

// --- Key order ---
// An entry sorts by its name, or by its address when it has no name.
QByteArray entryKey(const TListRecord &entry);
// a-z folded, unsigned bytes, a proper prefix first.
int compareKeys(QByteArrayView a, QByteArrayView b);

// Exchange sort of the header records by list name (equal names keep no defined order).
void sortListsByName(RecordList &headers, const Pump &pump = {});

// Number of entries whose key is smaller than the key before them.
int countDescents(const RecordList &entries);

// The address line shown for an entry: name, "  <", address, ">".
QByteArray addressLine(const TListRecord &entry);

// --- Address sort ---
// The gauge of the sort: counts scan steps, restarts at 1 when full; 64 bits so that
// n * n fits for any list.
struct SortGauge
{
    std::int64_t position = 1;
    std::int64_t maximum = 1;
    // After each block of steps (a few thousand at most, and at the end of every scan run of
    // a range); pumps events.
    std::function<void(const SortGauge &)> onStep;

    void advance();
    // steps at once, never past the maximum.
    void advanceBy(std::int64_t steps);
};

// n * n for n entries, at least 1.
std::int64_t sortGaugeMaximum(std::size_t entries);

// Quicksort by entry key (the records themselves never move), with an explicit stack so that
// sorted or all-equal lists cannot exhaust the call stack; keys equal to a range's pivot
// leave the range with it.
// pump also runs now and then while the keys are taken and the order is written back.
void sortAddresses(RecordList &entries, SortGauge &gauge, const Pump &pump = {});

// --- Names of list folders and files ---
// False for a name a Windows file or folder cannot hold: \ / : * ? " < > |, control bytes,
// "." and "..", a last dot or blank, a device name (CON, NUL.qpl, LPT1 ...), or nothing at all.
bool isValidWindowsName(QByteArrayView name);

using NameTaken = std::function<bool(const QByteArray &candidate)>;
// The first candidate of the folder-name rule (32, 31 + n, 30 + n, 29 + n characters).
QByteArray folderNameFor(QByteArrayView listName, const NameTaken &taken);
// The first candidate of the file-name rule (28, 27 + n, ...), each with ".qpl".
QByteArray fileNameFor(QByteArrayView listName, const NameTaken &taken);

// A name is taken when any entry of the folder, file or folder, equals it with a-z folded.
NameTaken takenIn(const QString &folder);

// Joins the program folder, list folder and file name.
QString listFolderPath(const QString &programFolder, QByteArrayView folderName);
QString listFilePath(const QString &folder, QByteArrayView fileName);

// Makes the list folder and its "Sent Mail"; nothing for a name a Windows folder could not
// hold. False when the folders do not stand afterwards.
bool createListFolder(const QString &folderPath, QByteArrayView folderName);

// The bytes of a path for the FileName slot, or for a header, footer or signature path (in
// the list's slots and the settings alike, of the same size); empty when the path cannot be
// stored whole (longer than the slot, or holding characters the code page lacks).
QByteArray storablePath(const QString &path);
QString pathOf(const TListRecord &header);
// Points the header's FileName slot at path: a list lives where it was read from, whatever
// its slot said (a copied or restored file names another place). Raises ListFileError, the
// slot untouched, when the path cannot be stored whole.
void placeListAt(TListRecord &header, const QString &path);

// --- Files ---
// Record 0 of a list file, read through a read-only open.
TListRecord readHeaderRecord(const QString &path);

struct LoadResult
{
    bool ok = false;
    int descents = 0;
};

// Appends the entries of the list file to entries (record 0 is skipped); onEntry runs after
// each one. A failure keeps what was read before it.
LoadResult loadEntries(const QString &path, RecordList &entries,
                       const std::function<void(const TListRecord &)> &onEntry = {});

// Writes the header and the entries as the whole new file (owner-only), or leaves the old
// file as it was and raises ListFileError.
void saveList(const QString &path, const TListRecord &header, const RecordList &entries,
              const Pump &pump = {});

// --- Adopting a list file ---
// Copies the chosen list file, whose record 0 is header, into a new list folder of the
// program folder (named by the folder-name rule, with its "Sent Mail") and renames the copy
// to the first candidate of the file-name rule, keeping the copied name when that fails.
// The header's FileName then names the copy. The chosen file is never changed. Raises
// ListFileError when the folder cannot be made or the file copied; also when the copy's
// path cannot be stored, after removing the copy and its folders again.
void adoptListFile(TListRecord &header, const QString &chosen, const QString &programFolder);
