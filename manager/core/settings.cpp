/*
 * Reads and writes the program's INI settings through TIniFile, copying its std::string values
 * byte for byte into QByteArray and back. readSettings fills a SettingsFile from the [User
 * Settings], [Mail Lists] and [Digest Font] sections, cutting texts to NameLimit or PathLimit and
 * falling back to a default for each missing or out-of-range value. writeSettings and
 * writeDigestFont each open the file anew, set only their own keys, make it owner-only and finish
 * with updateFile. The password is raised on reading and lowered on writing, so the structs hold
 * it plain. List paths are gathered by key name and index, with Count used only as an upper bound.
 */
#include "manager/core/settings.h"

#include <algorithm>
#include <string>

#include "manager/core/passwordshift.h"
#include "platform/codepage.h"
#include "platform/inifile.h"

namespace Settings {

namespace {

// Passing the size keeps every byte, including zero bytes, with no code-page conversion.
std::string bytes(QByteArrayView text)
{
    return std::string(text.data(), size_t(text.size()));
}

// The reverse of bytes: a plain byte copy of the string.
QByteArray text(const std::string &value)
{
    return QByteArray(value.data(), qsizetype(value.size()));
}

// A key that is absent gives defaultValue; the result is then cut, so a 120-byte "Email" read with
// NameLimit 100 keeps its first 100 bytes.
QByteArray readText(const TIniFile &ini, const char *section, const char *key, int limit,
                    const char *defaultValue = "")
{
    return cut(text(ini.readString(section, key, defaultValue)), limit);
}

// A colour value the file can hold: 0x00BBGGRR; anything else gives the default.
std::uint32_t readColor(const TIniFile &ini, const char *section, std::uint32_t defaultValue)
{
    // -1 as the fallback sends a missing key into the range test below, so a missing key, a
    // negative value and anything above 0xFFFFFF all give defaultValue. For example 16777216 is
    // one above 0xFFFFFF and gives the default, while 255 is returned as it is.
    const int sentinel = -1;
    const int value = ini.readInteger(section, "Color", sentinel);
    if (value < 0 || value > 0xFFFFFF)
        return defaultValue;
    return std::uint32_t(value);
}

// Count is outside text: it is never taken for the number of keys there are.
std::vector<QByteArray> readListPaths(const TIniFile &ini)
{
    // A missing Count reads 0, and then no List key is taken at all, because every index must be
    // below Count.
    const int count = ini.readInteger(ListsSection, "Count", 0);
    std::vector<std::pair<int, QByteArray>> found;
    for (const auto &[key, value] : ini.entries(ListsSection)) {
        // "List" in any case, then the index in decimal without leading zeros.
        if (key.size() < 5 || key.size() > 14
            || CodePage::upperAZ(QByteArrayView(key.data(), 4)) != "LIST")
            continue;
        // The 5 to 14 length check leaves 1 to 10 digits, so stoll cannot overflow. Example:
        // "List9999999999" gives 9999999999, which is only refused by the Count test.
        const std::string digits = key.substr(4);
        // "List01" and "List1a" are skipped here; a lone "List0" passes, because only a zero
        // followed by more digits is refused.
        if ((digits.size() > 1 && digits.front() == '0')
            || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const long long i = std::stoll(digits);
        // i is never negative here, because the digits carry no sign.
        if (i < count)
            found.emplace_back(int(i), text(value));
    }
    // In index order; of two keys of one index the first in the file counts.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    // After the stable sort, unique keeps the first pair of each run of equal indices. Example:
    // List2=a, List0=b, List2=c with Count 3 gives [(2,a),(0,b),(2,c)], sorted
    // [(0,b),(2,a),(2,c)], then [(0,b),(2,a)]. The result is ["b","a"], so gaps in the indices
    // close up.
    found.erase(std::unique(found.begin(), found.end(),
                            [](const auto &a, const auto &b) { return a.first == b.first; }),
                found.end());
    // Only the paths are kept; their indices have served for ordering alone.
    std::vector<QByteArray> paths;
    paths.reserve(found.size());
    for (auto &entry : found)
        paths.push_back(std::move(entry.second));
    return paths;
}

} // namespace

// A limit at or above the size keeps the whole text.
QByteArray cut(QByteArrayView text, int limit)
{
    return QByteArray(text.data(), std::min<qsizetype>(text.size(), limit));
}

// Applies the same limits that readSettings uses: NameLimit for the name, e-mail, both servers and
// the POP user, and PathLimit for the password and the three file paths.
void GeneralProperties::cutToLimits()
{
    for (QByteArray *field : {&UserOpName, &UserEmail, &UserSmtp, &UserPop, &UserPopUser})
        *field = cut(*field, NameLimit);
    for (QByteArray *field : {&UserPopPassword, &UserHeaderFile, &UserFooterFile, &UserSigFile})
        *field = cut(*field, PathLimit);
}

// The digits are appended in the order 1 to 4, so bold with underline gives "13", and no style at
// all gives an empty string.
QByteArray fontStyleDigits(const DigestFontSettings &font)
{
    QByteArray digits;
    if (font.bold)
        digits += '1';
    if (font.italic)
        digits += '2';
    if (font.underline)
        digits += '3';
    if (font.strikeOut)
        digits += '4';
    return digits;
}

// Each flag is set or cleared by whether its digit appears anywhere in the text, so order and
// other characters do not matter. For example, "31x" sets bold and underline and clears italic and
// strikeOut.
void applyFontStyleDigits(QByteArrayView digits, DigestFontSettings &font)
{
    font.bold = digits.contains('1');
    font.italic = digits.contains('2');
    font.underline = digits.contains('3');
    font.strikeOut = digits.contains('4');
}

SettingsFile readSettings(const QString &path)
{
    const TIniFile ini(path);
    SettingsFile result;
    // These two flags let the caller tell a missing file from one that is there but could not be
    // read. The keys below are read the same way in both cases.
    result.existed = ini.existed();
    result.unreadable = ini.readFailed();

    UserSettings &user = result.user;
    GeneralProperties &g = user.general;
    const char *us = UserSection;
    g.UserOpName = readText(ini, us, "User", NameLimit);
    g.UserEmail = readText(ini, us, "Email", NameLimit);
    g.UserSmtp = readText(ini, us, "SMTP", NameLimit);
    // Timeout is clamped rather than reset: 0 becomes 1, 20000 becomes 10000, and a missing key
    // gives 15.
    user.timeout = std::clamp(ini.readInteger(us, "Timeout", 15), 1, 10000);
    g.UserPop = readText(ini, us, "POP", NameLimit);
    g.UserPopUser = readText(ini, us, "Username", NameLimit);
    // The stored password is raised back before it is cut, so PathLimit counts the plain bytes.
    g.UserPopPassword = cut(raisePassword(text(ini.readString(us, "Password", ""))), PathLimit);
    g.UserHeaderFile = readText(ini, us, "Header File", PathLimit);
    g.UserFooterFile = readText(ini, us, "Footer File", PathLimit);
    g.UserSigFile = readText(ini, us, "Sig File", PathLimit);
    g.UserIncludeHeader = ini.readBool(us, "Include Header", false);
    g.UserIncludeFooter = ini.readBool(us, "Include Footer", false);
    g.UserIncludeSig = ini.readBool(us, "Include Sig", false);
    g.UserSaveLetters = ini.readBool(us, "Save Letters", false);
    user.color = readColor(ini, us, Navy);
    user.hints = ini.readBool(us, "Hints", true);
    user.sounds = ini.readBool(us, "Sounds", true);
    user.autoSave = ini.readBool(us, "Auto Save", true);

    user.listPaths = readListPaths(ini);

    DigestFontSettings &font = result.digestFont;
    font.name = text(ini.readString(DigestFontSection, "Name", "Times New Roman"));
    font.size = ini.readInteger(DigestFontSection, "Size", 8);
    // An out-of-range Size falls back to 8, not to the nearer bound as Timeout does: 0 and 2000
    // both give 8.
    if (font.size < 1 || font.size > 1638)
        font.size = 8;
    // A missing Style reads as "", which clears all four flags.
    applyFontStyleDigits(text(ini.readString(DigestFontSection, "Style", "")), font);
    font.color = readColor(ini, DigestFontSection, Black);
    return result;
}

void writeSettings(const QString &path, const UserSettings &settings)
{
    TIniFile ini(path);
    // Set before any key is written, so the replaced file keeps owner-only access.
    ini.setOwnerOnly(true);
    const GeneralProperties &g = settings.general;
    const char *us = UserSection;
    ini.writeString(us, "User", bytes(g.UserOpName));
    ini.writeString(us, "Email", bytes(g.UserEmail));
    ini.writeString(us, "SMTP", bytes(g.UserSmtp));
    ini.writeInteger(us, "Timeout", settings.timeout);
    ini.writeString(us, "POP", bytes(g.UserPop));
    ini.writeString(us, "Username", bytes(g.UserPopUser));
    ini.writeString(us, "Password", bytes(lowerPassword(g.UserPopPassword)));
    ini.writeString(us, "Header File", bytes(g.UserHeaderFile));
    ini.writeString(us, "Footer File", bytes(g.UserFooterFile));
    ini.writeString(us, "Sig File", bytes(g.UserSigFile));
    ini.writeBool(us, "Include Header", g.UserIncludeHeader);
    ini.writeBool(us, "Include Footer", g.UserIncludeFooter);
    ini.writeBool(us, "Include Sig", g.UserIncludeSig);
    ini.writeBool(us, "Include Header", g.UserIncludeHeader);
    ini.writeBool(us, "Save Letters", g.UserSaveLetters);
    // Masking to the low 24 bits keeps the written value inside the range that readColor accepts.
    ini.writeInteger(us, "Color", int(settings.color & 0xFFFFFF));
    ini.writeBool(us, "Hints", settings.hints);
    ini.writeBool(us, "Sounds", settings.sounds);
    ini.writeBool(us, "Auto Save", settings.autoSave);

    // Count equals the number of List keys written, List0 to List(n-1), so reading takes all of
    // them back in the same order.
    ini.writeInteger(ListsSection, "Count", int(settings.listPaths.size()));
    for (size_t i = 0; i < settings.listPaths.size(); ++i)
        ini.writeString(ListsSection, "List" + std::to_string(i), bytes(settings.listPaths[i]));
    ini.updateFile();
}

void writeDigestFont(const QString &path, const DigestFontSettings &font)
{
    // A separate TIniFile is opened here, so [User Settings] and [Mail Lists] are not set by this
    // call.
    TIniFile ini(path);
    ini.setOwnerOnly(true);
    ini.writeString(DigestFontSection, "Name", bytes(font.name));
    ini.writeInteger(DigestFontSection, "Size", font.size);
    ini.writeString(DigestFontSection, "Style", bytes(fontStyleDigits(font)));
    ini.writeInteger(DigestFontSection, "Color", int(font.color & 0xFFFFFF));
    ini.updateFile();
}

} // namespace Settings
