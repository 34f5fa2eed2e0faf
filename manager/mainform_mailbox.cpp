// The New Mail panel: the grid, the viewer, the delete queue, Close Mail, Save mail, Purge.

#include "manager/mainform.h"
#include "platform/controls.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QListWidget>
#include <QSaveFile>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <stdexcept>

#include "mailclients/pop3cli.h"
#include "manager/panelgeometry.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/errorbox.h"
#include "platform/filebytes.h"
#include "platform/labeleffect.h"
#include "platform/paths.h"
#include "platform/richedit.h"

namespace {

constexpr PanelGeometry::Strip CollapsedStrip = PanelGeometry::NewMailStrip;
// The bar's buttons; those a narrow panel has no room for go into the more menu.
constexpr Controls::ButtonRow::Geometry BarRow{QPoint(0, 0), 50, QSize(48, 26), 20};

} // namespace

// --- Creation ----------------------------------------------------------------------------

void TMainForm::createNewMailControls()
{
    // Builds the panel's three parts: the button bar across the top, the mail grid below it, and
    // the read-only viewer below that. It then wires the clicks, the panel's resize and press
    // events, and the mouse releases to their handlers.
    QFrame *p = NewMailPanel;

    // The bar is 400 by 26. Eight 48-wide buttons at 50-pixel steps end at 7*50+48 = 398, so all
    // of them fit at this width.
    NewMailTB = new QFrame(p);
    NewMailTB->setObjectName(QStringLiteral("NewMailTB"));
    NewMailTB->setGeometry(32, 6, 400, 26);
    // Every button starts disabled. UpdateMailButtons, MessageREChange and the POP3 step results
    // enable them later, each from its own condition.
    const auto button = [this](QToolButton *&b, const char *name, const QString &caption,
                               const QString &hint, int index) {
        b = Controls::speedButton(NewMailTB, name, caption, hint, QRect(index * 50, 0, 48, 26),
                                  true);
        b->setEnabled(false);
    };
    button(ReplyBtn, "ReplyBtn", QStringLiteral("Reply"), QStringLiteral("Reply to mail"), 0);
    button(ForwardBtn, "ForwardBtn", QStringLiteral("Fwd"), QStringLiteral("Forward mail"), 1);
    button(DeleteMailBtn, "DeleteMailBtn", QStringLiteral("Delete"), QStringLiteral("Delete mail"), 2);
    button(SaveMailBtn, "SaveMailBtn", QStringLiteral("Save"), QStringLiteral("Save mail"), 3);
    button(PrintMailBtn, "PrintMailBtn", QStringLiteral("Print"), QStringLiteral("Print"), 4);
    button(MaintainBtn, "MaintainBtn", QStringLiteral("Maint."), QStringLiteral("Auto maintain list"), 5);
    button(ConnectBtn, "ConnectBtn", QStringLiteral("Check"), QStringLiteral("Check mail"), 6);
    button(CloseNewMailBtn, "CloseNewMailBtn", QStringLiteral("Close"), QStringLiteral("Close mail"), 7);
    const QList<QToolButton *> barButtons{ReplyBtn,    ForwardBtn,  DeleteMailBtn, SaveMailBtn,
                                          PrintMailBtn, MaintainBtn, ConnectBtn,    CloseNewMailBtn};
    // The row is kept only so that its more button can get the mouse-release filter below.
    auto *row = new Controls::ButtonRow(NewMailTB, "NewMailMoreBtn", barButtons, BarRow);

    // Grid row 0 is the fixed header. Each mail record NewMails[i] sits in row i+1, and all the
    // handlers below convert between the two with that offset.
    NewMailSG = new QTableWidget(p);
    NewMailSG->setObjectName(QStringLiteral("NewMailSG"));
    NewMailSG->setGeometry(32, 36, 400, 100);
    NewMailSG->setColumnCount(3);
    NewMailSG->horizontalHeader()->hide();
    NewMailSG->verticalHeader()->hide();
    NewMailSG->setSelectionBehavior(QAbstractItemView::SelectRows);
    NewMailSG->setSelectionMode(QAbstractItemView::SingleSelection);
    NewMailSG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    NewMailSG->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    NewMailSG->setWordWrap(false);
    NewMailSG->setToolTip(QStringLiteral("Double click to read message"));

    MessageRE = new TRichEdit(p);
    MessageRE->setObjectName(QStringLiteral("MessageRE"));
    MessageRE->SetPlainText(true);
    MessageRE->setReadOnly(true);
    MessageRE->setGeometry(32, 142, 400, 100);
    MessageRE->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MessageRE->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QFont viewerFont(QStringLiteral("Times New Roman"));
    viewerFont.setPointSize(10);
    MessageRE->SetDefAttributes(viewerFont, Qt::black);
    MessageRE->SetColor(Qt::white);

    bindHandler(NewMailLBL, &TLabelEffect::clicked, this, &TMainForm::NewMailLBLClick);
    // Delete and Close also pass m_mailGate, the same gate that their handlers hold through an
    // OperationGate::Scope.
    bindHandler(DeleteMailBtn, &QToolButton::clicked, this, &TMainForm::DeleteMailBtnClick,
                &m_mailGate);
    bindHandler(SaveMailBtn, &QToolButton::clicked, this, &TMainForm::SaveMailBtnClick);
    bindHandler(ConnectBtn, &QToolButton::clicked, this, &TMainForm::ConnectBtnClick);
    bindHandler(CloseNewMailBtn, &QToolButton::clicked, this, &TMainForm::CloseNewMailBtnClick,
                &m_mailGate);
    bindHandler(NewMailSG, &QTableWidget::cellClicked, this, &TMainForm::NewMailSGClick);
    bindHandler(NewMailSG, &QTableWidget::cellDoubleClicked, this, &TMainForm::NewMailSGDblClick);
    bindHandler(MessageRE, &TRichEdit::OnChange, this, &TMainForm::MessageREChange);

    bindHandler(PurgeInbox1, &QAction::triggered, this, &TMainForm::PurgeInbox1Click);
    bindHandler(NewMail1, &QAction::triggered, this, &TMainForm::NewMail1Click);

    bindEvent(p, QEvent::Resize, this, &TMainForm::NewMailPanelResize);
    bindEvent(p, QEvent::MouseButtonPress, this, &TMainForm::NewMailPanelClick);
    // One hook serves the viewer's viewport, the bar, the more button and every bar button. A
    // release over any of them runs MessageREMouseUp, which brings the panel to the front.
    EventHook *mouseUp = bindEvent(MessageRE->viewport(), QEvent::MouseButtonRelease, this,
                                   &TMainForm::MessageREMouseUp);
    NewMailTB->installEventFilter(mouseUp);
    row->moreButton()->installEventFilter(mouseUp);
    for (QToolButton *b : barButtons)
        b->installEventFilter(mouseUp);
}

