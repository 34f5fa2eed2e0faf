// List maintenance: unsubscribe requests in the retrieved mail remove their senders.

#include "manager/mainform.h"

#include <algorithm>

#include <QFileInfo>
#include <QFrame>
#include <QListWidget>
#include <QTableWidget>
#include <QToolButton>

#include "manager/core/maintenance.h"
#include "platform/datetimetext.h"
#include "platform/errorbox.h"

void TMainForm::hookMaintainBtn()
{
    bindHandler(MaintainBtn, &QToolButton::clicked, this, &TMainForm::MaintainBtnClick,
                &m_mailGate);
}

void TMainForm::MaintainBtnClick()
{
    NewMailPanel->raise();
    MaintainMailList();
}

void TMainForm::MaintainMailList()
{
    // The requests were retrieved for one list; with another list selected they mean nothing.
    const ListRecordPtr list = selectedList();
    if (!list || list != m_checkedList)
        return;
    const OperationGate::Scope busy(m_mailGate);

    const QString folder = QFileInfo(pathOf(*list)).absolutePath();
    Maintenance::Log log(folder + QLatin1Char('/')
                         + Maintenance::logFileName(DateTimeText::nowShortDate()));
    MaintMails = 0;
    MaintAddresses = 0;
    // Close Mail may send the queue inside a pass: the run's share counts from here.
    const Maintenance::DeletionLedger::Tally before = m_deletions.tally();

    Maintenance::PassHooks hooks;
    hooks.selectMail = [this](int i) { NewMailSG->setCurrentCell(i + 1, 0); };
    hooks.removeEntry = [this, &log](int j) {
        MailList->setCurrentRow(j);
        log.write(addressLine(*Addresses[std::size_t(j)]));
        RemoveBtnClick();
    };
    hooks.deleteMail = [this](int i) {
        NewMailSG->setCurrentCell(i + 1, 0);
        DeleteMailBtnClick();
        DeletesQueued = true;
    };
    const auto pass = [&](char digit, Maintenance::KeyField field, const QByteArray &key) {
        if (!hasOption(*list, digit) || key.isEmpty())
            return;
        setStatus(QStringLiteral("Status: Updating and maintaining mail list..."), true);
        const Maintenance::PassCount count = Maintenance::runPass(NewMails, Addresses, field, key, hooks);
        MaintAddresses += count.addresses;
        MaintMails += count.mails;
    };
    pass(ListOption::KeyInTo, Maintenance::KeyField::MailTo, list->ToKey.text());
    pass(ListOption::KeyInSubject, Maintenance::KeyField::Subject, list->SubjectKey.text());
    log.close();

    if (MaintMails > 0 || MaintAddresses > 0)
        sendDeleteQueue();
    // Entries removed stay removed; of the requests, only what the server keeps counts.
    const Maintenance::DeletionLedger::Tally &after = m_deletions.tally();
    const int deleted = std::clamp(after.deleted() - before.deleted(), 0, MaintMails);
    setStatus(Maintenance::closingStatus(MaintAddresses, MaintMails, deleted,
                                         after.lost > before.lost));
}
