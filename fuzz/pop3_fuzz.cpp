// Hostile POP3 server streams, in arbitrary fragments and with no TCP, through a whole
// session of both client variants: log-in, STAT, RETR, DELE, RSET, QUIT.
#include <cstdint>
#include <cstring>
#include <memory>

#include <QApplication>

#include "fuzzsupport.h"
#include "pop3cli.h"
#include "sockettransport.h"
#include "wait.h"
#include "wsocket.h"

namespace {

template <class Client>
void runSession(const QByteArray &stream, uint8_t seed)
{
    TWSocket::setTransportFactory([&] {
        return std::make_unique<TMemoryTransport>(stream, fragmentSizes(seed), false);
    });
    TWait wait;
    Client client;
    client.setWait(&wait);
    client.setHost("127.0.0.1");
    client.setUserName("joe");
    client.setPassWord("secret");
    client.setTimeOut(1);
    qsizetype traced = 0;
    client.OnDisplay = [&](QObject *, const QByteArray &msg) { traced += msg.size(); };
    client.OnMessageLine = [&](QObject *sender) {
        traced += static_cast<Client *>(sender)->LastResponse().size();
    };
    try {
        if (client.Connect() && client.User() && client.Pass() && client.Stat()) {
            client.setMsgNum(1);
            client.Retr();
            client.Dele();
            client.Rset();
        }
        client.Quit();
    } catch (const std::exception &) {
        // The notifier's variant raises on a count above 2147483647.
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startFuzzApplication("pop3_fuzz", 110);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t seed = data[0];
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (seed & 0x80)
        runSession<TNotifierPop3Client>(stream, seed & 0x7f);
    else
        runSession<TPop3Client>(stream, seed);
    return 0;
}
