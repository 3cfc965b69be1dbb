#include "scanapi/updater/DefinitionsFetcher.h"

#include <QBuffer>

std::optional<QByteArray> DefinitionsFetcher::fetch(const QUrl& url, qint64 maxBytes, QString* error)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!fetchTo(url, &buffer, maxBytes, error))
        return std::nullopt;
    return buffer.data();
}
