#include "platform/richedit.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QSaveFile>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QThread>
#include <QTimerEvent>

#include "platform/codepage.h"
#include "platform/processmessages.h"
#include "platform/rtf.h"

namespace {

const char *const kRtfMime = "text/rtf";
const char *const kRtfMimeAlt = "application/rtf";

// Text for a document: soft line breaks start a paragraph, as everywhere in our editors;
// CR LF, CR and LF are paragraph breaks to QTextCursor already.
QString normalized(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c == QChar::LineSeparator || c == QChar(0x0B))
            c = QChar('\n');
    out.remove(QChar(0));
    return out;
}

QString crlfText(QString raw)
{
    raw.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    return raw;
}

// The class library's way of splitting a text into lines: CR LF, LF or CR ends a line, and a
// break at the very end adds no empty line.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == '\r' || c == '\n') {
            lines.append(text.mid(start, i - start));
            if (c == '\r' && i + 1 < n && text.at(i + 1) == '\n')
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

// A content this long is filled into a document out of view, which the editor then takes
// over: a document in view is laid out as it is filled, and that grows faster than the text.
constexpr qsizetype kLargeText = 64 * 1024;

// A text this short has no paragraph past the limit, and is filled in view.
static_assert(MaxParagraphChars >= kLargeText);

bool hasLongParagraph(const QTextDocument &doc)
{
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        if (block.length() - 1 > MaxParagraphChars)
            return true;
    return false;
}

// Pieces of a long text taken in at a time, between two looks at the event queue.
constexpr qsizetype kPieceChars = 16 * 1024;

// Longest stretch of loading or laying out between two turns of the event loop.
constexpr int kSliceMs = 15;

// Characters laid out at a time within a slice.
constexpr int kLayoutChars = 4000;

// While a long text goes in, the window goes on painting and timers fire; what the user does
// waits until the text is in.
class LoadPump
{
public:
    LoadPump() { m_since.start(); }
    void operator()()
    {
        if (m_since.elapsed() < kSliceMs)
            return;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_since.restart();
    }

private:
    QElapsedTimer m_since;
};

// Inserts a normalized text in pieces that end at line breaks, pumping between them; in the
// given format, or as insertText would.
void insertInPieces(QTextCursor &cursor, const QString &text, LoadPump &pump,
                    const QTextCharFormat *format = nullptr)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = std::min(text.size(), start + kPieceChars);
        while (end < text.size() && text.at(end) != QLatin1Char('\r')
               && text.at(end) != QLatin1Char('\n'))
            ++end;
        if (end < text.size()) {
            if (text.at(end) == QLatin1Char('\r') && end + 1 < text.size()
                && text.at(end + 1) == QLatin1Char('\n'))
                ++end;
            ++end;
        }
        if (format)
            cursor.insertText(text.mid(start, end - start), *format);
        else
            cursor.insertText(text.mid(start, end - start));
        start = end;
        pump();
    }
}

// Characters converted to bytes at a time while a plain save is built.
constexpr qsizetype kSaveSliceChars = 256 * 1024;

// Builds the code-page bytes of a text given in parts, a slice at a time; between parts the
// window goes on painting and running its timers. A slice never ends inside a surrogate pair.
class SlicedEncoder
{
public:
    explicit SlicedEncoder(qsizetype expectedChars) { m_out.reserve(expectedChars); }

    void add(QStringView text)
    {
        while (!text.isEmpty()) {
            qsizetype take = std::min(text.size(), kSaveSliceChars - m_slice.size());
            if (take < text.size() && text.at(take - 1).isHighSurrogate())
                --take;
            m_slice.append(text.first(take));
            text = text.sliced(take);
            if (!text.isEmpty() || m_slice.size() >= kSaveSliceChars)
                flush();
        }
        m_pump.pump();
    }

    QByteArray finish()
    {
        flush();
        return std::move(m_out);
    }

private:
    void flush()
    {
        m_out += CodePage::fromUnicode(m_slice);
        m_slice.clear();
    }

    QByteArray m_out;
    QString m_slice;
    TMessagePump m_pump;
};

bool hasLines(const QTextBlock &block)
{
    return block.isValid() && block.layout() && block.layout()->lineCount() > 0;
}

QChar foldAZ(QChar c)
{
    return (c >= 'A' && c <= 'Z') ? QChar(c.unicode() + 32) : c;
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == '_';
}

} // namespace

