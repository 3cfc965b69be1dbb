// The real program on the offscreen platform, with this test's private home, runtime folder and the development
// server as its backend: one instance per user, SIGTERM through the quit path, and a login launch that must not run.
#include "ShellTestSupport.h"

#include "engine/history/AvHistoryItem.h"
#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "foundation/LocalString.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "support/BackendTestServer.h"
#include "support/SecondUser.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace hx::test;

namespace {

// Every address the program asks for is this test's server: the definitions mirror there has no files, so the first
// definitions download fails at once and start-up goes on without an engine.
QByteArray answers(const QUrl& server)
{
    return QStringLiteral(R"({"routes": [
    {"path": "/api1/Configuration/labelsettings/",
     "json": {"support": "https://help.example/s", "linkafterinstall": "", "linkafteruninstall": "https://bye.example/u"}},
    {"path": "/api1/Configuration/installstats", "json": {"sent": true}},
    {"path": "/api1/helper/avdefinitionserver/", "json": {"updateservers": ["%1/definitions"]}}]})")
        .arg(server.toString())
        .toUtf8();
}

// One run of bin/harlix-antivirus. Its standard error is a pipe, so it logs to "app_mac_logs.log" in the data folder.
class AppProcess
{
public:
    explicit AppProcess(const QStringList& arguments = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(HX_APP_BINARY), arguments);
    }

    // Started as the given account with exactly this environment.
    AppProcess(const QProcessEnvironment& environment, uid_t uid, gid_t gid)
    {
        m_process.setProcessEnvironment(environment);
        m_process.setChildProcessModifier([uid, gid]() {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(127);
        });
        m_process.start(QStringLiteral(HX_APP_BINARY), {});
    }

    ~AppProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool started() { return m_process.waitForStarted(5000); }
    // Keeps this process's event loop (and so the development server) running while it waits.
    bool waitForExit(int timeoutMs = 15000)
    {
        return TestEnvironment::waitFor([this]() { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
    }
    int exitCode() const { return m_process.exitCode(); }
    bool exitedCleanly() const { return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0; }
    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }
    bool crashed() const { return m_process.exitStatus() == QProcess::CrashExit; }
    QString diagnostics() { return QString::fromUtf8(m_process.readAllStandardError()) + log(); }

    static QString logPath() { return AppConfig::appDataURL() + QStringLiteral("/app_mac_logs.log"); }
    static QString log()
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    static bool waitForLog(const QString& fragment, int timeoutMs = 15000)
    {
        return TestEnvironment::waitFor([&fragment]() { return log().contains(fragment); }, timeoutMs);
    }

private:
    QProcess m_process;
};

class AppProcessTest : public ::testing::Test
{
protected:
    void SetUp() override { m_backend.answer(answers(m_backend.server().baseUrl()).constData()); }

    // Settings written here are read by the program from the same private home.
    static void reloadSettings() { UserDefaults::resetStandard(); }

    FakeUrlOpener m_opener;
    BackendTestServer m_backend;
};

