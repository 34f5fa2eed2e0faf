/*
 * Runs the panel that adds or edits one address of the selected mail list, and also removes
 * entries, checks for duplicate e-mails, refills the list box and sorts. Addresses and the rows of
 * MailList are kept index-aligned: each insert or erase is applied to both at the same position.
 * New and Edit open the panel and disable the list buttons. Add, or Enter released in the name or
 * e-mail field, stores the entry through addEntry or storeEditedEntry and then closeAddressPanel.
 * Cancel clears the panel without storing. m_editedEntry holds the record being edited between
 * opening and storing.
 */
#include "manager/mainform.h"

#include <algorithm>

#include <QAbstractButton>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>

#include "manager/mainform_lists_p.h"
#include "manager/panelgeometry.h"
#include "platform/codepage.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/errorbox.h"
#include "platform/gauge.h"
#include "platform/labeleffect.h"
#include "platform/lineedit.h"

using namespace Controls;
using namespace ListWidgets;

namespace {

// The panel is kept against the right edge at clientWidth() minus this width.
constexpr int PanelWidth = PanelGeometry::NewAddWidth;

// Enter released in the name or e-mail field stores the entry. (A single-line edit takes no
// Enter character of its own, so the key never types or beeps.)
class EnterRelease : public QObject
{
public:
    EnterRelease(QObject *parent, std::function<void()> onEnter)
        : QObject(parent), m_onEnter(std::move(onEnter))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyRelease) {
            auto *ke = static_cast<QKeyEvent *>(event);
            if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) && !ke->isAutoRepeat())
                QTimer::singleShot(0, this, m_onEnter);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onEnter;
};

} // namespace

void TMainForm::createNewAddControls()
{
    QWidget *p = NewAddPanel;
    label(p,
          QStringLiteral("To add a new email address to the current list, enter an email address "
                         "below. All other fields are optional."),
          QRect(30, 0, 296, 42), true);
    label(p, QStringLiteral("Email Address:"), QRect(30, 42, 200, 11));
    EmailEDT = edit(p, "EmailEDT", 100, QRect(30, 53, 292, 20));
    label(p, QStringLiteral("Name:"), QRect(30, 76, 200, 14));
    NameEDT = edit(p, "NameEDT", 100, QRect(30, 91, 292, 20));
    label(p, QStringLiteral("Street Address:"), QRect(30, 114, 200, 14));
    Address1EDT = edit(p, "Address1EDT", 100, QRect(30, 129, 292, 20));
    Address2EDt = edit(p, "Address2EDt", 100, QRect(30, 152, 292, 20));
    label(p, QStringLiteral("Phone Number:"), QRect(30, 175, 140, 14));
    PhoneEDT = edit(p, "PhoneEDT", 20, QRect(30, 190, 140, 20));
    AddBtn = button(p, "AddBtn", QStringLiteral("&Add"), QStringLiteral("Add/Edit address"),
                    QRect(178, 188, 68, 24));
    NACancelBtn = button(p, "NACancelBtn", QStringLiteral("&Cancel"), QStringLiteral("Close window"),
                         QRect(252, 188, 70, 24));
    // Add stays disabled until an e-mail is typed (see EmailEDTChange).
    AddBtn->setEnabled(false);

    bindHandler(EmailEDT, &QLineEdit::textChanged, this, &TMainForm::EmailEDTChange);
    bindHandler(AddBtn, &QAbstractButton::clicked, this, &TMainForm::AddBtnClick, &m_listGate);
    bindHandler(NACancelBtn, &QAbstractButton::clicked, this, &TMainForm::NACancelBtnClick,
                &m_listGate);
    bindHandler(NewBtn, &QAbstractButton::clicked, this, &TMainForm::NewBtnClick, &m_listGate);
    bindHandler(Editbtn, &QAbstractButton::clicked, this, &TMainForm::EditbtnClick, &m_listGate);
    bindHandler(RemoveBtn, &QAbstractButton::clicked, this, &TMainForm::RemoveBtnClick,
                &m_listGate);
    // One filter object serves both fields and calls the same gated handler as the Add button.
    auto *enter = new EnterRelease(this,
                                   guardedHandler(this, &TMainForm::AddBtnClick, &m_listGate));
    NameEDT->installEventFilter(enter);
    EmailEDT->installEventFilter(enter);
}

// --- Opening -----------------------------------------------------------------------------

void TMainForm::NewBtnClick()
{
    if (!selectedList())
        return;
    NewAddPanel->raise();
    NewAddPanel->setVisible(true);
    // Only the x position changes; the panel keeps its current height on the form.
    NewAddPanel->move(clientWidth() - PanelWidth, NewAddPanel->y());
    setListButtonsEnabled(false);
    playCue(QStringLiteral("wivo105.wvo"));
    ShowNewAddressPanel();
}