ELongParagraph::ELongParagraph()
    : std::runtime_error(QStringLiteral("It has a line longer than %1 characters.")
                             .arg(MaxParagraphChars)
                             .toStdString())
{
}

// ---------------------------------------------------------------------------------------
// TRichEdit::LayoutPacer

// Qt lays a new document out from the top on a timer, in steps that grow to 200,000
// characters: each step holds the window up for as long as it takes. And a change made
// while that layout is on its way leaves the paragraphs after it without lines, unseen.
// The pacer takes over the layout's step timer with steps of bounded time, and completes
// the layout before a change goes in.
class TRichEdit::LayoutPacer : public QObject
{
public:
    explicit LayoutPacer(QObject *parent) : QObject(parent) {}

    void watch(QTextDocument *doc)
    {
        m_doc = doc;
        m_stepTimer = 0;
        doc->documentLayout()->installEventFilter(this);
        connect(doc, &QTextDocument::contentsChange, this, [this, doc] {
            if (doc == m_doc && !doc->pageSize().isNull() && !laidOut())
                doc->documentLayout()->documentSize(); // lays the rest out
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Timer || !m_doc || watched != m_doc->documentLayout())
            return false;
        const int id = static_cast<QTimerEvent *>(event)->timerId();
        if (laidOut()) {
            m_stepTimer = 0;
            return false;
        }
        if (id == m_stepTimer) {
            step();
            return true;
        }
        if (m_stepTimer != 0)
            return false;
        // The layout has two timers; the step timer is the one that moves the layout on.
        const int before = frontier();
        watched->event(event);
        if (frontier() > before)
            m_stepTimer = id;
        return true;
    }

private:
    bool laidOut() const { return hasLines(m_doc->lastBlock()); }

    // Position of the first paragraph not laid out yet: they are laid out from the top.
    int frontier() const
    {
        int lo = 0;
        int hi = m_doc->blockCount();
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (hasLines(m_doc->findBlockByNumber(mid)))
                lo = mid + 1;
            else
                hi = mid;
        }
        const QTextBlock block = m_doc->findBlockByNumber(lo);
        return block.isValid() ? block.position() : m_doc->characterCount();
    }

    void step()
    {
        QElapsedTimer slice;
        slice.start();
        QAbstractTextDocumentLayout *layout = m_doc->documentLayout();
        const int last = m_doc->characterCount() - 1;
        int target = frontier();
        while (!laidOut() && slice.elapsed() < kSliceMs) {
            target = std::min(last, target + kLayoutChars);
            layout->blockBoundingRect(m_doc->findBlock(target));
        }
    }

    QPointer<QTextDocument> m_doc;
    int m_stepTimer = 0;
};

// ---------------------------------------------------------------------------------------
// TRichEdit

TRichEdit::Change::Change(TRichEdit *editor) : m_editor(editor)
{
    if (m_editor->m_quiet++ == 0)
        m_editor->m_changed = false;
}

TRichEdit::Change::~Change()
{
    --m_editor->m_quiet;
}

TRichEdit::TRichEdit(QWidget *parent) : QTextEdit(parent)
{
    setLineWrapMode(QTextEdit::NoWrap);
    setAcceptRichText(true);
    setTabChangesFocus(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_defColor = palette().color(QPalette::Text);
    m_pacer = new LayoutPacer(this);
    watchDocument();
}

void TRichEdit::watchDocument()
{
    m_pacer->watch(document());
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        if (m_quiet > 0) {
            m_changed = true;
            return;
        }
        m_modified = true;
        emit OnChange();
    });
}

void TRichEdit::insertNormalized(QTextCursor &cursor, const QString &text)
{
    cursor.insertText(normalized(text));
}

QTextDocument *TRichEdit::offscreenDocument() const
{
    const QTextDocument *shown = document();
    auto *doc = new QTextDocument; // no parent, so that it can go to another thread
    doc->setDefaultFont(shown->defaultFont());
    doc->setDefaultTextOption(shown->defaultTextOption());
    doc->setDocumentMargin(shown->documentMargin());
    doc->setIndentWidth(shown->indentWidth());
    doc->setUseDesignMetrics(shown->useDesignMetrics());
    // A new content is no step to undo.
    doc->setUndoRedoEnabled(false);
    return doc;
}

