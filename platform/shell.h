#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include "requestlog.h"

// Starting programs and opening web addresses, with no shell in between.
namespace Shell {

// Starts the program at an absolute path, detached, with no arguments, in the current folder.
// Refuses (false) a path that is not absolute or not an existing executable file; a path with
// blanks or shell characters stays one file name.
bool startProgram(const QString &absolutePath);

// Opens a web address in the default browser.
bool openUrl(const QUrl &url);

struct Request {
    enum class Kind { Program, Url };
    Kind kind = Kind::Program;
    QString target;        // the path or the address
    bool accepted = false; // the path was an executable file / the address was valid
    bool started = false;  // the program was started or the address handed on
};

// The test seam: while recording, every request is kept. Programs still start unless
// runPrograms is false (then an accepted path counts as started); web addresses are never
// opened, and a valid one counts as opened.
void startRecording(bool runPrograms = true);
void stopRecording();
// While recording: web addresses fail to open, as when no browser can be started.
void setUrlsFail(bool fail);
RequestLog<Request> &requestLog();
inline bool recording() { return requestLog().recording(); }
inline QList<Request> requests() { return requestLog().requests(); }
inline void clearRequests() { requestLog().clear(); }

class RecordingScope
{
public:
    explicit RecordingScope(bool runPrograms = true) { startRecording(runPrograms); }
    ~RecordingScope() { stopRecording(); }
    RecordingScope(const RecordingScope &) = delete;
    RecordingScope &operator=(const RecordingScope &) = delete;
};

} // namespace Shell
