/*
 * Turns the per-cause counts of a scan into translated sentences. ownLines and othersLines both
 * word their causes through line(), which picks the text for a count and writes the number into
 * it. fromStored rebuilds the counts from a history entry, so that the same two functions can word
 * an old scan. A cause with a count of zero gives no line.
 */
#include "screens/scan/ScanShortfallText.h"

#include "foundation/AppLocale.h"
#include "foundation/LocalString.h"
#include "screens/scan/AntivirusResultsVC.h"

namespace ScanShortfallText {

using Cause = AvScanSession::Cause;

namespace {

// The count fills the lowest numbered placeholder of the text. Where a text has a second one, the
// caller fills it with its own arg() afterwards, so the count has to come first.
QString line(const char* key, quint64 count)
{
    return LocalString::forCount(QLatin1String(key), qint64(count)).arg(AppLocale::locale().toString(qint64(count)));
}

} // namespace

QStringList ownLines(
    const AvScanSession::Shortfall& shortfall, std::optional<quint64> sizeLimit, const QStringList& foldersPassedOver)
{
    QStringList lines;
    for (int index = 1; index < AvScanSession::kCauseCount; ++index) {
        const Cause cause = Cause(index);
        const quint64 count = shortfall.count(cause);
        if (count == 0 || AvScanSession::leavesOutcome(cause))
            continue;
        switch (cause) {
        case Cause::FileTooLarge:
            // The limit is shown in whole units of 1024 * 1024 bytes, rounded down: 2621440 bytes
            // shows as 2.
            lines << (sizeLimit ? line("ScanShortfall_FileTooLarge", count)
                                      .arg(AppLocale::locale().toString(qint64(*sizeLimit / (1024 * 1024))))
                                : line("ScanShortfall_FileTooLargeNoLimit", count));
            break;
        case Cause::EngineLimit:
            lines << line("ScanShortfall_EngineLimit", count);
            break;
        case Cause::FileNotPermitted:
            lines << line("ScanShortfall_FileNotPermitted", count);
            break;
        case Cause::FileReadError:
            lines << line("ScanShortfall_FileReadError", count);
            break;
        case Cause::FolderNotOpened:
            lines << line("ScanShortfall_FolderNotOpened", count);
            break;
        default:
            lines << line("AntivirusResults_ScanIncomplete", count)
                         .arg(AntivirusResultsVC::causeText(cause, foldersPassedOver));
            break;
        }
    }
    return lines;
}

QStringList othersLines(const AvScanSession::Shortfall& shortfall)
{
    QStringList lines;
    if (const quint64 files = shortfall.count(Cause::OthersFileNotPermitted))
        lines << line("ScanShortfall_OthersFileNotPermitted", files);
    if (const quint64 folders = shortfall.count(Cause::OthersFolderNotOpened))
        lines << line("ScanShortfall_OthersFolderNotOpened", folders);
    return lines;
}

AvScanSession::Shortfall fromStored(const QVariantMap& byCause)
{
    AvScanSession::Shortfall shortfall;
    for (auto it = byCause.cbegin(); it != byCause.cend(); ++it) {
        const Cause cause = AvScanSession::causeFromKey(it.key());
        // Without the lower bound a stored -1 would become 18446744073709551615. A value that is
        // not a number counts as 0.
        if (cause != Cause::None)
            shortfall.counts[std::size_t(cause)] = quint64(std::max<qint64>(it.value().toLongLong(), 0));
    }
    return shortfall;
}

} // namespace ScanShortfallText
