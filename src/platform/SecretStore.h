#pragma once

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// What a lookup of one secret found. "Absent" means the store, with the collection that items are written to unlocked
// (the default one, or every one when there is no default), answered that it holds no such item (a locked collection
// is unlocked first, through the desktop's prompt); "Unavailable"
// means it could not tell (no Secret Service, a locked or unreachable keyring, a D-Bus error or time-out), so the
// item may well exist and must not be replaced.
struct SecretLookup
{
    enum class Status
    {
        Found,
        Absent,
        Unavailable
    };
    Status status = Status::Absent;
    QString secret; // when Found
    QString error; // why, when Unavailable

    static SecretLookup found(const QString& secret) { return { Status::Found, secret, QString() }; }
    static SecretLookup absent() { return {}; }
    static SecretLookup unavailable(const QString& error) { return { Status::Unavailable, QString(), error }; }
};

// Secrets (the device identifier, account credentials, keys) kept by service and account name. There is never a
// plaintext fallback: when the store cannot be reached, lookups say so and writes fail.
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    virtual SecretLookup lookup(const QString& service, const QString& account) = 0;
    // The secret, or nothing both when it is absent and when it could not be read; whoever would make a new secret
    // in place of a missing one asks lookup instead.
    std::optional<QString> read(const QString& service, const QString& account);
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
    SecretLookup lookup(const QString& service, const QString& account) override;
    bool write(const QString& service, const QString& account, const QString& secret) override;
    bool remove(const QString& service, const QString& account) override;
};

// A store in memory only, for unit tests. failWrites makes every write fail, and failReads every lookup, as a locked
// keyring would.
class MemorySecretStore : public SecretStore
{
public:
    SecretLookup lookup(const QString& service, const QString& account) override;
    bool write(const QString& service, const QString& account, const QString& secret) override;
    bool remove(const QString& service, const QString& account) override;

    bool failWrites = false;
    bool failReads = false;

private:
    std::mutex m_mutex;
    std::map<std::pair<QString, QString>, QString> m_items;
};
