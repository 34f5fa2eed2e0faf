#include "shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>

namespace Shell {

namespace {

struct State {
    RequestLog<Request> log;
    bool runPrograms = true;
    bool urlsFail = false;
};

State &state()
{
    static State s;
    return s;
}

} // namespace

bool startProgram(const QString &absolutePath)
{
    Request r;
    r.kind = Request::Kind::Program;
    r.target = absolutePath;
    const QFileInfo info(absolutePath);
    r.accepted = !absolutePath.isEmpty() && info.isAbsolute() && info.isFile()
                 && info.isExecutable();
    State &s = state();
    const bool recording = s.log.recording();
    if (r.accepted && (!recording || s.runPrograms))
        r.started = QProcess::startDetached(info.absoluteFilePath(), QStringList());
    s.log.keep(r);
    return r.started || (r.accepted && recording && !s.runPrograms);
}

bool openUrl(const QUrl &url)
{
    Request r;
    r.kind = Request::Kind::Url;
    r.target = url.toString();
    r.accepted = url.isValid() && !url.isRelative();
    State &s = state();
    if (s.log.recording()) {
        s.log.keep(r);
        return r.accepted && !s.urlsFail;
    }
    r.started = r.accepted && QDesktopServices::openUrl(url);
    return r.started;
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