void TRichEdit::showDocument(QTextDocument *doc)
{
    QTextDocument *old = document();
    // setDocument deletes the editor's own first document; the later ones are ours to delete.
    const bool ours = old->parent() == this;
    doc->setUndoRedoEnabled(true);
    // The editor lays the new document out in steps, from the top, as it is shown.
    setDocument(doc);
    watchDocument();
    if (ours)
        delete old;
}

QTextDocument *TRichEdit::filledOutOfView(const std::function<void(QTextCursor &)> &fill)
{
    std::unique_ptr<QTextDocument> doc(offscreenDocument());
    QThread *home = thread();
    std::exception_ptr failure;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            QTextCursor cursor(doc.get());
            cursor.setBlockCharFormat(QTextCharFormat());
            cursor.setCharFormat(QTextCharFormat());
            fill(cursor);
        } catch (...) {
            failure = std::current_exception();
        }
        doc->moveToThread(home);
    }));
    doc->moveToThread(worker.get());
    bool done = false;
    connect(worker.get(), &QThread::finished, this, [&done] { done = true; },
            Qt::QueuedConnection);
    worker->start();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents
                                        | QEventLoop::WaitForMoreEvents);
    worker->wait();
    if (failure)
        std::rethrow_exception(failure);
    doc->setParent(this);
    return doc.release();
}

void TRichEdit::replaceContent(const std::function<void(QTextCursor &)> &fill,
                               bool modifiedAfter, bool large)
{
    {
        Change change(this);
        QTextDocument *doc;
        if (large) {
            doc = filledOutOfView(fill);
            showDocument(doc);
        } else {
            doc = document();
            // A new content is no step to undo.
            doc->setUndoRedoEnabled(false);
            doc->clear();
            QTextCursor cursor(doc);
            cursor.setBlockCharFormat(QTextCharFormat());
            cursor.setCharFormat(QTextCharFormat());
            fill(cursor);
            doc->setUndoRedoEnabled(true);
        }
        // A new cursor at the start: moving there from the end would first lay out all
        // that lies between.
        const QTextCursor cursor(doc);
        setTextCursor(cursor);
        setCurrentCharFormat(cursor.charFormat());
    }
    m_modified = modifiedAfter;
    emit OnChange();
}

void TRichEdit::replaceAll(const QByteArray &data)
{
    replaceContent(
        [&](QTextCursor &cursor) {
            if (!m_plainText && Rtf::isRtf(data))
                Rtf::read(data, cursor);
            else
                // The bytes stay as they are, so that a plain save gives them back: a vertical
                // tab or a NUL is a character of its line, which it does not break.
                cursor.insertText(CodePage::toUnicode(data));
            // Text of bytes holds no more characters than bytes. A longer text is filled out
            // of view, so the shown one stays as it was.
            if (!m_takesAnyParagraph && data.size() > MaxParagraphChars
                && hasLongParagraph(*cursor.document()))
                throw ELongParagraph();
        },
        false, data.size() >= kLargeText);
}

QString TRichEdit::Text() const
{
    return crlfText(document()->toRawText());
}

void TRichEdit::SetText(const QString &text)
{
    replaceContent([&](QTextCursor &cursor) { insertNormalized(cursor, text); }, false,
                   text.size() >= kLargeText);
}

int TRichEdit::TextLength() const
{
    const QTextDocument *doc = document();
    return doc->characterCount() - 1 + doc->blockCount() - 1;
}

void TRichEdit::Clear()
{
    replaceContent([](QTextCursor &) {}, false);
}

int TRichEdit::toTextPos(int documentPos) const
{
    const QTextDocument *doc = document();
    const int pos = std::clamp(documentPos, 0, doc->characterCount() - 1);
    return pos + doc->findBlock(pos).blockNumber();
}

int TRichEdit::toDocumentPos(int textPos) const
{
    const QTextDocument *doc = document();
    if (textPos <= 0)
        return 0;
    // Block k starts at text position block.position() + k.
    int lo = 0;
    int hi = doc->blockCount() - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (doc->findBlockByNumber(mid).position() + mid <= textPos)
            lo = mid;
        else
            hi = mid - 1;
    }
    const QTextBlock block = doc->findBlockByNumber(lo);
    const int offset = textPos - (block.position() + lo);
    // A position inside a CR LF, or beyond the end, falls to the end of the line.
    return block.position() + std::min(offset, block.length() - 1);
}

int TRichEdit::SelStart() const
{
    return toTextPos(textCursor().selectionStart());
}

