#include "richedit.h"

#include <algorithm>
#include <functional>

#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QSaveFile>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include "codepage.h"
#include "rtf.h"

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

QChar foldAZ(QChar c)
{
    return (c >= 'A' && c <= 'Z') ? QChar(c.unicode() + 32) : c;
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == '_';
}

} // namespace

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

void TRichEdit::replaceContent(const std::function<void(QTextCursor &)> &fill,
                               bool modifiedAfter)
{
    {
        Change change(this);
        QTextDocument *doc = document();
        // A new content is no step to undo.
        doc->setUndoRedoEnabled(false);
        doc->clear();
        QTextCursor cursor(doc);
        cursor.setBlockCharFormat(QTextCharFormat());
        cursor.setCharFormat(QTextCharFormat());
        fill(cursor);
        doc->setUndoRedoEnabled(true);
        cursor.movePosition(QTextCursor::Start);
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
                insertNormalized(cursor, CodePage::toUnicode(data));
        },
        false);
}

QString TRichEdit::Text() const
{
    return crlfText(document()->toRawText());
}

void TRichEdit::SetText(const QString &text)
{
    replaceContent([&](QTextCursor &cursor) { insertNormalized(cursor, text); }, false);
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
        insertNormalized(cursor, text);
        setTextCursor(cursor);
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
    mergeCurrentCharFormat(format);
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
        !lines.isEmpty());
}

void TRichEditLines::LoadFromBytes(const QByteArray &data)
{
    m_editor->replaceAll(data);
}

QByteArray TRichEditLines::SaveToBytes() const
{
    if (m_editor->PlainText())
        return CodePage::fromUnicode(m_editor->Text());
    return Rtf::write(*m_editor->document());
}

void TRichEditLines::LoadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(path);
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError(path);
    LoadFromBytes(data);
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
