#include "platform/spinedit.h"

#include <QKeyEvent>
#include <QLineEdit>

TSpinEdit::TSpinEdit(QWidget *parent) : QSpinBox(parent)
{
    // The spin box tells of numbers within its bounds only, its edit not of the texts the spin
    // box puts in: together they see every change, told once.
    const auto textMayHaveChanged = [this] {
        const QString now = lineEdit()->text();
        if (now == m_lastText)
            return;
        m_lastText = now;
        emit changed();
    };
    connect(this, &QSpinBox::textChanged, this, textMayHaveChanged);
    connect(lineEdit(), &QLineEdit::textChanged, this, textMayHaveChanged);
}

int TSpinEdit::currentValue() const
{
    bool ok = false;
    const int v = cleanText().toInt(&ok);
    return ok ? v : minimum();
}

QValidator::State TSpinEdit::validate(QString &input, int &pos) const
{
    const QValidator::State state = QSpinBox::validate(input, pos);
    if (state != QValidator::Invalid)
        return state;
    // A number outside the bounds is kept as typed (a sign, then digits) until the field is
    // left; Qt's spin box would refuse the keystroke.
    const QString text = input.trimmed();
    qsizetype i = text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')) ? 1 : 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return state;
    }
    return QValidator::Intermediate;
}

void TSpinEdit::clampTyped()
{
    const int v = qBound(minimum(), currentValue(), maximum());
    if (value() != v)
        setValue(v);
    if (cleanText() != QString::number(v))
        lineEdit()->setText(textFromValue(v));
}

void TSpinEdit::stepBy(int steps)
{
    // The arrows step from the number shown, as typed.
    clampTyped();
    QSpinBox::stepBy(steps);
}

void TSpinEdit::focusOutEvent(QFocusEvent *event)
{
    // Before the spin box's own handling, which would go back to the last value in bounds.
    clampTyped();
    QSpinBox::focusOutEvent(event);
}

void TSpinEdit::keyPressEvent(QKeyEvent *event)
{
    // Enter would otherwise also go back to the last value in bounds.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        clampTyped();
    QSpinBox::keyPressEvent(event);
}
