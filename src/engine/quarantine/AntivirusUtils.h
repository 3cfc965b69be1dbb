#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>

// Threat actions of the engine layer: quarantine, removal, the quarantine naming rule and the check whether the
// engine definitions must be downloaded before anything else.
class AntivirusUtils
{
public:
    // The record after the action, and an error message (empty on success). Runs on the main queue.
    using Completion = std::function<void(const QVariantMap& record, const QString& message)>;

    bool needInitialDefinitionsDownload() const;
    // Moves the record's file into the quarantine folder as a scrambled copy and lists it (ThreatFileActions), on the
    // caller's thread; the completion follows on the main queue. Always false.
    bool quarantineThreat(const QVariantMap& record, Completion completion) const;
    // Deletes the record's file (ThreatFileActions). Always true.
    bool removeThreat(const QVariantMap& record, Completion completion) const;

    static QString getPathForQuarantinedItemNamed(const QString& name);
    // The path itself when nothing exists there, else the first free name of the quarantine naming rule
    // (QuarantineName), which also keeps every name within NAME_MAX.
    QString checkDoesFileExistsAndMakeNewURLIfNeed(const QString& path) const;
    // Deletes a quarantined copy (the threat window's Remove, the quarantine screen's Delete, the auto-removal): only
    // an entry directly inside the quarantine folder, never through a link (a link there is itself removed, never
    // what it points to), never a folder. True when the copy is gone afterwards, also when it was gone already; on
    // false, *error (when given) says why. ThreatFileActions::deleteCopy() also drops the copy's record.
    static bool deleteQuarantinedCopy(const QString& path, QString* error = nullptr);
};
