#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>

#include "manager/mainform.h"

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

// The row of the selected line, or -1.
int selectedRow(const QListWidget *box);

} // namespace ListWidgets
