#include "mailclients/smtpcli.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include <QFileInfo>
#include <QThread>

#include "platform/codepage.h"
#include "platform/filebytes.h"
#include "platform/processmessages.h"
#include "platform/wait.h"
#include "platform/wsocket.h"

namespace {

const char *const EnglishDays[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char *const EnglishMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A CR or LF inside a value would end the command or header line early and let the rest
// pass as a command or header of its own.
QByteArray blankLineBreaks(QByteArray text)
{
    for (char &c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

QByteArray quoted(const QByteArray &text)
{
    return '"' + text + '"';
}

// A quoted-string (RFC 822 3.3): a double quote or backslash inside is escaped.
QByteArray quotedString(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// The zero-terminated buffers of the header events would end a line at a NUL.
QByteArray withoutNul(QByteArray text)
{
    text.removeIf([](char c) { return c == '\0'; });
    return text;
}

bool isControl(char c)
{
    return quint8(c) < 0x20 || quint8(c) == 0x7f;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Where the angle brackets of "Name <addr>" open: the first "<" outside a quoted name;
// -1 when a ">" comes first or there is none.
qsizetype angleOpen(const QByteArray &text)
{
    bool inQuotes = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (inQuotes) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inQuotes = false;
        } else if (c == '"') {
            inQuotes = true;
        } else if (c == '<') {
            return i;
        } else if (c == '>') {
            return -1;
        }
    }
    return -1;
}

// One address as a path carries it: a quoted local part or none, then nothing that a
// server would read as the end of the path or the start of a parameter.
bool isPath(const QByteArray &path)
{
    if (path.isEmpty())
        return false;
    qsizetype i = 0;
    if (path.at(0) == '"') {
        for (i = 1; i < path.size() && path.at(i) != '"'; ++i) {
            if (isControl(path.at(i)))
                return false;
            if (path.at(i) == '\\' && (++i >= path.size() || isControl(path.at(i))))
                return false;
        }
        if (i + 1 >= path.size() || path.at(i + 1) != '@')
            return false;
        ++i;
    }
    for (; i < path.size(); ++i) {
        const char c = path.at(i);
        if (isControl(c) || c == ' ' || c == '<' || c == '>' || c == '"')
            return false;
    }
    return true;
}

// The place to fold a line longer than the limit: the last blank that can start the next
// line, or the place after the last comma, that leaves at most the limit before it and
// something other than blanks. Returns the place and whether a blank must be added there.
std::pair<qsizetype, bool> foldPlace(const QByteArray &line, qsizetype limit)
{
    qsizetype firstText = 0;
    while (firstText < line.size() && isBlank(line.at(firstText)))
        ++firstText;
    for (qsizetype i = qMin(limit, line.size() - 1); i > firstText; --i) {
        if (isBlank(line.at(i)))
            return {i, false};
        if (line.at(i - 1) == ',')
            return {i, true};
    }
    return {limit, true};
}

QByteArray foldOneLine(QByteArray line)
{
    QByteArray out;
    while (line.size() > smtpcli::MaxHeaderLine) {
        const auto [at, addBlank] = foldPlace(line, smtpcli::MaxHeaderLine);
        out += line.left(at) + "\r\n";
        line = (addBlank ? QByteArray(" ") : QByteArray()) + line.mid(at);
    }
    return out + line;
}

// Copies text into a zero-terminated buffer that takes maxLen characters.
void copyToBuffer(char *buffer, int maxLen, const QByteArray &text)
{
    const int n = int(qMin<qsizetype>(text.size(), maxLen));
    std::memcpy(buffer, text.constData(), size_t(n));
    buffer[n] = '\0';
}

QByteArray fileNameOnly(const QByteArray &name)
{
    return CodePage::fromUnicode(QFileInfo(CodePage::toUnicode(name)).fileName());
}

} // namespace

SmtpException::SmtpException(const QByteArray &message)
    : std::runtime_error(message.toStdString())
{
}

namespace smtpcli {

const char *SkipBlanks(const char *text)
{
    while (*text == '\t' || *text == '\n' || *text == '\r' || *text == ' ')
        ++text;
    return text;
}

quint32 ParseDecimal(const char *text)
{
    text = SkipBlanks(text);
    quint32 value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10u + quint32(*text - '0');
        ++text;
    }
    return value;
}

int ReplyCode(const QByteArray &line)
{
    if (line.size() < 3)
        return 0;
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        const char c = line.at(i);
        if (c < '0' || c > '9')
            return 0;
        code = code * 10 + (c - '0');
    }
    return code;
}

bool IsLastReplyLine(const QByteArray &line)
{
    return line.size() < 4 || line.at(3) != '-';
}

RecipientReply ClassifyRecipientReply(int code, bool acceptedInTransaction)
{
    if (code == 250 || code == 251)
        return RecipientReply::Accepted;
    // Only after an accepted recipient is a 452 the transaction's limit; before one it is
    // this recipient's own refusal (a full mailbox, say).
    if (code == int(TCustomSmtpClient::TooManyRecipients) && acceptedInTransaction)
        return RecipientReply::LimitReached;
    return code >= 400 && code < 500 ? RecipientReply::RefusedForNow : RecipientReply::Refused;
}

QByteArray FormatMailDate(const QDateTime &dateTime)
{
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    int offset = dateTime.offsetFromUtc() / 60;
    const char sign = offset < 0 ? '-' : '+';
    offset = qAbs(offset);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d %c%02d%02d",
                  EnglishDays[date.dayOfWeek() - 1], date.day(), EnglishMonths[date.month() - 1],
                  date.year(), time.hour(), time.minute(), time.second(), sign, offset / 60,
                  offset % 60);
    return QByteArray(text);
}

QByteArray TrimBlanks(const QByteArray &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && quint8(text.at(begin)) <= 0x20)
        ++begin;
    while (end > begin && quint8(text.at(end - 1)) <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

std::optional<QByteArray> MailPath(const QByteArray &field)
{
    if (field.contains('\0'))
        return std::nullopt;
    QByteArray text = TrimBlanks(field);
    // Not in a name either: a line break there makes the text before the brackets no name.
    if (std::any_of(text.cbegin(), text.cend(), isControl))
        return std::nullopt;
    if (text.endsWith('>')) {
        const qsizetype open = angleOpen(text);
        if (open < 0)
            return std::nullopt;
        text = text.mid(open + 1, text.size() - open - 2);
    }
    if (!isPath(text))
        return std::nullopt;
    return text;
}

QByteArray ShownField(const QByteArray &field)
{
    QByteArray shown = field;
    for (char &c : shown)
        if (isControl(c))
            c = '?';
    return shown;
}

QByteArray LeftOutLine(const QByteArray &field)
{
    return "Left out as no mail address: \"" + ShownField(field) + '"';
}

QByteArray FoldHeaderLine(const QByteArray &text)
{
    QByteArray out;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf("\r\n", start);
        out += foldOneLine(text.mid(start, end < 0 ? -1 : end - start));
        if (end < 0)
            return out;
        out += "\r\n";
        start = end + 2;
    }
}

} // namespace smtpcli

