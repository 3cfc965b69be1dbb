/*
 * Lets a test act as the update server: the constructor points the configuration's two update
 * addresses at a local development server, the test then supplies a folder or byte strings as
 * content, and afterwards counts the requests that arrived.
 */
#include "UpdateFeed.h"

namespace hx::test {

using devserver::HttpRequest;
using devserver::HttpResponse;

UpdateFeed::UpdateFeed()
{
    const QString base = m_backend.server().baseUrl().toString();
    m_backend.setConfigValue(QStringLiteral("UpdateUrlLatestVersion"), base + QStringLiteral("/update/latest"));
    m_backend.setConfigValue(
        QStringLiteral("Update Url Direct"), base + QStringLiteral("/update/harlix-antivirus.deb"));
}

void UpdateFeed::serveFolder(const QString& folder)
{
    m_backend.server().mountFolder("/update/", folder);
}

void UpdateFeed::answer(const QByteArray& latest, const QByteArray& package, const QByteArray& signature)
{
    const auto route = [this](const QByteArray& path, const QByteArray& body) {
        // The handler runs long after answer() has returned, so it keeps its own copy of the body.
        m_backend.server().addRoute(path, [body](const HttpRequest&) {
            return body.isEmpty() ? HttpResponse::notFound()
                                  : HttpResponse::text(body, 200, QByteArrayLiteral("application/octet-stream"));
        });
    };
    route("/update/latest", latest);
    route("/update/harlix-antivirus.deb", package);
    route("/update/harlix-antivirus.deb.sig", signature);
}

int UpdateFeed::requestsTo(const QByteArray& path)
{
    int count = 0;
    // Each exact match adds 1, so a request for the ".sig" address does not count as one for the
    // package.
    for (const HttpRequest& request : m_backend.server().requests())
        count += request.path == path;
    return count;
}

} // namespace hx::test
