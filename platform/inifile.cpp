/*
 * Holds an INI file in memory as sections of lines and keeps each line's own text, so a rewrite
 * reproduces every line that was not changed. The constructor reads and parses the whole file.
 * Lookups go through findSection and findKey, which compare names with an ASCII-only case fold and
 * return the first match. Writes edit or insert Line entries and rebuild only the text of the line
 * they touch. toBytes joins headers and lines with CRLF, and updateFile replaces the file through
 * QSaveFile. Section 0 has no name and no header and holds the lines before the first header; name
 * lookups never return it.
 */
#include "platform/inifile.h"

#include <charconv>
#include <climits>

#include <QFile>
#include <QSaveFile>

namespace {

// CR and LF are not blanks here, because parse has already split lines on them.
bool isBlank(char c)
{
    // What private-profile reading trims around names and values.
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1a';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

char foldAZ(char c)
{
    // Only ASCII letters fold. Bytes above 127 compare exactly, so names whose accented letters
    // differ only in case stay distinct.
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (foldAZ(a[i]) != foldAZ(b[i]))
            return false;
    }
    return true;
}

// Names cannot hold a line break either; the rest of a name is kept.
std::string cutAtBreak(std::string_view s)
{
    // The length 3 is passed because the literal starts with NUL; read as a plain C string, the
    // set would be empty and nothing would be cut.
    const size_t end = s.find_first_of(std::string_view("\0\r\n", 3));
    return std::string(end == std::string_view::npos ? s : s.substr(0, end));
}

bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

} // namespace

TIniFile::TIniFile(const QString &fileName)
    : m_fileName(fileName)
{
    QFile file(fileName);
    // There are four outcomes: opened and read means parsed; a read error, or a file that exists
    // but will not open, sets m_readFailed with nothing parsed; a missing file leaves both flags
    // false and no sections.
    if (file.open(QIODevice::ReadOnly)) {
        m_existed = true;
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            m_readFailed = true;
            return;
        }
        // The length is passed explicitly, so NUL bytes in the file are kept as part of the lines.
        parse(std::string(bytes.constData(), size_t(bytes.size())));
    } else if (file.exists()) {
        m_readFailed = true;
    }
}

void TIniFile::parse(const std::string &bytes)
{
    m_sections.clear();
    // The leading unnamed section is created before any line, so m_sections.back() below is valid
    // from the first line on.
    m_sections.push_back(Section{});
    size_t pos = 0;
    while (pos < bytes.size()) {
        // A line ends at CR, LF or CRLF, and CRLF counts as one break. "a\r\nb\rc" gives the lines
        // "a", "b" and "c". A final "\r\n" adds no empty line, because the loop stops once pos
        // reaches the end.
        size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = bytes.size();
        std::string text = bytes.substr(pos, end - pos);
        pos = end;
        if (pos < bytes.size()) {
            if (bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n')
                pos += 2;
            else
                pos += 1;
        }

        std::string_view body = trimmed(text);
        // A section name is the text between '[' and the first ']', trimmed. Without a ']', the
        // rest of the line is the name, so "[ Main " names "Main". Text after ']' is dropped from
        // the name but kept in the header.
        if (!body.empty() && body.front() == '[') {
            body.remove_prefix(1);
            const size_t close = body.find(']');
            if (close != std::string_view::npos)
                body = body.substr(0, close);
            Section section;
            section.name = std::string(trimmed(body));
            section.header = text;
            m_sections.push_back(std::move(section));
            continue;
        }
        Line line;
        line.text = text;
        const size_t eq = body.find('=');
        // Lines that start with ';' and lines without '=' keep only their text and an empty key,
        // so lookups skip them while toBytes writes them back. A line "=x" also ends up with an
        // empty key once the key is trimmed.
        if (!body.empty() && body.front() != ';' && eq != std::string_view::npos) {
            line.key = std::string(trimmed(body.substr(0, eq)));
            // body was trimmed as a whole, so the value has no trailing blanks but may still start
            // with blanks after '='; decodeValue trims those on read.
            line.value = std::string(body.substr(eq + 1));
        }
        m_sections.back().lines.push_back(std::move(line));
    }
}

const TIniFile::Section *TIniFile::findSection(std::string_view name) const
{
    const std::string_view wanted = trimmed(name);
    // The search starts at index 1 to skip the unnamed leading section, so an empty name can only
    // match a "[]" header.
    for (size_t i = 1; i < m_sections.size(); ++i) {
        if (sameName(m_sections[i].name, wanted))
            return &m_sections[i];
    }
    return nullptr;
}

TIniFile::Section *TIniFile::findSection(std::string_view name)
{
    // The object is non-const in this overload, so the cast only removes the const that as_const
    // added.
    return const_cast<Section *>(std::as_const(*this).findSection(name));
}

const TIniFile::Line *TIniFile::findKey(const Section &section, std::string_view key)
{
    const std::string_view wanted = trimmed(key);
    for (const Line &line : section.lines) {
        // Lines with an empty key are skipped, and the first match wins when a key appears more
        // than once.
        if (!line.key.empty() && sameName(line.key, wanted))
            return &line;
    }
    return nullptr;
}

TIniFile::Line *TIniFile::findKey(Section &section, std::string_view key)
{
    return const_cast<Line *>(findKey(std::as_const(section), key));
}

bool TIniFile::valueExists(std::string_view section, std::string_view key) const
{
    const Section *s = findSection(section);
    return s && findKey(*s, key);
}

std::vector<std::pair<std::string, std::string>> TIniFile::entries(std::string_view section) const
{
    std::vector<std::pair<std::string, std::string>> found;
    if (const Section *s = findSection(section)) {
        for (const Line &line : s->lines) {
            if (!line.key.empty())
                found.emplace_back(line.key, decodeValue(line.value));
        }
    }
    return found;
}

std::string TIniFile::readString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const
{
    const Section *s = findSection(section);
    const Line *line = s ? findKey(*s, key) : nullptr;
    if (!line)
        return std::string(defaultValue);
    return decodeValue(line->value);
}

int TIniFile::readInteger(std::string_view section, std::string_view key, int defaultValue) const
{
    if (!valueExists(section, key))
        return defaultValue;
    // The text is the decoded value, so "\"42\"" in the file reads as 42.
    const std::string text = readString(section, key, {});
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return defaultValue;
    long long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return defaultValue;
        // The check after each digit keeps value at most INT_MAX+1, so the next multiply cannot
        // leave long long. INT_MAX+1 itself is allowed here so that "-2147483648" reads;
        // "2147483648" gets through the loop and is refused below.
        value = value * 10 + (c - '0');
        if (value > (long long)INT_MAX + 1)
            return defaultValue;
    }
    if (negative)
        value = -value;
    if (value < INT_MIN || value > INT_MAX)
        return defaultValue;
    return int(value);
}

