// The newsletter and mail-list wizards: the menu commands and the hooks that move them on.
#include "manager/mainform.h"

#include <QAction>
#include <QLabel>
#include <QTabWidget>

#include "manager/core/wizardpages.h"
#include "manager/nlwizard.h"
#include "platform/errorbox.h"

void TMainForm::createNLWizardForm()
{
    if (!NLWizardForm)
        new TNLWizardForm(this);
}

void TMainForm::hookWizards()
{
    bindHandler(MailList1, &QAction::triggered, this, &TMainForm::MailList1Click);
    bindHandler(Newsletter1, &QAction::triggered, this, &TMainForm::Newsletter1Click);
    bindHandler(PageControl1, &QTabWidget::currentChanged, this, &TMainForm::PageControl1Change);
}

void TMainForm::Newsletter1Click()
{
    createNLWizardForm();
    NLWizardForm->openWizard(WizardPages::Wizard::Newsletter);
}

void TMainForm::MailList1Click()
{
    createNLWizardForm();
    NLWizardForm->openWizard(WizardPages::Wizard::MailList);
}

void TMainForm::wizardFirstPageHook(bool wizardOn)
{
    if (wizardOn && NLWizardForm && NLWizardForm->StepLBL->text() == QLatin1String("1"))
        NLWizardForm->NextBtnClick();
}

void TMainForm::PageControl1Change()
{
    // Tabs chosen from code change no wizard: those changes are made with signals blocked.
    if (!MailListWizardOn || !NLWizardForm)
        return;
    QWidget *page = PageControl1->currentWidget();
    const std::optional<int> step = WizardPages::tabStep(page ? page->objectName() : QString());
    if (!step)
        return;
    NLWizardForm->StepLBL->setText(QString::number(*step));
    NLWizardForm->NextBtnClick();
}
