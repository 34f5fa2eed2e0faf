// Printing the letter, the compiled message and the mail being read.
#include "manager/mainform.h"

#include <QFrame>
#include <QPrinter>
#include <QTableWidget>
#include <QToolButton>

#include "manager/core/printlayout.h"
#include "platform/dialogs.h"
#include "platform/errorbox.h"
#include "platform/lineedit.h"
#include "platform/richedit.h"
#include "platform/richprint.h"

// Prints the letter, the digest or the mail being read, each only after the print dialog is
// accepted. Each button raises its panel, asks Dialogs::print, then calls PrintRichEdit.
// PrintRichEdit builds a first-page title block, a heading between two underscore rules, and hands
// the editor's document to RichPrint inside a content rectangle in printer dots. One lazily
// created printer object serves all three buttons.
void TMainForm::hookPrintButtons()
{
    bindHandler(PrintBtn, &QToolButton::clicked, this, &TMainForm::PrintBtnClick);
    bindHandler(PrintMailBtn, &QToolButton::clicked, this, &TMainForm::PrintMailBtnClick);
    bindHandler(DigestPrintBtn, &QToolButton::clicked, this, &TMainForm::DigestPrintBtnClick);
}

QPrinter *TMainForm::printer()
{
    // Created on first use and kept, so later prints reuse the same printer object.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return m_printer.get();
}

void TMainForm::PrintRichEdit(const QString &Title, TRichEdit *Editor)
{
    QPrinter &device = *printer();
    const int dpiX = device.logicalDpiX();
    const int dpiY = device.logicalDpiY();
    // The letter and the digest both print under the subject field's text; any other editor, such
    // as the mail viewer, uses Title.
    const QString heading =
        (Editor == LetterRE || Editor == DigestRE) ? SubjectEDT->text() : Title;

    const PrintLayout::TitleBlock title = PrintLayout::titleBlock(dpiX);
    QFont rule(QStringLiteral("Times New Roman"));
    rule.setPointSize(PrintLayout::RulePoints);
    QFont big = rule;
    big.setPointSize(PrintLayout::HeadingPoints);
    const QString underscores(PrintLayout::RuleLength, u'_');

    const PrintLayout::Rect dots = PrintLayout::twipsToDots(
        PrintLayout::contentTwips(device.width(), device.height(), dpiX, dpiY), dpiX, dpiY);

    RichPrint::Job job;
    job.documentName = Title;
    job.firstPage = {{rule, title.topRule, underscores},
                     {big, title.heading, heading},
                     {rule, title.bottomRule, underscores}};
    // QRect from two points includes both corners, so subtracting 1 keeps the width at right minus
    // left: left 100 and right 500 give width 400.
    job.content = QRect(QPoint(dots.left, dots.top), QPoint(dots.right - 1, dots.bottom - 1));
    job.document = Editor->document();
    RichPrint::print(device, job);
}

void TMainForm::PrintBtnClick()
{
    NewsLetterPanel->raise();
    if (Dialogs::print(this, printer()))
        PrintRichEdit(SubjectEDT->text(), LetterRE);
}

void TMainForm::DigestPrintBtnClick()
{
    DigestPanel->raise();
    if (Dialogs::print(this, printer()))
        PrintRichEdit(QStringLiteral("Quillpost - New Mail"), DigestRE);
}

void TMainForm::PrintMailBtnClick()
{
    NewMailPanel->raise();
    // MessageRE is neither LetterRE nor DigestRE, so this cell's text becomes the printed heading
    // as well as the document name.
    if (Dialogs::print(this, printer()))
        PrintRichEdit(mailCell(1, selectedMailRow()), MessageRE);
}
