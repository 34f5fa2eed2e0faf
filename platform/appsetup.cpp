/*
 * Sets the application-wide options that must be in place before the first window is made.
 */
#include "platform/appsetup.h"

#include <QApplication>
#include <QFont>

#include "platform/lineedit.h"

void setUpApplication(QApplication &app)
{
    // Hiding or closing the alert window must not end the program. main quits on closedForGood
    // instead.
    QApplication::setQuitOnLastWindowClosed(false);
    QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
    installPasswordStar(app);
}
