#pragma once

#include <QPlainTextEdit>

// A memo as Windows has it: with a maximum length, typing, pasting and dropping stop where the
// text would grow past it, and a line break is never let in by half. The length counts the
// text as it is stored, one byte per character in the code page and CR LF for a line break.
// Text set from code is not limited.
class TMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TMemo(QWidget *parent = nullptr);

    int maxLength() const { return m_maxLength; }
    void setMaxLength(int length) { m_maxLength = length; } // 0: no limit

    // The stored length of a text: its characters, a line break counting two.
    static qsizetype storedLength(const QString &text);
    // The longest start of text that takes at most room of that length, breaks kept whole.
    static QString fitting(const QString &text, qsizetype room);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    // What may still be inserted in place of the selection; -1 for no limit.
    qsizetype room() const;

    int m_maxLength = 0;
};
