// The bridge over the real engine library, on the project's definitions and real files.

#include "engine/bridge/AvManager.h"
#include "foundation/NotificationNames.h"
#include "support/LogCapture.h"
#include "support/NotificationSpy.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// An infected report in owned Qt values, already converted from the engine's texts, so that it can
// be compared after the scan.
struct Detection
{
    AvEngineInstanceKind instance;
    uint32_t source;
    QString name;
    QString category;
    QByteArray path;
};

// The standard test content that antivirus engines report by agreement, which gives the real
// engine something to detect.
QByteArray eicar()
{
    // Assembled from two halves so that no file of the project holds the whole test string.
    return QByteArray(R"(X5O!P%@AP[4\PZX54(P^)7CC)7})") + QByteArray("$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*");
}

} // namespace

// Builds a private engine folder from copies of the library, key and definitions, so a test can
// rename the index or publish new versions without touching the project's files. Both instances
// send their reports to record(), and the tests read them back through detections().
class AvManagerRealEngineTest : public ::testing::Test
{
protected:
    // Stops after loading the library: each test initialises the engine itself, since some need to
    // change the definitions or look at the bridge first.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(engineFolder()));
        for (const char* name : { "libscanapi.so", "ENGINE.KEY" })
            ASSERT_TRUE(QFile::copy(QStringLiteral(HX_AVSUPPORT_DIR "/") + QLatin1String(name),
                engineFolder() + u'/' + QLatin1String(name)))
                << name;
        const QDir definitions(QStringLiteral(HX_DEFINITIONS_DIR));
        for (const QString& name : definitions.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(definitions.filePath(name), engineFolder() + u'/' + name)) << name.toStdString();
        // With an empty library path the bridge takes libscanapi.so from the engine folder, which
        // is why the library was copied there.
        m_manager = std::make_unique<AvManager>(
            AvManager::Locations { engineFolder(), engineFolder() + QStringLiteral("/ENGINE.KEY"), QString() });
        ASSERT_TRUE(m_manager->loadLibrary());
        // Set before initialisation and not repeated by the tests, so these handlers must also
        // survive each reinitialisation.
        m_manager->setCallbackHandler(AvEngineInstanceKind::Scan, SCANAPI_CALLBACK_REPORT,
            [this](const AvEngineCallbackEvent& event) { return record(event); });
        m_manager->setCallbackHandler(AvEngineInstanceKind::ActiveProtection, SCANAPI_CALLBACK_REPORT,
            [this](const AvEngineCallbackEvent& event) { return record(event); });
    }

    // Must happen here: m_manager is declared before the mutex and the detections, so left to the
    // destructor it would outlive them while its handlers still point at this object.
    void TearDown() override { m_manager.reset(); }

    QString engineFolder() const { return m_dir.path() + QStringLiteral("/AvSupport"); }

    // Returns the path as encoded bytes, the form scanFile() takes. The file is closed, and its
    // content written out, when the function returns; an existing file of that name is
    // overwritten.
    QByteArray writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = m_dir.path() + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return QFile::encodeName(path);
    }

    // The version the index in the engine folder declares.
    QString indexVersion() const
    {
        QFile index(engineFolder() + QStringLiteral("/idx"));
        if (!index.open(QIODevice::ReadOnly))
            return QString();
        // A missing or non-numeric version reads as "0"; an empty string is returned only if the
        // index cannot be opened.
        return QString::number(QJsonDocument::fromJson(index.readAll()).object().value(u"version").toInteger());
    }

    // Publishes the project's definitions again into the engine folder under a new version.
    bool republish(qint64 version)
    {
        QProcess script;
        script.start(QStringLiteral("bash"),
            { QStringLiteral(HX_SOURCE_DIR "/scripts/make-definitions.sh"), QStringLiteral("--version"),
                QString::number(version), QStringLiteral(HX_SOURCE_DIR "/src/scanapi/definitions"), engineFolder() });
        // Success needs all three: finished within 30 seconds, no crash, and exit code 0. The exit
        // code alone means nothing after a crash.
        return script.waitForFinished(30000) && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
    }

    // Hands out a copy made under the lock, because a scanning thread may append while the test
    // reads.
    std::vector<Detection> detections()
    {
        std::lock_guard lock(m_mutex);
        return m_detections;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<AvManager> m_manager;
    std::mutex m_mutex;
    std::vector<Detection> m_detections;

private:
    // Runs on the thread that is scanning. Only infected reports are kept, so a clean file leaves
    // no entry.
    int record(const AvEngineCallbackEvent& event)
    {
        const AvEngineReport* report = event.data->report;
        if (report->type != SCANAPI_REPORT_INFECTED)
            return 0;
        Detection detection { event.instance, report->source, m_manager->wideToString(report->name).value_or(QString()),
            m_manager->wideToString(report->category).value_or(QString()), event.path };
        // Taken after the texts are converted, so the lock covers nothing but the append.
        std::lock_guard lock(m_mutex);
        m_detections.push_back(detection);
        return 0;
    }
};

