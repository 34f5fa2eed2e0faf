#pragma once

#include <QWidget>

class QLabel;

// The borderless start-up picture, shown while the main window is made.
class TSplashForm : public QWidget
{
    Q_OBJECT
public:
    explicit TSplashForm(QWidget *parent = nullptr);

    void FormCreate();

    QLabel *Image1 = nullptr;
};
