#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QByteArrayList>
#include <QColor>
#include <QFont>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include "mailclients/pop3steps.h"
#include "manager/core/findreplace.h"
#include "manager/core/inbox.h"
#include "manager/core/listfile.h"
#include "manager/core/mailretrieval.h"
#include "manager/core/maintenance.h"
#include "manager/core/sendprogress.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/operationgate.h"

class QAbstractButton;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class QToolButton;
class QWidget;
class TCustomPop3Client;
class TGauge;
class THelpViewer;
class TLabelEffect;
class TPop3Client;
class TRichEdit;
class TSingleLineEdit;
class TSmtpClient;
class TSpinEdit;
class TSpellChecker;
class TSuperTimer;
class TWait;

// Quillpost's main window. It keeps the design's names; this header declares all
// of it, one block per feature in the order below, and each feature's methods
// live in a source file of its own:
//   mainform.cpp             creation, closing, layout, the panels and their
//                            captions, status line, timers, menu, sounds and
//                            hints
//   mainform_settings.cpp    LoadSettings, SaveSettings, the General Properties panel
//   mainform_lists.cpp       the Mail Lists panel: lists box, address box, list
//                            files (open, save, export, remove)
//   mainform_lists_p.h       the lists feature's private helpers (the controls-off
//                            scope, the selected row), shared by the next two files
//   mainform_listprops.cpp   the list properties panel: new list, edit list
//   mainform_addresses.cpp   the New Address panel: add, edit, remove entries
//   mainform_extract.cpp     Extract E-Mail Addresses from a text file
//   mainform_newsletter.cpp  the newsletter panel, the Edit menu, font, colour
//   mainform_find.cpp        the Find/Replace panel and the active editor
//   mainform_digest.cpp      the compiled message and its side panel
//   mainform_print.cpp       printing the letter, the compiled message, a mail
//   mainform_sending.cpp     the Send To panel, the send and its progress
//   mainform_mailcheck.cpp   the POP3 step runner, Check Mail, the Inbox files
//   mainform_mailbox.cpp     the New Mail panel: grid, viewer, delete queue
//   mainform_maintenance.cpp list maintenance from the retrieved mail
//   mainform_wizards.cpp     the two wizards' commands and hooks (window: nlwizard.h)
//   mainform_sigform.cpp     the openers of the signature editor (window: sigform.h)
//   mainform_services.cpp    spelling, help, the web pages, starting Mailpeek
//   mainform_about.cpp       the About display and the credits roll
//   mainform_reply.cpp       Reply and Forward: a mail becomes a new letter
// A new feature adds its block here and its own mainform_<feature>.cpp.
//
// Controls are created in code at the design's fixed pixel positions; they are
// public, as the design's form fields are, so the features and the tests reach
// them by name. Controls of a feature not built yet stay null.
class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // ===== The window (mainform.cpp) ==========================================
    void FormCreate();
    bool FormClose(); // false: the letter stays (kept, or its Save failed), so does the window
    void FormActivate();
    void FormResize();
    // Size limits while the window is not maximized: 600 x 435 to 800 x 600.
    void WMGetMinMaxInfo();

    // The last step of opening a work panel: its height and the focus.
    void ShowUserOptionsPanel();
    void ShowNewListPanel();
    void ShowNewAddressPanel();
    void ShowSendMailPanel();
    // The open dialog of the panels' header, footer and signature buttons; the chosen
    // file's path goes into the field through putTextFilePath, kind ("header file") naming
    // it in a refusal.
    void chooseTextFile(QLineEdit *field, const QString &title, const QString &kind);
    // Puts a header, footer or signature path into its field; false, with the error box and
    // the field as it was, for one the settings and the list file cannot hold whole.
    bool putTextFilePath(QLineEdit *field, const QString &path, const QString &kind);

    void MailListLBLClick();
    void ClearStatusTimer1Timer();
    void Sounds1Click();
    void Hints1Click();
    void Exit1Click();

    // The sound rule: plays a cue only while Sounds1 is checked.
    void playCue(const QString &name);
    // Writes the status line; repaintNow paints it before returning.
    void setStatus(const QString &text, bool repaintNow = false);
    // The work-panel rule: the seven list and address buttons, all at once.
    void setListButtonsEnabled(bool enabled);
    // The side-panel scheme of the three right-edge panels (their click
    // handlers decide when to call these). Expanding keeps the panel's top and widens the
    // given children with it.
    void expandRightPanel(QFrame *panel, TLabelEffect *caption,
                          const QList<QWidget *> &children = {});
    void collapseRightPanel(QFrame *panel, TLabelEffect *caption);
    // The expanded geometry alone: the panel to the front at top, bottomCut short of the
    // client height; the children as wide as the panel less the margin. A resize places the
    // panel again in the same way, so it always fits the window.
    void placeRightPanel(QFrame *panel, int top, int bottomCut,
                         const QList<QWidget *> &children);
    bool showHints() const { return m_showHints; }
    bool isFirstStart() const { return m_firstStart; }
    int clientWidth() const;
    int clientHeight() const;

    bool SpellingAvailable = false;
    bool NewsletterWizardOn = false;
    bool MailListWizardOn = false;
    QString NewsletterFile;
    QString HelpFile;
    QFont DigestFont;
    QColor DigestFontColor = Qt::black;

    // Components.
    TWait *Wait1 = nullptr;
    TPop3Client *Pop3Client1 = nullptr;
    TSmtpClient *SmtpClient1 = nullptr;
    QTimer *ClearStatusTimer1 = nullptr;
    QTimer *CreditTimer1 = nullptr;
    TSuperTimer *AboutTimer1 = nullptr;
    QTimer *QuitTimer1 = nullptr;
    TSuperTimer *FinishedMailTimer1 = nullptr;
    Dialogs::FileOptions OpenDialog1;
    Dialogs::FileOptions SaveDialog1;

    // Panels and their captions; the features fill them.
    QWidget *ClientArea = nullptr; // the form's client area; panels are placed in it
    QFrame *MailListPanel = nullptr;
    QFrame *NewsLetterPanel = nullptr;
    QFrame *NewMailPanel = nullptr;
    QFrame *DigestPanel = nullptr;
    QFrame *UserOptionsPanel = nullptr;
    QFrame *NewMLPanel = nullptr;
    QFrame *NewAddPanel = nullptr;
    QFrame *SendMailPanel = nullptr;
    QFrame *FindPanel = nullptr;
    QFrame *AboutPanel1 = nullptr;
    QFrame *AboutPanel2 = nullptr;
    QFrame *StatusPanel = nullptr;
    TLabelEffect *MailListLBL = nullptr;
    TLabelEffect *NewsletterLBL = nullptr;
    TLabelEffect *NewMailLBL = nullptr;
    TLabelEffect *ViewDigestLBL = nullptr;
    TLabelEffect *UserOptionsLBL = nullptr;
    TLabelEffect *NewMLLBL = nullptr;
    TLabelEffect *NewAddLBL = nullptr;
    TLabelEffect *SendToLBL = nullptr;
    TLabelEffect *LabelEffect1 = nullptr;
    Controls::ElidingLabel *StatusBar = nullptr;
    TGauge *Gauge1 = nullptr;

    // Menu; each feature connects its own items.
    QMenu *File1 = nullptr, *Edit1 = nullptr, *Format1 = nullptr, *Tools1 = nullptr,
          *View1 = nullptr, *Options1 = nullptr, *Help1 = nullptr;
    QMenu *MailLists1 = nullptr, *Newsletter3 = nullptr, *Wizards1 = nullptr;
    QAction *NewMailList1 = nullptr, *OpenMailList1 = nullptr, *RemoveMailList1 = nullptr,
            *ExportMailList1 = nullptr, *ImportMailList1 = nullptr;
    QAction *NewNewsletter1 = nullptr, *OpenFile1 = nullptr, *SaveFile1 = nullptr,
            *SaveFileAs1 = nullptr, *CloseFile1 = nullptr, *ImportText1 = nullptr;
    QAction *MailList1 = nullptr, *Newsletter1 = nullptr, *Exit1 = nullptr;
    QAction *Undo1 = nullptr, *Cut1 = nullptr, *Copy1 = nullptr, *Paste1 = nullptr,
            *Clear1 = nullptr, *SelectAll1 = nullptr, *Find1 = nullptr, *Replace1 = nullptr;
    QAction *Font1 = nullptr;
    QAction *CheckMail1 = nullptr, *CancelSend1 = nullptr, *Mailpeek1 = nullptr,
            *InsertDate1 = nullptr, *InsertTime1 = nullptr, *CheckSpelling1 = nullptr,
            *PurgeInbox1 = nullptr;
    QAction *Digest1 = nullptr, *Newsletter2 = nullptr, *NewMail1 = nullptr;
    QAction *GeneralProperties1 = nullptr, *ListProperties1 = nullptr,
            *BackgroundColor1 = nullptr, *Hints1 = nullptr, *Sounds1 = nullptr;
    QAction *Help2 = nullptr, *BrindlemoorWebSite1 = nullptr, *QuillpostHomePage1 = nullptr,
            *AboutQuillpost1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Find2 = nullptr, *Replace2 = nullptr, *Font2 = nullptr;

