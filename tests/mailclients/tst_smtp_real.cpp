/*
 * Sends one message with 150 recipients, two attachments and a body of awkward lines through
 * TSmtpClient to the local SmtpSink, then compares the stored envelope, header and body line by
 * line. The client's callbacks supply the body lines, record the protocol trace and inject an
 * extra header line. The static RecipientPause hook is swapped for countPause, so pauses are
 * recorded instead of waited out. Finally each base64 part is decoded on its own and compared with
 * the file it came from.
 */
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "mailclients/smtpcli.h"
#include "platform/wait.h"
#include "tests/support/smtpsink.h"

// One message through a real SMTP server (aiosmtpd on 127.0.0.1): what the server stored must
// be exactly what the client was given.

namespace {

// Holds the number of RCPT TO commands displayed at each pause request; the OnDisplay callback
// advances g_rcptsSoFar, and both are reset before the send.
QList<int> g_pauses;
int g_rcptsSoFar = 0;
// Keeps the test short; the pause itself is checked against the scripted server.
void countPause(int ms)
{
    QCOMPARE(ms, 1000);
    g_pauses << g_rcptsSoFar;
}

// Deterministic pseudo-random bytes: a linear congruential step in unsigned 32-bit arithmetic,
// which wraps mod 2^32, keeping the top byte of each state. For seed 7 the first state is
// 3429651764, so the first byte is 204.
QByteArray fileBytes(int size, quint32 seed)
{
    QByteArray b(size, '\0');
    quint32 x = seed;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = char(x >> 24);
    }
    return b;
}

} // namespace

class TestSmtpReal : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void messageToManyRecipients();

private:
    SmtpSink m_sink;
};

void TestSmtpReal::initTestCase()
{
    QVERIFY2(m_sink.start(), qPrintable(m_sink.errorString()));
}

void TestSmtpReal::cleanupTestCase()
{
    m_sink.stop();
    // Restores the real pause, so nothing that runs after this test calls countPause.
    TCustomSmtpClient::RecipientPause = &TCustomSmtpClient::blockingPause;
}

