// The application's whole start-up through the antivirus application object and its antivirus module, against the
// development server as backend and definitions mirror, this build's updater program and engine library.
#include "StartupRecorders.h"
#include "StartupSandbox.h"

#include "engine/bridge/AvManager.h"
#include "engine/quarantine/ThreatFileActions.h"
#include "engine/quarantine/ThreatRecord.h"
#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "foundation/BackendSession.h"
#include "foundation/DefaultsKeys.h"
#include "foundation/NotificationNames.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "scanapi/updater/DefinitionsIndex.h"
#include "shell/AppDelegate.h"
#include "shell/HXAppAntivirus.h"
#include "shell/MainWindowVC.h"
#include "support/DamagedSettings.h"
#include "support/LogCapture.h"
#include "support/NotificationSpy.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

using hx::test::LogCapture;
using hx::test::NotificationSpy;
using hx::test::RecordingAlertPresenter;
using hx::test::ScreenRecord;
using hx::test::StartupSandbox;
using hx::test::TestEnvironment;

namespace {

// A start-up downloads and test-loads a definitions set and initialises the engine: seconds, not minutes.
constexpr int kStartupTimeoutMs = 45000;

// The second start runs as a child process of this executable, in the first start's folders.
const char* const kChildFlag = "HX_STARTUP_SECOND_START";
const char* const kChildDeviceId = "HX_STARTUP_DEVICE_ID";
const char* const kFolderVariables[]
    = { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" };

QByteArray childVariable(const char* variable)
{
    return QByteArrayLiteral("HX_STARTUP_FOLDER_") + variable;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string postInstall()
{
    return readFile(AppConfig::appDataURL() + QStringLiteral("/postinstall")).toStdString();
}

std::string expectedPostInstall(const QString& deviceId)
{
    return QStringLiteral("https://www.harlix.example/goodbye,%1,%2")
        .arg(deviceId, AppConfig::appVersion())
        .toStdString();
}

qint64 installedDefinitionsVersion()
{
    const auto index = DefinitionsIndex::readInstalled(readFile(AppConfig::avDataURL() + QStringLiteral("/idx")));
    return index ? index->version : -1;
}

// Runs the application object's start-up and records how it ended.
class StartupHarness : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BackendSession::setTimeoutMs(5000);
        screens = ScreenRecord::install();
        alerts = RecordingAlertPresenter::install();
        // Active protection watches the test's home only; a root test process must not watch every file system.
        engine().setActiveProtectionEventOptions(
            { FileEventSource::Backend::Inotify, 500, { TestEnvironment::home() }, 0 });
    }

    void TearDown() override
    {
        engine().stopActiveProtection();
        engine().deinitialize();
        delete HXApp::existingInstance();
        AppDelegate::setLaunchClockOffsetForTesting(0);
        AlertPresenter::setInstance(nullptr);
        BackendSession::setTimeoutMs(BackendSession::kDefaultTimeoutMs);
    }

    static AvManager& engine() { return AvManager::defaultInstance(); }

    // Starts the application as its launch does.
    void launch()
    {
        HXAppAntivirus* app = HXAppAntivirus::instance();
        app->setTerminateHandler([this]() { ++quitRequests; });
        app->initializeAppWithParameters(
            {}, {}, [this](HXAppProtocol* finished, const QVariantMap&, const std::optional<HXError>& error) {
                completions.push_back({ finished, mainQueue::isMainThread(), error.has_value() });
            });
    }

    bool waitForCompletion()
    {
        return TestEnvironment::waitFor([this]() { return !completions.empty(); }, kStartupTimeoutMs);
    }

    bool start()
    {
        launch();
        return waitForCompletion();
    }

    QString mainWindowContent() const
    {
        MainWindowVC* window = HXApp::instance()->mainWindowController();
        return window && window->contentViewController() ? window->contentViewController()->objectName() : QString();
    }

    // The checks every completed start-up passes: the engine serves the first definitions set and the home screen
    // is shown, once, by a completion on the GUI thread.
    void expectInService()
    {
        ASSERT_EQ(completions.size(), 1u);
        EXPECT_EQ(completions.front().app, HXApp::instance());
        EXPECT_TRUE(completions.front().onMainThread);
        EXPECT_FALSE(completions.front().failed);
        EXPECT_TRUE(engine().getIsInitialized());
        EXPECT_EQ(engine().getDefinitionsVersion().value_or(QString()).toStdString(), "1");
        EXPECT_EQ(screens->homeScreens(), 1);
        EXPECT_EQ(mainWindowContent().toStdString(), "home");
    }

    struct Completion
    {
        HXAppProtocol* app = nullptr;
        bool onMainThread = false;
        bool failed = false;
    };

    std::shared_ptr<ScreenRecord> screens;
    RecordingAlertPresenter* alerts = nullptr;
    std::vector<Completion> completions;
    int quitRequests = 0;
};

class StartupTest : public StartupHarness
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(sandbox.setUp(&error)) << error.toStdString();
        StartupHarness::SetUp();
    }

    int mirrorIndexRequests() { return sandbox.definitions().mirror().requestCount(QStringLiteral("idx")); }
    // The after-install link of the backend's answer was opened, and only it.
    bool welcomeLinkOpened()
    {
        return TestEnvironment::waitFor([this]() {
            return sandbox.openedLinks() == QStringList { QStringLiteral("https://www.harlix.example/welcome") };
        });
    }

    StartupSandbox sandbox;
};