void TMainForm::EditbtnClick()
{
    const int k = selectedRow(MailList);
    // The row is also checked against Addresses, because the list box and the vector must line up
    // for the index to name the same entry.
    if (k < 0 || !selectedList() || k >= int(Addresses.size()))
        return;
    NewAddPanel->raise();
    const ListRecordPtr entry = Addresses[std::size_t(k)];
    // The shared pointer is kept rather than the row, so storeEditedEntry can find the record
    // again even if rows have shifted.
    m_editedEntry = entry;
    NameEDT->setText(text(entry->Name.text()));
    EmailEDT->setText(text(entry->Address.text()));
    Address1EDT->setText(text(entry->SmtpServer.text()));
    Address2EDt->setText(text(entry->PopServer.text()));
    // The fields map Street Address to SmtpServer, the second line to PopServer and Phone to
    // PopPassword; fillEntryFromPanel writes the same mapping back.
    PhoneEDT->setText(text(entry->PopPassword.text()));
    NewAddLBL->setCaption(QStringLiteral("Edit Address"));
    AddBtn->setText(QStringLiteral("&Edit"));
    NewAddPanel->setVisible(true);
    NewAddPanel->move(clientWidth() - PanelWidth, NewAddPanel->y());
    setListButtonsEnabled(false);
    playCue(QStringLiteral("wivo105.wvo"));
    ShowNewAddressPanel();
}

void TMainForm::EmailEDTChange()
{
    AddBtn->setEnabled(!EmailEDT->text().isEmpty());
}

// --- Storing -----------------------------------------------------------------------------

void TMainForm::fillEntryFromPanel(TListRecord &entry) const
{
    entry.Name.setText(bytes(NameEDT));
    entry.Address.setText(bytes(EmailEDT));
    entry.SmtpServer.setText(bytes(Address1EDT));
    entry.PopServer.setText(bytes(Address2EDt));
    entry.PopPassword.setText(bytes(PhoneEDT));
}

void TMainForm::insertSorted(const ListRecordPtr &entry)
{
    const QByteArray key = entryKey(*entry);
    // Inserts before the first entry whose key is greater, so an entry with an equal key goes
    // after the existing ones. For keys a, c, c, d, a new c lands at index 3, just before d.
    const auto at = std::find_if(Addresses.begin(), Addresses.end(), [&](const ListRecordPtr &e) {
        return compareKeys(entryKey(*e), key) > 0;
    });
    const int i = int(at - Addresses.begin());
    Addresses.insert(at, entry);
    // The list box row goes in at the same index to keep both aligned.
    MailList->insertItem(i, text(addressLine(*entry)));
}

void TMainForm::addEntry()
{
    if (!selectedList()) {
        setStatus(QStringLiteral("Status: No mail list is selected; the address was not added."));
        return;
    }
    const QByteArray email = bytes(EmailEDT);
    // A duplicate is refused before any record is made, so the list is left unchanged.
    if (AddressExists(email)) {
        Dialogs::errorBox(this, QStringLiteral("E-mail address already exists!"));
        return;
    }
    auto entry = std::make_shared<TListRecord>();
    fillEntryFromPanel(*entry);
    entry->Stamp.setText("New");
    WorkRecord = entry;
    insertSorted(entry);
}

void TMainForm::storeEditedEntry()
{
    const ListRecordPtr entry = m_editedEntry;
    // The field is cleared before any return, so every path releases the edited record.
    m_editedEntry.reset();
    const auto it = std::find(Addresses.begin(), Addresses.end(), entry);
    if (!entry || it == Addresses.end() || !selectedList()) {
        setStatus(QStringLiteral("Status: The address is no longer in the list; nothing was stored."));
        return;
    }
    const int k = int(it - Addresses.begin());
    WorkRecord = entry;
    // The entry is taken out of both lists and put back through insertSorted, so a changed key
    // moves it to its sorted place.
    Addresses.erase(it);
    delete MailList->takeItem(k);

    const QByteArray email = bytes(EmailEDT);
    // The entry is out of the list, so it cannot match itself.
    const bool accepted = entry->Address.text() == email || !AddressExists(email);
    if (accepted) {
        fillEntryFromPanel(*entry);
        entry->Stamp.setText("Edited");
    }
    // A refused edit is reinserted unchanged, so the entry is not lost.
    insertSorted(entry);
    if (!accepted)
        Dialogs::errorBox(this, QStringLiteral("E-mail address already exists!"));
}

void TMainForm::AddBtnClick()
{
    if (EmailEDT->text().isEmpty())
        return;
    // Stays true only when the entry (or its refusal) was dealt with in the loaded list.
    const bool adding = AddBtn->text() == QStringLiteral("&Add");
    const bool haveList = bool(selectedList());
    // Both flags are taken before storing, because storeEditedEntry clears m_editedEntry and this
    // search would fail afterwards.
    const bool entryThere = adding
        || std::find(Addresses.begin(), Addresses.end(), m_editedEntry) != Addresses.end();
    {
        const OperationGate::Scope busy(m_listGate);
        if (adding)
            addEntry();
        else
            storeEditedEntry();
    }
    // The list is saved only if a list was selected and the edited entry was still present. For
    // example, an edit whose entry had been removed closes the panel without saving.
    closeAddressPanel(haveList && entryThere);
}

