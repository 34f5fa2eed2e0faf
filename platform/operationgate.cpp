#include "platform/operationgate.h"

#include <utility>

#include <QObject>
#include <QTimer>

OperationGate::Scope::Scope(OperationGate &gate) : m_gate(gate)
{
    ++m_gate.m_depth;
}

OperationGate::Scope::~Scope()
{
    m_gate.leave();
}

OperationGate::OperationGate(QObject *context, Actions actions)
    : m_context(context), m_actions(std::move(actions))
{
}

bool OperationGate::admit()
{
    if (!busy())
        return true;
    if (m_actions.refuse)
        m_actions.refuse();
    return false;
}

bool OperationGate::keepClose()
{
    if (!busy())
        return false;
    m_closeKept = true;
    return true;
}

void OperationGate::leave()
{
    if (--m_depth > 0)
        return;
    if (m_actions.finished)
        m_actions.finished();
    // The finished action may have started new work under the gate.
    if (!m_closeKept || busy())
        return;
    m_closeKept = false;
    // The close runs from the event loop, outside whatever the work was called from.
    if (m_context && m_actions.close)
        QTimer::singleShot(0, m_context.data(), m_actions.close);
}
