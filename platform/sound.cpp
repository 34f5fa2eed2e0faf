#include "platform/sound.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

#include "platform/paths.h"

namespace Sound {

namespace {

struct State {
    RequestLog<Request> log;
    // One effect per file, kept for the life of the program so a cue can play to its end.
    QHash<QString, QPointer<QSoundEffect>> effects;
    bool releaseArmed = false;
};

State &state()
{
    static State s;
    return s;
}

// Effects still alive while the application object ends race Qt's sample loader, so they
// go first, while the event loop machinery still stands.
void releaseEffects()
{
    State &s = state();
    for (const QPointer<QSoundEffect> &effect : std::as_const(s.effects))
        delete effect.data();
    s.effects.clear();
    s.releaseArmed = false;
}

void playFile(const QString &path)
{
    State &s = state();
    if (!s.releaseArmed) {
        qAddPostRoutine(releaseEffects);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, releaseEffects);
        s.releaseArmed = true;
    }
    QPointer<QSoundEffect> &effect = s.effects[path];
    if (!effect) {
        effect = new QSoundEffect(qApp);
        effect->setSource(QUrl::fromLocalFile(path));
    }
    // QSoundEffect keeps a play asked for while it loads; a file it cannot play (or no
    // device) leaves it silent.
    effect->stop();
    effect->play();
}

} // namespace

QString locate(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QString();
    const QString inProgram = ProgramFolder::file(name);
    if (QFileInfo(inProgram).isFile())
        return inProgram;
    const QString inCurrent = QDir::current().absoluteFilePath(name);
    if (QFileInfo(inCurrent).isFile())
        return inCurrent;
    return QString();
}

bool play(const QString &name, Missing missing)
{
    Request r;
    r.name = name;
    r.path = locate(name);
    r.found = !r.path.isEmpty();
    r.defaultSound = !r.found && missing == Missing::SystemDefault;
    State &s = state();
    if (s.log.recording()) {
        s.log.keep(r);
        return r.found;
    }
    if (r.found)
        playFile(r.path);
    else if (r.defaultSound)
        QApplication::beep();
    return r.found;
}

void startRecording()
{
    state().log.start();
}

void stopRecording()
{
    state().log.stop();
}

RequestLog<Request> &requestLog()
{
    return state().log;
}

} // namespace Sound
