/*
 * The notifier's settings window, with POP, Options and Mail Client tabs, speed buttons and a
 * status band. The constructor builds the controls, then FormCreate fills them from the settings
 * file and places the window at the screen's bottom right. A check requested at start-up is
 * deferred to the first activation, which FormActivate handles only once. followCheckInterval
 * turns the spin edit's minutes into Timer1's period. Closing is refused while m_gate holds;
 * otherwise FormClose writes the settings back and closedForGood is queued.
 */
#include "notifier/form1.h"

#include <limits>

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "mailclients/pop3cli.h"
#include "notifier/core/mailpeekini.h"
#include "notifier/form2.h"
#include "notifier/skiptaskbar.h"
#include "platform/codepage.h"
#include "platform/controls.h"
#include "platform/lineedit.h"
#include "platform/paths.h"
#include "platform/spinedit.h"
#include "platform/wait.h"

namespace {

// Converts the spin edit's minutes to a timer period: 5 minutes gives 300000 ms.
constexpr int MinuteMs = 60000;

QLabel *label(QWidget *parent, const QString &text, const QRect &geometry, bool wrap = false)
{
    return Controls::label(parent, text, geometry, wrap, Qt::AlignLeft | Qt::AlignTop);
}

TSingleLineEdit *edit(QWidget *parent, const QRect &geometry)
{
    TSingleLineEdit *e = Controls::edit(parent, nullptr, Controls::NoLimit, geometry);
    // A typed or pasted control character (a TAB, say) would reach a POP3
    // command or a line of the settings file: the edits never hold one.
    QObject::connect(e, &QLineEdit::textChanged, e, [e](const QString &text) {
        // Rebuilds the text without control characters and puts the cursor back, clamped to the
        // shorter text. Pasting "ab\tc" with the cursor at 4 gives "abc" with the cursor at 3.
        // setText fires this handler once more, but that pass finds nothing to remove, so it never
        // loops.
        QString clean;
        clean.reserve(text.size());
        for (QChar c : text)
            if (c.unicode() >= 32 && c.unicode() != 127)
                clean.append(c);
        if (clean.size() != text.size()) {
            const int pos = e->cursorPosition();
            e->setText(clean);
            e->setCursorPosition(qMin(pos, int(clean.size())));
        }
    });
    return e;
}

// The window's speed buttons are all flat.
QToolButton *speedButton(QWidget *parent, const QString &text, const QRect &geometry)
{
    return Controls::speedButton(parent, nullptr, text, QString(), geometry, true);
}

QLabel *navyBand(QWidget *parent, const QString &text, const QRect &geometry, bool bold)
{
    // Plain white text on a navy band; the bold flag serves the title band.
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setGeometry(geometry);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, QColor(0, 0, 128));
    p.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(p);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

} // namespace

TForm1::TForm1(QWidget *parent) : QWidget(parent, Qt::Tool)
{
    buildWindow();
    buildTray();
    Form2 = new TForm2(this);
    // Runs last because it fills the controls buildWindow made and calls setCheckingState, which
    // needs btn_enable, btn_disable and EnableMailpeek1 to exist.
    FormCreate();
}

TForm1::~TForm1()
{
    // Deleting a child removes it from its parent's list, so QWidget's own cleanup does not free
    // it a second time.
    delete Form2;
}

