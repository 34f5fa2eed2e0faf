#include "shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>

namespace Shell {

namespace {

struct State {
    bool recording = false;
    bool runPrograms = true;
    bool urlsFail = false;
    QList<Request> requests;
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
    if (r.accepted && (!s.recording || s.runPrograms))
        r.started = QProcess::startDetached(info.absoluteFilePath(), QStringList());
    if (s.recording)
        s.requests.append(r);
    return r.started || (r.accepted && s.recording && !s.runPrograms);
}

bool openUrl(const QUrl &url)
{
    Request r;
    r.kind = Request::Kind::Url;
    r.target = url.toString();
    r.accepted = url.isValid() && !url.isRelative();
    State &s = state();
    if (s.recording) {
        s.requests.append(r);
        return r.accepted && !s.urlsFail;
    }
    r.started = r.accepted && QDesktopServices::openUrl(url);
    return r.started;
}

void startRecording(bool runPrograms)
{
    State &s = state();
    s.recording = true;
    s.runPrograms = runPrograms;
    s.requests.clear();
}

void stopRecording()
{
    state().recording = false;
    state().runPrograms = true;
    state().urlsFail = false;
}

void setUrlsFail(bool fail)
{
    state().urlsFail = fail;
}

bool recording()
{
    return state().recording;
}

QList<Request> requests()
{
    return state().requests;
}

void clearRequests()
{
    state().requests.clear();
}

} // namespace Shell
