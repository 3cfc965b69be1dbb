// How the scanner turns scripted engine reports and failures into records and results.

#include "engine/FakeEngine.h"

#include "engine/bridge/AvManager.h"
#include "engine/quarantine/ThreatRecord.h"
#include "foundation/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "support/NotificationSpy.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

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
    m_fake.script().scanResult = SCANAPI_E_NO_MEMORY;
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
        result->second, QStringLiteral("Scan file: Call SDK Scan FAILED for filepath: \"%1\", ERROR: 7.").arg(file));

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
        QStringLiteral("Scan file: Call SDK Scan FAILED for filepath: \"") + odd + QStringLiteral("\", ERROR: 7."));
}

// A file the engine did not scan whole is counted apart, by why, and never as scanned; a file gone since the walk
// listed it is neither.
TEST_F(ScanRecordFakeEngineTest, FilesTheEngineDidNotScanWholeAreCountedByCause)
{
    using Cause = AvScanSession::Cause;
    using Outcome = AvScanSession::Outcome;
    struct Case
    {
        int32_t code;
        Cause cause;
        Outcome outcome;
    };
    const Case cases[] = {
        { SCANAPI_E_MAX_SIZE, Cause::FileTooLarge, Outcome::Incomplete },
        { SCANAPI_E_MAX_RECURSION, Cause::EngineLimit, Outcome::Incomplete },
        { SCANAPI_E_MAX_COUNT, Cause::EngineLimit, Outcome::Incomplete },
        { SCANAPI_E_TIMEOUT, Cause::EngineLimit, Outcome::Incomplete },
        { SCANAPI_E_INCOMPLETE, Cause::EngineLimit, Outcome::Incomplete },
        // The bridge opens the file again: it is there and may be read, so the engine met a read error.
        { SCANAPI_E_FILE_OPEN, Cause::FileReadError, Outcome::Incomplete },
        { SCANAPI_E_FILE_READ, Cause::FileReadError, Outcome::Incomplete },
        // An engine failing on every file scanned nothing: the scan failed.
        { SCANAPI_E_NO_MEMORY, Cause::EngineError, Outcome::Failed },
    };
    const QString files = m_folder.path() + QStringLiteral("/files");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        m_fake.script().scanResult = c.code;
        const AvScanSessionPointer session = m_manager->beginScanSession();
        m_manager->startScanDirectoryAtPath(files, {}, session);
        EXPECT_EQ(session->outcome(), c.outcome);
        EXPECT_EQ(session->filesScanned(), 0u);
        EXPECT_EQ(session->filesNotScanned(), 2u);
        AvScanSession::Shortfall expected;
        expected.counts[std::size_t(c.cause)] = 2;
        EXPECT_EQ(session->shortfall().counts, expected.counts);

        // A file chosen alone is not scanned whole either (an engine failure fails it, as above).
        if (c.outcome == Outcome::Incomplete) {
            const AvScanSessionPointer single = m_manager->beginScanSession();
            m_manager->startScanFileAtPath(files + QStringLiteral("/a.bin"), {}, single);
            EXPECT_EQ(single->outcome(), Outcome::Incomplete);
            EXPECT_EQ(single->shortfall().count(c.cause), 1u);
        }
    }

    m_fake.script().scanResult = SCANAPI_E_FILE_OPEN;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        NotificationNames::kAvPrescanFile, [](const Notification& notification) {
            ::unlink(ThreatRecord::filePathBytes(notification.userInfo).constData());
        });
    const AvScanSessionPointer session = m_manager->beginScanSession();
    m_manager->startScanDirectoryAtPath(files, {}, session);
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(session->outcome(), Outcome::Completed);
    EXPECT_TRUE(session->shortfall().isEmpty());
}

} // namespace
