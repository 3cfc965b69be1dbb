#pragma once

#include "engine/ScrambledMove.h"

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
    // Moves the record's file into the quarantine folder as a scrambled copy and lists it. Always false.
    bool quarantineThreat(const QVariantMap& record, Completion completion) const;
    // Deletes the record's file. Always true.
    bool removeThreat(const QVariantMap& record, Completion completion) const;

    static QString getPathForQuarantinedItemNamed(const QString& name);
    // The path itself when nothing exists there, else the first free name made by inserting " (copy)" before the
    // extension (repeatedly).
    QString checkDoesFileExistsAndMakeNewURLIfNeed(const QString& path) const;

    // The quarantine folder's target for a file: its last name component made free by the naming rule.
    QString quarantineTargetFor(const QByteArray& sourcePath) const;

    // The one file move of every quarantine action (quarantine, clean-now, restore on Ignore): the file goes into
    // the quarantine folder as a scrambled copy under a free name, which *target receives. The observer sees the
    // move's steps.
    ScrambledMove::Result moveToQuarantine(
        const QByteArray& source, QString* target, const ScrambledMove::StepObserver& observer = {}) const;
    // Brings a record's quarantined copy back to the record's original path (its exact bytes). Acts only on a copy
    // that lies directly inside the quarantine folder and never replaces a file at the original path.
    ScrambledMove::Result restoreFromQuarantine(const QVariantMap& record) const;
    static bool isInsideQuarantineFolder(const QString& path);
    // Deletes a quarantined copy (the threat window's Remove, the quarantine screen's Delete, the auto-removal): only
    // an entry directly inside the quarantine folder, never through a link (a link there is itself removed, never
    // what it points to), never a folder. True when the copy is gone afterwards, also when it was gone already; on
    // false, *error (when given) says why.
    static bool deleteQuarantinedCopy(const QString& path, QString* error = nullptr);
};
