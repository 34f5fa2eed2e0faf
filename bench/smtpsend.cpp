// Measuring driver: sends one message to every address of a file with TSmtpClient.
//   smtpsend --host H --port P --from A --rcpt-file F --subject S --body-file B
//            [--attach FILE]... [--no-pauses]
// F holds one address a line; B is the body, one body line a line (CR LF, LF or CR).
// Prints the outcome and ErrorMessage. --no-pauses (this driver only) takes the one-second
// recipient pauses out and prints the time they would have cost on a line of their own.

#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include "mailclients/smtpcli.h"
#include "platform/codepage.h"
#include "platform/wait.h"

namespace {

// Total milliseconds of recipient pauses recorded by countPause, which is only installed under
// --no-pauses; it and g_pauses are printed on the last line.
qint64 g_pausedMs = 0;
int g_pauses = 0;

// Installed as TCustomSmtpClient::RecipientPause under --no-pauses, it only adds up the pause it
// is asked for and returns without sleeping, so the timed Mail() leaves the pauses out while their
// count and cost are still reported.
void countPause(int milliseconds)
{
    g_pausedMs += milliseconds;
    ++g_pauses;
}

int usage()
{
    std::fprintf(stderr, "usage: smtpsend --host H --port P --from A --rcpt-file F --subject S "
                         "--body-file B [--attach FILE]... [--no-pauses]\n");
    return 2;
}

// Lines are appended to the list, not replacing what it holds. An empty file gives no lines and
// still returns true; only a failed open returns false. With skipEmpty, lines that are blank after
// trimming are dropped, but kept lines are not trimmed. Example: "a\r\n\r\nb\r" becomes "a\n\nb",
// giving ["a","b"] with skipEmpty and ["a","","b"] without.
bool readLines(const QString &path, QByteArrayList &lines, bool skipEmpty)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray all = file.readAll();
    // CR LF must become LF before lone CRs do; in the other order each CR LF would become two line
    // ends and add an empty line.
    all.replace("\r\n", "\n");
    all.replace('\r', '\n');
    // Only one trailing line end is dropped, so a final newline adds no empty last line, but a
    // second one still gives an empty last line.
    if (all.endsWith('\n'))
        all.chop(1);
    if (all.isEmpty())
        return true;
    for (const QByteArray &line : all.split('\n'))
        if (!skipEmpty || !line.trimmed().isEmpty())
            lines << line;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString host, port, from, rcptFile, subject, bodyFile;
    QStringList attachments;
    bool noPauses = false;
    // --no-pauses takes no value; every other key takes the next argument, and a key in last place
    // with no value is a usage error.
    for (int i = 0; i < args.size(); ++i) {
        const QString &key = args[i];
        if (key == QLatin1String("--no-pauses")) {
            noPauses = true;
            continue;
        }
        if (i + 1 >= args.size())
            return usage();
        const QString &value = args[++i];
        if (key == QLatin1String("--host"))
            host = value;
        else if (key == QLatin1String("--port"))
            port = value;
        else if (key == QLatin1String("--from"))
            from = value;
        else if (key == QLatin1String("--rcpt-file"))
            rcptFile = value;
        else if (key == QLatin1String("--subject"))
            subject = value;
        else if (key == QLatin1String("--body-file"))
            bodyFile = value;
        else if (key == QLatin1String("--attach"))
            attachments << value;
        else
            return usage();
    }
    // The subject may be left empty and attachments are optional; the other five options are
    // required.
    if (host.isEmpty() || port.isEmpty() || from.isEmpty() || rcptFile.isEmpty() ||
        bodyFile.isEmpty())
        return usage();

    QByteArrayList rcpts, body;
    if (!readLines(rcptFile, rcpts, true)) {
        std::fprintf(stderr, "smtpsend: cannot read %s\n", qPrintable(rcptFile));
        return 1;
    }
    if (!readLines(bodyFile, body, false)) {
        std::fprintf(stderr, "smtpsend: cannot read %s\n", qPrintable(bodyFile));
        return 1;
    }

    TWait wait;
    TSmtpClient client;
    client.setWait(&wait);
    client.setHost(CodePage::fromUnicode(host));
    client.setPort(CodePage::fromUnicode(port));
    client.setFromName(CodePage::fromUnicode(from));
    client.setHdrFrom(CodePage::fromUnicode(from));
    // The To header is set to the sender's own address; the real recipients go only to
    // setRcptName.
    client.setHdrTo(CodePage::fromUnicode(from));
    client.setHdrSubject(CodePage::fromUnicode(subject));
    client.setRcptName(rcpts);
    QByteArrayList files;
    for (const QString &a : attachments)
        files << CodePage::fromUnicode(a);
    // setEmailFiles can throw SmtpException, which is reported and ends the program with status 1
    // before any connection is made.
    try {
        client.setEmailFiles(files);
    } catch (const SmtpException &e) {
        std::fprintf(stderr, "smtpsend: %s\n", e.what());
        return 1;
    }
    // lineNum counts from 1; once it passes the last body line, setting more to false ends the
    // body. With two body lines, call 3 ends it. qstrncpy with maxLen + 1 copies at most maxLen
    // characters plus the terminating null, so a longer body line is cut to maxLen.
    client.OnGetData = [&body](QObject *, int lineNum, char *line, int maxLen, bool &more) {
        if (lineNum > body.size()) {
            more = false;
            return;
        }
        qstrncpy(line, body.at(lineNum - 1).constData(), size_t(maxLen) + 1);
    };
    if (noPauses)
        TCustomSmtpClient::RecipientPause = &countPause;

    QElapsedTimer clock;
    clock.start();
    // Only Mail() is timed; Quit() runs outside the clock, and its result is not checked.
    const bool sent = client.Mail();
    const qint64 elapsed = clock.elapsed();
    client.Quit();

    std::printf("%s: %lld recipients, %lld body lines, %lld attachments in %lld ms\n",
                sent ? "sent" : "not sent", qlonglong(rcpts.size()), qlonglong(body.size()),
                qlonglong(files.size()), qlonglong(elapsed));
    std::printf("ErrorMessage: %s\n", client.ErrorMessage().constData());
    if (noPauses)
        std::printf("pauses taken out: %d, %lld ms\n", g_pauses, qlonglong(g_pausedMs));
    return sent ? 0 : 1;
}
