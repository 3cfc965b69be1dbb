// How the scanner turns scripted engine reports and failures into records and results.

#include "engine/FakeEngine.h"

#include "engine/bridge/AvManager.h"
#include "engine/quarantine/ThreatRecord.h"
#include "foundation/NotificationNames.h"
#include "support/NotificationSpy.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using hx::test::NotificationSpy;
using hx::test::TestEnvironment;

namespace {

class ScanRecordFakeEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // The engine's folder is one of the program's own, which scans pass over: the files scanned lie beside it.
        const QString engineFolder = m_folder.path() + QStringLiteral("/engine");
        ASSERT_TRUE(QDir().mkpath(engineFolder));
        m_manager = std::make_unique<AvManager>(AvManager::Locations {
            engineFolder, engineFolder + QStringLiteral("/ENGINE.KEY"), FakeEngine::completePath() });
        // The scripted engine answers one scan at a time, in the order of the walk.
        m_manager->setScanWorkerCount(1);
        ASSERT_TRUE(m_manager->loadLibrary());
        ASSERT_EQ(m_manager->initialize(), 0);
        for (const char* name : { "a.bin", "b.bin" }) {
            QFile file(m_folder.path() + QStringLiteral("/files/") + QString::fromLatin1(name));
            QDir().mkpath(m_folder.path() + QStringLiteral("/files"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }

    QTemporaryDir m_folder;
    FakeEngine m_fake { FakeEngine::completePath() };
    std::unique_ptr<AvManager> m_manager;
};

TEST_F(ScanRecordFakeEngineTest, MissingEngineTextsBecomeNulls)
{
    FakeEngineScript& script = m_fake.script();
    script.detectionCount = 2;
    script.detections[0] = { nullptr, nullptr, nullptr };
    script.detections[1] = { "ADWARE/X", "Adware", "ADWARE/X found" };
    NotificationSpy found(NotificationNames::kAvFoundInfected);
    ASSERT_TRUE(m_manager->startScanDirectoryAtPath(m_folder.path() + QStringLiteral("/files"), {}));
    ASSERT_EQ(found.count(), 4u);
    const QVariantMap bare = found.records()[0].notification.userInfo;
    for (const QString& key :
        { ThreatRecord::THREAT_NAME, ThreatRecord::RISK_CATEGORY, ThreatRecord::THREAT_DETAILS }) {
        SCOPED_TRACE(key.toStdString());
        ASSERT_TRUE(bare.contains(key));
        EXPECT_TRUE(bare.value(key).isNull());
    }
    EXPECT_EQ(bare.value(ThreatRecord::RISK_LEVEL), QStringLiteral("High"));
    const QVariantMap named = found.records()[1].notification.userInfo;
    EXPECT_EQ(named.value(ThreatRecord::THREAT_NAME), QStringLiteral("ADWARE/X"));
    EXPECT_EQ(named.value(ThreatRecord::RISK_CATEGORY), QStringLiteral("Adware"));
    EXPECT_EQ(named.value(ThreatRecord::RISK_LEVEL), QStringLiteral("Low"));
}

TEST_F(ScanRecordFakeEngineTest, EngineFailuresEndOnlySingleFileScans)
{
    m_fake.script().scanResult = 33;
    NotificationSpy prescan(NotificationNames::kAvPrescanFile);
    EXPECT_TRUE(m_manager->startScanDirectoryAtPath(m_folder.path() + QStringLiteral("/files"), {}));
    EXPECT_EQ(prescan.count(), 2u); // the failing first file did not end the walk

    std::optional<std::pair<bool, QString>> result;
    const QString file = m_folder.path() + QStringLiteral("/files/a.bin");
    EXPECT_FALSE(m_manager->startScanFileAtPath(
        file, [&result](bool ok, const QString&, const QString& message) { result.emplace(ok, message); }));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return result.has_value(); }));
    EXPECT_FALSE(result->first);
    EXPECT_EQ(
        result->second, QStringLiteral("Scan file: Call SDK Scan FAILED for filepath: \"%1\", ERROR: 33.").arg(file));

    // A file name that looks like place holders is reported as it is.
    const QString odd = m_folder.path() + QStringLiteral("/odd%1%2.bin");
    QFile oddFile(odd);
    ASSERT_TRUE(oddFile.open(QIODevice::WriteOnly));
    oddFile.close();
    result.reset();
    EXPECT_FALSE(m_manager->startScanFileAtPath(
        odd, [&result](bool ok, const QString&, const QString& message) { result.emplace(ok, message); }));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(result->second,
        QStringLiteral("Scan file: Call SDK Scan FAILED for filepath: \"") + odd + QStringLiteral("\", ERROR: 33."));
}

} // namespace
