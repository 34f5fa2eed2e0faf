// The newsletter panel: subject, letter, toolbar, the letter commands and the letter file,
// the Edit menu on the focused control, date and time, font and background colour.
#include "manager/mainform.h"
#include "platform/controls.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTextEdit>
#include <QToolButton>

#include "manager/core/digest.h"
#include "manager/core/letterfile.h"
#include "manager/panelgeometry.h"
#include "platform/codepage.h"
#include "platform/datetimetext.h"
#include "platform/dialogs.h"
#include "platform/editcommands.h"
#include "platform/errorbox.h"
#include "platform/labeleffect.h"
#include "platform/lineedit.h"
#include "platform/richedit.h"
#include "platform/userfocus.h"

namespace {

constexpr int NewsletterCollapsedHeight = PanelGeometry::NewsLetterStrip.height;
// Open, New and Import Text expand the panel a little shorter than its caption does.
constexpr int CommandBottomCut = 55;

// The controls that Clear empties, in the order it tests them.
const char *const ClearableControls[] = {
    "MessageRE",     "LetterRE",        "SubjectEDT",     "ListNameEDT",    "ToEDT",
    "ReplyAddressEDT", "Memo1",         "SMTPEDT",        "POPEDT",         "UsernameEDT",
    "HeaderEDT",     "FooterEDT",       "SignatureEDT",   "ToKeyEDT",       "SubKeyEDT",
    "EmailEDT",      "NameEDT",         "Address1EDT",    "Address2EDt",    "PhoneEDT",
    "ServersCB",     "FromSendToEDT",   "SendToMemo",     "UserOpNameEDT",  "UserEmailEDT",
    "UserSMTPEDT",   "UserPOPEDT",      "UserUsernameEDT", "UserPassEDT",   "UserHeaderEDT",
    "UserFooterEDT", "UserSigEDT",
};

// The buttons that do not fit the toolbar's width go into the menu of its last button, so
// every command stays reachable at the smallest window.
constexpr Controls::ButtonRow::Geometry ToolbarRow{QPoint(2, 2), 44, QSize(44, 24), 20};

// Editors claim Ctrl+Del for themselves; the Edit menu's Clear gets it first. The filter
// also follows the newsletter panel's resizes and clicks.
class NewsletterFilter : public QObject
{
public:
    explicit NewsletterFilter(TMainForm *form) : QObject(form), m_form(form)
    {
        // Undo is off while the lists box or the address list has the focus.
        auto *focus = new UserFocus(this);
        connect(focus, &UserFocus::entered, this, [this](QWidget *w) { undoFollows(w, false); });
        connect(focus, &UserFocus::left, this, [this](QWidget *w) { undoFollows(w, true); });
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier
                && isInForm(watched)) {
                if (m_form->Clear1->isEnabled())
                    m_form->Clear1->trigger();
                return true;
            }
            break;
        }
        case QEvent::Resize:
            if (watched == m_form->NewsLetterPanel)
                runGuarded([this] { m_form->NewsLetterPanelResize(); }, m_form);
            break;
        case QEvent::MouseButtonRelease:
            if (watched->isWidgetType() && watched != m_form->CloseNLBtn
                && watched != m_form->NewsletterLBL
                && isOnNewsletterPanel(static_cast<QWidget *>(watched)))
                m_form->NewsLetterPanelMouseUp();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void undoFollows(QWidget *w, bool enabled)
    {
        if (w == m_form->ListsLB || w == m_form->MailList)
            m_form->Undo1->setEnabled(enabled);
    }
    bool isInForm(QObject *o) const
    {
        return o->isWidgetType() && static_cast<QWidget *>(o)->window() == m_form;
    }
    bool isOnNewsletterPanel(QWidget *w) const
    {
        return w == m_form->NewsLetterPanel || m_form->NewsLetterPanel->isAncestorOf(w);
    }

    TMainForm *m_form;
};