void TMainForm::NACancelBtnClick()
{
    NewAddPanel->setVisible(false);
    NewAddPanel->setGeometry(clientWidth() - PanelWidth, PanelGeometry::WorkPanelTop, PanelWidth,
                             0);
    AddBtn->setText(QStringLiteral("&Add"));
    NewAddLBL->setCaption(QStringLiteral("New Address"));
    for (QLineEdit *e : {NameEDT, EmailEDT, Address1EDT, Address2EDt, PhoneEDT})
        e->clear();
    m_editedEntry.reset();
    setListButtonsEnabled(true);
    UpdateListControls();
}

void TMainForm::closeAddressPanel(bool store)
{
    NewAddPanel->setVisible(false);
    NewAddPanel->setGeometry(clientWidth() - PanelWidth, PanelGeometry::WorkPanelTop, PanelWidth,
                             0);
    AddBtn->setText(QStringLiteral("&Add"));
    NewAddLBL->setCaption(QStringLiteral("New Address"));
    // The panel closes whole even when the list cannot be written.
    const auto finish = qScopeGuard([this] {
        for (QLineEdit *e : {NameEDT, EmailEDT, Address1EDT, Address2EDt, PhoneEDT})
            e->clear();
        m_editedEntry.reset();
        setListButtonsEnabled(true);
        runGuarded([this] { UpdateListControls(); }, this);
        MailList->setFocus();
    });
    // Writing happens only when auto-save is ticked.
    if (store && cb_AutoSaveLists->isChecked())
        SaveMailList();
}

// --- Removing ----------------------------------------------------------------------------

void TMainForm::RemoveBtnClick()
{
    const int k = selectedRow(MailList);
    if (k < 0 || !selectedList() || k >= int(Addresses.size()))
        return;
    Addresses.erase(Addresses.begin() + k);
    delete MailList->takeItem(k);
    if (MailList->count() > 0)
        MailList->setCurrentRow(k > 0 ? k - 1 : 0);
    if (cb_AutoSaveLists->isChecked())
        SaveMailList();
    UpdateListControls();
}

// --- Duplicates, refill, sort ------------------------------------------------------------

bool TMainForm::AddressExists(const QByteArray &email)
{
    const OperationGate::Scope busy(m_listGate);
    // The whole list is walked: the loop keeps the window painting as it goes.
    const RecordList entries = Addresses;
    bool found = false;
    for (const ListRecordPtr &entry : entries) {
        pumpListEvents();
        if (CodePage::sameTextAZ(entry->Address.text(), email))
            found = true;
    }
    return found;
}

void TMainForm::FillAddressBox()
{
    const OperationGate::Scope busy(m_listGate);
    clearListBox(MailList);
    // All lines are built first and the box is filled in one call.
    QStringList lines;
    lines.reserve(qsizetype(Addresses.size()));
    for (const ListRecordPtr &entry : Addresses) {
        lines << text(addressLine(*entry));
        pumpListEvents();
    }
    fillListBox(MailList, lines);
}

void TMainForm::SortMailList()
{
    const OperationGate::Scope busy(m_listGate);
    const ListControlsOff controlsOff(this);
    ClearStatusTimer1->stop();
    setStatus(QStringLiteral("Status: Sorting mail list..."));

    SortGauge gauge;
    gauge.position = 1;
    gauge.maximum = sortGaugeMaximum(Addresses.size());
    Gauge1->setMaxValue(gauge.maximum);
    Gauge1->setProgress(gauge.position);
    Gauge1->setVisible(true);
    // The gauge is painted only when events run, so it is brought up to date just before;
    // the sort reports in blocks of steps, and the clock is asked every few of them.
    unsigned blocks = 0;
    gauge.onStep = [this, &blocks](const SortGauge &g) {
        // The gauge is updated on every 16th step report (16, 32, 48, ...), which limits repaints
        // during long sorts.
        if ((++blocks & 15u) == 0) {
            Gauge1->setProgress(g.position);
            pumpListEvents();
        }
    };
    // The sort also gets its own event pump.
    sortAddresses(Addresses, gauge, [this] { pumpListEvents(); });

    Gauge1->setProgress(Gauge1->maxValue());
    Gauge1->setVisible(false);
    setStatus(QStringLiteral("Status"));
    ClearStatusTimer1->start();
    // The sort reorders only Addresses, so the list box is rebuilt to match.
    FillAddressBox();
}

// The Send To panel is made after this one.
void TMainForm::hookCheckAllBtn()
{
    bindHandler(CheckAllBtn, &QAbstractButton::clicked, this, &TMainForm::CheckAllBtnClick);
}

void TMainForm::CheckAllBtnClick()
{
    // If SendToCL is not a QListWidget, the cast gives null and nothing happens.
    auto *box = qobject_cast<QListWidget *>(SendToCL);
    if (!box)
        return;
    // The ticks of those a send left are what a further send takes.
    if (!m_left.typed
        && !confirmForgetLeftRecipients(
            QStringLiteral("Toggle the checked addresses and forget which recipients are left?")))
        return;
    for (int i = 0; i < box->count(); ++i) {
        QListWidgetItem *item = box->item(i);
        // Each tick is inverted rather than all being set, so three ticked rows out of five become
        // the other two.
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        pumpListEvents();
    }
}
