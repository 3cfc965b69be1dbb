#pragma once

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// Secrets (the device identifier, account credentials) kept by service and account name. There is never a plaintext
// fallback: when the store cannot be reached, reads give nothing and writes fail.
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    virtual std::optional<QString> read(const QString& service, const QString& account) = 0;
    virtual bool write(const QString& service, const QString& account, const QString& secret) = 0;
    virtual bool remove(const QString& service, const QString& account) = 0;

    // The process-wide store: the desktop's Secret Service unless replaced (tests use the in-memory store).
    static SecretStore& instance();
    static void setInstance(std::unique_ptr<SecretStore> store);
    // Changes each time setInstance replaces the store: what was learnt about the previous store no longer holds.
    static quint64 instanceGeneration();
};

// The freedesktop Secret Service (gnome-keyring, KWallet) through libsecret's synchronous calls.
class LibsecretStore : public SecretStore
{
public:
    std::optional<QString> read(const QString& service, const QString& account) override;
    bool write(const QString& service, const QString& account, const QString& secret) override;
    bool remove(const QString& service, const QString& account) override;
};

// A store in memory only, for unit tests. failWrites makes every write fail as a locked keyring would.
class MemorySecretStore : public SecretStore
{
public:
    std::optional<QString> read(const QString& service, const QString& account) override;
    bool write(const QString& service, const QString& account, const QString& secret) override;
    bool remove(const QString& service, const QString& account) override;

    bool failWrites = false;

private:
    std::mutex m_mutex;
    std::map<std::pair<QString, QString>, QString> m_items;
};