using namespace smtpcli;

// ---------------------------------------------------------------------------------------------
// TCustomSmtpClient

TCustomSmtpClient::PauseFunction TCustomSmtpClient::RecipientPause = &TCustomSmtpClient::blockingPause;

void TCustomSmtpClient::blockingPause(int milliseconds)
{
    // Blocks on purpose: no events run during the pause.
    QThread::msleep(ulong(milliseconds));
}

TCustomSmtpClient::TCustomSmtpClient(QObject *AOwner)
    : TLineClient(AOwner, "smtp", QByteArray(), "SMTP")
{
}

TCustomSmtpClient::~TCustomSmtpClient() = default;

void TCustomSmtpClient::setRcptName(const QByteArrayList &lines)
{
    m_rcptName.clear();
    m_rcptName.reserve(lines.size());
    for (const QByteArray &line : lines) {
        m_rcptName.append(line);
        m_pump.pump();
    }
}

void TCustomSmtpClient::SessionOpened()
{
    // Set before the trace: its handler may let a close by the peer run already.
    m_state = smtpConnected;
    m_dataSent = false;
}

void TCustomSmtpClient::setNotConnectedError()
{
    m_lastResponse = "554 not connected";
    SetErrorMessage();
}

void TCustomSmtpClient::SocketSessionClosed()
{
    // The socket has already ended its own running wait.
    m_state = smtpDisconnected;
}

void TCustomSmtpClient::SendCommand(const QByteArray &line)
{
    if (m_state == smtpDisconnected)
        return;
    TraceCommand(line);
    if (m_state == smtpDisconnected) // the owner quit while its events ran
        return;
    WriteLine(line);
}

