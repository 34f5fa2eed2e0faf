#pragma once

#include <QByteArray>
#include <QProcess>

// A private X server (Xvfb) on a free display of its own, for tests of real windows on X.
class XvfbServer
{
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    static bool installed();
    // False when the server does not come up.
    bool start();
    // The display name, ":N".
    QByteArray display() const { return m_display; }

private:
    QProcess m_server;
    QByteArray m_display;
};
