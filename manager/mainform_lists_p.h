#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>

#include "mainform.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QWidget;

// Disables the lists box and the address box for a long list loop, which must not be
// disturbed by their use, and enables them again when the scope ends.
class ListControlsOff
{
public:
    explicit ListControlsOff(TMainForm *form);
    ~ListControlsOff();
    ListControlsOff(const ListControlsOff &) = delete;
    ListControlsOff &operator=(const ListControlsOff &) = delete;

private:
    TMainForm *m_form;
};

namespace ListWidgets {

QLabel *label(QWidget *parent, const QString &text, const QRect &geometry, bool wrap = false);
QLineEdit *edit(QWidget *parent, const char *name, int maxLength, const QRect &geometry);
QCheckBox *check(QWidget *parent, const char *name, const QString &caption, const QRect &geometry);
QAbstractButton *button(QWidget *parent, const char *name, const QString &caption,
                        const QString &hint, const QRect &geometry);
QAbstractButton *speedButton(QWidget *parent, const char *name, const QString &caption,
                             const QString &hint, const QRect &geometry);

// Widget text and stored bytes, through the one code page.
QString text(const QByteArray &bytes);
QByteArray bytes(const QLineEdit *edit);

// The row of the selected line, or -1.
int selectedRow(const QListWidget *box);

} // namespace ListWidgets
