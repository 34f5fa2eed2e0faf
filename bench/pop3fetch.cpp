// Measuring driver: fetches every message of a POP3 mailbox with TPop3Client.
//   pop3fetch --host H --port P --user U --pass W --out DIR
// Writes DIR/N.eml (the lines as received, each ended by CR LF) and prints
// "fetched N messages".

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include "mailclients/pop3cli.h"
#include "platform/wait.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: pop3fetch --host H --port P --user U --pass W --out DIR\n");
    return 2;
}

int fail(const TPop3Client &client, const char *step)
{
    const QByteArray why = client.ErrorMessage().isEmpty() ? client.LastResponse()
                                                           : client.ErrorMessage();
    std::fprintf(stderr, "pop3fetch: %s failed: %s\n", step, why.constData());
    return 1;
}

// Writes the fetched messages on a thread of its own, so the disk never holds up the next
// RETR. The first file that cannot be written stops the writing.
class FileWriter {
public:
    FileWriter()
        : m_thread([this] { run(); })
    {
    }
    ~FileWriter() { finish(); }

    void add(QString path, QByteArray data)
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.emplace_back(std::move(path), std::move(data));
        }
        m_wake.notify_one();
    }

    // A buffer for the next message: one already written, with its room kept, when there is
    // one. Fresh room for every message would fault in each of its pages again.
    QByteArray spare()
    {
        std::lock_guard lock(m_mutex);
        if (m_spare.empty())
            return QByteArray();
        QByteArray buffer = std::move(m_spare.back());
        m_spare.pop_back();
        return buffer;
    }

    // The file that could not be written, or an empty text.
    QString failed()
    {
        std::lock_guard lock(m_mutex);
        return m_failed;
    }

    // Writes what is queued and ends the thread.
    QString finish()
    {
        if (m_thread.joinable()) {
            {
                std::lock_guard lock(m_mutex);
                m_closing = true;
            }
            m_wake.notify_one();
            m_thread.join();
        }
        return failed();
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            auto [path, data] = std::move(m_queue.front());
            m_queue.pop_front();
            if (!m_failed.isEmpty())
                continue;
            lock.unlock();
            QFile file(path);
            const bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                            file.write(data) == data.size() && file.flush();
            file.close();
            data.resize(0);
            lock.lock();
            if (!ok)
                m_failed = path;
            if (m_spare.size() < MaxSpare)
                m_spare.push_back(std::move(data));
        }
    }

    static constexpr std::size_t MaxSpare = 4;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::pair<QString, QByteArray>> m_queue;
    std::vector<QByteArray> m_spare;
    bool m_closing = false;
    QString m_failed;
    std::thread m_thread;
};

int cannotWrite(const QString &path)
{
    std::fprintf(stderr, "pop3fetch: cannot write %s\n", qPrintable(path));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString host, port, user, pass, out;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        const QString &key = args[i];
        const QString &value = args[i + 1];
        if (key == QLatin1String("--host"))
            host = value;
        else if (key == QLatin1String("--port"))
            port = value;
        else if (key == QLatin1String("--user"))
            user = value;
        else if (key == QLatin1String("--pass"))
            pass = value;
        else if (key == QLatin1String("--out"))
            out = value;
        else
            return usage();
    }
    if (args.size() % 2 != 0 || host.isEmpty() || port.isEmpty() || out.isEmpty())
        return usage();
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "pop3fetch: cannot create %s\n", qPrintable(out));
        return 1;
    }

    TWait wait;
    TPop3Client client;
    client.setWait(&wait);
    client.setHost(host.toLocal8Bit());
    client.setPort(port.toLocal8Bit());
    client.setUserName(user.toLocal8Bit());
    client.setPassWord(pass.toLocal8Bit());

    FileWriter writer;
    QByteArray message;
    client.OnMessageBegin = [&](QObject *) {
        message = writer.spare();
        // The reply announces the size; a little more holds the line ends it does not count.
        const qint64 octets = pop3cli::AnnouncedOctets(client.LastResponseView());
        if (octets > 0)
            message.reserve(qsizetype(std::min<qint64>(octets + octets / 16 + 64, 64 << 20)));
    };
    client.OnMessageLine = [&](QObject *) {
        // One copy of the line and its end into the room reserved above.
        const QByteArrayView line = client.LastResponseView();
        const qsizetype at = message.size();
        message.resize(at + line.size() + 2);
        char *to = message.data() + at;
        std::memcpy(to, line.data(), std::size_t(line.size()));
        to[line.size()] = '\r';
        to[line.size() + 1] = '\n';
    };

    if (!client.Stat())
        return fail(client, "STAT");
    const int count = client.MsgCount();
    const QDir dir(out);
    for (int n = 1; n <= count; ++n) {
        client.setMsgNum(n);
        if (!client.Retr())
            return fail(client, "RETR");
        writer.add(dir.filePath(QString::number(n) + QStringLiteral(".eml")), std::move(message));
        message = QByteArray();
        const QString failed = writer.failed();
        if (!failed.isEmpty())
            return cannotWrite(failed);
    }
    if (const QString failed = writer.finish(); !failed.isEmpty())
        return cannotWrite(failed);
    if (!client.Quit())
        return fail(client, "QUIT");
    std::printf("fetched %d messages\n", count);
    return 0;
}