TEST_F(StartupTest, FreshDataFolderIsBroughtIntoService)
{
    const bool stderrIsTerminal = isatty(STDERR_FILENO);
    NotificationSpy complete(NotificationNames::kInitializeComplete);
    bool engineReadyWhenAnnounced = false;
    const auto token = NotificationCenter::defaultCenter().addObserver(NotificationNames::kInitializeComplete,
        [&engineReadyWhenAnnounced](const Notification&) { engineReadyWhenAnnounced = engine().getIsInitialized(); });

    ASSERT_TRUE(start()) << "start-up did not complete";
    NotificationCenter::defaultCenter().removeObserver(token);
    expectInService();
    EXPECT_EQ(complete.count(), 1u);
    EXPECT_TRUE(engineReadyWhenAnnounced) << "announced before the module had initialised";
    EXPECT_TRUE(alerts->alerts().empty());
    EXPECT_EQ(quitRequests, 0);

    // The engine files of the resource folder, copied into the engine working folder.
    for (const QString& name : AppConfig::avFiles()) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray shipped = readFile(AppConfig::avResources() + u'/' + name);
        EXPECT_FALSE(shipped.isEmpty());
        EXPECT_EQ(readFile(AppConfig::avDataURL() + u'/' + name), shipped);
    }

    // The first definitions set, fetched once from the mirror the backend named, with the download screen showing
    // the updater's progress on the GUI thread.
    EXPECT_EQ(mirrorIndexRequests(), 1);
    EXPECT_EQ(installedDefinitionsVersion(), 1);
    for (const char* name : { "idx", "harlix-main.hdb", "harlix-daily.hdb", "harlix-body.ndb" })
        EXPECT_TRUE(QFile::exists(AppConfig::avDataURL() + u'/' + QLatin1String(name))) << name;
    EXPECT_FALSE(engine().avUpdating());
    EXPECT_GT(AppStorageManager::sharedManager().getLastAntivirusDefintionsUpdate(), 0.0);
    EXPECT_EQ(screens->downloadScreens(), 1);
    const auto progress = screens->progress();
    ASSERT_FALSE(progress.empty());
    for (const auto& line : progress)
        EXPECT_TRUE(line.onMainThread) << line.file.toStdString();
    EXPECT_EQ(progress.back().total, 100);
    EXPECT_TRUE(engine().activeProtection()) << "started with the first download";
    EXPECT_TRUE(AppStorageManager::sharedManager().getAntivirusActiveProtectionEnabled());

    // The backend's white-label answer: its after-install link opened, its after-uninstall link in "postinstall".
    EXPECT_TRUE(welcomeLinkOpened()) << sandbox.openedLinks().join(u' ').toStdString();
    EXPECT_EQ(postInstall(), expectedPostInstall(AppConfig::deviceUniqueID()));
    EXPECT_EQ(sandbox.requestCount(QByteArrayLiteral("/api1/Configuration/installstats")), 1);
    EXPECT_TRUE(TestEnvironment::waitFor([]() { return AppStorageManager::sharedManager().intallationReported(); }));

    if (!stderrIsTerminal) {
        const QFileInfo log(AppConfig::appDataURL() + QStringLiteral("/app_mac_logs.log"));
        EXPECT_TRUE(log.exists());
        EXPECT_EQ(log.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
            QFile::Permissions())
            << "the log file is the owner's only";
    }
}

