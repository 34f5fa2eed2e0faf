// Holds the benchmark's servers: a Dovecot POP3 mailbox of --messages messages of about
// --size bytes and an SMTP sink, both on 127.0.0.1. Prints "pop3 PORT" and "smtp PORT",
// then "ready", and stops both when its standard input closes.
//   benchservers --user U --pass W [--messages N] [--size BYTES]
//   benchservers --postfix
// The second form holds a private Postfix with its default settings instead, delivering
// every recipient into one Maildir: prints "postfix PORT", "queue DIR" (empty once Postfix
// has delivered what it took) and "maildir DIR", then "ready".

#include <cstdio>
#include <iostream>
#include <string>

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/support/dovecot.h"
#include "tests/support/postfixserver.h"
#include "tests/support/smtpsink.h"

namespace {

// A message of about `size` bytes: a few headers and 72-character body lines, one of them
// dot-led, so the client's dot handling is part of the work.
QByteArray makeMessage(int number, int size)
{
    QByteArray m = "From: bench@example.com\r\nTo: list@example.com\r\nSubject: Message "
                   + QByteArray::number(number) + "\r\nDate: Tue, 4 Mar 2003 09:05:07 +0100\r\n\r\n";
    int line = 0;
    while (m.size() < size) {
        QByteArray text = (line % 20 == 5 ? "." : "") + QByteArray::number(number) + "-"
                          + QByteArray::number(line);
        text = text.leftJustified(72, 'x');
        m += text + "\r\n";
        ++line;
    }
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QByteArray user = "bench", pass = "bench";
    int messages = 1000, size = 4096;
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--postfix"))) {
        QTemporaryDir mailRoot;
        QFile::setPermissions(mailRoot.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                   | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                   | QFileDevice::ExeOther | QFileDevice::ReadGroup
                                                   | QFileDevice::ExeGroup);
        const QString mailDir = mailRoot.filePath(QStringLiteral("mail"));
        PostfixServer postfix(mailDir);
        if (!postfix.start()) {
            std::fprintf(stderr, "postfix: %s\n", qPrintable(postfix.errorText()));
            return 1;
        }
        std::printf("postfix %d\nqueue %s\nmaildir %s\nready\n", int(postfix.port()),
                    qPrintable(postfix.folder() + QStringLiteral("/queue")), qPrintable(mailDir));
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        return 0;
    }
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--user")
            user = args[i + 1].toUtf8();
        else if (args[i] == "--pass")
            pass = args[i + 1].toUtf8();
        else if (args[i] == "--messages")
            messages = args[i + 1].toInt();
        else if (args[i] == "--size")
            size = args[i + 1].toInt();
    }

    DovecotServer dovecot;
    for (int n = 1; n <= messages; ++n)
        dovecot.addMessage(makeMessage(n, size));
    if (!dovecot.start(user, pass)) {
        std::fprintf(stderr, "dovecot: %s\n", qPrintable(dovecot.errorText()));
        return 1;
    }
    SmtpSink sink;
    if (!sink.start()) {
        std::fprintf(stderr, "smtp sink: %s\n", qPrintable(sink.errorString()));
        return 1;
    }
    std::printf("pop3 %d\nsmtp %d\nready\n", int(dovecot.port()), int(sink.port()));
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
