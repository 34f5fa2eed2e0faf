#pragma once

#include <QLineEdit>
#include <QProxyStyle>

class QApplication;

// The text up to its first line break (CR or LF); the whole text when it has none.
QString cutAtLineBreak(const QString &text);

// A single-line edit as Windows has it: text set from code, typed, inserted or pasted is cut
// at its first line break, so the edit never holds one and textChanged never shows one.
class TSingleLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TSingleLineEdit(QWidget *parent = nullptr);
    explicit TSingleLineEdit(const QString &text, QWidget *parent = nullptr);
};

// Password edits show "*" for each character.
class PasswordStarStyle : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr,
                  const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};

// Puts PasswordStarStyle over the application's current style.
void installPasswordStar(QApplication &app);
