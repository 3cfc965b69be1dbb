/*
 * Decides which part of a settings value can be used, going by the type each variant actually
 * holds. checkedValue() finds the key's kind in keyKinds(), refuses a value of another kind and
 * passes lists to checkedItems(), which runs one check per item. Checks for structured items end
 * in checkedRecord(), which refuses the record or removes single fields according to their need.
 * An empty optional means that nothing can be kept. Dropped items and fields are logged under a
 * place such as "QuarantinedThreats[2].ACTION".
 */
#include "foundation/DefaultsValueCheck.h"

#include "foundation/DefaultsKeys.h"
#include "foundation/ScheduleEntry.h"
#include "platform/UserDefaults.h"

#include <QHash>

namespace DefaultsValueCheck {
namespace {

enum class Kind
{
    Bool,
    Number,
    Text,
    // For a key that may hold either form; the value is kept as found, not converted to one of
    // them.
    NumberOrText,
    List,
    Map,
    Data
};

// Compares the stored type and never converts, so the text "5" is no Number and the number 1 is no
// Bool. Five numeric types count as Number, so an integer and a double are equally acceptable.
bool isKind(const QVariant& value, Kind kind)
{
    const int type = value.typeId();
    const bool number = type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong
        || type == QMetaType::ULongLong || type == QMetaType::Double;
    switch (kind) {
    case Kind::Bool:
        return type == QMetaType::Bool;
    case Kind::Number:
        return number;
    case Kind::Text:
        return type == QMetaType::QString;
    case Kind::NumberOrText:
        return number || type == QMetaType::QString;
    case Kind::List:
        return type == QMetaType::QVariantList;
    case Kind::Map:
        return type == QMetaType::QVariantMap;
    case Kind::Data:
        return type == QMetaType::QByteArray;
    }
    return false;
}

// How a record depends on one of its fields.
enum class Need
{
    Required, // present and of its kind, or the record cannot serve
    Vital, // of its kind when present, or the record cannot serve
    Optional, // of its kind when present, or the field alone is dropped
};

// What checkedRecord() demands of one field: the kind it must have and what happens to the record
// when it does not.
struct Field
{
    Kind kind;
    Need need;
};

using Fields = QHash<QString, Field>;

// A field that holds no value: the program stores null for a value it does not know (a threat's details, or the name
// of a copy found without its record), which reads back as absent.
bool holdsNothing(const QVariantMap& record, QVariantMap::const_iterator found)
{
    // The end iterator has to be ruled out first, as the other two tests dereference it.
    return found == record.cend() || !found.value().isValid() || found.value().typeId() == QMetaType::Nullptr;
}

// A record of the named fields, by their needs. Fields not named are kept as they are.
std::optional<QVariantMap> checkedRecord(const QString& place, const QVariant& item, const Fields& fields)
{
    if (!isKind(item, Kind::Map))
        return std::nullopt;
    QVariantMap record = item.toMap();
    // The first pass only judges. Refusing here, before anything is removed, keeps a doomed record
    // from logging its dropped fields as well.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        const auto found = record.constFind(it.key());
        // An empty field fails only if Required. A filled one must have its kind, but an Optional
        // misfit is let through here and removed by the second pass.
        const bool fits = holdsNothing(record, found) ? it->need != Need::Required : isKind(found.value(), it->kind);
        if (!fits && it->need != Need::Optional)
            return std::nullopt;
    }
    // Only Optional fields can still be of the wrong kind now. The loop walks the field table and
    // not the record, so removing from the record does not disturb it.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        const auto found = record.constFind(it.key());
        if (holdsNothing(record, found) || isKind(found.value(), it->kind))
            continue;
        UserDefaults::logDropped(place + u'.' + it.key());
        record.remove(it.key());
    }
    return record;
}

// For example, a record whose ACTION is a number survives without ACTION, but one whose
// FILE_PATH_BYTES is a text is refused whole, although leaving that field out would be fine. The
// field names, odd spelling included, must match the stored ones.
std::optional<QVariantMap> checkedQuarantineRecord(const QString& place, const QVariant& item)
{
    // The paths name the file and its copy: without them readable the record cannot be trusted to restore anything.
    static const Fields fields {
        { QStringLiteral("FILE_PATH"), { Kind::Text, Need::Required } },
        { QStringLiteral("QURANTINED_FILE_PATH"), { Kind::Text, Need::Vital } },
        { QStringLiteral("FILE_PATH_BYTES"), { Kind::Data, Need::Vital } },
        { QStringLiteral("THREAT_NAME"), { Kind::Text, Need::Optional } },
        { QStringLiteral("ACTION"), { Kind::Text, Need::Optional } },
        { QStringLiteral("RISK_CATEGORY"), { Kind::Text, Need::Optional } },
        { QStringLiteral("RISK_LEVEL"), { Kind::Text, Need::Optional } },
        { QStringLiteral("ACTION_RESULT"), { Kind::Text, Need::Optional } },
        { QStringLiteral("TIMESTAMP"), { Kind::Number, Need::Optional } },
        { QStringLiteral("THREAT_DETAILS"), { Kind::Text, Need::Optional } },
        { QStringLiteral("FILE_IDENTITY"), { Kind::Text, Need::Optional } },
        { QStringLiteral("FILE_MODE"), { Kind::Number, Need::Optional } },
    };
    return checkedRecord(place, item, fields);
}

