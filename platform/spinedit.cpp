#include "spinedit.h"

#include <QLineEdit>

TSpinEdit::TSpinEdit(QWidget *parent) : QSpinBox(parent)
{
    connect(this, &QSpinBox::textChanged, this, &TSpinEdit::changed);
}

int TSpinEdit::currentValue() const
{
    bool ok = false;
    const int v = cleanText().toInt(&ok);
    return ok ? v : minimum();
}

void TSpinEdit::focusOutEvent(QFocusEvent *event)
{
    // Leaving the field puts a value outside the bounds (or no number) back into them.
    const int v = qBound(minimum(), currentValue(), maximum());
    QSpinBox::focusOutEvent(event);
    if (value() != v || cleanText() != QString::number(v))
        setValue(v);
    if (cleanText() != QString::number(v))
        lineEdit()->setText(textFromValue(v));
}
