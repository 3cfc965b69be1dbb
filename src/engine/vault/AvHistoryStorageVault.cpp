/*
 * Opens one process-wide vault under a fixed name in the application's data folder, first fetching
 * the shared vault key and then running the base class's opening checks. A failure leaves the
 * static pointer empty, so the next call tries again.
 */
#include "engine/vault/AvHistoryStorageVault.h"

#include "foundation/AppConfig.h"
#include "platform/Log.h"

AvHistoryStorageVault::AvHistoryStorageVault(const QString& directoryPath, const QByteArray& key)
    : VaultManager(QStringLiteral("AvHistoryStorageVault"), directoryPath, key)
{
}

AvHistoryStorageVault* AvHistoryStorageVault::defaultStorage()
{
    static std::mutex mutex;
    static std::unique_ptr<AvHistoryStorageVault> storage;
    // Held for the whole attempt, so two threads cannot both open the vault.
    std::lock_guard lock(mutex);
    if (storage)
        return storage.get();
    HXError error;
    if (const std::optional<QByteArray> key = vaultKey(AppConfig::appDataURL(), &error)) {
        std::unique_ptr<AvHistoryStorageVault> opened(new AvHistoryStorageVault(AppConfig::appDataURL(), *key));
        if (open(*opened, &error))
            storage = std::move(opened);
    }
    if (!storage)
        hx::console(QStringLiteral("|AvHistoryStorageVault| defaultStorage. ERROR: %1").arg(error.message));
    return storage.get();
}
