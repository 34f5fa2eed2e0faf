/*
 * Builds the four-tab user options panel and moves the user's general settings between the
 * settings file, the main form's User* fields and the panel's widgets. LoadSettings fills the
 * fields, window colour, check items, list headers and digest font from the file.
 * GeneralProperties1Click copies the fields into the edits and shows the panel; UserSaveBtnClick
 * copies the edits back and calls SaveSettings, while UserCancelBtnClick drops them. The flag
 * m_settingsUnread, set by LoadSettings, decides whether SaveSettings may write.
 * createUserOptionsControls has to run before LoadSettings, which sets se_Timeout and
 * cb_AutoSaveLists.
 */
#include "manager/mainform.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include "manager/core/settings.h"
#include "manager/panelgeometry.h"
#include "platform/codepage.h"
#include "platform/colorref.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/errorbox.h"
#include "platform/inifile.h"
#include "platform/lineedit.h"
#include "platform/paths.h"
#include "platform/spinedit.h"

namespace {

using namespace Controls;

} // namespace

// LoadSettings, SaveSettings and its write error all use this one path, the settings file name
// inside the program folder, so reading and writing meet the same file.
QString TMainForm::settingsPath() const
{
    return ProgramFolder::file(QLatin1String(Settings::FileName));
}

// Every control gets a fixed pixel rectangle inside the existing UserOptionsPanel; the tab widget
// covers the panel's top 256 pixels and Save and Cancel sit below it, so they show on every tab.
// SpeedButton4 to 6, made here, are bound in hookSigFormOpeners, not at the end of this method.
void TMainForm::createUserOptionsControls()
{
    QWidget *panel = UserOptionsPanel;
    PageControl2 = new QTabWidget(panel);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    PageControl2->setGeometry(28, 6, 350, 250);

    const auto page = [this](QWidget *&tab, const char *name, const QString &caption) {
        tab = new QWidget;
        tab->setObjectName(QLatin1String(name));
        PageControl2->addTab(tab, caption);
    };
    page(UserGeneralTS, "UserGeneralTS", QStringLiteral("General"));
    page(UserSMTPTS, "UserSMTPTS", QStringLiteral("SMTP"));
    page(UserPOPTS, "UserPOPTS", QStringLiteral("POP"));
    page(UserMiscTS, "UserMiscTS", QStringLiteral("Misc."));

    // General
    label(UserGeneralTS,
          QStringLiteral("Enter general information to be used when a mailing list is not "
                         "selected."),
          QRect(8, 6, 328, 32), true);
    label(UserGeneralTS, QStringLiteral("Name:"), QRect(8, 44, 200, 16));
    // The name, address and server edits get Settings::NameLimit, the same limit UserSaveBtnClick
    // cuts their text to.
    UserOpNameEDT = edit(UserGeneralTS, "UserOpNameEDT", Settings::NameLimit,
                         QRect(8, 62, 320, 22));
    label(UserGeneralTS, QStringLiteral("E-mail Address:"), QRect(8, 92, 200, 16));
    UserEmailEDT = edit(UserGeneralTS, "UserEmailEDT", Settings::NameLimit,
                        QRect(8, 110, 320, 22));
    cb_AutoSaveLists = check(UserGeneralTS, "cb_AutoSaveLists",
                             QStringLiteral("Automatically save lists"), QRect(8, 148, 300, 20));
    cb_AutoSaveLists->setChecked(true);

    // SMTP
    label(UserSMTPTS,
          QStringLiteral("The SMTP server is the mail server that sends outgoing mail."),
          QRect(8, 6, 328, 32), true);
    label(UserSMTPTS, QStringLiteral("SMTP Server:"), QRect(8, 44, 200, 16));
    UserSMTPEDT = edit(UserSMTPTS, "UserSMTPEDT", Settings::NameLimit, QRect(8, 62, 320, 22));
    label(UserSMTPTS, QStringLiteral("General Time-out:         (All lists)"),
          QRect(8, 98, 320, 16));
    // One time-out in seconds, from 1 to 10000, showing 15 until LoadSettings sets the stored
    // value; SaveSettings reads it straight from this control, as no User* field holds it.
    se_Timeout = new TSpinEdit(UserSMTPTS);
    se_Timeout->setObjectName(QStringLiteral("se_Timeout"));
    se_Timeout->setMinValue(1);
    se_Timeout->setMaxValue(10000);
    se_Timeout->setCurrentValue(15);
    se_Timeout->setGeometry(8, 116, 80, 22);
    label(UserSMTPTS, QStringLiteral("seconds"), QRect(96, 119, 100, 16));

    // POP
    label(UserPOPTS,
          QStringLiteral("The POP server is the server that retrieves incoming mail. You "
                         "will need to supply a username and password to access mail."),
          QRect(8, 6, 328, 48), true);
    label(UserPOPTS, QStringLiteral("POP Server:"), QRect(8, 58, 200, 16));
    UserPOPEDT = edit(UserPOPTS, "UserPOPEDT", Settings::NameLimit, QRect(8, 76, 320, 22));
    label(UserPOPTS, QStringLiteral("POP Username:"), QRect(8, 104, 200, 16));
    UserUsernameEDT = edit(UserPOPTS, "UserUsernameEDT", Settings::NameLimit,
                           QRect(8, 122, 320, 22));
    label(UserPOPTS, QStringLiteral("POP Password:"), QRect(8, 150, 200, 16));
    UserPassEDT = edit(UserPOPTS, "UserPassEDT", Settings::NameLimit, QRect(8, 168, 320, 22));
    UserPassEDT->setEchoMode(QLineEdit::Password);

    // Misc.
    const auto fileRow = [this](int top, const QString &caption, QLineEdit *&field,
                                const char *editName, QAbstractButton *&open, const char *openName,
                                const QString &openHint, QAbstractButton *&create,
                                const char *createName, const QString &createHint) {
        label(UserMiscTS, caption, QRect(8, top, 200, 16));
        field = edit(UserMiscTS, editName, Settings::PathLimit, QRect(8, top + 16, 270, 22));
        open = speedButton(UserMiscTS, openName, QStringLiteral("..."), openHint,
                           QRect(282, top + 16, 24, 22));
        create = speedButton(UserMiscTS, createName, QStringLiteral("E"), createHint,
                             QRect(310, top + 16, 24, 22));
    };
    fileRow(4, QStringLiteral("Header file:"), UserHeaderEDT, "UserHeaderEDT", UserHeaderBtn,
            "UserHeaderBtn", QStringLiteral("Open header file"), SpeedButton4, "SpeedButton4",
            QStringLiteral("Create or edit header file"));
    fileRow(44, QStringLiteral("Footer file:"), UserFooterEDT, "UserFooterEDT", UserFooterBtn,
            "UserFooterBtn", QStringLiteral("Open footer file"), SpeedButton5, "SpeedButton5",
            QStringLiteral("Create or edit footer file"));
    fileRow(84, QStringLiteral("Signature file:"), UserSigEDT, "UserSigEDT", UserSigBtn,
            "UserSigBtn", QStringLiteral("Open signature file"), SpeedButton6, "SpeedButton6",
            QStringLiteral("Create or edit signature file"));
    auto *options = new QGroupBox(QStringLiteral("Options"), UserMiscTS);
    options->setGeometry(8, 128, 326, 88);
    UserHeaderCB = check(options, "UserHeaderCB", QStringLiteral("Always include header file"),
                         QRect(8, 18, 200, 16));
    UserFooterCB = check(options, "UserFooterCB", QStringLiteral("Always include footer file"),
                         QRect(8, 34, 200, 16));
    UserSigCB = check(options, "UserSigCB", QStringLiteral("Always include signature file"),
                      QRect(8, 50, 220, 16));
    UserSNCB = check(options, "UserSNCB", QStringLiteral("Save sent newsletters"),
                     QRect(8, 66, 200, 16));

    auto *save = new QPushButton(QStringLiteral("&Save"), panel);
    save->setObjectName(QStringLiteral("UserSaveBtn"));
    save->setToolTip(QStringLiteral("Save properties"));
    save->setGeometry(212, 264, 75, 25);
    UserSaveBtn = save;
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), panel);
    cancel->setObjectName(QStringLiteral("UserCancelBtn"));
    cancel->setToolTip(QStringLiteral("Close panel"));
    cancel->setGeometry(296, 264, 75, 25);
    UserCancelBtn = cancel;

    bindHandler(UserSaveBtn, &QAbstractButton::clicked, this, &TMainForm::UserSaveBtnClick);
    bindHandler(UserCancelBtn, &QAbstractButton::clicked, this, &TMainForm::UserCancelBtnClick);
    bindHandler(UserHeaderBtn, &QAbstractButton::clicked, this, &TMainForm::UserHeaderBtnClick);
    bindHandler(UserFooterBtn, &QAbstractButton::clicked, this, &TMainForm::UserFooterBtnClick);
    bindHandler(UserSigBtn, &QAbstractButton::clicked, this, &TMainForm::UserSigBtnClick);
    bindHandler(GeneralProperties1, &QAction::triggered, this, &TMainForm::GeneralProperties1Click);
}