void TMainForm::setupNewMailSG()
{
    // Two rows: the header plus one blank mail row, so the grid never shows an empty body.
    NewMailSG->setRowCount(2);
    const QStringList header{QStringLiteral("From"), QStringLiteral("Subject"), QStringLiteral("Date")};
    for (int c = 0; c < 3; ++c) {
        // Header items get only ItemIsEnabled, so a click cannot select row 0. The mail row's
        // cells go through setMailCell, which creates them as selectable.
        auto *item = new QTableWidgetItem(header[c]);
        // The fixed row: shown, never selected.
        item->setFlags(Qt::ItemIsEnabled);
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
        item->setBackground(NewMailSG->palette().button());
        NewMailSG->setItem(0, c, item);
        setMailCell(c, 1, QString());
    }
}

// --- The grid ----------------------------------------------------------------------------

QString TMainForm::mailCell(int col, int row) const
{
    // A cell that has no item yet reads as an empty string.
    const QTableWidgetItem *item = NewMailSG->item(row, col);
    return item ? item->text() : QString();
}

void TMainForm::setMailCell(int col, int row, const QString &text)
{
    // Writes to row 0 and to rows past the end are dropped, so the header can't be overwritten. A
    // caller must grow rowCount first, as hooks.messageBegun does.
    if (row < 1 || row >= NewMailSG->rowCount() || col < 0 || col > 2)
        return;
    QTableWidgetItem *item = NewMailSG->item(row, col);
    // Items are created on first write, as enabled and selectable.
    if (!item) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        NewMailSG->setItem(row, col, item);
    }
    item->setText(text);
}