void TForm1::buildWindow()
{
    setWindowTitle(QStringLiteral("Mailpeek 1.0"));
    // Only the system menu and the close box in the title bar.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(297, 296);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
    setFont(QFont(QStringLiteral("Times New Roman"), 10));

    Panel1 = new QWidget(this);
    Panel1->setGeometry(0, 0, 297, 33);
    Label11 = navyBand(Panel1, QStringLiteral("Mailpeek 1.0"), QRect(0, 0, 297, 33), true);
    Label11->setAlignment(Qt::AlignCenter);
    QFont big = Label11->font();
    big.setPointSize(14);
    Label11->setFont(big);

    PageControl1 = new QTabWidget(this);
    PageControl1->setGeometry(4, 38, 289, 200);

    auto *pop = new QWidget;
    Label7 = label(pop,
                   QStringLiteral("The POP server is the server that retrieves incoming mail. You "
                                  "will need to supply a user name and password to access mail."),
                   QRect(8, 6, 268, 52), true);
    Label1 = label(pop, QStringLiteral("POP Server:"), QRect(8, 70, 80, 18));
    POPEDT = edit(pop, QRect(92, 66, 180, 22));
    Label2 = label(pop, QStringLiteral("Username:"), QRect(8, 100, 80, 18));
    UserEDT = edit(pop, QRect(92, 96, 180, 22));
    Label3 = label(pop, QStringLiteral("Password:"), QRect(8, 130, 80, 18));
    PassEDT = edit(pop, QRect(92, 126, 180, 22));
    PassEDT->setEchoMode(QLineEdit::Password);
    PageControl1->addTab(pop, QStringLiteral("POP"));

    auto *options = new QWidget;
    Label10 = label(options,
                    QStringLiteral("Mailpeek will check for new mail at the interval you set."),
                    QRect(8, 6, 268, 36), true);
    Label4 = label(options, QStringLiteral("Check mail every"), QRect(8, 52, 100, 18));
    SpinEdit1 = new TSpinEdit(options);
    SpinEdit1->setGeometry(110, 48, 52, 22);
    SpinEdit1->setMinValue(1);
    SpinEdit1->setMaxValue(100);
    SpinEdit1->setCurrentValue(5);
    Label5 = label(options, QStringLiteral("minutes."), QRect(168, 52, 60, 18));
    Label9 = label(options,
                   QStringLiteral("Check this option to start checking for new mail at startup."),
                   QRect(8, 86, 268, 36), true);
    startcb = Controls::check(options, nullptr, QStringLiteral("Enable timer at startup"),
                              QRect(8, 128, 200, 20));
    PageControl1->addTab(options, QStringLiteral("Options"));

    auto *client = new QWidget;
    Label8 = label(client,
                   QStringLiteral("When you have new mail, Mailpeek gives you the opportunity to "
                                  "launch your favorite mail client."),
                   QRect(8, 6, 268, 52), true);
    Label6 = label(client, QStringLiteral("Mail Client"), QRect(8, 66, 120, 18));
    MailClientEDT = edit(client, QRect(8, 86, 268, 22));
    SetClientBtn = speedButton(client, QStringLiteral("Set Mail Client"), QRect(8, 118, 120, 25));
    PageControl1->addTab(client, QStringLiteral("Mail Client"));
    PageControl1->setCurrentIndex(0);

    // btn_enable and btn_disable share one spot, and setCheckingState shows just one of them.
    // btn_enable starts disabled.
    btn_enable = speedButton(this, QStringLiteral("Enable Mailpeek"), QRect(4, 244, 120, 25));
    btn_enable->setEnabled(false);
    btn_disable = speedButton(this, QStringLiteral("Disable Mailpeek"), QRect(4, 244, 120, 25));
    btn_disable->hide();
    SpeedButton1 = speedButton(this, QStringLiteral("Hide Mailpeek"), QRect(173, 244, 120, 25));

    StatusBar = navyBand(this, QStringLiteral("  Status:"), QRect(0, 277, 297, 19), false);
    StatusBar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    Wait1 = new TWait(this);
    Pop3Client1 = new TNotifierPop3Client(this);
    Pop3Client1->setWait(Wait1);
    Pop3Client1->setTimeOut(15);
    Pop3Client1->setMsgLines(0);
    Pop3Client1->setMsgNum(0);

    Timer1 = new QTimer(this);
    // Uses the spin edit's starting 5 minutes, so Timer1's period is 300000 ms before any settings
    // are read. The timer is not started here.
    followCheckInterval();
    QuitTimer1 = new QTimer(this);
    QuitTimer1->setSingleShot(true);
    QuitTimer1->setInterval(10);

    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(Timer1); });
    connect(QuitTimer1, &QTimer::timeout, this, [this] { QuitTimer1Timer(QuitTimer1); });
    // The three POP edits share one change handler, which is told which edit changed.
    for (QLineEdit *e : {static_cast<QLineEdit *>(POPEDT), static_cast<QLineEdit *>(UserEDT),
                         static_cast<QLineEdit *>(PassEDT)})
        connect(e, &QLineEdit::textChanged, this, [this, e] { POPEDTChange(e); });
    connect(SpinEdit1, &TSpinEdit::changed, this, [this] { SpinEdit1Change(SpinEdit1); });
    // The button reuses the handler that a double click in the client field would run.
    connect(SetClientBtn, &QToolButton::clicked, this, [this] { MailClientEDTDblClick(SetClientBtn); });
    connect(btn_enable, &QToolButton::clicked, this, [this] { btn_enableClick(btn_enable); });
    connect(btn_disable, &QToolButton::clicked, this, [this] { btn_disableClick(btn_disable); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(SpeedButton1); });
}

QString TForm1::settingsPath() const
{
    return ProgramFolder::file(QString::fromLatin1(MailpeekIni::FileName));
}

void TForm1::placeBottomRight()
{
    // Uses the window's own screen, or the primary one when it has none yet. With no screen at all
    // the window stays where it is.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The whole screen counts, not the work area.
    const QRect all = screen->geometry();
    const QSize outer = frameGeometry().size();
    // With a 1920×1080 screen and a 305×325 frame, the window goes to (1615, 725): flush right and
    // 30 px above the bottom edge.
    move(all.x() + all.width() - outer.width(), all.y() + all.height() - outer.height() - 30);
}

