/*
 * Checks SendPlan::make, which turns the state of a send into a plan. The send is either a memo
 * typed on the Address page or a selected list with its ticked members' fields. The plan holds a
 * refusal or none, the server, the sender and its envelope path, the To header, the send list, the
 * recipients with the member each came from, the entries left out, and the folder for the sent
 * copy. Each _data slot builds rows from addressSend or memberSend, adjusted through with(). Its
 * matching slot calls make once per row and compares the plan's fields with the row's columns.
 */
#include <functional>

#include <QtTest>

#include "manager/core/sendplan.h"

using SendPlan::Refusal;

// Registering Input as a metatype lets it be stored in a QTest data column and read back with
// QFETCH.
Q_DECLARE_METATYPE(SendPlan::Input)

namespace {

// Builds a complete Address page send: toAddresses set, the memo holding the typed recipients, the
// user's own server and sender, and the user's Sent folder. listSelected is not set, so the list
// fields play no part unless a row adds them.
SendPlan::Input addressSend(const QByteArray &memo)
{
    SendPlan::Input in;
    in.toAddresses = true;
    in.memoText = memo;
    in.server = "smtp.me.test";
    in.from = "me@x.test";
    // The folder alone chooses no copy: the "memo" row has it and still expects an empty copy
    // folder, because userSaveLetters is not set.
    in.userSentFolder = "/prog/User/Sent Mail";
    return in;
}

// Builds a members page send: toAddresses is not set, and the list is selected with its file,
// server, address and To header. Each entry of members is one ticked member's address field, which
// may hold several addresses.
SendPlan::Input memberSend(const QByteArrayList &members)
{
    SendPlan::Input in;
    in.userSentFolder = "/prog/User/Sent Mail";
    in.listSelected = true;
    // The rows where the list saves expect the copy in the "Sent Mail" folder beside this file, so
    // changing this path changes their expected folder too.
    in.list.filePath = "/prog/Friends/Friends.mls";
    in.list.smtpServer = "smtp.list.test";
    in.list.address = "list@x.test";
    in.list.toAddress = "Friends <list@x.test>";
    in.memberAddresses = members;
    return in;
}

// Takes the input by value and returns the changed copy, so a row can alter one field of a
// builder's result inline without a named variable.
template<typename F>
SendPlan::Input with(SendPlan::Input in, F change)
{
    change(in);
    return in;
}

} // namespace