// A new installation scans from its first start without any server: start-up installs the set shipped beside the
// engine files (checked as a download is) and the engine serves it; nothing is downloaded and no download screen shows.
TEST_F(StartupTest, ShippedDefinitionsServeTheFirstStartWithoutAServer)
{
    QString error;
    ASSERT_TRUE(sandbox.shipMirrorSet(&error)) << error.toStdString();
    ASSERT_TRUE(sandbox.setUpdateServers({ sandbox.definitions().deadUrl() }, &error)) << error.toStdString();

    ASSERT_TRUE(start()) << "start-up did not complete";
    expectInService();
    EXPECT_EQ(installedDefinitionsVersion(), 1);
    EXPECT_EQ(mirrorIndexRequests(), 0);
    EXPECT_EQ(screens->downloadScreens(), 0);
    EXPECT_EQ(AppStorageManager::sharedManager().getLastAntivirusDefintionsUpdate(), 0.0)
        << "installing the shipped set is no update";
    // The shipped files themselves stay where the installation put them.
    EXPECT_TRUE(QFile::exists(AppConfig::avResources() + QStringLiteral("/definitions/idx")));
}

TEST_F(StartupTest, SecondStartSkipsTheDownload)
{
    ASSERT_TRUE(start()) << "first start-up did not complete";
    ASSERT_TRUE(engine().getIsInitialized());
    engine().stopActiveProtection();
    const QString deviceId = AppConfig::deviceUniqueID();
    const int indexRequests = mirrorIndexRequests();
    const int labelRequests = sandbox.requestCount(QByteArrayLiteral("/api1/Configuration/labelsettings/"));
    const int reports = sandbox.requestCount(QByteArrayLiteral("/api1/Configuration/installstats"));
    ASSERT_TRUE(TestEnvironment::waitFor([]() { return AppStorageManager::sharedManager().intallationReported(); }));
    ASSERT_TRUE(welcomeLinkOpened());
    // A newer set that a download would fetch.
    QString error;
    ASSERT_TRUE(sandbox.definitions().publish(2, &error)) << error.toStdString();

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildFlag), QStringLiteral("1"));
    environment.insert(QString::fromLatin1(kChildDeviceId), deviceId);
    for (const char* variable : kFolderVariables)
        environment.insert(QString::fromLatin1(childVariable(variable)), qEnvironmentVariable(variable));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=StartupSecondProcess.DISABLED_SecondStart"),
            QStringLiteral("--gtest_also_run_disabled_tests") });
    // The backend and the mirror answer from this process's event loop while the child starts.
    const bool finished = TestEnvironment::waitFor(
        [&child]() { return child.state() == QProcess::NotRunning; }, kStartupTimeoutMs + 15000);
    if (!finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    const QString output = QString::fromUtf8(child.readAll());
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test."))) << output.toStdString();

    EXPECT_EQ(mirrorIndexRequests(), indexRequests) << "the second start asked the mirror";
    EXPECT_EQ(installedDefinitionsVersion(), 1);
    EXPECT_EQ(sandbox.requestCount(QByteArrayLiteral("/api1/Configuration/labelsettings/")), labelRequests + 1)
        << "the second start did not ask this backend";
    EXPECT_EQ(sandbox.requestCount(QByteArrayLiteral("/api1/Configuration/installstats")), reports)
        << "an accepted installation report is not sent again";
    EXPECT_EQ(sandbox.openedLinks().size(), 1) << "the after-install link is opened on the first start only";
}

// The second start of SecondStartSkipsTheDownload, run by it as a child process in the first start's folders.
class StartupSecondProcess : public StartupHarness
{
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet(kChildFlag))
            GTEST_SKIP() << "run by StartupTest.SecondStartSkipsTheDownload";
        for (const char* variable : kFolderVariables)
            qputenv(variable, qgetenv(childVariable(variable).constData()));
        UserDefaults::resetStandard();
        // The keychain of the first start held the device identifier.
        AppStorageManager::sharedManager().storeDeviceUUID(qEnvironmentVariable(kChildDeviceId));
        StartupHarness::SetUp();
    }
};

