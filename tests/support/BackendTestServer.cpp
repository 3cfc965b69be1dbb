/*
 * Swaps the process-wide resource folder setting for a temporary folder while the object lives,
 * and puts it back on destruction. Configuration changes collect in one JSON object that is
 * written out whole each time, while scenarios go straight to the running server.
 */
#include "support/BackendTestServer.h"

#include "foundation/BackendSession.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace hx::test {

BackendTestServer::BackendTestServer()
    : m_previousResourceDir(qgetenv("HARLIX_RESOURCE_DIR"))
{
    EXPECT_TRUE(m_server.listen()) << m_server.errorString().toStdString();
    const QDir original(QString::fromUtf8(m_previousResourceDir));
    for (const QString& entry : original.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        // This file must not be linked: writing the test's configuration would follow the link and
        // truncate the original.
        if (entry != QStringLiteral("ReleaseConfig.json"))
            QFile::link(original.filePath(entry), m_resources.filePath(entry));
    }
    qputenv("HARLIX_RESOURCE_DIR", m_resources.path().toUtf8());
    setHostUrl(m_server.baseUrl().toString());
    BackendSession::setTimeoutMs(3000);
}

BackendTestServer::~BackendTestServer()
{
    qputenv("HARLIX_RESOURCE_DIR", m_previousResourceDir);
    // Restores the default, not whatever timeout was set before construction.
    BackendSession::setTimeoutMs(BackendSession::kDefaultTimeoutMs);
}

void BackendTestServer::answer(const char* scenarioJson)
{
    QString error;
    const auto scenario = devserver::Scenario::fromJson(QJsonDocument::fromJson(scenarioJson).object(), &error);
    // A rejected scenario fails the test and returns here, so the server keeps its previous
    // answers.
    ASSERT_TRUE(scenario) << error.toStdString();
    m_server.setScenario(*scenario);
}

void BackendTestServer::setHostUrl(const QString& hostUrl)
{
    setConfigValue(QStringLiteral("Host URL"), hostUrl);
}

void BackendTestServer::setConfigValue(const QString& key, const QString& value)
{
    // Replaces an earlier value of the same key and keeps the others, so a changed host loses no
    // other setting.
    m_releaseConfig.insert(key, value);
    writeReleaseConfig();
}

void BackendTestServer::writeReleaseConfig()
{
    QFile config(m_resources.filePath(QStringLiteral("ReleaseConfig.json")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    config.write(QJsonDocument(m_releaseConfig).toJson());
}

} // namespace hx::test
