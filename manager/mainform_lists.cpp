#include "manager/mainform.h"

#include <algorithm>
#include <exception>
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>

#include "manager/mainform_lists_p.h"
#include "platform/codepage.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/errorbox.h"
#include "platform/filebytes.h"
#include "platform/lineedit.h"
#include "platform/paths.h"
#include "platform/processmessages.h"

namespace ListWidgets {

int selectedRow(const QListWidget *box)
{
    const QList<QListWidgetItem *> items = box->selectedItems();
    return items.isEmpty() ? -1 : box->row(items.first());
}

} // namespace ListWidgets

using namespace Controls;
using namespace ListWidgets;

namespace {

// The list boxes' clicks as the design has them: a click is a left-button release over the
// box (also on an empty area, on the line already selected, or a Ctrl+click that deselects)
// or a key that changes the selection (arrows, first letter); a double click does not click a
// second time. Selections made by code do not click.
class ListBoxClicks : public QObject
{
public:
    ListBoxClicks(QListWidget *box, std::function<void()> click, std::function<void()> dblClick)
        : QObject(box), m_box(box), m_viewport(box->viewport()), m_click(std::move(click)),
          m_dblClick(std::move(dblClick))
    {
        m_viewport->installEventFilter(this);
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only pointers are compared: events still arrive while the box is being destroyed.
        // A disabled box still shows its events to this filter; they are not the user's input.
        if (!m_box->isEnabled())
            return false;
        if (watched == m_viewport) {
            if (event->type() == QEvent::MouseButtonDblClick) {
                auto *me = static_cast<QMouseEvent *>(event);
                if (me->button() == Qt::LeftButton) {
                    m_afterDouble = true;
                    QTimer::singleShot(0, m_box, m_dblClick);
                }
            } else if (event->type() == QEvent::MouseButtonRelease) {
                auto *me = static_cast<QMouseEvent *>(event);
                if (me->button() == Qt::LeftButton) {
                    if (m_afterDouble)
                        m_afterDouble = false;
                    else
                        QTimer::singleShot(0, m_box, m_click);
                }
            }
        } else if (watched == m_box && event->type() == QEvent::KeyPress && !m_keyPending) {
            // The box handles the key after this filter: compare the selection once it has.
            m_keyPending = true;
            m_rowBeforeKey = ListWidgets::selectedRow(m_box);
            QTimer::singleShot(0, this, [this] {
                m_keyPending = false;
                if (ListWidgets::selectedRow(m_box) != m_rowBeforeKey)
                    m_click();
            });
        }
        return false;
    }

private:
    QListWidget *m_box;
    QObject *m_viewport;
    std::function<void()> m_click;
    std::function<void()> m_dblClick;
    bool m_afterDouble = false;
    bool m_keyPending = false;
    int m_rowBeforeKey = -1;
};

QElapsedTimer &pumpClock()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock;
}

} // namespace

// --- Helpers -----------------------------------------------------------------


ListControlsOff::ListControlsOff(TMainForm *form) : m_form(form)
{
    m_form->ListsLB->setEnabled(false);
    m_form->MailList->setEnabled(false);
}

ListControlsOff::~ListControlsOff()
{
    m_form->ListsLB->setEnabled(true);
    m_form->MailList->setEnabled(true);
}

bool TMainForm::closeWhenListWorkEnds()
{
    return m_listGate.keepClose();
}

void TMainForm::clearListBox(QListWidget *box)
{
    // A box of many thousand lines is emptied from the end in pieces, so that the window goes
    // on painting; at once it would hold the window for a noticeable time.
    constexpr int Piece = 1024;
    while (box->count() > Piece) {
        box->model()->removeRows(box->count() - Piece, Piece);
        pumpListEvents();
    }
    box->clear();
}

