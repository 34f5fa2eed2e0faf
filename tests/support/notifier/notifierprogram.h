#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/shell.h"
#include "tests/support/window/testprogram.h"

class TForm1;

// The notifier's program folder for one test: a TestProgram whose programs started through
// the shell are recorded, and whose service names reach nothing until routed. The windows
// are made by the test, after the files they read, and end before it.
class NotifierProgram : public TestProgram
{
public:
    explicit NotifierProgram(const QString &date = QStringLiteral("15.12.2026"),
                             const QString &time = QStringLiteral("10:20:30"));
    ~NotifierProgram();

    QString iniPath() const { return path(QStringLiteral("Mailpeek.ini")); }
    // Mailpeek.ini with its six lines; the password is stored scrambled.
    bool writeIni(const QByteArray &host, const QByteArray &user, const QByteArray &pass,
                  const QByteArray &interval = "5", const QByteArray &start = "False",
                  const QByteArray &client = "");

    // "pop3" reaches the given port on 127.0.0.1; every other name is unknown.
    static void routePop3To(quint16 port);
    // A port on 127.0.0.1 where nothing listens.
    static quint16 closedPort();
    // The server's side of a log-in, as scripted-server lines.
    static QStringList login(const char *user = "u", const char *pass = "p");

    // The POP page filled in as the user does it.
    static void fillLogin(TForm1 &form, const QString &host = QStringLiteral("127.0.0.1"));
    // The text of the last message box, or empty.
    static QString lastBoxText();

private:
    Shell::RecordingScope m_shell;
};
