/*
 * Builds and runs the main window. The constructor makes the menus, sliding panels, timers and
 * mail clients in code, then FormCreate loads the settings, sorts the lists, makes the working
 * folders and fills the list controls. The mail-list panel slides out to the left. Three strips
 * sit at the right edge and widen into expanded panels recorded in m_expandedPanels, and four work
 * panels open by going from height zero to a set height. FormResize places all of them again
 * whenever the client area is resized, which it learns through an event filter. closeEvent holds a
 * close back while letter, mail, list, spelling or send work runs, and otherwise calls FormClose.
 */
#include "manager/mainform.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QProxyStyle>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>

#include "mailclients/pop3cli.h"
#include "mailclients/smtpcli.h"
#include "manager/panelgeometry.h"
#include "platform/colorref.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/errorbox.h"
#include "platform/gauge.h"
#include "platform/labeleffect.h"
#include "platform/paths.h"
#include "platform/sound.h"
#include "platform/speller.h"
#include "platform/supertimer.h"
#include "platform/wait.h"

// Set in the constructor, and cleared in the destructor only while it still points to that window.
TMainForm *MainForm = nullptr;

namespace {

using namespace PanelGeometry;

// The application's hint pause; the rest of the style stays as it is.
class HintPauseStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    // Only the tooltip wake-up delay changes, to 50 ms; every other hint is answered by the
    // wrapped style.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == QStyle::SH_ToolTip_WakeUpDelay)
            return 50;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

void setHintPause()
{
    // The style is wrapped only when it is not already a HintPauseStyle, so calling this again
    // does not stack proxies.
    if (!dynamic_cast<HintPauseStyle *>(QApplication::style()))
        QApplication::setStyle(new HintPauseStyle(QApplication::style()));
}

// The panels' captions: maroon on a white shadow.
TLabelEffect *makeCaption(QWidget *parent, const char *name, const QString &caption, int angle,
                          const QRect &geometry)
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(16);
    font.setBold(true);
    return Controls::caption(parent, name, caption, angle, geometry,
                             {font, QColor(0x80, 0x00, 0x00), 1, Qt::white});
}

} // namespace

TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent)
{
    // Set before any child is made or FormCreate runs, so anything that uses MainForm during
    // creation finds this window.
    MainForm = this;
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Quillpost 1.3.1"));
    ClientArea = new QWidget(this);
    ClientArea->setObjectName(QStringLiteral("ClientArea"));
    ClientArea->setAutoFillBackground(true);
    setCentralWidget(ClientArea);
    resize(587, 435);
    // Sets the 600x435 minimum and, since the window is not yet maximized, the 800x600 maximum.
    WMGetMinMaxInfo();
    applyWindowColor(ColorRef::toColor(8847360));

    OpenDialog1.filter = QStringLiteral(
        "Text Documents (*.txt)|*.txt|Quillpost Mail List (*.qpl)|*.qpl|Quillpost Document "
        "(*.qpd)|*.qpd|Raw Text File (*.rtf)|*.rtf|All Files (*.*)|*.*");
    OpenDialog1.fileMustExist = true;
    SaveDialog1.filter = QStringLiteral(
        "Text Documents (*.txt)|*.txt|Quillpost Document (*.qpd)|*.qpd|All Files (*.*)|*.*");
    SaveDialog1.defaultExt = QStringLiteral("txt");
    SaveDialog1.fileName = QStringLiteral("untitled");
    // Filters are label|pattern pairs; the Open dialog requires an existing file, and the Save
    // dialog asks before overwriting.
    SaveDialog1.overwritePrompt = true;

    createMenu();
    createPanels();
    createTimers();
    createClients();
    // The ClientArea filter passes its resizes to FormResize. The application-wide filter sees
    // every tooltip event, so turning Hints off can suppress them everywhere.
    ClientArea->installEventFilter(this);
    qApp->installEventFilter(this);

    // The client area takes the design size before creation lays out on it.
    ensurePolished();
    if (layout())
        layout()->activate();
    // FormCreate comes last because it lays out the panels made by createPanels and starts
    // ClearStatusTimer1, which createTimers made.
    FormCreate();
}

TMainForm::~TMainForm()
{
    qApp->removeEventFilter(this);
    // The filters follow the focus into the form's handlers: they go before the widgets,
    // whose destruction moves the focus.
    for (QObject **filter : {&m_newsletterFilter, &m_findFilter}) {
        if (*filter) {
            qApp->removeEventFilter(*filter);
            delete *filter;
            *filter = nullptr;
        }
    }
    // Another window may have taken MainForm since, and its pointer is left alone.
    if (MainForm == this)
        MainForm = nullptr;
}

// --- Creation ------------------------------------------------------------------

