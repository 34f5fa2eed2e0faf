#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include <QApplication>
#include <QByteArray>
#include <QByteArrayList>

#include "fuzz/fuzzcheck.h"
#include "platform/sockettransport.h"
#include "platform/wsocket.h"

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

// The memory transport, keeping what the client wrote where the harness can read it after
// the transport is gone.
class RecordingTransport : public TMemoryTransport
{
public:
    RecordingTransport(QByteArray server, std::vector<int> sizes, QByteArray *log)
        : TMemoryTransport(std::move(server), std::move(sizes), false), m_log(log)
    {
    }
    void write(const QByteArray &bytes) override
    {
        TMemoryTransport::write(bytes);
        *m_log = written();
    }

private:
    QByteArray *m_log;
};

// Every connection the client opens plays the whole stream; written gets one entry per
// connection with what the client sent on it.
inline void playServer(const QByteArray &stream, uint8_t seed, std::deque<QByteArray> &written)
{
    written.clear();
    TWSocket::setTransportFactory([&stream, seed, &written] {
        written.emplace_back();
        return std::make_unique<RecordingTransport>(stream, fragmentSizes(seed), &written.back());
    });
}

// The command lines of what a client sent: whole lines, each ended by CR LF and holding
// neither CR nor LF of its own.
inline QByteArrayList sentLines(const QByteArray &bytes)
{
    QByteArrayList lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf("\r\n", start);
        check(end >= 0);
        const QByteArray line = bytes.mid(start, end - start);
        check(!line.contains('\r') && !line.contains('\n'));
        lines << line;
        start = end + 2;
    }
    return lines;
}

// Nothing follows a QUIT on its connection.
inline void checkQuitLast(const QByteArrayList &lines)
{
    const qsizetype quit = lines.indexOf("QUIT");
    check(quit < 0 || quit == lines.size() - 1);
}

// Each line sent is traced as "> " and the line (as shown), in the order sent.
inline void checkTracedInOrder(const QByteArrayList &shown, const QByteArrayList &trace)
{
    qsizetype at = 0;
    for (const QByteArray &line : shown) {
        while (at < trace.size() && trace[at] != "> " + line)
            ++at;
        check(at < trace.size());
        ++at;
    }
}
