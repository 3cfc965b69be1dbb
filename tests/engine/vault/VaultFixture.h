#pragma once

#include "engine/vault/VaultManager.h"
#include "foundation/AppConfig.h"
#include "foundation/DataCrypto.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <memory>

namespace hx::test {

// A "FilesVault" in the test's data folder, opened with the key the (in-memory) secret store keeps.
class VaultFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_key = *DataCrypto::storedKey(VaultManager::kKeyAccount);
        m_vault = open(m_key, &m_error);
        ASSERT_TRUE(m_vault) << m_error.message.toStdString();
    }

    std::unique_ptr<VaultManager> open(const QByteArray& key, HXError* error) const
    {
        return VaultManager::create(QStringLiteral("FilesVault"), AppConfig::appDataURL(), key, error);
    }
    static QString general() { return QLatin1String(VaultManager::kGeneralCategoryUid); }
    QString source(const QString& name) const { return TestEnvironment::home() + QStringLiteral("/Documents/") + name; }
    // Stores a new file of that name and content, its source removed.
    VaultFileMetadata store(const QString& name, const QByteArray& content)
    {
        EXPECT_TRUE(writeFile(source(name), content));
        const auto item
            = m_vault->addFileFromPath(source(name), general(), QStringLiteral("Troyan"), &m_error, true, true);
        EXPECT_TRUE(item) << m_error.message.toStdString();
        return item.value_or(VaultFileMetadata());
    }

    QByteArray m_key;
    HXError m_error;
    std::unique_ptr<VaultManager> m_vault;
};

} // namespace hx::test