TEST_F(AppProcessTest, SecondLaunchActivatesTheFirstAndChangesNothing)
{
    AppProcess first;
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(AppProcess::waitForLog(QStringLiteral("[Init] Did Initialize"))) << first.diagnostics().toStdString();
    ASSERT_TRUE(TestEnvironment::waitFor([]() {
        reloadSettings();
        return AppStorageManager::sharedManager().intallationReported();
    }));
    QFile settings(UserDefaults::standardFilePath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray settingsBefore = settings.readAll();
    settings.close();

    AppProcess second;
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(second.waitForExit(10000)) << "the second instance quits at once";
    EXPECT_TRUE(second.exitedCleanly());
    EXPECT_TRUE(AppProcess::waitForLog(
        QStringLiteral("|AppDelegate| Received activateExistingInstance notification from a duplicate launch.")))
        << first.diagnostics().toStdString();
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_EQ(settings.readAll(), settingsBefore) << "a second instance stores nothing";

    first.signal(SIGTERM);
    ASSERT_TRUE(first.waitForExit());
    EXPECT_TRUE(first.exitedCleanly());

    // Once the first has ended, the next launch is the one instance again.
    // Its log file holds its own run only.
    AppProcess third;
    ASSERT_TRUE(third.started());
    EXPECT_TRUE(TestEnvironment::waitFor(
        []() {
            const QString log = AppProcess::log();
            return log.contains(QStringLiteral("[Init] Did Initialize"))
                && !log.contains(QStringLiteral("Received activateExistingInstance"));
        },
        15000));
    EXPECT_FALSE(third.waitForExit(500));
}

// One instance per account whatever the XDG folders say. A start with another data, settings or runtime folder, or
// another HOME (a confined launcher or a terminal gives one), hands over to the running instance and quits without
// writing settings; before, it ran beside the first and both wrote the one settings file from their own memory. Run as
// a real account whose home the user database names, without the tests' stand-in for that home.
TEST_F(AppProcessTest, OneInstancePerAccountWhateverTheXdgFoldersSay)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to add an account with a home of its own";
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    ::chmod(QFile::encodeName(base.path()).constData(), 0755);
    const QString home = base.filePath(QStringLiteral("home"));
    SecondUser account(home);
    ASSERT_TRUE(account.isValid()) << account.error().toStdString();
    // The program reads this test's configuration (a folder of links to the build's resources).
    ::chmod(qgetenv("HARLIX_RESOURCE_DIR").constData(), 0755);
    const auto ownFolder = [&](const QString& path) {
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), 0700);
        return account.give(QFile::encodeName(path));
    };
    for (const char* folder : { "home", "home/.config", "home/.local", "home/.local/share", "home/.local/state",
             "home/.cache", "run", "other", "other/data", "other/config", "other/run", "other/home" })
        ASSERT_TRUE(ownFolder(base.filePath(QString::fromLatin1(folder))));

    QProcessEnvironment usual;
    usual.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    usual.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    usual.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    usual.insert(QStringLiteral("HARLIX_RESOURCE_DIR"), qEnvironmentVariable("HARLIX_RESOURCE_DIR"));
    usual.insert(QStringLiteral("HOME"), home);
    usual.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    usual.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    usual.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    usual.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    usual.insert(QStringLiteral("XDG_RUNTIME_DIR"), base.filePath(QStringLiteral("run")));
    const QString log = home + QStringLiteral("/.local/share/com.morvalis.antivirus/app_mac_logs.log");
    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto handOvers
        = [&]() { return read(log).count("Received activateExistingInstance notification from a duplicate launch."); };
    const QString settingsFile = home + QStringLiteral("/.config/com.morvalis.antivirus/defaults.json");

    AppProcess first(usual, account.uid(), account.gid());
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&]() { return read(log).contains("[Init] Did Initialize") && read(settingsFile).contains("UD_INSTALLATION"); },
        20000))
        << first.diagnostics().toStdString() << read(log).toStdString();
    const QByteArray settingsBefore = read(settingsFile);

    const struct
    {
        const char* what;
        std::vector<std::pair<const char*, const char*>> changes;
    } starts[] = {
        { "other data folder", { { "XDG_DATA_HOME", "other/data" } } },
        { "other settings folder", { { "XDG_CONFIG_HOME", "other/config" } } },
        { "other runtime folder", { { "XDG_RUNTIME_DIR", "other/run" } } },
        { "all of them and HOME",
            { { "XDG_DATA_HOME", "other/data" }, { "XDG_CONFIG_HOME", "other/config" },
                { "XDG_RUNTIME_DIR", "other/run" }, { "HOME", "other/home" } } },
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.what);
        QProcessEnvironment environment = usual;
        for (const auto& [variable, folder] : start.changes)
            environment.insert(QString::fromLatin1(variable), base.filePath(QString::fromLatin1(folder)));
        const qsizetype before = handOvers();
        AppProcess second(environment, account.uid(), account.gid());
        ASSERT_TRUE(second.started());
        ASSERT_TRUE(second.waitForExit(10000)) << "the second start runs beside the first";
        EXPECT_TRUE(second.exitedCleanly()) << second.exitCode();
        EXPECT_TRUE(TestEnvironment::waitFor([&]() { return handOvers() == before + 1; }));
    }
    EXPECT_EQ(read(settingsFile), settingsBefore) << "only the first instance writes the settings";
    EXPECT_FALSE(QFile::exists(base.filePath(QStringLiteral("other/config/com.morvalis.antivirus/defaults.json"))));
    EXPECT_TRUE(QFile::exists(home + QStringLiteral("/.local/share/com.morvalis.antivirus/instance")));
    first.signal(SIGTERM);
    EXPECT_TRUE(first.waitForExit());
}

