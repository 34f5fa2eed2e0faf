// The compiled message and its side panel.
#include "manager/mainform.h"
#include "platform/colorref.h"
#include "platform/controls.h"

#include <QApplication>
#include <QFrame>
#include <QMenu>
#include <QListWidget>
#include <QCheckBox>
#include <QToolButton>

#include "manager/core/digest.h"
#include "manager/core/settings.h"
#include "manager/panelgeometry.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/errorbox.h"
#include "platform/labeleffect.h"
#include "platform/lineedit.h"
#include "platform/richedit.h"

namespace {

// Expands and fills the digest panel with the compiled message, rebuilds that message from the
// current letter and framing, and saves the digest font. CompileDigest picks the selected list, if
// any, and compileDigestFor builds the framing from that list's options or from the user's header,
// signature and footer settings. It then turns the letter into byte lines and sends each compiled
// line into m_compiledLines before showing them in DigestRE. ViewDigestLBLClick switches the panel
// between its collapsed strip and the expanded view, compiling on the way open, and sets
// ActiveEditor so the find commands search the digest.
constexpr int DigestCollapsedHeight = PanelGeometry::DigestStrip.height;

// Stored file paths are code-page bytes; the Digest framing functions take them as QString.
QString filePath(const QByteArray &stored)
{
    return CodePage::toUnicode(stored);
}

// Restores the cursor however the compile ends.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

void TMainForm::createDigestControls()
{
    QFrame *p = DigestPanel;
    DigestRE = new TRichEdit(p);
    DigestRE->setObjectName(QStringLiteral("DigestRE"));
    DigestRE->setReadOnly(true);
    DigestRE->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DigestRE->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DigestRE->setContextMenuPolicy(Qt::CustomContextMenu);
    // Starts with zero height; DigestPanelResize later sets the real height from the panel's
    // height.
    DigestRE->setGeometry(32, 44, 200, 0);
    // Selection stays visible without the focus.
    QPalette pal = DigestRE->palette();
    // Copies the active highlight colours into the inactive group, so the inactive selection looks
    // the same as the focused one.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    DigestRE->setPalette(pal);

    DigestPrintBtn = Controls::speedButton(p, "DigestPrintBtn", QStringLiteral("Print Digest"),
                                           QStringLiteral("Print Digest"), QRect(32, 12, 90, 24));
    // Stays disabled until DigestREChange finds text in the editor.
    DigestPrintBtn->setEnabled(false);
    SpeedButton7 = Controls::speedButton(p, "SpeedButton7", QStringLiteral("Default Font"),
                                         QStringLiteral("Default Font"), QRect(126, 12, 90, 24));

    bindHandler(ViewDigestLBL, &TLabelEffect::clicked, this, &TMainForm::ViewDigestLBLClick);
    bindHandler(Digest1, &QAction::triggered, this, &TMainForm::Digest1Click);
    bindHandler(DigestRE, &TRichEdit::OnChange, this, &TMainForm::DigestREChange);
    bindHandler(SpeedButton7, &QToolButton::clicked, this, &TMainForm::SpeedButton7Click);
    bindEvent(p, QEvent::Resize, this, &TMainForm::DigestPanelResize);
    // The request position is in editor coordinates, so it is mapped to the screen before
    // PopupMenu1 opens there.
    connect(DigestRE, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(DigestRE->mapToGlobal(pos)); });
}

void TMainForm::CompileDigest(bool ForSending)
{
    // A list is used only when the list box exists, has a selected row and CurrentList is set.
    // Otherwise a null pointer is passed, which compileDigestFor treats as general framing.
    const bool listSelected = ListsLB && selectedListRow() >= 0 && CurrentList;
    compileDigestFor(ForSending, listSelected ? CurrentList : ListRecordPtr());
}

