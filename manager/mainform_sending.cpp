// The Send To panel, the send and its progress.
#include "manager/mainform.h"
#include "platform/controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstring>
#include <utility>

#include "mailclients/smtpcli.h"
#include "manager/core/recipients.h"
#include "manager/core/sendplan.h"
#include "manager/core/sentcopy.h"
#include "manager/panelgeometry.h"
#include "platform/codepage.h"
#include "platform/datetimetext.h"
#include "platform/dialogs.h"
#include "platform/errorbox.h"
#include "platform/gauge.h"
#include "platform/labeleffect.h"
#include "platform/lineedit.h"
#include "platform/paths.h"
#include "platform/processmessages.h"
#include "platform/spinedit.h"
#include "platform/supertimer.h"
#include "platform/waitinput.h"

namespace {

QByteArray nowText()
{
    const DateTimeText::Now now = DateTimeText::now();
    return CodePage::fromUnicode(now.date + QLatin1Char(' ') + now.time);
}

QLabel *label(QWidget *parent, const QString &text, int x, int y)
{
    return Controls::label(parent, text, QRect(x, y, 200, 16));
}

} // namespace

// SendToMemo holds the QPlainTextEdit made in createSendMailControls; the cast gives back that
// type so the rest of this code can read and set its text.
QPlainTextEdit *TMainForm::sendToMemo() const
{
    return static_cast<QPlainTextEdit *>(SendToMemo);
}

// SendToCL holds the QListWidget made in createSendMailControls; its rows stand one for one with
// m_sendToEntries, which every index into that vector relies on.
QListWidget *TMainForm::sendToCL() const
{
    return static_cast<QListWidget *>(SendToCL);
}

bool TMainForm::InDataPhase() const
{
    return m_sendProgress.inDataPhase();
}

bool TMainForm::SendFinished() const
{
    return m_sendProgress.sendFinished();
}