quint32 TCustomSmtpClient::GetResponse()
{
    const auto notConnected = [this] {
        m_lastResponse = "554 not connected";
        Display("< " + m_lastResponse);
    };
    if (m_state == smtpDisconnected) {
        notConnected();
        m_timedOut = false;
        return quint32(ReplyCode(m_lastResponse));
    }
    // One time-out for the whole reply, however many lines it has.
    const QDeadlineTimer until = m_socket->deadline(m_timeOut);
    // While a line of this reply is awaited, a Quit from the owner's events reads the rest
    // of it before its QUIT, within the same time, and leaves it here: the reply answers
    // this step, not the QUIT.
    const bool outerAwaited = std::exchange(m_replyAwaited, true);
    const QDeadlineTimer outerUntil = std::exchange(m_replyUntil, until);
    // A read nested in the Quit leaves the outer read's reply where it found it.
    std::optional<QByteArray> outerTaken = std::exchange(m_replyTaken, std::nullopt);
    for (;;) {
        m_pump.pump();
        if (m_replyTaken)
            break;
        if (m_state == smtpDisconnected) {
            notConnected();
            break;
        }
        QByteArray line;
        const bool fromServer = readReplyLine(until, line);
        if (m_replyTaken)
            break;
        const bool last = !fromServer || IsLastReplyLine(line);
        if (last)
            m_replyAwaited = false;
        m_lastResponse = line;
        Display("< " + line);
        // A handler that quit from the trace read the QUIT's reply; this step keeps its own.
        m_lastResponse = line;
        if (last || m_replyTaken || m_state == smtpDisconnected)
            break;
    }
    m_replyAwaited = outerAwaited;
    m_replyUntil = outerUntil;
    if (m_replyTaken)
        m_lastResponse = *m_replyTaken;
    m_replyTaken = std::move(outerTaken);
    m_timedOut = false;
    return quint32(ReplyCode(m_lastResponse));
}

bool TCustomSmtpClient::readReplyLine(const QDeadlineTimer &until, QByteArray &line)
{
    const bool gotLine = m_socket->ReadReplyLine(until, line);
    if (!gotLine && (m_state == smtpDisconnected || m_socket->State() != wsConnected)) {
        // The peer went away before it replied. Disconnected before the trace, so a handler
        // that quits from it finds nothing left to send.
        m_state = smtpDisconnected;
        line = "554 not connected";
        return false;
    }
    if (m_timedOut || !gotLine) {
        // Closed before the trace, so a handler that quits from it sends nothing.
        EndTimedOutSession();
        line = "554 receive timeout";
        return false;
    }
    return true;
}

void TCustomSmtpClient::takeAwaitedReply()
{
    // The rest of the reply that an outer read awaits, traced as it comes.
    QByteArray line;
    for (;;) {
        const bool fromServer = readReplyLine(m_replyUntil, line);
        m_lastResponse = line;
        Display("< " + line);
        if (!fromServer || IsLastReplyLine(line))
            break;
    }
    m_replyAwaited = false;
    m_replyTaken = line;
    m_lastResponse = line;
    m_timedOut = false;
}

bool TCustomSmtpClient::CheckReply(quint32 code, bool close)
{
    const bool failed = GetResponse() != code;
    if (failed) {
        SetErrorMessage();
        if (close)
            m_socket->Close();
    }
    return failed;
}

bool TCustomSmtpClient::Connect()
{
    m_ownerQuit = false;
    if (const std::optional<bool> ended = OpenSession(m_state != smtpDisconnected)) {
        if (!*ended && m_ownerQuit)
            setNotConnectedError();
        return *ended;
    }
    if (CheckReply(220, true))
        return false;
    const QByteArray signOn = blankLineBreaks(m_signOn);
    SendCommand("HELO " + (signOn.isEmpty() ? TWSocket::LocalHostName() : signOn));
    if (CheckReply(250, true))
        return false;
    // An owner that quit while the greeting or HELO was under way leaves nothing to be ready
    // on.
    if (m_state == smtpDisconnected) {
        setNotConnectedError();
        return false;
    }
    m_state = smtpReady;
    return true;
}

QByteArray TCustomSmtpClient::SendHeaderLine(char *buffer, int size)
{
    TriggerHeaderLine(buffer, size);
    buffer[size - 1] = '\0';
    if (buffer[0] == '\0')
        return QByteArray();
    const QByteArray line = FoldHeaderLine(QByteArray(buffer));
    SendCommand(line);
    return line;
}

