#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include "tests/support/manager/managerwindow.h"
#include "tests/support/smtpsink.h"

class ScriptedServer;

// What the tests of a send through the window share: one SMTP sink for the whole test, the
// window of a test function or of the whole test, a dialog script checked after each test
// function, and the steps and readings of a send. A test class derives from it beside
// QObject and calls it from its own slots.
class SendingFixture
{
public:
    // The window's clock, and the closing line of both send logs it gives.
    static constexpr const char *Date = "15/12/2026";
    static constexpr const char *Time = "10:00:00";
    static const QByteArray Finished;

    // A setup on that clock, without sounds.
    static ManagerSetup sendingSetup();

    // initTestCase and cleanupTestCase: the sink.
    void startSink();
    void stopSink();
    // init and cleanup of each test function: the sink emptied, the script begun and the
    // client's pauses between recipients skipped; afterwards every box answered.
    void beginTest();
    void endTest();

    // The window over the setup, shown, with this letter typed.
    void open(const ManagerSetup &setup, const QString &subject = QStringLiteral("News"),
              const QString &letter = QStringLiteral("Hello"));
    // Closes the window, forgetting those a send left, and ends it.
    void closeWindow();

    TMainForm *form() const { return m_window->form.get(); }
    // A send log as its file holds it, by its name in the program folder.
    QByteArrayList log(const char *name) const;
    // The ticks of the panel's checklist, "x" checked and "-" not, and its lines.
    QString ticks() const;
    QStringList panelLines() const;

    // Send, to a scripted server that must play its whole script.
    void send(ScriptedServer &server);
    // The same, and once due() holds while the send runs, act() as the user does.
    void sendAndAct(ScriptedServer &server, const std::function<bool()> &due,
                    const std::function<void()> &act);
    // Send again, to the sink, which takes everyone: exactly rest get the mail, from the
    // sender given (any when empty), and the panel closes.
    void sendAgain(const QByteArrayList &rest, const QByteArray &from = {});

protected:
    std::unique_ptr<SmtpSink> m_sink;
    std::unique_ptr<ManagerWindow> m_window;
};
