/*
 * Turns one threat reported by a scan into a history record, and that record into an archive map
 * and back. The constructor that takes a record reads its text fields, fills in those that are
 * missing and has HXMAHelpers translate names into numbers. toArchive and fromArchive are a pair:
 * what one leaves out as unset, the other reads back as unset. No file is opened and no lock taken
 * here; AvHistoryItem does both when it saves or loads a run's threats.
 */
#include "engine/history/AvHistoryItemThreat.h"

#include "engine/history/HXMAHelpers.h"
#include "platform/KeyedArchive.h"

#include <QUuid>

namespace {

// The substitute is used only when the key is missing. A key that is present with empty text gives
// that empty text.
QString textOr(const QVariantMap& record, const QString& key, const QString& absent)
{
    const auto found = record.constFind(key);
    return found == record.cend() ? absent : found.value().toString();
}

// Checked by fromArchive before any conversion. Each number's type matches the one it is read with
// there: Double with double, LongLong with qint64.
const KeyedArchive::KeyTypes& threatKeyTypes()
{
    static const KeyedArchive::KeyTypes types {
        { QStringLiteral("modelID"), QMetaType::QString },
        { QStringLiteral("source"), QMetaType::QString },
        { QStringLiteral("riskCategory"), QMetaType::Double },
        { QStringLiteral("riskLevel"), QMetaType::Double },
        { QStringLiteral("cleaningResults"), QMetaType::LongLong },
        { QStringLiteral("advice"), QMetaType::QString },
        { QStringLiteral("threatDescription"), QMetaType::QString },
        { QStringLiteral("uiSelected"), QMetaType::Bool },
        { QStringLiteral("failedAction"), QMetaType::LongLong },
    };
    return types;
}

// A missing key arrives as an invalid variant and becomes no value, so it is not mistaken for a
// stored 0.
template <typename T> std::optional<T> optionalNumber(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.value<T>();
}

template <typename T> QString numberText(const std::optional<T>& value)
{
    return value ? QString::number(qint64(*value)) : QStringLiteral("(null)");
}

} // namespace

AvHistoryItemThreat::AvHistoryItemThreat()
    : modelID(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
}

// Delegates first so that the threat gets its own identifier; the record supplies none.
AvHistoryItemThreat::AvHistoryItemThreat(const QVariantMap& record)
    : AvHistoryItemThreat()
{
    source = textOr(record, QStringLiteral("FILE_PATH"), QStringLiteral("/unknown"));
    const QString action = textOr(record, QStringLiteral("ACTION"), QStringLiteral("None"));
    const QString actionResult = textOr(record, QStringLiteral("ACTION_RESULT"), QStringLiteral("None"));
    // A record that names no category or level is filed as a high-risk virus, not left without a
    // rating.
    const QString category = textOr(record, QStringLiteral("RISK_CATEGORY"), QStringLiteral("Virus"));
    const QString level = textOr(record, QStringLiteral("RISK_LEVEL"), QStringLiteral("High"));
    threatDescription = textOr(record, QStringLiteral("THREAT_DETAILS"), QStringLiteral(""));
    advice = QStringLiteral("Quarantine");
    const int actionCode = HXMAHelpers::actionIntFromKey(action);
    // Only a completed action is recorded: a failed one left the file as it was.
    cleaningResults = (actionResult == QStringLiteral("Done") && actionCode > 0) ? actionCode : 0;
    // A failure is kept apart from the cleaning result. With an action code of 2, "Done" gives a
    // cleaningResults of 2 and no failedAction, "Failed" gives 0 and a failedAction of 2, and any
    // other result gives 0 and no failedAction.
    if (actionResult == QStringLiteral("Failed") && actionCode > 0)
        failedAction = actionCode;
    riskCategory = HXMAHelpers::riskCategoryIntFromKey(category);
    riskLevel = HXMAHelpers::riskLevelIntFromKey(level);
}

// put drops invalid variants, so each unset field is turned into one explicitly. A null string
// needs this as well, since a variant holding it would still count as valid.
QVariantMap AvHistoryItemThreat::toArchive() const
{
    QVariantMap object { { QStringLiteral("modelID"), modelID }, { QStringLiteral("uiSelected"), uiSelected } };
    const auto put = [&object](const QString& key, const QVariant& value) {
        if (value.isValid())
            object.insert(key, value);
    };
    put(QStringLiteral("source"), source.isNull() ? QVariant() : QVariant(source));
    put(QStringLiteral("riskCategory"), riskCategory ? QVariant(*riskCategory) : QVariant());
    put(QStringLiteral("riskLevel"), riskLevel ? QVariant(*riskLevel) : QVariant());
    put(QStringLiteral("cleaningResults"), cleaningResults ? QVariant(*cleaningResults) : QVariant());
    put(QStringLiteral("failedAction"), failedAction ? QVariant(*failedAction) : QVariant());
    put(QStringLiteral("advice"), advice.isNull() ? QVariant() : QVariant(advice));
    put(QStringLiteral("threatDescription"), threatDescription.isNull() ? QVariant() : QVariant(threatDescription));
    return object;
}

// A single key of the wrong type rejects the threat, and loadModelThreats then sets the whole file
// aside. The identifier made by the default constructor is replaced by the stored one.
std::optional<AvHistoryItemThreat> AvHistoryItemThreat::fromArchive(const QVariantMap& object)
{
    if (!KeyedArchive::checkKeyTypes(object, threatKeyTypes()))
        return std::nullopt;
    AvHistoryItemThreat threat;
    threat.modelID = object.value(QStringLiteral("modelID")).toString();
    threat.source = object.value(QStringLiteral("source")).toString();
    threat.riskCategory = optionalNumber<double>(object.value(QStringLiteral("riskCategory")));
    threat.riskLevel = optionalNumber<double>(object.value(QStringLiteral("riskLevel")));
    threat.cleaningResults = optionalNumber<qint64>(object.value(QStringLiteral("cleaningResults")));
    threat.failedAction = optionalNumber<qint64>(object.value(QStringLiteral("failedAction")));
    threat.advice = object.value(QStringLiteral("advice")).toString();
    threat.threatDescription = object.value(QStringLiteral("threatDescription")).toString();
    // A missing key reads as false, so the threat comes back unselected.
    threat.uiSelected = object.value(QStringLiteral("uiSelected")).toBool();
    return threat;
}

QString AvHistoryItemThreat::debugDescription() const
{
    // All eight values go into one arg call, so a percent sign followed by a digit in a path or
    // description is not taken for a marker.
    return QStringLiteral("<AvHistoryItemThreat>={\n\tmodelID: %1\n\tsource: %2\n\triskCategory: %3\n\triskLevel: %4\n"
                          "\tcleaningResults: %5\n\tthreatDescription: %6\n\tadvice: %7\n\tuiSelectred: %8\n}")
        .arg(modelID, source, numberText(riskCategory), numberText(riskLevel), numberText(cleaningResults),
            threatDescription, advice, uiSelected ? QStringLiteral("YES") : QStringLiteral("NO"));
}
