// The Find/Replace panel, the active editor and the search over the three editors.
#include "manager/mainform.h"

#include <utility>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextCursor>

#include "manager/core/findreplace.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/errorbox.h"
#include "platform/labeleffect.h"
#include "platform/lineedit.h"
#include "platform/richedit.h"
#include "platform/userfocus.h"

namespace {

// Builds the Find/Replace panel and runs one search or replacement at a time over the editor named
// by ActiveEditor. FindFilter watches the whole application: focus entering or leaving LetterRE,
// MessageRE or DigestRE sets ActiveEditor and enables the Find and Replace commands, Enter in
// FEdit starts a search, and a click inside the panel raises it. FindReplaceText first replaces
// the selection if it still holds the find text and the editor is the letter, then searches on
// from the caret and selects the hit or records a not-found message. ReplaceAllBtnClick repeats
// that step inside one edit block until ReplacingAll is cleared, and uses m_findShadow so it does
// not reread the letter each time.
constexpr int FindPanelWidth = 296;
constexpr int FindPanelHeight = 182;
constexpr int FindPanelBottomGap = 215;

// The editors' focus changes as the user makes them, the Enter key in the find field and
// mouse releases over the panel.
class FindFilter : public QObject
{
public:
    // The filter is a child of the form, and UserFocus is its child, so both are deleted with the
    // form.
    explicit FindFilter(TMainForm *form) : QObject(form), m_form(form)
    {
        auto *focus = new UserFocus(this);
        connect(focus, &UserFocus::entered, this, [this](QWidget *w) { focusMoved(w, true); });
        connect(focus, &UserFocus::left, this, [this](QWidget *w) { focusMoved(w, false); });
    }

