/*
 * Keeps the scan history on disk and turns runs into archive maps and back. A write goes from
 * toArchive through KeyedArchive::encode to SafeFile::write, and a read comes back through
 * readFile, decodeList and fromArchive. Changes to the list load it whole, alter it in memory and
 * write it whole, all while storeMutex is held; readModels and writeModels take no lock themselves
 * and count on their caller for it. A run's archive does not include its threats, so a run read
 * from the list has none until loadModelThreats is called, and saving the run does not save them.
 */
#include "engine/history/AvHistoryItem.h"

#include "foundation/DefaultsKeys.h"
#include "platform/KeyedArchive.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <cmath>
#include <mutex>

namespace {

// The writer and the reader of a file must pass the same name, so each kind of record has one
// shared constant.
const QString kItemClass = QStringLiteral("AvHistoryItem");
const QString kThreatClass = QStringLiteral("AvHistoryItemThreat");

// Guards every read-modify-write of the history files.
std::recursive_mutex& storeMutex()
{
    // A local static is built on first use, and the language makes that first use thread-safe, so
    // the lock does not depend on the start-up order of other globals.
    static std::recursive_mutex mutex;
    return mutex;
}

// The types fromArchive demands before it converts anything; a run that fails the check is dropped
// whole. They have to match what toArchive produces: qint64 members are LongLong, double members
// are Double, and the folder list is a QVariantList rather than a QStringList.
const KeyedArchive::KeyTypes& itemKeyTypes()
{
    static const KeyedArchive::KeyTypes types {
        { QStringLiteral("modelID"), QMetaType::QString },
        { QStringLiteral("startTimestamp"), QMetaType::Double },
        { QStringLiteral("duration"), QMetaType::Double },
        { QStringLiteral("scanType"), QMetaType::QString },
        { QStringLiteral("runType"), QMetaType::LongLong },
        { QStringLiteral("filesScanned"), QMetaType::Double },
        { QStringLiteral("totalRisks"), QMetaType::LongLong },
        { QStringLiteral("risksCleaned"), QMetaType::LongLong },
        { QStringLiteral("definitionVersion"), QMetaType::QString },
        { QStringLiteral("uiSelected"), QMetaType::Bool },
        { QStringLiteral("outcome"), QMetaType::QString },
        { QStringLiteral("filesNotScanned"), QMetaType::LongLong },
        { QStringLiteral("foldersPassedOver"), QMetaType::QVariantList },
        { QStringLiteral("notScannedByCause"), QMetaType::QVariantMap },
        { QStringLiteral("engineSizeLimit"), QMetaType::LongLong },
    };
    return types;
}

// Seconds since 1970 with the milliseconds as a fraction: 1500 ms gives 1.5. Stored start times
// use the same unit, so the two can be subtracted directly.
double now()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Keeps "not stored" apart from zero. QVariantMap::value returns an invalid variant for a missing
// key, which becomes no value here, while a stored 0 stays 0.
template <typename T> std::optional<T> optionalNumber(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.value<T>();
}

// The opposite of optionalNumber: no value becomes an invalid variant, which toArchive then leaves
// out of the map.
template <typename T> QVariant variantOf(const std::optional<T>& value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// For log text only. The cast cuts the fraction off, so 12.9 is shown as 12.
template <typename T> QString wholeNumber(const std::optional<T>& value)
{
    return value ? QString::number(qint64(*value)) : QStringLiteral("(null)");
}

// Both callers of readFile go on only with Ok; the other two results lead them to an empty list.
enum class ReadResult
{
    Ok,
    Missing,
    Unreadable
};

// Far above any real history file.
constexpr qint64 kMaxArchiveBytes = 256 << 20;

ReadResult readFile(const QString& path, QByteArray* data)
{
    QString error;
    switch (SafeFile::readWhole(path, kMaxArchiveBytes, data, &error)) {
    case SafeFile::ReadStatus::Ok:
        return ReadResult::Ok;
    case SafeFile::ReadStatus::Missing:
        return ReadResult::Missing;
    case SafeFile::ReadStatus::Refused:
        // A pipe, a device or a link in its place is set aside, never read.
        SafeFile::setAside(path, error);
        // The path has just been handed to setAside, so for the caller there is no history file
        // there any more.
        return ReadResult::Missing;
    case SafeFile::ReadStatus::Unreadable:
        break;
    }
    return ReadResult::Unreadable;
}

// The array root of an archive file, item by item (the places of items that do not decode go to *damaged); a file
// that is no such archive is moved aside so that the next write cannot destroy what might still be recovered from it.
std::optional<QVariantList> decodeList(
    const QString& path, const QByteArray& data, const QString& className, QList<qsizetype>* damaged)
{
    QString error;
    std::optional<QVariantList> list = KeyedArchive::decodeList(data, className, damaged, &error);
    if (!list)
        SafeFile::setAside(path, error);
    return list;
}

// NewOnly makes the open fail when the file exists, so existing content is never truncated. The
// second test then counts a file that appeared after the caller's own check as success.
bool createEmptyFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || QFileInfo(path).isFile();
}

} // namespace