class TestSendPlan : public QObject
{
    Q_OBJECT

private slots:
    // In every refused row all other columns are empty: a refused plan is expected to carry no
    // server, sender, header, send list, recipients or copy folder.
    void plan_data()
    {
        QTest::addColumn<SendPlan::Input>("in");
        // The refusal column is an int because the plan's enum is converted with int() before it
        // is compared.
        QTest::addColumn<int>("refusal");
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("hdrTo");
        QTest::addColumn<QByteArray>("sendList");
        QTest::addColumn<QByteArrayList>("recipients");
        QTest::addColumn<QString>("copyFolder");

        const int none = int(Refusal::None);
        const QString user = "/prog/User/Sent Mail";
        const QString list = "/prog/Friends/Sent Mail";
        // saveUser turns on the user's own saving and listSaves the list's; the copy rows combine
        // them to show which folder wins.
        const auto saveUser = [](SendPlan::Input &in) { in.userSaveLetters = true; };
        const auto listSaves = [](SendPlan::Input &in) { in.list.saveSent = true; };

        // The Address page: the memo is both the To header and the recipients.
        QTest::newRow("memo")
            << addressSend("ann@x.test, bob@x.test") << none << QByteArray("smtp.me.test")
            << QByteArray("me@x.test") << QByteArray("ann@x.test, bob@x.test")
            << QByteArray("ann@x.test, bob@x.test,")
            << QByteArrayList{"ann@x.test", "bob@x.test"} << QString();
        // Line breaks, blank lines and a trailing comma all separate addresses. This memo gives
        // the same header, send list and recipients as the comma-separated one above: the header
        // joins with ", ", and the send list puts a comma after each address.
        QTest::newRow("memo lines")
            << addressSend("\r\nann@x.test\r\n\r\nbob@x.test,\r\n") << none
            << QByteArray("smtp.me.test") << QByteArray("me@x.test")
            << QByteArray("ann@x.test, bob@x.test") << QByteArray("ann@x.test, bob@x.test,")
            << QByteArrayList{"ann@x.test", "bob@x.test"} << QString();
        // With bcc the To header is empty, while the send list and recipients still hold the
        // memo's address.
        QTest::newRow("bcc")
            << with(addressSend("ann@x.test"), [](SendPlan::Input &in) { in.bcc = true; })
            << none << QByteArray("smtp.me.test") << QByteArray("me@x.test") << QByteArray()
            << QByteArray("ann@x.test,") << QByteArrayList{"ann@x.test"} << QString();
        QTest::newRow("no server")
            << with(addressSend("ann@x.test"), [](SendPlan::Input &in) { in.server.clear(); })
            << int(Refusal::Incomplete) << QByteArray() << QByteArray() << QByteArray()
            << QByteArray() << QByteArrayList() << QString();
        QTest::newRow("no sender")
            << with(addressSend("ann@x.test"), [](SendPlan::Input &in) { in.from.clear(); })
            << int(Refusal::Incomplete) << QByteArray() << QByteArray() << QByteArray()
            << QByteArray() << QByteArrayList() << QString();
        // An empty memo refuses just as a missing server or sender does: an Address page send
        // needs all three.
        QTest::newRow("no memo") << addressSend({}) << int(Refusal::Incomplete) << QByteArray()
                                 << QByteArray() << QByteArray() << QByteArray()
                                 << QByteArrayList() << QString();

        // Where the Address page's copy goes.
        const auto listSelectedSaves = [](SendPlan::Input &in) {
            // Takes memberSend's list record, so the list has a file path from which its folder is
            // derived, before its saving is turned on.
            in.listSelected = true;
            in.list = memberSend({}).list;
            in.list.saveSent = true;
        };
        // Every copy row is the same one-address send with the same expected plan; only the change
        // and the expected folder differ. The std::function parameter accepts both the capturing
        // and the plain lambdas.
        const auto copyRow = [&](const char *row, const std::function<void(SendPlan::Input &)> &change,
                                 const QString &folder) {
            QTest::newRow(row) << with(addressSend("a@x.test"), change) << none
                               << QByteArray("smtp.me.test") << QByteArray("me@x.test")
                               << QByteArray("a@x.test") << QByteArray("a@x.test,")
                               << QByteArrayList{"a@x.test"} << folder;
        };
        copyRow("list saves", listSelectedSaves, list);
        // When both save, the list's folder is used unless useUserOptions is set, as the next row
        // shows.
        copyRow("both save, list wins",
                [&](SendPlan::Input &in) {
                    listSelectedSaves(in);
                    saveUser(in);
                },
                list);
        copyRow("both save, user options win",
                [&](SendPlan::Input &in) {
                    listSelectedSaves(in);
                    saveUser(in);
                    in.useUserOptions = true;
                },
                user);
        copyRow("user saves", saveUser, user);
        // The list's saveSent counts only while the list is selected: once it is unselected, no
        // copy is planned even though its flag is still on.
        copyRow("saving list not selected",
                [&](SendPlan::Input &in) {
                    listSelectedSaves(in);
                    in.listSelected = false;
                },
                QString());

        // The members page: the list's server and addresses, the ticked members.
        QTest::newRow("members")
            << memberSend({"bob@x.test", "cid@x.test"}) << none << QByteArray("smtp.list.test")
            << QByteArray("list@x.test") << QByteArray("Friends <list@x.test>")
            << QByteArray("bob@x.test,cid@x.test,")
            << QByteArrayList{"bob@x.test", "cid@x.test"} << QString();
        // On the members page the list's own saving gives the list's folder.
        QTest::newRow("members, list saves")
            << with(memberSend({"bob@x.test"}), listSaves) << none
            << QByteArray("smtp.list.test") << QByteArray("list@x.test")
            << QByteArray("Friends <list@x.test>") << QByteArray("bob@x.test,")
            << QByteArrayList{"bob@x.test"} << list;
        // The user's own saving is no part of a send to the members.
        QTest::newRow("members, user saves")
            << with(memberSend({"bob@x.test"}), saveUser) << none
            << QByteArray("smtp.list.test") << QByteArray("list@x.test")
            << QByteArray("Friends <list@x.test>") << QByteArray("bob@x.test,")
            << QByteArrayList{"bob@x.test"} << QString();
        // An empty piece is no address: it is left out (see hostileFields).
        QTest::newRow("members, empty address")
            << memberSend({"bob@x.test", ""}) << none << QByteArray("smtp.list.test")
            << QByteArray("list@x.test") << QByteArray("Friends <list@x.test>")
            << QByteArray("bob@x.test,,") << QByteArrayList{"bob@x.test"} << QString();
        // No ticked members is no refusal: the plan keeps the list's server and headers, with an
        // empty send list and no recipients.
        QTest::newRow("members, none ticked")
            << memberSend({}) << none << QByteArray("smtp.list.test")
            << QByteArray("list@x.test") << QByteArray("Friends <list@x.test>") << QByteArray()
            << QByteArrayList() << QString();
        // A members page send needs the list selected, with a server (next row) and an address
        // (the row after). Any of them missing gives ListIncomplete rather than Incomplete.
        QTest::newRow("no list")
            << with(memberSend({"bob@x.test"}),
                    [](SendPlan::Input &in) { in.listSelected = false; })
            << int(Refusal::ListIncomplete) << QByteArray() << QByteArray() << QByteArray()
            << QByteArray() << QByteArrayList() << QString();
        QTest::newRow("list without server")
            << with(memberSend({"bob@x.test"}),
                    [](SendPlan::Input &in) { in.list.smtpServer.clear(); })
            << int(Refusal::ListIncomplete) << QByteArray() << QByteArray() << QByteArray()
            << QByteArray() << QByteArrayList() << QString();
        QTest::newRow("list without address")
            << with(memberSend({"bob@x.test"}), [](SendPlan::Input &in) { in.list.address.clear(); })
            << int(Refusal::ListIncomplete) << QByteArray() << QByteArray() << QByteArray()
            << QByteArray() << QByteArrayList() << QString();
    }
    // QTEST compares a value with the named column of the current row. rcptNames turns the plan's
    // recipients into a byte-array list for that comparison.
    void plan()
    {
        QFETCH(SendPlan::Input, in);
        QFETCH(int, refusal);
        const SendPlan::Plan plan = SendPlan::make(in);
        QCOMPARE(int(plan.refusal), refusal);
        QTEST(plan.server, "server");
        QTEST(plan.from, "from");
        QTEST(plan.hdrTo, "hdrTo");
        QTEST(plan.sendList, "sendList");
        QTEST(SendPlan::rcptNames(plan), "recipients");
        QTEST(plan.sentCopyFolder, "copyFolder");
    }

