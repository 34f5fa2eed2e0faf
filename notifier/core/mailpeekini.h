#pragma once

#include <QByteArray>
#include <QString>

// "Mailpeek.ini": seven text lines read by position, each ending with CR LF,
// bytes in Windows-1252.
//   1 "[Mailpeek Preferences]"   2 POP server   3 user name
//   4 password, scrambled        5 check interval in minutes
//   6 "True" / "False": check at start-up     7 mail client path
namespace MailpeekIni {

inline constexpr const char *FileName = "Mailpeek.ini";
inline constexpr const char *Heading = "[Mailpeek Preferences]";

// Written as code - PasswordShift, read as code + PasswordShift (mod 256).
// With 5, only the control codes 15 and 18 would land on LF and CR, and
// no control code can be typed into the password edit.
inline constexpr int PasswordShift = 5;

struct Settings {
    QByteArray host;
    QByteArray user;
    QByteArray password; // in clear
    int interval = 5;    // minutes, as read (the spin edit clamps it)
    bool checkAtStartup = false;
    QByteArray mailClient;
};

enum class ReadStop {
    NoFile,      // not opened: nothing read
    BadInterval, // lines 2 to 4 read, line 5 no number
    Complete,    // every line read
};

struct ReadResult {
    Settings settings; // fields past the stop keep their defaults
    ReadStop stop = ReadStop::NoFile;
    bool stoppedEarly() const { return stop != ReadStop::Complete; }
};

QByteArray scramble(const QByteArray &password);
QByteArray unscramble(const QByteArray &stored);

// Drops every control byte (below 32, and 127): a line of this file, or a
// POP3 command, must never be split or extended by a stored value.
QByteArray stripControls(const QByteArray &text);

// Line 5: optional blanks, an optional sign, decimal digits; false otherwise
// or when the value does not fit an int.
bool parseInterval(const QByteArray &line, int *value);

ReadResult parse(const QByteArray &bytes);
QByteArray format(const Settings &settings);

ReadResult read(const QString &path);
// Whole or not at all (QSaveFile), owner-only since it holds the password.
bool write(const QString &path, const Settings &settings);

// The manager program beside this one, proposed as the mail client when
// the settings could not be read to the end; empty when it is not there.
QString proposedMailClient(const QString &programFolder);

} // namespace MailpeekIni