TEST_F(StartupSecondProcess, DISABLED_SecondStart)
{
    ASSERT_EQ(installedDefinitionsVersion(), 1) << "not in the first start's folders";
    LogCapture log;
    NotificationSpy complete(NotificationNames::kInitializeComplete);
    ASSERT_TRUE(start()) << "second start-up did not complete";
    expectInService();
    EXPECT_EQ(complete.count(), 1u);
    EXPECT_EQ(log.countOf(QStringLiteral("\t[Init] antivirus definitions download skip (already exists)")), 2);
    EXPECT_EQ(screens->downloadScreens(), 0);
    EXPECT_FALSE(log.contains(QStringLiteral("[Init] First run - Reset Settings...")));
    EXPECT_EQ(postInstall(), expectedPostInstall(qEnvironmentVariable(kChildDeviceId)));
}

// The white-label request fails: after the start-up grace period the offline alert holds start-up until it is
// answered, "Continue" goes on and "Quit" ends start-up; inside the grace period start-up goes on without an alert.
struct OfflineCase
{
    const char* name;
    double secondsSinceLaunch;
    int answer; // index of the button chosen
    bool alertShown;
    bool goesOn;
};

void PrintTo(const OfflineCase& scenario, std::ostream* out)
{
    *out << scenario.name;
}

class StartupOfflineTest : public StartupTest, public ::testing::WithParamInterface<OfflineCase>
{
};

TEST_P(StartupOfflineTest, AlertAndSuppression)
{
    const OfflineCase& scenario = GetParam();
    sandbox.failLabelSettings();
    AppDelegate::setLaunchClockOffsetForTesting(scenario.secondsSinceLaunch);
    LogCapture log;
    NotificationSpy complete(NotificationNames::kInitializeComplete);
    const QString modulesStarting = QStringLiteral("[Init] Label Features initializing...");

    struct Moment
    {
        bool engineFolder = false;
        bool modulesStarted = false;
    };
    Moment atAlert;
    Moment afterHold;
    const auto now = [&log, &modulesStarting]() {
        return Moment { QDir(AppConfig::avDataURL()).exists(), log.contains(modulesStarting) };
    };
    alerts->setAnswer([&](const AlertPresenter::Alert&) {
        atAlert = now();
        // Keep the alert up a while, as a user would: start-up must not move on meanwhile.
        TestEnvironment::waitFor([]() { return false; }, 1500);
        afterHold = now();
        return scenario.answer;
    });

    launch();
    if (scenario.goesOn) {
        ASSERT_TRUE(waitForCompletion()) << "start-up did not go on";
        expectInService();
    } else {
        // The start-up operations still waiting end without running.
        ASSERT_TRUE(TestEnvironment::waitFor(
            [&log]() { return log.contains(QStringLiteral("\"App Did Initialize\"] execution-canceled")); }, 10000));
        TestEnvironment::waitFor([]() { return false; }, 200); // a completion would be queued to the GUI thread
        EXPECT_TRUE(completions.empty());
        EXPECT_FALSE(log.contains(modulesStarting));
        EXPECT_FALSE(QDir(AppConfig::avDataURL()).exists()) << "the engine files were copied while quitting";
        EXPECT_FALSE(engine().getIsInitialized());
    }
    EXPECT_EQ(complete.count(), scenario.goesOn ? 1u : 0u);
    EXPECT_EQ(quitRequests, scenario.goesOn ? 0 : 1);
    EXPECT_TRUE(log.contains(QStringLiteral("[Init] Update Label Configuration - FAILED with error: ")));
    EXPECT_TRUE(postInstall().empty()) << "written only after a successful white-label download";
    EXPECT_TRUE(sandbox.openedLinks().isEmpty());

    if (!scenario.alertShown) {
        EXPECT_TRUE(alerts->alerts().empty());
        EXPECT_TRUE(log.contains(QStringLiteral(
            "[Init] Suppressing offline alert - launched as login item or still within startup grace period.")));
        return;
    }
    ASSERT_EQ(alerts->alerts().size(), 1u);
    const AlertPresenter::Alert& alert = alerts->alerts().front();
    EXPECT_FALSE(alert.message.isEmpty());
    EXPECT_EQ(alert.buttons, (QStringList { QStringLiteral("Continue"), QStringLiteral("Quit") }));
    for (const Moment& moment : { atAlert, afterHold }) {
        EXPECT_FALSE(moment.engineFolder) << "the engine files were copied before the alert was answered";
        EXPECT_FALSE(moment.modulesStarted) << "the modules started before the alert was answered";
    }
}