signals:
    // The window has closed and written its settings; the program may end.
    void formClosed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createMenu();
    void createPanels();
    void createTimers();
    void createClients();
    void layOutPanels();
    void applyWindowColor(QColor color);
    // The actions of a gate of the window's long work: a refused command beeps, a kept
    // close closes the window; finished runs when the work has ended.
    OperationGate::Actions workGateActions(std::function<void()> finished = {});

    // Places an expanded right-edge panel from its placement, as the window is now.
    void fitRightPanel(QFrame *panel);

    // How each expanded right-edge panel was placed; a collapsed panel has none.
    struct RightPanelPlacement
    {
        int top = 0;
        int bottomCut = 0;
        QList<QPointer<QWidget>> children;
    };
    std::map<const QFrame *, RightPanelPlacement> m_expandedPanels;

    bool m_showHints = true;
    bool m_firstStart = false;
    bool m_settingsUnread = false; // the settings file could not be read: never write over it
    bool m_closed = false;
    QColor m_windowColor;

public:
    // ===== General properties (mainform_settings.cpp) =========================
    void LoadSettings();
    void SaveSettings(); // throws TIniFile::WriteError
    void GeneralProperties1Click();
    void UserSaveBtnClick();
    void UserCancelBtnClick();
    void UserHeaderBtnClick();
    void UserFooterBtnClick();
    void UserSigBtnClick();
    QString settingsPath() const;

    // The general properties, bytes in the Windows code page.
    QByteArray UserOpName, UserEmail, UserSmtp, UserPop, UserPopUser, UserPopPassword;
    QByteArray UserHeaderFile, UserFooterFile, UserSigFile;
    bool UserIncludeHeader = false, UserIncludeFooter = false, UserIncludeSig = false;
    bool UserSaveLetters = false;

    QTabWidget *PageControl2 = nullptr;
    QWidget *UserGeneralTS = nullptr;
    QWidget *UserSMTPTS = nullptr;
    QWidget *UserPOPTS = nullptr;
    QWidget *UserMiscTS = nullptr;
    QLineEdit *UserOpNameEDT = nullptr;
    QLineEdit *UserEmailEDT = nullptr;
    QLineEdit *UserSMTPEDT = nullptr;
    QLineEdit *UserPOPEDT = nullptr;
    QLineEdit *UserUsernameEDT = nullptr;
    QLineEdit *UserPassEDT = nullptr;
    QLineEdit *UserHeaderEDT = nullptr;
    QLineEdit *UserFooterEDT = nullptr;
    QLineEdit *UserSigEDT = nullptr;
    QCheckBox *UserHeaderCB = nullptr;
    QCheckBox *UserFooterCB = nullptr;
    QCheckBox *UserSigCB = nullptr;
    QCheckBox *UserSNCB = nullptr;
    QCheckBox *cb_AutoSaveLists = nullptr;
    TSpinEdit *se_Timeout = nullptr;
    QAbstractButton *UserHeaderBtn = nullptr;
    QAbstractButton *UserFooterBtn = nullptr;
    QAbstractButton *UserSigBtn = nullptr;
    QAbstractButton *SpeedButton4 = nullptr;
    QAbstractButton *SpeedButton5 = nullptr;
    QAbstractButton *SpeedButton6 = nullptr;
    QAbstractButton *UserSaveBtn = nullptr;
    QAbstractButton *UserCancelBtn = nullptr;