int TMainForm::selectedMailRow() const
{
    const int row = NewMailSG->currentRow();
    // Maps the selection to a mail row of at least 1. With no selection (-1) or the header
    // selected (0), the result is row 1. With rowCount 2, it is always 1. With rowCount 5 and row
    // 4 current, it is 4.
    return std::clamp(row, 1, std::max(1, NewMailSG->rowCount() - 1));
}

void TMainForm::emptyMailGrid()
{
    // The rows and NewMails are reset together, so row i+1 still matches record i.
    NewMailSG->setRowCount(2);
    for (int c = 0; c < 3; ++c)
        setMailCell(c, 1, QString());
    NewMails.clear();
}

// --- The panel ---------------------------------------------------------------------------

bool TMainForm::newMailPanelExpanded() const
{
    // Any height above the collapsed strip counts as expanded.
    return NewMailPanel->height() > CollapsedStrip.height;
}

void TMainForm::expandNewMailPanel()
{
    playCue(QStringLiteral("wivo103.wvo"));
    placeRightPanel(NewMailPanel, PanelGeometry::ExpandedTop, PanelGeometry::ExpandedBottomCut,
                    {MessageRE, NewMailTB});
    Find1->setEnabled(true);
    Replace1->setEnabled(false);
    // Find now searches the viewer. Replace stays off because the viewer is read-only.
    ActiveEditor = QStringLiteral("Message");
    setFindCommandsForMessage();
    NewMailLBL->setToolTip(QStringLiteral("Hide panel"));
}

void TMainForm::collapseNewMailPanel()
{
    // A panel that is already collapsed is left alone, and so are the Find and Replace commands.
    if (!newMailPanelExpanded())
        return;
    collapseRightPanel(NewMailPanel, NewMailLBL);
    NewMailPanel->lower();
    NewMailPanel->repaint();
    Find1->setEnabled(false);
    Replace1->setEnabled(false);
}

void TMainForm::NewMailLBLClick()
{
    if (newMailPanelExpanded())
        collapseNewMailPanel();
    else
        expandNewMailPanel();
}

void TMainForm::NewMail1Click()
{
    // Only a panel exactly at the strip height is toggled open. A panel at any other height just
    // becomes the active editor and comes to the front.
    if (NewMailPanel->height() == CollapsedStrip.height) {
        NewMailLBLClick();
    } else {
        ActiveEditor = QStringLiteral("Message");
        NewMailPanel->raise();
    }
}

void TMainForm::NewMailPanelResize()
{
    UpdateMailButtons();
    // The viewer's top is at 142, so subtracting 148 leaves a 6-pixel margin at the bottom. For
    // example, a 400-high panel gives a 252-high viewer that ends at 394. Small panels clamp the
    // height to 0.
    MessageRE->resize(MessageRE->width(), std::max(0, NewMailPanel->height() - 148));
    // Subtracting 40 covers the 32-pixel left offset plus an 8-pixel margin. The columns split the
    // width evenly: a 400-wide panel gives 360, so each column is 120. Integer division can drop
    // up to 2 pixels.
    const int width = NewMailPanel->width() - 40;
    NewMailSG->resize(std::max(0, width), NewMailSG->height());
    for (int c = 0; c < 3; ++c)
        NewMailSG->setColumnWidth(c, std::max(0, width) / 3);
}

void TMainForm::NewMailPanelClick()
{
    NewMailPanel->raise();
}

void TMainForm::MessageREMouseUp()
{
    NewMailPanel->raise();
}

void TMainForm::NewMailSGClick()
{
    NewMailPanel->raise();
    UpdateMailButtons();
}

void TMainForm::UpdateMailButtons()
{
    // Returns while the bar's buttons don't exist yet.
    if (!ConnectBtn)
        return;
    // Check is enabled only with no connection open and a list selected in an existing lists box.
    ConnectBtn->setEnabled(Pop3Client1->ProtocolState() == pop3Disconnected
                           && ListsLB && selectedListRow() >= 0);
    const bool haveMail = !NewMails.empty();
    // Close, Maint. and Delete need at least one mail record.
    for (QToolButton *b : {CloseNewMailBtn, MaintainBtn, DeleteMailBtn})
        b->setEnabled(haveMail);
}