INSTANTIATE_TEST_SUITE_P(WhiteLabelRequestFails, StartupOfflineTest,
    ::testing::Values(OfflineCase { "WithinGracePeriod", 5, 0, false, true },
        OfflineCase { "AfterGracePeriodContinue", 30, 0, true, true },
        OfflineCase { "AfterGracePeriodQuit", 30, 1, true, false }),
    [](const ::testing::TestParamInfo<OfflineCase>& info) { return std::string(info.param.name); });

// One bad value in the settings file of an earlier run (a disk fault, a hand edit), or one damaged quarantine record.
struct DamageCase
{
    const char* name;
    const char* key;
    QByteArray raw; // in place of the key's value; empty: the second quarantine record's path is damaged instead
};

void PrintTo(const DamageCase& damage, std::ostream* out)
{
    *out << damage.name;
}

class StartupDamagedSettingsTest : public StartupTest, public ::testing::WithParamInterface<DamageCase>
{
protected:
    // The second record of the quarantine list names its file by a number instead of a path.
    static bool damageSecondRecord()
    {
        return hx::test::editSetting(UserDefaults::standardFilePath(), DefaultsKeys::QuarantinedThreats,
            [](const QJsonValue& stored) -> QJsonValue {
                QJsonArray records = stored.toArray();
                if (records.size() != 3)
                    return QJsonValue(QJsonValue::Undefined);
                QJsonObject record = records.at(1).toObject();
                QJsonObject fields = record.value(u"dict").toObject();
                fields.insert(
                    QStringLiteral("FILE_PATH"), QJsonObject { { QStringLiteral("int"), QStringLiteral("5") } });
                record.insert(QStringLiteral("dict"), fields);
                records.replace(1, record);
                return records;
            });
    }
};

