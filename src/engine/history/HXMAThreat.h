#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A typed record of one detected threat that archives itself. Times are seconds since 1 January 2001 UTC.
class HXMAThreat
{
public:
    HXMAThreat(const QString& threatID, const QString& filepath, const QString& name, double detectionTimestamp,
        const QString& category, qint64 level, qint64 action, qint64 actionResult, double actionTimestamp);
    HXMAThreat(const QString& filepath, const QString& name, const QString& category, qint64 level);

    QString threatID() const { return m_threatID; }

    QString threatFilepath;
    QString threatName;
    double detectionTimestamp = 0.0;
    QString threatCategory;
    qint64 threatLevel = 0;
    QString threatDetails;
    qint64 action = 0;
    qint64 actionResult = 0;
    double actionTimestamp = 0.0;

    QByteArray encode() const;
    // Empty when the data is not an archive of this class or a key holds a value of the wrong type. The decoded
    // threat has neither an identifier nor details.
    static std::optional<HXMAThreat> decode(const QByteArray& data);

    // Seconds between 1970 and the reference date.
    static constexpr double kReferenceDateOffset = 978307200.0;

private:
    HXMAThreat() = default;
    QString m_threatID;
};
