#pragma once

#include <functional>

#include <QTimer>

class QFileDialog;

// Closes a modal window still open at the bound, so that a real dialog nobody answered fails
// the test rather than hanging it. Gone with the test that made it.
class GiveUp
{
public:
    explicit GiveUp(int bound = 120000);

private:
    QTimer m_timer;
};

// The real dialogs for one scope of a window test: the script is off, and on again after it
// (empty) when it was on before.
class RealDialogs
{
public:
    RealDialogs();
    ~RealDialogs();
    RealDialogs(const RealDialogs &) = delete;
    RealDialogs &operator=(const RealDialogs &) = delete;

private:
    bool m_wasScripted;
    GiveUp m_giveUp;
};

// Hands the first file dialog that comes up modal to answer, once.
void whenFileDialogShows(QTimer &poll, const std::function<void(QFileDialog *)> &answer);
