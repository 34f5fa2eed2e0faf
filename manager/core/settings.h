#pragma once

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Quillpost's settings file "Quillpost.ini": the general properties, the
// options, the known list files and the compiled message's font. Plain data;
// the main window copies it to and from its fields and controls.
namespace Settings {

inline constexpr const char *FileName = "Quillpost.ini";
inline constexpr const char *UserSection = "User Settings";
inline constexpr const char *ListsSection = "Mail Lists";
inline constexpr const char *DigestFontSection = "Digest Font";

// The password is stored lowered by the shift of passwordshift.h, shared
// with the list files; the INI writer quotes the edge blanks it can produce.

inline constexpr int NameLimit = 100;  // name, e-mail, servers, POP user
inline constexpr int PathLimit = 255;  // password, header, footer, signature

// Colours are stored as Windows colour values: 0x00BBGGRR.
inline constexpr std::uint32_t Navy = 8388608;
inline constexpr std::uint32_t Black = 0;

struct GeneralProperties
{
    QByteArray UserOpName;
    QByteArray UserEmail;
    QByteArray UserSmtp;
    QByteArray UserPop;
    QByteArray UserPopUser;
    QByteArray UserPopPassword; // plain
    QByteArray UserHeaderFile;
    QByteArray UserFooterFile;
    QByteArray UserSigFile;
    bool UserIncludeHeader = false;
    bool UserIncludeFooter = false;
    bool UserIncludeSig = false;
    bool UserSaveLetters = false;

    // Each text cut to its field's limit.
    void cutToLimits();
};

struct DigestFontSettings
{
    QByteArray name = "Times New Roman";
    int size = 8; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    std::uint32_t color = Black;
};

struct UserSettings
{
    GeneralProperties general;
    int timeout = 15;                // 1..10000 seconds
    std::uint32_t color = Navy;      // window and status panel
    bool hints = true;
    bool sounds = true;
    bool autoSave = true;
    std::vector<QByteArray> listPaths; // [Mail Lists], in order
};

struct SettingsFile
{
    bool existed = false;    // the file was there to read
    bool unreadable = false; // the file is there but could not be read
    UserSettings user;
    DigestFontSettings digestFont;
};

// A missing file, key or broken value reads as its default. Of the list keys
// only those that are there count, List0 to List(Count - 1) in order.
SettingsFile readSettings(const QString &path);

// Writes [User Settings] and [Mail Lists], leaving other sections and keys
// as they are; the file is replaced whole and kept owner-only. Throws
// TIniFile::WriteError ("Unable to write to <path>") and leaves the old file,
// also when the old file is there but cannot be read.
void writeSettings(const QString &path, const UserSettings &settings);

// Writes [Digest Font] only.
void writeDigestFont(const QString &path, const DigestFontSettings &font);

// "1" bold, "2" italic, "3" underline, "4" strikeout: every digit that applies.
QByteArray fontStyleDigits(const DigestFontSettings &font);
void applyFontStyleDigits(QByteArrayView digits, DigestFontSettings &font);

// Cuts bytes to at most limit bytes.
QByteArray cut(QByteArrayView text, int limit);

} // namespace Settings