void TMainForm::MessageREChange()
{
    // Reply, Fwd, Save and Print follow the viewer's text, not the grid's selection.
    const bool haveText = MessageRE->TextLength() > 0;
    for (QToolButton *b : {ReplyBtn, ForwardBtn, SaveMailBtn, PrintMailBtn})
        b->setEnabled(haveText);
}

// --- Reading -----------------------------------------------------------------------------

void TMainForm::NewMailSGDblClick()
{
    if (NewMails.empty())
        return;
    // The grid row minus the header gives the record. For example, row 3 shows NewMails[2].
    const int index = selectedMailRow() - 1;
    if (index < 0 || index >= int(NewMails.size()))
        return;
    const NewMailPtr mail = NewMails[std::size_t(index)];
    // The retrieval's collected lines are cleared before the viewer loads the file.
    m_retrieval.clearLines();
    MessageRE->Clear();
    // The record's server-side number drives the status text and any later deletion.
    CurrentMsgNum = mail->MsgNumber;
    setStatus(QStringLiteral("Status: Displaying message ") + QString::number(CurrentMsgNum)
              + QStringLiteral("..."));
    // The viewer shows the file that was written during retrieval, not the grid cells.
    MessageRE->Lines().LoadFromFile(mail->FileName);
    // Deleted after reading: only what was shown, and only a message that came whole.
    if (checkedListHasOption(ListOption::DeleteAfterReading) && mail->Whole)
        queueDeletion(*mail);
}

// --- The delete queue --------------------------------------------------------------------

void TMainForm::queueDeletion(const TNewMailRec &mail)
{
    // Each number is followed by a colon: messages 3 and 7 make "3:7:". The session goes into
    // m_queueSessions in the same order, so the nth number pairs with the nth session.
    DeleteQueue += QByteArray::number(mail.MsgNumber) + ':';
    m_queueSessions.push_back(mail.Session);
}

bool TMainForm::sendDeleteQueue()
{
    // Only the losses counted during this call decide the result.
    const Maintenance::DeletionLedger::Tally before = m_deletions.tally();
    int queued = 0;
    while (!DeleteQueue.isEmpty()) {
        const qsizetype colon = DeleteQueue.indexOf(':');
        // A piece with no colon is taken whole. For example, "3:7:" yields "3", then "7", then an
        // empty queue.
        const QByteArray number = colon < 0 ? DeleteQueue : DeleteQueue.left(colon);
        DeleteQueue.remove(0, colon < 0 ? DeleteQueue.size() : colon + 1);
        // A number with no matching session entry gets session 0.
        quint64 session = 0;
        if (!m_queueSessions.empty()) {
            session = m_queueSessions.front();
            m_queueSessions.erase(m_queueSessions.begin());
        }
        // Each number counts, whether it is sent or lost, for the status text below.
        ++queued;
        // Numbers of a session that has ended may name other messages now.
        if (Pop3Client1->ProtocolState() != pop3Transaction || session != m_pop3Session) {
            m_deletions.deletionLost();
            continue;
        }
        CurrentMsgNum = number.toInt();
        // RunPop3Step sends DELE for CurrentMsgNum, so the number must be set first.
        const bool ok = RunPop3Step(Pop3Steps::Step::Delete, &TCustomPop3Client::Dele);
        m_deletions.deleAnswered(session, ok);
        // The server went away under this DELE: the session ends without its update.
        if (!ok && Pop3Client1->ProtocolState() != pop3Transaction) {
            m_deletions.deletionLost();
            m_deletions.sessionLost(session);
        }
    }
    // Drops any sessions that had no number to pair with.
    m_queueSessions.clear();
    const Maintenance::DeletionLedger::Tally &after = m_deletions.tally();
    // The result is false only when a deletion was lost during this call. In that case the status
    // reports how many were deleted out of the queued count.
    if (after.lost == before.lost)
        return true;
    setStatus(QStringLiteral("Status: ")
              + Maintenance::connectionLostText(after.deleted() - before.deleted(), queued));
    return false;
}