// "--help" and "--version" print and exit, in the application language, without a display and beside a running
// instance, which they never reach.
TEST_F(AppProcessTest, HelpAndVersionPrintAndExitWithoutReachingTheRunningInstance)
{
    AppProcess first;
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(AppProcess::waitForLog(QStringLiteral("[Init] Did Initialize"))) << first.diagnostics().toStdString();
    const struct
    {
        QStringList arguments;
        const char* language;
        QString expectedStart;
    } cases[] = {
        { { QStringLiteral("--help") }, "en", QStringLiteral("Usage: harlix-antivirus [--login-launch]\n") },
        { { QStringLiteral("-h") }, "de", QStringLiteral("Aufruf: harlix-antivirus [--login-launch]\n") },
        { { QStringLiteral("--login-launch"), QStringLiteral("--version") }, "de",
            QStringLiteral("harlix-antivirus %1\n").arg(AppConfig::appVersion()) },
        { { QStringLiteral("-V") }, "en", QStringLiteral("harlix-antivirus %1\n").arg(AppConfig::appVersion()) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString() + " " + c.language);
        LocalString::setAppLanguageCode(QString::fromLatin1(c.language));
        QProcess info;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* variable : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
            environment.remove(QString::fromLatin1(variable));
        info.setProcessEnvironment(environment);
        info.start(QStringLiteral(HX_APP_BINARY), c.arguments);
        ASSERT_TRUE(info.waitForFinished(10000));
        EXPECT_EQ(info.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(info.exitCode(), 0) << info.readAllStandardError().toStdString();
        const QString printed = QString::fromLocal8Bit(info.readAllStandardOutput());
        EXPECT_TRUE(printed.startsWith(c.expectedStart)) << printed.toStdString();
    }
    LocalString::setAppLanguageCode(QStringLiteral("en"));
    TestEnvironment::waitFor([]() { return false; }, 500);
    EXPECT_FALSE(AppProcess::log().contains(QStringLiteral("Received activateExistingInstance")));
    first.signal(SIGTERM);
    ASSERT_TRUE(first.waitForExit());
}

TEST_F(AppProcessTest, TerminationSignalsTakeTheQuitPath)
{
    const struct
    {
        const char* name;
        int signal;
    } rows[] = { { "SIGTERM", SIGTERM }, { "SIGINT", SIGINT } };
    auto& store = AppStorageManager::sharedManager();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        store.setDefaultSettings();
        store.storeNotFirstRun(true);
        storeScheduleWithRunningScan();
        store.storeTrayExitClicked(true);
        QFile::remove(AppProcess::logPath()); // wait for this run's lines, not the last run's

        AppProcess app;
        ASSERT_TRUE(app.started());
        ASSERT_TRUE(AppProcess::waitForLog(QStringLiteral("[Init] Did Initialize"))) << app.diagnostics().toStdString();
        app.signal(row.signal);
        ASSERT_TRUE(app.waitForExit());
        EXPECT_TRUE(app.exitedCleanly()) << app.diagnostics().toStdString();
        EXPECT_TRUE(AppProcess::log().contains(QStringLiteral("-[AppDelegate applicationWillTerminate:]")));

        reloadSettings();
        EXPECT_FALSE(store.trayExitClicked());
        EXPECT_EQ(storedScheduleOrder(), QStringList({ QStringLiteral("1"), QStringLiteral("7") }));
    }
}

TEST_F(AppProcessTest, LoginLaunchWithRunAtStartupOffQuitsAtOnce)
{
    auto& store = AppStorageManager::sharedManager();
    store.setDefaultSettings();
    store.storeNotFirstRun(true);
    store.storeAutostart(false);

    AppProcess app({ QStringLiteral("--login-launch") });
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(app.waitForExit());
    EXPECT_TRUE(app.exitedCleanly()) << app.diagnostics().toStdString();
    EXPECT_TRUE(AppProcess::log().contains(QStringLiteral("Launched as login item but 'Run at startup' is OFF")));
}

// At start the program closes what a killed one left in the history: a run still stored as running is interrupted,
// with what it had counted, and the temporary of a write that never ended is removed.
TEST_F(AppProcessTest, AtStartARunLeftRunningIsInterruptedAndHistoryLeftoversGo)
{
    AppStorageManager::sharedManager().storeNotFirstRun(true);
    AvHistoryItem left(QStringLiteral("Quick"), AvHistoryItem::AvHistoryRunTypeManual);
    left.outcome = AvHistoryItem::OutcomeRunning;
    left.duration = 7.0;
    left.filesScanned = 42.0;
    left.saveModel();
    const QString temporary = AvHistoryItem::defaultStorageDirectoryPath() + QStringLiteral("/.metadata.bin.Ab12Cd");
    {
        QFile file(temporary);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("half a list");
    }

    AppProcess app;
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(AppProcess::waitForLog(QStringLiteral("[Init] Did Initialize"))) << app.diagnostics().toStdString();
    app.signal(SIGTERM);
    ASSERT_TRUE(app.waitForExit());

    const std::optional<AvHistoryItem> stored = AvHistoryItem::loadModelById(left.modelID);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->outcome, AvHistoryItem::OutcomeInterrupted);
    EXPECT_EQ(stored->filesScanned, 42.0);
    EXPECT_EQ(stored->duration, 7.0);
    EXPECT_FALSE(QFile::exists(temporary));
}

TEST_F(AppProcessTest, FatalSignalLeavesACrashReport)
{
    AppProcess app;
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(AppProcess::waitForLog(QStringLiteral("[Init] Did Initialize"))) << app.diagnostics().toStdString();
    app.signal(SIGSEGV);
    ASSERT_TRUE(app.waitForExit());
    EXPECT_TRUE(app.crashed());

    const QDir reports(hx::stateFolder() + QStringLiteral("/DiagnosticReports"));
    const QStringList crashes = reports.entryList({ QStringLiteral("harlix-antivirus-*.crash") }, QDir::Files);
    ASSERT_EQ(crashes.size(), 1) << reports.path().toStdString();
    QFile report(reports.filePath(crashes.front()));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_FALSE(report.readAll().isEmpty());
}

} // namespace
