#pragma once

#include "engine/vault/VaultManager.h"

// A second vault, "AvHistoryStorageVault" in the data folder, with the same key as the files vault.
class AvHistoryStorageVault : public VaultManager
{
public:
    // Made on the first call that succeeds; null (and the error logged) when it cannot be opened.
    static AvHistoryStorageVault* defaultStorage();

private:
    AvHistoryStorageVault(const QString& directoryPath, const QByteArray& key);
};
