#pragma once

#include <QString>

#include <optional>

// The white-label links of this installation's partner label, kept under "labelconfig" so the last settings received
// stay in force when the backend cannot be reached. Null texts are links that were not set.
class LabelConfigModel
{
public:
    QString linkSupport;
    QString linkAfterInstall;
    QString linkAfterUninstall;
    QString instanceID; // not stored

    // The stored model, read afresh; nullopt when nothing readable is stored.
    static std::optional<LabelConfigModel> sharedInstance();
    bool storeSharedInstance(QString* error = nullptr) const;
    static bool storeInstance(const LabelConfigModel& model, const QString& key, QString* error);
    static bool removeSharedInstance();

    bool operator==(const LabelConfigModel& other) const = default;
};
