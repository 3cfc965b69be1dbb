#pragma once

#include "support/BackendTestServer.h"

#include <QByteArray>
#include <QString>

namespace hx::test {

// The development server as the update feed: the configuration's "UpdateUrlLatestVersion" and "Update Url Direct"
// point at /update/latest and /update/harlix-antivirus.deb on it (the signature is the package address + ".sig").
class UpdateFeed
{
public:
    UpdateFeed();

    devserver::DevServer& server() { return m_backend.server(); }
    // Serves a feed folder (latest, harlix-antivirus.deb, harlix-antivirus.deb.sig).
    void serveFolder(const QString& folder);
    // Answers the three addresses with these bodies; an empty one answers 404.
    void answer(const QByteArray& latest, const QByteArray& package = {}, const QByteArray& signature = {});
    int requestsTo(const QByteArray& path);

private:
    BackendTestServer m_backend;
};

} // namespace hx::test
