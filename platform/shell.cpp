/*
 * Starting programs and opening web addresses both go through one process-wide State that holds
 * the request log and two test switches. startProgram checks the path with isProgram and starts it
 * detached. openUrl finds the opener on PATH and runs it as a QProcess owned by the application,
 * reporting failure later through callbacks. While recording, openUrl keeps each request and hands
 * none on, and runPrograms and urlsFail decide what both calls return. stopRecording puts both
 * switches back to their defaults.
 */
#include "platform/shell.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace Shell {

namespace {

struct State {
    RequestLog<Request> log;
    bool runPrograms = true;
    bool urlsFail = false;
};

State &state()
{
    // Built on first use and shared by every function here.
    static State s;
    return s;
}

} // namespace

bool isProgram(const QString &absolutePath)
{
    const QFileInfo info(absolutePath);
    return !absolutePath.isEmpty() && info.isAbsolute() && info.isFile() && info.isExecutable();
}

bool startProgram(const QString &absolutePath)
{
    Request r;
    r.kind = Request::Kind::Program;
    r.target = absolutePath;
    const QFileInfo info(absolutePath);
    r.accepted = isProgram(absolutePath);
    State &s = state();
    const bool recording = s.log.recording();
    if (r.accepted && (!recording || s.runPrograms))
        r.started = QProcess::startDetached(info.absoluteFilePath(), QStringList());
    s.log.keep(r);
    // Example: recording with runPrograms false and an executable path leaves started false, yet
    // this returns true.
    return r.started || (r.accepted && recording && !s.runPrograms);
}

bool openUrl(const QUrl &url, QObject *context, std::function<void()> failed)
{
    Request r;
    r.kind = Request::Kind::Url;
    r.target = url.toString();
    r.accepted = url.isValid() && !url.isRelative();
    State &s = state();
    if (s.log.recording()) {
        s.log.keep(r);
        // While recording, the result follows only validity and urlsFail; nothing is started.
        return r.accepted && !s.urlsFail;
    }
    if (!r.accepted)
        return false;
    const QString opener = QStandardPaths::findExecutable(QLatin1String(UrlOpener));
    if (opener.isEmpty())
        return false;

    // The opener may run as long as the browser it starts; it belongs to the application,
    // so closing the window that asked neither waits for it nor ends it.
    auto *process = new QProcess(QCoreApplication::instance());
    process->setProgram(opener);
    // Fully encoded, so the address reaches the opener as one argument.
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // FailedToStart brings no finished signal, so the process is deleted here; other errors are
    // followed by finished, which deletes it.
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            process->deleteLater();
    });
    if (context && failed) {
        QObject::connect(process, &QProcess::errorOccurred, context, [failed](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart) // otherwise finished follows
                failed();
        });
        QObject::connect(process, &QProcess::finished, context,
                         [failed](int exitCode, QProcess::ExitStatus status) {
                             // A crash or a nonzero exit both count as failure.
                             if (status != QProcess::NormalExit || exitCode != 0)
                                 failed();
                         });
    }
    process->start();
    // True means handed to the opener, not that the address opened.
    return true;
}

void startRecording(bool runPrograms)
{
    State &s = state();
    s.log.start();
    s.runPrograms = runPrograms;
}

void stopRecording()
{
    State &s = state();
    s.log.stop();
    s.runPrograms = true;
    // Cleared here because startRecording does not reset it, so a later recording would otherwise
    // inherit it.
    s.urlsFail = false;
}

void setUrlsFail(bool fail)
{
    state().urlsFail = fail;
}

RequestLog<Request> &requestLog()
{
    return state().log;
}

} // namespace Shell
