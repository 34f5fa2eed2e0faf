#pragma once

#include <QWidget>

#include "manager/core/wizardpages.h"

class QFrame;
class QLabel;
class QPushButton;
class TMainForm;
class TRichEdit;

// The one small window of both wizards. It stays on top of the main window without
// blocking it; the main window's two flags say which wizard runs, StepLBL its page.
class TNLWizardForm : public QWidget
{
    Q_OBJECT
public:
    explicit TNLWizardForm(TMainForm *mainForm);
    ~TNLWizardForm() override;

    // Opening a wizard (the menu commands' steps).
    void openWizard(WizardPages::Wizard wizard);

    void FormShow();
    void NextBtnClick();
    void BackBtnClick();
    void CancelBtnClick();
    void FormClose();

    // The page number StepLBL shows.
    int step() const;

    QFrame *Panel1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *StepLBL = nullptr;
    QLabel *StepNameLBL = nullptr;
    TRichEdit *RichEdit1 = nullptr;
    QPushButton *BackBtn = nullptr;
    QPushButton *NextBtn = nullptr;
    QPushButton *CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The running wizard, from the main window's flags (newsletter first).
    std::optional<WizardPages::Wizard> running() const;
    bool loadPage(WizardPages::Wizard wizard, int page);
    void applyStep(const WizardPages::Step &s);
    void turnPage(bool forward);
    void pageFileMissing();

    TMainForm *m_mainForm;
};

// The wizard window of the running program (the design's global NLWizardForm).
extern TNLWizardForm *NLWizardForm;
