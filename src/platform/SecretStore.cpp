#include "platform/SecretStore.h"

#include "platform/Log.h"

// libsecret's headers use "signals" as an identifier.
#undef signals
#include <libsecret/secret.h>

namespace {

std::unique_ptr<SecretStore>& storeInstance()
{
    static std::unique_ptr<SecretStore> instance;
    return instance;
}

quint64 g_generation = 0;

std::mutex& storeMutex()
{
    static std::mutex mutex;
    return mutex;
}

const SecretSchema* schema()
{
    static const SecretSchema schema = {
        "com.morvalis.antivirus.Secret",
        SECRET_SCHEMA_NONE,
        {
            { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SecretSchemaAttributeType(0) },
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

// Logs the failure without the secret; frees the error.
void logFailure(const char* what, const QString& account, GError* error)
{
    hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("Keychain"), hx::LogLevel::Error,
        QStringLiteral("Secret Service %1 of '%2' failed: %3")
            .arg(QLatin1String(what), account, QString::fromUtf8(error ? error->message : "unknown error")));
    if (error)
        g_error_free(error);
}

} // namespace

SecretStore& SecretStore::instance()
{
    std::lock_guard locker(storeMutex());
    auto& store = storeInstance();
    if (!store)
        store = std::make_unique<LibsecretStore>();
    return *store;
}

void SecretStore::setInstance(std::unique_ptr<SecretStore> store)
{
    std::lock_guard locker(storeMutex());
    storeInstance() = std::move(store);
    ++g_generation;
}

quint64 SecretStore::instanceGeneration()
{
    std::lock_guard locker(storeMutex());
    return g_generation;
}

std::optional<QString> LibsecretStore::read(const QString& service, const QString& account)
{
    GError* error = nullptr;
    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    gchar* secret = secret_password_lookup_sync(
        schema(), nullptr, &error, "service", serviceUtf8.constData(), "account", accountUtf8.constData(), nullptr);
    if (error) {
        logFailure("lookup", account, error);
        return std::nullopt;
    }
    if (!secret)
        return std::nullopt;
    QString value = QString::fromUtf8(secret);
    secret_password_free(secret);
    return value;
}

bool LibsecretStore::write(const QString& service, const QString& account, const QString& secret)
{
    GError* error = nullptr;
    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    const QByteArray label = (service + u'/' + account).toUtf8();
    const QByteArray secretUtf8 = secret.toUtf8();
    const gboolean stored
        = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), secretUtf8.constData(),
            nullptr, &error, "service", serviceUtf8.constData(), "account", accountUtf8.constData(), nullptr);
    if (error || !stored) {
        logFailure("store", account, error);
        return false;
    }
    return true;
}

bool LibsecretStore::remove(const QString& service, const QString& account)
{
    GError* error = nullptr;
    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    secret_password_clear_sync(
        schema(), nullptr, &error, "service", serviceUtf8.constData(), "account", accountUtf8.constData(), nullptr);
    if (error) {
        logFailure("removal", account, error);
        return false;
    }
    return true;
}

std::optional<QString> MemorySecretStore::read(const QString& service, const QString& account)
{
    std::lock_guard locker(m_mutex);
    const auto it = m_items.find({ service, account });
    if (it == m_items.end())
        return std::nullopt;
    return it->second;
}

bool MemorySecretStore::write(const QString& service, const QString& account, const QString& secret)
{
    std::lock_guard locker(m_mutex);
    if (failWrites)
        return false;
    m_items[{ service, account }] = secret;
    return true;
}

bool MemorySecretStore::remove(const QString& service, const QString& account)
{
    std::lock_guard locker(m_mutex);
    m_items.erase({ service, account });
    return true;
}