void TCustomSmtpClient::abandonMessage(const QByteArray &reason)
{
    // Without the final "." the server drops the incomplete message instead of delivering it.
    if (m_state != smtpDisconnected)
        m_socket->Close();
    m_errorMessage = "Message not sent: " + reason;
    Display(m_errorMessage);
}

bool TCustomSmtpClient::Mail()
{
    // A sender that is no address is never sent from: not even a connection is made. An
    // empty one is the null sender.
    const std::optional<QByteArray> sender =
        TrimBlanks(m_fromName).isEmpty() && !m_fromName.contains('\0')
            ? std::optional<QByteArray>(QByteArray())
            : MailPath(m_fromName);
    if (!sender) {
        m_errorMessage = "Not a mail address: \"" + ShownField(m_fromName) + '"';
        Display(m_errorMessage);
        return false;
    }
    if (m_state == smtpDisconnected) {
        // The owner's Quit ended its session; only its own Connect starts another.
        if (m_ownerQuit) {
            setNotConnectedError();
            return false;
        }
        if (!Connect())
            return false;
    }
    m_timedOut = false;

    // A server whose limit of recipients per transaction is reached answers 452: the message
    // goes to those accepted so far, and a further transaction on the same connection carries
    // the rest, with the very lines the first one sent.
    QByteArrayList message;
    qsizetype first = 0;   // the first recipient of this transaction
    qsizetype offered = 0; // recipients offered once: the pauses count over the whole list
    bool delivered = false; // an earlier transaction was accepted
    for (;;) {
        SendCommand("MAIL FROM:<" + *sender + ">");
        if (CheckReply(250, false))
            return false;

        // A refused recipient is recorded and skipped.
        qsizetype deferred = -1;
        int accepted = 0;
        for (qsizetype i = first; i < m_rcptName.size(); ++i) {
            if (i >= offered) {
                if (i % 100 == 0 && m_state != smtpDisconnected)
                    RecipientPause(1000);
                offered = i + 1;
            }
            m_pump.pump();
            // No field goes into the envelope but as one path.
            const std::optional<QByteArray> path = MailPath(m_rcptName.at(i));
            if (!path) {
                const QByteArray note = LeftOutLine(m_rcptName.at(i));
                Display(note);
                if (m_errorMessage.isEmpty())
                    m_errorMessage = note;
                continue;
            }
            SendCommand("RCPT TO:<" + *path + ">");
            const RecipientReply reply = ClassifyRecipientReply(int(GetResponse()), accepted > 0);
            if (reply == RecipientReply::Accepted) {
                ++accepted;
                continue;
            }
            if (reply == RecipientReply::LimitReached && m_state != smtpDisconnected) {
                deferred = i;
                break;
            }
            SetErrorMessage();
        }
        // Every recipient offered was refused: no DATA without a recipient, the
        // transaction is ended instead.
        if (accepted == 0 && first < m_rcptName.size()) {
            Rset();
            return delivered;
        }

        SendCommand("DATA");
        m_dataSent = m_state != smtpDisconnected;
        if (CheckReply(354, false)) {
            m_dataSent = false;
            return false;
        }
        if (!delivered) {
            if (!sendMessage(deferred >= 0 ? &message : nullptr))
                return false;
        } else {
            for (const QByteArray &line : message) {
                if (m_state != smtpReady)
                    break;
                SendCommand(line);
                m_pump.pump();
            }
        }
        SendCommand(".");
        m_dataSent = false;
        if (CheckReply(250, false))
            return false;
        if (deferred < 0)
            return true;
        first = deferred;
        delivered = true;
    }
}

