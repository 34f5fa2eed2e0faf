#pragma once

#include <QString>
#include <QTemporaryDir>

#include "platform/dialogs.h"
#include "platform/sound.h"

// A program folder of its own for one test: a temporary folder that the programs take for
// their own, fixed date and time texts, dialogs scripted and sound cues recorded. Its end
// fails the running test when a dialog was left unanswered, then undoes all of it. Make it
// before the window and let it end after the window, so that the window's own end counts.
class TestProgram
{
public:
    explicit TestProgram(const QString &date = QStringLiteral("12/14/2026"),
                         const QString &time = QStringLiteral("10:00:00 AM"));
    ~TestProgram();
    TestProgram(const TestProgram &) = delete;
    TestProgram &operator=(const TestProgram &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString folder() const { return m_dir.path(); }
    // A file or folder in the program folder ("News/News.qpl").
    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    // The names of the sound cues asked for so far, in order.
    static QStringList soundNames();

private:
    QTemporaryDir m_dir;
    Dialogs::ScriptScope m_dialogs;
    Sound::RecordingScope m_sounds;
};