void TRichEdit::SetSelStart(int start)
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(toDocumentPos(start));
    setTextCursor(cursor);
}

int TRichEdit::SelLength() const
{
    const QTextCursor cursor = textCursor();
    return toTextPos(cursor.selectionEnd()) - toTextPos(cursor.selectionStart());
}

void TRichEdit::SetSelLength(int length)
{
    const int start = SelStart();
    SetSel(start, start + std::max(length, 0));
}

void TRichEdit::SetSel(int start, int end)
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(toDocumentPos(start));
    const int last = document()->characterCount() - 1;
    cursor.setPosition(end < 0 ? last : toDocumentPos(end), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

QString TRichEdit::SelText() const
{
    return crlfText(textCursor().selectedText());
}

void TRichEdit::SetSelText(const QString &text)
{
    QTextCursor cursor = textCursor();
    {
        Change change(this);
        if (text.size() < kLargeText) {
            insertNormalized(cursor, text);
            setTextCursor(cursor);
        } else {
            // Into a copy of the content, which then takes the place of the shown one.
            const int anchor = cursor.anchor();
            const int position = cursor.position();
            // The format insertText gives the text.
            QTextCharFormat format = cursor.charFormat();
            format.clearProperty(QTextFormat::ObjectType);
            QTextDocument *doc = document()->clone(this);
            doc->setUndoRedoEnabled(false);
            QTextCursor copy(doc);
            copy.setPosition(anchor);
            copy.setPosition(position, QTextCursor::KeepAnchor);
            copy.removeSelectedText();
            LoadPump pump;
            insertInPieces(copy, normalized(text), pump, &format);
            const int after = copy.position();
            showDocument(doc);
            QTextCursor caret(doc);
            caret.setPosition(after);
            setTextCursor(caret);
            m_changed = true;
        }
    }
    if (m_changed) {
        m_modified = true;
        emit OnChange();
    }
}

void TRichEdit::SelectAll()
{
    selectAll();
}

void TRichEdit::CutToClipboard()
{
    cut();
}

void TRichEdit::CopyToClipboard()
{
    copy();
}

void TRichEdit::PasteFromClipboard()
{
    paste();
}

void TRichEdit::Undo()
{
    undo();
}

QTextCharFormat TRichEdit::selectionFormat() const
{
    const QTextCursor current = textCursor();
    if (!current.hasSelection())
        return currentCharFormat();
    // The format of the first selected character, not of the one before it.
    QTextCursor first(document());
    first.setPosition(current.selectionStart() + 1);
    return first.charFormat();
}

QFont TRichEdit::SelFont() const
{
    return selectionFormat().font().resolve(document()->defaultFont());
}

QColor TRichEdit::SelColor() const
{
    const QBrush foreground = selectionFormat().foreground();
    return foreground.style() != Qt::NoBrush ? foreground.color() : m_defColor;
}

void TRichEdit::SetSelFont(const QFont &font, const QColor &color)
{
    QTextCharFormat format;
    format.setFontFamilies(QStringList{font.family()});
    if (font.pointSizeF() > 0)
        format.setFontPointSize(font.pointSizeF());
    else if (font.pixelSize() > 0)
        format.setFontPointSize(font.pixelSize() * 72.0 / 96.0);
    format.setFontWeight(font.bold() ? QFont::Bold : QFont::Normal);
    format.setFontItalic(font.italic());
    format.setFontUnderline(font.underline());
    format.setFontStrikeOut(font.strikeOut());
    if (color.isValid())
        format.setForeground(color);
    const QTextCursor selection = textCursor();
    if (selection.selectionEnd() - selection.selectionStart() < kLargeText) {
        mergeCurrentCharFormat(format);
        return;
    }
    // Without a page the layout only forgets the paragraphs that change; it lays the
    // document out anew, from the top and in steps, once the page is back. In view, the
    // change would be laid out at once, and that grows faster than the text.
    QTextDocument *doc = document();
    const QSizeF page = doc->pageSize();
    doc->setPageSize(QSizeF());
    mergeCurrentCharFormat(format);
    doc->setPageSize(page);
}

void TRichEdit::SetDefAttributes(const QFont &font, const QColor &color)
{
    Change change(this);
    setFont(font);
    document()->setDefaultFont(font);
    if (color.isValid()) {
        m_defColor = color;
        QPalette p = palette();
        p.setColor(QPalette::Text, color);
        setPalette(p);
    }
}

QColor TRichEdit::Color() const
{
    return palette().color(QPalette::Base);
}

void TRichEdit::SetColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    setPalette(p);
}

