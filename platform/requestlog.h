#pragma once

#include <QList>

// The requests a service was asked for while a test records them, for the services whose
// effect a test cannot see (a sound played, a program started).
template <typename Request>
class RequestLog
{
public:
    // Starts recording afresh: the requests kept before are dropped.
    void start()
    {
        m_requests.clear();
        m_recording = true;
    }
    void stop() { m_recording = false; }
    bool recording() const { return m_recording; }
    // Keeps the request while recording.
    void keep(const Request &request)
    {
        if (m_recording)
            m_requests.append(request);
    }
    QList<Request> requests() const { return m_requests; }
    void clear() { m_requests.clear(); }

private:
    bool m_recording = false;
    QList<Request> m_requests;
};
