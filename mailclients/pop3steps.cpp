/*
 * Maps each POP3 step to the status texts shown while it runs, when it succeeds and when it fails.
 * runningText and doneText return an empty string for steps that have no such text, and failedText
 * joins the step's name with the client's error.
 */
#include "mailclients/pop3steps.h"

namespace Pop3Steps {

QString name(Step step)
{
    switch (step) {
    case Step::None: return QString();
    case Step::Connect: return QStringLiteral("Connect");
    case Step::User: return QStringLiteral("User");
    case Step::Pass: return QStringLiteral("Pass");
    case Step::Stat: return QStringLiteral("Stat");
    case Step::Retr: return QStringLiteral("Retr");
    case Step::Delete: return QStringLiteral("Delete");
    case Step::Quit: return QStringLiteral("Quit");
    }
    // This is reached only by a value outside the named cases, such as one cast from an int.
    return QString();
}

QString runningText(Step step, const QString &host, int msgNum)
{
    switch (step) {
    case Step::Connect: return QStringLiteral("Connecting to host ") + host + QStringLiteral("...");
    case Step::User: return QStringLiteral("Sending user information...");
    case Step::Pass: return QStringLiteral("Sending user password...");
    case Step::Delete:
        return QStringLiteral("Deleting message ") + QString::number(msgNum) + QStringLiteral("...");
    // None, Stat, Retr and Quit show nothing while they run.
    default: return QString();
    }
}

QString doneText(Step step, const QString &host, int msgCount)
{
    switch (step) {
    case Step::Connect: return QStringLiteral("Connected to ") + host;
    case Step::User: return QStringLiteral("User authorized...");
    case Step::Pass: return QStringLiteral("Password verified...");
    // For example, msgCount 3 gives "3 message on server"; the text has no plural form.
    case Step::Stat: return QString::number(msgCount) + QStringLiteral(" message on server");
    case Step::Delete: return QStringLiteral("Message deleted.");
    default: return QString();
    }
}

QString failedText(Step step, const QString &error)
{
    // For example, Step::Pass with "-ERR bad" gives "Pass failed - -ERR bad". Step::None has an
    // empty name, so its text starts with " failed - ".
    return name(step) + QStringLiteral(" failed - ") + error;
}

QString loginRefusedText()
{
    return QStringLiteral("Username or password is not valid. Please correct and try again.");
}

} // namespace Pop3Steps
