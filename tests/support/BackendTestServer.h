#pragma once

#include "DevServer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QTemporaryDir>

namespace hx::test {

// A development server on a loopback port with the application's configuration pointed at it: a copy of the resource
// folder whose ReleaseConfig.json names the server as "Host URL". Backend requests time out after a short while.
class BackendTestServer
{
public:
    BackendTestServer();
    ~BackendTestServer();

    devserver::DevServer& server() { return m_server; }
    // Replaces the server's answers with this scenario text.
    void answer(const char* scenarioJson);
    // Points the configuration at a host (e.g. a closed port).
    void setHostUrl(const QString& hostUrl);
    // Sets one more configuration value (e.g. the update feed's addresses).
    void setConfigValue(const QString& key, const QString& value);

private:
    devserver::DevServer m_server;
    QTemporaryDir m_resources;
    QByteArray m_previousResourceDir;
    QJsonObject m_releaseConfig;

    void writeReleaseConfig();
};

} // namespace hx::test