// Any exception that leaves this method before its last line keeps the flag up, so every later
// SaveSettings throws instead of writing partial values.
void TMainForm::LoadSettings()
{
    // Until the file has been read and applied, nothing may be written over it.
    m_settingsUnread = true;
    const Settings::SettingsFile file = Settings::readSettings(settingsPath());
    // A first start is only a missing file; a file that exists but cannot be read is not one.
    m_firstStart = !file.existed && !file.unreadable;

    const Settings::GeneralProperties &g = file.user.general;
    UserOpName = g.UserOpName;
    UserEmail = g.UserEmail;
    UserSmtp = g.UserSmtp;
    se_Timeout->setCurrentValue(file.user.timeout);
    UserPop = g.UserPop;
    UserPopUser = g.UserPopUser;
    UserPopPassword = g.UserPopPassword;
    UserHeaderFile = g.UserHeaderFile;
    UserFooterFile = g.UserFooterFile;
    UserSigFile = g.UserSigFile;
    UserIncludeHeader = g.UserIncludeHeader;
    UserIncludeFooter = g.UserIncludeFooter;
    UserIncludeSig = g.UserIncludeSig;
    UserSaveLetters = g.UserSaveLetters;

    // SaveSettings writes back m_windowColor, not the stored value read here.
    applyWindowColor(ColorRef::toColor(file.user.color));
    Hints1->setChecked(file.user.hints);
    Sounds1->setChecked(file.user.sounds);
    cb_AutoSaveLists->setChecked(file.user.autoSave);

    // Each stored path is turned from the code page into Unicode and its header record read. A
    // list that fails with a std::exception is reported and left out of ListHeaders, so the next
    // SaveSettings no longer writes its path. WorkRecord ends pointing at the last record read
    // without error.
    for (const QByteArray &path : file.user.listPaths) {
        try {
            const QString listPath = CodePage::toUnicode(path);
            WorkRecord = std::make_shared<TListRecord>(readHeaderRecord(listPath));
            placeListAt(*WorkRecord, listPath);
            ListHeaders.push_back(WorkRecord);
        } catch (const std::exception &) {
            Dialogs::errorBox(this, QStringLiteral("File not found!"));
        }
    }

    const Settings::DigestFontSettings &f = file.digestFont;
    // The digest font is rebuilt from the family name plus size and style flags; SaveSettings does
    // not write any of these back.
    DigestFont = QFont(CodePage::toUnicode(f.name));
    DigestFont.setPointSize(f.size);
    DigestFont.setBold(f.bold);
    DigestFont.setItalic(f.italic);
    DigestFont.setUnderline(f.underline);
    DigestFont.setStrikeOut(f.strikeOut);
    DigestFontColor = ColorRef::toColor(f.color);
    // An existing file that could not be read leaves the flag up, so the values loaded in its
    // place never overwrite it; a read file or a missing one lets saves go ahead.
    m_settingsUnread = file.unreadable;
}

