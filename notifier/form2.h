#pragma once

#include <QWidget>

class QLabel;
class QToolButton;
class TForm1;

// "You have mail!": stays on top until the user closes it or launches the
// mail client from it.
class TForm2 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm2(TForm1 *form1, QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QToolButton *SpeedButton1 = nullptr;

    // Shows the window with the text; an open window keeps its place.
    void showAlert(const QString &text);

    void SpeedButton1Click(QObject *Sender);

protected:
    void showEvent(QShowEvent *event) override;

private:
    TForm1 *m_form1;
    bool m_placed = false;
};