void TMainForm::fillListBox(QListWidget *box, const QStringList &lines)
{
    // Added in large pieces, the window painting between them: one call per line would lay
    // out per line, one call for all would hold the window for as long as the box takes to
    // take them in.
    constexpr qsizetype Piece = 4096;
    for (qsizetype at = 0; at < lines.size(); at += Piece) {
        box->addItems(lines.mid(at, Piece));
        pumpListEvents();
    }
}

void TMainForm::releaseEntries(RecordList &entries)
{
    constexpr std::size_t Piece = 4096;
    while (entries.size() > Piece) {
        entries.resize(entries.size() - Piece);
        pumpListEvents();
    }
    entries.clear();
}

void TMainForm::pumpListEvents()
{
    const qint64 now = pumpClock().elapsed();
    if (now - m_lastPump >= 20) {
        processMessages();
        m_lastPump = pumpClock().elapsed();
    }
}

int TMainForm::selectedListRow() const
{
    const int row = selectedRow(ListsLB);
    return row < int(ListHeaders.size()) ? row : -1;
}

ListRecordPtr TMainForm::selectedList() const
{
    const int row = selectedListRow();
    if (row < 0 || !CurrentList || ListHeaders[std::size_t(row)] != CurrentList)
        return {};
    return CurrentList;
}

int TMainForm::rowOfList(const ListRecordPtr &header) const
{
    const auto it = std::find(ListHeaders.begin(), ListHeaders.end(), header);
    return it == ListHeaders.end() ? -1 : int(it - ListHeaders.begin());
}

// --- The panel -----------------------------------------------------------------

void TMainForm::createMailListControls()
{
    QWidget *p = MailListPanel;
    ListsLB = new QListWidget(p);
    ListsLB->setObjectName(QStringLiteral("ListsLB"));
    ListsLB->setToolTip(QStringLiteral("Available mail lists"));
    ListsLB->setGeometry(6, 6, 218, 118);
    ListsLB->setUniformItemSizes(true);

    NewListbtn = speedButton(p, "NewListbtn", QStringLiteral("New"), QStringLiteral("New mail list"),
                             QRect(6, 128, 52, 22));
    EditListBtn = speedButton(p, "EditListBtn", QStringLiteral("Edit"),
                              QStringLiteral("Edit list properties"), QRect(60, 128, 52, 22));
    RemoveListBtn = speedButton(p, "RemoveListBtn", QStringLiteral("Remove"),
                                QStringLiteral("Remove list"), QRect(114, 128, 52, 22));
    CheckMailBtn = speedButton(p, "CheckMailBtn", QStringLiteral("Mail"), QStringLiteral("Check mail"),
                               QRect(168, 128, 52, 22));

    ListNameLBL = label(p, QStringLiteral("Mailing List"), QRect(6, 154, 218, 16));
    ListNameLBL->setObjectName(QStringLiteral("ListNameLBL"));
    ListNameLBL->setAlignment(Qt::AlignCenter);

    MailList = new QListWidget(p);
    MailList->setObjectName(QStringLiteral("MailList"));
    MailList->setToolTip(QStringLiteral("E-mail addresses"));
    MailList->setGeometry(6, 172, 218, 150);
    MailList->setUniformItemSizes(true);
    // A list of many thousand entries is laid out a piece at a time between events.
    MailList->setLayoutMode(QListView::Batched);
    MailList->setBatchSize(2000);

    NewBtn = speedButton(p, "NewBtn", QStringLiteral("New"), QStringLiteral("New address"),
                         QRect(6, 328, 52, 22));
    Editbtn = speedButton(p, "Editbtn", QStringLiteral("Edit"), QStringLiteral("Edit address"),
                          QRect(60, 328, 52, 22));
    RemoveBtn = speedButton(p, "RemoveBtn", QStringLiteral("Remove"), QStringLiteral("Remove address"),
                            QRect(114, 328, 52, 22));
    SaveListBtn = speedButton(p, "SaveListBtn", QStringLiteral("Save"), QStringLiteral("Save mail list"),
                              QRect(168, 328, 52, 22));
    for (QAbstractButton *b : {EditListBtn, RemoveListBtn, CheckMailBtn, Editbtn, RemoveBtn, SaveListBtn})
        b->setEnabled(false);

    new ListBoxClicks(ListsLB, guardedHandler(this, &TMainForm::ListsLBClick, &m_listGate),
                      guardedHandler(this, &TMainForm::ListsLBDblClick, &m_listGate));
    new ListBoxClicks(MailList, guardedHandler(this, &TMainForm::MailListClick, &m_listGate),
                      guardedHandler(this, &TMainForm::MailListDblClick, &m_listGate));

    bindHandler(NewListbtn, &QAbstractButton::clicked, this, &TMainForm::NewListbtnClick,
                &m_listGate);
    bindHandler(RemoveListBtn, &QAbstractButton::clicked, this, &TMainForm::RemoveListBtnClick,
                &m_listGate);
    bindHandler(CheckMailBtn, &QAbstractButton::clicked, this, &TMainForm::CheckMailBtnClick,
                &m_listGate);
    bindHandler(SaveListBtn, &QAbstractButton::clicked, this, &TMainForm::SaveListBtnClick,
                &m_listGate);

    bindHandler(OpenMailList1, &QAction::triggered, this, &TMainForm::OpenMailList1Click,
                &m_listGate);
    bindHandler(RemoveMailList1, &QAction::triggered, this, &TMainForm::RemoveMailList1Click,
                &m_listGate);
    bindHandler(ExportMailList1, &QAction::triggered, this, &TMainForm::ExportMailList1Click,
                &m_listGate);
}