void TForm1::followCheckInterval()
{
    // A number typed into the field may be below a minute (0 would check without a pause)
    // or past what a timer holds, until the field is left and puts it into its bounds.
    const qint64 ms = qint64(SpinEdit1->currentValue()) * MinuteMs;
    // Out-of-range values keep the old period. 0 gives 0 ms, which is below the minimum, and 40000
    // minutes gives 2.4e9 ms, which is past INT_MAX. The spin edit's own upper bound of 100 gives
    // 6000000 ms.
    if (ms < MinuteMs || ms > std::numeric_limits<int>::max())
        return;
    // setInterval restarts a running timer: the period begins anew.
    Timer1->setInterval(int(ms));
}

void TForm1::setCheckingState(bool on)
{
    m_checkingOn = on;
    btn_disable->setVisible(on);
    btn_enable->setVisible(!on);
    EnableMailpeek1->setText(on ? QStringLiteral("Disable Mailpeek")
                                : QStringLiteral("Enable Mailpeek"));
}

void TForm1::FormCreate()
{
    placeBottomRight();

    const MailpeekIni::ReadResult r = MailpeekIni::read(settingsPath());
    // A BadInterval read still fills host, user and password; only NoFile leaves the three edits
    // empty.
    if (r.stop != MailpeekIni::ReadStop::NoFile) {
        POPEDT->setText(CodePage::toUnicode(r.settings.host));
        UserEDT->setText(CodePage::toUnicode(r.settings.user));
        PassEDT->setText(CodePage::toUnicode(r.settings.password));
    }
    if (r.stop == MailpeekIni::ReadStop::Complete) {
        // followCheckInterval is called right after, so the timer follows the read value even if
        // setting it emits no change signal.
        SpinEdit1->setCurrentValue(r.settings.interval);
        followCheckInterval();
        if (r.settings.checkAtStartup) {
            startcb->setChecked(true);
            // The check waits for the first FormActivate rather than running inside the
            // constructor.
            m_checkOnActivate = true;
            setCheckingState(true);
        } else {
            startcb->setChecked(false);
            Timer1->stop();
            setCheckingState(false);
        }
        MailClientEDT->setText(CodePage::toUnicode(r.settings.mailClient));
    }
    if (r.stoppedEarly()) {
        // Reached on NoFile or BadInterval, where the client field was never filled. The manager's
        // path beside this program is proposed only when that file exists.
        const QString proposed = MailpeekIni::proposedMailClient(ProgramFolder::path());
        if (!proposed.isEmpty())
            MailClientEDT->setText(proposed);
    }
}

void TForm1::FormActivate()
{
    if (!m_checkOnActivate)
        return;
    // Cleared before the check runs, so an activation arriving during Timer1Timer does not start a
    // second check.
    m_checkOnActivate = false;
    Timer1Timer(this);
}

void TForm1::FormClose()
{
    MailpeekIni::Settings s;
    s.host = CodePage::fromUnicode(POPEDT->text());
    s.user = CodePage::fromUnicode(UserEDT->text());
    s.password = CodePage::fromUnicode(PassEDT->text());
    s.interval = SpinEdit1->currentValue();
    s.checkAtStartup = startcb->isChecked();
    s.mailClient = CodePage::fromUnicode(MailClientEDT->text());
    try {
        MailpeekIni::write(settingsPath(), s);
    } catch (...) {
        // A settings file that cannot be written is not reported.
    }
}

void TForm1::FormHide()
{
    ShowMailpeek1->setText(QStringLiteral("Show Mailpeek"));
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // The client is in the middle of a conversation: end it first.
    if (m_gate.keepClose()) {
        event->ignore();
        return;
    }
    // The settings are written before the close is accepted.
    FormClose();
    event->accept();
    // Queued with zero delay, so closedForGood is emitted only after this close has finished.
    QTimer::singleShot(0, this, &TForm1::closedForGood);
}

void TForm1::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Only hides made by the program rename the menu item; hides from the window system are left
    // out.
    if (!event->spontaneous())
        FormHide();
}

void TForm1::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        skipTaskbar(this);
    // Placed again once the window exists and its frame is known.
    if (!m_shownOnce)
        placeBottomRight();
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        // Without a window manager no activation may ever come: the start-up
        // check then runs just after the first show.
        QTimer::singleShot(0, this, &TForm1::FormActivate);
    }
}

bool TForm1::event(QEvent *event)
{
    // Comes on every activation, but FormActivate does nothing unless a start-up check is still
    // pending.
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QWidget::event(event);
}

void TForm1::setStatus(const QString &text)
{
    StatusBar->setText(text);
}
