#pragma once

#include <QString>

// A category into which the vault's files are sorted.
struct VaultCategory
{
    QString uid; // a UUID, the identity
    QString name;
    QString note;
    qint32 count = 0; // stored files in the category; filled by VaultManager::getCategoriesAndCount, never stored

    bool operator==(const VaultCategory& other) const = default;
};