void TMainForm::compileDigestFor(bool ForSending, const ListRecordPtr &list)
{
    // Declared first, so the wait cursor is restored even when Digest::compile throws.
    WaitCursor cursor;
    setStatus(QStringLiteral("Status: Compiling digest..."), true);

    DigestRE->Clear();
    DigestRE->SetDefAttributes(DigestFont, DigestFontColor);

    // Checking UseUserOptionsCB makes the user's own header, signature and footer win even when a
    // list is selected.
    const bool listMode = list && !(UseUserOptionsCB && UseUserOptionsCB->isChecked());
    const Digest::Framing framing =
        listMode ? Digest::listFraming(list->Options.text(), filePath(list->HeaderFile.text()),
                                       filePath(list->SigFile.text()),
                                       filePath(list->FooterFile.text()))
                 : Digest::generalFraming(UserIncludeHeader, filePath(UserHeaderFile),
                                          UserIncludeSig, filePath(UserSigFile),
                                          UserIncludeFooter, filePath(UserFooterFile));

    // Each LetterRE line becomes one byte line of the letter passed to Digest::compile.
    m_compiledLetter.clear();
    const TRichEditLines &lines = LetterRE->Lines();
    for (int i = 0; i < lines.Count(); ++i)
        m_compiledLetter << CodePage::fromUnicode(lines[i]);

    // DigestRE shows the bytes; a send takes them from here, never back from the editor.
    // One line at a time, so that an unreadable file leaves what was compiled before it.
    m_compiledLines.clear();
    // Joins the compiled lines with CRLF after each one; for example, lines "a" and "b" give
    // "a\r\nb\r\n".
    const auto show = [this] {
        QString text;
        for (const QByteArray &line : std::as_const(m_compiledLines))
            text += CodePage::toUnicode(line) + QStringLiteral("\r\n");
        return text;
    };
    try {
        Digest::compile(ForSending, CodePage::fromUnicode(SubjectEDT->text()), m_compiledLetter,
                        framing, [this](const QByteArray &line) { m_compiledLines << line; });
    } catch (...) {
        // Shows whatever was compiled before the failure, or a lone line break when nothing was,
        // and then rethrows to the caller.
        DigestRE->Lines().SetText(m_compiledLines.isEmpty() ? QStringLiteral("\r\n") : show());
        throw;
    }
    DigestRE->Lines().SetText(show());
    // Applies DigestFont to the whole new text, then puts the caret at the start, which leaves no
    // selection.
    DigestRE->selectAll();
    DigestRE->SetSelFont(DigestFont, DigestFontColor);
    DigestRE->SetSelStart(0);
}

void TMainForm::ViewDigestLBLClick()
{
    // Opening compiles only when the list box holds at least one list. Replace is switched off
    // because only the letter is ever changed.
    if (DigestPanel->height() <= DigestCollapsedHeight) {
        playCue(QStringLiteral("wivo103.wvo"));
        if (ListsLB && ListsLB->count() > 0)
            CompileDigest(false);
        placeRightPanel(DigestPanel, PanelGeometry::ExpandedTop, PanelGeometry::ExpandedBottomCut,
                        {DigestRE});
        Find1->setEnabled(true);
        Font1->setEnabled(true);
        Replace1->setEnabled(false);
        Replace2->setEnabled(false);
        setFindCommandsForDigest();
        ActiveEditor = QStringLiteral("Digest");
        ViewDigestLBL->setToolTip(QStringLiteral("Hide panel"));
    } else {
        collapseRightPanel(DigestPanel, ViewDigestLBL);
        // Once collapsed, the panel goes below its siblings so the other panels draw over it.
        DigestPanel->lower();
        DigestPanel->repaint();
        Find1->setEnabled(false);
        Replace1->setEnabled(false);
        Font1->setEnabled(false);
        Replace2->setEnabled(true);
    }
}

void TMainForm::Digest1Click()
{
    // When the panel is collapsed, this acts like clicking the label. When it is already open, it
    // only makes the digest the active editor and brings the panel to the front.
    if (DigestPanel->height() <= DigestCollapsedHeight) {
        ViewDigestLBLClick();
    } else {
        ActiveEditor = QStringLiteral("Digest");
        DigestPanel->raise();
    }
}

void TMainForm::DigestPanelResize()
{
    // The editor sits 44 pixels down, so its bottom edge stays 10 pixels above the panel's. A
    // 300-pixel panel gives a 246-pixel editor, and qMax keeps the height at 0 or more.
    DigestRE->resize(DigestRE->width(), qMax(0, DigestPanel->height() - 54));
}

void TMainForm::DigestREChange()
{
    // Printing is offered only while the digest holds text.
    DigestPrintBtn->setEnabled(DigestRE->TextLength() > 0);
}

void TMainForm::SpeedButton7Click()
{
    const std::optional<Dialogs::FontChoice> choice = chooseEditorFont();
    if (!choice)
        return;
    // The caret is saved because selectAll moves it; it is put back after the font change.
    const int caret = DigestRE->SelStart();
    DigestRE->selectAll();
    DigestRE->SetSelFont(choice->font, choice->color);
    DigestRE->SetSelStart(caret);

    Settings::DigestFontSettings font;
    font.name = CodePage::fromUnicode(choice->font.family());
    // pointSize() is -1 for a font sized in pixels, so 8 points is stored in that case.
    font.size = choice->font.pointSize() > 0 ? choice->font.pointSize() : 8;
    font.bold = choice->font.bold();
    font.italic = choice->font.italic();
    font.underline = choice->font.underline();
    font.strikeOut = choice->font.strikeOut();
    font.color = ColorRef::fromColor(choice->color);
    // The chosen font is written to the settings file so it is kept for later runs.
    Settings::writeDigestFont(settingsPath(), font);
}