// Builds the two pages of the panel, Send to Address and Send to List, then binds their handlers
// and joins m_sendProgress to the form through its hooks. The hooks are the only way the progress
// object reaches the status bar, the gauge, the client and the panel.
void TMainForm::createSendMailControls()
{
    QFrame *p = SendMailPanel;
    PageControl3 = new QTabWidget(p);
    PageControl3->setObjectName(QStringLiteral("PageControl3"));
    PageControl3->setGeometry(28, 4, 262, 206);

    AddressTS = new QWidget;
    AddressTS->setObjectName(QStringLiteral("AddressTS"));
    PageControl3->addTab(AddressTS, QStringLiteral("Send to Address"));
    label(AddressTS, QStringLiteral("SMTP Server:"), 4, 4);
    ServersCB = new QComboBox(AddressTS);
    ServersCB->setObjectName(QStringLiteral("ServersCB"));
    ServersCB->setEditable(true);
    ServersCB->setInsertPolicy(QComboBox::NoInsert);
    ServersCB->setToolTip(QStringLiteral("Choose a SMTP server"));
    ServersCB->setGeometry(4, 20, 248, 22);
    label(AddressTS, QStringLiteral("From:"), 4, 44);
    FromSendToEDT = new TSingleLineEdit(AddressTS);
    FromSendToEDT->setObjectName(QStringLiteral("FromSendToEDT"));
    FromSendToEDT->setGeometry(4, 60, 248, 22);
    label(AddressTS, QStringLiteral("To:"), 4, 84);
    auto *memo = new QPlainTextEdit(AddressTS);
    memo->setObjectName(QStringLiteral("SendToMemo"));
    memo->setToolTip(QStringLiteral("Separate addresses with a comma"));
    memo->setGeometry(4, 100, 248, 44);
    SendToMemo = memo;
    UseUserOptionsCB = new QCheckBox(QStringLiteral("Use General Properties"), AddressTS);
    UseUserOptionsCB->setObjectName(QStringLiteral("UseUserOptionsCB"));
    UseUserOptionsCB->setToolTip(QStringLiteral("Override mail list preferences"));
    UseUserOptionsCB->setGeometry(4, 146, 248, 18);
    BCCCB = new QCheckBox(QStringLiteral("Send as BCC (Blind Carbon Copy)"), AddressTS);
    BCCCB->setObjectName(QStringLiteral("BCCCB"));
    BCCCB->setToolTip(QStringLiteral("Send with no To header"));
    BCCCB->setGeometry(4, 164, 248, 14);

    SendListTS = new QWidget;
    SendListTS->setObjectName(QStringLiteral("SendListTS"));
    PageControl3->addTab(SendListTS, QStringLiteral("Send to List"));
    ListsCB = new QComboBox(SendListTS);
    ListsCB->setObjectName(QStringLiteral("ListsCB"));
    ListsCB->setToolTip(QStringLiteral("Choose a mail list"));
    ListsCB->setGeometry(4, 4, 248, 22);
    auto *cl = new QListWidget(SendListTS);
    cl->setObjectName(QStringLiteral("SendToCL"));
    cl->setToolTip(QStringLiteral("Checked addresses receive mail"));
    cl->setGeometry(4, 30, 248, 120);
    SendToCL = cl;
    QPushButton *checkAll = Controls::button(SendListTS, "CheckAllBtn", QStringLiteral("Check All"),
                                             QStringLiteral("Toggle checked addresses"),
                                             QRect(4, 154, 90, 24));
    // Check All stays off until a shown list has members; SendMailToBtnClick, ListsCBChange and
    // refreshSendToCL turn it on.
    checkAll->setEnabled(false);
    CheckAllBtn = checkAll;

    SendToBtn = Controls::button(p, "SendToBtn", QStringLiteral("&Send"), QStringLiteral("Send mail"),
                                 QRect(110, 216, 80, 26));
    // Send is enabled later by typed addresses or by list members, and turned off again when the
    // panel closes.
    SendToBtn->setEnabled(false);
    CancelSendToBtn = Controls::button(p, "CancelSendToBtn", QStringLiteral("&Cancel"),
                                       QStringLiteral("Close panel"), QRect(200, 216, 80, 26));

    bindHandler(ListsCB, &QComboBox::activated, this, &TMainForm::ListsCBChange);
    bindHandler(memo, &QPlainTextEdit::textChanged, this, &TMainForm::SendToMemoChange);
    bindHandler(UseUserOptionsCB, &QCheckBox::clicked, this, &TMainForm::UseUserOptionsCBClick);
    bindHandler(CancelSendToBtn, &QPushButton::clicked, this, &TMainForm::CancelSendToBtnClick);
    bindHandler(SendToBtn, &QPushButton::clicked, this, &TMainForm::SendToBtnClick);
    bindHandler(CancelSend1, &QAction::triggered, this, &TMainForm::cancelSendOnce, &m_cancelGate);
    bindHandler(SendMailToBtn, &QToolButton::clicked, this, &TMainForm::SendMailToBtnClick);

    // Each hook is called by m_sendProgress while a send runs, so the form never polls it.
    SendProgress::Hooks hooks;
    hooks.status = [this](const QByteArray &text) { setStatus(CodePage::toUnicode(text), true); };
    hooks.gaugeChanged = [this] { mirrorGauge(); };
    hooks.quit = [this] { SmtpClient1->Quit(); };
    // When at least one recipient was reached and the send failed or some are still left, those
    // left are kept for a further send. Only a full success with nothing left forgets them and
    // arms FinishedMailTimer1, which closes the panel. A failure that reached nobody leaves m_left
    // as an earlier send set it.
    hooks.ended = [this](SendProgress::Outcome outcome) {
        const bool success = outcome == SendProgress::Outcome::Success;
        if (m_sendProgress.reachedOverall() > 0
            && (!success || !m_sendProgress.leftToSend().isEmpty())) {
            keepRecipientsLeft();
        } else if (success) {
            m_left = {};
            FinishedMailTimer1->setEnabled(true);
        }
    };
    hooks.logsFinished = [this] {
        // The send ends whatever becomes of its logs; a failure is shown once it has.
        m_logErrors += m_sendProgress.saveLogs(ProgramFolder::path());
        // While a send still runs the errors stay in m_logErrors, to be shown by a later
        // showLogErrors call.
        if (!sendRunning())
            showLogErrors();
    };
    hooks.now = nowText;
    m_sendProgress.setHooks(hooks);
}

// The client is made after the panels; its events are bound when a send starts.
void TMainForm::hookSmtpClient()
{
    // Only the display event runs inside runGuarded; the data and header events are called
    // directly.
    SmtpClient1->OnDisplay = [this](QObject *sender, const QByteArray &msg) {
        runGuarded([&] { SmtpClient1Display(sender, msg); }, this);
    };
    SmtpClient1->OnGetData = [this](QObject *sender, int lineNum, char *line, int maxLen,
                                    bool &more) { SmtpClient1GetData(sender, lineNum, line, maxLen, more); };
    SmtpClient1->OnHeaderLine = [this](QObject *sender, char *msg, int size) {
        SmtpClient1HeaderLine(sender, msg, size);
    };
}

void TMainForm::showLogErrors()
{
    // The list is taken out and emptied before any box opens, so errors added while a box is up go
    // to a fresh list. The loop never sees them change, and no error is shown twice.
    const QStringList errors = std::exchange(m_logErrors, {});
    for (const QString &error : errors)
        Dialogs::errorBox(this, error);
}

void TMainForm::mirrorGauge()
{
    // The progress object's gauge is the model; the widget is only set from it.
    const SendProgress::Gauge &g = m_sendProgress.gauge();
    Gauge1->setMinValue(g.minimum);
    Gauge1->setMaxValue(g.maximum);
    Gauge1->setProgress(g.progress);
    Gauge1->setVisible(g.visible);
}

void TMainForm::setGaugeVisible(bool visible)
{
    // The model is set too, so a later mirrorGauge does not show the gauge again.
    m_sendProgress.gauge().visible = visible;
    Gauge1->setVisible(visible);
}