private:
    void createUserOptionsControls();
    void closeUserOptionsPanel();
    void clearUserOptionsFields();

public:
    // ===== Mail Lists panel (mainform_lists.cpp) ==============================
    // The list model. Its menu items (NewMailList1, OpenMailList1,
    // RemoveMailList1, ExportMailList1, ListProperties1) exist before the
    // create* functions run, which connect them.
    RecordList ListHeaders;      // one header record per known list, in ListsLB order
    RecordList Addresses;        // the entries of the list loaded last
    ListRecordPtr CurrentList;   // the selected list's header record
    ListRecordPtr WorkRecord;    // the record being read, created or edited
    // The list whose last load failed part-way: Addresses holds only part of its file, so
    // it is not written back until a load of it succeeds.
    ListRecordPtr m_partlyLoadedList;

    QListWidget *ListsLB = nullptr;
    QListWidget *MailList = nullptr;
    QLabel *ListNameLBL = nullptr;
    QAbstractButton *SaveListBtn = nullptr;
    // The seven list and address buttons; the work-panel rule switches them.
    QAbstractButton *NewListbtn = nullptr;
    QAbstractButton *EditListBtn = nullptr;
    QAbstractButton *RemoveListBtn = nullptr;
    QAbstractButton *CheckMailBtn = nullptr;
    QAbstractButton *NewBtn = nullptr;
    QAbstractButton *RemoveBtn = nullptr;
    QAbstractButton *Editbtn = nullptr;

    void createMailListControls(); // content of MailListPanel
    void SortListsByName();
    void FillListsBox();
    void UpdateListControls();
    void ListsLBClick();
    void ListsLBDblClick();
    void MailListClick();
    void MailListDblClick();
    void RemoveMailList1Click();
    void RemoveListBtnClick();
    void NewListbtnClick();
    void CheckMailBtnClick();
    void OpenMailList1Click();
    void ExportMailList1Click();
    void SaveListBtnClick();
    void SaveMailList(); // throws ListFileError

    // True while a list operation runs; list commands are refused meanwhile.
    bool listBusy() const { return m_listGate.busy(); }
    bool closeWhenListWorkEnds();

