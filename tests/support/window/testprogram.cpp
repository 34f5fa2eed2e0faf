/*
 * Sets up and undoes one test's program environment. The constructor applies application setup
 * when a QApplication exists, points the program folder at the temporary folder and fixes the date
 * and time texts. The destructor checks the dialog script, then reverses those settings.
 */
#include "tests/support/window/testprogram.h"

#include <QApplication>
#include <QTest>

#include "platform/appsetup.h"
#include "platform/datetimetext.h"
#include "platform/paths.h"

TestProgram::TestProgram(const QString &date, const QString &time)
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        setUpApplication(*app);
    ProgramFolder::setOverride(m_dir.path());
    DateTimeText::setNowTexts(date, time);
}

TestProgram::~TestProgram()
{
    // The destructor body runs before the members end, so the script still holds its unanswered
    // dialogs. qFail reports how many there are and their texts.
    const int unanswered = Dialogs::script().unansweredCount();
    if (unanswered > 0) {
        QTest::qFail(qPrintable(QStringLiteral("%1 dialog(s) left unanswered: %2")
                                    .arg(unanswered)
                                    .arg(Dialogs::script().texts().join(QStringLiteral(" | ")))),
                     __FILE__, __LINE__);
    }
    DateTimeText::clearNowTexts();
    ProgramFolder::setOverride(QString());
}

QStringList TestProgram::soundNames()
{
    QStringList names;
    // Reads the names in the order that Sound::requests() gives them.
    for (const Sound::Request &r : Sound::requests())
        names << r.name;
    return names;
}
