#pragma once

#include <QList>
#include <QString>

#include "platform/requestlog.h"

// Sound cues: short sound files played by their bare names, never waited for.
namespace Sound {

// What happens when the file cannot be found.
enum class Missing {
    Ignore,        // nothing is played
    SystemDefault, // the system's default sound (a beep) plays instead
};

// The file for a bare name: the program folder first, then the current folder; empty when
// neither holds it.
QString locate(const QString &name);

// Plays the cue asynchronously; returns whether its file was found. A missing device or a
// file that will not play is ignored.
bool play(const QString &name, Missing missing = Missing::Ignore);

struct Request {
    QString name;            // as asked for
    QString path;            // the file found, or empty
    bool found = false;
    bool defaultSound = false; // the system default sound was played instead
};

// The test seam: while recording, every request is kept and nothing is played.
void startRecording();
void stopRecording();
RequestLog<Request> &requestLog();
inline bool recording() { return requestLog().recording(); }
inline QList<Request> requests() { return requestLog().requests(); }
inline void clearRequests() { requestLog().clear(); }

class RecordingScope
{
public:
    RecordingScope() { startRecording(); }
    ~RecordingScope() { stopRecording(); }
    RecordingScope(const RecordingScope &) = delete;
    RecordingScope &operator=(const RecordingScope &) = delete;
};

} // namespace Sound