private:
    // Lets pending events run from a long list loop, at most every 20 ms.
    void pumpListEvents();
    int selectedListRow() const;
    // The selected line's header record when it is the loaded list, else null.
    ListRecordPtr selectedList() const;
    int rowOfList(const ListRecordPtr &header) const;
    bool loadListEntries(const ListRecordPtr &header, int &descents);
    void restoreAfterListWrite();
    void clearListBox(QListWidget *box);
    void fillListBox(QListWidget *box, const QStringList &lines);
    void releaseEntries(RecordList &entries);

    OperationGate m_listGate{this, workGateActions()};
    qint64 m_lastPump = 0; // milliseconds of the pump clock

public:
    // ===== List properties panel (mainform_listprops.cpp) =====================
    QTabWidget *PageControl1 = nullptr;
    QWidget *ListTS = nullptr, *SMTPTS = nullptr, *POPTS = nullptr, *MiscTS = nullptr,
            *AMTS = nullptr;
    QLineEdit *ListNameEDT = nullptr; // the panel's focus target
    QLineEdit *ToEDT = nullptr, *ReplyAddressEDT = nullptr, *SMTPEDT = nullptr,
              *POPEDT = nullptr, *UsernameEDT = nullptr, *PasswordEDT = nullptr,
              *HeaderEDT = nullptr, *FooterEDT = nullptr, *SignatureEDT = nullptr,
              *ToKeyEDT = nullptr, *SubKeyEDT = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QCheckBox *DeleteMailCB = nullptr, *HeaderCB = nullptr, *FooterCB = nullptr,
              *SignatureCB = nullptr, *SentCB = nullptr, *AutoCB = nullptr;
    QRadioButton *ToRB = nullptr, *SubjectRB = nullptr;
    QAbstractButton *HeaderBtn = nullptr, *FooterBtn = nullptr, *SignatureBtn = nullptr;
    QAbstractButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SpeedButton3 = nullptr;
    QAbstractButton *SaveBtn = nullptr, *CancelBtn = nullptr;
    bool EditingList = false;

    void createNewMLControls();    // content of NewMLPanel
    void NewMailList1Click();
    void ListProperties1Click();
    void EditListBtnClick();
    void CancelBtnClick();
    void SaveBtnClick(); // throws ListFileError
    void ListNameEDTChange();
    void HeaderBtnClick();
    void FooterBtnClick();
    void SignatureBtnClick();
    void ToRBClick();
    void SubjectRBClick();
    void SpeedButton1Click(); // the signature editor's openers (mainform_sigform.cpp)
    void SpeedButton2Click();
    void SpeedButton3Click();

private:
    void closeNewMLPanel();
    void clearNewMLFields();
    void fillNewMLPanel(const TListRecord &header);
    void storeNewMLPanel(TListRecord &header) const;
    void createList();
    void storeEditedList();

    ListRecordPtr m_editedList;  // the list the properties panel was opened on

public:
    // ===== New Address panel (mainform_addresses.cpp) =========================
    QLineEdit *EmailEDT = nullptr; // the panel's focus target
    QLineEdit *NameEDT = nullptr, *Address1EDT = nullptr, *Address2EDt = nullptr,
              *PhoneEDT = nullptr;
    QAbstractButton *AddBtn = nullptr, *NACancelBtn = nullptr;

    void createNewAddControls();   // content of NewAddPanel
    void NewBtnClick();
    void EditbtnClick();
    void AddBtnClick();
    void NACancelBtnClick();
    void RemoveBtnClick();
    void EmailEDTChange();
    bool AddressExists(const QByteArray &email);
    void FillAddressBox();
    void SortMailList();
    void CheckAllBtnClick();
    void hookCheckAllBtn();

private:
    void closeAddressPanel(bool store);
    void addEntry();
    void storeEditedEntry();
    void insertSorted(const ListRecordPtr &entry);
    void fillEntryFromPanel(TListRecord &entry) const;

    ListRecordPtr m_editedEntry; // the entry the address panel was opened on