QToolButton *toolButton(QWidget *parent, const char *name, const QString &text,
                        const QString &hint, int x, bool enabled)
{
    QToolButton *b = Controls::speedButton(parent, name, text, hint, QRect(x, 2, 44, 24), true);
    b->setEnabled(enabled);
    return b;
}

} // namespace

void TMainForm::createNewsletterControls()
{
    QFrame *p = NewsLetterPanel;
    const QFont times(QStringLiteral("Times New Roman"), 10);

    Label23 = new QLabel(QStringLiteral("Subject"), p);
    Label23->setObjectName(QStringLiteral("Label23"));
    Label23->setGeometry(32, 4, 200, 16);
    SubjectEDT = new TSingleLineEdit(p);
    SubjectEDT->setObjectName(QStringLiteral("SubjectEDT"));
    SubjectEDT->setFont(times);
    SubjectEDT->setGeometry(32, 20, 200, 22);
    Panel1 = new QFrame(p);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setGeometry(32, 46, 200, 28);
    Label24 = new QLabel(QStringLiteral("Newsletter"), p);
    Label24->setObjectName(QStringLiteral("Label24"));
    Label24->setGeometry(32, 76, 200, 16);
    LetterRE = new TRichEdit(p);
    LetterRE->setObjectName(QStringLiteral("LetterRE"));
    // Typing and pasting put in paragraphs of any length; Open takes back what Save wrote.
    LetterRE->SetTakesAnyParagraph(true);
    LetterRE->setFont(times);
    LetterRE->SetColor(Qt::white);
    LetterRE->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LetterRE->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LetterRE->setTabChangesFocus(false);
    LetterRE->setContextMenuPolicy(Qt::CustomContextMenu);
    LetterRE->setGeometry(32, 94, 200, 0);
    for (QWidget *w : {static_cast<QWidget *>(Label23), static_cast<QWidget *>(SubjectEDT),
                       static_cast<QWidget *>(Panel1), static_cast<QWidget *>(Label24),
                       static_cast<QWidget *>(LetterRE)})
        w->setVisible(true);

    TimeBtn = toolButton(Panel1, "TimeBtn", QStringLiteral("Time"), QStringLiteral("Insert time"), 2, true);
    DateBtn = toolButton(Panel1, "DateBtn", QStringLiteral("Date"), QStringLiteral("Insert date"), 46, true);
    PrintBtn = toolButton(Panel1, "PrintBtn", QStringLiteral("Print"), QStringLiteral("Print"), 90, false);
    SaveNLBtn = toolButton(Panel1, "SaveNLBtn", QStringLiteral("Save"), QStringLiteral("Save file"), 134, false);
    OpenBtn = toolButton(Panel1, "OpenBtn", QStringLiteral("Open"), QStringLiteral("Open file"), 178, true);
    NewFileBtn = toolButton(Panel1, "NewFileBtn", QStringLiteral("New"), QStringLiteral("New newsletter"), 222, true);
    CheckSpellingBtn = toolButton(Panel1, "CheckSpellingBtn", QStringLiteral("Spell"),
                                  QStringLiteral("Check spelling"), 266, false);
    SendMailToBtn = toolButton(Panel1, "SendMailToBtn", QStringLiteral("Send"),
                               QStringLiteral("Send newsletter"), 310, false);
    CloseNLBtn = toolButton(Panel1, "CloseNLBtn", QStringLiteral("Close"), QStringLiteral("Close file"), 354, false);
    new Controls::ButtonRow(Panel1, "ToolbarMoreBtn",
                            {TimeBtn, DateBtn, PrintBtn, SaveNLBtn, OpenBtn, NewFileBtn,
                             CheckSpellingBtn, SendMailToBtn, CloseNLBtn},
                            ToolbarRow);

    // A toolbar button runs its menu item, which does nothing while disabled.
    const auto runs = [this](QToolButton *button, QAction *item) {
        connect(button, &QToolButton::clicked, this, [item] { item->trigger(); });
    };
    runs(TimeBtn, InsertTime1);
    runs(DateBtn, InsertDate1);
    runs(SaveNLBtn, SaveFile1);
    runs(OpenBtn, OpenFile1);
    runs(NewFileBtn, NewNewsletter1);
    runs(CloseNLBtn, CloseFile1);

    bindHandler(NewsletterLBL, &TLabelEffect::clicked, this, &TMainForm::NewsletterLBLClick);
    bindHandler(LetterRE, &TRichEdit::OnChange, this, &TMainForm::LetterREChange);
    bindHandler(SubjectEDT, &QLineEdit::textChanged, this, &TMainForm::SubjectEDTChange);
    connect(LetterRE, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(LetterRE->mapToGlobal(pos)); });

    // The commands that change, replace or close the letter wait while its file is written.
    bindHandler(NewNewsletter1, &QAction::triggered, this, &TMainForm::NewNewsletter1Click,
                &m_letterGate);
    bindHandler(OpenFile1, &QAction::triggered, this, &TMainForm::OpenFile1Click, &m_letterGate);
    bindHandler(SaveFile1, &QAction::triggered, this, &TMainForm::SaveFile1Click, &m_letterGate);
    bindHandler(SaveFileAs1, &QAction::triggered, this, &TMainForm::SaveFileAs1Click,
                &m_letterGate);
    bindHandler(CloseFile1, &QAction::triggered, this, &TMainForm::CloseFile1Click,
                &m_letterGate);
    bindHandler(ImportText1, &QAction::triggered, this, &TMainForm::ImportText1Click,
                &m_letterGate);
    bindHandler(InsertDate1, &QAction::triggered, this, &TMainForm::InsertDate1Click,
                &m_letterGate);
    bindHandler(InsertTime1, &QAction::triggered, this, &TMainForm::InsertTime1Click,
                &m_letterGate);
    bindHandler(Newsletter2, &QAction::triggered, this, &TMainForm::Newsletter2Click);
    bindHandler(Font1, &QAction::triggered, this, &TMainForm::Font1Click);
    bindHandler(Font2, &QAction::triggered, this, &TMainForm::Font2Click);
    bindHandler(BackgroundColor1, &QAction::triggered, this, &TMainForm::BackgroundColor1Click);
    // The Edit commands swallow every error themselves.
    connect(Undo1, &QAction::triggered, this, [this] { Undo1Click(); });
    connect(Cut1, &QAction::triggered, this, [this] { Cut1Click(); });
    connect(Copy1, &QAction::triggered, this, [this] { Copy1Click(); });
    connect(Paste1, &QAction::triggered, this, [this] { Paste1Click(); });
    connect(Clear1, &QAction::triggered, this, [this] { Clear1Click(); });
    connect(SelectAll1, &QAction::triggered, this, [this] { SelectAll1Click(); });

    m_newsletterFilter = new NewsletterFilter(this);
    qApp->installEventFilter(m_newsletterFilter);
}

