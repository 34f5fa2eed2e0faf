#include "processmessages.h"

#include <QCoreApplication>

void processMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}
