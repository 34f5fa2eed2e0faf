// The mail check: the POP3 step runner, Check Mail and the retrieval events it forwards.

#include "manager/mainform.h"
#include "platform/controls.h"

#include <utility>

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFrame>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include "mailclients/pop3cli.h"
#include "mailclients/pop3steps.h"
#include "manager/panelgeometry.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/errorbox.h"
#include "platform/paths.h"
#include "platform/processmessages.h"
#include "platform/richedit.h"

namespace {

using Controls::text;

} // namespace

// --- Mail work in progress -----------------------------------------------------------

bool TMainForm::closeWhenMailWorkEnds()
{
    return m_mailGate.keepClose();
}

bool TMainForm::checkedListHasOption(char digit) const
{
    // False until a check has recorded a list.
    return m_checkedList && hasOption(*m_checkedList, digit);
}

// --- The step runner -------------------------------------------------------------------

bool TMainForm::RunPop3Step(Pop3Steps::Step step, bool (TCustomPop3Client::*operation)())
{
    using Pop3Steps::Step;
    const OperationGate::Scope busy(m_mailGate);
    // Pop3Step is what the message events test, so only RETR feeds the retrieval.
    Pop3Step = step;
    Pop3Client1->setMsgNum(CurrentMsgNum);
    Pop3Client1->setMsgLines(0);
    const QString host = text(Pop3Client1->Host());
    const QString status = QStringLiteral("Status: ");

    // Some steps have no running text and leave the status unchanged.
    const QString running = Pop3Steps::runningText(step, host, CurrentMsgNum);
    if (!running.isEmpty())
        setStatus(status + running, true);

    // Any operation may open a connection by itself; its message numbers are its own.
    if (Pop3Client1->ProtocolState() == pop3Disconnected && step != Step::Quit)
        m_deletions.sessionOpened(++m_pop3Session);
    // Read before the call, so the QUIT branch can tell whether a connection existed to answer.
    const bool wasOpen = Pop3Client1->ProtocolState() != pop3Disconnected;

    const bool ok = (Pop3Client1->*operation)();
    const QString done = Pop3Steps::doneText(step, host, Pop3Client1->MsgCount());

    // Any connect, whether it succeeds or fails, resets DeletesQueued. A failed connect also
    // empties the panel and schedules a quit that keeps the failure text.
    if (step == Step::Connect) {
        DeletesQueued = false;
        if (ok) {
            setStatus(status + done);
            ConnectBtn->setEnabled(false);
            CloseNewMailBtn->setEnabled(true);
        } else {
            ConnectBtn->setEnabled(true);
            CloseNewMailBtn->setEnabled(false);
            collapseNewMailPanel();
            MessageRE->Clear();
            emptyMailGrid();
            setStatus(status + Pop3Steps::failedText(step, text(Pop3Client1->ErrorMessage())));
            quitLater(true);
        }
    } else if (step == Step::User || step == Step::Pass) {
        if (ok) {
            setStatus(status + done);
        } else {
            setStatus(status + Pop3Steps::loginRefusedText());
            quitLater(true);
        }
    } else if (step == Step::Stat) {
        // A failed STAT leaves the status alone. The caller reads MsgCount either way.
        if (ok)
            setStatus(status + done);
    } else if (step == Step::Delete) {
        if (ok) {
            setStatus(status + done);
            UpdateMailButtons();
            DeleteMailBtn->setEnabled(!NewMails.empty());
        }
    } else if (step == Step::Quit) {
        // The client is closed whatever QUIT answered, so the window starts clean either way.
        // Only a QUIT answered +OK removes what the session's DELEs marked; one refused or
        // unanswered says that they are lost.
        const int lost = m_deletions.quitAnswered(m_pop3Session, wasOpen && ok);
        // Counted as answered when a connection existed and a response line came back.
        const bool answered = wasOpen && !Pop3Client1->LastResponse().isEmpty();
        // Reads the flag and resets it, so the next quit overwrites the status unless it is told
        // otherwise.
        const bool keepStatus = std::exchange(m_quitKeepsStatus, false);
        DeletesQueued = false;
        ConnectBtn->setEnabled(true);
        CloseNewMailBtn->setEnabled(false);
        if (lost > 0 || !keepStatus)
            setStatus(Maintenance::quitStatus(lost > 0, answered));
        MessageRE->Clear();
        emptyMailGrid();
        // The quit's status line is cleared later by ClearStatusTimer1.
        ClearStatusTimer1->start();
        UpdateMailButtons();
    }
    return ok;
}

