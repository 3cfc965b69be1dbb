#pragma once

#include "DefinitionsSandbox.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace hx::test {

// The world a whole start-up meets: the development server as the backend (the demo scenario, whose update-server
// answer names a signed definitions mirror on the same server) and a copy of the resource folder whose engine files
// are this build's, with updater settings that trust the mirror's throwaway key. The application's configuration
// points at both while the sandbox exists, and links the application opens in a browser are only recorded (an
// "xdg-open" of the sandbox comes first on PATH).
class StartupSandbox
{
public:
    StartupSandbox();
    ~StartupSandbox();
    StartupSandbox(const StartupSandbox&) = delete;
    StartupSandbox& operator=(const StartupSandbox&) = delete;

    // False (with a message) when the mirror, the server or the resource folder cannot be set up.
    bool setUp(QString* error);

    DefinitionsSandbox& definitions() { return m_definitions; }
    devserver::DevServer& server() { return m_definitions.server(); }
    QString resourceFolder() const { return m_resources.path(); }

    // One more value of the application's configuration (e.g. the update feed's address).
    bool setConfigValue(const QString& key, const QString& value, QString* error);
    // Lets the other user of OtherUser.h run the application in the sandbox: the resource folder becomes readable
    // and the link recorder that user's.
    bool openToOtherUser(QString* error);

    // The backend closes the connection of every white-label request from now on.
    void failLabelSettings();
    // The backend's list of definitions update servers from now on.
    bool setUpdateServers(const QStringList& servers, QString* error);
    // Copies the mirror's signed set as it is now into the resource folder, as the set an installation ships beside
    // its engine files.
    bool shipMirrorSet(QString* error);
    // Requests whose path begins with the prefix, so far.
    int requestCount(const QByteArray& pathPrefix);
    // The links handed to "xdg-open" so far, in order.
    QStringList openedLinks() const;

private:
    bool writeResourceFolder(QString* error);
    bool writeReleaseConfig(QString* error);
    bool applyScenario(QString* error);
    bool installLinkRecorder(QString* error);

    DefinitionsSandbox m_definitions;
    QTemporaryDir m_resources;
    QTemporaryDir m_tools;
    QJsonObject m_scenario;
    QJsonObject m_releaseConfig;
    QByteArray m_previousResourceDir;
    QByteArray m_previousPath;
};

} // namespace hx::test
