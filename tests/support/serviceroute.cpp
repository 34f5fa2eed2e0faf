/*
 * Redirects TWSocket's service lookup while alive: the n-th lookup of the given name gets the n-th
 * server's port, later lookups and other names get -1; the destructor clears the lookup.
 */
#include "tests/support/serviceroute.h"

#include <utility>

#include "platform/wait.h" // wsocket.h holds the wait by QPointer
#include "platform/wsocket.h"
#include "tests/support/scriptedserver.h"

ServiceRoute::ServiceRoute(QByteArray service, std::vector<const ScriptedServer *> servers)
{
    TWSocket::setServiceLookup([service = std::move(service), servers = std::move(servers),
                                count = m_connections](const QByteArray &name) {
        if (name != service)
            return -1;
        const std::size_t next = std::size_t((*count)++);
        return next < servers.size() ? int(servers[next]->port()) : -1;
    });
}

ServiceRoute::~ServiceRoute()
{
    TWSocket::setServiceLookup({});
}