bool TCustomSmtpClient::sendMessage(QByteArrayList *kept)
{
    const auto send = [this, kept](const QByteArray &line) {
        SendCommand(line);
        if (kept)
            kept->append(line);
    };

    QByteArrayList header;
    header << "From: " + blankLineBreaks(m_hdrFrom) << "To: " + blankLineBreaks(m_hdrTo)
           << "Subject: " + blankLineBreaks(m_hdrSubject) << "Mime-Version: 1.0"
           << "Content-Type: text/plain; charset=" + quoted(m_charSet)
           << "Date: " + FormatMailDate(QDateTime::currentDateTime());
    TriggerProcessHeader(header);
    std::vector<char> buffer;
    for (const QByteArray &line : header) {
        m_pump.pump();
        const QByteArray text = withoutNul(line);
        const int size = HeaderBufferSize + int(qMax<qsizetype>(0, text.size() - HeaderLineRoom));
        buffer.assign(size_t(size), '\0');
        copyToBuffer(buffer.data(), size - 1, text);
        const QByteArray sent = SendHeaderLine(buffer.data(), size);
        if (kept && !sent.isEmpty())
            kept->append(sent);
    }
    send(QByteArray());

    // One byte beyond the handler's MaxLen characters and zero, for the doubled dot.
    char line[BodyLineMax + 2];
    bool more = true;
    int lineNum = 1;
    while (more && m_state == smtpReady) {
        line[0] = '\0';
        try {
            TriggerGetData(lineNum, line, BodyLineMax, more);
        } catch (const std::exception &e) {
            abandonMessage(QByteArray(e.what()));
            return false;
        } catch (...) {
            abandonMessage("unknown error while reading the message body");
            return false;
        }
        if (!more)
            break;
        line[BodyLineMax] = '\0';
        if (line[0] == '.')
            std::memmove(line + 1, line, std::strlen(line) + 1);
        send(QByteArray(line));
        ++lineNum;
        m_pump.pump();
    }
    return true;
}

bool TCustomSmtpClient::Quit()
{
    // A handler that quits from the trace of this QUIT's own reply finds it under way: one
    // QUIT goes out, and nothing after it.
    if (m_quitting)
        return true;
    m_ownerQuit = true;
    // A connection still coming up is dropped: no session to end yet.
    if (m_state == smtpDisconnected && m_socket->State() == wsConnecting)
        m_socket->Close();
    m_quitting = true;
    if (m_replyAwaited && m_state != smtpDisconnected)
        takeAwaitedReply();
    if (m_state != smtpDisconnected && m_dataSent && ReplyCode(m_lastResponse) == 354) {
        // Inside a message QUIT would be a line of it: closed without the end mark, the
        // server discards the message instead.
        m_quitting = false;
        m_dataSent = false;
        SocketSessionClosed();
        m_socket->Close();
        return false;
    }
    const bool ok = CloseSession(m_state != smtpDisconnected, [this] {
        SendCommand("QUIT");
        return GetResponse() == 221;
    });
    m_quitting = false;
    return ok;
}

bool TCustomSmtpClient::Rset()
{
    if (m_state == smtpDisconnected)
        return true;
    try {
        SendCommand("RSET");
        return GetResponse() == 250;
    } catch (...) {
        return false;
    }
}

bool TCustomSmtpClient::Abort()
{
    m_ownerQuit = true;
    m_dataSent = false;
    m_state = smtpDisconnected;
    m_socket->Shutdown();
    m_socket->Close();
    return true;
}

void TCustomSmtpClient::TriggerGetData(int LineNum, char *MsgLine, int MaxLen, bool &More)
{
    if (OnGetData)
        OnGetData(this, LineNum, MsgLine, MaxLen, More);
    else
        More = false;
}

void TCustomSmtpClient::TriggerHeaderLine(char *Msg, int Size)
{
    if (OnHeaderLine)
        OnHeaderLine(this, Msg, Size);
}

void TCustomSmtpClient::TriggerProcessHeader(QByteArrayList &HdrLines)
{
    if (OnProcessHeader)
        OnProcessHeader(this, HdrLines);
}

void TCustomSmtpClient::OpenAttachment(QFile &File, const QByteArray &Name)
{
    m_attachmentName = Name;
    if (const OpenRefusal refusal = openRegularFile(File, CodePage::toUnicode(Name)))
        throw std::runtime_error(("Can't open attachment '" + Name + "': " +
                                  CodePage::fromUnicode(refusal.reason))
                                     .toStdString());
}

void TCustomSmtpClient::EncodeAttachmentLine(QFile &File, QByteArray &Line, bool &More)
{
    constexpr qsizetype LineBytes = 45; // 15 groups of 3 bytes: 60 characters
    QByteArray bytes;
    while (bytes.size() < LineBytes && !File.atEnd()) {
        const QByteArray part = File.read(LineBytes - bytes.size());
        if (part.isEmpty())
            break;
        bytes += part;
    }
    if (File.error() != QFileDevice::NoError)
        throw std::runtime_error(("Can't read attachment '" +
                                  m_attachmentName + "': " +
                                  CodePage::fromUnicode(File.errorString()))
                                     .toStdString());
    Line = bytes.toBase64();
    More = !File.atEnd();
}