// Writes from the User* fields, not the panel's edits, so typed changes reach the file only after
// UserSaveBtnClick copies them. Time-out, colour, hints, sounds and auto-save come from their
// controls at call time; list paths follow ListHeaders' order.
void TMainForm::SaveSettings()
{
    if (m_settingsUnread)
        throw TIniFile::WriteError("Unable to write to " + settingsPath().toStdString());
    Settings::UserSettings s;
    Settings::GeneralProperties &g = s.general;
    g.UserOpName = UserOpName;
    g.UserEmail = UserEmail;
    g.UserSmtp = UserSmtp;
    g.UserPop = UserPop;
    g.UserPopUser = UserPopUser;
    g.UserPopPassword = UserPopPassword;
    g.UserHeaderFile = UserHeaderFile;
    g.UserFooterFile = UserFooterFile;
    g.UserSigFile = UserSigFile;
    g.UserIncludeHeader = UserIncludeHeader;
    g.UserIncludeFooter = UserIncludeFooter;
    g.UserIncludeSig = UserIncludeSig;
    g.UserSaveLetters = UserSaveLetters;
    s.timeout = se_Timeout->currentValue();
    s.color = ColorRef::fromColor(m_windowColor);
    s.hints = Hints1->isChecked();
    s.sounds = Sounds1->isChecked();
    s.autoSave = cb_AutoSaveLists->isChecked();
    for (const ListRecordPtr &header : ListHeaders)
        s.listPaths.push_back(header->FileName.text());
    Settings::writeSettings(settingsPath(), s);
}

