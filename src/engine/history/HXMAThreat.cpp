/*
 * Builds threat records and converts them to and from a keyed archive. The constructors fill in an
 * identifier, a detection time and a result where the caller gave none, and the short one
 * delegates to the full one so that the same defaults apply. encode() and decode() share a class
 * name and eight keys, so a field added to one has to be added to the other with a matching type.
 */
#include "engine/history/HXMAThreat.h"

#include "platform/KeyedArchive.h"

#include <QDateTime>
#include <QUuid>

namespace {

const QString kArchiveClass = QStringLiteral("HXMAThreat");

} // namespace

// Only a null identifier is replaced, by a new upper-case UUID without braces; an empty one that
// is not null is kept.
HXMAThreat::HXMAThreat(const QString& threatID, const QString& filepath, const QString& name, double detectionTime,
    const QString& category, qint64 level, qint64 threatAction, qint64 threatActionResult, double actionTime)
    : threatFilepath(filepath)
    , threatName(name)
    , detectionTimestamp(detectionTime)
    , threatCategory(category)
    , threatLevel(level)
    , action(threatAction)
    , actionResult(threatActionResult)
    , actionTimestamp(actionTime)
    , m_threatID(threatID.isNull() ? QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() : threatID)
{
    // Zero means the time was not given. The clock's milliseconds become seconds and are moved to
    // the 2001 reference date: 1700000000000 ms gives 1700000000 - 978307200 = 721692800.
    if (detectionTimestamp == 0.0)
        detectionTimestamp = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset;
    // A result of -1 is stored as 0, the code of "None" among the action results.
    if (actionResult == -1)
        actionResult = 0;
}

// The null identifier and the 0.0 detection time ask the full constructor for a new UUID and the
// current time; the action time stays 0.0.
HXMAThreat::HXMAThreat(const QString& filepath, const QString& name, const QString& category, qint64 level)
    : HXMAThreat(QString(), filepath, name, 0.0, category, level, 0, 0, 0.0)
{
}

QByteArray HXMAThreat::encode() const
{
    const QVariantMap object {
        { QStringLiteral("threatFilepath"), threatFilepath },
        { QStringLiteral("threatName"), threatName },
        { QStringLiteral("threatCategory"), threatCategory },
        { QStringLiteral("detectionTimestamp"), detectionTimestamp },
        { QStringLiteral("actionTimestamp"), actionTimestamp },
        { QStringLiteral("threatLevel"), threatLevel },
        { QStringLiteral("action"), action },
        { QStringLiteral("actionResult"), actionResult },
    };
    return KeyedArchive::encode(kArchiveClass, object);
}

std::optional<HXMAThreat> HXMAThreat::decode(const QByteArray& data)
{
    // These types mirror what encode() puts in: qint64 members are LongLong, times are Double.
    static const KeyedArchive::KeyTypes types {
        { QStringLiteral("threatFilepath"), QMetaType::QString },
        { QStringLiteral("threatName"), QMetaType::QString },
        { QStringLiteral("threatCategory"), QMetaType::QString },
        { QStringLiteral("detectionTimestamp"), QMetaType::Double },
        { QStringLiteral("actionTimestamp"), QMetaType::Double },
        { QStringLiteral("threatLevel"), QMetaType::LongLong },
        { QStringLiteral("action"), QMetaType::LongLong },
        { QStringLiteral("actionResult"), QMetaType::LongLong },
    };
    const std::optional<QVariantMap> object = KeyedArchive::decodeObject(data, kArchiveClass, types);
    if (!object)
        return std::nullopt;
    // The private default constructor generates no UUID and no time, so an archived detection time
    // of 0 stays 0. A key absent from the map would read as a null text or 0.
    HXMAThreat threat;
    threat.threatFilepath = object->value(QStringLiteral("threatFilepath")).toString();
    threat.threatName = object->value(QStringLiteral("threatName")).toString();
    threat.threatCategory = object->value(QStringLiteral("threatCategory")).toString();
    threat.detectionTimestamp = object->value(QStringLiteral("detectionTimestamp")).toDouble();
    threat.actionTimestamp = object->value(QStringLiteral("actionTimestamp")).toDouble();
    threat.threatLevel = object->value(QStringLiteral("threatLevel")).toLongLong();
    threat.action = object->value(QStringLiteral("action")).toLongLong();
    threat.actionResult = object->value(QStringLiteral("actionResult")).toLongLong();
    return threat;
}