public:
    // ===== Address extraction (mainform_extract.cpp) ==========================
    void ImportMailList1Click();
    void hookExtractCommand();

public:
    // ===== Newsletter panel (mainform_newsletter.cpp) =========================
    bool NewsletterSaved = false;
    QLabel *Label23 = nullptr;      // "Subject"
    QLabel *Label24 = nullptr;      // "Newsletter"
    TSingleLineEdit *SubjectEDT = nullptr;
    TRichEdit *LetterRE = nullptr;
    QFrame *Panel1 = nullptr;       // the toolbar
    QToolButton *TimeBtn = nullptr, *DateBtn = nullptr, *PrintBtn = nullptr,
                *SaveNLBtn = nullptr, *OpenBtn = nullptr, *NewFileBtn = nullptr,
                *CheckSpellingBtn = nullptr, *SendMailToBtn = nullptr, *CloseNLBtn = nullptr;
    QFont FontDialog1Font{QStringLiteral("MS Sans Serif")};
    QColor FontDialog1Color = Qt::black;
    QColor ColorDialog1Color;

    void createNewsletterControls();
    // The controls that follow the panel's width when it expands.
    QList<QWidget *> letterControls() const;
    void NewsletterLBLClick();
    void NewsLetterPanelResize();
    void NewsLetterPanelMouseUp();
    void Newsletter2Click();
    void NewNewsletter1Click();
    void OpenFile1Click();
    void ImportText1Click();
    void SaveFile1Click();
    void SaveFileAs1Click();
    void CloseFile1Click();
    void LetterREChange();
    void SubjectEDTChange();
    void InsertDate1Click();
    void InsertTime1Click();
    void Undo1Click();
    void Cut1Click();
    void Copy1Click();
    void Paste1Click();
    void Clear1Click();
    void SelectAll1Click();
    void Font1Click();
    // Runs the font dialog from the last choice and keeps the new one.
    std::optional<Dialogs::FontChoice> chooseEditorFont();
    void Font2Click();
    void BackgroundColor1Click();
    void PrintBtnClick();           // mainform_print.cpp
    void CheckSpelling1Click();     // mainform_services.cpp
    void setFindCommandsForLetter(); // Replace All on (mainform_find.cpp)
    // The application-wide filters of this panel and of the find panel; they read the
    // window's members, so they go before the window is torn down.
    QObject *m_newsletterFilter = nullptr;
    QObject *m_findFilter = nullptr;
    // True while the letter file is written: the commands that change, replace or close the
    // letter are refused, and a close of the window waits for the file.
    bool letterSaving() const { return m_letterGate.busy(); }

private:
    // Writes the letter file under path in the form its name gives.
    void writeLetterFile(const QString &path);
    // The user typed a subject since the letter was opened or saved: something to save, as a
    // changed letter is.
    bool subjectTyped() const;
    // Neither letter nor subject: Save has nothing to write.
    bool letterHoldsNothing() const;
    // Asks whether to save the letter before it goes, and saves it on Yes. True when it may
    // go: No, or Yes and the letter saved (or holding nothing to save). False leaves it as it
    // is: the question put off (Escape, the close button, Cancel) or the Save dialog cancelled.
    bool letterSavedOrDropped(Dialogs::Buttons buttons);
    // Close; false when the letter stays, the panel and the file name with it.
    bool closeLetter();
    OperationGate m_letterGate{this, workGateActions()};

public:
    // ===== Find and replace (mainform_find.cpp) ===============================
    // "Letter", "Message" or "Digest": the editor that Find searches and Font formats.
    QString ActiveEditor;
    bool ReplacingAll = false;
    TSingleLineEdit *FEdit = nullptr, *REdit = nullptr;
    QLabel *Label25 = nullptr, *Label26 = nullptr;
    QGroupBox *GroupBox4 = nullptr, *GroupBox5 = nullptr;
    QCheckBox *mcase = nullptr, *wword = nullptr, *StartTop = nullptr, *SearchUp = nullptr;
    QPushButton *OkBtn = nullptr, *ReplaceAllBtn = nullptr, *CloseBtn = nullptr;

    void createFindControls();
    void Find1Click();
    // At the left edge, a fixed gap above the window's bottom, as the window is now.
    void placeFindPanel();
    void Replace1Click();
    void Find2Click();
    void Replace2Click();
    void OkBtnClick();
    void ReplaceAllBtnClick();
    void CloseBtnClick();
    void FindPanelMouseUp();
    void FEditKeyUp(int key);
    void LetterREEnter();
    void MessageREEnter();
    void DigestREEnter();
    void LetterREExit();
    void MessageREExit();
    void DigestREExit();
    // The editor that ActiveEditor names; null while it names none.
    TRichEdit *activeEditor() const;

