/*
 * Table-driven checks of the helpers that build replies and forwards. They cover cutting an e-mail
 * address out of a header value, scanning header lines for the subject and reply address, finding
 * a header's first value, quoting a message and prefixing forwarded lines. The scan case feeds
 * scanReply's result through addressSource and then cutAddress, so it checks all three together.
 */
#include <QtTest>

#include "manager/core/replyforward.h"

class TestReplyForward : public QObject
{
    Q_OBJECT
private slots:
    void cutAddress_data();
    void cutAddress();
    void scan_data();
    void scan();
    void layouts();
};

void TestReplyForward::cutAddress_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("address");

    QTest::newRow("bare") << "ann@example.com" << "ann@example.com";
    QTest::newRow("name and angle brackets") << "\"Ann Lee\" <ann@example.com>" << "ann@example.com";
    QTest::newRow("address and a name in parentheses") << "ann@example.com (Ann Lee)" << "ann@example.com";
    // The cut runs rightward from the @ until another @, so a second one ends the address.
    QTest::newRow("runs into a second @") << "ann@example@other.org" << "ann@example";
    // A double quote stops neither side, so the quoted name is taken and the bracketed address is
    // ignored.
    QTest::newRow("quoted name holding @") << "\"ann@home\" <ann@example.com>" << "\"ann@home\"";
    // A tab is not among the right stops, so it stays in the result.
    QTest::newRow("trailing characters stay") << "ann@example.com\t" << "ann@example.com\t";
    // Each of these characters stops the leftward cut, so only "m" before the @ remains.
    QTest::newRow("every left stop") << "a b\\c<d>e(f)g,h:i!j/k=l;m@x" << "m@x";
    QTest::newRow("every right stop") << "m@x y" << "m@x";
    QTest::newRow("right stops: backslash") << "m@x\\y" << "m@x";
    QTest::newRow("right stops: semicolon") << "m@x;y" << "m@x";
    // With spaces on both sides, the result is the @ alone.
    QTest::newRow("nothing around the @") << " @ " << "@";
    // Without an @ there is nothing to cut, and the result is empty.
    QTest::newRow("no @") << "Ann Lee" << "";
    QTest::newRow("empty") << "" << "";
}

void TestReplyForward::cutAddress()
{
    QFETCH(QString, source);
    QFETCH(QString, address);
    QCOMPARE(ReplyForward::cutAddress(source), address);
}

void TestReplyForward::scan_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("source");

    // The subject keeps every space after the colon, leading and trailing, and a non-blank
    // Reply-To wins over From.
    QTest::newRow("reply-to before from")
        << QStringList{"Reply-To: r@x.org", "From: f@x.org", "Subject:   Hi there "}
        << "   Hi there " << "r@x.org";
    // The scan stops after the subject and the from value.
    QTest::newRow("stops before a later reply-to")
        << QStringList{"From: f@x.org", "Subject: Hi", "Reply-To: r@x.org"} << " Hi" << "f@x.org";
    QTest::newRow("body lines after the headers")
        << QStringList{"Subject: First", "From: f@x.org", "", "Subject: body", "From: body@x.org"}
        << " First" << "f@x.org";
    // Until the scan stops, a repeated key overwrites the earlier value.
    QTest::newRow("a later line replaces a value before the stop")
        << QStringList{"From: a@x.org", "From: b@x.org", "Subject: S"} << " S" << "b@x.org";
    // A Reply-To holding only spaces counts as blank, so From is used.
    QTest::newRow("blank reply-to passes to from")
        << QStringList{"Reply-To:    ", "From: f@x.org", "Subject: S"} << " S" << "f@x.org";
    // Keys are found anywhere in a line, so X-Original-From supplies the from value.
    QTest::newRow("key anywhere in the line")
        << QStringList{"X-Original-From: o@x.org", "Subject: S"} << " S" << "o@x.org";
    QTest::newRow("one line gives two values")
        << QStringList{"Subject: From: f@x.org"} << " From: f@x.org" << "f@x.org";
    // Matching is case-sensitive, so lower-case keys give no values at all.
    QTest::newRow("case of the key matters")
        << QStringList{"from: f@x.org", "subject: S"} << "" << "";
    QTest::newRow("no headers") << QStringList{"hello", "world"} << "" << "";
}

void TestReplyForward::scan()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, subject);
    QFETCH(QString, source);
    const ReplyForward::ReplyHeaders h = ReplyForward::scanReply(lines);
    QCOMPARE(h.subject, subject);
    QCOMPARE(ReplyForward::cutAddress(ReplyForward::addressSource(h)), source);
}

void TestReplyForward::layouts()
{
    const QStringList mail{"From: f@x.org", "Subject:    Lunch", "Date:  Mon, 14 Dec", "",
                           "Date: in the body"};
    // firstValue trims the value, unlike scanReply's subject.
    QCOMPARE(ReplyForward::firstValue(mail, QStringLiteral("Subject:")), QStringLiteral("Lunch"));
    // The first match wins, so the "Date:" line in the body is never used.
    QCOMPARE(ReplyForward::firstValue(mail, QStringLiteral("Date:")), QStringLiteral("Mon, 14 Dec"));
    // A key that is absent gives a null string.
    QCOMPARE(ReplyForward::firstValue(mail, QStringLiteral("Cc:")), QString());
    // The date goes into a fixed lead-in, and the text is wrapped in << and >> unchanged, CRLFs
    // included.
    QCOMPARE(ReplyForward::quote(QStringLiteral("Mon"), QStringLiteral("a\r\nb")),
             QStringLiteral("In a message dated Mon, you wrote:\r\n\r\n<<a\r\nb>>"));
    const QStringList fwd = ReplyForward::forwardLines(mail);
    // Three lines go in front: an empty line, a rule of 50 underscores and another empty line. The
    // mail follows unchanged.
    QCOMPARE(fwd.size(), mail.size() + 3);
    QCOMPARE(fwd.mid(0, 3), (QStringList{QString(), QString(50, u'_'), QString()}));
    QCOMPARE(fwd.mid(3), mail);
}

QTEST_GUILESS_MAIN(TestReplyForward)
#include "tst_replyforward.moc"
