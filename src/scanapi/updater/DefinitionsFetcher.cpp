/*
 * Gathers a streamed transfer into memory, and bounds, hashes and writes each transfer's chunks as
 * they arrive.
 */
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

DefinitionsFetcher::Received::Received(QIODevice* target, qint64 maxBytes)
    : m_target(target)
    , m_maxBytes(maxBytes)
{
}

QString DefinitionsFetcher::Received::take(QByteArrayView chunk)
{
    m_count += chunk.size();
    // Checked before hashing and writing: with a bound of 10, chunks of 6 and 5 count 11, and the
    // second never reaches the target.
    if (m_count > m_maxBytes)
        return QStringLiteral("more than %1 bytes").arg(m_maxBytes);
    m_hash.addData(chunk);
    if (m_target->write(chunk.data(), chunk.size()) != chunk.size())
        return QStringLiteral("cannot write: %1").arg(m_target->errorString());
    return QString();
}
