// Measuring driver: fetches every message of a POP3 mailbox with TPop3Client.
//   pop3fetch --host H --port P --user U --pass W --out DIR
// Writes DIR/N.eml (the lines as received, each ended by CR LF) and prints
// "fetched N messages".

#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include "pop3cli.h"
#include "wait.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: pop3fetch --host H --port P --user U --pass W --out DIR\n");
    return 2;
}

int fail(const TPop3Client &client, const char *step)
{
    const QByteArray why = client.ErrorMessage().isEmpty() ? client.LastResponse()
                                                           : client.ErrorMessage();
    std::fprintf(stderr, "pop3fetch: %s failed: %s\n", step, why.constData());
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString host, port, user, pass, out;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        const QString &key = args[i];
        const QString &value = args[i + 1];
        if (key == QLatin1String("--host"))
            host = value;
        else if (key == QLatin1String("--port"))
            port = value;
        else if (key == QLatin1String("--user"))
            user = value;
        else if (key == QLatin1String("--pass"))
            pass = value;
        else if (key == QLatin1String("--out"))
            out = value;
        else
            return usage();
    }
    if (args.size() % 2 != 0 || host.isEmpty() || port.isEmpty() || out.isEmpty())
        return usage();
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "pop3fetch: cannot create %s\n", qPrintable(out));
        return 1;
    }

    TWait wait;
    TPop3Client client;
    client.setWait(&wait);
    client.setHost(host.toLocal8Bit());
    client.setPort(port.toLocal8Bit());
    client.setUserName(user.toLocal8Bit());
    client.setPassWord(pass.toLocal8Bit());

    QByteArray message;
    // Emptied, not freed: every message reuses the buffer of the ones before.
    client.OnMessageBegin = [&](QObject *) { message.resize(0); };
    client.OnMessageLine = [&](QObject *) {
        message += client.LastResponse();
        message += "\r\n";
    };

    if (!client.Stat())
        return fail(client, "STAT");
    const int count = client.MsgCount();
    const QDir dir(out);
    for (int n = 1; n <= count; ++n) {
        client.setMsgNum(n);
        if (!client.Retr())
            return fail(client, "RETR");
        QFile file(dir.filePath(QString::number(n) + QStringLiteral(".eml")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(message) != message.size()) {
            std::fprintf(stderr, "pop3fetch: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    if (!client.Quit())
        return fail(client, "QUIT");
    std::printf("fetched %d messages\n", count);
    return 0;
}