void TMainForm::createMenu()
{
    // These helpers give every menu and action the object name of its member, and set a shortcut
    // only when a non-empty one is passed.
    QMenuBar *bar = menuBar();
    const auto item = [this](QMenu *menu, QAction *&action, const char *name,
                             const QString &caption, const QKeySequence &shortcut = {}) {
        action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        if (!shortcut.isEmpty())
            action->setShortcut(shortcut);
    };
    const auto submenu = [](QMenu *parentMenu, QMenu *&menu, const char *name,
                            const QString &caption) {
        menu = parentMenu->addMenu(caption);
        menu->setObjectName(QLatin1String(name));
        // The submenu's own action gets the same name, so it can be looked up like the plain
        // items.
        menu->menuAction()->setObjectName(QLatin1String(name));
    };
    const auto top = [bar](QMenu *&menu, const char *name, const QString &caption) {
        menu = bar->addMenu(caption);
        menu->setObjectName(QLatin1String(name));
    };

    top(File1, "File1", QStringLiteral("&File"));
    submenu(File1, MailLists1, "MailLists1", QStringLiteral("Mail Lists"));
    item(MailLists1, NewMailList1, "NewMailList1", QStringLiteral("New List..."));
    item(MailLists1, OpenMailList1, "OpenMailList1", QStringLiteral("Open List..."));
    item(MailLists1, RemoveMailList1, "RemoveMailList1", QStringLiteral("Remove List"));
    MailLists1->addSeparator();
    item(MailLists1, ExportMailList1, "ExportMailList1", QStringLiteral("Export List..."));
    item(MailLists1, ImportMailList1, "ImportMailList1",
         QStringLiteral("&Extract E-Mail Addresses..."));
    submenu(File1, Newsletter3, "Newsletter3", QStringLiteral("Newsletter"));
    item(Newsletter3, NewNewsletter1, "NewNewsletter1", QStringLiteral("New..."),
         QKeySequence(Qt::CTRL | Qt::Key_N));
    item(Newsletter3, OpenFile1, "OpenFile1", QStringLiteral("&Open..."),
         QKeySequence(Qt::CTRL | Qt::Key_O));
    item(Newsletter3, SaveFile1, "SaveFile1", QStringLiteral("&Save"),
         QKeySequence(Qt::CTRL | Qt::Key_S));
    item(Newsletter3, SaveFileAs1, "SaveFileAs1", QStringLiteral("Save &As..."));
    Newsletter3->addSeparator();
    item(Newsletter3, CloseFile1, "CloseFile1", QStringLiteral("&Close"),
         QKeySequence(Qt::CTRL | Qt::Key_W));
    File1->addSeparator();
    item(File1, ImportText1, "ImportText1", QStringLiteral("&Import Text..."),
         QKeySequence(Qt::CTRL | Qt::Key_I));
    File1->addSeparator();
    submenu(File1, Wizards1, "Wizards1", QStringLiteral("&Wizards"));
    item(Wizards1, MailList1, "MailList1", QStringLiteral("&Mail List"));
    item(Wizards1, Newsletter1, "Newsletter1", QStringLiteral("&Newsletter"));
    File1->addSeparator();
    item(File1, Exit1, "Exit1", QStringLiteral("E&xit"));

    top(Edit1, "Edit1", QStringLiteral("&Edit"));
    item(Edit1, Undo1, "Undo1", QStringLiteral("&Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    Edit1->addSeparator();
    item(Edit1, Cut1, "Cut1", QStringLiteral("Cu&t"), QKeySequence(Qt::CTRL | Qt::Key_X));
    item(Edit1, Copy1, "Copy1", QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
    item(Edit1, Paste1, "Paste1", QStringLiteral("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_V));
    item(Edit1, Clear1, "Clear1", QStringLiteral("Cle&ar"),
         QKeySequence(Qt::CTRL | Qt::Key_Delete));
    Edit1->addSeparator();
    item(Edit1, SelectAll1, "SelectAll1", QStringLiteral("Select A&ll"),
         QKeySequence(Qt::CTRL | Qt::Key_A));
    Edit1->addSeparator();
    item(Edit1, Find1, "Find1", QStringLiteral("&Find..."), QKeySequence(Qt::CTRL | Qt::Key_F));
    item(Edit1, Replace1, "Replace1", QStringLiteral("&Replace..."),
         QKeySequence(Qt::CTRL | Qt::Key_R));

    top(Format1, "Format1", QStringLiteral("Fo&rmat"));
    item(Format1, Font1, "Font1", QStringLiteral("&Font..."));

    top(Tools1, "Tools1", QStringLiteral("&Tools"));
    item(Tools1, CheckMail1, "CheckMail1", QStringLiteral("&Check Mail..."),
         QKeySequence(Qt::CTRL | Qt::Key_M));
    item(Tools1, CancelSend1, "CancelSend1", QStringLiteral("Cancel Send"));
    Tools1->addSeparator();
    item(Tools1, Mailpeek1, "Mailpeek1", QStringLiteral("Mailpeek"));
    Tools1->addSeparator();
    item(Tools1, InsertDate1, "InsertDate1", QStringLiteral("Insert &Date"),
         QKeySequence(Qt::CTRL | Qt::Key_D));
    item(Tools1, InsertTime1, "InsertTime1", QStringLiteral("Insert &Time"),
         QKeySequence(Qt::CTRL | Qt::Key_T));
    Tools1->addSeparator();
    item(Tools1, CheckSpelling1, "CheckSpelling1", QStringLiteral("&Check Spelling..."),
         QKeySequence(Qt::Key_F7));
    Tools1->addSeparator();
    item(Tools1, PurgeInbox1, "PurgeInbox1", QStringLiteral("&Purge Inbox"));

    top(View1, "View1", QStringLiteral("&View"));
    item(View1, Digest1, "Digest1", QStringLiteral("&Digest..."));
    item(View1, Newsletter2, "Newsletter2", QStringLiteral("&Newsletter..."));
    item(View1, NewMail1, "NewMail1", QStringLiteral("New &Mail..."));

    top(Options1, "Options1", QStringLiteral("&Options"));
    item(Options1, GeneralProperties1, "GeneralProperties1",
         QStringLiteral("&General Properties..."));
    item(Options1, ListProperties1, "ListProperties1", QStringLiteral("&List Properties..."));
    Options1->addSeparator();
    item(Options1, BackgroundColor1, "BackgroundColor1", QStringLiteral("&Background Color..."));
    Options1->addSeparator();
    item(Options1, Hints1, "Hints1", QStringLiteral("&Hints"));
    item(Options1, Sounds1, "Sounds1", QStringLiteral("&Sounds"));
    // Both options start checked. playCue reads Sounds1, and FormCreate and Hints1Click copy
    // Hints1 into m_showHints.
    Hints1->setCheckable(true);
    Hints1->setChecked(true);
    Sounds1->setCheckable(true);
    Sounds1->setChecked(true);

    top(Help1, "Help1", QStringLiteral("&Help"));
    item(Help1, Help2, "Help2", QStringLiteral("Help..."));
    Help1->addSeparator();
    item(Help1, BrindlemoorWebSite1, "BrindlemoorWebSite1", QStringLiteral("Brindlemoor Web Site"));
    item(Help1, QuillpostHomePage1, "QuillpostHomePage1", QStringLiteral("Quillpost Home Page"));
    Help1->addSeparator();
    item(Help1, AboutQuillpost1, "AboutQuillpost1", QStringLiteral("About Quillpost..."));

    // The editors' popup menu; its shortcuts are the Edit menu's, shown only.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    item(PopupMenu1, Find2, "Find2", QStringLiteral("&Find..."), QKeySequence(Qt::CTRL | Qt::Key_F));
    item(PopupMenu1, Replace2, "Replace2", QStringLiteral("&Replace..."),
         QKeySequence(Qt::CTRL | Qt::Key_R));
    PopupMenu1->addSeparator();
    item(PopupMenu1, Font2, "Font2", QStringLiteral("F&ont..."));
    // With the widget context, the popup's Ctrl+F and Ctrl+R act only while the popup has focus,
    // so elsewhere those keys reach Find1 and Replace1.
    for (QAction *a : {Find2, Replace2})
        a->setShortcutContext(Qt::WidgetShortcut);

    for (QAction *a : {ImportMailList1, Find1, Replace1, Font1, CancelSend1, InsertDate1,
                       InsertTime1, CheckSpelling1})
        a->setEnabled(false);

    bindHandler(Exit1, &QAction::triggered, this, &TMainForm::Exit1Click);
    bindHandler(Sounds1, &QAction::triggered, this, &TMainForm::Sounds1Click);
    bindHandler(Hints1, &QAction::triggered, this, &TMainForm::Hints1Click);
}

void TMainForm::createPanels()
{
    QWidget *c = ClientArea;

    MailListPanel = Controls::panel(c, "MailListPanel");
    // The caption sits in the panel's right strip, which is the part still in view after
    // MailListLBLClick slides the panel left by MailListWidth - SideStrip.
    MailListLBL = makeCaption(MailListPanel, "MailListLBL", QStringLiteral("Mail Lists"), 270,
                              QRect(MailListWidth - SideStrip + 1, 2, SideStrip - 2,
                                    MailListCollapsedHeight - 4));
    MailListLBL->setToolTip(QStringLiteral("Hide panel"));
    bindHandler(MailListLBL, &TLabelEffect::clicked, this, &TMainForm::MailListLBLClick);

    const auto rightPanel = [c](QFrame *&panel, TLabelEffect *&caption, const char *name,
                                const char *labelName, const QString &text, int height) {
        panel = Controls::panel(c, name);
        // A right-hand caption sits at the panel's left edge, which is all of the strip that shows
        // while the panel is collapsed at the window's right.
        caption = makeCaption(panel, labelName, text, 90, QRect(1, 2, SideStrip - 2, height - 4));
        caption->setToolTip(QStringLiteral("Show panel"));
    };
    rightPanel(NewsLetterPanel, NewsletterLBL, "NewsLetterPanel", "NewsletterLBL",
               QStringLiteral("Newsletter"), NewsLetterStrip.height);
    rightPanel(NewMailPanel, NewMailLBL, "NewMailPanel", "NewMailLBL", QStringLiteral("New Mail"),
               NewMailStrip.height);
    rightPanel(DigestPanel, ViewDigestLBL, "DigestPanel", "ViewDigestLBL",
               QStringLiteral("View Digest"), DigestStrip.height);

    const auto workPanel = [c](QFrame *&panel, TLabelEffect *&caption, const char *name,
                               const char *labelName, const QString &text, int openHeight) {
        panel = Controls::panel(c, name);
        // Work panels start hidden, and layOutPanels gives them height 0; the Show functions below
        // open one by giving it its height.
        panel->setVisible(false);
        caption = makeCaption(panel, labelName, text, 90,
                              QRect(2, 2, SideStrip - 2, openHeight - 4));
    };
    workPanel(UserOptionsPanel, UserOptionsLBL, "UserOptionsPanel", "UserOptionsLBL",
              QStringLiteral("General Properties"), 300);
    workPanel(NewMLPanel, NewMLLBL, "NewMLPanel", "NewMLLBL", QStringLiteral("New Mail List"), 300);
    workPanel(NewAddPanel, NewAddLBL, "NewAddPanel", "NewAddLBL", QStringLiteral("New Address"),
              230);
    workPanel(SendMailPanel, SendToLBL, "SendMailPanel", "SendToLBL", QStringLiteral("Send To"),
              250);

    FindPanel = Controls::panel(c, "FindPanel");
    // The caption is at the panel's right edge, inside its 296-pixel width.
    LabelEffect1 = makeCaption(FindPanel, "LabelEffect1", QStringLiteral("Find/Replace"), 270,
                               QRect(296 - SideStrip + 1, 2, SideStrip - 2, 130));

    AboutPanel1 = Controls::panel(c, "AboutPanel1");
    AboutPanel1->setVisible(false);
    AboutPanel2 = Controls::panel(c, "AboutPanel2");
    AboutPanel2->setVisible(false);

    StatusPanel = new QFrame(c);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    StatusPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    StatusPanel->setAutoFillBackground(true);
    StatusBar = new Controls::ElidingLabel(QStringLiteral("Status:"), StatusPanel);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    QFont statusFont(QStringLiteral("Times New Roman"));
    statusFont.setPixelSize(13);
    StatusBar->setFont(statusFont);
    QPalette statusPalette = StatusBar->palette();
    statusPalette.setColor(QPalette::WindowText, Qt::white);
    StatusBar->setPalette(statusPalette);
    StatusBar->setGeometry(8, 4, 400, 16);
    Gauge1 = new TGauge(StatusPanel);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setForeColor(QColor(0x80, 0x80, 0x00));
    Gauge1->setMinValue(1);
    Gauge1->resize(150, 16);
    Gauge1->move(0, 4);
    // The gauge starts hidden; FormResize keeps it 10 pixels from the status panel's right edge.
    Gauge1->setVisible(false);
    // A long status gives way to the gauge; its tooltip holds it whole.
    StatusBar->setRightNeighbour(Gauge1);

    createMailListControls();
    createNewMLControls();
    createNewAddControls();
    createUserOptionsControls();
    createNewMailControls();
    createNewsletterControls();
    createDigestControls();
    createSendMailControls();
    createAboutControls();
    createServices();
    createFindControls();
    // Commands whose handlers live apart from the panel that holds them.
    hookWizards();
    hookPrintButtons();
    hookSigFormOpeners();
    hookReplyButtons();
    hookMaintainBtn();
    hookExtractCommand();
    hookCheckAllBtn();
}

void TMainForm::createTimers()
{
    ClearStatusTimer1 = new QTimer(this);
    ClearStatusTimer1->setObjectName(QStringLiteral("ClearStatusTimer1"));
    // Every 10 seconds ClearStatusTimer1Timer puts the status back to "Status:"; FormCreate starts
    // the timer.
    ClearStatusTimer1->setInterval(10000);
    bindHandler(ClearStatusTimer1, &QTimer::timeout, this, &TMainForm::ClearStatusTimer1Timer);

    CreditTimer1 = new QTimer(this);
    CreditTimer1->setObjectName(QStringLiteral("CreditTimer1"));
    CreditTimer1->setInterval(2500);

    AboutTimer1 = new TSuperTimer(this);
    AboutTimer1->setObjectName(QStringLiteral("AboutTimer1"));
    AboutTimer1->setInterval(1);
    // Both TSuperTimers use a 1 ms interval at time-critical priority; their handlers are bound by
    // hookAboutTimers and hookFinishedMailTimer below.
    AboutTimer1->setThreadPriority(TSuperTimer::ThreadPriority::TimeCritical);

    QuitTimer1 = new QTimer(this);
    QuitTimer1->setObjectName(QStringLiteral("QuitTimer1"));
    QuitTimer1->setInterval(1000);

    FinishedMailTimer1 = new TSuperTimer(this);
    FinishedMailTimer1->setObjectName(QStringLiteral("FinishedMailTimer1"));
    FinishedMailTimer1->setInterval(1);
    FinishedMailTimer1->setThreadPriority(TSuperTimer::ThreadPriority::TimeCritical);

    hookAboutTimers();
    hookFinishedMailTimer();
}

void TMainForm::createClients()
{
    Wait1 = new TWait(this);
    Wait1->setObjectName(QStringLiteral("Wait1"));

    Pop3Client1 = new TPop3Client(this);
    Pop3Client1->setObjectName(QStringLiteral("Pop3Client1"));
    Pop3Client1->setPort("pop3");
    Pop3Client1->setTimeOut(15);
    // Both mail clients share Wait1 and a 15-second timeout.
    Pop3Client1->setWait(Wait1);
    hookMailCheck();

    SmtpClient1 = new TSmtpClient(this);
    SmtpClient1->setObjectName(QStringLiteral("SmtpClient1"));
    SmtpClient1->setPort("smtp");
    SmtpClient1->setCharSet("iso-8859-1");
    SmtpClient1->setTimeOut(15);
    SmtpClient1->setWait(Wait1);
}

void TMainForm::FormCreate()
{
    HelpFile = ProgramFolder::pathWithSeparator() + QStringLiteral("Help.hlp");
    SpellingAvailable = TSpellChecker::available(1033);
    NewsletterWizardOn = false;
    MailListWizardOn = false;
    NewsletterFile.clear();
    m_retrieval.clearLines();

    // The panels are laid out before the settings are loaded, on the client size the constructor
    // set.
    layOutPanels();
    setupNewMailSG();
    setHintPause();

    ListHeaders.clear();
    Addresses.clear();
    DigestFont = QFont(QStringLiteral("Times New Roman"), 8);

    // Each step gets its own runGuarded call, so the steps after it still run when one fails.
    runGuarded([this] { LoadSettings(); }, this);
    runGuarded([this] { SortListsByName(); }, this);
    // Read after LoadSettings, so the flag matches whatever check mark Hints1 holds at that point.
    m_showHints = Hints1->isChecked();

    // "User" comes before "User/Sent Mail", because QDir::mkdir makes only the last level and
    // needs the parent to exist.
    for (const QString &name : {QStringLiteral("User"), QStringLiteral("User/Sent Mail"),
                                QStringLiteral("Inbox")}) {
        const QString path = ProgramFolder::file(name);
        // An existing folder is skipped. A folder that cannot be made is reported, and start-up
        // goes on.
        if (QFileInfo(path).isDir())
            continue;
        if (!QDir().mkdir(path)) {
            Dialogs::errorBox(this, QStringLiteral("Could not create directory ")
                                        + ProgramFolder::pathWithSeparator() + name
                                        + QStringLiteral("."));
        }
    }

    runGuarded([this] { UpdateListControls(); }, this);
    ClearStatusTimer1->start();
}

void TMainForm::layOutPanels()
{
    const int cw = clientWidth();
    const int ch = clientHeight();
    MailListPanel->setGeometry(0, 3, MailListWidth, MailListExpandedHeight);
    // The find panel starts at x -307, outside the client area, until placeFindPanel places it.
    FindPanel->setGeometry(-307, ch - 300, 296, 134);
    // Each work panel starts at the right edge with height 0.
    NewMLPanel->setGeometry(cw - NewMLWidth, WorkPanelTop, NewMLWidth, 0);
    UserOptionsPanel->setGeometry(cw - UserOptionsWidth, WorkPanelTop, UserOptionsWidth, 0);
    NewAddPanel->setGeometry(cw - NewAddWidth, WorkPanelTop, NewAddWidth, 0);
    NewsLetterPanel->setGeometry(cw - SideStrip, NewsLetterStrip.top, SideStrip,
                                 NewsLetterStrip.height);
    DigestPanel->setGeometry(cw - SideStrip, DigestStrip.top, SideStrip, DigestStrip.height);
    NewMailPanel->setGeometry(cw - SideStrip, NewMailStrip.top, SideStrip, NewMailStrip.height);
    SendMailPanel->setGeometry(cw - SendMailWidth, WorkPanelTop, SendMailWidth, 0);
    for (QFrame *p : {NewsLetterPanel, DigestPanel, NewMailPanel})
        p->setVisible(true);
    MailListLBL->setToolTip(QStringLiteral("Hide panel"));
    // Run last to place the status panel, status text and gauge for the current size.
    FormResize();
}

int TMainForm::clientWidth() const
{
    return ClientArea->width();
}

int TMainForm::clientHeight() const
{
    return ClientArea->height();
}

void TMainForm::FormResize()
{
    const int cw = clientWidth();
    const int ch = clientHeight();
    // The status panel takes the bottom 24 pixels across the full width.
    StatusPanel->setGeometry(0, ch - 24, cw, 24);
    StatusBar->resize(cw - 22, StatusBar->height());
    // Strips keep their right edge at the window's; an expanded panel is placed again, so it
    // and every control on it stay inside the window at any size.
    for (QFrame *p : {NewsLetterPanel, NewMailPanel, DigestPanel}) {
        // An expanded strip is refitted over its recorded area; a collapsed one only moves,
        // keeping its own width and top.
        if (m_expandedPanels.count(p))
            fitRightPanel(p);
        else
            p->move(cw - p->width(), p->y());
    }
    // An open work panel stays at the right edge, where it was opened.
    for (QFrame *p : {UserOptionsPanel, NewMLPanel, NewAddPanel, SendMailPanel}) {
        // A work panel of height 0, or a hidden one, stays where it is.
        if (p && p->isVisible() && p->height() > 0)
            p->move(cw - p->width(), p->y());
    }
    if (FindPanel->isVisible())
        placeFindPanel();
    Gauge1->move(StatusPanel->width() - Gauge1->width() - 10, Gauge1->y());
}

void TMainForm::WMGetMinMaxInfo()
{
    // Maximized or full-screen lifts the 800x600 cap. changeEvent calls this again on every
    // window-state change.
    setMinimumSize(600, 435);
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    else
        setMaximumSize(800, 600);
}

// --- Closing and activation ----------------------------------------------------

bool TMainForm::FormClose()
{
    // Declining keeps the window open before anything has been stopped or saved.
    if (!confirmForgetLeftRecipients(
            QStringLiteral("Close Quillpost and forget which recipients are left?")))
        return false;
    // The timer's state is remembered so that it can be restarted if the close is cancelled below.
    const bool statusReset = ClearStatusTimer1->isActive();
    ClearStatusTimer1->stop();
    // A letter the user keeps, or whose Save failed, keeps the window open, so nothing
    // unsaved is lost.
    bool letterKept = false;
    // letterClosed is false when runGuarded reports a failure in closeLetter; letterKept is true
    // when closeLetter returns false. Either one cancels the close.
    const bool letterClosed = runGuarded([this, &letterKept] {
        if (CloseFile1->isEnabled())
            letterKept = !closeLetter();
    }, this);
    if (!letterClosed || letterKept) {
        if (statusReset)
            ClearStatusTimer1->start();
        return false;
    }
    // A POP session that is still open is ended with Quit before the settings are saved.
    if (Pop3Client1 && Pop3Client1->ProtocolState() != pop3Disconnected)
        runGuarded([this] { RunPop3Step(Pop3Steps::Step::Quit, &TCustomPop3Client::Quit); },
                   this);
    // Nothing is freed before the settings are written; a failed write is
    // shown and the window closes all the same.
    // Settings that could not be read are not replaced by what the window holds instead.
    if (!m_settingsUnread)
        runGuarded([this] { SaveSettings(); }, this);
    // The retrieved lines are cleared only once the close is certain.
    m_retrieval.clearLines();
    return true;
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // A close while the letter file is written waits for the file, also one that comes while
    // the closing itself saves the letter.
    if (m_letterGate.keepClose()) {
        event->ignore();
        return;
    }
    // A close during mail, list or spelling work is carried out once the work has ended.
    if (!m_closed
        && (closeWhenMailWorkEnds() || closeWhenListWorkEnds() || m_spellGate.keepClose())) {
        event->ignore();
        return;
    }
    // A running send is cancelled first; the window closes once it has ended.
    if (!m_closed && closeWhenSendEnds()) {
        event->ignore();
        return;
    }
    if (!m_closed) {
        m_closed = true;
        if (!FormClose()) {
            // A refused close clears the flag, so the next attempt goes through every check again.
            m_closed = false;
            event->ignore();
            return;
        }
        event->accept();
        // main connects formClosed to a queued QCoreApplication::quit, so this ends the event
        // loop.
        emit formClosed();
        return;
    }
    event->accept();
}

void TMainForm::FormActivate()
{
    // The first start offers the mail-list wizard, when it is installed.
    if (m_firstStart) {
        // The flag is cleared whether or not the wizard file exists, so the offer comes on the
        // first activation only.
        m_firstStart = false;
        if (QFileInfo::exists(ProgramFolder::file(QStringLiteral("MLW0001.dat"))))
            MailList1->trigger();
    }
}

bool TMainForm::event(QEvent *event)
{
    // Every activation calls FormActivate, but only the first one does anything there.
    if (event->type() == QEvent::WindowActivate)
        runGuarded([this] { FormActivate(); }, this);
    return QMainWindow::event(event);
}

void TMainForm::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange)
        WMGetMinMaxInfo();
    QMainWindow::changeEvent(event);
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ClientArea && event->type() == QEvent::Resize)
        runGuarded([this] { FormResize(); }, this);
    // The application's show-hints flag.
    if (event->type() == QEvent::ToolTip && !m_showHints)
        return true;
    return QMainWindow::eventFilter(watched, event);
}

// --- Panels --------------------------------------------------------------------

void TMainForm::ShowUserOptionsPanel()
{
    // Opening a work panel means giving it its height. 300 matches the caption height set in
    // createPanels; the other panels use 230 and 250 in the same way.
    UserOptionsPanel->resize(UserOptionsPanel->width(), 300);
    if (UserOpNameEDT)
        UserOpNameEDT->setFocus();
}

void TMainForm::ShowNewListPanel()
{
    NewMLPanel->resize(NewMLPanel->width(), 300);
    if (ListNameEDT)
        ListNameEDT->setFocus();
}

void TMainForm::ShowNewAddressPanel()
{
    NewAddPanel->resize(NewAddPanel->width(), 230);
    if (EmailEDT)
        EmailEDT->setFocus();
    NewAddPanel->repaint();
}

void TMainForm::ShowSendMailPanel()
{
    SendMailPanel->resize(SendMailPanel->width(), 250);
    // The memo gets focus only while the address tab is the current page of PageControl3.
    if (SendToMemo && PageControl3 && AddressTS && PageControl3->currentWidget() == AddressTS)
        SendToMemo->setFocus();
    if (SendToCL)
        SendToCL->repaint();
}

void TMainForm::setListButtonsEnabled(bool enabled)
{
    // Buttons that have not been made yet are skipped.
    for (QAbstractButton *b : {EditListBtn, RemoveListBtn, CheckMailBtn, NewListbtn, NewBtn,
                               RemoveBtn, Editbtn}) {
        if (b)
            b->setEnabled(enabled);
    }
}

void TMainForm::chooseTextFile(QLineEdit *field, const QString &title, const QString &kind)
{
    // Clearing the file name and setting the title each time keeps the dialog from showing the
    // last choice.
    OpenDialog1.filterIndex = 1;
    OpenDialog1.fileName.clear();
    OpenDialog1.title = title;
    const QString path = Dialogs::openFile(this, OpenDialog1);
    if (!path.isEmpty())
        putTextFilePath(field, path, kind);
}

bool TMainForm::putTextFilePath(QLineEdit *field, const QString &path, const QString &kind)
{
    // Stored with "?" for what the code page lacks, or cut, the path would name no file,
    // and the letters would go out without it.
    if (storablePath(path).isEmpty()) {
        Dialogs::errorBox(this,
                          QStringLiteral("The path %1 cannot be stored for a %2.").arg(path, kind));
        // When the path is refused, the field keeps its old text.
        return false;
    }
    field->setText(path);
    return true;
}

void TMainForm::MailListLBLClick()
{
    // x 0 means the panel is out. Collapsing moves it left until only its SideStrip-wide caption
    // strip shows, and shortens it to MailListCollapsedHeight.
    if (MailListPanel->x() == 0) {
        playCue(QStringLiteral("wivo104.wvo"));
        MailListPanel->setGeometry(-(MailListWidth - SideStrip), MailListPanel->y(),
                                   MailListPanel->width(), MailListCollapsedHeight);
        MailListLBL->setToolTip(QStringLiteral("Show panel"));
    } else {
        playCue(QStringLiteral("wivo103.wvo"));
        // raise puts the expanding panel above anything it now overlaps.
        MailListPanel->raise();
        MailListPanel->setGeometry(0, MailListPanel->y(), MailListPanel->width(),
                                   MailListExpandedHeight);
        MailListLBL->setToolTip(QStringLiteral("Hide panel"));
    }
}

void TMainForm::expandRightPanel(QFrame *panel, TLabelEffect *caption,
                                 const QList<QWidget *> &children)
{
    playCue(QStringLiteral("wivo103.wvo"));
    // The panel keeps its current top, and ExpandedBottomCut is left free below it.
    placeRightPanel(panel, panel->y(), ExpandedBottomCut, children);
    caption->setToolTip(QStringLiteral("Hide panel"));
}

void TMainForm::placeRightPanel(QFrame *panel, int top, int bottomCut,
                                const QList<QWidget *> &children)
{
    // operator[] adds a record or reuses the panel's existing one, and the child list is rebuilt,
    // so expanding twice does not list the children twice.
    RightPanelPlacement &placement = m_expandedPanels[panel];
    placement.top = top;
    placement.bottomCut = bottomCut;
    placement.children.clear();
    for (QWidget *w : children)
        placement.children << w;
    panel->raise();
    // FormResize calls fitRightPanel again for every recorded panel, so the fit follows the window
    // size.
    fitRightPanel(panel);
}

void TMainForm::fitRightPanel(QFrame *panel)
{
    const auto found = m_expandedPanels.find(panel);
    if (found == m_expandedPanels.end())
        return;
    const RightPanelPlacement &placement = found->second;
    // The panel spans from ExpandedLeft to the right edge and from its top to bottomCut above the
    // bottom. Width and height stop at 0 when the client area is smaller than those cuts.
    panel->setGeometry(ExpandedLeft, placement.top, std::max(0, clientWidth() - ExpandedLeft),
                       std::max(0, clientHeight() - placement.bottomCut));
    for (QWidget *w : placement.children) {
        // Only the listed children are widened, to the panel's width less ExpandedMargin; their
        // heights stay, and null entries are skipped.
        if (w)
            w->resize(std::max(0, panel->width() - ExpandedMargin), w->height());
    }
}

void TMainForm::collapseRightPanel(QFrame *panel, TLabelEffect *caption)
{
    playCue(QStringLiteral("wivo104.wvo"));
    // Any panel other than NewMailPanel or DigestPanel returns to the newsletter strip.
    Strip strip = NewsLetterStrip;
    if (panel == NewMailPanel)
        strip = NewMailStrip;
    else if (panel == DigestPanel)
        strip = DigestStrip;
    // Removing the record stops FormResize from fitting the panel as expanded again.
    m_expandedPanels.erase(panel);
    panel->setGeometry(clientWidth() - SideStrip, strip.top, SideStrip, strip.height);
    caption->setToolTip(QStringLiteral("Show panel"));
}

// --- Status line, sounds, options -------------------------------------------

void TMainForm::setStatus(const QString &text, bool repaintNow)
{
    StatusBar->setText(text);
    // With repaintNow the text is painted at once instead of at the next paint event.
    if (repaintNow)
        StatusBar->repaint();
}

void TMainForm::ClearStatusTimer1Timer()
{
    // The timer is not stopped here, so while it runs the status returns to "Status:" every 10
    // seconds.
    StatusBar->setText(QStringLiteral("Status:"));
}

void TMainForm::playCue(const QString &name)
{
    // Cues play only while Sounds is checked.
    if (Sounds1->isChecked())
        Sound::play(name);
}

void TMainForm::Sounds1Click()
{
    // The action has already toggled its own check mark.
}

void TMainForm::Hints1Click()
{
    // The action has already toggled its check mark; the flag follows it.
    m_showHints = Hints1->isChecked();
}

void TMainForm::Exit1Click()
{
    // close() goes through closeEvent, so Exit waits for running work or cancels it, just as
    // closing the window does.
    close();
}

void TMainForm::applyWindowColor(QColor color)
{
    m_windowColor = color;
    // The same colour is put on the client area and the status panel. StatusPanel is checked
    // because the constructor calls this before createPanels.
    QPalette p = ClientArea->palette();
    p.setColor(QPalette::Window, color);
    ClientArea->setPalette(p);
    if (StatusPanel) {
        QPalette sp = StatusPanel->palette();
        sp.setColor(QPalette::Window, color);
        StatusPanel->setPalette(sp);
    }
}

OperationGate::Actions TMainForm::workGateActions(std::function<void()> finished)
{
    // The three actions are a beep, the caller's finished step and close(). close() passes through
    // closeEvent again, so a close held back by the gate can go ahead.
    return {[] { QApplication::beep(); }, std::move(finished), [this] { close(); }};
}
