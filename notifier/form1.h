#pragma once

#include <QWidget>

#include "mailclients/pop3steps.h"
#include "platform/operationgate.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QToolButton;
class TForm2;
class TJustOne32;
class TCustomPop3Client;
class TNotifierPop3Client;
class TSingleLineEdit;
class TSpinEdit;
class TWait;

// Mailpeek's main window: the POP3 settings on three tabs, the switch that
// turns the timed check on and off, the tray icon and its menu.
class TForm1 : public QWidget
{
    Q_OBJECT
public:
    using TPop3Operation = bool (TCustomPop3Client::*)();

    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Components, public as a form's published components are.
    QWidget *Panel1 = nullptr;
    QLabel *Label11 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *Label1 = nullptr;
    TSingleLineEdit *POPEDT = nullptr;
    QLabel *Label2 = nullptr;
    TSingleLineEdit *UserEDT = nullptr;
    QLabel *Label3 = nullptr;
    TSingleLineEdit *PassEDT = nullptr;
    QLabel *Label10 = nullptr;
    QLabel *Label4 = nullptr;
    TSpinEdit *SpinEdit1 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label9 = nullptr;
    QCheckBox *startcb = nullptr;
    QLabel *Label8 = nullptr;
    QLabel *Label6 = nullptr;
    TSingleLineEdit *MailClientEDT = nullptr;
    QToolButton *SetClientBtn = nullptr;
    QToolButton *btn_enable = nullptr;
    QToolButton *btn_disable = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QLabel *StatusBar = nullptr;
    TWait *Wait1 = nullptr;
    TNotifierPop3Client *Pop3Client1 = nullptr;
    QTimer *Timer1 = nullptr;
    QTimer *QuitTimer1 = nullptr;
    QSystemTrayIcon *TrayIcon1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *SetMailClient1 = nullptr;
    QAction *LaunchMailClient1 = nullptr;
    QAction *N3 = nullptr;
    QAction *ShowMailpeek1 = nullptr;
    QAction *N2 = nullptr;
    QAction *EnableMailpeek1 = nullptr;
    QAction *N1 = nullptr;
    QAction *Exit1 = nullptr;
    TForm2 *Form2 = nullptr; // the alert window

    // Settings and start-up.
    void FormCreate();
    void FormActivate();
    void FormClose();
    void FormHide();

    // The check.
    void Timer1Timer(QObject *Sender);
    bool RunPop3Step(Pop3Steps::Step StepId, TPop3Operation Operation,
                     TCustomPop3Client *Client);
    void QuitTimer1Timer(QObject *Sender);

    // Tray, menu and buttons.
    void SpinEdit1Change(QObject *Sender);
    void btn_enableClick(QObject *Sender);
    void btn_disableClick(QObject *Sender);
    void POPEDTChange(QObject *Sender);
    void MailClientEDTDblClick(QObject *Sender);
    void SetMailClient1Click(QObject *Sender);
    void LaunchMailClient1Click(QObject *Sender);
    void ShowMailpeek1Click(QObject *Sender);
    void EnableMailpeek1Click(QObject *Sender);
    void Exit1Click(QObject *Sender);
    void TrayIcon1Click(QObject *Sender);
    void TrayIcon1DblClick(QObject *Sender);
    void SpeedButton1Click(QObject *Sender);

    // True while the timed check is switched on (btn_disable showing).
    bool checkingOn() const { return m_checkingOn; }
    // True while a check or its QUIT talks to the server.
    bool busy() const { return m_gate.busy(); }
    // The mail client path names an existing file by its absolute path.
    bool mailClientFound() const;
    // Starts the mail client; false when it was refused or failed to start.
    bool startMailClient();
    // Brings the window back, from the tray or from a second start.
    void showFromOutside();
    // A later start of the program asks this window to show.
    void listenForLaterStarts(TJustOne32 *justOne);

    QString settingsPath() const;

signals:
    // The close handler has run: the program ends.
    void closedForGood();

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void buildWindow();
    void buildTray();
    void placeBottomRight();
    void setStatus(const QString &text);
    void setCheckingState(bool on);
    // Timer1's period from SpinEdit1's minutes; one no timer can run leaves it as it is.
    void followCheckInterval();
    void endScheduledQuit();

    bool m_checkOnActivate = false; // CheckOnActivate
    bool m_checkingOn = false;
    bool m_quitDeferred = false;
    bool m_quitRunning = false;   // the QUIT timer's step talks to the server
    bool m_checkAfterQuit = false; // a check asked for meanwhile follows it
    bool m_shownOnce = false;
    // One conversation at a time; a close asked for meanwhile waits for it.
    OperationGate m_gate{this, {{}, {}, [this] { close(); }}};
};