// The identifier also names the run's threats file, so it is made in the 36-character form that
// isModelID accepts. A run read from disk gets its stored identifier and time over these.
AvHistoryItem::AvHistoryItem()
    : modelID(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
    , startTimestamp(now())
{
}

// The start time is the moment of construction, taken by the default constructor, so the object
// should be made when the run begins.
AvHistoryItem::AvHistoryItem(const QString& type, int run)
    : AvHistoryItem()
{
    hx::console(QStringLiteral("-[AvHistoryItem initWithScanType:andRunType:]"));
    scanType = type;
    runType = run;
}

// The identifier becomes part of a file name. The pattern has no place for a slash or a dot, so an
// identifier read from disk cannot lead to a path outside the history folder. Both letter cases
// are accepted.
bool AvHistoryItem::isModelID(const QString& text)
{
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return uuid.match(text).hasMatch();
}

// Replaces the stored run with the same modelID or appends a new one. The result of storeModels is
// not passed on, so a caller that must know whether the write worked has to call storeModels
// itself.
void AvHistoryItem::saveModel() const
{
    storeModels({ *this });
}

// The threats file goes as well, but only when the run is found in the stored list, because
// deleteModelsByIDs walks that list and not the identifiers.
void AvHistoryItem::deleteModel() const
{
    hx::console(QStringLiteral("-[AvHistoryItem deleteModel]: \"%1\".").arg(debugDescription()));
    deleteModelsByIDs({ modelID });
}

bool AvHistoryItem::shouldAutoremove() const
{
    return shouldAutoremove(now());
}

// Zero days turns expiry off. Otherwise the age in days, fraction included, must exceed the limit:
// with 30 days, a run 30.5 days old expires and one exactly 30 days old does not. A run without a
// start time counts as started in 1970, so it is far past any ordinary limit.
bool AvHistoryItem::shouldAutoremove(double at) const
{
    const int days = loadAutoremoveAfterDays();
    if (days == 0)
        return false;
    return (at - startTimestamp.value_or(0.0)) / 86400.0 > double(days);
}

// More than a getter: asking for the path makes the folder and an empty file when they are
// missing, so even loading the threats of a run that has none leaves a zero-length file behind.
// loadModelThreats takes such a file as "no threats".
QString AvHistoryItem::modelThreatsURL() const
{
    const QString folder = defaultStorageDirectoryPath();
    if (folder.isEmpty() || !isModelID(modelID))
        return QString();
    const QString path = folder + u'/' + modelID + QStringLiteral(".bin");
    if (!QFileInfo(path).isFile()) {
        hx::console(QStringLiteral("|AvHistoryItem| modelThreatsURL. Threats file for modelID(%1) doesnt exists - "
                                   "create new")
                        .arg(modelID));
        if (!createEmptyFile(path)) {
            hx::console(QStringLiteral("|AvHistoryItem| modelThreatsURL. cannot create file at path: %1. ERROR: "
                                       "Unknown")
                            .arg(path));
            return QString();
        }
    }
    return path;
}

bool AvHistoryItem::saveModelThreats()
{
    // Unset threats become an empty list in the object itself, which is why this method is not
    // const.
    if (!threats)
        threats = QList<AvHistoryItemThreat>();
    QVariantList list;
    for (const AvHistoryItemThreat& threat : *threats)
        list.append(threat.toArchive());
    // Encoding comes before the path is asked for, so a value that cannot be archived leaves the
    // existing file untouched.
    const QByteArray data = KeyedArchive::encode(kThreatClass, list);
    if (data.isEmpty()) {
        hx::console(QStringLiteral("|AvHistoryItem| saveModelThreats. cannot convert array to data. ERROR: %1")
                        .arg(QStringLiteral("unsupported value")));
        return false;
    }
    // Taken before modelThreatsURL, which may create the file, so that creating and filling it are
    // one step for the other store operations.
    const std::lock_guard lock(storeMutex());
    const QString path = modelThreatsURL();
    if (path.isEmpty()) {
        hx::console(QStringLiteral("|AvHistoryItem| saveModelThreats. cannot store array to binary file. ERROR: "
                                   "UNKNOWN"));
        return false;
    }
    QString error;
    if (!SafeFile::write(path, data, &error)) {
        hx::console(QStringLiteral("|AvHistoryItem| saveModelThreats. cannot write data. ERROR: %1").arg(error));
        return false;
    }
    return true;
}

void AvHistoryItem::loadModelThreats()
{
    hx::console(QStringLiteral("-[AvHistoryItem loadModelThreats] start: \"%1\".").arg(debugDescription()));
    // Set first, so that each early return below leaves an empty list, neither unset nor holding
    // threats from an earlier load.
    threats = QList<AvHistoryItemThreat>();
    const std::lock_guard lock(storeMutex());
    const QString path = modelThreatsURL();
    QByteArray data;
    if (path.isEmpty() || readFile(path, &data) != ReadResult::Ok) {
        hx::console(QStringLiteral("|AvHistoryItem| loadModelThreats. WARNING: Empty file"));
        return;
    }
    // A zero-length file is one that was created but not yet written. It is no archive, and
    // without this return decodeList would set it aside as damaged.
    if (data.isEmpty())
        return;
    QList<qsizetype> damaged;
    const std::optional<QVariantList> list = decodeList(path, data, kThreatClass, &damaged);
    if (!list)
        return;
    // Threats are all or nothing, unlike the runs in readModels: one bad record sets the whole
    // file aside and the run shows no threats.
    if (!damaged.isEmpty()) {
        SafeFile::setAside(path, QStringLiteral("damaged threat record"));
        return;
    }
    QList<AvHistoryItemThreat> loaded;
    for (const QVariant& entry : *list) {
        const std::optional<AvHistoryItemThreat> threat = AvHistoryItemThreat::fromArchive(entry.toMap());
        // toMap gives an empty map for an entry of another type, and an empty map need not fail
        // the key check, so the entry's own type is tested too.
        if (entry.typeId() != QMetaType::QVariantMap || !threat) {
            SafeFile::setAside(path, QStringLiteral("damaged threat record"));
            return;
        }
        loaded.append(*threat);
    }
    // Assigned only after the last record has converted, so a half-read list is never visible.
    threats = loaded;
    hx::console(QStringLiteral("-[AvHistoryItem loadModelThreats] done: \"%1\".").arg(debugDescription()));
}

// Builds the path itself because modelThreatsURL would create a missing file just to have it
// removed. A run without a threats file is no error.
void AvHistoryItem::deleteModelThreats() const
{
    hx::console(QStringLiteral("-[AvHistoryItem deleteModelThreats]: \"%1\".").arg(debugDescription()));
    const QString folder = defaultStorageDirectoryPath();
    if (folder.isEmpty() || !isModelID(modelID))
        return;
    const QString path = folder + u'/' + modelID + QStringLiteral(".bin");
    QFile file(path);
    if (QFileInfo(path).isFile() && !file.remove())
        hx::console(QStringLiteral("|AvHistoryItem| deleteModelThreats. ERROR: %1").arg(file.errorString()));
}

QString AvHistoryItem::debugDescription() const
{
    // Unset threats print as "(null)" and an empty list as "()", so the log shows whether they
    // were ever loaded.
    QStringList threatTexts;
    for (const AvHistoryItemThreat& threat : threats.value_or(QList<AvHistoryItemThreat>()))
        threatTexts << threat.debugDescription();
    // The first arg call fills the nine lowest markers, %1 to %9, and leaves %10 and %11 to the
    // second. A new field has to keep the numbering and the order of the values in step.
    return QStringLiteral("<AvHistoryItem>={\n\tmodelID: %1\n\tdefinitionVersion: %2\n\tscanType: %3\n\trunType: %4\n"
                          "\tstartTimestamp: %5\n\tduration: %6\n\tfilesScanned: %7\n\ttotalRisks: %8\n"
                          "\trisksCleaned: %9\n\tuiSelected: %10\n\tthreats: %11\n}")
        .arg(modelID, definitionVersion, scanType.isNull() ? QStringLiteral("(null)") : scanType, wholeNumber(runType),
            wholeNumber(startTimestamp), wholeNumber(duration), wholeNumber(filesScanned), wholeNumber(totalRisks),
            wholeNumber(risksCleaned))
        .arg(uiSelected ? QStringLiteral("YES") : QStringLiteral("NO"),
            threats ? u'(' + threatTexts.join(QStringLiteral(",\n")) + u')' : QStringLiteral("(null)"));
}

// Fields without a value are left out rather than stored as a null, and fromArchive reads a
// missing key as no value, so the difference survives a round trip.
QVariantMap AvHistoryItem::toArchive() const
{
    QVariantMap object { { QStringLiteral("modelID"), modelID },
        { QStringLiteral("definitionVersion"), definitionVersion }, { QStringLiteral("uiSelected"), uiSelected } };
    const auto put = [&object](const QString& key, const QVariant& value) {
        if (value.isValid())
            object.insert(key, value);
    };
    put(QStringLiteral("startTimestamp"), variantOf(startTimestamp));
    put(QStringLiteral("duration"), variantOf(duration));
    // A variant made from a null string is still valid, so put would store it; the explicit empty
    // variant keeps an unset scan type out of the map. The outcome below needs the same.
    put(QStringLiteral("scanType"), scanType.isNull() ? QVariant() : QVariant(scanType));
    put(QStringLiteral("runType"), variantOf(runType));
    put(QStringLiteral("filesScanned"), variantOf(filesScanned));
    put(QStringLiteral("totalRisks"), variantOf(totalRisks));
    put(QStringLiteral("risksCleaned"), variantOf(risksCleaned));
    put(QStringLiteral("outcome"), outcome.isNull() ? QVariant() : QVariant(outcome));
    put(QStringLiteral("filesNotScanned"), variantOf(filesNotScanned));
    // Converted item by item to a QVariantList, the type that itemKeyTypes asks for on reading.
    if (!foldersPassedOver.isEmpty())
        put(QStringLiteral("foldersPassedOver"), QVariantList(foldersPassedOver.cbegin(), foldersPassedOver.cend()));
    if (!notScannedByCause.isEmpty())
        object.insert(QStringLiteral("notScannedByCause"), notScannedByCause);
    put(QStringLiteral("engineSizeLimit"), variantOf(engineSizeLimit));
    return object;
}

// One key of the wrong type rejects the run. The new item's defaults are then overwritten even by
// missing keys: a run stored without a duration comes back with no value, not with the -1 the
// member starts with.
std::optional<AvHistoryItem> AvHistoryItem::fromArchive(const QVariantMap& object)
{
    if (!KeyedArchive::checkKeyTypes(object, itemKeyTypes()))
        return std::nullopt;
    AvHistoryItem item;
    item.modelID = object.value(QStringLiteral("modelID")).toString();
    item.startTimestamp = optionalNumber<double>(object.value(QStringLiteral("startTimestamp")));
    item.duration = optionalNumber<double>(object.value(QStringLiteral("duration")));
    item.scanType = object.value(QStringLiteral("scanType")).toString();
    item.runType = optionalNumber<qint64>(object.value(QStringLiteral("runType")));
    item.filesScanned = optionalNumber<double>(object.value(QStringLiteral("filesScanned")));
    item.totalRisks = optionalNumber<qint64>(object.value(QStringLiteral("totalRisks")));
    item.risksCleaned = optionalNumber<qint64>(object.value(QStringLiteral("risksCleaned")));
    item.definitionVersion = object.value(QStringLiteral("definitionVersion")).toString();
    item.uiSelected = object.value(QStringLiteral("uiSelected")).toBool();
    if (object.contains(QStringLiteral("outcome")))
        item.outcome = object.value(QStringLiteral("outcome")).toString();
    item.filesNotScanned = optionalNumber<qint64>(object.value(QStringLiteral("filesNotScanned")));
    for (const QVariant& folder : object.value(QStringLiteral("foldersPassedOver")).toList()) {
        // A list entry that is not text is dropped alone; the type check above sees only the list
        // as a whole.
        if (folder.typeId() == QMetaType::QString)
            item.foldersPassedOver.append(folder.toString());
    }
    // Only whole counts are kept: a value of another type is dropped alone.
    const QVariantMap byCause = object.value(QStringLiteral("notScannedByCause")).toMap();
    for (auto it = byCause.cbegin(); it != byCause.cend(); ++it) {
        bool whole = false;
        const qint64 count = it.value().toLongLong(&whole);
        // toLongLong also succeeds on numeric text, so a stored "5" would pass as 5 without the
        // type test. Zero and negative counts are dropped too, which keeps a cause in the map only
        // when something was counted for it.
        if (whole && count > 0 && it.value().typeId() != QMetaType::QString)
            item.notScannedByCause.insert(it.key(), count);
    }
    item.engineSizeLimit = optionalNumber<qint64>(object.value(QStringLiteral("engineSizeLimit")));
    return item;
}

// Makes the folder on first use. An empty result means it could not be made, and callers have to
// test for that before they append a file name.
QString AvHistoryItem::defaultStorageDirectoryPath()
{
    const QString folder = hx::dataFolder() + QStringLiteral("/AvHistory");
    if (!QFileInfo(folder).isDir()) {
        hx::console(QStringLiteral("|AvHistoryItem| defaultStorageDirectoryPath. Not exists - create new."));
        // The data folder comes first because it is the parent of the history folder; if it fails,
        // the second call is not made.
        if (!SafeFile::makePrivateFolder(hx::dataFolder()) || !SafeFile::makePrivateFolder(folder)) {
            hx::console(QStringLiteral("|AvHistoryItem| defaultStorageDirectoryPath. Not exists and cannot create "
                                       "new. ERROR: %1")
                            .arg(folder));
            return QString();
        }
    }
    return folder;
}

// Like modelThreatsURL, creates an empty file when there is none. readModels takes zero length as
// an empty history.
QString AvHistoryItem::defaultStorageMetadataFilepath()
{
    const QString folder = defaultStorageDirectoryPath();
    if (folder.isEmpty()) {
        hx::console(QStringLiteral("|AvHistoryItem| defaultStorageMetadataFilepath. ERROR: No storage directory"));
        return QString();
    }
    const QString path = folder + QStringLiteral("/metadata.bin");
    if (!QFileInfo(path).isFile()) {
        hx::console(QStringLiteral("|AvHistoryItem| defaultStorageMetadataFilepath. Not exists - create new."));
        if (!createEmptyFile(path)) {
            hx::console(QStringLiteral("|AvHistoryItem| defaultStorageMetadataFilepath. Not exists and cannot create "
                                       "new."));
            return QString();
        }
    }
    return path;
}

// The caller must hold storeMutex, because this read can also write: after skipping damaged
// entries it stores the list again.
QList<AvHistoryItem> AvHistoryItem::readModels()
{
    const QString path = defaultStorageMetadataFilepath();
    QByteArray data;
    if (path.isEmpty() || readFile(path, &data) != ReadResult::Ok) {
        hx::console(QStringLiteral("|AvHistoryItem| loadModels. WARNING: Empty file"));
        return {};
    }
    // A freshly created metadata file is empty and must not reach decodeList, which would set it
    // aside.
    if (data.isEmpty())
        return {};
    QList<qsizetype> damaged;
    const std::optional<QVariantList> list = decodeList(path, data, kItemClass, &damaged);
    if (!list)
        return {};
    for (const qsizetype place : damaged)
        hx::console(
            QStringLiteral("|AvHistoryItem| loadModels. WARNING: entry %1 cannot be read and was skipped").arg(place));
    // One entry that cannot be read costs only itself: the others are kept.
    bool skipped = !damaged.isEmpty();
    QList<AvHistoryItem> items;
    for (const QVariant& entry : *list) {
        const std::optional<AvHistoryItem> item = fromArchive(entry.toMap());
        // As with threats, the type test catches entries that toMap has turned into an empty map.
        if (entry.typeId() == QMetaType::QVariantMap && item) {
            items.append(*item);
            continue;
        }
        skipped = true;
        hx::console(QStringLiteral("|AvHistoryItem| loadModels. WARNING: entry \"%1\" has a field of the wrong type "
                                   "and was skipped")
                        .arg(entry.toMap().value(QStringLiteral("modelID")).toString()));
    }
    // The file as it was stays for support; the list is written without what could not be read, so that the next
    // read is whole again.
    if (skipped && !SafeFile::keepCopyAside(path, data, QStringLiteral("damaged history entries")).isEmpty())
        writeModels(items);
    // The readable runs are returned in any case. When no copy could be kept, the file is not
    // rewritten here, and the next read meets the same damaged entries.
    return items;
}

// Replaces the complete file, so a run missing from the list given here is gone from the history.
// Callers start from readModels and hold the lock from that read until this write.
bool AvHistoryItem::writeModels(const QList<AvHistoryItem>& items)
{
    QVariantList list;
    for (const AvHistoryItem& item : items)
        list.append(item.toArchive());
    // Done before any file is touched, so a failed conversion leaves the stored list as it was.
    const QByteArray data = KeyedArchive::encode(kItemClass, list);
    if (data.isEmpty()) {
        hx::console(QStringLiteral("|AvHistoryItem| storeModels. cannot convert array to data. ERROR: %1")
                        .arg(QStringLiteral("unsupported value")));
        return false;
    }
    const QString path = defaultStorageMetadataFilepath();
    if (path.isEmpty()) {
        hx::console(QStringLiteral("|AvHistoryItem| storeModels. cannot store array to binary file. ERROR: UNKNOWN"));
        return false;
    }
    QString error;
    if (!SafeFile::write(path, data, &error)) {
        hx::console(QStringLiteral("|AvHistoryItem| storeModels. cannot write data. ERROR: %1").arg(error));
        return false;
    }
    return true;
}

QList<AvHistoryItem> AvHistoryItem::loadModels()
{
    const std::lock_guard lock(storeMutex());
    return readModels();
}

// Reads the complete list for one run. The comparison is case-sensitive and new identifiers are
// upper case, so the same UUID in lower case is not found.
std::optional<AvHistoryItem> AvHistoryItem::loadModelById(const QString& id)
{
    hx::console(QStringLiteral("+[AvHistoryItem loadModelById:]: \"%1\".").arg(id));
    for (const AvHistoryItem& item : loadModels()) {
        if (item.modelID == id)
            return item;
    }
    return std::nullopt;
}

// Updates by modelID and keeps the stored order: with A and B stored, storing a new B and C gives
// A, the new B, C. If the same identifier occurs twice in the input, the later one wins, because
// the first is already in the list when the second is looked up.
bool AvHistoryItem::storeModels(const QList<AvHistoryItem>& items)
{
    const std::lock_guard lock(storeMutex());
    QList<AvHistoryItem> stored = readModels();
    for (const AvHistoryItem& item : items) {
        const auto found = std::find_if(stored.begin(), stored.end(),
            [&item](const AvHistoryItem& other) { return other.modelID == item.modelID; });
        if (found != stored.end())
            *found = item;
        else
            stored.append(item);
    }
    return writeModels(stored);
}

// Splits the stored runs into those to drop, whose threats files are removed on the way, and those
// to keep. Identifiers that are not stored are ignored, and the list is written again even when
// none matched.
bool AvHistoryItem::deleteModelsByIDs(const QStringList& ids)
{
    hx::console(QStringLiteral("+[AvHistoryItem deleteModelsByIDs:]: \"%1\".").arg(ids.join(QStringLiteral(", "))));
    const std::lock_guard lock(storeMutex());
    QList<AvHistoryItem> kept;
    for (const AvHistoryItem& item : readModels()) {
        if (ids.contains(item.modelID))
            item.deleteModelThreats();
        else
            kept.append(item);
    }
    return writeModels(kept);
}

// One threat for each record, in the same order. The record constructor gives each a new
// identifier and fills in missing fields.
QList<AvHistoryItemThreat> AvHistoryItem::makeArrayOfItemsFromArrayOfDicts(const QList<QVariantMap>& records)
{
    QList<AvHistoryItemThreat> threats;
    threats.reserve(records.size());
    for (const QVariantMap& record : records)
        threats.append(AvHistoryItemThreat(record));
    return threats;
}

void AvHistoryItem::saveAutoremoveAfterDays(int days)
{
    UserDefaults::standard().setValue(DefaultsKeys::KEY_AV_HISTORY_AUTOREMOVE_DAYS, double(days));
}

// The setting is kept as a double and cut to whole days: 7.9 gives 7. A setting that was never
// saved gives 0, which shouldAutoremove takes as "keep everything", and so does anything between 0
// and 1.
int AvHistoryItem::loadAutoremoveAfterDays()
{
    return int(std::trunc(UserDefaults::standard().doubleValue(DefaultsKeys::KEY_AV_HISTORY_AUTOREMOVE_DAYS, 0.0)));
}

// Trusts that no stored run but runningID is still active. Called during a scan without that
// scan's identifier, it would mark the live run as interrupted.
int AvHistoryItem::markInterruptedRuns(const QString& runningID)
{
    const std::lock_guard lock(storeMutex());
    QList<AvHistoryItem> items = readModels();
    int marked = 0;
    for (AvHistoryItem& item : items) {
        if (item.outcome != OutcomeRunning || item.modelID == runningID)
            continue;
        item.outcome = OutcomeInterrupted;
        ++marked;
        hx::console(
            QStringLiteral("|AvHistoryItem| markInterruptedRuns. the run %1 ended with the application that ran "
                           "it: stored as interrupted.")
                .arg(item.modelID));
    }
    // Without a change the file is not rewritten, so an ordinary start only reads it.
    if (marked > 0)
        writeModels(items);
    return marked;
}

int AvHistoryItem::removeLeftoverTemporaries()
{
    const std::lock_guard lock(storeMutex());
    // Built directly rather than through defaultStorageDirectoryPath, so that cleaning up does not
    // create the folder; a missing one simply lists no files.
    const QString folder = hx::dataFolder() + QStringLiteral("/AvHistory");
    int removed = 0;
    // Hidden is needed for names that start with a dot, which the listing would otherwise skip on
    // Unix.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QByteArray target = SafeFile::targetOfTemporary(QFile::encodeName(name));
        const QString ofName = QString::fromUtf8(target);
        // Only temporaries of the store's own files are removed: the target must be metadata.bin
        // or a UUID followed by ".bin". chopped(4) takes off that ending, leaving the 36
        // characters that isModelID checks.
        if (target.isEmpty()
            || (ofName != QStringLiteral("metadata.bin")
                && !(ofName.endsWith(QStringLiteral(".bin")) && isModelID(ofName.chopped(4)))))
            continue;
        // Every write of this process holds the store's lock, and only one instance of the application runs.
        if (QFile::remove(folder + u'/' + name)) {
            ++removed;
            hx::console(QStringLiteral("|AvHistoryItem| removeLeftoverTemporaries. removed %1, left by a write that "
                                       "never ended.")
                            .arg(name));
        }
    }
    return removed;
}

// Takes the run list and the threats files together. The folder is not made again here; the next
// call that needs it does so through defaultStorageDirectoryPath.
void AvHistoryItem::deleteAll()
{
    hx::console(QStringLiteral("+[AvHistoryItem deleteAll]"));
    const std::lock_guard lock(storeMutex());
    QDir(hx::dataFolder() + QStringLiteral("/AvHistory")).removeRecursively();
    UserDefaults::standard().remove(QStringLiteral("AV_HISTORY_ITEMS"));
}
