#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// One threat of a scan history entry.
class AvHistoryItemThreat
{
public:
    AvHistoryItemThreat();
    // Built from a threat record of a scan (its UPPER_CASE keys), with the record's texts turned into codes.
    explicit AvHistoryItemThreat(const QVariantMap& record);

    QString modelID;
    QString source;
    std::optional<double> riskCategory = -1.0;
    std::optional<double> riskLevel = 1.0;
    std::optional<qint64> cleaningResults = -1;
    QString threatDescription;
    QString advice;
    bool uiSelected = false;

    QVariantMap toArchive() const;
    static std::optional<AvHistoryItemThreat> fromArchive(const QVariantMap& object);
    QString debugDescription() const;
};
