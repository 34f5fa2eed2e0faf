#pragma once

#include <cstdint>
#include <vector>

#include <QApplication>
#include <QByteArray>

#include "wsocket.h"

// Fragment sizes for a fuzzed server stream: 0 plays it in one piece; any other seed gives
// pieces of 1 to 16 bytes, cycling, so line ends fall at every place in a read.
inline std::vector<int> fragmentSizes(uint8_t seed)
{
    if (seed == 0)
        return {1 << 20};
    std::vector<int> sizes;
    for (int i = 0; i < 8; ++i)
        sizes.push_back(1 + ((seed >> (i % 4)) + i * 5) % 16);
    return sizes;
}

// The application a client's waits need, on the offscreen platform, with every service name
// resolving to `port` (the transport under test ignores it).
inline void startFuzzApplication(const char *name, int port)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static QByteArray programName(name);
    static char *qtArgv[] = {programName.data(), nullptr};
    new QApplication(qtArgc, qtArgv);
    TWSocket::setServiceLookup([port](const QByteArray &) { return port; });
}
