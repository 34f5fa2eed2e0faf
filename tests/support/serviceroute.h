#pragma once

#include <memory>
#include <vector>

#include <QByteArray>

class ScriptedServer;

// Routes the socket layer's lookup of one service name to scripted servers, one connection
// each, in turn, so that a client whose port is a fixed service name meets a new server in
// every session. A connection past the last server finds the name unknown. The system's
// lookup is back when the route goes.
class ServiceRoute
{
public:
    ServiceRoute(QByteArray service, std::vector<const ScriptedServer *> servers);
    ~ServiceRoute();
    ServiceRoute(const ServiceRoute &) = delete;
    ServiceRoute &operator=(const ServiceRoute &) = delete;

    // The connections looked up so far.
    int connections() const { return *m_connections; }

private:
    std::shared_ptr<int> m_connections = std::make_shared<int>(0);
};
