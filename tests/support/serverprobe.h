#pragma once

#include <functional>

#include <QByteArray>
#include <QtGlobal>

// What the real-server fixtures share while they start their server.

// A port on 127.0.0.1 that was free a moment ago (0 when none could be had).
quint16 freePort();

// Connects to 127.0.0.1:port until the server's first line begins with greeting, then says
// QUIT. False when ms run out first, or as soon as running() says the server has gone.
bool waitForGreeting(quint16 port, const QByteArray &greeting, int ms,
                     const std::function<bool()> &running = {});
