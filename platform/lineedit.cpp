/*
 * Keeps a QLineEdit to a single line by attaching a validator that cuts any text at its first CR
 * or LF. It also makes password edits show "*" through a proxy style laid over the application's
 * style. The validator is set in the first constructor, so the text passed to the second
 * constructor is already cut.
 */
#include "platform/lineedit.h"

#include <QApplication>
#include <QValidator>

namespace {

// The validator may change the text it is given; the line edit then takes the changed text,
// for typing, insert(), paste() and setText() alike.
class SingleLineValidator : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override
    {
        const QString cut = cutAtLineBreak(input);
        if (cut.size() != input.size()) {
            input = cut;
            // The cursor must not point past the cut text: "ab\ncd" with pos 5 becomes "ab" with
            // pos 2.
            pos = qMin(pos, int(cut.size()));
        }
        // The text is always accepted, because the cut text needs no further edits.
        return Acceptable;
    }
};

} // namespace

QString cutAtLineBreak(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return text.left(i);
    }
    return text;
}

TSingleLineEdit::TSingleLineEdit(QWidget *parent) : QLineEdit(parent)
{
    setValidator(new SingleLineValidator(this));
}

TSingleLineEdit::TSingleLineEdit(const QString &text, QWidget *parent) : TSingleLineEdit(parent)
{
    setText(text);
}

int PasswordStarStyle::styleHint(StyleHint hint, const QStyleOption *option,
                                 const QWidget *widget, QStyleHintReturn *returnData) const
{
    if (hint == SH_LineEdit_PasswordCharacter)
        return '*';
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void installPasswordStar(QApplication &app)
{
    // Returns early when the style is already in place, so a second call does not stack another
    // proxy.
    if (qobject_cast<PasswordStarStyle *>(app.style()))
        return;
    app.setStyle(new PasswordStarStyle(app.style()->name()));
}