// Checks a move in two layers: first the outer map, then the maps nested in it. The whole move is
// refused if its quarantine record is, since the move is kept only together with a usable record.
std::optional<QVariantMap> checkedPendingMove(const QString& place, const QVariant& item)
{
    static const Fields fields {
        { QStringLiteral("MOVE"), { Kind::Text, Need::Required } },
        { QStringLiteral("RECORD"), { Kind::Map, Need::Required } },
        { QStringLiteral("RESTORE_TO"), { Kind::Map, Need::Vital } },
    };
    // A restore target needs only a path as text; its other fields are kept unchecked.
    static const Fields target { { QStringLiteral("FILE_PATH"), { Kind::Text, Need::Required } } };
    std::optional<QVariantMap> move = checkedRecord(place, item, fields);
    if (!move)
        return std::nullopt;
    // The longer place makes a dropped inner field show up as, say,
    // "QuarantinePendingMoves[0].RECORD.ACTION".
    const std::optional<QVariantMap> record
        = checkedQuarantineRecord(place + QStringLiteral(".RECORD"), move->value(QStringLiteral("RECORD")));
    const QVariant restoreTo = move->value(QStringLiteral("RESTORE_TO"));
    // An absent RESTORE_TO reads as an invalid variant and is passed over. The checked target need
    // not be stored back: its only named field is Required, so the check refuses or changes
    // nothing.
    if (!record || (restoreTo.isValid() && !checkedRecord(place, restoreTo, target)))
        return std::nullopt;
    // The checked record replaces the stored one, because it may have lost Optional fields of the
    // wrong kind.
    move->insert(QStringLiteral("RECORD"), *record);
    return move;
}

// The ID alone has to be present. Type, time, days and paths may be missing, but one of the wrong
// kind refuses the entry, whereas a bad status, selection, scan state or postponement is merely
// removed.
std::optional<QVariantMap> checkedScheduleEntry(const QString& place, const QVariant& item)
{
    // What to scan and when: an entry that cannot say is dropped, never run at a time it did not name.
    static const Fields fields {
        { ScheduleEntry::kID, { Kind::Text, Need::Required } },
        { ScheduleEntry::kType, { Kind::Text, Need::Vital } },
        { ScheduleEntry::kTime, { Kind::Number, Need::Vital } },
        { ScheduleEntry::kDays, { Kind::Text, Need::Vital } },
        { ScheduleEntry::kCustomPaths, { Kind::List, Need::Vital } },
        { ScheduleEntry::kStatus, { Kind::Bool, Need::Optional } },
        { ScheduleEntry::kSelected, { Kind::Bool, Need::Optional } },
        { ScheduleEntry::kScanState, { Kind::Text, Need::Optional } },
        { ScheduleEntry::kPostponedUntil, { Kind::Number, Need::Optional } },
    };
    return checkedRecord(place, item, fields);
}

// With no fields named, the item only has to be a map and comes back unchanged.
std::optional<QVariantMap> checkedMap(const QString& place, const QVariant& item)
{
    return checkedRecord(place, item, {});
}

// The place goes unused; it is there so that checkedItems() can call this like the other checks.
std::optional<QVariant> checkedText(const QString&, const QVariant& item)
{
    return isKind(item, Kind::Text) ? std::optional<QVariant>(item) : std::nullopt;
}

// A list whose items are checked one by one: an item that cannot serve is dropped alone.
template <typename Check> QVariant checkedItems(const QString& key, const QVariantList& items, Check check)
{
    QVariantList kept;
    for (qsizetype i = 0; i < items.size(); ++i) {
        // The index counts positions in the stored list, not in kept: if items 0 and 2 are bad,
        // the log names [0] and [2].
        const QString place = QStringLiteral("%1[%2]").arg(key).arg(i);
        if (const auto item = check(place, items.at(i)))
            kept.append(*item);
        else
            UserDefaults::logDropped(place);
    }
    // May be empty when no item passed; the list itself still counts as a valid value.
    return kept;
}