    // Every recipient names the member whose field it came from, so that a member whose
    // field holds several addresses is known by each of them.
    void recipientsKeepTheirMember_data()
    {
        QTest::addColumn<SendPlan::Input>("in");
        QTest::addColumn<QByteArrayList>("recipients");
        QTest::addColumn<QList<int>>("members");
        QTest::newRow("one each")
            << memberSend({"a@x.test", "b@x.test"}) << QByteArrayList{"a@x.test", "b@x.test"}
            << QList<int>{0, 1};
        // A field of two addresses is split at its comma and the blank after the comma is dropped.
        // Both of its recipients carry member 0, and the second field's address stays member 1.
        QTest::newRow("two in the first field")
            << memberSend({"ann@x.test, al@x.test", "bob@x.test"})
            << QByteArrayList{"ann@x.test", "al@x.test", "bob@x.test"} << QList<int>{0, 0, 1};
        // The empty piece between the two commas yields no recipient and does not shift the count:
        // the third address keeps member 1 and the last field's address gets member 2.
        QTest::newRow("three in the middle field, an empty piece too")
            << memberSend({"a@x.test", "b@x.test,,c@x.test", "d@x.test"})
            << QByteArrayList{"a@x.test", "b@x.test", "c@x.test", "d@x.test"}
            << QList<int>{0, 1, 1, 2};
        // Typed recipients belong to no member and carry -1.
        QTest::newRow("typed")
            << addressSend("a@x.test, b@x.test") << QByteArrayList{"a@x.test", "b@x.test"}
            << QList<int>{-1, -1};
    }
    // Fields from a list file or the memo that would add parameters, a second path or a NUL
    // to the envelope: each recipient goes as its one path, the others are left out, and a
    // sender that is no address refuses the send.
    void hostileFields_data()
    {
        QTest::addColumn<SendPlan::Input>("in");
        QTest::addColumn<int>("refusal");
        QTest::addColumn<QByteArray>("senderPath");
        QTest::addColumn<QByteArrayList>("paths");
        // leftOut holds the rejected entries as they stood after splitting; leftOutMembers holds
        // the member each one came from.
        QTest::addColumn<QByteArrayList>("leftOut");
        QTest::addColumn<QList<int>>("leftOutMembers");

        const int none = int(Refusal::None);
        // An address followed by a closing bracket and envelope parameters, as it could stand in a
        // list file.
        const QByteArray spy = "ann@x.test> NOTIFY=SUCCESS ORCPT=rfc822;spy@x.test";
        // The length is given because the literal holds a NUL; built from the literal alone, the
        // array would stop before it.
        const QByteArray nul("a@x.test\0junk", 13);
        // The "Name <address>" field gives its bare address. The parameters, the doubled brackets
        // and the NUL entry are left out in order, with members 0, 2 and 3, and the sender path is
        // the list's address.
        QTest::newRow("members: parameters, brackets, NUL")
            << memberSend({spy, "Bob <bob@x.test>", "<<c@x.test>>", nul, "dee@x.test"}) << none
            << QByteArray("list@x.test") << QByteArrayList{"bob@x.test", "dee@x.test"}
            << QByteArrayList{spy, "<<c@x.test>>", nul} << QList<int>{0, 2, 3};
        // Splitting comes first: the field's clean piece is kept, and the other piece is left out
        // with its leading blank and member 0.
        QTest::newRow("members: a field of two, one of them hostile")
            << memberSend({"a@x.test, b@x.test> NOTIFY=NEVER"}) << none
            << QByteArray("list@x.test") << QByteArrayList{"a@x.test"}
            << QByteArrayList{" b@x.test> NOTIFY=NEVER"} << QList<int>{0};
        // A memo accepts a display name with brackets, bare brackets, and a quoted local part
        // holding a space, separated by a comma or a line break. Nothing is left out.
        QTest::newRow("memo: names and brackets give the address")
            << addressSend("Ann <ann@x.test>, <bob@x.test>\r\n\"c d\"@x.test") << none
            << QByteArray("me@x.test")
            << QByteArrayList{"ann@x.test", "bob@x.test", "\"c d\"@x.test"} << QByteArrayList{}
            << QList<int>{};
        // A left-out memo entry carries member -1, as a typed recipient does.
        QTest::newRow("memo: a recipient with parameters")
            << addressSend("ann@x.test> NOTIFY=SUCCESS, bob@x.test") << none
            << QByteArray("me@x.test") << QByteArrayList{"bob@x.test"}
            << QByteArrayList{"ann@x.test> NOTIFY=SUCCESS"} << QList<int>{-1};
        // The sender's display form is reduced to its bare address for the envelope path.
        QTest::newRow("sender as name and address")
            << with(addressSend("a@x.test"),
                    [](SendPlan::Input &in) { in.from = "Me <me@x.test>"; })
            << none << QByteArray("me@x.test") << QByteArrayList{"a@x.test"} << QByteArrayList{}
            << QList<int>{};
        // Every refused row expects an empty sender path, no recipients and no left-out entries.
        const auto refusedSender = [&](const char *row, SendPlan::Input in) {
            QTest::newRow(row) << in << int(Refusal::SenderNotAddress) << QByteArray()
                               << QByteArrayList{} << QByteArrayList{} << QList<int>{};
        };
        refusedSender("list address with parameters",
                      with(memberSend({"a@x.test"}), [](SendPlan::Input &in) {
                          in.list.address = "list@x.test> RET=FULL ENVID=x";
                      }));
        refusedSender("list address with a NUL",
                      with(memberSend({"a@x.test"}), [](SendPlan::Input &in) {
                          // The length keeps the embedded NUL, as above.
                          in.list.address = QByteArray("me@x.test\0>x", 12);
                      }));
        // A blank between two addresses means the typed sender is not a single address.
        refusedSender("typed sender of two addresses",
                      with(addressSend("a@x.test"),
                           [](SendPlan::Input &in) { in.from = "me@x.test you@x.test"; }));
    }
    void hostileFields()
    {
        QFETCH(SendPlan::Input, in);
        QFETCH(QByteArrayList, leftOut);
        QFETCH(QList<int>, leftOutMembers);
        const SendPlan::Plan plan = SendPlan::make(in);
        QTEST(int(plan.refusal), "refusal");
        QTEST(plan.senderPath, "senderPath");
        QTEST(SendPlan::rcptNames(plan), "paths");
        QByteArrayList gotLeftOut;
        QList<int> gotMembers;
        // The left-out entries are compared in plan order, as two parallel lists of addresses and
        // members.
        for (const SendPlan::Recipient &r : plan.leftOut) {
            gotLeftOut << r.address;
            gotMembers << r.member;
        }
        QCOMPARE(gotLeftOut, leftOut);
        QCOMPARE(gotMembers, leftOutMembers);
    }

    void recipientsKeepTheirMember()
    {
        QFETCH(SendPlan::Input, in);
        QFETCH(QList<int>, members);
        const SendPlan::Plan plan = SendPlan::make(in);
        QTEST(SendPlan::rcptNames(plan), "recipients");
        QList<int> got;
        for (const SendPlan::Recipient &r : plan.recipients)
            got << r.member;
        QCOMPARE(got, members);
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestSendPlan)
#include "tst_sendplan.moc"