void TestSmtpReal::messageToManyRecipients()
{
    QTemporaryDir dir;
    // Neither size is a multiple of 45, so each file ends in a short, padded base64 line: 1000 =
    // 22*45 + 10 and 4097 = 91*45 + 2.
    const QList<QByteArray> contents{fileBytes(1000, 7), fileBytes(4097, 99)};
    const QByteArrayList shownNames{"report 2026.pdf", "caf\xe9.bin"};
    QByteArrayList files;
    for (int i = 0; i < contents.size(); ++i) {
        const QString path = dir.path() + QLatin1Char('/') + QString::fromLatin1(shownNames.at(i));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(contents.at(i)), contents.at(i).size());
        files << path.toLatin1();
    }

    QByteArrayList rcpts;
    for (int i = 0; i < 150; ++i)
        rcpts << "member" + QByteArray::number(i) + "@list" + QByteArray::number(i % 7) + ".test";
    // Each line tests a transmission case: an empty line, lines starting with dots (which must be
    // dot-stuffed on the wire and un-stuffed by the server), 8-bit bytes, a 998-character line
    // (the SMTP limit before CRLF), a line that begins like a reply code, and a signature
    // separator with its trailing space.
    const QByteArrayList body{"Dear members,", "", ".", "..two dots", ".a dotted line",
                              "caf\xe9 cr\xe8me \x80 and 8-bit bytes",
                              QByteArray(998, 'w'), "250 lines, 550 words", "-- ", "Anna"};

    TWait wait;
    TSmtpClient client;
    client.setWait(&wait);
    client.setHost(m_sink.host());
    client.setPort(m_sink.portText());
    client.setSignOn("client.test");
    client.setFromName("anna@example.test");
    client.setRcptName(rcpts);
    client.setHdrFrom("Anna <anna@example.test>");
    client.setHdrTo("Members <members@example.test>");
    client.setHdrSubject("Newsletter \xab Spring \xbb");
    client.setEmailFiles(files);
    QByteArrayList trace;
    // Sent commands are displayed with a "> " prefix and server replies with "< ". Both the RCPT
    // count and the final 250 check depend on this.
    client.OnDisplay = [&](QObject *, const QByteArray &msg) {
        trace << msg;
        if (msg.startsWith("> RCPT TO:"))
            ++g_rcptsSoFar;
    };
    // lineNum counts from 1; once it passes the last body line, clearing more ends the text part.
    // The copy length assumes the buffer holds maxLen characters plus the terminator.
    client.OnGetData = [&](QObject *, int lineNum, char *line, int maxLen, bool &more) {
        if (lineNum > body.size()) {
            more = false;
            return;
        }
        qstrncpy(line, body.at(lineNum - 1).constData(), size_t(maxLen) + 1);
    };
    // Appends CRLF and a second header line inside the same buffer, bounded by the space left in
    // size. The stored header therefore shows the injected line on its own, right after Subject.
    client.OnHeaderLine = [](QObject *, char *msg, int size) {
        if (qstrnicmp(msg, "Subject:", 8) == 0)
            qstrncpy(msg + qstrlen(msg), "\r\nX-Mailer: Quillpost 1.3 by Brindlemoor",
                     size_t(size) - qstrlen(msg));
    };
    g_pauses.clear();
    g_rcptsSoFar = 0;
    TCustomSmtpClient::RecipientPause = &countPause;

    const QDateTime before = QDateTime::currentDateTime();
    QVERIFY2(client.Mail(), client.ErrorMessage().constData());
    QCOMPARE(client.ErrorMessage(), QByteArray());
    QCOMPARE(trace.last().left(6), QByteArray("< 250 "));
    QVERIFY(client.Quit());
    // Two one-second pauses are expected: one before the first RCPT TO and one after the
    // hundredth.
    QCOMPARE(g_pauses, (QList<int>{0, 100}));

    QVERIFY(m_sink.waitForMessages(1));
    const QList<SmtpSinkMessage> stored = m_sink.messages();
    QCOMPARE(stored.size(), 1);
    const SmtpSinkMessage &m = stored.first();
    QCOMPARE(m.helo, QByteArray("client.test"));
    QCOMPARE(m.mailFrom, QByteArray("anna@example.test"));
    QCOMPARE(m.rcptTo, rcpts);

    // Header: every line as built, the multipart type with its boundary, a valid Date.
    const QByteArrayList header = m.headerLines();
    // Eight lines: the three given headers, the line injected after Subject, the MIME version, the
    // multipart type split over two lines, and Date.
    QCOMPARE(header.size(), 8);
    QCOMPARE(header.at(0), QByteArray("From: Anna <anna@example.test>"));
    QCOMPARE(header.at(1), QByteArray("To: Members <members@example.test>"));
    QCOMPARE(header.at(2), QByteArray("Subject: Newsletter \xab Spring \xbb"));
    QCOMPARE(header.at(3), QByteArray("X-Mailer: Quillpost 1.3 by Brindlemoor"));
    QCOMPARE(header.at(4), QByteArray("Mime-Version: 1.0"));
    QCOMPARE(header.at(5), QByteArray("Content-Type: multipart/mixed;"));
    // The boundary is captured without its quotes: the '= Multipart Boundary' text, a month
    // abbreviation and eight digits. The body checks below reuse it.
    const QRegularExpression boundaryRe(QStringLiteral(
        "^\\tboundary=\"(= Multipart Boundary (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)"
        "[0-9]{8})\"$"));
    const auto bm = boundaryRe.match(QString::fromLatin1(header.at(6)));
    QVERIFY2(bm.hasMatch(), header.at(6).constData());
    const QByteArray boundary = bm.captured(1).toLatin1();
    QVERIFY(header.at(7).startsWith("Date: "));
    const QByteArray dateText = header.at(7).mid(6);
    // The Date must parse as RFC 2822, fall within two minutes of the send, carry the local UTC
    // offset and include a time of day.
    const QDateTime sent = QDateTime::fromString(QString::fromLatin1(dateText), Qt::RFC2822Date);
    QVERIFY2(sent.isValid(), dateText.constData());
    QVERIFY(qAbs(sent.secsTo(before)) <= 120);
    QCOMPARE(sent.offsetFromUtc(), before.offsetFromUtc());
    QVERIFY(dateText.contains(':'));

    // Body: the text part as handed out, then each file as base64, then the closing boundary.
    QByteArrayList want{"This is a multipart MIME message.", "", "--" + boundary,
                        "Content-Type: text/plain; charset=\"iso-8859-1\"",
                        "Content-Transfer-Encoding: 7bit", ""};
    want += body;
    for (int i = 0; i < contents.size(); ++i) {
        const QByteArray name = "\"" + shownNames.at(i) + "\"";
        want << "" << "--" + boundary << "Content-Type: application/octet-stream;"
             << "\tname=" + name << "Content-Transfer-Encoding: base64"
             << "Content-Disposition: attachment;" << "\tfilename=" + name << "";
        // Each base64 line encodes 45 input bytes (60 characters); the last line encodes whatever
        // remains.
        for (qsizetype at = 0; at < contents.at(i).size(); at += 45)
            want << contents.at(i).mid(at, 45).toBase64();
    }
    want << "" << "--" + boundary + "--";
    const QByteArrayList got = m.bodyLines();
    QCOMPARE(got.size(), want.size());
    for (qsizetype i = 0; i < want.size(); ++i)
        QCOMPARE(got.at(i), want.at(i));

    // Decode the stored parts on their own and compare the bytes.
    int part = 0;
    for (qsizetype i = 0; i < got.size(); ++i) {
        if (got.at(i) != "Content-Transfer-Encoding: base64")
            continue;
        QByteArray encoded;
        // Data starts four lines after the encoding header, past Content-Disposition, its filename
        // line and the blank line. It ends at the next empty line.
        for (qsizetype j = i + 4; j < got.size() && !got.at(j).isEmpty(); ++j)
            encoded += got.at(j);
        const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
        QVERIFY(decoded);
        QCOMPARE(*decoded, contents.at(part));
        ++part;
    }
    // Exactly two base64 parts, matched to the files in order.
    QCOMPARE(part, 2);
}

QTEST_MAIN(TestSmtpReal)
#include "tst_smtp_real.moc"