int TRichEdit::FindText(const QString &text, int start, int length, FindOptions options) const
{
    if (text.isEmpty())
        return -1;
    const QString all = Text();
    const qsizetype from = std::clamp<qsizetype>(start, 0, all.size());
    const qsizetype to = length < 0 ? all.size() : std::min<qsizetype>(all.size(), from + length);
    const bool matchCase = options.testFlag(MatchCase);
    for (qsizetype i = from; i + text.size() <= to; ++i) {
        qsizetype k = 0;
        while (k < text.size()
               && (matchCase ? all.at(i + k) == text.at(k)
                             : foldAZ(all.at(i + k)) == foldAZ(text.at(k))))
            ++k;
        if (k < text.size())
            continue;
        if (options.testFlag(WholeWord)
            && ((i > 0 && isWordChar(all.at(i - 1)))
                || (i + k < all.size() && isWordChar(all.at(i + k)))))
            continue;
        return int(i);
    }
    return -1;
}

void TRichEdit::keyPressEvent(QKeyEvent *event)
{
    // Shift+Enter would put a line break inside the paragraph: it starts one instead.
    if (event->matches(QKeySequence::InsertLineSeparator)) {
        QKeyEvent plain(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    QTextEdit::keyPressEvent(event);
}

bool TRichEdit::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasText() || source->hasFormat(kRtfMime) || source->hasFormat(kRtfMimeAlt);
}

void TRichEdit::insertFromMimeData(const QMimeData *source)
{
    if (isReadOnly())
        return;
    QTextCursor cursor = textCursor();
    const char *rtf = source->hasFormat(kRtfMime)      ? kRtfMime
                      : source->hasFormat(kRtfMimeAlt) ? kRtfMimeAlt
                                                       : nullptr;
    const QByteArray data = rtf ? source->data(rtf) : QByteArray();
    if (rtf && Rtf::isRtf(data))
        Rtf::read(data, cursor);
    else if (source->hasText())
        insertNormalized(cursor, source->text());
    else
        return;
    setTextCursor(cursor);
    ensureCursorVisible();
}

QMimeData *TRichEdit::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto *data = new QMimeData;
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QChar('\n'));
    data->setText(text);
    QTextDocument part;
    part.setDefaultFont(document()->defaultFont());
    QTextCursor(&part).insertFragment(cursor.selection());
    data->setData(kRtfMime, Rtf::write(part));
    return data;
}

// ---------------------------------------------------------------------------------------
// TRichEditLines

int TRichEditLines::Count() const
{
    const QTextDocument *doc = m_editor->document();
    const int blocks = doc->blockCount();
    return doc->lastBlock().length() <= 1 ? blocks - 1 : blocks;
}

QString TRichEditLines::operator[](int index) const
{
    if (index < 0)
        return QString();
    const QTextBlock block = m_editor->document()->findBlockByNumber(index);
    return block.isValid() ? block.text() : QString();
}

void TRichEditLines::Put(int index, const QString &s)
{
    if (index < 0)
        return;
    QTextDocument *doc = m_editor->document();
    const QTextBlock block = doc->findBlockByNumber(index);
    if (!block.isValid())
        return;
    {
        TRichEdit::Change change(m_editor);
        QTextCursor cursor(doc);
        cursor.setPosition(block.position());
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        m_editor->insertNormalized(cursor, s);
    }
    if (m_editor->m_changed) {
        m_editor->m_modified = true;
        emit m_editor->OnChange();
    }
}

void TRichEditLines::Insert(int index, const QString &s)
{
    if (index < 0)
        return;
    QTextDocument *doc = m_editor->document();
    const QTextBlock block = doc->findBlockByNumber(index);
    QTextCursor cursor(doc);
    QString text;
    if (block.isValid()) {
        cursor.setPosition(block.position());
        text = s + QChar('\n');
    } else {
        // One past the last line: only after a last line that holds text.
        const QTextBlock last = doc->lastBlock();
        if (index != doc->blockCount() || last.length() <= 1)
            return;
        cursor.movePosition(QTextCursor::End);
        text = QChar('\n') + s;
    }
    {
        TRichEdit::Change change(m_editor);
        m_editor->insertNormalized(cursor, text);
    }
    m_editor->m_modified = true;
    emit m_editor->OnChange();
}

