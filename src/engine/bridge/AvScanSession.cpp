/*
 * Tallies what one scan did and settles its outcome from the tally. While the scan runs, files and
 * folders are counted in atomics, and the mutex guards the outcome with its reason and cause.
 * end() turns the counts into an outcome once, unless fail() has already set one, and then frees
 * the manager's slot. The outcome, reason and completion message are therefore meaningful only
 * after end(). Other users' files and folders are counted but kept out of that decision.
 */
#include "engine/bridge/AvScanSession.h"

#include "engine/bridge/AvManager.h"

#include <algorithm>

namespace {

using Cause = AvScanSession::Cause;

bool countsFolders(Cause cause)
{
    return cause == Cause::FolderNotOpened || cause == Cause::OthersFolderNotOpened;
}

// A file the engine was given but did not scan whole, for want of a limit or of read access: the engine itself worked.
bool isFileLimit(Cause cause)
{
    return cause == Cause::FileTooLarge || cause == Cause::EngineLimit || cause == Cause::FileNotPermitted
        || cause == Cause::FileReadError;
}

} // namespace

quint64 AvScanSession::Shortfall::files() const
{
    quint64 files = 0;
    for (int cause = 0; cause < kCauseCount; ++cause) {
        if (!countsFolders(Cause(cause)) && !leavesOutcome(Cause(cause)))
            files += counts[std::size_t(cause)];
    }
    return files;
}

bool AvScanSession::Shortfall::isEmpty() const
{
    return std::all_of(counts.cbegin(), counts.cend(), [](quint64 count) { return count == 0; });
}

AvScanSession::Shortfall& AvScanSession::Shortfall::operator+=(const Shortfall& other)
{
    for (std::size_t cause = 0; cause < counts.size(); ++cause)
        counts[cause] += other.counts[cause];
    return *this;
}

bool AvScanSession::leavesOutcome(Cause cause)
{
    return cause == Cause::OthersFileNotPermitted || cause == Cause::OthersFolderNotOpened;
}

// The list must follow the order of the enum, since the cause is the index; the assertion below
// notices a changed count, not a changed order. Renaming a key makes records stored under the old
// one read back as Cause::None.
QString AvScanSession::causeKey(Cause cause)
{
    static const QStringList keys { QString(), QStringLiteral("EngineNotReady"), QStringLiteral("FolderNotReadable"),
        QStringLiteral("NameNotConverted"), QStringLiteral("EngineError"), QStringLiteral("ProcessingFailed"),
        QStringLiteral("AnotherScanRunning"), QStringLiteral("ItemNotFound"), QStringLiteral("FolderTooDeep"),
        QStringLiteral("FileTooLarge"), QStringLiteral("EngineLimit"), QStringLiteral("FileNotPermitted"),
        QStringLiteral("FileReadError"), QStringLiteral("FolderNotOpened"), QStringLiteral("OthersFileNotPermitted"),
        QStringLiteral("OthersFolderNotOpened"), QStringLiteral("FixedFolder") };
    static_assert(kCauseCount == 17, "every cause has a stored name");
    return keys.value(qsizetype(cause));
}

AvScanSession::Cause AvScanSession::causeFromKey(const QString& key)
{
    // Starts at 1 because Cause::None has the empty key; an empty or unknown key falls through to
    // None.
    for (int cause = 1; cause < kCauseCount; ++cause) {
        if (causeKey(Cause(cause)) == key)
            return Cause(cause);
    }
    return Cause::None;
}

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
    // The exchange lets one of several concurrent callers win; an ended session cannot be claimed
    // at all.
    return !m_ended && m_claimed.compare_exchange_strong(unused, true);
}

// Counts each call, but keeps the first non-empty reason and its cause, so the message names what
// went wrong first.
void AvScanSession::fileNotScanned(Cause cause, const QString& reason)
{
    ++m_byCause[std::size_t(cause)];
    if (leavesOutcome(cause))
        return;
    std::lock_guard lock(m_mutex);
    if (m_reason.isEmpty()) {
        m_reason = reason;
        m_cause = cause;
    }
}

// Replaces any reason noted earlier, and end() then leaves the outcome as Failed whatever the
// counts say.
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
    // Index 70 is bit 6 of word 1. The two words hold 128 prefixes; an index outside them sets no
    // bit, though its files are still counted.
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
    // The exchange lets one caller through, so the outcome is settled and the slot released once.
    if (m_ended.exchange(true))
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_outcome == Outcome::Running) {
            // Takes no lock, so it may be called with m_mutex held. Working from one copy also
            // keeps the subtraction below from wrapping, as each cause taken off is part of
            // files().
            const Shortfall counted = shortfall();
            const quint64 notScanned = counted.files();
            // What remains are failures of the engine or the walk. With nothing scanned, two files
            // too large and one EngineError leave 1, a failed scan; the two large files alone
            // leave 0, an incomplete one.
            quint64 engineFailures = notScanned;
            for (int cause = 0; cause < kCauseCount; ++cause) {
                if (isFileLimit(Cause(cause)))
                    engineFailures -= counted.count(Cause(cause));
            }
            // Nothing scanned because the engine failed is a failed scan; files it could not read or scan whole,
            // however many, leave an incomplete one.
            if (engineFailures > 0 && m_scanned == 0)
                m_outcome = Outcome::Failed;
            else if (notScanned > 0 || counted.count(Cause::FolderNotOpened) > 0)
                m_outcome = Outcome::Incomplete;
            else
                m_outcome = m_stop ? Outcome::Stopped : Outcome::Completed;
        }
    }
    // Called after m_mutex is released and the outcome is set, since the next scan may begin as
    // soon as the slot is free.
    m_owner.endScanSession(this);
}

// Each counter is read on its own, so during a scan the copy may mix slightly different moments.
AvScanSession::Shortfall AvScanSession::shortfall() const
{
    Shortfall shortfall;
    for (std::size_t cause = 0; cause < m_byCause.size(); ++cause)
        shortfall.counts[cause] = m_byCause[cause];
    return shortfall;
}

AvScanSession::Outcome AvScanSession::outcome() const
{
    std::lock_guard lock(m_mutex);
    return m_outcome;
}

// Empty while the scan still runs, even if fileNotScanned() has already noted a reason.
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

// Must not be called with m_mutex held, as outcome() and reason() each lock it.
QString AvScanSession::completionMessage() const
{
    const quint64 notScanned = filesNotScanned();
    switch (outcome()) {
    case Outcome::Failed:
        return notScanned > 0
            ? QStringLiteral("Scan failed: %1 (%2 files not scanned).").arg(reason(), QString::number(notScanned))
            : QStringLiteral("Scan failed: %1.").arg(reason());
    case Outcome::Incomplete: {
        // Folders are given separately because filesNotScanned() leaves them out; a scan can be
        // incomplete with 0 files and 2 folders.
        const quint64 folders = m_byCause[std::size_t(Cause::FolderNotOpened)];
        const QString counts = folders > 0
            ? QStringLiteral("%1 files not scanned, %2 folders not read").arg(notScanned).arg(folders)
            : QStringLiteral("%1 files not scanned").arg(notScanned);
        return QStringLiteral("Scan incomplete: %1 (%2).").arg(reason(), counts);
    }
    default:
        return QString();
    }
}
