/*
 * Enforces TMemo's maximum length by measuring text as it is stored: one byte per character and
 * two for each line break. Key presses, input-method commits and pasted or dropped text each ask
 * room() how much may replace the current selection. They cut the incoming text with fitting(), or
 * drop a key whose text does not fit whole.
 */
#include "platform/memo.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocumentFragment>

namespace {

bool isBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator
           || c == QChar::LineSeparator;
}

// The character at i as stored: how many QChars it takes and how many bytes it becomes.
struct Unit
{
    qsizetype chars;
    qsizetype bytes;
};

Unit unitAt(const QString &text, qsizetype i)
{
    const QChar c = text.at(i);
    // CR LF and a surrogate pair each form one unit of two QChars, so a CR LF counts as one break
    // of two bytes, not four.
    const bool pair = i + 1 < text.size()
                      && ((c == QLatin1Char('\r') && text.at(i + 1) == QLatin1Char('\n'))
                          || (c.isHighSurrogate() && text.at(i + 1).isLowSurrogate()));
    // For example, "\r\n" gives {2, 2}, a lone "\n" gives {1, 2}, "a" gives {1, 1} and a surrogate
    // pair gives {2, 1}.
    return {pair ? 2 : 1, isBreak(c) ? 2 : 1};
}

} // namespace

TMemo::TMemo(QWidget *parent) : QPlainTextEdit(parent) {}

qsizetype TMemo::storedLength(const QString &text)
{
    qsizetype length = 0;
    for (qsizetype i = 0; i < text.size();) {
        const Unit u = unitAt(text, i);
        length += u.bytes;
        i += u.chars;
    }
    return length;
}

QString TMemo::fitting(const QString &text, qsizetype room)
{
    // A negative room means no limit, so the whole text fits.
    if (room < 0)
        return text;
    qsizetype used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const Unit u = unitAt(text, i);
        // Stops before a unit that does not fit, so a break is never halved: with room 3, "ab\ncd"
        // takes a and b, the break would need 4, and the result is "ab".
        if (used + u.bytes > room)
            break;
        used += u.bytes;
        i += u.chars;
    }
    return text.left(i);
}

qsizetype TMemo::room() const
{
    if (m_maxLength <= 0)
        return -1;
    // The insertion replaces the selection, so the selection's stored length is given back. The
    // result is held at zero when the text already exceeds the limit.
    const qsizetype replaced = storedLength(textCursor().selection().toPlainText());
    return qMax<qsizetype>(0, m_maxLength - (storedLength(toPlainText()) - replaced));
}

void TMemo::keyPressEvent(QKeyEvent *event)
{
    if (m_maxLength > 0 && !isReadOnly()) {
        QString typed;
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            typed = QStringLiteral("\n");
        else if (!event->text().isEmpty()
                 && (event->text().at(0).isPrint() || event->text().at(0) == QLatin1Char('\t')))
            typed = event->text();
        // A key whose text does not fit whole is accepted and dropped, so Enter needs two bytes of
        // room.
        if (!typed.isEmpty() && fitting(typed, room()).size() < typed.size()) {
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TMemo::inputMethodEvent(QInputMethodEvent *event)
{
    const qsizetype space = room();
    if (space < 0 || event->commitString().isEmpty()) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    // Only the commit string is cut; the preedit and its attributes pass on unchanged.
    QInputMethodEvent cut(event->preeditString(), event->attributes());
    cut.setCommitString(fitting(event->commitString(), space), event->replacementStart(),
                        event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&cut);
}

void TMemo::insertFromMimeData(const QMimeData *source)
{
    const qsizetype space = room();
    if (space < 0 || !source || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // The new mime data carries only the cut plain text.
    QMimeData cut;
    cut.setText(fitting(source->text(), space));
    QPlainTextEdit::insertFromMimeData(&cut);
}