// --- Panel -----------------------------------------------------------------------

QList<QWidget *> TMainForm::letterControls() const
{
    return {LetterRE, SubjectEDT, Panel1, Label23, Label24};
}

void TMainForm::NewsletterLBLClick()
{
    if (NewsLetterPanel->height() <= NewsletterCollapsedHeight) {
        expandRightPanel(NewsLetterPanel, NewsletterLBL, letterControls());
        for (QAction *a : {InsertDate1, InsertTime1, Find1, Replace1, Font1})
            a->setEnabled(true);
        ActiveEditor = QStringLiteral("Letter");
        setFindCommandsForLetter();
    } else {
        collapseRightPanel(NewsLetterPanel, NewsletterLBL);
        for (QAction *a : {InsertDate1, InsertTime1, Find1, Replace1, Font1, CheckSpelling1})
            a->setEnabled(false);
        NewsLetterPanel->lower();
        NewsLetterPanel->repaint();
    }
}

// Open, New and Import Text bring the panel out without the caption's extras.
static void expandForCommand(TMainForm *f)
{
    if (f->NewsLetterPanel->width() >= 100)
        return;
    f->placeRightPanel(f->NewsLetterPanel, f->NewsLetterPanel->y(), CommandBottomCut,
                       f->letterControls());
    f->InsertDate1->setEnabled(true);
    f->InsertTime1->setEnabled(true);
}

