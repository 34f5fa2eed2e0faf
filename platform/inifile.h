#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QString>

// An INI file with the semantics of Windows' private-profile functions:
// sections in square brackets, "key=value" lines, section and key names
// compared with the a-z fold, the first of duplicate names wins, values
// trimmed of blanks and stripped of one pair of surrounding quotes on read.
// Lines it does not understand, and keys it is not asked about, are kept.
//
// Unlike the Windows calls, writes change the copy in memory; updateFile()
// writes the whole file at once (QSaveFile), so a failure leaves the old file
// as it was. Text is bytes in the Windows code page.
class TIniFile
{
public:
    // Raised by updateFile(); what() is "Unable to write to <path>".
    class WriteError : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    // Reads the file when it exists; a missing or unreadable file reads as
    // empty.
    explicit TIniFile(const QString &fileName);

    const QString &fileName() const { return m_fileName; }
    bool existed() const { return m_existed; }
    // The file is there but could not be read: writing it back would lose what it holds.
    bool readFailed() const { return m_readFailed; }

    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // Decimal digits with an optional sign; anything else gives the default.
    int readInteger(std::string_view section, std::string_view key, int defaultValue) const;
    // An integer, non-zero being true; anything else gives the default.
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;
    bool valueExists(std::string_view section, std::string_view key) const;
    // The keys of a section with their values as read, in file order (duplicates too).
    std::vector<std::pair<std::string, std::string>> entries(std::string_view section) const;

    // A value is cut at its first NUL, CR or LF, which the file cannot hold
    // in a value; a value that reading would trim or unquote is written in
    // quotes, so that it reads back as it was given.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, int value);
    void writeBool(std::string_view section, std::string_view key, bool value);

    // Files that hold a password are created and kept owner-only.
    void setOwnerOnly(bool ownerOnly) { m_ownerOnly = ownerOnly; }

    // Writes the whole file; throws WriteError when that fails, and without writing when
    // the file was there but could not be read.
    void updateFile() const;

    // The bytes updateFile() would write.
    std::string toBytes() const;

    // How a value is written after "key=" and how it reads back (exposed for
    // the tests of other files that use the same rules).
    static std::string encodeValue(std::string_view value);
    static std::string decodeValue(std::string_view rawValue);

private:
    struct Line
    {
        std::string text;  // the whole line as read, or as last written
        std::string key;   // empty when the line holds no key
        std::string value; // the raw value after '=' (before trimming)
    };
    struct Section
    {
        std::string name;          // empty for lines before the first section
        std::string header;        // the "[name]" line as read
        std::vector<Line> lines;
    };

    void parse(const std::string &bytes);
    const Section *findSection(std::string_view name) const;
    Section *findSection(std::string_view name);
    static const Line *findKey(const Section &section, std::string_view key);
    static Line *findKey(Section &section, std::string_view key);

    QString m_fileName;
    bool m_existed = false;
    bool m_readFailed = false;
    bool m_ownerOnly = false;
    std::vector<Section> m_sections;
};