bool TIniFile::readBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    // A value that is not an integer gives the default, not false: "yes" reads as defaultValue.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::string TIniFile::encodeValue(std::string_view value)
{
    std::string v = cutAtBreak(value);
    if (v.empty())
        return v;
    // Quoting keeps leading and trailing blanks and quote characters intact. " x" is written as
    // "\" x\"", and "'a" as "\"'a\"", which decodeValue turns back into "'a".
    if (isBlank(v.front()) || isBlank(v.back()) || isQuote(v.front()) || isQuote(v.back()))
        return '"' + v + '"';
    return v;
}

std::string TIniFile::decodeValue(std::string_view rawValue)
{
    std::string_view v = trimmed(rawValue);
    // Only one pair of identical quote characters is removed. "\"a'" stays as it is, and so does a
    // lone quote character, because more than one character is required.
    if (v.size() > 1 && isQuote(v.front()) && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

void TIniFile::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    // m_sections is empty only when parse never ran, that is for a missing or unreadable file.
    if (m_sections.empty())
        m_sections.push_back(Section{});
    // Names are cut at their first break and trimmed, the same way lookups trim them, so a later
    // read finds them.
    const std::string sectionName = std::string(trimmed(cutAtBreak(section)));
    const std::string keyName = std::string(trimmed(cutAtBreak(key)));
    const std::string encoded = encodeValue(value);

    Section *s = findSection(sectionName);
    if (!s) {
        // A new section starts after one blank line, as the Windows writer does.
        Section &last = m_sections.back();
        // A blank line goes in before the new header only when the file already has content and
        // its last line is not blank. A named last section with no lines also gets one.
        const bool hasContent = m_sections.size() > 1 || !last.lines.empty();
        if (hasContent && (last.lines.empty() || !trimmed(last.lines.back().text).empty()))
            last.lines.push_back(Line{});
        Section fresh;
        fresh.name = sectionName;
        fresh.header = '[' + sectionName + ']';
        m_sections.push_back(std::move(fresh));
        s = &m_sections.back();
    }
    if (Line *line = findKey(*s, keyName)) {
        line->value = encoded;
        // The line is rebuilt from the stored key, so the key keeps its spelling from the file,
        // but spacing around '=' is lost: "Key = v" becomes "Key=v".
        line->text = line->key + '=' + encoded;
        return;
    }
    // A new key goes after the section's last non-blank line.
    size_t at = s->lines.size();
    // Trailing blank lines are stepped over so that the gap before the next header stays after the
    // new key. With lines "a=1" and "", "b=2" is inserted at index 1.
    while (at > 0 && trimmed(s->lines[at - 1].text).empty())
        --at;
    Line line;
    line.key = keyName;
    line.value = encoded;
    line.text = keyName + '=' + encoded;
    s->lines.insert(s->lines.begin() + long(at), std::move(line));
}

void TIniFile::writeInteger(std::string_view section, std::string_view key, int value)
{
    writeString(section, key, std::to_string(value));
}

void TIniFile::writeBool(std::string_view section, std::string_view key, bool value)
{
    writeString(section, key, value ? "1" : "0");
}

std::string TIniFile::toBytes() const
{
    std::string out;
    for (size_t i = 0; i < m_sections.size(); ++i) {
        const Section &s = m_sections[i];
        // Section 0 has no header line, so only its lines are written.
        if (i > 0) {
            out += s.header;
            out += "\r\n";
        }
        for (const Line &line : s.lines) {
            out += line.text;
            // Every line, the last one included, ends with CRLF, whatever break the file used
            // before.
            out += "\r\n";
        }
    }
    return out;
}

void TIniFile::updateFile() const
{
    const std::string bytes = toBytes();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a throw
    // before commit leaves the old file in place.
    QSaveFile file(m_fileName);
    const auto fail = [this]() {
        throw WriteError("Unable to write to " + m_fileName.toStdString());
    };
    // Written whole, it would lose every line it holds that was not read.
    if (m_readFailed)
        fail();
    if (!file.open(QIODevice::WriteOnly))
        fail();
    if (m_ownerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        fail();
    if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        fail();
    if (!file.commit())
        fail();
}