// --- List order --------------------------------------------------------------------

void TMainForm::SortListsByName()
{
    const OperationGate::Scope busy(m_listGate);
    sortListsByName(ListHeaders, [this] { pumpListEvents(); });
    FillListsBox();
}

void TMainForm::FillListsBox()
{
    const OperationGate::Scope busy(m_listGate);
    ListsLB->clear();
    for (const ListRecordPtr &header : ListHeaders) {
        ListsLB->addItem(text(header->Name.text()));
        pumpListEvents();
    }
    ListsLB->setCurrentRow(-1);
    ListsLB->clearSelection();
}

// --- Selecting and loading a list --------------------------------------------------

bool TMainForm::loadListEntries(const ListRecordPtr &header, int &descents)
{
    clearListBox(MailList);
    releaseEntries(Addresses);
    QStringList lines;
    const LoadResult result = loadEntries(pathOf(*header), Addresses, [&](const TListRecord &e) {
        lines << text(addressLine(e));
        pumpListEvents();
    });
    fillListBox(MailList, lines);
    descents = result.descents;
    m_partlyLoadedList = result.ok ? nullptr : header;
    if (!result.ok)
        Dialogs::errorBox(this, QStringLiteral("File not found!"));
    return result.ok;
}

void TMainForm::ListsLBClick()
{
    const int row = selectedListRow();
    if (row < 0) {
        // Deselected: the commands act as with no list chosen.
        ListsLB->setEnabled(true);
        MailList->setEnabled(true);
        UpdateListControls();
        UpdateMailButtons();
        return;
    }
    const OperationGate::Scope busy(m_listGate);
    // Disabling the box moved the focus away; the keys go on to the box they were typed in.
    const auto focusBack = qScopeGuard([this, hadFocus = ListsLB->hasFocus()] {
        if (hadFocus)
            ListsLB->setFocus(Qt::OtherFocusReason);
    });
    const ListControlsOff controlsOff(this);
    const auto restartStatusReset = qScopeGuard([this] {
        if (!ClearStatusTimer1->isActive())
            ClearStatusTimer1->start();
    });
    CurrentList = ListHeaders[std::size_t(row)];
    WorkRecord = CurrentList;
    setStatus(QStringLiteral("Status: Opening list..."), true);
    ClearStatusTimer1->stop();

    int descents = 0;
    if (loadListEntries(CurrentList, descents) && descents > 1) {
        SortMailList();
        SaveMailList();
    }

    setStatus(QStringLiteral("Status:"), true);
    ClearStatusTimer1->start();
    ListsLB->setEnabled(true);
    UpdateListControls();
    UpdateMailButtons();
}

