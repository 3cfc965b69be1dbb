#include "engine/vault/VaultSeal.h"

#include "foundation/DataCrypto.h"

namespace VaultSeal {
namespace {

// Version 2 of the sealed form; version 1 had no marker and no associated data.
constexpr char kMarker[] = { 'H', 'X', 'V', '\x02' };
constexpr qint64 kMarkerSize = sizeof kMarker;

QByteArray marker()
{
    return QByteArray::fromRawData(kMarker, kMarkerSize);
}

QByteArray associatedData(const QString& uid, const char* field)
{
    return QByteArray("harlix-vault\0", 13) + uid.toLatin1() + '\0' + field;
}

// Tries the marked form under the record's binding, then the legacy form.
template <typename Attempt>
auto tryForms(const QByteArray& sealed, const QString& uid, const char* field, Attempt attempt)
{
    if (sealed.startsWith(marker())) {
        // A view, not a copy: a sealed file may be as large as the vault takes.
        const QByteArray body = QByteArray::fromRawData(sealed.constData() + kMarkerSize, sealed.size() - kMarkerSize);
        if (auto result = attempt(body, associatedData(uid, field)))
            return result;
    }
    return attempt(sealed, QByteArray());
}

} // namespace

qint64 overhead()
{
    return kMarkerSize + DataCrypto::kNonceSize + DataCrypto::kTagSize;
}

std::optional<QByteArray> seal(const QByteArray& plain, const QByteArray& key, const QString& uid, const char* field)
{
    const std::optional<QByteArray> sealed = DataCrypto::encrypt(plain, key, associatedData(uid, field));
    if (!sealed)
        return std::nullopt;
    return marker() + *sealed;
}

std::optional<QByteArray> unseal(const QByteArray& sealed, const QByteArray& key, const QString& uid, const char* field)
{
    return tryForms(sealed, uid, field, [&key](const QByteArray& body, const QByteArray& associated) {
        return DataCrypto::decrypt(body, key, associated);
    });
}

bool verify(const QByteArray& sealed, const QByteArray& key, const QString& uid, const char* field)
{
    return tryForms(sealed, uid, field, [&key](const QByteArray& body, const QByteArray& associated) {
        return DataCrypto::authenticates(body, key, associated);
    });
}

} // namespace VaultSeal