private:
    void FindReplaceText(const QString &replacement);
    void enterEditor(const char *name, bool replaceAllowed);
    void showNotFound(TRichEdit *editor);
    FindReplace::TextShadow m_findShadow; // the letter's text during one Replace All
    bool m_deferNotFound = false;         // Replace All shows the message after its block
    QString m_notFound;

public:
    // ===== Digest panel (mainform_digest.cpp) =================================
    TRichEdit *DigestRE = nullptr;
    QToolButton *DigestPrintBtn = nullptr;
    QToolButton *SpeedButton7 = nullptr; // "Default Font"

    void createDigestControls();
    void CompileDigest(bool ForSending);
    // The same, framed by the given list's files (none: the general ones).
    void compileDigestFor(bool ForSending, const ListRecordPtr &list);
    void ViewDigestLBLClick();
    void Digest1Click();
    void DigestPanelResize();
    void DigestREChange();
    void SpeedButton7Click();
    void DigestPrintBtnClick();     // mainform_print.cpp
    void setFindCommandsForDigest(); // Replace All off (mainform_find.cpp)

private:
    // What the last compile made, as bytes: the message's lines, which DigestRE shows, and
    // the letter's lines they were made from. A send takes both from here.
    QByteArrayList m_compiledLines;
    QByteArrayList m_compiledLetter;

public:
    // ===== Printing (mainform_print.cpp) ======================================
    void hookPrintButtons(); // the letter's, the mail's and the compiled message's
    // Prints the editor under the title block; Title is the job's name. Throws
    // RichPrint::PrintError.
    void PrintRichEdit(const QString &Title, TRichEdit *Editor);
    // The printer that the print dialog sets up and the three print buttons use.
    QPrinter *printer();

private:
    std::unique_ptr<QPrinter> m_printer;

public:
    // ===== Send To panel and the send (mainform_sending.cpp) ==================
    QTabWidget *PageControl3 = nullptr;
    QWidget *AddressTS = nullptr;
    QWidget *SendListTS = nullptr;
    QWidget *SendToMemo = nullptr;  // the panel's focus targets
    QWidget *SendToCL = nullptr;
    QAbstractButton *CheckAllBtn = nullptr;
    QComboBox *ServersCB = nullptr;
    QLineEdit *FromSendToEDT = nullptr;
    QCheckBox *UseUserOptionsCB = nullptr;
    QCheckBox *BCCCB = nullptr;
    QComboBox *ListsCB = nullptr;
    QPushButton *SendToBtn = nullptr;
    QPushButton *CancelSendToBtn = nullptr;
    QByteArray SendServer, SendFrom, SendRecipients;

    bool InDataPhase() const;
    bool SendFinished() const;
    QPlainTextEdit *sendToMemo() const;
    QListWidget *sendToCL() const;
    bool sendRunning() const { return m_sendGate.busy(); }
    SendProgress &sendProgress() { return m_sendProgress; }

    void createSendMailControls();
    void SendMailToBtnClick();
    void ListsCBChange();
    void SendToMemoChange();
    void UseUserOptionsCBClick();
    void CancelSendToBtnClick();
    void SendToBtnClick();
    void SmtpClient1Display(QObject *Sender, const QByteArray &Msg);
    void SmtpClient1GetData(QObject *Sender, int LineNum, char *MsgLine, int MaxLen, bool &More);
    void SmtpClient1HeaderLine(QObject *Sender, char *Msg, int Size);
    void CancelSend1Click();
    void cancelSendOnce();
    void FinishedMailTimer1Timer();
    void hookFinishedMailTimer();
    // Closing the window during a send: cancels it and closes once it has ended; true
    // when the close has to wait.
    bool closeWhenSendEnds();
    void hookSmtpClient();
    void showLogErrors();
    void mirrorGauge();
    void setGaugeVisible(bool visible);
    void fillSendToCL();
    // The shown list's entries changed: SendToCL follows, keeping the remaining checks.
    void refreshSendToCL();
    void clearSendMailPanel();
    void selectListRow(int row);
    // The member behind every ticked line, in order.
    RecordList checkedMembers() const;
    // A send that reached some recipients left the others on the panel: asks before that is
    // thrown away (question names what the user is about to do), and forgets them on Yes.
    // True when nothing is left or the user agreed. Every command that would drop those left
    // comes here first.
    bool confirmForgetLeftRecipients(const QString &question);
    // Some of those left are still on the panel: typed, or members still in its list.
    bool recipientsLeftOnPanel() const;