void TMainForm::UpdateListControls()
{
    const bool haveLists = ListsLB->count() > 0;
    const int row = selectedListRow();
    const bool listChosen = haveLists && row >= 0;

    for (QAction *a : {ListProperties1, RemoveMailList1, CheckMail1, ExportMailList1, ImportMailList1})
        a->setEnabled(listChosen);
    for (QAbstractButton *b : {RemoveListBtn, EditListBtn, CheckMailBtn, NewBtn})
        b->setEnabled(listChosen);

    if (listChosen) {
        ListNameLBL->setText(text(ListHeaders[std::size_t(row)]->Name.text()) + QStringLiteral(" - ")
                             + QString::number(MailList->count()) + QStringLiteral(" addresses"));
    } else {
        ListNameLBL->setText(QString());
    }
    if (haveLists)
        ListNameLBL->setEnabled(true);

    MailList->setEnabled(haveLists);
    SaveListBtn->setEnabled(haveLists && MailList->count() > 0);
    const bool lineChosen = haveLists && selectedRow(MailList) >= 0;
    Editbtn->setEnabled(lineChosen);
    RemoveBtn->setEnabled(lineChosen);
    if (!haveLists && CheckAllBtn)
        CheckAllBtn->setEnabled(false);
    refreshSendToCL();
}

void TMainForm::MailListClick()
{
    UpdateListControls();
}

void TMainForm::MailListDblClick()
{
    EditbtnClick();
}

void TMainForm::ListsLBDblClick()
{
    EditListBtnClick();
}

// --- Writing a list ----------------------------------------------------------------

void TMainForm::restoreAfterListWrite()
{
    setStatus(QStringLiteral("Status:"));
    ClearStatusTimer1->start();
    ListsLB->setEnabled(true);
}

