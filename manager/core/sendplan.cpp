/*
 * Turns the Send Mail panel's choices into a Plan before the client is used. make() takes the
 * address-page or member-page route, and each route fills the server, From, To header, send list
 * and sent-copy folder, or sets a refusal. Only a plan without a refusal has its sender checked as
 * a mail path and its recipients split into those with a path and those left out. rcptNames()
 * hands the recipients' paths back in that same order.
 */
#include "manager/core/sendplan.h"

#include <QDir>
#include <QFileInfo>

#include "mailclients/smtpcli.h"
#include "manager/core/recipients.h"

namespace SendPlan {

QString listSentFolder(const QString &listFilePath)
{
    // The folder sits beside the list file: "/a/b/list.txt" gives "/a/b/Sent Mail".
    return QDir(QFileInfo(listFilePath).absolutePath()).filePath(QStringLiteral("Sent Mail"));
}

namespace {

void planAddressSend(const Input &in, Plan &plan)
{
    if (in.server.isEmpty() || in.memoText.isEmpty() || in.from.isEmpty()) {
        plan.refusal = Refusal::Incomplete;
        return;
    }
    plan.server = in.server;
    plan.from = in.from;
    plan.sendList = Recipients::sendList(in.memoText);
    plan.hdrTo = in.bcc ? QByteArray() : Recipients::normalizedTo(in.memoText);

    // The user's own folder wins when the user's options are in use and say so.
    const bool listSaves = in.listSelected && in.list.saveSent;
    if (in.userSaveLetters || listSaves) {
        plan.sentCopyFolder = in.userSentFolder;
        // Trace: the user saves letters, Use User Options is unticked and the list saves, so the
        // user's folder is replaced by the list's folder. With the box ticked, the user's folder
        // stays.
        if (!(in.useUserOptions && in.userSaveLetters) && listSaves)
            plan.sentCopyFolder = listSentFolder(in.list.filePath);
    }
}

void planMemberSend(const Input &in, Plan &plan)
{
    if (!in.listSelected || in.list.smtpServer.isEmpty() || in.list.address.isEmpty()) {
        plan.refusal = Refusal::ListIncomplete;
        return;
    }
    plan.server = in.list.smtpServer;
    plan.from = in.list.address;
    plan.hdrTo = in.list.toAddress;
    for (const QByteArray &address : in.memberAddresses)
        plan.sendList += address + ',';
    if (in.list.saveSent)
        plan.sentCopyFolder = listSentFolder(in.list.filePath);
}

} // namespace

Plan make(const Input &in)
{
    Plan plan;
    if (in.toAddresses)
        planAddressSend(in, plan);
    else
        planMemberSend(in, plan);
    if (plan.refusal != Refusal::None)
        return plan;
    const std::optional<QByteArray> sender = smtpcli::MailPath(plan.from);
    // A sender without a mail path refuses the whole plan, and recipients and leftOut stay empty.
    if (!sender) {
        plan.refusal = Refusal::SenderNotAddress;
        return plan;
    }
    plan.senderPath = *sender;
    const auto add = [&plan](const QByteArray &address, int member) {
        if (const std::optional<QByteArray> path = smtpcli::MailPath(address))
            plan.recipients.push_back({address, member, *path});
        else
            plan.leftOut.push_back({address, member, QByteArray()});
    };
    if (in.toAddresses) {
        // take is given a copy, so plan.sendList keeps the text for the sent copy's To line.
        QByteArray list = plan.sendList;
        for (const QByteArray &address : Recipients::take(list))
            add(address, -1);
        return plan;
    }
    // Each member's field ends with its own comma in the send list, so its pieces are its
    // recipients.
    for (int i = 0; i < int(in.memberAddresses.size()); ++i) {
        // Each field is taken apart on its own, which ties every address it yields to member index
        // i.
        QByteArray field = in.memberAddresses.at(i) + ',';
        for (const QByteArray &address : Recipients::take(field))
            add(address, i);
    }
    return plan;
}

QByteArrayList rcptNames(const Plan &plan)
{
    QByteArrayList names;
    names.reserve(qsizetype(plan.recipients.size()));
    for (const Recipient &r : plan.recipients)
        names << r.path;
    return names;
}

} // namespace SendPlan
