#pragma once

#include <QString>

// The steps of a POP3 conversation as the programs' step runners run them, with the status
// texts both programs show for them. Each program puts its own "Status: " in front.
namespace Pop3Steps {

enum class Step {
    None,    // no step has run yet
    Connect, // open the connection and read the greeting
    User,    // USER
    Pass,    // PASS
    Stat,    // STAT: the number of messages
    Retr,    // RETR of the current message number
    Delete,  // DELE of the current message number
    Quit,    // QUIT and close
};

// The step's name, as "Connect failed - ..." shows it.
QString name(Step step);
// While the step runs; empty for a step that shows nothing then.
QString runningText(Step step, const QString &host, int msgNum);
// When the step has succeeded; empty for a step that shows nothing then.
QString doneText(Step step, const QString &host, int msgCount);
// When the connection failed: the step's name and the client's error.
QString failedText(Step step, const QString &error);
// When USER or PASS was refused.
QString loginRefusedText();

} // namespace Pop3Steps
