#pragma once

#include <functional>
#include <stdexcept>

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>
#include <QTextCharFormat>
#include <QTextEdit>

#include "platform/filebytes.h"

// Loading refuses a text with a paragraph longer than this, unless the editor takes any
// paragraph: a paragraph is laid out and painted whole, and laid out again on every change
// to it, and past this length each of these holds the window up.
inline constexpr qsizetype MaxParagraphChars = 64 * 1024;

// A text with a paragraph longer than MaxParagraphChars; the editor keeps what it held.
class ELongParagraph : public std::runtime_error
{
public:
    ELongParagraph();
};

class QKeyEvent;
class QMimeData;
class QTextCursor;
class TRichEdit;

// The class library's line list of a rich edit. A line is a paragraph. Count leaves out an
// empty last line, so an empty editor has no lines and "a" CR LF has one. Lines changed
// through here keep the editor's selection where it was.
class TRichEditLines
{
public:
    int Count() const;
    // The line without its break; an index out of range gives an empty text.
    QString operator[](int index) const;
    void Put(int index, const QString &s);
    // Appends a line and its break: after Add the text ends with a line break.
    void Add(const QString &s);
    void Insert(int index, const QString &s);
    // Deletes the line with its break; the last line keeps the break before it.
    void Delete(int index);
    void Clear();

    // Each line followed by CR LF.
    QString Text() const;
    // Text() as Windows-1252 bytes, built a slice at a time: the window goes on painting and
    // running its timers, and the editor takes no input meanwhile. The caller keeps its own
    // commands from changing the text until it returns.
    QByteArray TextBytes() const;
    // Clear, then one Add per line; CR LF, LF and CR each end a line.
    void SetText(const QString &text);

    // Plain-text mode: Windows-1252 text, CR LF, LF and CR each ending a line; every other
    // byte stays a character of its line, control bytes too. Rich-text
    // mode: RTF when the bytes are RTF, plain text otherwise; saving writes RTF. A plain save
    // is built as TextBytes is.
    // Loading replaces the content and clears Modified; it raises ELongParagraph (and
    // LoadFromFile EFOpenError) for a paragraph past MaxParagraphChars, unless the editor
    // takes any paragraph.
    void LoadFromBytes(const QByteArray &data);
    QByteArray SaveToBytes() const;
    // Raise EFOpenError / EFCreateError; a save is written whole or not at all. Only a
    // regular file is read, and only up to maxBytes.
    void LoadFromFile(const QString &path, qint64 maxBytes = NoSizeLimit);
    void SaveToFile(const QString &path) const;

private:
    friend class TRichEdit;
    explicit TRichEditLines(TRichEdit *editor) : m_editor(editor) {}
    // The text's bytes in slices: lines as Text(), otherwise as TRichEdit::Text().
    QByteArray encoded(bool lines) const;
    TRichEdit *m_editor;
};

// The rich-text editor of both programs, as the Windows rich edit behaved: no soft wrap and
// no line break inside a paragraph, so lines are paragraphs; positions and texts count a
// line break as CR LF (two characters). Text is only ever taken as plain text or RTF.
//
// Modified: replacing the whole content (SetText, Clear, loading) clears it; every other
// change, by the user or through SelText and Lines, sets it. OnChange fires once for every
// change of the content, also when code sets the text.
class TRichEdit : public QTextEdit
{
    Q_OBJECT
public:
    enum FindOption { NoFindOptions = 0, MatchCase = 1, WholeWord = 2 };
    Q_DECLARE_FLAGS(FindOptions, FindOption)

    explicit TRichEdit(QWidget *parent = nullptr);

    TRichEditLines &Lines() { return m_lines; }
    const TRichEditLines &Lines() const { return m_lines; }

    // The whole text, CR LF between paragraphs.
    QString Text() const;
    void SetText(const QString &text);
    int TextLength() const;
    void Clear();

    int SelStart() const;
    void SetSelStart(int start); // caret at start, nothing selected
    int SelLength() const;
    void SetSelLength(int length);
    QString SelText() const;
    void SetSelText(const QString &text); // replaces the selection; the caret follows it
    // Anchor at start, caret at end; end < 0 means the end of the text.
    void SetSel(int start, int end);
    void SelectAll();

    bool Modified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }

    // Loading takes paragraphs of any length: an editor whose typing and pasting make them
    // loads what it saved. Off by default.
    bool TakesAnyParagraph() const { return m_takesAnyParagraph; }
    void SetTakesAnyParagraph(bool any) { m_takesAnyParagraph = any; }

    // The text mode of loading and saving through Lines.
    bool PlainText() const { return m_plainText; }
    void SetPlainText(bool plain) { m_plainText = plain; }
    void SetPlainText(const QString &) = delete;
    void SetPlainText(const char *) = delete;

    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();
    void Undo();

    // The font and colour at the selection's start; setting applies family, size, style and
    // colour to the selection, or to what is typed next when nothing is selected.
    QFont SelFont() const;
    QColor SelColor() const;
    void SetSelFont(const QFont &font, const QColor &color);
    // The format of text that has none of its own (new text after Clear, plain loads).
    void SetDefAttributes(const QFont &font, const QColor &color);

    // The background.
    QColor Color() const;
    void SetColor(const QColor &color);

    // Position of text in [start, start + length) (CR LF positions), or -1.
    int FindText(const QString &text, int start, int length,
                 FindOptions options = NoFindOptions) const;

    // Positions between the editor's text (CR LF) and its document.
    int toTextPos(int documentPos) const;
    int toDocumentPos(int textPos) const;

signals:
    void OnChange();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    // Text goes in as plain text or RTF, never as HTML: these stay out of reach.
    using QTextEdit::setHtml;
    using QTextEdit::setText;
    using QTextEdit::insertHtml;
    using QTextEdit::setPlainText;
    using QTextEdit::insertPlainText;
    using QTextEdit::setMarkdown;
    using QTextEdit::append;

    friend class TRichEditLines;

    // Changes made by code inside it raise no OnChange of their own; the caller fires one.
    class Change
    {
    public:
        explicit Change(TRichEdit *editor);
        ~Change();

    private:
        TRichEdit *m_editor;
    };

    class LayoutPacer;

    void insertNormalized(QTextCursor &cursor, const QString &text);
    void watchDocument();
    // A document of the editor's settings, out of view, for a whole new content.
    QTextDocument *offscreenDocument() const;
    // A new document filled through fill on a thread of its own while the window goes on
    // painting and running its timers; what the user does waits until it is filled.
    QTextDocument *filledOutOfView(const std::function<void(QTextCursor &)> &fill);
    // Shows doc in place of the current document, which goes.
    void showDocument(QTextDocument *doc);
    QTextCharFormat selectionFormat() const;
    // Replaces the whole content through fill; OnChange once, Modified as given.
    // A large content is filled out of view and shown once it is whole.
    void replaceContent(const std::function<void(QTextCursor &)> &fill, bool modifiedAfter,
                        bool large = false);
    void replaceAll(const QByteArray &data);

    TRichEditLines m_lines{this};
    bool m_modified = false;
    bool m_plainText = false;
    bool m_takesAnyParagraph = false;
    int m_quiet = 0;          // depth of Change blocks
    bool m_changed = false;   // the content changed inside the Change block
    QColor m_defColor;
    LayoutPacer *m_pacer = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TRichEdit::FindOptions)