// Shows the panel on the General tab at the client area's right edge, x = clientWidth() minus
// UserOptionsWidth, keeping its y. The edits are filled from the stored fields, not from what was
// last typed, and the list buttons stay off until Save or Cancel restores them.
void TMainForm::GeneralProperties1Click()
{
    setStatus(QStringLiteral("Status: Displaying general properties..."));
    UserOptionsPanel->raise();
    UserOptionsPanel->setVisible(true);
    PageControl2->setCurrentWidget(UserGeneralTS);
    UserOptionsPanel->move(clientWidth() - PanelGeometry::UserOptionsWidth, UserOptionsPanel->y());

    UserOpNameEDT->setText(text(UserOpName));
    UserEmailEDT->setText(text(UserEmail));
    UserSMTPEDT->setText(text(UserSmtp));
    UserPOPEDT->setText(text(UserPop));
    UserUsernameEDT->setText(text(UserPopUser));
    UserPassEDT->setText(text(UserPopPassword));
    UserHeaderEDT->setText(text(UserHeaderFile));
    UserFooterEDT->setText(text(UserFooterFile));
    UserSigEDT->setText(text(UserSigFile));
    UserHeaderCB->setChecked(UserIncludeHeader);
    UserFooterCB->setChecked(UserIncludeFooter);
    UserSigCB->setChecked(UserIncludeSig);
    UserSNCB->setChecked(UserSaveLetters);

    setListButtonsEnabled(false);
    playCue(QStringLiteral("wivo105.wvo"));
    ShowUserOptionsPanel();
}

// Hiding the panel and setting its height to 0 is what the editor's new-file sink checks, so a
// closed panel stops receiving new file names.
void TMainForm::closeUserOptionsPanel()
{
    UserOptionsPanel->setVisible(false);
    UserOptionsPanel->setGeometry(clientWidth() - PanelGeometry::UserOptionsWidth,
                                  PanelGeometry::WorkPanelTop, PanelGeometry::UserOptionsWidth, 0);
}

// Empties every edit, password included, and unchecks the boxes, so nothing typed stays in the
// hidden panel; the next GeneralProperties1Click refills them from the fields.
void TMainForm::clearUserOptionsFields()
{
    for (QLineEdit *edit : {UserOpNameEDT, UserEmailEDT, UserSMTPEDT, UserPOPEDT, UserUsernameEDT,
         UserPassEDT, UserHeaderEDT, UserFooterEDT, UserSigEDT})
        edit->clear();
    for (QCheckBox *box : {UserHeaderCB, UserFooterCB, UserSigCB, UserSNCB})
        box->setChecked(false);
}

// The panel is closed before anything is read from it; closing only hides and resizes it, so the
// edits still hold their text. Each text goes through Settings::cut with its limit before
// replacing the stored field.
void TMainForm::UserSaveBtnClick()
{
    closeUserOptionsPanel();
    UserOpName = Settings::cut(bytes(UserOpNameEDT), Settings::NameLimit);
    UserEmail = Settings::cut(bytes(UserEmailEDT), Settings::NameLimit);
    UserSmtp = Settings::cut(bytes(UserSMTPEDT), Settings::NameLimit);
    UserPop = Settings::cut(bytes(UserPOPEDT), Settings::NameLimit);
    UserPopUser = Settings::cut(bytes(UserUsernameEDT), Settings::NameLimit);
    UserPopPassword = Settings::cut(bytes(UserPassEDT), Settings::PathLimit);
    UserHeaderFile = Settings::cut(bytes(UserHeaderEDT), Settings::PathLimit);
    UserFooterFile = Settings::cut(bytes(UserFooterEDT), Settings::PathLimit);
    UserSigFile = Settings::cut(bytes(UserSigEDT), Settings::PathLimit);
    UserIncludeHeader = UserHeaderCB->isChecked();
    UserIncludeFooter = UserFooterCB->isChecked();
    UserIncludeSig = UserSigCB->isChecked();
    UserSaveLetters = UserSNCB->isChecked();
    // The panel is cleared and the buttons come back even when the file
    // cannot be written; the error box then reports the failure.
    try {
        SaveSettings();
    } catch (...) {
        clearUserOptionsFields();
        setListButtonsEnabled(true);
        UpdateListControls();
        throw;
    }
    clearUserOptionsFields();
    setListButtonsEnabled(true);
    UpdateListControls();
}

// Leaves the stored fields as they were; only the widgets are emptied and the list buttons
// restored.
void TMainForm::UserCancelBtnClick()
{
    closeUserOptionsPanel();
    clearUserOptionsFields();
    setListButtonsEnabled(true);
    UpdateListControls();
}

// Only the path edit, dialog caption and kind name differ between the header, footer and signature
// buttons.
void TMainForm::UserHeaderBtnClick()
{
    chooseTextFile(UserHeaderEDT, QStringLiteral("Open Header Text File"),
                   QStringLiteral("header file"));
}

void TMainForm::UserFooterBtnClick()
{
    chooseTextFile(UserFooterEDT, QStringLiteral("Open Footer Text File"),
                   QStringLiteral("footer file"));
}

void TMainForm::UserSigBtnClick()
{
    chooseTextFile(UserSigEDT, QStringLiteral("Open Signature Text File"),
                   QStringLiteral("signature file"));
}
