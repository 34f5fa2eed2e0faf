// Hostile SMTP server streams, in arbitrary fragments and with no TCP, through the reply
// reader of a whole send: greeting, HELO, envelope, DATA, body, "." and QUIT.
#include <cstdint>
#include <cstring>
#include <memory>

#include <QApplication>

#include "fuzzsupport.h"
#include "smtpcli.h"
#include "sockettransport.h"
#include "wait.h"
#include "wsocket.h"

namespace {

void noPause(int) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startFuzzApplication("smtp_fuzz", 25);
    TCustomSmtpClient::RecipientPause = noPause;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t seed = data[0];
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    TWSocket::setTransportFactory([&] {
        return std::make_unique<TMemoryTransport>(stream, fragmentSizes(seed), false);
    });

    TWait wait;
    TSmtpClient client;
    client.setWait(&wait);
    client.setHost("127.0.0.1");
    client.setTimeOut(1);
    client.setFromName("a@example.com");
    client.setRcptName({"b@example.com", "c@example.com"});
    client.setHdrFrom("a@example.com");
    client.setHdrTo("b@example.com");
    client.setHdrSubject("Fuzz");
    qsizetype traced = 0;
    client.OnDisplay = [&](QObject *, const QByteArray &msg) {
        traced += msg.size();
        // The manager ends a send from inside the trace on an error reply.
        if ((seed & 0x40) && msg.startsWith("< 5"))
            client.Quit();
    };
    client.OnGetData = [](QObject *, int lineNum, char *msgLine, int maxLen, bool &more) {
        if (lineNum > 3) {
            more = false;
            return;
        }
        std::snprintf(msgLine, size_t(maxLen) + 1, "%sline %d", lineNum == 2 ? "." : "", lineNum);
    };
    try {
        client.Mail();
        client.Quit();
    } catch (const std::exception &) {
    }
    return 0;
}
