#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <vector>

// What a send does, decided from the Send Mail panel before the client is touched: the
// server, the envelope and headers, who receives the letter and where its sent copy goes.
namespace SendPlan {

// The selected mail list, as far as a send needs it.
struct List {
    QString filePath;      // the list file; its folder holds "Sent Mail"
    QByteArray smtpServer;
    QByteArray address;    // the list's own address: From of a send to the members
    QByteArray toAddress;  // the To header of a send to the members
    bool saveSent = false; // the list keeps copies of what it sends
};

struct Input {
    bool toAddresses = false;  // the Address page: send to the memo, else to the members
    // The Address page.
    QByteArray memoText;
    QByteArray server;         // the Servers box
    QByteArray from;           // the From edit
    bool bcc = false;          // leave the To header empty
    // The user's own options.
    bool userSaveLetters = false;
    bool useUserOptions = false;   // the Use User Options box is ticked
    QString userSentFolder;        // the program folder's "User/Sent Mail"
    // The selected list; none when listSelected is false.
    bool listSelected = false;
    List list;
    // The members page: the address of every ticked line, in order.
    QByteArrayList memberAddresses;
};

enum class Refusal {
    None,
    Incomplete,      // the Address page lacks a server, a recipient or a sender
    ListIncomplete,  // no list, or the list lacks an SMTP server or its address
    SenderNotAddress, // the sender is no mail address: nothing may be sent from it
};

// One recipient of a send as its field names it, and the member (by position in
// memberAddresses) whose address field it came from; -1 on the Address page. A field may
// name several recipients. path is what its RCPT TO carries; empty for one left out.
struct Recipient {
    QByteArray address;
    int member = -1;
    QByteArray path;
    bool operator==(const Recipient &) const = default;
};

struct Plan {
    Refusal refusal = Refusal::None;
    QByteArray server;
    QByteArray from;           // the From header and the sent copy's From line
    QByteArray senderPath;     // what MAIL FROM carries
    QByteArray hdrTo;          // the To header; empty with Bcc
    QByteArray sendList;       // every recipient followed by a comma: the sent copy's To line
    std::vector<Recipient> recipients; // in the client's order
    std::vector<Recipient> leftOut;    // no mail address: not sent to, in order
    QString sentCopyFolder;    // empty: no copy is kept
};

Plan make(const Input &in);

// The client's recipient list of a plan: every path, in order.
QByteArrayList rcptNames(const Plan &plan);

// The folder of the list's sent copies, beside its list file.
QString listSentFolder(const QString &listFilePath);

} // namespace SendPlan
