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
    // The action code (as cleaningResults) of an action that was tried on the threat and failed, which left the file
    // as it was (cleaningResults stays 0); no value when none failed, and in threats stored before this was kept.
    std::optional<qint64> failedAction;
    QString threatDescription;
    QString advice;
    bool uiSelected = false;

    QVariantMap toArchive() const;
    static std::optional<AvHistoryItemThreat> fromArchive(const QVariantMap& object);
    QString debugDescription() const;
};
