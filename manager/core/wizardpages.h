#pragma once

#include <optional>

#include <QString>

// The two wizards' pages, step titles and button steps. No widgets: the wizard window
// applies what these say.
namespace WizardPages {

enum class Wizard { Newsletter, MailList };

int pageCount(Wizard wizard);          // 6 and 8
QString headerTitle(Wizard wizard);    // "Quillpost Newsletter Wizard"
QString openingTitle(Wizard wizard);   // the step title of page 1 when the wizard opens
QString stepTitle(Wizard wizard, int page); // page 1 gives the opening title
QString pageFile(Wizard wizard, int page);  // "NLW0001.dat"

// One step of Next or Back from a page: the new page and its title, and what it does to the
// buttons. Steps that leave a button alone say nothing about it.
struct Step {
    int page = 1;
    QString title;
    std::optional<bool> backEnabled;
    bool lastPage = false; // Next and Back disabled, Cancel reads "Finish"
};
std::optional<Step> next(Wizard wizard, int page);
std::optional<Step> back(Wizard wizard, int page);

// The mail-list wizard's tab hook: the number StepLBL takes for a tab of the list-properties
// panel ("SMTPTS" -> 2), so that Next shows that tab's page; nothing for the others.
std::optional<int> tabStep(const QString &tabName);

} // namespace WizardPages
