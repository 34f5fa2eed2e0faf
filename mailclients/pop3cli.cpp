#include "mailclients/pop3cli.h"

#include "platform/processmessages.h"
#include "platform/wait.h"
#include "platform/wsocket.h"

EIntOverflow::EIntOverflow()
    : std::runtime_error("Integer overflow")
{
}

namespace pop3cli {

const char *SkipBlanks(const char *text)
{
    while (*text == '\t' || *text == '\n' || *text == '\r' || *text == ' ')
        ++text;
    return text;
}

quint32 ParseDecimal(const char *text, bool checkOverflow, const char **end)
{
    text = SkipBlanks(text);
    quint32 value = 0;
    while (*text >= '0' && *text <= '9') {
        const quint64 next = quint64(value) * 10 + quint64(*text - '0');
        if (checkOverflow && next > 2147483647u)
            throw EIntOverflow();
        value = quint32(next);
        ++text;
    }
    if (end)
        *end = text;
    return value;
}

QByteArray TrimValue(const QByteArray &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && uchar(text[from]) <= ' ')
        ++from;
    while (to > from && uchar(text[to - 1]) <= ' ')
        --to;
    QByteArray out = text.mid(from, to - from);
    for (char &c : out)
        if (c == '\r' || c == '\n')
            c = ' ';
    return out;
}

qint64 AnnouncedOctets(QByteArrayView reply)
{
    if (!reply.startsWith("+OK "))
        return -1;
    qsizetype i = 4;
    qint64 value = 0;
    const qsizetype digitsFrom = i;
    while (i < reply.size() && reply[i] >= '0' && reply[i] <= '9' && i - digitsFrom < 12)
        value = value * 10 + (reply[i++] - '0');
    if (i == digitsFrom || !reply.sliced(i).startsWith(" octets"))
        return -1;
    return value;
}

} // namespace pop3cli

TCustomPop3Client::TCustomPop3Client(QObject *AOwner, QByteArray port, bool checkOverflow)
    : TLineClient(AOwner, std::move(port), "-ERR ", "POP3")
    , m_checkOverflow(checkOverflow)
{
    m_socket->OnLineTooLong = [this] { SocketLineTooLong(); };
}

TCustomPop3Client::~TCustomPop3Client()
{
    m_socket->OnLineTooLong = nullptr;
}

TPop3Client::TPop3Client(QObject *AOwner)
    : TCustomPop3Client(AOwner, "pop3", false)
{
}

TNotifierPop3Client::TNotifierPop3Client(QObject *AOwner)
    : TCustomPop3Client(AOwner, "pop3", true)
{
}

QByteArray TCustomPop3Client::LastResponse() const
{
    return m_inMessageLine ? m_messageLine.toByteArray() : m_lastResponse;
}

QByteArrayView TCustomPop3Client::LastResponseView() const
{
    return m_inMessageLine ? m_messageLine : QByteArrayView(m_lastResponse);
}

void TCustomPop3Client::SocketLineTooLong()
{
    m_lineCut = true;
}

void TCustomPop3Client::SocketSessionClosed()
{
    // The socket has already ended its own wait; stopping the wait control's innermost wait
    // here could end another client's wait running inside ours.
    m_state = pop3Disconnected;
}

void TCustomPop3Client::fire(const TNotifyEvent &event)
{
    if (event)
        event(this);
}

void TCustomPop3Client::SendCommand(const QByteArray &line, const QByteArray &shown)
{
    TraceCommand(shown.isEmpty() ? line : shown);
    WriteLine(line);
}

bool TCustomPop3Client::GetResponse()
{
    // A QUIT from a timer inside a line handler ends that line's view.
    m_inMessageLine = false;
    const bool got = m_socket->ReadReplyLine(m_timeOut, m_lastResponse);
    // No reply while the connection is up: its time ran out, even when a shared wait told
    // another client.
    const bool timedOut = !got && m_socket->State() == wsConnected;
    if (timedOut)
        EndTimedOutSession();
    Display("< " + m_lastResponse);
    if (timedOut) {
        ReceiveTimedOut();
        return false;
    }
    return !m_lastResponse.isEmpty() && m_lastResponse.at(0) == '+';
}

void TCustomPop3Client::ReceiveTimedOut()
{
    m_errorMessage = "-ERR Receive Timeout";
    Display(m_errorMessage);
}

bool TCustomPop3Client::Connect()
{
    if (const std::optional<bool> ended = OpenSession(m_state != pop3Disconnected))
        return *ended;
    if (!GetResponse()) {
        SetErrorMessage();
        m_socket->Close();
        return false;
    }
    m_state = pop3WaitingUser;
    return true;
}

bool TCustomPop3Client::User()
{
    if (m_state >= pop3WaitingPass) {
        m_errorMessage = "-ERR USER command invalid now";
        Display(m_errorMessage);
        return false;
    }
    if (m_state == pop3Disconnected && !Connect())
        return false;
    SendCommand("USER " + pop3cli::TrimValue(m_userName));
    if (!GetResponse())
        return false;
    m_state = pop3WaitingPass;
    return true;
}

bool TCustomPop3Client::PassCommand(const QByteArray &word)
{
    if (m_state >= pop3Transaction) {
        m_errorMessage = "-ERR " + word + " command invalid now";
        Display(m_errorMessage);
        return false;
    }
    if (m_state < pop3WaitingPass && !User())
        return false;
    SendCommand(word + " " + pop3cli::TrimValue(m_passWord), word + " ****");
    if (!GetResponse())
        return false;
    m_state = pop3Transaction;
    return true;
}