void TMainForm::SaveMailList()
{
    if (!CurrentList)
        return;
    if (CurrentList == m_partlyLoadedList)
        throw ListFileError(QStringLiteral("The list file %1 could not be read whole, so it is "
                                           "not saved over. Its entries on disk are kept.")
                                .arg(pathOf(*CurrentList))
                                .toStdString());
    const OperationGate::Scope busy(m_listGate);
    ListsLB->setEnabled(false);
    setStatus(QStringLiteral("Status: Saving list..."), true);
    ClearStatusTimer1->stop();
    // The file is written, synced and committed on a thread of its own, from a copy of the
    // header and of the entry references: the busy guard holds off every command that could
    // change an entry until the commit has ended, and the window goes on meanwhile.
    const QString path = pathOf(*CurrentList);
    const TListRecord header = *CurrentList;
    const RecordList entries = Addresses;
    std::exception_ptr failure;
    QEventLoop loop;
    std::thread writer([&] {
        try {
            saveList(path, header, entries);
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The loop also ends when the application quits: the file is finished all the same.
    writer.join();
    restoreAfterListWrite();
    if (failure)
        std::rethrow_exception(failure);
}

void TMainForm::SaveListBtnClick()
{
    if (!selectedList())
        return;
    SaveMailList();
}

// --- Removing a list ---------------------------------------------------------------

void TMainForm::RemoveMailList1Click()
{
    const int row = selectedListRow();
    if (row < 0)
        return;
    const ListRecordPtr removed = ListHeaders[std::size_t(row)];
    // Those a send left on the panel are members of the list that goes.
    if (leftRecipientsOf(removed)) {
        if (!confirmForgetLeftRecipients(
                QStringLiteral("Remove this mail list and forget which recipients are left? (The "
                               "actual file will not be deleted.)")))
            return;
    } else if (Dialogs::messageBox(this,
                                   QStringLiteral("Are you sure you want to remove this mail list? "
                                                  "(The actual file will not be deleted.)"),
                                   QString(), Dialogs::Icon::Question, Dialogs::Buttons::YesNo)
               != Dialogs::Result::Yes) {
        return;
    }
    // The box ran its own event loop: the line may have gone meanwhile.
    if (selectedListRow() != row || std::size_t(row) >= ListHeaders.size()
        || ListHeaders[std::size_t(row)] != removed)
        return;
    dropListFromPanel(removed, row);
    ListHeaders.erase(ListHeaders.begin() + row);
    delete ListsLB->takeItem(row);
    ListsLB->clearSelection();
    ListsLB->setCurrentRow(-1);
    ListsLB->clearSelection();
    MailList->clear();
    // Nothing may go on pointing at the list or its entries.
    CurrentList.reset();
    Addresses.clear();
    if (WorkRecord == removed)
        WorkRecord.reset();
    if (NewAddPanel->isVisible())
        NACancelBtnClick();
    UpdateListControls();
}

void TMainForm::RemoveListBtnClick()
{
    RemoveMailList1->trigger();
}

void TMainForm::NewListbtnClick()
{
    NewMailList1->trigger();
}

void TMainForm::CheckMailBtnClick()
{
    CheckMail1->trigger();
}

// --- Adopting a list file ----------------------------------------------------------

void TMainForm::OpenMailList1Click()
{
    setStatus(QStringLiteral("Status: Opening mail list..."));
    OpenDialog1.filterIndex = 2;
    OpenDialog1.fileName.clear();
    OpenDialog1.initialDir = ProgramFolder::path();
    OpenDialog1.title = QStringLiteral("Open Quillpost Mail List");
    const QString chosen = Dialogs::openFile(this, OpenDialog1);
    if (chosen.isEmpty())
        return;

    const OperationGate::Scope busy(m_listGate);
    const ListControlsOff controlsOff(this);

    WorkRecord = std::make_shared<TListRecord>(readHeaderRecord(chosen));
    const ListRecordPtr adopted = WorkRecord;
    const QByteArray name = adopted->Name.text();
    adoptListFile(*adopted, chosen, ProgramFolder::path());

    // Known names are compared as stored, case-sensitively.
    const bool known = std::any_of(ListHeaders.begin(), ListHeaders.end(),
                                   [&](const ListRecordPtr &h) { return h->Name.text() == name; });
    if (known) {
        Dialogs::messageBox(this,
                            QStringLiteral("A list named ") + text(name)
                                + QStringLiteral(" already exists. Quillpost cannot open list."),
                            QString(), Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
        setStatus(QStringLiteral("Status: Cannot open list."));
        return;
    }

    ListHeaders.push_back(adopted);
    SortListsByName();
    const int row = rowOfList(adopted);
    ListsLB->setCurrentRow(row);
    setStatus(QStringLiteral("Status: Opening lists..."), true);
    ListsLBClick();
    // A copy that did not load whole was already reported and stays as copied.
    if (CurrentList == adopted && adopted != m_partlyLoadedList)
        SaveMailList();
    setStatus(QStringLiteral("Status: Mail list opened."), true);
}

// --- Exporting a list --------------------------------------------------------------

void TMainForm::ExportMailList1Click()
{
    if (!selectedList())
        return;
    const QString path = Dialogs::saveFile(this, SaveDialog1);
    if (path.isEmpty())
        return;
    SaveDialog1.fileName = path;
    QByteArray out;
    for (const ListRecordPtr &entry : Addresses)
        out += addressLine(*entry) + "\r\n";
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(OwnerOnly)
        || file.write(out) != out.size() || !file.commit())
        throw ListFileError(QStringLiteral("Cannot create file %1.").arg(path).toStdString());
}