void TMainForm::NewsLetterPanelResize()
{
    LetterRE->resize(LetterRE->width(), qMax(0, NewsLetterPanel->height() - 110));
}

void TMainForm::NewsLetterPanelMouseUp()
{
    NewsLetterPanel->raise();
}

void TMainForm::Newsletter2Click()
{
    if (NewsLetterPanel->height() == NewsletterCollapsedHeight) {
        NewsletterLBLClick();
    } else {
        ActiveEditor = QStringLiteral("Letter");
        NewsLetterPanel->raise();
    }
}

// --- Letter commands ---------------------------------------------------------------

// Runs a letter command as its menu item's click does, but lets a failure reach the
// caller: a Save that failed inside Close, New, Open, Reply or Forward ends that command
// there.
static void runItem(TMainForm *f, QAction *item, void (TMainForm::*handler)())
{
    if (item->isEnabled())
        (f->*handler)();
}

static void emptyLetter(TMainForm *f)
{
    f->NewsletterSaved = false;
    f->SubjectEDT->clear();
    f->SubjectEDT->setModified(false);
    f->LetterRE->Clear();
}

bool TMainForm::subjectTyped() const
{
    return SubjectEDT->isModified() && !SubjectEDT->text().isEmpty();
}

bool TMainForm::letterHoldsNothing() const
{
    // A subject alone is a letter to keep.
    return LetterRE->TextLength() == 0 && SubjectEDT->text().isEmpty();
}

// After a save or an open: nothing the user typed is left unsaved.
static void markSaved(TMainForm *f)
{
    f->NewsletterSaved = true;
    f->LetterRE->SetModified(false);
    f->SubjectEDT->setModified(false);
}

void TMainForm::OpenFile1Click()
{
    // A letter with a file, or a changed letter without one, is offered for saving first.
    const bool changedWithoutFile =
        NewsletterFile.isEmpty() && !NewsletterSaved && (LetterRE->Modified() || subjectTyped());
    if ((!NewsletterFile.isEmpty() || changedWithoutFile)
        && !letterSavedOrDropped(Dialogs::Buttons::YesNo))
        return;

    OpenDialog1.filterIndex = 3;
    OpenDialog1.fileName.clear();
    OpenDialog1.title = QStringLiteral("Open File");
    const QString path = Dialogs::openFile(this, OpenDialog1);
    if (path.isEmpty())
        return; // the letter stays as it was

    const LetterFile::Parsed letter = LetterFile::read(path);
    emptyLetter(this);
    CloseNLBtn->setEnabled(false);
    NewsletterFile.clear();

    // A plain-named letter is plain text whatever its content looks like; the editor is
    // left in rich-text mode all the same.
    LetterRE->SetPlainText(!letter.rich);
    LetterRE->Lines().LoadFromBytes(letter.content);
    LetterRE->SetPlainText(false);
    SubjectEDT->setText(CodePage::toUnicode(letter.subject));

    NewsletterFile = path;
    markSaved(this);
    InsertDate1->setEnabled(true);
    InsertTime1->setEnabled(true);
    CloseNLBtn->setEnabled(true);
    SaveNLBtn->setEnabled(false);
    expandForCommand(this);
}

void TMainForm::ImportText1Click()
{
    expandForCommand(this);
    OpenDialog1.filterIndex = 1;
    OpenDialog1.fileName.clear();
    OpenDialog1.title = QStringLiteral("Open Text File");
    const QString path = Dialogs::openFile(this, OpenDialog1);
    if (path.isEmpty())
        return;
    QString text;
    for (const QByteArray &line : Digest::readTextLines(path))
        text += CodePage::toUnicode(line) + QLatin1Char('\n');
    LetterRE->SetSelText(text);
}