    // Always returns false, so every event still reaches its target; the filter only watches.
    // Being installed on qApp, it sees events for every widget.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyRelease:
            if (watched == m_form->FEdit) {
                // The key code is copied out here because the event object does not outlive this
                // call.
                const int key = static_cast<QKeyEvent *>(event)->key();
                runGuarded([this, key] { m_form->FEditKeyUp(key); }, m_form);
            }
            break;
        case QEvent::MouseButtonRelease:
            if (watched->isWidgetType()) {
                auto *w = static_cast<QWidget *>(watched);
                // isAncestorOf also covers clicks on the fields, check boxes and buttons inside
                // the panel, not only on the frame itself.
                if (w == m_form->FindPanel || m_form->FindPanel->isAncestorOf(w))
                    m_form->FindPanelMouseUp();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    void focusMoved(QWidget *w, bool in)
    {
        // Focus moving to or from any widget other than the three editors is ignored.
        if (w == m_form->LetterRE)
            run(in ? &TMainForm::LetterREEnter : &TMainForm::LetterREExit);
        else if (w == m_form->MessageRE)
            run(in ? &TMainForm::MessageREEnter : &TMainForm::MessageREExit);
        else if (w == m_form->DigestRE)
            run(in ? &TMainForm::DigestREEnter : &TMainForm::DigestREExit);
    }

    void run(void (TMainForm::*handler)())
    {
        // The lambda holds the form, not this: GCC 12's vptr check miscompiles a member
        // pointer call made through a captured this (a null this, or a crash).
        runGuarded([form = m_form, handler] { (form->*handler)(); }, m_form);
    }

    TMainForm *m_form;
};

} // namespace

void TMainForm::createFindControls()
{
    QFrame *p = FindPanel;
    p->setVisible(false);

    // These helpers take references to the member pointers, so one call both creates a control and
    // stores it in its member.
    const auto label = [p](QLabel *&l, const char *name, const QString &text, int y) {
        l = Controls::label(p, text, QRect(8, y, 180, 16));
        l->setObjectName(QLatin1String(name));
    };
    const auto edit = [p](TSingleLineEdit *&e, const char *name, const QString &hint, int y) {
        e = Controls::edit(p, name, Controls::NoLimit, QRect(8, y, 256, 21));
        e->setToolTip(hint);
    };
    label(Label25, "Label25", QStringLiteral("Text to find:"), 6);
    edit(FEdit, "FEdit", QStringLiteral("Text to find"), 22);
    label(Label26, "Label26", QStringLiteral("Replace with:"), 46);
    edit(REdit, "REdit", QStringLiteral("Replace text with this"), 62);

    // "Whole words only" takes ten pixels of the Direction group's room.
    const auto group = [p](QGroupBox *&g, const char *name, const QString &title, int x,
                           int width) {
        g = new QGroupBox(title, p);
        g->setObjectName(QLatin1String(name));
        g->setGeometry(x, 88, width, 56);
    };
    const auto check = [](QCheckBox *&c, QGroupBox *g, const char *name, const QString &text,
                          int y, int width) {
        c = Controls::check(g, name, text, QRect(8, y, width, 17));
    };
    // Both groups end at x 264 (8+136 and 148+116), the same right edge as the edit fields
    // (8+256).
    group(GroupBox4, "GroupBox4", QStringLiteral("Options"), 8, 136);
    check(mcase, GroupBox4, "mcase", QStringLiteral("Case sensitive"), 16, 126);
    check(wword, GroupBox4, "wword", QStringLiteral("Whole words only"), 34, 126);
    group(GroupBox5, "GroupBox5", QStringLiteral("Direction"), 148, 116);
    check(StartTop, GroupBox5, "StartTop", QStringLiteral("Forward"), 16, 102);
    check(SearchUp, GroupBox5, "SearchUp", QStringLiteral("Backward"), 34, 102);

    const auto button = [p](QPushButton *&b, const char *name, const QString &text,
                            const QString &hint, int x) {
        // The buttons sit at x 8, 96 and 184 with a width of 80, leaving an 8-pixel gap between
        // each.
        b = Controls::button(p, name, text, hint, QRect(x, 150, 80, 25));
    };
    button(OkBtn, "OkBtn", QStringLiteral("&Ok"), QStringLiteral("Find/Replace text"), 8);
    button(ReplaceAllBtn, "ReplaceAllBtn", QStringLiteral("Replace &All"),
           QStringLiteral("Replace all"), 96);
    button(CloseBtn, "CloseBtn", QStringLiteral("&Close"), QStringLiteral("Close panel"), 184);

    bindHandler(OkBtn, &QPushButton::clicked, this, &TMainForm::OkBtnClick);
    // Replace All changes the letter: it waits while the letter file is written.
    bindHandler(ReplaceAllBtn, &QPushButton::clicked, this, &TMainForm::ReplaceAllBtnClick,
                &m_letterGate);
    bindHandler(CloseBtn, &QPushButton::clicked, this, &TMainForm::CloseBtnClick);
    bindHandler(Find1, &QAction::triggered, this, &TMainForm::Find1Click);
    bindHandler(Replace1, &QAction::triggered, this, &TMainForm::Replace1Click);
    bindHandler(Find2, &QAction::triggered, this, &TMainForm::Find2Click);
    bindHandler(Replace2, &QAction::triggered, this, &TMainForm::Replace2Click);

    m_findFilter = new FindFilter(this);
    // Installed on the whole application, so the filter sees focus and key events from every
    // widget.
    qApp->installEventFilter(m_findFilter);
}

// --- The active editor ----------------------------------------------------------------

TRichEdit *TMainForm::activeEditor() const
{
    // Any other ActiveEditor value gives a null result, and FindReplaceText then stops without
    // searching.
    if (ActiveEditor == QLatin1String("Letter"))
        return LetterRE;
    if (ActiveEditor == QLatin1String("Message"))
        return MessageRE;
    if (ActiveEditor == QLatin1String("Digest"))
        return DigestRE;
    return nullptr;
}

// Only the letter passes replaceAllowed as true, so Replace and Replace All are enabled only while
// the letter has focus.
void TMainForm::enterEditor(const char *name, bool replaceAllowed)
{
    ActiveEditor = QLatin1String(name);
    ReplaceAllBtn->setEnabled(replaceAllowed);
    Find1->setEnabled(true);
    Replace1->setEnabled(replaceAllowed);
}

void TMainForm::LetterREEnter()
{
    enterEditor("Letter", true);
}

void TMainForm::MessageREEnter()
{
    enterEditor("Message", false);
}

void TMainForm::DigestREEnter()
{
    enterEditor("Digest", false);
}

void TMainForm::LetterREExit()
{
    Find1->setEnabled(false);
    Replace1->setEnabled(false);
}

// The message and digest editors share the letter's exit handling, which disables Find1 and
// Replace1.
void TMainForm::MessageREExit()
{
    LetterREExit();
}

void TMainForm::DigestREExit()
{
    LetterREExit();
}

void TMainForm::setFindCommandsForLetter()
{
    ReplaceAllBtn->setEnabled(true);
}

void TMainForm::setFindCommandsForDigest()
{
    ReplaceAllBtn->setEnabled(false);
}

void TMainForm::setFindCommandsForMessage()
{
    ReplaceAllBtn->setEnabled(false);
}

// --- The panel ---------------------------------------------------------------------------

void TMainForm::placeFindPanel()
{
    FindPanel->setGeometry(0, clientHeight() - FindPanelBottomGap, FindPanelWidth,
                           FindPanelHeight);
}

void TMainForm::Find1Click()
{
    FindPanel->raise();
    placeFindPanel();
    FindPanel->setVisible(true);
    FEdit->setFocus();
}

void TMainForm::Replace1Click()
{
    // Replace1, Find2 and Replace2 all lead to Find1's handler, so each of them opens the same
    // panel.
    Find1->trigger();
}

void TMainForm::Find2Click()
{
    Find1->trigger();
}

void TMainForm::Replace2Click()
{
    Replace1->trigger();
}

void TMainForm::CloseBtnClick()
{
    FEdit->clear();
    REdit->clear();
    FindPanel->setVisible(false);
}

void TMainForm::FindPanelMouseUp()
{
    FindPanel->raise();
}

void TMainForm::FEditKeyUp(int key)
{
    // Both the main Return key and the keypad Enter key start a search.
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        OkBtnClick();
}

void TMainForm::OkBtnClick()
{
    // An empty replacement makes FindReplaceText skip the replace step, so this button only finds.
    if (!FEdit->text().isEmpty())
        FindReplaceText(QString());
}

void TMainForm::ReplaceAllBtnClick()
{
    if (FEdit->text().isEmpty())
        return;
    const QString replacement = REdit->text();
    TRichEdit *editor = activeEditor();
    // FindReplaceText clears ReplacingAll when nothing more is found or there is no active editor,
    // and that ends the loop below.
    ReplacingAll = true;
    // The shadow is reset so that the first step loads the letter's current text.
    m_findShadow.reset();
    m_notFound.clear();
    {
        // One edit block: the editor lays its text out once, not after every replacement,
        // and the whole run is one step of Undo. The message waits until the block is closed.
        QTextCursor block(editor ? editor->document() : LetterRE->document());
        block.beginEditBlock();
        m_deferNotFound = true;
        // The guard closes the block and ends the deferral even if FindReplaceText throws.
        const auto close = qScopeGuard([&] {
            m_deferNotFound = false;
            block.endEditBlock();
        });
        while (ReplacingAll)
            FindReplaceText(replacement);
    }
    m_findShadow.reset();
    if (editor)
        editor->ensureCursorVisible();
    // The not-found text recorded during the loop is shown once, after the edit block has closed.
    if (!m_notFound.isEmpty())
        showNotFound(editor);
}

// --- The search ----------------------------------------------------------------------------

void TMainForm::FindReplaceText(const QString &replacement)
{
    TRichEdit *editor = activeEditor();
    if (!editor) {
        ReplacingAll = false;
        return;
    }
    const bool matchCase = mcase->isChecked();
    const FindReplace::Options options{wword->isChecked(), SearchUp->isChecked()};
    // Forward acts once: it moves the caret to the start and unticks itself, so later searches go
    // on from the last hit.
    if (StartTop->isChecked()) {
        editor->SetSelStart(0);
        StartTop->setChecked(false);
    }
    // Without Case sensitive, the find text is folded here, and the search is told to fold the
    // editor text with the !matchCase flag.
    const QString find = matchCase ? FEdit->text() : FindReplace::foldAZ(FEdit->text());

    // Only the letter is ever changed, whatever the active editor.
    int caret = -1;
    // The selection is replaced only when it still holds the find text, that is, when the last hit
    // is still selected. For example, with find "cat" and replace "dog", the first click selects
    // "cat" and the next click replaces it and searches on.
    if (!replacement.isEmpty() && editor == LetterRE
        && FindReplace::sameTextAZ(editor->SelText(), find)) {
        const int start = editor->SelStart();
        const int oldLength = editor->SelLength();
        editor->SetSelText(replacement);
        // Passing the start, the old length and the new length keeps the shadow copy in step with
        // the editor without a reload.
        m_findShadow.replaced(start, oldLength, replacement.size());
        // Backward, the search goes on before what was put in, so a replacement that holds
        // the find text is never found again.
        caret = options.backward ? start : editor->SelStart();
    }
    if (caret < 0) {
        caret = editor->SelStart();
        // Searching forward with the last hit still selected, the caret steps past it. With "cat"
        // selected at 10, the search starts at 13, so the same hit is not found again.
        if (!options.backward && FindReplace::sameTextAZ(editor->SelText(), find)) {
            caret += find.size();
            editor->SetSelStart(caret);
        }
    }

    // One Replace All reads the letter once; every other search reads the editor afresh.
    std::optional<FindReplace::Hit> hit;
    if (ReplacingAll && editor == LetterRE) {
        // The shadow is reloaded when it cannot search from this caret in this direction, or when
        // its length differs from the editor's.
        if (!m_findShadow.canSearch(caret, options.backward)
            || m_findShadow.currentLength() != editor->TextLength())
            m_findShadow.load(editor->Text());
        hit = m_findShadow.search(caret, find, options, !matchCase);
    } else {
        hit = FindReplace::search(editor->Text(), caret, find, options, !matchCase);
    }

    if (hit) {
        editor->setFocus();
        editor->SetSel(int(hit->start), int(hit->start + hit->length));
        editor->ensureCursorVisible();
        return;
    }
    // Ends a running Replace All, and the not-found message is kept in m_notFound.
    ReplacingAll = false;
    m_notFound = QLatin1Char('"') + find + QStringLiteral("\" cannot be found.");
    // During Replace All, the message waits until ReplaceAllBtnClick shows it after the loop.
    if (!m_deferNotFound)
        showNotFound(editor);
    else
        editor->setFocus();
}

void TMainForm::showNotFound(TRichEdit *editor)
{
    // std::exchange empties m_notFound, so a later call does not show the same message again.
    const QString text = std::exchange(m_notFound, QString());
    Dialogs::messageBox(this, text, QString(), Dialogs::Icon::Information, Dialogs::Buttons::Ok);
    if (editor)
        editor->setFocus();
}