const QHash<QString, Kind>& keyKinds()
{
    using namespace DefaultsKeys;
    // Built once, at the first call. It gives the kind of the whole value; what a list's items
    // must look like is chosen in checkedValue(), so a new list key needs a branch there too if
    // its items are to be checked.
    static const QHash<QString, Kind> kinds {
        { NotFirstRun, Kind::Bool },
        { exitTrayClicked, Kind::Bool },
        { UD_INSTALLATION_REPORTED, Kind::Bool },
        { UD_POSTINSTALLURL_SHOWED, Kind::Bool },
        { LanguageCode, Kind::Text },
        { EXIT_ON_CLOSE, Kind::Bool },
        { LoginItemRegistrationPending, Kind::Bool },
        { RUN_AT_STARTUP, Kind::Bool },
        { VirtualCountry, Kind::Text },
        { VirtualCountryCode, Kind::Text },
        { VirtualIP, Kind::Text },
        { VpnStatus, Kind::Number },
        { UDSkipVersion, Kind::Text },
        { Autoscan, Kind::Bool },
        { ScanType, Kind::Number },
        { UDLastScanDocumentsTimestamp, Kind::Number },
        { ScheduledScan, Kind::List },
        { AppLogs, Kind::List },
        { QuarantinedThreats, Kind::List },
        { QuarantinePendingMoves, Kind::List },
        { AvLastDefinitionsUpdate, Kind::Number },
        { AntivirusScheduledScans, Kind::List },
        { AntivirusActiveProtection, Kind::Bool },
        { AvQuarantineAutoremoveDays, Kind::Number },
        { AvDefinitionAutoupdatePeriodHours, Kind::Number },
        { avDefinitionsAutoupdate, Kind::Bool },
        { SUPPORT_LINK, Kind::Text },
        { POSTINSTALL_LINK, Kind::Text },
        { POSTUNINSTALL_LINK, Kind::Text },
        { AUTOUPDATE, Kind::Bool },
        { vpnAutoconnect, Kind::Bool },
        { vpnAdBlockingEnabled, Kind::Bool },
        { vpnDataCompressionEnabled, Kind::Bool },
        { RealIpAddress, Kind::Text },
        { Country, Kind::Text },
        { eulaConfirmed, Kind::Bool },
        { Blockers, Kind::Bool },
        { AdsBlocker, Kind::Bool },
        { TrackersBlockerChrome, Kind::Bool },
        { TrackersBlockerFirefox, Kind::Bool },
        { BlockedDomains, Kind::Map },
        { AutoscanPeriodDay, Kind::Number },
        { AutoscanPeriodTime, Kind::Number },
        { ScanTypeDeepScan, Kind::Bool },
        { UDLastScanDarkWeb, Kind::NumberOrText },
        { DisableScanNotification, Kind::Bool },
        { VaultPasswordOption, Kind::Number },
        { ExtensionStatistics, Kind::Map },
        { ExtensionBlockedCookies, Kind::List },
        { DocumentScannerPatterns, Kind::List },
        { DocumentScannerShowCustomPatterns, Kind::Bool },
        { DocumentScannerIgnoredFilepaths, Kind::List },
        { labelconfig, Kind::Data },
        { AV_ALLOWED_ITEMS_STORE, Kind::Data },
        { KEY_AV_HISTORY_AUTOREMOVE_DAYS, Kind::Number },
        { StatThreatsBlocked, Kind::Number },
        { StatFilesScanned, Kind::Number },
    };
    return kinds;
}

} // namespace

std::optional<QVariant> checkedValue(const QString& key, const QVariant& value)
{
    using namespace DefaultsKeys;
    // keyKinds() returns a reference to the same table each time, which is what makes the
    // comparison with cend() valid.
    const auto kind = keyKinds().constFind(key);
    // A key this version does not know is kept as it is (a later version may have written it).
    if (kind == keyKinds().cend())
        return value;
    // A wrong kind refuses the whole value, and nothing is logged at this point.
    if (!isKind(value, kind.value()))
        return std::nullopt;
    // Meaningful only for the list keys below, whose value has just been shown to be a list; other
    // kinds ignore it.
    const QVariantList items = value.toList();
    // From here on a list is never refused as a whole: it comes back with its bad items left out.
    if (key == QuarantinedThreats)
        return checkedItems(key, items, checkedQuarantineRecord);
    if (key == QuarantinePendingMoves)
        return checkedItems(key, items, checkedPendingMove);
    if (key == AntivirusScheduledScans)
        return checkedItems(key, items, checkedScheduleEntry);
    if (key == ScheduledScan || key == ExtensionBlockedCookies || key == DocumentScannerPatterns)
        return checkedItems(key, items, checkedMap);
    if (key == AppLogs || key == DocumentScannerIgnoredFilepaths)
        return checkedItems(key, items, checkedText);
    // Flags, numbers, texts, maps and raw bytes need nothing beyond the kind check above.
    return value;
}

} // namespace DefaultsValueCheck
