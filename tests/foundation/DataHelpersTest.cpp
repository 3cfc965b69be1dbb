/*
 * Exercises DataCrypto's sealing, key storage, digests and hex text, then the errors and log
 * dictionaries that ErrorHelpers builds. The crypto cases feed the output of encrypt back into
 * decrypt, unchanged and damaged, and expect an empty optional for whatever cannot be opened. The
 * stored keys go through the test environment's secret store, whose writes can be made to fail.
 */
#include "foundation/DataCrypto.h"
#include "foundation/ErrorHelpers.h"
#include "platform/SecretStore.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

TEST(DataCryptoTest, SealedDataRoundTripsAndResistsTampering)
{
    for (const int keySize : { 16, 32 }) {
        const QByteArray key(keySize, 'k');
        // Size 0 matters: even empty data seals to a nonce and a tag, and must open as empty data,
        // not as a failure.
        for (const qsizetype size : { 0, 1, 16, 1000 }) {
            SCOPED_TRACE(QStringLiteral("key %1, data %2").arg(keySize).arg(size).toStdString());
            const QByteArray plain(size, 'p');
            const std::optional<QByteArray> sealed = DataCrypto::encrypt(plain, key);
            ASSERT_TRUE(sealed);
            EXPECT_EQ(sealed->size(), size + DataCrypto::kNonceSize + DataCrypto::kTagSize);
            EXPECT_EQ(DataCrypto::decrypt(*sealed, key), plain);
            // A fresh nonce every time: equal inputs never look alike.
            EXPECT_NE(DataCrypto::encrypt(plain, key), sealed);
            // The wrong key has the right length, so only the tag check can refuse it.
            EXPECT_FALSE(DataCrypto::decrypt(*sealed, QByteArray(keySize, 'K')));
            QByteArray altered = *sealed;
            // Flipping a single bit is enough to be refused. The last byte exists for empty data
            // too, since the sealed form is never shorter than nonce plus tag.
            altered[altered.size() - 1] = char(altered.at(altered.size() - 1) ^ 1);
            EXPECT_FALSE(DataCrypto::decrypt(altered, key));
        }
    }
    // One byte short of a 32-byte key is refused, neither padded nor cut down to 16.
    EXPECT_FALSE(DataCrypto::encrypt("x", QByteArray(31, 'k')));
    EXPECT_FALSE(DataCrypto::decrypt(QByteArray(5, 'x'), QByteArray(32, 'k')));
}

TEST(DataCryptoTest, StoredKeyIsMadeOnceAndNeverKeptOutsideTheSecretStore)
{
    const std::optional<QByteArray> key = DataCrypto::storedKey(QStringLiteral("filesVaultKey"));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 32);
    // The second call has to return the first key: a new one would leave everything sealed before
    // unreadable.
    EXPECT_EQ(DataCrypto::storedKey(QStringLiteral("filesVaultKey")), key);
    EXPECT_NE(DataCrypto::storedKey(QStringLiteral("otherKey")), key);

    // A key that cannot be saved is not handed out, because data sealed with it could not be
    // opened after a restart.
    hx::test::TestEnvironment::secrets().failWrites = true;
    EXPECT_FALSE(DataCrypto::storedKey(QStringLiteral("lockedKeyring")));
}

TEST(DataCryptoTest, DigestsAndHexText)
{
    EXPECT_EQ(DataCrypto::sha1Hex(QStringLiteral("abc")), QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
    EXPECT_EQ(DataCrypto::sha256Hex(QStringLiteral("abc")),
        QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    const QByteArray bytes("\x01\xab", 2);
    EXPECT_EQ(DataCrypto::hexString(bytes, QStringLiteral(":")), QStringLiteral("01:ab"));
    EXPECT_EQ(DataCrypto::hexString(bytes), QStringLiteral("01ab"));
    // The separator goes in whole, and only between bytes.
    EXPECT_EQ(DataCrypto::hexString(bytes, QStringLiteral("a-")), QStringLiteral("01a-ab"));
    EXPECT_TRUE(DataCrypto::hexString(QByteArray(), QStringLiteral(":")).isNull());
}

TEST(ErrorHelpersTest, ErrorsOfTheApplicationDomain)
{
    const HXError fallback = ErrorHelpers::errorDefault();
    EXPECT_EQ(fallback.domain, QStringLiteral("com.morvalis.antivirus"));
    EXPECT_EQ(fallback.code, 5001);
    EXPECT_TRUE(fallback.userInfo.isEmpty());

    const HXError withMessage = ErrorHelpers::errorWithCode(5003, QStringLiteral("cannot redirect the log"));
    EXPECT_EQ(withMessage.code, 5003);
    EXPECT_EQ(withMessage.userInfo,
        (QVariantMap { { QStringLiteral("kHXErrorMessage"), QStringLiteral("cannot redirect the log") } }));
    EXPECT_EQ(withMessage.localizedDescription(), QStringLiteral("cannot redirect the log"));

    EXPECT_TRUE(ErrorHelpers::errorWithCode(5003, QVariant()).userInfo.isEmpty());
    // A variant holding a null pointer counts as no message, just like an invalid one.
    EXPECT_TRUE(ErrorHelpers::errorWithCode(5003, QVariant::fromValue(nullptr)).userInfo.isEmpty());
    EXPECT_FALSE(ErrorHelpers::errorWithCode(5003, QVariant()).localizedDescription().isEmpty());
}

TEST(ErrorHelpersTest, DescriptionsForTheLog)
{
    HXError error = ErrorHelpers::errorWithCode(7, QStringLiteral("failed"));
    // Only the descriptions that the error has appear; absent ones get no empty entry.
    EXPECT_EQ(ErrorHelpers::logObject(error),
        (QVariantMap { { QStringLiteral("NSLocalizedDescription"), QStringLiteral("failed") } }));
    error.userInfo.insert(QStringLiteral("NSLocalizedFailureReason"), QStringLiteral("disk full"));
    error.userInfo.insert(QStringLiteral("NSLocalizedRecoverySuggestion"), QStringLiteral("free space"));
    const QVariantMap descriptions = ErrorHelpers::localizedDescriptions(error);
    EXPECT_EQ(descriptions.size(), 3);
    EXPECT_EQ(descriptions.value(QStringLiteral("NSLocalizedFailureReason")), QStringLiteral("disk full"));
}
