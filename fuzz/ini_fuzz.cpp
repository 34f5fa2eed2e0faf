// Arbitrary bytes as either program's settings file. The INI reader must end on any input;
// what Quillpost reads from it, written and read again, is the same; so is what Mailpeek
// reads from its file of lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "fuzz/fuzzfiles.h"
#include "manager/core/passwordshift.h"
#include "manager/core/settings.h"
#include "notifier/core/mailpeekini.h"
#include "platform/inifile.h"

namespace {

QTemporaryDir *scratch = nullptr;

bool sameGeneral(const Settings::GeneralProperties &a, const Settings::GeneralProperties &b)
{
    return a.UserOpName == b.UserOpName && a.UserEmail == b.UserEmail && a.UserSmtp == b.UserSmtp
        && a.UserPop == b.UserPop && a.UserPopUser == b.UserPopUser
        && a.UserPopPassword == b.UserPopPassword && a.UserHeaderFile == b.UserHeaderFile
        && a.UserFooterFile == b.UserFooterFile && a.UserSigFile == b.UserSigFile
        && a.UserIncludeHeader == b.UserIncludeHeader && a.UserIncludeFooter == b.UserIncludeFooter
        && a.UserIncludeSig == b.UserIncludeSig && a.UserSaveLetters == b.UserSaveLetters;
}

bool sameUser(const Settings::UserSettings &a, const Settings::UserSettings &b)
{
    return sameGeneral(a.general, b.general) && a.timeout == b.timeout && a.color == b.color
        && a.hints == b.hints && a.sounds == b.sounds && a.autoSave == b.autoSave
        && a.listPaths == b.listPaths;
}

bool sameFont(const Settings::DigestFontSettings &a, const Settings::DigestFontSettings &b)
{
    return a.name == b.name && a.size == b.size && a.bold == b.bold && a.italic == b.italic
        && a.underline == b.underline && a.strikeOut == b.strikeOut && a.color == b.color;
}

bool sameMailpeek(const MailpeekIni::Settings &a, const MailpeekIni::Settings &b)
{
    return a.host == b.host && a.user == b.user && a.password == b.password
        && a.interval == b.interval && a.checkAtStartup == b.checkAtStartup
        && a.mailClient == b.mailClient;
}

// Returns the list count the file holds.
int iniFile(const QString &path, QByteArrayView input)
{
    const TIniFile ini(path);
    // What the file held is kept: reading its own bytes again answers the same.
    const std::string bytes = ini.toBytes();
    const QString copy = scratch->filePath(QStringLiteral("copy.ini"));
    writeFile(copy, QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    TIniFile back(copy);
    for (const char *section : {"User Settings", "Mail Lists", "Digest Font", ""}) {
        for (const char *key : {"User", "Count", "List0", "Name", "Color", "Password", ""})
            check(back.readString(section, key, "?") == ini.readString(section, key, "?"));
    }
    // A value from the input goes in and reads back, cut at the first byte a line cannot hold.
    std::string value(input.data(), std::size_t(qMin<qsizetype>(input.size(), 300)));
    back.writeString("Fuzz", "Key", value);
    const std::size_t stop = value.find_first_of(std::string("\0\r\n", 3));
    if (stop != std::string::npos)
        value.resize(stop);
    check(back.readString("Fuzz", "Key", "?") == value);
    return ini.readInteger("Mail Lists", "Count", 0);
}

// The file cannot hold a NUL in a value: the writer cuts there, as its rule says.
QByteArray storable(const QByteArray &value)
{
    const qsizetype nul = value.indexOf('\0');
    return nul < 0 ? value : value.left(nul);
}

Settings::UserSettings asWritten(Settings::UserSettings s)
{
    Settings::GeneralProperties &g = s.general;
    for (QByteArray *field : {&g.UserOpName, &g.UserEmail, &g.UserSmtp, &g.UserPop,
                              &g.UserPopUser, &g.UserHeaderFile, &g.UserFooterFile,
                              &g.UserSigFile})
        *field = storable(*field);
    g.UserPopPassword = raisePassword(storable(lowerPassword(g.UserPopPassword)));
    for (QByteArray &p : s.listPaths)
        p = storable(p);
    return s;
}

void managerSettings(const QString &path)
{
    const Settings::SettingsFile read = Settings::readSettings(path);
    const QString again = scratch->filePath(QStringLiteral("again.ini"));
    QFile::remove(again);
    Settings::writeSettings(again, read.user);
    Settings::writeDigestFont(again, read.digestFont);
    const Settings::SettingsFile back = Settings::readSettings(again);
    check(back.existed);
    check(sameUser(back.user, asWritten(read.user)));
    Settings::DigestFontSettings font = read.digestFont;
    font.name = storable(font.name);
    check(sameFont(back.digestFont, font));
}

void notifierSettings(QByteArrayView input)
{
    const MailpeekIni::ReadResult r = MailpeekIni::parse(input.toByteArray());
    const QByteArray out = MailpeekIni::format(r.settings);
    const MailpeekIni::ReadResult back = MailpeekIni::parse(out);
    check(back.stop == MailpeekIni::ReadStop::Complete);
    check(sameMailpeek(back.settings, r.settings));
    check(MailpeekIni::format(back.settings) == out);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static char name[] = "ini_fuzz";
    scratch = startFileHarness(name);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = scratch->filePath(QStringLiteral("in.ini"));
    writeFile(path, input);
    // A list count far beyond any real list set costs time in proportion; that bound is the
    // settings reader's, not this target's to find again and again.
    if (iniFile(path, input) <= 4096)
        managerSettings(path);
    notifierSettings(input);
    return 0;
}
