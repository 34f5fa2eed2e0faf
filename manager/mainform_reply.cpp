// Reply and Forward: the mail being read becomes a new letter.
#include "manager/mainform.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>

#include "manager/core/replyforward.h"
#include "manager/panelgeometry.h"
#include "platform/dialogs.h"
#include "platform/errorbox.h"
#include "platform/lineedit.h"
#include "platform/richedit.h"

namespace {

QStringList viewerLines(const TRichEdit *viewer)
{
    QStringList lines;
    const int n = viewer->Lines().Count();
    lines.reserve(n);
    for (int i = 0; i < n; ++i)
        lines << viewer->Lines()[i];
    return lines;
}

} // namespace

bool TMainForm::letterMayBeReplaced()
{
    // A letter emptied again, with no subject typed, holds nothing to ask about.
    const bool letterTyped = LetterRE->Modified() && LetterRE->TextLength() > 0;
    if (NewsletterSaved || !(letterTyped || subjectTyped()))
        return true;
    return letterSavedOrDropped(Dialogs::Buttons::YesNoCancel);
}

void TMainForm::openNewsletterForMail()
{
    placeRightPanel(NewsLetterPanel, NewsLetterPanel->y(), PanelGeometry::ExpandedBottomCut,
                    letterControls());
}

bool TMainForm::startLetterFromMail(QStringList &lines)
{
    if (!letterMayBeReplaced())
        return false;
    NewMailPanel->raise();
    LetterRE->Clear();
    // The new letter has no file: a later Save asks for its name.
    NewsletterFile.clear();
    lines = viewerLines(MessageRE);
    return true;
}

void TMainForm::hookReplyButtons()
{
    // Both replace the letter: they wait while its file is written.
    bindHandler(ReplyBtn, &QToolButton::clicked, this, &TMainForm::ReplyBtnClick, &m_letterGate);
    bindHandler(ForwardBtn, &QToolButton::clicked, this, &TMainForm::ForwardBtnClick,
                &m_letterGate);
}

void TMainForm::ReplyBtnClick()
{
    QStringList lines;
    if (!startLetterFromMail(lines))
        return;
    const ReplyForward::ReplyHeaders headers = ReplyForward::scanReply(lines);
    SubjectEDT->setText(QStringLiteral("Re: ") + ReplyForward::withoutLeadingBlanks(headers.subject));
    const QString address = ReplyForward::cutAddress(ReplyForward::addressSource(headers));

    QPlainTextEdit *memo = sendToMemo();
    memo->appendPlainText(address);
    if (!memo->toPlainText().isEmpty())
        SendToBtn->setEnabled(true);
    {
        const QSignalBlocker block(PageControl3);
        PageControl3->setCurrentWidget(AddressTS);
    }
    InsertDate1->setEnabled(true);
    InsertTime1->setEnabled(true);

    const QString selection = MessageRE->SelText();
    if (!selection.isEmpty()) {
        const QString date = ReplyForward::firstValue(lines, QStringLiteral("Date:"));
        LetterRE->SetText(ReplyForward::quote(date, selection));
    }
    openNewsletterForMail();
}

void TMainForm::ForwardBtnClick()
{
    QStringList lines;
    if (!startLetterFromMail(lines))
        return;
    SubjectEDT->setText(QStringLiteral("Fwd: ")
                        + ReplyForward::firstValue(lines, QStringLiteral("Subject:")));
    // One Add per line: every line ends with its break, an empty last one too.
    LetterRE->Lines().SetText(ReplyForward::forwardLines(lines).join(QStringLiteral("\r\n"))
                              + QStringLiteral("\r\n"));
    openNewsletterForMail();
    LetterRE->setFocus();
    LetterRE->SetSelStart(0);
}