private:
    SendProgress m_sendProgress;
    RecordList m_sendToEntries;   // the member behind each line of SendToCL
    ListRecordPtr m_sendToList;   // the list whose members SendToCL shows
    int m_sendToListRow = -1;     // its row in ListsCB
    // The list the panel shows, while it is still one of the lists.
    ListRecordPtr panelList() const;
    // One recipient of the send, in the client's order, and the member whose address field
    // it came from (none when typed).
    struct SentRecipient {
        QByteArray address;
        ListRecordPtr member;
    };
    bool m_sentToAddresses = false;
    std::vector<SentRecipient> m_sentRecipients;
    // Those the sends of one list or one typed field have not reached yet, once the mail
    // reached some of them. A send's outcome sets it; nothing else drops it but a command
    // that asked through confirmForgetLeftRecipients.
    struct LeftRecipients {
        bool typed = false;  // the address page's field, else ticks of the list page
        ListRecordPtr list;  // the list page's list
        std::vector<SentRecipient> addresses; // in the order sent
        int reached = 0;     // over the whole list, every send of it
        int settled = 0;     // reached or refused for good
        bool empty() const { return addresses.empty(); }
    };
    LeftRecipients m_left;
    // The send has ended: the panel keeps only those left to send, and the ticks of the
    // members done with go.
    void keepRecipientsLeft();
    // What a further send takes from a ticked member: the addresses of its field left to
    // send, or the whole field when none of it is left.
    QByteArray addressFieldToSend(const ListRecordPtr &member) const;
    // A member of those left still has a line on the panel: its record's or, once the list
    // was read again, one of its address field.
    bool isShownOnPanel(const ListRecordPtr &member) const;
    // Those left on the panel are members of the list.
    bool leftRecipientsOf(const ListRecordPtr &list) const
    {
        return !m_left.typed && m_left.list == list && recipientsLeftOnPanel();
    }
    // The list at row of the list box goes: the panel stops offering and showing it.
    void dropListFromPanel(const ListRecordPtr &list, int row);
    void closeSendMailPanel();
    // Cancel Send has decided the send running.
    bool sendCancelled() const;
    QStringList m_logErrors;      // log files that could not be written, shown at the end
    // The SMTP client serves one transaction at a time.
    OperationGate m_sendGate{this, workGateActions([this] { showLogErrors(); })};
    OperationGate m_cancelGate{this, workGateActions()};

public:
    // ===== Mail check (mainform_mailcheck.cpp) ================================
    Pop3Steps::Step Pop3Step = Pop3Steps::Step::None; // the step running or run last
    int CurrentMsgNum = 0;        // message number of the next "Retr" or "Delete" step

    // Runs one POP3 operation as the named step with its status texts; its result.
    bool RunPop3Step(Pop3Steps::Step step, bool (TCustomPop3Client::*operation)());
    void CheckMail1Click();
    void QuitTimer1Timer();
    void Pop3Client1MessageBegin(QObject *Sender);
    void Pop3Client1MessageLine(QObject *Sender);
    void Pop3Client1MessageEnd(QObject *Sender);
    // Binds Check Mail's menu item, the quit timer and the client's retrieval events.
    void hookMailCheck();
    // The retrieval of the last check: its message, its lines, its count of whole messages.
    MailRetrieval &mailRetrieval() { return m_retrieval; }

    // True while a POP3 step or a mail command runs; Check, Close, Delete and Maintain are
    // refused then.
    bool mailBusy() const { return m_mailGate.busy(); }
    // Closing the window during mail work: true when the close has to wait for it.
    bool closeWhenMailWorkEnds();
    // The numbers queued for DELE that belong to the live POP3 session.
    quint64 pop3Session() const { return m_pop3Session; }

private:
    bool checkedListHasOption(char digit) const;
    // QUIT a second from now. keepStatus: a failure on the status line stays there until the
    // status timer clears it; the quit writes only a loss of its own.
    void quitLater(bool keepStatus);

    OperationGate m_mailGate{this, workGateActions()};
    bool m_quitKeepsStatus = false;     // the next "Quit" step leaves the status line alone
    quint64 m_pop3Session = 0;          // counts the POP3 sessions opened
    ListRecordPtr m_checkedList;        // the list whose mailbox was checked last
    qint64 m_gridShownAt = 0;           // when the grid was last let paint during a check
    MailRetrieval m_retrieval;

