#include "notifier/form1.h"

#include <utility>

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "mailclients/pop3cli.h"
#include "mailclients/pop3steps.h"
#include "notifier/core/mailpeekini.h"
#include "notifier/form2.h"
#include "platform/codepage.h"
#include "platform/datetimetext.h"
#include "platform/errorbox.h"
#include "platform/lineedit.h"
#include "platform/processmessages.h"
#include "platform/sound.h"

namespace {

QByteArray fieldBytes(const QLineEdit *edit)
{
    return MailpeekIni::stripControls(CodePage::fromUnicode(edit->text()));
}

} // namespace

bool TForm1::RunPop3Step(Pop3Steps::Step StepId, TPop3Operation Operation,
                         TCustomPop3Client *Client)
{
    using Pop3Steps::Step;
    Client->setMsgNum(0);
    Client->setMsgLines(0);
    const QString host = CodePage::toUnicode(Client->Host());
    const QString status = QStringLiteral("  Status: ");
    const bool loginStep = StepId == Step::Connect || StepId == Step::User || StepId == Step::Pass;

    if (loginStep)
        setStatus(status + Pop3Steps::runningText(StepId, host, 0));

    const bool ok = (Client->*Operation)();

    if (ok) {
        if (loginStep)
            setStatus(status + Pop3Steps::doneText(StepId, host, 0));
    } else if (StepId == Step::Connect) {
        setStatus(status
                  + Pop3Steps::failedText(StepId, CodePage::toUnicode(Client->ErrorMessage())));
        QuitTimer1->start();
    } else if (StepId == Step::User || StepId == Step::Pass) {
        setStatus(status + Pop3Steps::loginRefusedText());
        QuitTimer1->start();
    } else if (StepId == Step::Quit) {
        // Quit leaves the client disconnected either way; an RSET now would
        // only log in again and leave that session open.
        setStatus(QStringLiteral("  Status: Quit from server failed at ")
                  + DateTimeText::nowLongTime());
    }
    return ok;
}

void TForm1::endScheduledQuit()
{
    if (!QuitTimer1->isActive() && !m_quitDeferred)
        return;
    QuitTimer1->stop();
    m_quitDeferred = false;
    RunPop3Step(Pop3Steps::Step::Quit, &TCustomPop3Client::Quit, Pop3Client1);
}

void TForm1::Timer1Timer(QObject *Sender)
{
    // One conversation at a time. A check asked for while one runs is that check; one asked
    // for (or a tick) while the last check's QUIT is under way follows the QUIT, so that no
    // tick is lost.
    if (m_gate.busy()) {
        if (m_quitRunning) {
            Timer1->stop();
            m_checkAfterQuit = true;
        }
        return;
    }
    const OperationGate::Scope scope(m_gate);
    Timer1->stop();
    // The last check's QUIT has not gone out yet: end that conversation first.
    endScheduledQuit();

    setStatus(QStringLiteral("  Status: Checking for new mail..."));
    processMessages();

    Pop3Client1->setHost(fieldBytes(POPEDT));
    Pop3Client1->setUserName(fieldBytes(UserEDT));
    Pop3Client1->setPassWord(fieldBytes(PassEDT));

    try {
        if (RunPop3Step(Pop3Steps::Step::Connect, &TCustomPop3Client::Connect, Pop3Client1)
            && RunPop3Step(Pop3Steps::Step::User, &TCustomPop3Client::User, Pop3Client1)
            && RunPop3Step(Pop3Steps::Step::Pass, &TCustomPop3Client::Pass, Pop3Client1)) {
            // A failed STAT leaves MsgCount at 0.
            RunPop3Step(Pop3Steps::Step::Stat, &TCustomPop3Client::Stat, Pop3Client1);
            const int count = Pop3Client1->MsgCount();
            if (count > 0) {
                Sound::play(QStringLiteral("wivo107.wvo"), Sound::Missing::SystemDefault);
                Form2->showAlert(QStringLiteral("You have ") + QString::number(count)
                                 + QStringLiteral(" message(s) waiting on host ")
                                 + CodePage::toUnicode(Pop3Client1->Host()) + QStringLiteral("."));
            }
            QuitTimer1->start();
            setStatus(QStringLiteral("  Status: ") + QString::number(count)
                      + QStringLiteral(" message(s). Last checked at ")
                      + DateTimeText::nowLongTime());
        }
    } catch (...) {
        // The error box, then the check ends as any other: QUIT follows and
        // the timer runs on.
        showCurrentException(this);
        QuitTimer1->start();
    }

    if (m_quitDeferred) {
        m_quitDeferred = false;
        QuitTimer1->start();
    }
    // Switched off during the check: it stays off.
    if (m_checkingOn)
        Timer1->start();
}

void TForm1::QuitTimer1Timer(QObject *Sender)
{
    QuitTimer1->stop();
    if (m_gate.busy()) {
        // Inside a check (its error box, say): the check sends it afterwards.
        m_quitDeferred = true;
        return;
    }
    bool checkNow = false;
    {
        const OperationGate::Scope scope(m_gate);
        m_quitRunning = true;
        runGuarded([this] { RunPop3Step(Pop3Steps::Step::Quit, &TCustomPop3Client::Quit, Pop3Client1); },
                   this);
        m_quitRunning = false;
        checkNow = std::exchange(m_checkAfterQuit, false) && m_checkingOn;
        if (m_checkingOn && !checkNow && !Timer1->isActive())
            Timer1->start();
        // A close kept meanwhile goes first.
        if (m_gate.closeKept())
            return;
    }
    if (checkNow)
        Timer1Timer(QuitTimer1);
}
