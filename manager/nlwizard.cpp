/*
 * One fixed-size, always-on-top window serves both the newsletter and the mail-list wizard: a
 * heading, a large step number, the step's title, a read-only rich-text page loaded from a file in
 * the program folder, and Back, Next and Cancel. openWizard loads page 1 and only then raises the
 * main form's wizard flag and disables both menu commands. Next and Back ask WizardPages for the
 * step after the number StepLBL shows; closing lowers both flags and enables the commands again.
 * The constructor registers the window in NLWizardForm and the destructor clears it.
 */
#include "manager/nlwizard.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include "manager/mainform.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/errorbox.h"
#include "platform/filebytes.h"
#include "platform/paths.h"
#include "platform/richedit.h"

// Set by the constructor; createNLWizardForm makes a window only while this is null.
TNLWizardForm *NLWizardForm = nullptr;

TNLWizardForm::TNLWizardForm(TMainForm *mainForm)
    : QWidget(mainForm, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                            | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                            | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
    , m_mainForm(mainForm)
{
    NLWizardForm = this;
    setObjectName(QStringLiteral("NLWizardForm"));
    setWindowTitle(QStringLiteral("Newsletter Wizard"));
    setFixedSize(339, 241);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setFocusPolicy(Qt::StrongFocus);
    Panel1->setGeometry(0, 0, 339, 36);
    QPalette white = Panel1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(white);
    Panel1->setAutoFillBackground(true);
    Label1 = Controls::label(Panel1, QString(), QRect(10, 8, 320, 20));
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont heading(QStringLiteral("Times New Roman"));
    heading.setPixelSize(16);
    heading.setBold(true);
    Label1->setFont(heading);

    // StepLBL's text is the wizard's position: step() parses it, so text that is not a number
    // reads as 0.
    StepLBL = Controls::label(this, QStringLiteral("1"), QRect(10, 42, 80, 32));
    StepLBL->setObjectName(QStringLiteral("StepLBL"));
    QFont number(QStringLiteral("Times New Roman"));
    number.setPixelSize(28);
    number.setBold(true);
    StepLBL->setFont(number);
    StepNameLBL = Controls::label(this, QString(), QRect(10, 78, 84, 120), true,
                                  Qt::AlignLeft | Qt::AlignTop);
    StepNameLBL->setObjectName(QStringLiteral("StepNameLBL"));

    RichEdit1 = new TRichEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setReadOnly(true);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    RichEdit1->setLineWrapMode(QTextEdit::WidgetWidth);
    RichEdit1->viewport()->setCursor(Qt::ArrowCursor);
    RichEdit1->setGeometry(100, 42, 233, 160);

    const auto button = [this](QPushButton *&b, const char *name, const QString &caption, int x,
                               void (TNLWizardForm::*handler)()) {
        b = Controls::button(this, name, caption, QString(), QRect(x, 209, 74, 25));
        bindHandler(b, &QPushButton::clicked, this, handler);
    };
    button(BackBtn, "BackBtn", QStringLiteral("&Back"), 101, &TNLWizardForm::BackBtnClick);
    button(NextBtn, "NextBtn", QStringLiteral("&Next"), 180, &TNLWizardForm::NextBtnClick);
    button(CancelBtn, "CancelBtn", QStringLiteral("&Cancel"), 259, &TNLWizardForm::CancelBtnClick);
}

TNLWizardForm::~TNLWizardForm()
{
    if (NLWizardForm == this)
        NLWizardForm = nullptr;
}

int TNLWizardForm::step() const
{
    return StepLBL->text().toInt();
}

// The newsletter flag is tested first, so with both flags set the newsletter wizard is reported.
std::optional<WizardPages::Wizard> TNLWizardForm::running() const
{
    if (m_mainForm->NewsletterWizardOn)
        return WizardPages::Wizard::Newsletter;
    if (m_mainForm->MailListWizardOn)
        return WizardPages::Wizard::MailList;
    return std::nullopt;
}

void TNLWizardForm::pageFileMissing()
{
    Dialogs::errorBox(this, QStringLiteral("Wizard File not found. Please reinstall Quillpost."));
}

// A page that is not a regular file, or whose open fails with EFOpenError, shows the reinstall
// message and returns false; other exceptions pass to the caller.
bool TNLWizardForm::loadPage(WizardPages::Wizard wizard, int page)
{
    const QString path = ProgramFolder::file(WizardPages::pageFile(wizard, page));
    if (isRegularFile(path)) {
        try {
            RichEdit1->SetPlainText(false);
            RichEdit1->Lines().LoadFromFile(path, MaxTextFileBytes);
            return true;
        } catch (const EFOpenError &) {
            // An unreadable page is as good as a missing one.
        }
    }
    pageFileMissing();
    return false;
}

// The window goes 5 pixels in from the main frame's left and 290 above its bottom: a frame at top
// 100 and 600 high puts it at y 410. If page 1 cannot load, no flag is set, the menu commands stay
// enabled and the window is not shown.
void TNLWizardForm::openWizard(WizardPages::Wizard wizard)
{
    const QRect main = m_mainForm->frameGeometry();
    move(main.left() + 5, main.top() + main.height() - 290);
    Label1->setText(WizardPages::headerTitle(wizard));
    StepLBL->setText(QStringLiteral("1"));
    StepNameLBL->setText(WizardPages::openingTitle(wizard));
    if (!loadPage(wizard, 1))
        return;
    (wizard == WizardPages::Wizard::Newsletter ? m_mainForm->NewsletterWizardOn
                                               : m_mainForm->MailListWizardOn) = true;
    m_mainForm->Newsletter1->setEnabled(false);
    m_mainForm->MailList1->setEnabled(false);
    show();
    raise();
}

void TNLWizardForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the program's own show; restoring from the task bar must keep the page's buttons.
    if (!event->spontaneous())
        runGuarded([this] { FormShow(); }, this);
}

