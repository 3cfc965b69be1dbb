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

// Logs the failure without the secret and gives its reason; frees the error. The process-wide connection to the
// service is dropped, so that the next call reaches a keyring that was restarted instead of the one that is gone.
QString logFailure(const char* what, const QString& account, GError* error, const char* fallback = "unknown error")
{
    secret_service_disconnect();
    const QString reason = QString::fromUtf8(error ? error->message : fallback);
    hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("Keychain"), hx::LogLevel::Error,
        QStringLiteral("Secret Service %1 of '%2' failed: %3").arg(QLatin1String(what), account, reason));
    if (error)
        g_error_free(error);
    return reason;
}

// The secret of the first item whose secret can be read; Unavailable when every item found stayed locked or gave no
// secret. An item whose collection was unlocked after libsecret first met it still looks locked to libsecret and comes
// without its secret: the secret is asked for again, and the service answers it when the item is unlocked now.
SecretLookup secretOfItems(GList* items, const QString& account)
{
    if (!items)
        return SecretLookup::absent();
    for (GList* entry = items; entry; entry = entry->next) {
        SecretItem* item = SECRET_ITEM(entry->data);
        SecretValue* value = secret_item_get_secret(item);
        if (!value && secret_item_load_secret_sync(item, nullptr, nullptr))
            value = secret_item_get_secret(item);
        const gchar* text = value ? secret_value_get_text(value) : nullptr;
        if (text) {
            const QString secret = QString::fromUtf8(text);
            secret_value_unref(value);
            return SecretLookup::found(secret);
        }
        if (value)
            secret_value_unref(value);
    }
    return SecretLookup::unavailable(
        logFailure("lookup", account, nullptr, "the item is locked or its secret could not be read"));
}

// Whether the collection is locked now, asked of the service: the cached property of libsecret's proxy is not kept
// up to date outside its own calls. A collection that cannot tell counts as locked.
bool isLocked(SecretCollection* collection)
{
    GDBusProxy* proxy = G_DBUS_PROXY(collection);
    GVariant* reply = g_dbus_connection_call_sync(g_dbus_proxy_get_connection(proxy), g_dbus_proxy_get_name(proxy),
        g_dbus_proxy_get_object_path(proxy), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!reply)
        return true;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const bool locked = !g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) || g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    return locked;
}

// The locked collections of the list unlocked: shows the desktop's prompt and waits for the user's answer. False with
// the reason when one stayed locked.
bool unlockCollections(SecretService* secrets, GList* collections, const QString& account, QString* reason)
{
    GList* locked = nullptr;
    for (GList* entry = collections; entry; entry = entry->next) {
        if (isLocked(SECRET_COLLECTION(entry->data)))
            locked = g_list_append(locked, entry->data);
    }
    const guint wanted = g_list_length(locked);
    GError* error = nullptr;
    GList* unlocked = nullptr;
    const gint count = wanted ? secret_service_unlock_sync(secrets, locked, nullptr, &unlocked, &error) : 0;
    g_list_free_full(unlocked, g_object_unref);
    g_list_free(locked);
    if (error) {
        *reason = logFailure("unlock", account, error);
        return false;
    }
    if (guint(count) < wanted) {
        *reason = logFailure("unlock", account, nullptr, "a keyring collection stayed locked");
        return false;
    }
    return true;
}

// The collection where items are written (the default one) unlocked: a locked collection answers a search as if it
// held nothing (gnome-keyring matches no item of a login collection that is still locked at the start of a session),
// so only a search with it unlocked that finds nothing tells that the item is absent. Another collection that stays
// locked (the user turned down its prompt) holds none of our items and is left alone. Without a default collection,
// every collection is unlocked. False with the reason when one stayed locked.
bool unlockWhereItemsAreKept(SecretService* secrets, const QString& account, QString* reason)
{
    GError* error = nullptr;
    SecretCollection* keeping
        = secret_collection_for_alias_sync(secrets, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    if (error) {
        *reason = logFailure("unlock", account, error);
        return false;
    }
    GList* collections = nullptr;
    if (keeping) {
        collections = g_list_append(nullptr, keeping);
    } else {
        if (!secret_service_load_collections_sync(secrets, nullptr, &error)) {
            *reason = logFailure("unlock", account, error);
            return false;
        }
        collections = secret_service_get_collections(secrets);
    }
    const bool unlocked = unlockCollections(secrets, collections, account, reason);
    g_list_free_full(collections, g_object_unref);
    return unlocked;
}

GList* searchItems(SecretService* secrets, const QString& service, const QString& account, GError** error)
{
    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    GHashTable* attributes = secret_attributes_build(
        schema(), "service", serviceUtf8.constData(), "account", accountUtf8.constData(), nullptr);
    GList* items = secret_service_search_sync(secrets, schema(), attributes,
        SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr, error);
    g_hash_table_unref(attributes);
    return items;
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

std::optional<QString> SecretStore::read(const QString& service, const QString& account)
{
    const SecretLookup found = lookup(service, account);
    if (found.status != SecretLookup::Status::Found)
        return std::nullopt;
    return found.secret;
}

SecretLookup LibsecretStore::lookup(const QString& service, const QString& account)
{
    // A search rather than secret_password_lookup_sync, which answers "no item" also when the item stayed locked.
    // Items are written to the default collection, so that one decides whether the item is absent.
    GError* error = nullptr;
    SecretService* secrets = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!secrets)
        return SecretLookup::unavailable(logFailure("lookup", account, error));
    GList* items = searchItems(secrets, service, account, &error);
    if (!error && !items) {
        QString reason;
        if (!unlockWhereItemsAreKept(secrets, account, &reason)) {
            g_object_unref(secrets);
            return SecretLookup::unavailable(reason);
        }
        items = searchItems(secrets, service, account, &error);
    }
    g_object_unref(secrets);
    if (error) {
        g_list_free_full(items, g_object_unref);
        return SecretLookup::unavailable(logFailure("lookup", account, error));
    }
    const SecretLookup found = secretOfItems(items, account);
    g_list_free_full(items, g_object_unref);
    return found;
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

SecretLookup MemorySecretStore::lookup(const QString& service, const QString& account)
{
    std::lock_guard locker(m_mutex);
    if (failReads)
        return SecretLookup::unavailable(QStringLiteral("the keyring is locked"));
    const auto it = m_items.find({ service, account });
    if (it == m_items.end())
        return SecretLookup::absent();
    return SecretLookup::found(it->second);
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
