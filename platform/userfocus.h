#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// The focus as the user moves it. A window's activation, a popup and the menu bar's keyboard
// mode (Alt, or a menu's mnemonic key) borrow the focus and give it back: none of them is a
// move of the user's. The widget that lent its focus to the menu bar is left only when the
// focus goes on from there to another widget, as where a menu takes no focus at all.
class UserFocus : public QObject
{
    Q_OBJECT
public:
    explicit UserFocus(QObject *parent = nullptr); // watches the whole application
    ~UserFocus() override;

signals:
    void left(QWidget *widget);
    void entered(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_lent;
};
