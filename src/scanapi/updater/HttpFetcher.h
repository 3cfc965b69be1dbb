#pragma once

#include "scanapi/updater/DefinitionsFetcher.h"

#include <QList>
#include <QSslCertificate>

#include <memory>

class QNetworkAccessManager;
struct UpdaterSettings;

// Blocking HTTP(S) downloads for the updater: only the given certificate authorities are trusted, redirects are not
// followed, every transfer is bounded in size and time, and a server is judged by the server rules on the addresses
// its name resolves to (ServerRequest).
class HttpFetcher : public DefinitionsFetcher
{
public:
    HttpFetcher(const UpdaterSettings& settings, const QList<QSslCertificate>& authorities);
    ~HttpFetcher();

    // Streams the body of a 200 answer into target, refusing anything longer than maxBytes; the SHA-256 of what was
    // written.
    std::optional<QByteArray> fetchTo(const QUrl& url, QIODevice* target, qint64 maxBytes, QString* error) override;

private:
    std::unique_ptr<QNetworkAccessManager> m_network;
    const UpdaterSettings& m_settings;
    QList<QSslCertificate> m_authorities;
};