// --- The panel --------------------------------------------------------------------

void TMainForm::fillSendToCL()
{
    // The rows are filled from a snapshot of CurrentList and Addresses. Later changes in the main
    // window do not move the panel's rows, and checkedMembers can map a row straight to its
    // record. Every row starts unticked.
    QListWidget *cl = sendToCL();
    cl->clear();
    m_sendToList = CurrentList;
    m_sendToListRow = ListsCB->currentIndex();
    // One line per loaded member, so that the send takes each line's stored address.
    m_sendToEntries = Addresses;
    for (const ListRecordPtr &entry : m_sendToEntries) {
        auto *item = new QListWidgetItem(CodePage::toUnicode(addressLine(*entry)), cl);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void TMainForm::refreshSendToCL()
{
    QListWidget *cl = sendToCL();
    // Only a shown panel that still shows the main window's current list is refreshed; any other
    // list's rows are left as they stand.
    if (!cl || !SendMailPanel || !SendMailPanel->isVisible() || !m_sendToList
        || m_sendToList != CurrentList)
        return;
    // Members are added, removed or edited in place.
    bool same = m_sendToEntries == Addresses;
    // Equal records can still have edited addresses, so each row's text is compared as well.
    for (int i = 0; same && i < cl->count(); ++i) {
        const QString line = CodePage::toUnicode(addressLine(*m_sendToEntries[size_t(i)]));
        same = cl->item(i)->text() == line;
    }
    if (same)
        return;
    // A list read again holds new records: a member is also known by its address.
    RecordList checked;
    QByteArrayList checkedAddresses;
    // The ticked rows are remembered by record and by address before the rows are filled again.
    for (int i = 0; i < cl->count(); ++i) {
        if (cl->item(i)->checkState() != Qt::Checked)
            continue;
        checked.push_back(m_sendToEntries[size_t(i)]);
        checkedAddresses << m_sendToEntries[size_t(i)]->Address.text();
    }
    fillSendToCL();
    for (int i = 0; i < cl->count(); ++i) {
        const ListRecordPtr &entry = m_sendToEntries[size_t(i)];
        bool keep = std::find(checked.begin(), checked.end(), entry) != checked.end();
        // A row also keeps its tick when its address matches a ticked one by CodePage::sameTextAZ,
        // which covers records replaced by a fresh read of the list.
        for (qsizetype k = 0; !keep && k < checkedAddresses.size(); ++k)
            keep = CodePage::sameTextAZ(checkedAddresses[k], entry->Address.text());
        if (keep)
            cl->item(i)->setCheckState(Qt::Checked);
    }
    const bool members = cl->count() > 0;
    CheckAllBtn->setEnabled(members);
    // Typed addresses can still be sent when the list has no members.
    SendToBtn->setEnabled(members || !sendToMemo()->toPlainText().isEmpty());
}

void TMainForm::SendMailToBtnClick()
{
    // An open panel that holds those a send left is only brought forward: filling it
    // again would drop their ticks, or show the main window's list instead.
    if (recipientsLeftOnPanel() && SendMailPanel->isVisible()) {
        SendMailPanel->raise();
        ShowSendMailPanel();
        return;
    }
    ListsCB->clear();
    // The combo is filled with the main window's list names, in the same order, so a combo index
    // is also a ListsLB row.
    const int lists = ListsLB ? ListsLB->count() : 0;
    for (int i = 0; i < lists; ++i)
        ListsCB->addItem(ListsLB->item(i)->text());
    if (lists > 0) {
        // With no list chosen the first one is chosen. ListsLBClick then loads it before
        // fillSendToCL takes CurrentList and Addresses.
        if (selectedListRow() < 0)
            selectListRow(0);
        ListsCB->setCurrentIndex(selectedListRow());
        ListsLBClick();
        fillSendToCL();
    }
    const bool members = sendToCL()->count() > 0;
    CheckAllBtn->setEnabled(members);
    SendToBtn->setEnabled(members);
    if (!sendToMemo()->toPlainText().isEmpty())
        SendToBtn->setEnabled(true);

    // Server choices are gathered from the combo, UserSmtp and each list header's server.
    // Duplicates by CodePage::sameTextAZ are dropped, and the first one seen is kept. For example,
    // combo s1, UserSmtp s1 and a header s2 give s1, s2.
    QByteArrayList servers;
    for (int i = 0; i < ServersCB->count(); ++i)
        servers << CodePage::fromUnicode(ServersCB->itemText(i));
    if (!UserSmtp.isEmpty())
        servers << UserSmtp;
    for (const ListRecordPtr &header : ListHeaders)
        if (header && !header->SmtpServer.isEmpty())
            servers << header->SmtpServer.text();
    QByteArrayList unique;
    for (const QByteArray &s : servers) {
        bool seen = false;
        for (const QByteArray &u : unique)
            seen = seen || CodePage::sameTextAZ(s, u);
        if (!seen)
            unique << s;
    }
    ServersCB->clear();
    for (const QByteArray &s : unique)
        ServersCB->addItem(CodePage::toUnicode(s));
    if (ServersCB->count() > 0) {
        ServersCB->setCurrentIndex(0);
        ServersCB->setEditText(ServersCB->itemText(0));
    }

    const bool listSelected = ListsLB && selectedListRow() >= 0 && CurrentList;
    // From takes the chosen list's address when it has one, otherwise UserEmail; with neither, the
    // field keeps its text.
    if (listSelected && !CurrentList->Address.isEmpty())
        FromSendToEDT->setText(CodePage::toUnicode(CurrentList->Address.text()));
    else if (!UserEmail.isEmpty())
        FromSendToEDT->setText(CodePage::toUnicode(UserEmail));

    // The panel is pinned to the right edge of the client area at PanelGeometry::SendMailWidth,
    // and given zero height here before ShowSendMailPanel.
    SendMailPanel->setGeometry(clientWidth() - PanelGeometry::SendMailWidth, SendMailPanel->y(),
                               PanelGeometry::SendMailWidth, 0);
    SendMailPanel->raise();
    SendMailPanel->show();
    ShowSendMailPanel();
}

void TMainForm::ListsCBChange()
{
    // Ticks of those left stay while their list is chosen again, and go only once the user
    // lets them; typed ones are not on this page.
    if (recipientsLeftOnPanel() && !m_left.typed) {
        // Choosing again the list that holds those left changes nothing.
        if (ListsCB->currentIndex() == m_sendToListRow)
            return;
        if (!confirmForgetLeftRecipients(
                QStringLiteral("Show another list and forget which recipients are left?"))) {
            // On No the combo goes back to the list that holds those left.
            ListsCB->setCurrentIndex(m_sendToListRow);
            return;
        }
    }
    sendToCL()->clear();
    m_sendToEntries.clear();
    // The main window follows the combo's choice, so fillSendToCL reads the chosen list.
    if (ListsLB && ListsCB->currentIndex() >= 0) {
        selectListRow(ListsCB->currentIndex());
        ListsLBClick();
    }
    fillSendToCL();
    const bool members = sendToCL()->count() > 0;
    CheckAllBtn->setEnabled(members);
    SendToBtn->setEnabled(members);
}

void TMainForm::selectListRow(int row)
{
    ListsLB->setCurrentRow(row);
    if (QListWidgetItem *item = ListsLB->item(row))
        item->setSelected(true);
}

void TMainForm::SendToMemoChange()
{
    // The memo's text alone decides here, whatever the list page holds.
    SendToBtn->setEnabled(!sendToMemo()->toPlainText().isEmpty());
}

void TMainForm::UseUserOptionsCBClick()
{
    // When unticked, the list's address comes back only if a list is chosen and has one; otherwise
    // the field keeps the user's address.
    if (UseUserOptionsCB->isChecked()) {
        FromSendToEDT->setText(CodePage::toUnicode(UserEmail));
    } else if (ListsLB && selectedListRow() >= 0 && CurrentList
               && !CurrentList->Address.isEmpty()) {
        FromSendToEDT->setText(CodePage::toUnicode(CurrentList->Address.text()));
    }
}

void TMainForm::clearSendMailPanel()
{
    // Whoever closes the panel has asked about those left first.
    m_left = {};
    sendToMemo()->clear();
    sendToCL()->clear();
    m_sendToEntries.clear();
    m_sendToList.reset();
    // -1 marks that no combo row holds the panel's list.
    m_sendToListRow = -1;
    ListsCB->clear();
    ListsCB->setCurrentText(QString());
    ServersCB->clear();
    ServersCB->clearEditText();
    FromSendToEDT->clear();
    BCCCB->setChecked(false);
    UseUserOptionsCB->setChecked(false);
}

bool TMainForm::recipientsLeftOnPanel() const
{
    // Typed addresses that are left are always on the panel, since they are written back into the
    // memo. Members that are left count only while the panel shows their list and at least one of
    // them is among its rows.
    if (m_left.empty())
        return false;
    if (m_left.typed)
        return true;
    if (!m_sendToList || m_sendToList != m_left.list)
        return false;
    return std::any_of(m_left.addresses.begin(), m_left.addresses.end(),
                       [this](const SentRecipient &r) { return isShownOnPanel(r.member); });
}

bool TMainForm::confirmForgetLeftRecipients(const QString &question)
{
    if (recipientsLeftOnPanel()) {
        // The total is those settled by earlier sends plus those left. For example, 3 reached, 5
        // settled and 2 left give reachedCount(3, 7).
        const QString count = CodePage::toUnicode(
            SendProgress::reachedCount(m_left.reached, m_left.settled + int(m_left.addresses.size())));
        // Enter, Escape and the box's close button keep them, as No does.
        if (Dialogs::messageBox(this, count + QLatin1Char(' ') + question, QString(),
                                Dialogs::Icon::Question, Dialogs::Buttons::YesNo,
                                Dialogs::Default::No)
            != Dialogs::Result::Yes)
            return false;
    }
    // Reached when nothing left is shown or the user says Yes. m_left is cleared in both cases,
    // including recipients left on a list the panel no longer shows.
    m_left = {};
    return true;
}

// A member is on the panel when its record is one of the rows, or a row's address matches its
// address by CodePage::sameTextAZ. A null member never is.
bool TMainForm::isShownOnPanel(const ListRecordPtr &member) const
{
    if (!member)
        return false;
    return std::any_of(m_sendToEntries.begin(), m_sendToEntries.end(),
                       [&member](const ListRecordPtr &entry) {
                           return entry == member
                                  || CodePage::sameTextAZ(entry->Address.text(),
                                                          member->Address.text());
                       });
}

// Gives the part of a member's field that a further send still needs. For example, a field whose
// pieces a, b and c were sent, with b and c left, gives "b,c". A member not among those left sends
// its whole field. member must not be null.
QByteArray TMainForm::addressFieldToSend(const ListRecordPtr &member) const
{
    QByteArrayList left;
    bool known = false;
    for (const SentRecipient &r : m_left.addresses) {
        if (!r.member
            || (r.member != member
                && !CodePage::sameTextAZ(r.member->Address.text(), member->Address.text())))
            continue;
        known = true;
        left << r.address;
    }
    // The pieces as they were taken from the field, so that the send takes them again.
    return known ? left.join(',') : member->Address.text();
}

// Takes a removed list off the panel and forgets those left if they belonged to it.
void TMainForm::dropListFromPanel(const ListRecordPtr &list, int row)
{
    if (m_left.list == list)
        m_left = {};
    const QString name = CodePage::toUnicode(list->Name.text());
    // The row is used when its text is the list's name; otherwise the name is searched, matched
    // exactly and by case.
    int item = row < ListsCB->count() && ListsCB->itemText(row) == name
                   ? row
                   : ListsCB->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (item < 0)
        return;
    const bool shown = m_sendToList == list;
    ListsCB->removeItem(item);
    // Rows below the removed one move up. For example, the shown list at row 3 with row 1 removed
    // is then at row 2.
    if (m_sendToListRow > item)
        --m_sendToListRow;
    if (!shown)
        return;
    // The shown list itself is gone: the list page empties, and Send stays on only for typed
    // addresses.
    ListsCB->setCurrentIndex(-1);
    sendToCL()->clear();
    m_sendToEntries.clear();
    m_sendToList.reset();
    m_sendToListRow = -1;
    CheckAllBtn->setEnabled(false);
    SendToBtn->setEnabled(!sendToMemo()->toPlainText().isEmpty());
}

void TMainForm::CancelSendToBtnClick()
{
    if (!confirmForgetLeftRecipients(
            QStringLiteral("Close the panel and forget which recipients are left?")))
        return;
    closeSendMailPanel();
}

void TMainForm::closeSendMailPanel()
{
    // Closes the panel after the caller has asked about those left. Cancel Send, the gauge and the
    // Send button are turned off, the panel is hidden at zero height, and the status is cleared by
    // ClearStatusTimer1.
    CancelSend1->setEnabled(false);
    setGaugeVisible(false);
    clearSendMailPanel();
    SendMailPanel->hide();
    SendMailPanel->resize(SendMailPanel->width(), 0);
    SendToBtn->setEnabled(false);
    ClearStatusTimer1->start();
}

ListRecordPtr TMainForm::panelList() const
{
    // The panel's list counts only while it is still one of ListHeaders; a list closed meanwhile
    // gives null, so the send has no list.
    if (!m_sendToList
        || std::find(ListHeaders.begin(), ListHeaders.end(), m_sendToList) == ListHeaders.end())
        return nullptr;
    return m_sendToList;
}

RecordList TMainForm::checkedMembers() const
{
    RecordList members;
    const QListWidget *cl = sendToCL();
    for (int i = 0; i < cl->count(); ++i)
        if (cl->item(i)->checkState() == Qt::Checked)
            members.push_back(m_sendToEntries[size_t(i)]);
    return members;
}

void TMainForm::keepRecipientsLeft()
{
    // leftToSend indexes m_sentRecipients, which SendToBtnClick filled in the plan's recipient
    // order; an index outside it is skipped.
    const QList<int> left = m_sendProgress.leftToSend();
    const int count = int(m_sentRecipients.size());
    LeftRecipients kept;
    kept.typed = m_sentToAddresses;
    kept.list = m_sentToAddresses ? ListRecordPtr() : m_sendToList;
    kept.reached = m_sendProgress.reachedOverall();
    // settled counts those of this send that are no longer left, reached or not. With 10 in all
    // and 3 left, 7 are settled.
    kept.settled = m_sendProgress.totalOverall() - int(left.size());
    for (const int i : left)
        if (i >= 0 && i < count)
            kept.addresses.push_back(m_sentRecipients[size_t(i)]);
    // Typed addresses are written back into the memo as the left ones only, so the next send takes
    // them from there.
    if (m_sentToAddresses) {
        QByteArrayList addresses;
        for (const SentRecipient &r : m_sentRecipients)
            addresses << r.address;
        sendToMemo()->setPlainText(CodePage::toUnicode(Recipients::joined(addresses, left)));
    } else {
        // A member is done once none of the addresses taken from its field is left. The
        // lines may have been read again meanwhile: a member is also known by its address
        // field, the rule by which the new lines were ticked.
        QHash<QByteArray, bool> leftOfField; // by the upper-cased field
        // Each field starts as done; a field with any address still left is then set to left,
        // because the second loop overwrites. For example, a sent from M1 and b left from M2
        // unticks M1's row and keeps M2's.
        for (const SentRecipient &r : m_sentRecipients)
            if (r.member)
                leftOfField.insert(CodePage::upperAZ(r.member->Address.text()), false);
        for (const SentRecipient &r : kept.addresses)
            if (r.member)
                leftOfField.insert(CodePage::upperAZ(r.member->Address.text()), true);
        QListWidget *cl = sendToCL();
        for (int i = 0; i < cl->count(); ++i) {
            const auto it = leftOfField.constFind(CodePage::upperAZ(m_sendToEntries[size_t(i)]->Address.text()));
            // Rows whose field took no part in this send keep their ticks.
            if (it != leftOfField.cend() && !it.value())
                cl->item(i)->setCheckState(Qt::Unchecked);
        }
    }
    if (kept.empty())
        m_left = {};
    else
        m_left = std::move(kept);
}

// --- Send ---------------------------------------------------------------------------

void TMainForm::SendToBtnClick()
{
    // A second press while a send runs is refused.
    if (!m_sendGate.admit())
        return;
    // The page on show decides between typed addresses and ticked members.
    const bool addressMode = PageControl3->currentWidget() == AddressTS;
    const QByteArray memoText = CodePage::fromUnicode(sendToMemo()->toPlainText());
    if (addressMode && memoText.isEmpty()) {
        Dialogs::messageBox(this, QStringLiteral("You must supply atleast one recipient!"),
                            QString(), Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
        return;
    }

    // A send from the other page would leave those left behind.
    if (recipientsLeftOnPanel() && m_left.typed != addressMode
        && !confirmForgetLeftRecipients(
            addressMode
                ? QStringLiteral("Send to the typed addresses and forget which recipients are left?")
                : QStringLiteral("Send to the checked addresses and forget which recipients are "
                                 "left?")))
        return;
    // Still left: this send goes to them, and its counts name the whole list.
    const bool furtherSend = recipientsLeftOnPanel();

    const OperationGate::Scope running(m_sendGate);
    // The server's replies are waited for with input refused; Cancel Send stays in reach.
    const WaitReachableMenu cancelInReach(menuBar(), Tools1, {CancelSend1});
    // Between the waits the window's events run: the list boxes must not take the user's
    // choice of another list or member meanwhile.
    const bool listsEnabled = ListsLB->isEnabled();
    const bool addressesEnabled = MailList->isEnabled();
    // Both boxes are turned off for the whole send; the scope guard gives back their earlier state
    // on every return below.
    ListsLB->setEnabled(false);
    MailList->setEnabled(false);
    const auto listsBack = qScopeGuard([this, listsEnabled, addressesEnabled] {
        ListsLB->setEnabled(listsEnabled);
        MailList->setEnabled(addressesEnabled);
    });

    // The client's events are bound anew for each send.
    hookSmtpClient();
    CancelSend1->setEnabled(true);
    SendProgress::Gauge &gauge = m_sendProgress.gauge();
    // The gauge runs from 1 to 100 until the recipient count is known.
    gauge.minimum = 1;
    gauge.setMaximum(100);
    gauge.setProgress(1);
    gauge.visible = true;
    mirrorGauge();
    // With no timeout control, 15 is used.
    SmtpClient1->setTimeOut(se_Timeout ? se_Timeout->value() : 15);
    ClearStatusTimer1->stop();

    // A send to the members takes everything from the list the panel shows, whatever the
    // main window shows meanwhile.
    const ListRecordPtr list = addressMode ? (ListsLB && selectedListRow() >= 0 ? CurrentList : nullptr)
                                           : panelList();
    // m_compiledLetter and m_compiledLines are read right after, so the compile for this list must
    // come first.
    compileDigestFor(true, list);
    // The body, the subject and the sent copy are taken once for this send; the editors
    // that show them may change while it runs.
    const QByteArrayList letter = m_compiledLetter;
    const QByteArray subject = CodePage::fromUnicode(SubjectEDT->text());
    // The progress object takes the body lines that SmtpClient1GetData hands out later.
    m_sendProgress.start(m_compiledLines);

    // Recipients from an earlier send are cleared before the plan is made.
    SendRecipients.clear();
    SmtpClient1->setRcptName({});

    SendPlan::Input in;
    in.toAddresses = addressMode;
    in.memoText = memoText;
    in.server = CodePage::fromUnicode(ServersCB->currentText());
    in.from = CodePage::fromUnicode(FromSendToEDT->text());
    in.bcc = BCCCB->isChecked();
    in.userSaveLetters = UserSaveLetters;
    in.useUserOptions = UseUserOptionsCB->isChecked();
    in.userSentFolder = ProgramFolder::file(QStringLiteral("User/Sent Mail"));
    in.listSelected = bool(list);
    if (in.listSelected) {
        in.list.filePath = pathOf(*list);
        in.list.smtpServer = list->SmtpServer.text();
        in.list.address = list->Address.text();
        in.list.toAddress = list->ToAddress.text();
        in.list.saveSent = hasOption(*list, ListOption::SaveSent);
    }
    RecordList members;
    // members and memberAddresses run in the same order; a plan recipient's member index points
    // into members.
    if (!addressMode) {
        members = checkedMembers();
        for (const ListRecordPtr &member : members)
            in.memberAddresses << (furtherSend ? addressFieldToSend(member) : member->Address.text());
    }

    const SendPlan::Plan plan = SendPlan::make(in);
    // An incomplete input ends the send with no message.
    if (plan.refusal == SendPlan::Refusal::Incomplete)
        return;
    if (plan.refusal == SendPlan::Refusal::ListIncomplete) {
        Dialogs::messageBox(this,
                            QStringLiteral("You must provide a SMTP Server address and your E-mail address!"),
                            QString(), Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
        return;
    }
    if (plan.refusal == SendPlan::Refusal::SenderNotAddress) {
        Dialogs::messageBox(this,
                            QStringLiteral("The sender \"%1\" is not a mail address. Nothing was sent.")
                                .arg(CodePage::toUnicode(smtpcli::ShownField(plan.from))),
                            QString(), Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
        return;
    }
    QByteArrayList leftOut;
    // Recipients the plan left out are passed to the progress object by address.
    for (const SendPlan::Recipient &r : plan.leftOut)
        leftOut << r.address;
    m_sendProgress.setLeftOut(leftOut);
    if (!addressMode) {
        // Until the plan's recipients are set below, the gauge counts the members plus 2; for
        // example, 3 members give a maximum of 5.
        gauge.setMaximum(int(in.memberAddresses.size()) + 2);
        mirrorGauge();
    }
    SendServer = plan.server;
    SendFrom = plan.from;
    SendRecipients = plan.sendList;

    if (!plan.sentCopyFolder.isEmpty()) {
        // The sent copy is written before the server is reached, from the subject and letter taken
        // at the start.
        SentCopy::write(plan.sentCopyFolder, subject,
                        SentCopy::lines(subject, nowText(), SendFrom, SendRecipients, letter));
    }

    // The connection is made with the headers empty; they are set once it stands.
    SmtpClient1->setHost(SendServer);
    SmtpClient1->setHdrFrom({});
    SmtpClient1->setHdrTo({});
    SmtpClient1->setHdrSubject({});
    SmtpClient1->setSignOn({});
    SmtpClient1->setFromName({});
    SmtpClient1->setEmailFiles({});
    // A cancel that came in during the steps above ends the send before any connection is made.
    if (sendCancelled())
        return;
    m_sendProgress.startConnecting();
    if (!SmtpClient1->Connect()) {
        // After a cancel, the status comes from the cancel and not from the failed connect.
        if (!sendCancelled())
            setStatus(QStringLiteral("Status: Error - ")
                      + CodePage::toUnicode(SmtpClient1->ErrorMessage()));
        return;
    }
    SmtpClient1->setHost(SendServer);
    SmtpClient1->setHdrFrom(SendFrom);
    SmtpClient1->setFromName(plan.senderPath);
    SmtpClient1->setHdrTo(plan.hdrTo);
    SmtpClient1->setHdrSubject(subject);

    // Filling the client's recipients consumes the send list.
    SendRecipients.clear();
    SmtpClient1->setRcptName(SendPlan::rcptNames(plan));
    // m_sentToAddresses and m_sentRecipients record this send for keepRecipientsLeft. Their order
    // is the plan's, which the progress object's indices follow.
    m_sentToAddresses = addressMode;
    m_sentRecipients.clear();
    for (const SendPlan::Recipient &r : plan.recipients)
        m_sentRecipients.push_back(
            {r.address, r.member >= 0 ? members[size_t(r.member)] : ListRecordPtr()});
    m_sendProgress.setRecipientTotal(int(plan.recipients.size()));
    // The earlier sends' counts are added, so totals and messages cover the whole list and not
    // only this part.
    if (furtherSend)
        m_sendProgress.setEarlierSends(m_left.reached, m_left.settled);
    // The gauge counts the recipients plus 2; for example, 4 recipients give a maximum of 6.
    gauge.setMaximum(int(plan.recipients.size()) + 2);
    mirrorGauge();
    // Filling the recipients lets events run: Cancel Send among them.
    if (sendCancelled())
        return;
    setStatus(QStringLiteral("Status: Sending headers."));
    // The rest of the send runs through the client's events bound in hookSmtpClient and the
    // progress hooks; this method returns once Mail does.
    SmtpClient1->Mail();
}

bool TMainForm::sendCancelled() const
{
    // A send counts as cancelled only when the progress object's outcome says so.
    return m_sendProgress.outcome() == SendProgress::Outcome::Cancelled;
}

// --- Progress ---------------------------------------------------------------------------

void TMainForm::SmtpClient1Display(QObject *, const QByteArray &Msg)
{
    // Pending window events run before the message is handed on, Cancel Send among them.
    processMessages();
    m_sendProgress.display(Msg);
}

void TMainForm::SmtpClient1GetData(QObject *, int LineNum, char *MsgLine, int MaxLen, bool &More)
{
    QByteArray line;
    // When no line is left, More is set to false to end the body, and the buffer is not touched.
    if (!m_sendProgress.bodyLine(LineNum, MaxLen, &line)) {
        More = false;
        return;
    }
    // size + 1 bytes are written into MsgLine, so the line bodyLine returns for MaxLen must fit
    // the buffer the client passed.
    std::memcpy(MsgLine, line.constData(), size_t(line.size()));
    MsgLine[line.size()] = '\0';
}

void TMainForm::SmtpClient1HeaderLine(QObject *, char *Msg, int Size)
{
    const QByteArray line(Msg);
    // A line of the same length is left in the buffer as it is; a line of another length is
    // written over it with a terminating zero.
    const QByteArray out = SendProgress::headerLine(line, Size);
    if (out.size() == line.size())
        return;
    std::memcpy(Msg, out.constData(), size_t(out.size()));
    Msg[out.size()] = '\0';
}

void TMainForm::CancelSend1Click()
{
    // With no send running, Cancel Send closes the panel. The client is quit first, and a failed
    // Quit leaves the panel open.
    if (!sendRunning()) {
        // Nothing runs: the panel closes, once the user agrees to lose who is left.
        if (!confirmForgetLeftRecipients(
                QStringLiteral("Close the panel and forget which recipients are left?")))
            return;
        if (!SmtpClient1->Quit())
            return;
        closeSendMailPanel();
        setStatus(QStringLiteral("Status: Send canceled."));
        return;
    }
    // The progress object picks the step for the phase the send is in: nothing, end at once, drop
    // the connection, or quit.
    switch (m_sendProgress.beginCancel()) {
    case SendProgress::CancelAction::Nothing:
        return;
    case SendProgress::CancelAction::EndNow:
        break;
    case SendProgress::CancelAction::DropConnection:
        SmtpClient1->Abort();
        break;
    case SendProgress::CancelAction::Quit:
    case SendProgress::CancelAction::AwaitReply:
        SmtpClient1->Quit();
        break;
    }
    // A reply the Quit read may have decided the send: it stands as that reply made it.
    if (!m_sendProgress.endCancel())
        return;
    // Once anyone was reached, the panel closes only when nobody is left; otherwise it stays with
    // those left ticked or typed.
    if (!m_sendProgress.reached().isEmpty()) {
        if (m_sendProgress.leftToSend().isEmpty())
            closeSendMailPanel();
        return;
    }
    // Those left by an earlier send stay on the panel: no question can be answered inside
    // the wait this cancel came in, and closing the panel later asks.
    if (!recipientsLeftOnPanel())
        closeSendMailPanel();
}

// Cancel Send stays in reach while its own QUIT is waited for: once is enough.
void TMainForm::cancelSendOnce()
{
    // The gate is held for the whole cancel, including the wait on the QUIT reply.
    const OperationGate::Scope cancelling(m_cancelGate);
    CancelSend1Click();
}

void TMainForm::hookFinishedMailTimer()
{
    // Bound on its own, apart from createSendMailControls, and driven by the ended hook after a
    // full success.
    bindHandler(FinishedMailTimer1, &TSuperTimer::timer, this, &TMainForm::FinishedMailTimer1Timer);
}

void TMainForm::FinishedMailTimer1Timer()
{
    // The timer fires once: it turns itself off, then closes the panel without asking, since a
    // full success left nobody.
    FinishedMailTimer1->setEnabled(false);
    clearSendMailPanel();
    SendMailPanel->resize(SendMailPanel->width(), 0);
    SendMailPanel->repaint();
    SendMailPanel->hide();
    ClearStatusTimer1->start();
    SendToBtn->setEnabled(false);
    CancelSend1->setEnabled(false);
}

bool TMainForm::closeWhenSendEnds()
{
    // Returns false when m_sendGate.keepClose refuses. Otherwise the running send is cancelled,
    // unless a cancel already holds m_cancelGate, and true is returned.
    if (!m_sendGate.keepClose())
        return false;
    if (!m_cancelGate.busy())
        cancelSendOnce();
    return true;
}
