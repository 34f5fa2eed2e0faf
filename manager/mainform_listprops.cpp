/*
 * Builds and runs the list-properties panel of the main form, a set of tabs holding a mail list's
 * name, addresses, servers, attached text files, option boxes and maintenance keys. The same panel
 * both creates a new list and edits the selected one. EditingList and m_editedList tell
 * SaveBtnClick which of the two to do. fillNewMLPanel copies a TListRecord into the widgets and
 * storeNewMLPanel copies them back. createList makes a folder and file for a new record;
 * storeEditedList renames the folder and file when the name changed, then stores the fields.
 * Cancel and Save both close the panel, clear the fields and re-enable the list buttons.
 */
#include "manager/mainform.h"

#include <algorithm>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "manager/mainform_lists_p.h"
#include "manager/panelgeometry.h"
#include "platform/codepage.h"
#include "platform/controls.h"
#include "platform/datetimetext.h"
#include "platform/dialogs.h"
#include "platform/errorbox.h"
#include "platform/labeleffect.h"
#include "platform/lineedit.h"
#include "platform/memo.h"
#include "platform/paths.h"

using namespace Controls;
using namespace ListWidgets;

namespace {

// The panel is placed with its right edge against the client area, at x = clientWidth() -
// PanelWidth.
constexpr int PanelWidth = PanelGeometry::NewMLWidth;

// Returns the absolute directory that holds path. Relative paths are resolved against the current
// directory.
QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

// Both sides are made absolute and cleaned before comparing, so "a/./b" equals "a/b". The
// comparison is exact string equality, so paths differing only in letter case count as different.
bool samePath(const QString &a, const QString &b)
{
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

} // namespace

void TMainForm::createNewMLControls()
{
    QWidget *panel = NewMLPanel;
    PageControl1 = new QTabWidget(panel);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(28, 6, 350, 252);
    Controls::tightTabs(PageControl1);
    // Creates each tab without a parent; addTab reparents it to PageControl1. The new widget is
    // stored into the member passed by reference.
    const auto page = [this](QWidget *&tab, const char *name, const QString &caption) {
        tab = new QWidget;
        tab->setObjectName(QLatin1String(name));
        PageControl1->addTab(tab, caption);
    };
    page(ListTS, "ListTS", QStringLiteral("List Info"));
    page(SMTPTS, "SMTPTS", QStringLiteral("SMTP"));
    page(POPTS, "POPTS", QStringLiteral("POP"));
    page(MiscTS, "MiscTS", QStringLiteral("Misc."));
    page(AMTS, "AMTS", QStringLiteral("Auto Maintenance"));

    // List Info
    label(ListTS,
          QStringLiteral("Fill in the name of the list, the address that will appear in the To "
                         "field, the reply or return address, and any comments pertaining to this "
                         "list."),
          QRect(8, 4, 330, 42), true);
    label(ListTS, QStringLiteral("List Name:"), QRect(8, 48, 200, 14));
    ListNameEDT = edit(ListTS, "ListNameEDT", 100, QRect(8, 63, 320, 20));
    label(ListTS, QStringLiteral("To Address:"), QRect(8, 86, 200, 14));
    ToEDT = edit(ListTS, "ToEDT", 100, QRect(8, 101, 320, 20));
    ToEDT->setToolTip(QStringLiteral("Address appears in mail's 'To' header"));
    label(ListTS, QStringLiteral("Reply Address:"), QRect(8, 124, 200, 14));
    ReplyAddressEDT = edit(ListTS, "ReplyAddressEDT", 100, QRect(8, 139, 320, 20));
    label(ListTS, QStringLiteral("Comments:"), QRect(8, 162, 200, 14));
    auto *memo = new TMemo(ListTS);
    // The memo's length limit is not enough on its own, so storeNewMLPanel still truncates. Each
    // line break becomes two bytes and the code-page conversion can change the byte count: 200
    // characters with 60 line breaks store as 260 bytes.
    memo->setMaxLength(int(ShortString<255>::capacity));
    Memo1 = memo;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setGeometry(8, 177, 320, 42);

    // SMTP
    label(SMTPTS, QStringLiteral("The SMTP server is the mail server that sends outgoing mail."),
          QRect(8, 6, 328, 32), true);
    label(SMTPTS, QStringLiteral("SMTP Server:"), QRect(8, 44, 200, 16));
    SMTPEDT = edit(SMTPTS, "SMTPEDT", 75, QRect(8, 62, 320, 22));

    // POP
    label(POPTS,
          QStringLiteral("The POP server is the server that retrieves incoming mail. You will "
                         "need to supply a username and password to access mail."),
          QRect(8, 4, 330, 42), true);
    label(POPTS, QStringLiteral("POP Server:"), QRect(8, 50, 200, 14));
    POPEDT = edit(POPTS, "POPEDT", 75, QRect(8, 65, 320, 20));
    label(POPTS, QStringLiteral("POP Username:"), QRect(8, 90, 200, 14));
    UsernameEDT = edit(POPTS, "UsernameEDT", 30, QRect(8, 105, 320, 20));
    label(POPTS, QStringLiteral("POP Password:"), QRect(8, 130, 200, 14));
    PasswordEDT = edit(POPTS, "PasswordEDT", 20, QRect(8, 145, 320, 20));
    PasswordEDT->setEchoMode(QLineEdit::Password);
    DeleteMailCB = check(POPTS, "DeleteMailCB", QStringLiteral("Delete mail from server after reading"),
                         QRect(8, 176, 320, 20));

    // Misc.
    const auto fileRow = [this](int y, const QString &caption, QLineEdit *&field, const char *name,
                                QAbstractButton *&open, const char *openName, const QString &openHint,
                                QAbstractButton *&create, const char *createName,
                                const QString &createHint) {
        label(MiscTS, caption, QRect(8, y, 200, 14));
        field = edit(MiscTS, name, 255, QRect(8, y + 15, 262, 20));
        open = speedButton(MiscTS, openName, QStringLiteral("..."), openHint, QRect(274, y + 15, 26, 20));
        create = speedButton(MiscTS, createName, QStringLiteral("Edit"), createHint,
                             QRect(302, y + 15, 34, 20));
    };
    fileRow(4, QStringLiteral("Header file:"), HeaderEDT, "HeaderEDT", HeaderBtn, "HeaderBtn",
            QStringLiteral("Open header file"), SpeedButton1, "SpeedButton1",
            QStringLiteral("Create or edit header file"));
    fileRow(42, QStringLiteral("Footer file:"), FooterEDT, "FooterEDT", FooterBtn, "FooterBtn",
            QStringLiteral("Open footer file"), SpeedButton2, "SpeedButton2",
            QStringLiteral("Create or edit footer file"));
    fileRow(80, QStringLiteral("Signature file:"), SignatureEDT, "SignatureEDT", SignatureBtn,
            "SignatureBtn", QStringLiteral("Open signature file"), SpeedButton3, "SpeedButton3",
            QStringLiteral("Create or edit signature file"));
    auto *options = new QGroupBox(QStringLiteral("Options"), MiscTS);
    options->setGeometry(8, 122, 328, 96);
    HeaderCB = check(options, "HeaderCB", QStringLiteral("Always include header file"), QRect(8, 18, 200, 18));
    FooterCB = check(options, "FooterCB", QStringLiteral("Always include footer file"), QRect(8, 37, 200, 18));
    SignatureCB = check(options, "SignatureCB", QStringLiteral("Always include signature file"),
                        QRect(8, 56, 210, 18));
    SentCB = check(options, "SentCB", QStringLiteral("Save sent newsletters"), QRect(8, 75, 200, 18));

    // Auto Maintenance
    auto *autoGroup = new QGroupBox(QStringLiteral("Auto On/Off"), AMTS);
    autoGroup->setGeometry(8, 6, 328, 50);
    AutoCB = check(autoGroup, "AutoCB", QStringLiteral("Automatic list maintenance"), QRect(8, 22, 300, 20));
    auto *keys = new QGroupBox(QStringLiteral("Maintenance Keys"), AMTS);
    keys->setGeometry(8, 62, 328, 100);
    ToRB = new QRadioButton(QStringLiteral("To field"), keys);
    ToRB->setObjectName(QStringLiteral("ToRB"));
    ToRB->setGeometry(8, 24, 110, 20);
    ToKeyEDT = edit(keys, "ToKeyEDT", 100, QRect(120, 24, 198, 20));
    ToKeyEDT->setToolTip(QStringLiteral("Scans for mail sent to this address"));
    SubjectRB = new QRadioButton(QStringLiteral("Subject field"), keys);
    SubjectRB->setObjectName(QStringLiteral("SubjectRB"));
    SubjectRB->setGeometry(8, 60, 110, 20);
    SubKeyEDT = edit(keys, "SubKeyEDT", 100, QRect(120, 60, 198, 20));
    SubKeyEDT->setToolTip(QStringLiteral("Scans mail for this Subject"));

    SaveBtn = button(panel, "SaveBtn", QStringLiteral("&Save"), QStringLiteral("Click to save properties"),
                     QRect(206, 264, 80, 26));
    CancelBtn = button(panel, "CancelBtn", QStringLiteral("&Cancel"),
                       QStringLiteral("Click to close properties"), QRect(292, 264, 80, 26));
    // Save stays disabled until ListNameEDTChange sees a non-empty name, so a list can never be
    // saved without one.
    SaveBtn->setEnabled(false);

    bindHandler(ListNameEDT, &QLineEdit::textChanged, this, &TMainForm::ListNameEDTChange);
    // toggled fires both when a button is unchecked and when one is checked. Acting only on the
    // checked edge means one handler runs per switch.
    connect(ToRB, &QRadioButton::toggled, this, guarded([this](bool on) { if (on) ToRBClick(); }, this));
    connect(SubjectRB, &QRadioButton::toggled, this,
            guarded([this](bool on) { if (on) SubjectRBClick(); }, this));
    ToRB->setChecked(true);
    // The explicit call sets the key fields' enabled state whether or not the toggled signal has
    // already run ToRBClick.
    ToRBClick();

    bindHandler(HeaderBtn, &QAbstractButton::clicked, this, &TMainForm::HeaderBtnClick);
    bindHandler(FooterBtn, &QAbstractButton::clicked, this, &TMainForm::FooterBtnClick);
    bindHandler(SignatureBtn, &QAbstractButton::clicked, this, &TMainForm::SignatureBtnClick);
    // Save, Cancel and the list commands go through m_listGate, the gate that SortListsByName,
    // FillListsBox, ListsLBClick and SaveMailList hold as a scope while they work.
    bindHandler(SaveBtn, &QAbstractButton::clicked, this, &TMainForm::SaveBtnClick, &m_listGate);
    bindHandler(CancelBtn, &QAbstractButton::clicked, this, &TMainForm::CancelBtnClick,
                &m_listGate);
    bindHandler(NewMailList1, &QAction::triggered, this, &TMainForm::NewMailList1Click,
                &m_listGate);
    bindHandler(ListProperties1, &QAction::triggered, this, &TMainForm::ListProperties1Click,
                &m_listGate);
    bindHandler(EditListBtn, &QAbstractButton::clicked, this, &TMainForm::EditListBtnClick,
                &m_listGate);
}

// --- Filling and storing ---------------------------------------------------------------

void TMainForm::fillNewMLPanel(const TListRecord &h)
{
    // Boxes are only ever switched on here, never off, so the caller must clear the panel first;
    // ListProperties1Click calls clearNewMLFields just before this.
    ListNameEDT->setText(text(h.Name.text()));
    ToEDT->setText(text(h.ToAddress.text()));
    ReplyAddressEDT->setText(text(h.Address.text()));
    QString comments = text(h.Comments.text());
    // Comments are stored with CRLF line breaks and the memo uses LF; storeNewMLPanel converts
    // them back.
    comments.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Memo1->setPlainText(comments);
    SMTPEDT->setText(text(h.SmtpServer.text()));
    POPEDT->setText(text(h.PopServer.text()));
    UsernameEDT->setText(text(h.PopUser.text()));
    PasswordEDT->setText(text(storedPassword(h)));
    HeaderEDT->setText(text(h.HeaderFile.text()));
    FooterEDT->setText(text(h.FooterFile.text()));
    SignatureEDT->setText(text(h.SigFile.text()));
    ToKeyEDT->setText(text(h.ToKey.text()));
    SubKeyEDT->setText(text(h.SubjectKey.text()));
    // Each pair links an option digit to its box, and a box is checked when hasOption finds that
    // digit in the record.
    const std::pair<char, QCheckBox *> boxes[] = {
        {ListOption::IncludeHeader, HeaderCB}, {ListOption::IncludeFooter, FooterCB},
        {ListOption::IncludeSignature, SignatureCB}, {ListOption::SaveSent, SentCB},
        {ListOption::AutoMaintenance, AutoCB}, {ListOption::DeleteAfterReading, DeleteMailCB}};
    for (const auto &[digit, box] : boxes)
        if (hasOption(h, digit))
            box->setChecked(true);
    // Subject is applied after To, so if a record has both keys Subject wins. Checking a radio
    // button emits toggled, which runs the handler that disables the other key field.
    if (hasOption(h, ListOption::KeyInTo))
        ToRB->setChecked(true);
    if (hasOption(h, ListOption::KeyInSubject))
        SubjectRB->setChecked(true);
}

// A const method that writes every widget's value into h. It leaves every field it does not name,
// such as Stamp, as it was.
void TMainForm::storeNewMLPanel(TListRecord &h) const
{
    h.Name.setText(bytes(ListNameEDT));
    h.ToAddress.setText(bytes(ToEDT));
    h.Address.setText(bytes(ReplyAddressEDT));
    QString comments = Memo1->toPlainText();
    // Converts the memo's LF breaks to the stored CRLF form before measuring the byte length.
    comments.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    QByteArray stored = CodePage::fromUnicode(comments);
    // Cut to the slot, never between the CR and LF of a line break.
    if (stored.size() > qsizetype(ShortString<255>::capacity)) {
        stored.truncate(qsizetype(ShortString<255>::capacity));
        // Suppose the slot holds C bytes and a CRLF spans bytes C-1 and C. Truncation keeps a lone
        // CR, which is then dropped, so the text ends one byte short of C.
        if (stored.endsWith('\r'))
            stored.chop(1);
    }
    h.Comments.setText(stored);
    h.SmtpServer.setText(bytes(SMTPEDT));
    h.PopServer.setText(bytes(POPEDT));
    h.PopUser.setText(bytes(UsernameEDT));
    setStoredPassword(h, bytes(PasswordEDT));
    h.HeaderFile.setText(bytes(HeaderEDT));
    h.FooterFile.setText(bytes(FooterEDT));
    h.SigFile.setText(bytes(SignatureEDT));
    // The flags are told apart only by their position in this list, so reordering it changes which
    // option each box sets.
    h.Options.setText(optionDigits({HeaderCB->isChecked(), FooterCB->isChecked(),
                                    SignatureCB->isChecked(), SentCB->isChecked(),
                                    AutoCB->isChecked(), ToRB->isChecked(), SubjectRB->isChecked(),
                                    DeleteMailCB->isChecked()}));
    h.ToKey.setText(bytes(ToKeyEDT));
    h.SubjectKey.setText(bytes(SubKeyEDT));
}

void TMainForm::clearNewMLFields()
{
    // Resets the panel to its new-list state: texts empty, option boxes off, the To key chosen.
    for (QLineEdit *e : {ListNameEDT, ReplyAddressEDT, ToEDT, SMTPEDT, POPEDT, UsernameEDT,
                         PasswordEDT, HeaderEDT, FooterEDT, SignatureEDT})
        e->clear();
    for (QCheckBox *b : {DeleteMailCB, HeaderCB, FooterCB, SignatureCB, SentCB, AutoCB})
        b->setChecked(false);
    SubKeyEDT->clear();
    ToKeyEDT->clear();
    // If Subject was chosen, this emits toggled, and ToRBClick re-enables ToKeyEDT.
    ToRB->setChecked(true);
    Memo1->clear();
}

void TMainForm::closeNewMLPanel()
{
    NewMLPanel->setVisible(false);
    // Collapses the panel to height 0 at the right edge. Height 0 is why the openers only move and
    // show it.
    NewMLPanel->setGeometry(clientWidth() - PanelWidth, PanelGeometry::WorkPanelTop, PanelWidth, 0);
    // Resets the caption that EditListBtnClick may have changed, so the next new list is titled
    // correctly.
    NewMLLBL->setCaption(QStringLiteral("New Mail List"));
}

// --- Opening ---------------------------------------------------------------------------

void TMainForm::NewMailList1Click()
{
    // Fields are not cleared here. Cancel and Save clear them on the way out, so a new list starts
    // from clearNewMLFields' defaults.
    setStatus(QStringLiteral("Status: New mail list..."));
    NewMLPanel->raise();
    NewMLPanel->move(clientWidth() - PanelWidth, NewMLPanel->y());
    NewMLPanel->setVisible(true);
    {
        // Blocks PageControl1's signals while returning to the first tab, so the switch triggers
        // no tab-change handlers.
        const QSignalBlocker blocker(PageControl1);
        PageControl1->setCurrentWidget(ListTS);
    }
    // Paints the panel at once, before the cue plays and ShowNewListPanel runs.
    NewMLPanel->repaint();
    setListButtonsEnabled(false);
    playCue(QStringLiteral("wivo105.wvo"));
    ShowNewListPanel();
    wizardFirstPageHook(MailListWizardOn);
}

void TMainForm::ListProperties1Click()
{
    // selectedList is null unless the selected row holds CurrentList, the list ListsLBClick
    // loaded. With no loaded selection, nothing opens.
    const ListRecordPtr list = selectedList();
    if (!list)
        return;
    setStatus(QStringLiteral("Status: Displaying list properties..."));
    EditingList = true;
    // The shared pointer keeps the record alive while the panel is open, even if the list is
    // removed from ListHeaders meanwhile. storeEditedList checks for that case.
    m_editedList = list;
    // Boxes left from a new list must not leak into this one.
    clearNewMLFields();
    fillNewMLPanel(*list);
    NewMLPanel->raise();
    NewMLPanel->setVisible(true);
    {
        const QSignalBlocker blocker(PageControl1);
        PageControl1->setCurrentWidget(ListTS);
    }
    NewMLPanel->move(clientWidth() - PanelWidth, NewMLPanel->y());
    setListButtonsEnabled(false);
    playCue(QStringLiteral("wivo105.wvo"));
    ShowNewListPanel();
}

// Also reached by double-clicking a list. The caption changes even when ListProperties1 is
// disabled; closeNewMLPanel restores it.
void TMainForm::EditListBtnClick()
{
    NewMLLBL->setCaption(QStringLiteral("Edit Mail List"));
    if (ListProperties1->isEnabled())
        ListProperties1Click();
}

void TMainForm::ListNameEDTChange()
{
    // textChanged also fires for text set by code, so filling or clearing the panel updates Save's
    // state too.
    SaveBtn->setEnabled(!ListNameEDT->text().isEmpty());
}

void TMainForm::ToRBClick()
{
    // Keeps the two keys exclusive by hand: this key's field is enabled, the other's is disabled
    // and its button is unchecked. SubjectRBClick mirrors this.
    ToRB->setChecked(true);
    ToKeyEDT->setEnabled(true);
    SubKeyEDT->setEnabled(false);
    SubjectRB->setChecked(false);
}

void TMainForm::SubjectRBClick()
{
    SubjectRB->setChecked(true);
    SubKeyEDT->setEnabled(true);
    ToKeyEDT->setEnabled(false);
    ToRB->setChecked(false);
}

void TMainForm::HeaderBtnClick()
{
    chooseTextFile(HeaderEDT, QStringLiteral("Open Header Text File"),
                   QStringLiteral("header file"));
}

void TMainForm::FooterBtnClick()
{
    chooseTextFile(FooterEDT, QStringLiteral("Open Footer Text File"),
                   QStringLiteral("footer file"));
}

void TMainForm::SignatureBtnClick()
{
    chooseTextFile(SignatureEDT, QStringLiteral("Open Signature Text File"),
                   QStringLiteral("signature file"));
}

// --- Closing ---------------------------------------------------------------------------

void TMainForm::CancelBtnClick()
{
    // Closes and clears the panel, drops the edit target, then lets UpdateListControls work out
    // which commands suit the current selection.
    closeNewMLPanel();
    clearNewMLFields();
    EditingList = false;
    m_editedList.reset();
    setListButtonsEnabled(true);
    UpdateListControls();
}

void TMainForm::SaveBtnClick()
{
    closeNewMLPanel();
    // The guard runs whether storing returns or throws, so a failed save never leaves EditingList
    // or the cleared panel behind. The fields are cleared only after storing has read them.
    // Because the cleanup runs in a destructor, possibly during unwinding, UpdateListControls goes
    // through runGuarded.
    const auto clear = qScopeGuard([this] {
        clearNewMLFields();
        EditingList = false;
        m_editedList.reset();
        setListButtonsEnabled(true);
        runGuarded([this] { UpdateListControls(); }, this);
    });
    if (EditingList)
        storeEditedList();
    else
        createList();
}

void TMainForm::createList()
{
    // The folder name is chosen from the list name, avoiding names already taken in the program
    // folder. The file name is then chosen avoiding names taken in that folder.
    const QByteArray name = bytes(ListNameEDT);
    const QString programFolder = ProgramFolder::path();
    const QByteArray folderName = folderNameFor(name, takenIn(programFolder));
    const QString folder = listFolderPath(programFolder, folderName);
    const QByteArray fileName = fileNameFor(name, takenIn(folder));
    const QString path = listFilePath(folder, fileName);
    const QByteArray stored = storablePath(path);
    // An empty result means the path cannot be held in the record. The call throws before anything
    // is made on disk.
    if (stored.isEmpty())
        throw ListFileError(
            QStringLiteral("The path %1 is too long for a mail list.").arg(path).toStdString());

    // Recorded before creation, so the rollback removes only folders this call made. rmdir removes
    // empty folders only, and "Sent Mail" must go first because its parent cannot be removed while
    // it exists.
    const bool folderWasThere = QFileInfo::exists(folder);
    // A creation that fails takes back the empty folders it made.
    const auto removeMadeFolders = [&] {
        if (folderWasThere)
            return;
        QDir(folder).rmdir(QStringLiteral("Sent Mail"));
        QDir(programFolder).rmdir(CodePage::toUnicode(folderName));
    };
    if (!createListFolder(folder, folderName)) {
        removeMadeFolders();
        throw ListFileError(QStringLiteral("Cannot create file %1.").arg(path).toStdString());
    }

    // A fresh record is filled from the panel, stamped with today's short date, and given the
    // stored path; WorkRecord points at it before it is written.
    auto header = std::make_shared<TListRecord>();
    storeNewMLPanel(*header);
    header->Stamp.setText(CodePage::fromUnicode(DateTimeText::nowShortDate()));
    header->FileName.setText(stored);
    WorkRecord = header;
    try {
        // Writes the header with no entries. On failure the made folders are removed and the error
        // rethrown, so ListHeaders never gains an unwritten list.
        saveList(path, *header, {});
    } catch (...) {
        removeMadeFolders();
        throw;
    }

    ListHeaders.push_back(header);
    SortListsByName();
    // The new list is the one shown, also when another list has the same name.
    ListsLB->setCurrentRow(rowOfList(header));
    // Loads the new list, making it CurrentList.
    ListsLBClick();
}

void TMainForm::storeEditedList()
{
    // The edit state is cleared first, so an early return or a throw leaves no stale target.
    EditingList = false;
    const ListRecordPtr list = m_editedList;
    m_editedList.reset();
    // The list may have been removed while the panel was open. Its properties are then dropped,
    // with a status message.
    if (!list || rowOfList(list) < 0) {
        setStatus(QStringLiteral("Status: The list is no longer known; its properties were not stored."));
        return;
    }

    const QByteArray oldName = list->Name.text();
    const QString oldPath = pathOf(*list);
    const QString oldFolder = folderOf(oldPath);
    const QString oldFileName = QFileInfo(oldPath).fileName();
    const QByteArray newName = bytes(ListNameEDT);
    QString path = oldPath;

    // The byte comparison is exact, so a change only in letter case also renames.
    if (newName != oldName) {
        const QString programFolder = ProgramFolder::path();
        const QByteArray folderName = folderNameFor(newName, takenIn(programFolder));
        const QString newFolder = listFolderPath(programFolder, folderName);
        // Only a list folder of our own moves, and only to a name it can hold.
        bool moved = false;
        // The folder is moved only when three things hold: its parent is the program folder, the
        // new name is valid, and the file path in the new folder can be stored. Otherwise an error
        // box is shown and work goes on in the old folder.
        if (samePath(folderOf(oldFolder), programFolder) && isValidWindowsName(folderName)
            && !storablePath(listFilePath(newFolder, CodePage::fromUnicode(oldFileName))).isEmpty())
            moved = QDir().rename(oldFolder, newFolder);
        if (!moved)
            Dialogs::errorBox(this, QStringLiteral("Could not rename directory ") + oldFolder
                                        + QLatin1Char('/') + QStringLiteral(" to ") + newFolder
                                        + QLatin1Char('.'));
        const QString folder = moved ? newFolder : oldFolder;
        // The file's path after any folder move, still under its old file name.
        const QString currentPath = folder + QLatin1Char('/') + oldFileName;
        const QByteArray fileName = fileNameFor(newName, takenIn(folder));
        const QString newPath = listFilePath(folder, fileName);
        bool renamed = false;
        // A failed or refused file rename is reported, not thrown, and the file keeps its old
        // name.
        if (isValidWindowsName(fileName) && !storablePath(newPath).isEmpty())
            renamed = QFile::rename(currentPath, newPath);
        if (!renamed)
            Dialogs::errorBox(this, QStringLiteral("Could not rename file ") + currentPath
                                        + QStringLiteral(" to ") + newPath + QLatin1Char('.'));
        // FileName goes on naming the file that holds the list.
        path = renamed ? newPath : currentPath;
    }

    // Fields are stored after the renames so FileName can be set from the path actually in use.
    storeNewMLPanel(*list);
    list->FileName.setText(storablePath(path));

    // Removed and re-added, then sorted, so the list takes its place under its new name.
    // SortListsByName also refills the box.
    ListHeaders.erase(ListHeaders.begin() + rowOfList(list));
    ListHeaders.push_back(list);
    SortListsByName();
    ListsLB->setCurrentRow(rowOfList(list));
    ListsLBClick();
    // Addresses holds only the loaded list's entries, so the file is rewritten from them only when
    // the edited list is the loaded one.
    if (CurrentList == list)
        SaveMailList();
}
