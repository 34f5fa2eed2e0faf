#pragma once

#include <functional>

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include "platform/requestlog.h"

// Starting programs and opening web addresses, with no shell in between.
namespace Shell {

// Starts the program at an absolute path, detached, with no arguments, in the current folder.
// Refuses (false) a path that is not absolute or not an existing executable file; a path with
// blanks or shell characters stays one file name.
bool startProgram(const QString &absolutePath);
// What startProgram accepts: an absolute path to an executable file.
bool isProgram(const QString &absolutePath);

// The program that opens a web address in the user's default browser.
inline constexpr char UrlOpener[] = "xdg-open";

// Hands a web address to the opener (found on PATH, started with the address as its one
// argument) and returns without waiting for it. False at once for an address that is not
// absolute or when there is no opener; otherwise failed runs later, in context, when the
// opener cannot be started or ends with a failure (not once context is gone).
bool openUrl(const QUrl &url, QObject *context = nullptr, std::function<void()> failed = {});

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
