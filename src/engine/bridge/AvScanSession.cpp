#include "engine/bridge/AvScanSession.h"

#include "engine/bridge/AvManager.h"

AvScanSession::AvScanSession(AvManager& owner)
    : m_owner(owner)
{
}

AvScanSession::~AvScanSession()
{
    // A session handed out but never run must not keep every later scan out.
    if (!m_ended)
        end();
}

bool AvScanSession::claim()
{
    bool unused = false;
    return !m_ended && m_claimed.compare_exchange_strong(unused, true);
}

void AvScanSession::fileNotScanned(Cause cause, const QString& reason)
{
    ++m_notScanned;
    std::lock_guard lock(m_mutex);
    if (m_reason.isEmpty()) {
        m_reason = reason;
        m_cause = cause;
    }
}

void AvScanSession::fail(Cause cause, const QString& reason)
{
    std::lock_guard lock(m_mutex);
    m_outcome = Outcome::Failed;
    m_reason = reason;
    m_cause = cause;
}

void AvScanSession::passedOver(qsizetype prefixIndex, quint64 files)
{
    m_filesPassedOver += files;
    const size_t word = size_t(prefixIndex) / 64;
    if (prefixIndex >= 0 && word < m_passedOver.size())
        m_passedOver[word].fetch_or(quint64(1) << (prefixIndex % 64));
}

QStringList AvScanSession::foldersPassedOver() const
{
    QStringList folders;
    const QStringList& prefixes = AvManager::getIgnoredPaths();
    for (qsizetype index = 0; index < prefixes.size() && size_t(index) / 64 < m_passedOver.size(); ++index) {
        if (m_passedOver[size_t(index) / 64] & (quint64(1) << (index % 64)))
            folders.append(prefixes.at(index));
    }
    return folders;
}

void AvScanSession::end()
{
    if (m_ended.exchange(true))
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_outcome == Outcome::Running) {
            if (m_notScanned > 0)
                m_outcome = m_scanned > 0 ? Outcome::Incomplete : Outcome::Failed;
            else
                m_outcome = m_stop ? Outcome::Stopped : Outcome::Completed;
        }
    }
    m_owner.endScanSession(this);
}

AvScanSession::Outcome AvScanSession::outcome() const
{
    std::lock_guard lock(m_mutex);
    return m_outcome;
}

QString AvScanSession::reason() const
{
    std::lock_guard lock(m_mutex);
    return m_outcome == Outcome::Failed || m_outcome == Outcome::Incomplete ? m_reason : QString();
}

AvScanSession::Cause AvScanSession::cause() const
{
    std::lock_guard lock(m_mutex);
    return m_outcome == Outcome::Failed || m_outcome == Outcome::Incomplete ? m_cause : Cause::None;
}

QString AvScanSession::completionMessage() const
{
    switch (outcome()) {
    case Outcome::Failed:
        return m_notScanned > 0
            ? QStringLiteral("Scan failed: %1 (%2 files not scanned).").arg(reason(), QString::number(m_notScanned))
            : QStringLiteral("Scan failed: %1.").arg(reason());
    case Outcome::Incomplete:
        return QStringLiteral("Scan incomplete: %1 (%2 files not scanned).")
            .arg(reason(), QString::number(m_notScanned));
    default:
        return QString();
    }
}