void TRichEditLines::Add(const QString &s)
{
    Insert(Count(), s);
}

void TRichEditLines::Delete(int index)
{
    if (index < 0)
        return;
    QTextDocument *doc = m_editor->document();
    const QTextBlock block = doc->findBlockByNumber(index);
    if (!block.isValid())
        return;
    const QTextBlock next = block.next();
    const int end = next.isValid() ? next.position() : block.position() + block.length() - 1;
    {
        TRichEdit::Change change(m_editor);
        QTextCursor cursor(doc);
        cursor.setPosition(block.position());
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    if (m_editor->m_changed) {
        m_editor->m_modified = true;
        emit m_editor->OnChange();
    }
}

void TRichEditLines::Clear()
{
    m_editor->Clear();
}

QString TRichEditLines::Text() const
{
    QString out;
    const int n = Count();
    QTextBlock block = m_editor->document()->begin();
    for (int i = 0; i < n && block.isValid(); ++i, block = block.next()) {
        out += block.text();
        out += QStringLiteral("\r\n");
    }
    return out;
}

void TRichEditLines::SetText(const QString &text)
{
    const QStringList lines = splitLines(text);
    QString content = lines.join(QChar('\n'));
    if (!lines.isEmpty())
        content += QChar('\n');
    // As Clear followed by one Add per line.
    m_editor->replaceContent(
        [&](QTextCursor &cursor) { m_editor->insertNormalized(cursor, content); },
        !lines.isEmpty(), content.size() >= kLargeText);
}

void TRichEditLines::LoadFromBytes(const QByteArray &data)
{
    m_editor->replaceAll(data);
}

QByteArray TRichEditLines::TextBytes() const
{
    return encoded(true);
}

QByteArray TRichEditLines::encoded(bool lines) const
{
    // What the user types while the bytes are built would change the text under them.
    struct ReadOnlyWhile {
        TRichEdit *editor;
        explicit ReadOnlyWhile(TRichEdit *e) : editor(e->isReadOnly() ? nullptr : e)
        {
            if (editor)
                editor->setReadOnly(true);
        }
        ~ReadOnlyWhile()
        {
            if (editor)
                editor->setReadOnly(false);
        }
    } readOnly(m_editor);

    const QTextDocument *doc = m_editor->document();
    SlicedEncoder bytes(qsizetype(doc->characterCount()) + doc->blockCount());
    const QStringView crlf = u"\r\n";
    if (lines) {
        const int n = Count();
        QTextBlock block = doc->begin();
        for (int i = 0; i < n && block.isValid(); ++i, block = block.next()) {
            bytes.add(block.text());
            bytes.add(crlf);
        }
        return bytes.finish();
    }
    // As Text(): every character of the document, paragraph breaks as CR LF, and the break
    // that ends the document left out. Without frames every block ends in a paragraph break;
    // a frame's start and end are characters that end a block too.
    const bool frames = !doc->rootFrame()->childFrames().isEmpty();
    const QTextBlock last = doc->lastBlock();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        bytes.add(block.text());
        if (block == last)
            break;
        const QChar end = frames ? doc->characterAt(block.position() + block.length() - 1)
                                 : QChar(QChar::ParagraphSeparator);
        bytes.add(end == QChar::ParagraphSeparator ? crlf : QStringView(&end, 1));
    }
    return bytes.finish();
}

QByteArray TRichEditLines::SaveToBytes() const
{
    if (m_editor->PlainText())
        return encoded(false);
    return Rtf::write(*m_editor->document());
}

void TRichEditLines::LoadFromFile(const QString &path, qint64 maxBytes)
{
    QFile file;
    QByteArray data;
    OpenRefusal refusal = openRegularFile(file, path, maxBytes);
    if (!refusal)
        refusal = readAtMost(file, maxBytes, data);
    if (refusal)
        throw refusal.tooLarge ? EFOpenError(path, refusal.reason) : EFOpenError(path);
    file.close();
    try {
        LoadFromBytes(data);
    } catch (const ELongParagraph &e) {
        throw EFOpenError(path, QString::fromUtf8(e.what()));
    }
}

void TRichEditLines::SaveToFile(const QString &path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError(path);
    file.write(SaveToBytes());
    if (!file.commit())
        throw EFCreateError(path);
}