void TMainForm::NewNewsletter1Click()
{
    if (CloseFile1->isEnabled() && !closeLetter())
        return;
    LetterRE->SetDefAttributes(QFont(QStringLiteral("Times New Roman"), 9), Qt::black);
    playCue(QStringLiteral("wivo102.wvo"));
    expandForCommand(this);
    wizardFirstPageHook(NewsletterWizardOn);
}

void TMainForm::writeLetterFile(const QString &path)
{
    // A plain letter is built a slice at a time while the window goes on. Meanwhile the
    // letter's commands wait and neither editor takes input, so the file holds the letter
    // whole, as it stood when the save began.
    const OperationGate::Scope writing(m_letterGate);
    const bool subjectReadOnly = SubjectEDT->isReadOnly();
    SubjectEDT->setReadOnly(true);
    const auto editable = qScopeGuard([&] { SubjectEDT->setReadOnly(subjectReadOnly); });
    const QByteArray subject = CodePage::fromUnicode(SubjectEDT->text());
    LetterRE->SetPlainText(LetterFile::isPlainTextName(path));
    const QByteArray content = LetterRE->Lines().SaveToBytes();
    LetterFile::write(path, content, subject);
}

void TMainForm::SaveFile1Click()
{
    if (letterHoldsNothing())
        return;
    SaveDialog1.filterIndex = 2;
    SaveDialog1.fileName = QStringLiteral("untitled");
    if (NewsletterFile.isEmpty()) {
        const QString path = Dialogs::saveFile(this, SaveDialog1);
        if (path.isEmpty())
            return;
        writeLetterFile(path);
        NewsletterFile = path;
    } else {
        writeLetterFile(NewsletterFile);
    }
    markSaved(this);
}

void TMainForm::SaveFileAs1Click()
{
    SaveDialog1.filterIndex = 2;
    SaveDialog1.fileName = QStringLiteral("untitled");
    const QString path = Dialogs::saveFile(this, SaveDialog1);
    if (path.isEmpty())
        return;
    writeLetterFile(path);
    NewsletterFile = path;
    markSaved(this);
}

bool TMainForm::letterSavedOrDropped(Dialogs::Buttons buttons)
{
    const Dialogs::Result answer = Dialogs::messageBox(
        this, QStringLiteral("Would you like to save this file before closing?"), QString(),
        Dialogs::Icon::Question, buttons);
    if (answer == Dialogs::Result::No)
        return true;
    if (answer != Dialogs::Result::Yes)
        return false;
    runItem(this, SaveFile1, &TMainForm::SaveFile1Click);
    // Save keeps nothing of a letter that holds nothing; a letter that holds something and
    // is still unsaved had its Save cancelled.
    return NewsletterSaved || letterHoldsNothing();
}

bool TMainForm::closeLetter()
{
    const bool asks = !NewsletterSaved && (LetterRE->Modified() || subjectTyped());
    if (asks && !letterSavedOrDropped(Dialogs::Buttons::YesNo))
        return false;
    const bool toggles = asks || !NewsletterFile.isEmpty();
    emptyLetter(this);
    if (toggles)
        NewsletterLBLClick();
    CloseNLBtn->setEnabled(false);
    NewsletterFile.clear();
    return true;
}

void TMainForm::CloseFile1Click()
{
    closeLetter();
}

// --- Change handlers ------------------------------------------------------------------

void TMainForm::LetterREChange()
{
    NewsletterSaved = false;
    const bool empty = LetterRE->TextLength() == 0;
    PrintBtn->setEnabled(!empty);
    SaveNLBtn->setEnabled(!empty);
    CheckSpellingBtn->setEnabled(!empty && SpellingAvailable);
    CheckSpelling1->setEnabled(!empty && SpellingAvailable);
    SendMailToBtn->setEnabled(!empty);
    CloseNLBtn->setEnabled(!empty);
}