bool TCustomPop3Client::Pass()
{
    return PassCommand("PASS");
}

bool TCustomPop3Client::TransactionCommand(const QByteArray &word, const QByteArray &argument)
{
    if (m_state < pop3Transaction && !Pass())
        return false;
    if (m_state == pop3Transaction) {
        SendCommand(argument.isEmpty() ? word : word + " " + argument);
        return GetResponse();
    }
    m_errorMessage = "-ERR " + word + " command invalid now";
    Display(m_errorMessage);
    return false;
}

bool TCustomPop3Client::ParseCountAndSize()
{
    const char *p = m_lastResponse.constData();
    while (*p && !(*p >= '0' && *p <= '9'))
        ++p;
    if (!*p) {
        m_msgCount = 0;
        m_msgSize = 0;
        return false;
    }
    const char *after = nullptr;
    m_msgCount = int(pop3cli::ParseDecimal(p, m_checkOverflow, &after));
    p = pop3cli::SkipBlanks(after);
    if (!*p) {
        m_msgCount = 0;
        m_msgSize = 0;
        return false;
    }
    m_msgSize = int(pop3cli::ParseDecimal(p, m_checkOverflow));
    return true;
}

bool TCustomPop3Client::Stat()
{
    m_msgCount = 0;
    m_msgSize = 0;
    if (!TransactionCommand("STAT", QByteArray()))
        return false;
    return ParseCountAndSize();
}

bool TCustomPop3Client::ReceiveMultiLine(const TNotifyEvent &onBegin, const TNotifyEvent &onLine,
                                         const TNotifyEvent &onEnd)
{
    fire(onBegin);
    bool complete = false;
    // The lines are handed out as views of the socket's buffer: a message is never copied
    // here, only by an owner that keeps it. The socket cuts a line after 254 characters; the
    // pieces of such a line are joined in m_longLine and handed out as the one line.
    QByteArrayView line;
    // Every read that has to wait runs the event loop anyway; lines that are already here
    // come in a burst, and pumping after each of them would cost more than the lines. A pump
    // of its own learns how long this owner's lines take from the first one on.
    TMessagePump pump;
    const auto endLine = [this] {
        m_inMessageLine = false;
        m_messageLine = QByteArrayView();
    };
    const auto deliver = [&](QByteArrayView text) {
        m_messageLine = text;
        m_inMessageLine = true;
        fire(onLine);
        endLine();
    };
    // A line that the connection's end or a time-out broke off is the message's as far as it
    // came.
    const auto deliverBrokenLine = [&] {
        if (!m_longLine.isEmpty())
            deliver(m_longLine);
    };
    m_longLine.clear();
    try {
        // The next piece continues a line that the socket cut.
        bool joining = false;
        for (;;) {
            m_lineCut = false;
            // Lines that arrived before a close are still the message's.
            bool got = false;
            if (m_socket->State() == wsConnected || m_socket->lineReady())
                got = m_socket->ReadLineView(m_timeOut, line);
            m_lastResponse.clear();
            if (!got && m_socket->State() != wsConnected) {
                deliverBrokenLine();
                m_errorMessage = "-ERR Disconneced unexpectedly";
                Display(m_errorMessage);
                break;
            }
            // A read that brought no line while the connection is up ran out of time, even
            // when a shared wait told another client. A line that did come is the message's,
            // whoever the wait told of a time-out.
            if (!got) {
                deliverBrokenLine();
                EndTimedOutSession();
                ReceiveTimedOut();
                break;
            }
            const bool cut = m_lineCut;
            // Only a real line start is the end mark or dot-stuffed.
            if (!joining) {
                if (!cut && line.size() == 1 && line[0] == '.') {
                    complete = true;
                    break;
                }
                if (line.size() >= 2 && line[0] == '.' && line[1] == '.')
                    line = line.sliced(1);
            }
            if (cut || joining) {
                m_longLine.append(line);
                // Past the limit, the line so far goes out and the rest follows as a line of
                // its own, which is no line start.
                if (m_longLine.size() > MessageLineLimit) {
                    deliver(QByteArrayView(m_longLine).first(MessageLineLimit));
                    m_longLine.remove(0, MessageLineLimit);
                }
                joining = cut;
                if (!cut) {
                    deliver(m_longLine);
                    m_longLine.clear();
                }
            } else {
                deliver(line);
            }
            pump.pump();
        }
    } catch (...) {
        if (m_inMessageLine)
            m_lastResponse = m_messageLine.toByteArray();
        endLine();
        m_longLine.clear();
        fire(onEnd);
        throw;
    }
    m_longLine.clear();
    fire(onEnd);
    return complete;
}

bool TCustomPop3Client::Retr()
{
    if (!TransactionCommand("RETR", QByteArray::number(m_msgNum)))
        return false;
    return ReceiveMultiLine(OnMessageBegin, OnMessageLine, OnMessageEnd);
}

bool TCustomPop3Client::Dele()
{
    return TransactionCommand("DELE", QByteArray::number(m_msgNum));
}

bool TCustomPop3Client::Rset()
{
    return TransactionCommand("RSET", QByteArray());
}

bool TCustomPop3Client::Quit()
{
    return CloseSession(m_state != pop3Disconnected, [this] {
        SendCommand("QUIT");
        return GetResponse();
    });
}