// The next start costs the user only the value that cannot be read: every other setting stays (the first-run defaults
// never write over them), active protection stays off as the user left it, and every quarantined file whose record
// reads goes back to its place; the copy of a damaged record is kept, as one without a record.
TEST_P(StartupDamagedSettingsTest, TheNextStartKeepsEverythingElse)
{
    const DamageCase& damage = GetParam();
    const QString damagedKey = QString::fromLatin1(damage.key);
    // An earlier run brought the definitions (its first download turns active protection on) and then quit.
    ASSERT_TRUE(start()) << "the earlier run's start-up did not complete";
    ASSERT_TRUE(TestEnvironment::waitFor([]() { return AppStorageManager::sharedManager().intallationReported(); }));
    ASSERT_TRUE(welcomeLinkOpened());
    engine().stopActiveProtection();
    engine().deinitialize();
    delete HXApp::existingInstance();
    completions.clear();

    // In that run the user quarantined three files and chose their settings.
    QMap<QString, QByteArray> contents;
    for (const char* name : { "invoice.com", "setup.com", "notes.com" }) {
        const QString path = TestEnvironment::home() + QStringLiteral("/Downloads/") + QLatin1String(name);
        contents.insert(path, QByteArray("detected content of ") + name);
        ASSERT_TRUE(hx::test::writeFile(path, contents.value(path)));
        QVariantMap threat { { ThreatRecord::ACTION, QStringLiteral("Quarantine") },
            { ThreatRecord::ACTION_RESULT, QStringLiteral("None") },
            { ThreatRecord::TIMESTAMP, double(QDateTime::currentSecsSinceEpoch()) } };
        ThreatRecord::setFilePath(threat, QFile::encodeName(path));
        ThreatRecord::captureFileIdentity(threat);
        ASSERT_TRUE(ThreatFileActions::quarantine(threat).ok());
    }
    AppStorageManager& storage = AppStorageManager::sharedManager();
    storage.storeNotFirstRun(true);
    storage.storeAntivirusActiveProtectionEnabled(false);
    storage.storeAutoscan(true);
    storage.storeAutostart(false);
    storage.storeAppExitOnClose(true);
    storage.storeAppLanguageCode(QStringLiteral("en"));
    storage.storeAvQuarantineAutoremoveDays(90);
    storage.storeAvDefinitionAutoupdatePeriodHours(6);
    storage.storeAvScheduledScans({ QVariantMap { { QStringLiteral("ID"), QStringLiteral("7") },
        { QStringLiteral("TYPE"), QStringLiteral("Quick") }, { QStringLiteral("TIME"), 3600000 },
        { QStringLiteral("DAYS"), QStringLiteral("Sunday") }, { QStringLiteral("STATUS"), false } } });
    const QStringList keys { DefaultsKeys::NotFirstRun, DefaultsKeys::AntivirusActiveProtection, DefaultsKeys::Autoscan,
        DefaultsKeys::RUN_AT_STARTUP, DefaultsKeys::EXIT_ON_CLOSE, DefaultsKeys::LanguageCode,
        DefaultsKeys::AvQuarantineAutoremoveDays, DefaultsKeys::AvDefinitionAutoupdatePeriodHours,
        DefaultsKeys::AntivirusScheduledScans };
    UserDefaults::resetStandard();
    QVariantMap before;
    for (const QString& key : keys)
        before.insert(key, UserDefaults::standard().value(key));
    ASSERT_TRUE(damage.raw.isEmpty()
            ? damageSecondRecord()
            : hx::test::damageSetting(UserDefaults::standardFilePath(), damagedKey, damage.raw));
    UserDefaults::resetStandard(); // the next start is a new process that reads the file afresh

    LogCapture log;
    ASSERT_TRUE(start()) << "the next start-up did not complete";
    EXPECT_FALSE(log.contains(QStringLiteral("[Init] First run - Reset Settings...")));
    for (const QString& key : keys) {
        if (key == damagedKey)
            continue;
        EXPECT_EQ(UserDefaults::standard().value(key), before.value(key)) << key.toStdString();
    }
    EXPECT_FALSE(storage.getAntivirusActiveProtectionEnabled());
    EXPECT_FALSE(engine().activeProtection()) << "active protection came back on against the user's choice";
    EXPECT_EQ(QDir(QFileInfo(UserDefaults::standardFilePath()).absolutePath())
                  .entryList({ QStringLiteral("defaults.json.corrupt-*") })
                  .size(),
        1)
        << "the file as it was is kept for support";

    int restored = 0;
    int withoutRecord = 0;
    for (const QVariant& item : storage.qurantinedThreats()) {
        const QVariantMap record = item.toMap();
        if (record.value(ThreatRecord::FILE_PATH).toString().isEmpty()) {
            ++withoutRecord;
            EXPECT_TRUE(QFile::exists(record.value(ThreatRecord::QURANTINED_FILE_PATH).toString()));
            continue;
        }
        const QString original = record.value(ThreatRecord::FILE_PATH).toString();
        const ThreatFileActions::Outcome outcome = ThreatFileActions::restore(record);
        EXPECT_TRUE(outcome.ok()) << original.toStdString() << ": " << outcome.reason.toStdString();
        EXPECT_EQ(hx::test::readFile(original), contents.value(original));
        restored += outcome.ok() ? 1 : 0;
    }
    EXPECT_EQ(restored, damage.raw.isEmpty() ? 2 : 3);
    EXPECT_EQ(withoutRecord, damage.raw.isEmpty() ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(OneBadValue, StartupDamagedSettingsTest,
    ::testing::Values(DamageCase { "AutoscanIsANumber", "Autoscan", "5" },
        DamageCase { "QuarantineAgeIsNoNumber", "AvQuarantineAutoremoveDays", "{\"real\": \"thirty\"}" },
        DamageCase { "JunkInThePendingMoves", "QuarantinePendingMoves", "[\"junk\", 5, {\"dict\": {\"MOVE\": 3}}]" },
        DamageCase { "FirstRunFlagIsText", "NotFirstRun", "\"YES\"" },
        DamageCase { "LanguageIsData", "LanguageCode", "{\"data\": \"ZGU=\"}" },
        DamageCase { "ScheduleIsAMap", "AntivirusScheduledScans", "{\"dict\": {}}" },
        DamageCase { "OneQuarantineRecord", "QuarantinedThreats", QByteArray() }),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

} // namespace