void TMainForm::SubjectEDTChange()
{
    NewsletterSaved = false;
}

// --- Date and time ----------------------------------------------------------------------

static void insertAtFocus(TMainForm *f, const QString &text)
{
    QWidget *focus = QApplication::focusWidget();
    if (focus == f->SubjectEDT) {
        f->SubjectEDT->setText(f->SubjectEDT->text() + text);
        f->SubjectEDT->setModified(true); // the user's change, as typing is
    } else if (focus == f->LetterRE)
        f->LetterRE->SetSelText(text);
}

void TMainForm::InsertDate1Click()
{
    insertAtFocus(this, DateTimeText::nowShortDate());
}

void TMainForm::InsertTime1Click()
{
    insertAtFocus(this, DateTimeText::nowLongTime());
}

// --- Edit menu on the focused control ------------------------------------------------------

void TMainForm::Undo1Click()
{
    EditCommands::onFocused(this, EditCommands::Command::Undo);
}

void TMainForm::Cut1Click()
{
    EditCommands::onFocused(this, EditCommands::Command::Cut);
}

void TMainForm::Copy1Click()
{
    EditCommands::onFocused(this, EditCommands::Command::Copy);
}

void TMainForm::Paste1Click()
{
    EditCommands::onFocused(this, EditCommands::Command::Paste);
}

void TMainForm::SelectAll1Click()
{
    EditCommands::onFocused(this, EditCommands::Command::SelectAll);
}

void TMainForm::Clear1Click()
{
    try {
        QWidget *focus = QApplication::focusWidget();
        if (!focus || focus->window() != this)
            return;
        // A combo box's edit field stands for the combo box.
        if (auto *combo = qobject_cast<QComboBox *>(focus->parentWidget()))
            if (combo->lineEdit() == focus)
                focus = combo;
        for (const char *name : ClearableControls) {
            if (focus->objectName() != QLatin1String(name))
                continue;
            // A read-only control (the mail viewer, the letter while it is saved) is left as
            // Cut and Paste leave it.
            if (EditCommands::isReadOnly(focus))
                return;
            if (auto *re = qobject_cast<TRichEdit *>(focus))
                re->Clear();
            else if (auto *combo = qobject_cast<QComboBox *>(focus)) {
                combo->clear();
                combo->clearEditText();
            } else if (auto *pe = qobject_cast<QPlainTextEdit *>(focus))
                pe->clear();
            else if (auto *te = qobject_cast<QTextEdit *>(focus))
                te->clear();
            else if (auto *le = qobject_cast<QLineEdit *>(focus))
                le->clear();
            return;
        }
    } catch (...) {
    }
}

// --- Font and colour ---------------------------------------------------------------------

std::optional<Dialogs::FontChoice> TMainForm::chooseEditorFont()
{
    std::optional<Dialogs::FontChoice> choice =
        Dialogs::chooseFont(this, FontDialog1Font, FontDialog1Color);
    if (choice) {
        FontDialog1Font = choice->font;
        FontDialog1Color = choice->color;
    }
    return choice;
}

void TMainForm::Font1Click()
{
    TRichEdit *target = ActiveEditor == QLatin1String("Digest") ? DigestRE : LetterRE;
    if (target == LetterRE && !m_letterGate.admit())
        return;
    const std::optional<Dialogs::FontChoice> choice = chooseEditorFont();
    if (!choice)
        return;
    target->SetSelFont(choice->font, choice->color);
}

void TMainForm::Font2Click()
{
    Font1->trigger();
}

void TMainForm::BackgroundColor1Click()
{
    const std::optional<QColor> color =
        Dialogs::chooseColor(this, ColorDialog1Color.isValid() ? ColorDialog1Color : m_windowColor);
    if (!color)
        return;
    ColorDialog1Color = *color;
    applyWindowColor(*color);
}
