#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

// A stand-in for the desktop's web-address opener, first on PATH while it lives. It keeps the
// arguments it was started with and ends with the given exit code; a held opener waits for
// release() first, so a test sees what happens while it runs.
class FakeOpener
{
public:
    enum class Kind { Exits, Held, Missing };
    FakeOpener(Kind kind, int exitCode);
    ~FakeOpener();
    FakeOpener(const FakeOpener &) = delete;
    FakeOpener &operator=(const FakeOpener &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    // The arguments of its last start; empty while it has not started.
    QStringList arguments() const;
    [[nodiscard]] bool release();

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};