void TNLWizardForm::FormShow()
{
    Panel1->setFocus();
    NextBtn->setEnabled(true);
    BackBtn->setEnabled(false);
}

// An unset backEnabled leaves Back as it was; the last page turns Cancel into Finish and disables
// Next until FormClose restores both.
void TNLWizardForm::applyStep(const WizardPages::Step &s)
{
    StepLBL->setText(QString::number(s.page));
    StepNameLBL->setText(s.title);
    if (s.backEnabled)
        BackBtn->setEnabled(*s.backEnabled);
    if (s.lastPage) {
        CancelBtn->setText(QStringLiteral("Finish"));
        NextBtn->setEnabled(false);
    }
}

// No running wizard, or no step from WizardPages in that direction, leaves everything unchanged; a
// page that fails to load closes the window, which runs FormClose and ends the wizard.
void TNLWizardForm::turnPage(bool forward)
{
    const std::optional<WizardPages::Wizard> wizard = running();
    if (!wizard)
        return;
    const std::optional<WizardPages::Step> s =
        forward ? WizardPages::next(*wizard, step()) : WizardPages::back(*wizard, step());
    if (!s)
        return;
    applyStep(*s);
    // The step number and title have changed already when the page is missing.
    if (!loadPage(*wizard, s->page))
        close();
}

void TNLWizardForm::NextBtnClick()
{
    turnPage(true);
}

void TNLWizardForm::BackBtnClick()
{
    turnPage(false);
}

void TNLWizardForm::CancelBtnClick()
{
    close();
}

void TNLWizardForm::closeEvent(QCloseEvent *event)
{
    runGuarded([this] { FormClose(); }, this);
    event->accept(); // hidden, not freed
}

// Back is not reset here; FormShow disables it on the next show the program makes.
void TNLWizardForm::FormClose()
{
    m_mainForm->Newsletter1->setEnabled(true);
    m_mainForm->MailList1->setEnabled(true);
    m_mainForm->NewsletterWizardOn = false;
    m_mainForm->MailListWizardOn = false;
    CancelBtn->setText(QStringLiteral("&Cancel"));
    NextBtn->setEnabled(true);
}