void TCustomSmtpClient::CloseAttachment(QFile &File)
{
    File.close();
}

// ---------------------------------------------------------------------------------------------
// TSmtpClient

TSmtpClient::TSmtpClient(QObject *AOwner)
    : TCustomSmtpClient(AOwner)
{
}

TSmtpClient::~TSmtpClient() = default;

void TSmtpClient::setEmailFiles(const QByteArrayList &lines)
{
    m_emailFiles.clear();
    for (const QByteArray &line : lines) {
        processMessages();
        const QByteArray name = TrimBlanks(line);
        if (name.isEmpty())
            continue;
        const QFileInfo info(CodePage::toUnicode(name));
        if (!info.exists() || info.isDir())
            throw SmtpException("File not found '" + name + "'");
        m_emailFiles.append(name);
    }
}

QByteArray TSmtpClient::MakeBoundary(const QDateTime &dateTime)
{
    // English month names: a locale's own may hold characters a boundary cannot.
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    char text[32];
    std::snprintf(text, sizeof text, "%s%02d%02d%02d%02d", EnglishMonths[date.month() - 1],
                  date.day(), date.year() % 100, time.hour(), time.minute());
    return "= Multipart Boundary " + QByteArray(text);
}

bool TSmtpClient::Mail()
{
    m_textPart = true;
    m_attachmentIndex = 0;
    m_textLineCounter = 0;
    m_attachmentOpen = false;
    m_pendingLines.clear();
    if (!m_emailFiles.isEmpty()) {
        m_boundary = MakeBoundary(QDateTime::currentDateTime());
        m_pendingLines << "This is a multipart MIME message." << QByteArray()
                       << "--" + m_boundary
                       << "Content-Type: text/plain; charset=" + quoted(CharSet())
                       << "Content-Transfer-Encoding: 7bit" << QByteArray();
    } else {
        m_boundary.clear();
    }
    const bool result = TCustomSmtpClient::Mail();
    if (m_attachmentOpen) {
        CloseAttachment(m_attachmentFile);
        m_attachmentOpen = false;
    }
    m_pendingLines.clear();
    return result;
}

void TSmtpClient::TriggerHeaderLine(char *Msg, int Size)
{
    if (!m_boundary.isEmpty() && qstrnicmp(Msg, "Content-Type:", 13) == 0)
        copyToBuffer(Msg, Size - 1,
                     "Content-Type: multipart/mixed;\r\n\tboundary=" + quoted(m_boundary));
    TCustomSmtpClient::TriggerHeaderLine(Msg, Size);
}

void TSmtpClient::TriggerGetData(int, char *MsgLine, int MaxLen, bool &More)
{
    if (!m_pendingLines.isEmpty()) {
        copyToBuffer(MsgLine, MaxLen, m_pendingLines.takeFirst());
        More = true;
        return;
    }
    if (m_textPart) {
        ++m_textLineCounter;
        TCustomSmtpClient::TriggerGetData(m_textLineCounter, MsgLine, MaxLen, More);
        if (More)
            return;
        m_textPart = false;
    }
    if (m_attachmentOpen) {
        QByteArray line;
        bool fileMore = false;
        EncodeAttachmentLine(m_attachmentFile, line, fileMore);
        copyToBuffer(MsgLine, MaxLen, line);
        if (!fileMore) {
            CloseAttachment(m_attachmentFile);
            m_attachmentOpen = false;
            ++m_attachmentIndex;
            if (m_attachmentIndex >= m_emailFiles.size())
                m_pendingLines << QByteArray() << "--" + m_boundary + "--";
        }
        More = true;
        return;
    }
    if (m_attachmentIndex < m_emailFiles.size()) {
        const QByteArray name = m_emailFiles.at(m_attachmentIndex);
        MsgLine[0] = '\0';
        OpenAttachment(m_attachmentFile, name);
        // A file name may hold CR or LF, or a quote that would end the value early.
        const QByteArray shown = quotedString(blankLineBreaks(fileNameOnly(name)));
        m_pendingLines << "--" + m_boundary << "Content-Type: application/octet-stream;"
                       << "\tname=" + shown << "Content-Transfer-Encoding: base64"
                       << "Content-Disposition: attachment;" << "\tfilename=" + shown
                       << QByteArray();
        m_attachmentOpen = true;
        More = true;
        return;
    }
    More = false;
}