void TMainForm::DeleteMailBtnClick()
{
    // The gate is held until the handler returns, including through the CloseNewMailBtnClick call
    // at the end.
    const OperationGate::Scope busy(m_mailGate);
    NewMailPanel->raise();
    if (NewMails.empty())
        return;
    const int row = selectedMailRow();
    const int index = row - 1;
    if (index < 0 || index >= int(NewMails.size()))
        return;
    // This flag makes Close send the queue even when the list lacks the delete-after-reading
    // option.
    DeletesQueued = true;
    const NewMailPtr mail = NewMails[std::size_t(index)];
    CurrentMsgNum = mail->MsgNumber;
    queueDeletion(*mail);
    // The record and its row are removed together, which keeps row = index+1.
    NewMails.erase(NewMails.begin() + index);
    NewMailSG->removeRow(row);
    // Removing the only mail would leave just the header, so a blank mail row is put back.
    if (NewMailSG->rowCount() < 2) {
        NewMailSG->setRowCount(2);
        for (int c = 0; c < 3; ++c)
            setMailCell(c, 1, QString());
    }
    // Selects the mail that moved into the freed row, or the new last row. For example, with 3
    // mails (rows 1 to 3), deleting row 3 leaves rowCount 3, so row 2 is selected.
    NewMailSG->setCurrentCell(std::min(row, NewMailSG->rowCount() - 1), 0);
    MessageRE->Clear();
    // Deleting the last mail ends the session as Close would.
    if (NewMails.empty())
        CloseNewMailBtnClick();
}

void TMainForm::CloseNewMailBtnClick()
{
    const OperationGate::Scope busy(m_mailGate);
    NewMailPanel->raise();
    bool nothingLost = true;
    if (checkedListHasOption(ListOption::DeleteAfterReading) || DeletesQueued)
        nothingLost = sendDeleteQueue();
    if (nothingLost)
        setStatus(QStringLiteral("Status: Logging out of host ") + CodePage::toUnicode(Pop3Client1->Host())
                  + QStringLiteral("..."));
    collapseNewMailPanel();
    // When something was lost, keepStatus is true, so the QUIT step overwrites that status only if
    // it loses deletions itself.
    quitLater(!nothingLost);
}

void TMainForm::ConnectBtnClick()
{
    NewMailPanel->raise();
    // The check runs through the action, so it passes CheckMail1Click's gates and list checks.
    CheckMail1->trigger();
}

// --- Save mail, Purge Inbox --------------------------------------------------------------

void TMainForm::SaveMailBtnClick()
{
    NewMailPanel->raise();
    // The suggested name comes from the selected record, or is empty when no record matches.
    const int index = selectedMailRow() - 1;
    QByteArray name;
    if (index >= 0 && index < int(NewMails.size()))
        name = NewMails[std::size_t(index)]->saveName();
    SaveDialog1.fileName = CodePage::toUnicode(name);
    // An empty path means the dialog was cancelled.
    const QString path = Dialogs::saveFile(this, SaveDialog1);
    if (path.isEmpty())
        return;
    // Saves what the viewer shows, line by line, converted through the code page and ended with
    // CRLF.
    QByteArray bytes;
    const TRichEditLines &lines = MessageRE->Lines();
    for (int i = 0; i < lines.Count(); ++i)
        bytes += CodePage::fromUnicode(lines[i]) + "\r\n";
    // QSaveFile writes to a temporary file and replaces the target only on commit. If any step
    // fails, it throws EFCreateError, and the uncommitted data is discarded.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(OwnerOnly)
        || file.write(bytes) != bytes.size() || !file.commit())
        throw EFCreateError(path);
}

void TMainForm::PurgeInbox1Click()
{
    if (Dialogs::messageBox(this, QStringLiteral("Are you sure you want to purge the Inbox?"),
                            QString(), Dialogs::Icon::Question, Dialogs::Buttons::YesNo)
        != Dialogs::Result::Yes)
        return;
    int count = 0;
    const QDir inbox(ProgramFolder::file(QStringLiteral("Inbox")));
    // Only plain files directly inside Inbox are removed. The count includes only the removals
    // that succeeded.
    for (const QString &name : inbox.entryList(QDir::Files)) {
        if (QFile::remove(inbox.filePath(name)))
            ++count;
    }
    setStatus(QStringLiteral("Status: Removed ") + QString::number(count)
              + QStringLiteral(" files from the Inbox."));
}

// --- Hooks of features built later -------------------------------------------------------