// The expected version is read from the index file itself, so the test holds for whatever
// definitions the project ships.
TEST_F(AvManagerRealEngineTest, InitialisesOnTheProjectDefinitionsAndReportsTheirVersion)
{
    hx::test::LogCapture logs;
    EXPECT_EQ(m_manager->getDefinitionsVersion(), std::nullopt);
    ASSERT_EQ(m_manager->initialize(), SCANAPI_OK);
    EXPECT_TRUE(m_manager->getIsInitialized());

    const QString version = indexVersion();
    ASSERT_FALSE(version.isEmpty());
    EXPECT_EQ(m_manager->getDefinitionsVersion(), version);
    EXPECT_TRUE(logs.contains(QStringLiteral("|AvManager| VDF version: ") + version));
    EXPECT_TRUE(logs.contains(QStringLiteral("|AvManager| AVE version: ")));
    EXPECT_TRUE(logs.contains(QStringLiteral("|AvManager| VDF sigcount: ")));
    // The whole start must pass without one logged failure, since a refused step might not show in
    // the result code.
    EXPECT_FALSE(logs.contains(QStringLiteral("FAILED")));
    EXPECT_FALSE(m_manager->getLibraryVersion().isEmpty());
}

TEST_F(AvManagerRealEngineTest, ScansTheEicarFileWithBothInstances)
{
    ASSERT_EQ(m_manager->initialize(), SCANAPI_OK);
    const QByteArray infected = writeFile(QStringLiteral("eicar.com"), eicar());
    const QByteArray clean = writeFile(QStringLiteral("clean.txt"), "nothing to see here\n");

    for (const AvEngineInstanceKind instance : { AvEngineInstanceKind::Scan, AvEngineInstanceKind::ActiveProtection }) {
        SCOPED_TRACE(int(instance));
        // Cleared without the lock, which is fine only because this test scans on its own thread.
        m_detections.clear();
        const AvEngineScanResult result = m_manager->scanFile(instance, infected);
        EXPECT_EQ(result.status, AvEngineScanResult::Status::Scanned);
        EXPECT_EQ(result.code, SCANAPI_OK);
        const AvEngineScanResult cleanResult = m_manager->scanFile(instance, clean);
        EXPECT_EQ(cleanResult.status, AvEngineScanResult::Status::Scanned);
        EXPECT_EQ(cleanResult.code, SCANAPI_OK);

        const std::vector<Detection> found = detections();
        // Two files were scanned, so a single entry shows both that the infected one was reported
        // once and that the clean one was not.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].instance, instance);
        EXPECT_EQ(found[0].category, QStringLiteral("Virus"));
        EXPECT_EQ(found[0].name, QStringLiteral("Eicar-Test-Signature"));
        EXPECT_EQ(found[0].path, infected);
        // Only the active-protection instance announces its files to a path callback first.
        EXPECT_EQ(found[0].source,
            uint32_t(instance == AvEngineInstanceKind::ActiveProtection ? SCANAPI_SOURCE_PATH_CALLBACK
                                                                        : SCANAPI_SOURCE_SCAN));
    }

    // A file that does not exist still counts as scanned, since the engine was asked; its refusal
    // to open the file is in code.
    const AvEngineScanResult missing = m_manager->scanFile(AvEngineInstanceKind::Scan, infected + ".missing");
    EXPECT_EQ(missing.status, AvEngineScanResult::Status::Scanned);
    EXPECT_EQ(missing.code, SCANAPI_E_FILE_OPEN);
}

// Takes the index away under a running engine, checks that the failed rebuild leaves no
// half-working state, and then repairs it.
TEST_F(AvManagerRealEngineTest, BrokenDefinitionsFailInitialisationUntilTheyAreRepaired)
{
    ASSERT_EQ(m_manager->initialize(), SCANAPI_OK);
    const QString index = engineFolder() + QStringLiteral("/idx");
    ASSERT_TRUE(QFile::rename(index, index + QStringLiteral(".aside")));

    EXPECT_EQ(m_manager->reinitialize(), SCANAPI_E_VDF_NOT_FOUND);
    EXPECT_FALSE(m_manager->getIsInitialized());
    EXPECT_EQ(m_manager->getDefinitionsVersion(), std::nullopt);
    // The earlier engine is gone after the failed rebuild: the bridge refuses the scan rather than
    // going on with the old definitions.
    EXPECT_EQ(m_manager->scanFile(AvEngineInstanceKind::Scan, writeFile(QStringLiteral("eicar"), eicar())).status,
        AvEngineScanResult::Status::NotReady);

    // New definitions arrive: the next initialisation tries again and takes them.
    ASSERT_TRUE(QFile::rename(index + QStringLiteral(".aside"), index));
    // One version higher than before, so the check below can tell the new definitions from the
    // ones loaded at the start.
    ASSERT_TRUE(republish(indexVersion().toLongLong() + 1));
    ASSERT_EQ(m_manager->initialize(), SCANAPI_OK);
    EXPECT_EQ(m_manager->getDefinitionsVersion(), indexVersion());
    EXPECT_EQ(
        m_manager->scanFile(AvEngineInstanceKind::Scan, writeFile(QStringLiteral("eicar"), eicar())).code, SCANAPI_OK);
    // Only the scan after the repair has left a detection; the refused one added nothing.
    EXPECT_EQ(detections().size(), 1u);
}

