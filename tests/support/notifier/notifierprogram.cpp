/*
 * Test folder for the notifier. It writes Mailpeek.ini, routes the pop3 service name to a chosen
 * port, and offers scripted log-in lines and form helpers. The service lookup is process-wide:
 * routePop3To sets it and the destructor clears it, and the shell recording scope lives as long as
 * the object.
 */
#include "tests/support/notifier/notifierprogram.h"

#include <QHostAddress>
#include <QTcpServer>

#include "notifier/core/mailpeekini.h"
#include "notifier/form1.h"
#include "platform/dialogs.h"
#include "platform/lineedit.h"
#include "tests/support/testfiles.h"
#include "platform/wait.h" // form1.h holds the wait by QPointer
#include "platform/wsocket.h"

NotifierProgram::NotifierProgram(const QString &date, const QString &time)
    : TestProgram(date, time)
{
}

NotifierProgram::~NotifierProgram()
{
    // Resets the process-wide lookup so routing does not carry over to the next test.
    TWSocket::setServiceLookup({});
}

bool NotifierProgram::writeIni(const QByteArray &host, const QByteArray &user,
                               const QByteArray &pass, const QByteArray &interval,
                               const QByteArray &start, const QByteArray &client)
{
    // The section line, then host, user, scrambled password, interval, start and client, each
    // ended by CR LF.
    return writeFile(iniPath(), "[Mailpeek Preferences]\r\n" + host + "\r\n" + user + "\r\n"
                                    + MailpeekIni::scramble(pass) + "\r\n" + interval + "\r\n"
                                    + start + "\r\n" + client + "\r\n");
}

void NotifierProgram::routePop3To(quint16 port)
{
    TWSocket::setServiceLookup([port](const QByteArray &service) {
        // Any name but pop3 maps to -1.
        return service == "pop3" ? int(port) : -1;
    });
}

quint16 NotifierProgram::closedPort()
{
    QTcpServer s;
    // Port 0 lets the system pick a free port; after close, nothing listens on it.
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

QStringList NotifierProgram::login(const char *user, const char *pass)
{
    // Example: the defaults give S: +OK ready, C: USER u, S: +OK, C: PASS p, S: +OK logged in.
    return {"S: +OK ready", QStringLiteral("C: USER %1").arg(user), "S: +OK",
            QStringLiteral("C: PASS %1").arg(pass), "S: +OK logged in"};
}

void NotifierProgram::fillLogin(TForm1 &form, const QString &host)
{
    form.POPEDT->setText(host);
    form.UserEDT->setText(QStringLiteral("u"));
    form.PassEDT->setText(QStringLiteral("p"));
}

QString NotifierProgram::lastBoxText()
{
    const QStringList t = Dialogs::script().texts();
    // Empty when no box has been recorded.
    return t.isEmpty() ? QString() : t.last();
}
