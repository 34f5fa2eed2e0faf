/*
 * Keeps the two wizards' step titles in fixed arrays and answers, from a wizard and a 1-based page
 * number, the page count, the titles, the page's file name and what Next and Back lead to. Every
 * function is a plain lookup; the caller keeps the current page and applies each Step it gets
 * back.
 */
#include "manager/core/wizardpages.h"

#include <array>

namespace WizardPages {

namespace {

constexpr std::array<const char *, 6> NewsletterTitles{
    "Creating a new document", "Adding Content", "Viewing the Digest",
    "Sending to a Mail List",  "Sending to Others", "Congrats!",
};

constexpr std::array<const char *, 8> MailListTitles{
    "Creating a new mail list", "Setting list info",    "Setting SMTP server",
    "Setting POP server",       "Setting misc info",    "Setting Misc Options",
    "Setting Auto Maint.",      "Congrats!",
};

} // namespace

int pageCount(Wizard wizard)
{
    // Any value other than Newsletter is treated as the mail-list wizard.
    return wizard == Wizard::Newsletter ? int(NewsletterTitles.size()) : int(MailListTitles.size());
}

QString headerTitle(Wizard wizard)
{
    return wizard == Wizard::Newsletter ? QStringLiteral("Quillpost Newsletter Wizard")
                                        : QStringLiteral("Quillpost Mail List Wizard");
}

QString openingTitle(Wizard wizard)
{
    return stepTitle(wizard, 1);
}

QString stepTitle(Wizard wizard, int page)
{
    // Pages count from 1, so page 0 or a page past the count gives an empty string.
    if (page < 1 || page > pageCount(wizard))
        return QString();
    return QString::fromLatin1(wizard == Wizard::Newsletter ? NewsletterTitles[std::size_t(page - 1)]
                                                            : MailListTitles[std::size_t(page - 1)]);
}

QString pageFile(Wizard wizard, int page)
{
    // The page number is padded to four digits, so page 3 of the mail-list wizard gives
    // "MLW0003.dat".
    return QStringLiteral("%1%2.dat")
        .arg(wizard == Wizard::Newsletter ? QLatin1String("NLW") : QLatin1String("MLW"))
        .arg(page, 4, 10, QLatin1Char('0'));
}

std::optional<Step> next(Wizard wizard, int page)
{
    const int last = pageCount(wizard);
    // There is no Next from the last page. In the newsletter wizard, page 6 gives nothing, while
    // page 5 gives page 6 with lastPage set and Back disabled.
    if (page < 1 || page >= last)
        return std::nullopt;
    Step s;
    s.page = page + 1;
    s.title = stepTitle(wizard, s.page);
    // Only leaving page 1 switches Back on; other middle steps leave it as it is.
    if (page == 1)
        s.backEnabled = true;
    if (s.page == last) {
        s.backEnabled = false;
        s.lastPage = true;
    }
    return s;
}

std::optional<Step> back(Wizard wizard, int page)
{
    // Back is refused from page 1 and also from the last page, whose Back button Next has already
    // disabled.
    if (page < 2 || page >= pageCount(wizard))
        return std::nullopt;
    Step s;
    s.page = page - 1;
    if (s.page == 1) {
        s.backEnabled = false;
        // Back to page 1 shows the header title rather than page 1's step title.
        s.title = headerTitle(wizard);
    } else {
        s.title = stepTitle(wizard, s.page);
    }
    return s;
}

std::optional<int> tabStep(const QString &tabName)
{
    if (tabName == QLatin1String("SMTPTS"))
        return 2;
    if (tabName == QLatin1String("POPTS"))
        return 3;
    if (tabName == QLatin1String("MiscTS"))
        return 4;
    if (tabName == QLatin1String("AMTS"))
        return 6;
    return std::nullopt;
}

} // namespace WizardPages