public:
    // ===== New Mail panel (mainform_mailbox.cpp) ==============================
    // The retrieved mail: entry i of NewMails is row i + 1 of NewMailSG.
    NewMailList NewMails;
    QByteArray DeleteQueue;       // "3:5:3:": numbers to send as DELE, in order
    bool DeletesQueued = false;

    QFrame *NewMailTB = nullptr;
    QToolButton *ReplyBtn = nullptr, *ForwardBtn = nullptr, *DeleteMailBtn = nullptr,
                *SaveMailBtn = nullptr, *PrintMailBtn = nullptr, *MaintainBtn = nullptr,
                *ConnectBtn = nullptr, *CloseNewMailBtn = nullptr;
    QTableWidget *NewMailSG = nullptr;
    TRichEdit *MessageRE = nullptr;

    void createNewMailControls();
    void setupNewMailSG();
    void UpdateMailButtons();
    void NewMailLBLClick();
    void NewMail1Click();
    void NewMailPanelResize();
    void NewMailPanelClick();
    void MessageREMouseUp();
    void NewMailSGClick();
    void NewMailSGDblClick();
    void MessageREChange();
    void DeleteMailBtnClick();
    void CloseNewMailBtnClick();
    void ConnectBtnClick();
    void SaveMailBtnClick();
    void PurgeInbox1Click();
    void PrintMailBtnClick();      // mainform_print.cpp
    void setFindCommandsForMessage(); // Replace All off (mainform_find.cpp)

    // The grid's cells as text; row 0 is the fixed header row.
    QString mailCell(int col, int row) const;
    void setMailCell(int col, int row, const QString &text);
    // The grid's selected mail row: 1 or more.
    int selectedMailRow() const;

private:
    void emptyMailGrid();
    void expandNewMailPanel();
    void collapseNewMailPanel();
    bool newMailPanelExpanded() const;
    void queueDeletion(const TNewMailRec &mail);
    // Sends the queue as DELE; false when some of it went with a session that has ended.
    bool sendDeleteQueue();

    std::vector<quint64> m_queueSessions; // the session of each number in DeleteQueue
    Maintenance::DeletionLedger m_deletions; // what the DELEs sent came to, since the start

public:
    // ===== List maintenance (mainform_maintenance.cpp) ========================
    int MaintAddresses = 0;
    int MaintMails = 0;

    void MaintainBtnClick();
    void hookMaintainBtn();
    void MaintainMailList();

public:
    // ===== Wizards (mainform_wizards.cpp) ==============================
    void createNLWizardForm();
    void hookWizards(); // binds the wizard menu items and the list-properties tabs
    void MailList1Click();
    void Newsletter1Click();
    // Moves the running wizard from its first page to its second.
    void wizardFirstPageHook(bool wizardOn);
    void PageControl1Change(); // the list-properties tab hook

    // ===== Signature editor (mainform_sigform.cpp) ============================
    void createSigForm();
    void hookSigFormOpeners(); // SpeedButton1-3 on list properties, 4-6 on General Properties
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void openSigForm(QLineEdit *field, const QString &kind, const QString &caption);

    // ===== Spelling, help, web pages, Mailpeek (mainform_services.cpp) ========
    TSpellChecker *SpellChecker1 = nullptr;
    THelpViewer *HelpViewer1 = nullptr; // made when help is first asked for
    int SpellReplaceCount = 0;
    void createServices();
    // CheckSpelling1Click is declared with the newsletter.
    void CheckSpellingBtnClick();
    void SpellChecker1Open();
    void SpellChecker1ChangeText(int BufPos, int Len, const QString &NewWord);
    void SpellChecker1Close();
    void Help2Click();
    void BrindlemoorWebSite1Click();
    void QuillpostHomePage1Click();
    void Mailpeek1Click();
    void openWebPage(const QString &address);
    // True while a spelling check runs; a second check is refused, a close waits for it.
    bool spellingBusy() const { return m_spellGate.busy(); }

private:
    OperationGate m_spellGate{this, workGateActions()};

public:

    // ===== About display and credits roll (mainform_about.cpp) ================
    QLabel *Image1 = nullptr;       // the About picture on AboutPanel1
    QLabel *CopyrightLBL = nullptr; // on AboutPanel2
    int CreditStep = 0;             // the credits text shown next
    void createAboutControls();
    void hookAboutTimers();
    void AboutQuillpost1Click();
    void AboutTimer1Timer();
    void Image1Click();
    void UserSMTPEDTChange();
    void CreditTimer1Timer();

    // ===== Reply and forward (mainform_reply.cpp) =============================
    void hookReplyButtons();
    void ReplyBtnClick();
    void ForwardBtnClick();

private:
    // Asks to save a changed letter first; false when the user keeps it.
    bool letterMayBeReplaced();
    // Asks about the letter, empties it and gives the viewer's lines; false when it stays.
    bool startLetterFromMail(QStringList &lines);
    void openNewsletterForMail();
};

// The main window of the running program (the design's global MainForm).
extern TMainForm *MainForm;
