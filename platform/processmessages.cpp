#include "processmessages.h"

#include <QCoreApplication>

void processMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

TMessagePump::TMessagePump(int intervalMs)
    : m_interval(intervalMs)
{
    m_since.start();
}

void TMessagePump::pump()
{
    if (m_since.elapsed() < m_interval)
        return;
    processMessages();
    m_since.restart();
}