void TMainForm::quitLater(bool keepStatus)
{
    // The flag is read once by the QUIT step that the timer runs.
    m_quitKeepsStatus = keepStatus;
    QuitTimer1->start();
}

void TMainForm::QuitTimer1Timer()
{
    // The timer keeps running while mail work goes on and tries again a second later.
    if (mailBusy())
        return;
    // The timer is stopped first, so QUIT runs once per quitLater.
    QuitTimer1->stop();
    RunPop3Step(Pop3Steps::Step::Quit, &TCustomPop3Client::Quit);
}

// --- Check Mail --------------------------------------------------------------------------

void TMainForm::CheckMail1Click()
{
    // A session of its own would hold up a send's conversation, whose wait it shares.
    if (!m_mailGate.admit() || !m_sendGate.admit())
        return;
    // With no list selected, nothing happens.
    const ListRecordPtr list = selectedList();
    if (!list)
        return;
    // With no POP server, this warns and opens the list's properties on the POP tab, focused on
    // the server field.
    if (list->PopServer.isEmpty()) {
        Dialogs::messageBox(this, QStringLiteral("You must specify a POP server to retrieve mail from."),
                            QString(), Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
        ListProperties1->trigger();
        if (PageControl1 && POPTS) {
            // Blocks PageControl1's signals while the tab is switched.
            const QSignalBlocker block(PageControl1);
            PageControl1->setCurrentWidget(POPTS);
        }
        if (POPEDT)
            POPEDT->setFocus();
        return;
    }
    // A session that is already open is left alone.
    if (Pop3Client1->ProtocolState() != pop3Disconnected)
        return;

    const OperationGate::Scope busy(m_mailGate);
    // A quit still pending from an earlier failure must not end this session.
    QuitTimer1->stop();
    m_quitKeepsStatus = false;
    ClearStatusTimer1->stop();
    setStatus(QStringLiteral("Status: Checking for new mail..."), true);
    playCue(QStringLiteral("wivo103.wvo"));

    placeRightPanel(NewMailPanel, PanelGeometry::ExpandedTop, PanelGeometry::ExpandedBottomCut,
                    {MessageRE, NewMailTB});
    NewMailPanel->setVisible(true);
    // The grid is disabled during retrieval. The loop end or tidy enables it again.
    NewMailSG->setEnabled(false);

    // Mail of an earlier session carries numbers of that session: start clean.
    MessageRE->Clear();
    emptyMailGrid();
    Pop3Step = Pop3Steps::Step::None;
    DeleteQueue.clear();
    m_queueSessions.clear();
    // Any retrieval still open from an earlier check is ended.
    m_retrieval.end();
    // checkedListHasOption reads this list for the rest of the session.
    m_checkedList = list;
    // Events are processed here, before the blocking POP3 steps.
    processMessages();

    Pop3Client1->setHost(list->PopServer.text());
    Pop3Client1->setUserName(list->PopUser.text());
    Pop3Client1->setPassWord(storedPassword(*list));

    // Each step runs only if the one before it succeeded. A failure has already scheduled its quit
    // inside RunPop3Step.
    if (!RunPop3Step(Pop3Steps::Step::Connect, &TCustomPop3Client::Connect)
        || !RunPop3Step(Pop3Steps::Step::User, &TCustomPop3Client::User)
        || !RunPop3Step(Pop3Steps::Step::Pass, &TCustomPop3Client::Pass))
        return;
    // STAT's result is not tested. MsgCount below decides what happens next.
    RunPop3Step(Pop3Steps::Step::Stat, &TCustomPop3Client::Stat);

    const int count = Pop3Client1->MsgCount();
    if (count < 1) {
        setStatus(QStringLiteral("Status: No mail on host ") + text(Pop3Client1->Host())
                  + QStringLiteral(". Logging out of server..."));
        collapseNewMailPanel();
        quitLater(false);
        return;
    }

    // However the retrieval ends (also by a file error), rows and records stay paired.
    const auto tidy = qScopeGuard([this] {
        // Rows are the records plus the header, with at least 2 rows. For example, 3 records give
        // 4 rows, and 0 records give 2 rows with a blank row 1.
        NewMailSG->setRowCount(int(std::max<std::size_t>(NewMails.size() + 1, 2)));
        if (NewMails.empty()) {
            for (int c = 0; c < 3; ++c)
                setMailCell(c, 1, QString());
        } else {
            NewMailSG->setEnabled(true);
        }
        m_retrieval.end();
        NewMailSG->setUpdatesEnabled(true);
    });
    m_retrieval.start(ProgramFolder::file(QStringLiteral("Inbox")));

    MaintainBtn->setEnabled(true);
    // The grid paints a few times a second while it fills, not after every message.
    m_gridShownAt = 0;
    // Messages are fetched from number 1 to count, one RETR each, stopping once
    // m_mailGate.closeKept() is true.
    for (int n = 1; n <= count && !m_mailGate.closeKept(); ++n) {
        CurrentMsgNum = n;
        m_retrieval.retrieved(RunPop3Step(Pop3Steps::Step::Retr, &TCustomPop3Client::Retr));
    }

    NewMailSG->setUpdatesEnabled(true);
    NewMailSG->setEnabled(true);
    m_retrieval.finish(count);
    // messageKept leaves a spare row for the next message, and this removes it. For example, 3
    // records give rowCount 5, cut here to 4.
    NewMailSG->setRowCount(int(std::max<std::size_t>(NewMails.size() + 1, 2)));
    UpdateMailButtons();

    // Auto-maintenance runs only if the list asks for it and the gate does not hold a close.
    if (hasOption(*list, ListOption::AutoMaintenance) && !m_mailGate.closeKept())
        MaintainMailList();
}

// --- Retrieval events ------------------------------------------------------------------

void TMainForm::hookMailCheck()
{
    bindHandler(CheckMail1, &QAction::triggered, this, &TMainForm::CheckMail1Click);
    bindHandler(QuitTimer1, &QTimer::timeout, this, &TMainForm::QuitTimer1Timer);
    Pop3Client1->OnMessageBegin = [this](QObject *sender) { Pop3Client1MessageBegin(sender); };
    Pop3Client1->OnMessageLine = [this](QObject *sender) { Pop3Client1MessageLine(sender); };
    Pop3Client1->OnMessageEnd = [this](QObject *sender) { Pop3Client1MessageEnd(sender); };

    // The message being retrieved fills the row after the last record.
    const auto row = [this] { return int(NewMails.size()) + 1; };
    MailRetrieval::Hooks hooks;
    hooks.status = [this](const QString &status) { setStatus(status); };
    hooks.messageBegun = [this, row] {
        // Painting stops while a message fills its row. messageKept or the end of the check turns
        // it back on.
        NewMailSG->setUpdatesEnabled(false);
        // The grid grows first, or setMailCell would drop the writes to the new row.
        if (NewMailSG->rowCount() < row() + 1)
            NewMailSG->setRowCount(row() + 1);
        for (int c = 0; c < 3; ++c)
            setMailCell(c, row(), QString());
    };
    hooks.cell = [this, row](int column, const QByteArray &value) {
        setMailCell(column, row(), text(value));
    };
    hooks.messageKept = [this](const NewMailPtr &mail) {
        NewMails.push_back(mail);
        // Two more rows than records, which leaves room for the row of the next message.
        NewMailSG->setRowCount(int(NewMails.size()) + 2);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The grid repaints at most every 250 ms. m_gridShownAt starts at 0, so the first kept
        // message shows at once.
        if (now - m_gridShownAt >= 250) {
            m_gridShownAt = now;
            NewMailSG->setUpdatesEnabled(true);
        }
    };
    // No record, so no row: the cells go again.
    hooks.messageDropped = [this, row] {
        for (int c = 0; c < 3; ++c)
            setMailCell(c, row(), QString());
    };
    m_retrieval.setHooks(std::move(hooks));
}

void TMainForm::Pop3Client1MessageBegin(QObject *)
{
    // Message events are passed on only during RETR. Other multi-line answers are ignored.
    if (Pop3Step == Pop3Steps::Step::Retr)
        m_retrieval.messageBegin(CurrentMsgNum, m_pop3Session);
}

void TMainForm::Pop3Client1MessageLine(QObject *Sender)
{
    if (Pop3Step != Pop3Steps::Step::Retr)
        return;
    // A sender that isn't a client falls back to Pop3Client1's response.
    auto *client = qobject_cast<TCustomPop3Client *>(Sender);
    m_retrieval.messageLine(client ? client->LastResponseView() : Pop3Client1->LastResponseView());
}

void TMainForm::Pop3Client1MessageEnd(QObject *)
{
    if (Pop3Step == Pop3Steps::Step::Retr)
        m_retrieval.messageEnd();
}
