#pragma once

#include <QSpinBox>

// The spin edit: a spin box with the design's MinValue, MaxValue and Value and an OnChange
// that fires for every change of its text, also when code sets the value. As on Windows, any
// number may be typed; leaving the field puts it back into the bounds.
class TSpinEdit : public QSpinBox
{
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget *parent = nullptr);

    int minValue() const { return minimum(); }
    int maxValue() const { return maximum(); }
    void setMinValue(int value) { setMinimum(value); }
    void setMaxValue(int value) { setMaximum(value); }

    // The number in the text; a text that is no number counts as the minimum.
    int currentValue() const;
    // Sets the value, clamped to the bounds.
    void setCurrentValue(int value) { setValue(value); }

    QValidator::State validate(QString &input, int &pos) const override;
    void stepBy(int steps) override;

signals:
    void changed(); // OnChange

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Puts the typed number back into the bounds.
    void clampTyped();

    QString m_lastText;
};