// Protection without a loaded engine would scan nothing: it does not start (no success is logged, nothing announced)
// until the engine is loaded, and an engine that goes down after new definitions takes it down.
TEST_F(AvManagerRealEngineTest, ActiveProtectionRunsOnlyWithALoadedEngine)
{
    // Events are watched through inotify and only below this test's temporary folder, so other
    // activity on the machine stays out.
    FileEventSource::Options options;
    options.backend = FileEventSource::Backend::Inotify;
    options.roots = { m_dir.path() };
    m_manager->setActiveProtectionEventOptions(options);
    // Ten minutes is far beyond the 30 seconds this test waits, so a delayed retry cannot bring
    // the engine back in the middle of the checks.
    m_manager->setReinitializeRetryDelays(std::chrono::minutes(10), std::chrono::minutes(10));
    const QString index = engineFolder() + QStringLiteral("/idx");
    ASSERT_TRUE(QFile::rename(index, index + QStringLiteral(".aside")));
    ASSERT_NE(m_manager->initialize(), SCANAPI_OK);

    // Listens from before the first attempt, so that a notification sent by the refused start
    // would be counted.
    hx::test::NotificationSpy changed(NotificationNames::kActiveProtectionChanged);
    {
        hx::test::LogCapture log;
        EXPECT_FALSE(m_manager->startActiveProtection());
        EXPECT_FALSE(m_manager->activeProtection());
        EXPECT_EQ(log.countOf(QStringLiteral("Start Active Protection success")), 0);
        EXPECT_EQ(log.countOf(QStringLiteral("The scanning engine is not loaded.")), 1);
    }
    EXPECT_EQ(changed.count(), 0u);

    ASSERT_TRUE(QFile::rename(index + QStringLiteral(".aside"), index));
    ASSERT_EQ(m_manager->initialize(), SCANAPI_OK);
    EXPECT_TRUE(m_manager->startActiveProtection());
    EXPECT_EQ(changed.count(), 1u);

    ASSERT_TRUE(QFile::rename(index, index + QStringLiteral(".aside")));
    m_manager->applyNewDefinitions();
    // The outcome is polled because protection may stop some time after applyNewDefinitions() has
    // returned.
    EXPECT_TRUE(hx::test::TestEnvironment::waitFor([this] { return !m_manager->activeProtection(); }, 30000));
    EXPECT_FALSE(m_manager->getIsInitialized());
    // One notification for the successful start and one for the stop; the refused start sent none.
    EXPECT_EQ(changed.count(), 2u);
}

// Stricter than a separate tear-down and set-up: during reinitialize() a scan must not even see
// NotReady, so any status but Scanned counts as wrong.
TEST_F(AvManagerRealEngineTest, ScansKeepWorkingWhileTheEngineIsReinitialisedAfterAnUpdate)
{
    ASSERT_EQ(m_manager->initialize(), SCANAPI_OK);
    const QByteArray infected = writeFile(QStringLiteral("eicar.com"), eicar());

    std::atomic<bool> done { false };
    std::atomic<int> scans { 0 };
    std::atomic<int> wrong { 0 };
    std::thread scanner([&] {
        while (!done) {
            // There is only one scanning thread, so the list may grow by exactly one between this
            // reading and the next: the detection of this scan.
            const size_t before = detections().size();
            const AvEngineScanResult result = m_manager->scanFile(AvEngineInstanceKind::Scan, infected);
            ++scans;
            if (result.status != AvEngineScanResult::Status::Scanned || result.code != SCANAPI_OK
                || detections().size() != before + 1)
                ++wrong;
        }
    });
    const qint64 firstVersion = indexVersion().toLongLong();
    // Each round publishes a version of its own, so an engine still on the previous definitions
    // would be noticed at once.
    for (int round = 1; round <= 5; ++round) {
        ASSERT_TRUE(republish(firstVersion + round));
        EXPECT_EQ(m_manager->reinitialize(), SCANAPI_OK);
        EXPECT_EQ(m_manager->getDefinitionsVersion(), QString::number(firstVersion + round));
    }
    done = true;
    scanner.join();
    // Makes sure the scanner ran at all, as zero wrong scans out of zero would pass unnoticed.
    EXPECT_GT(scans.load(), 0);
    EXPECT_EQ(wrong.load(), 0) << "every scan must meet a whole engine";
}
