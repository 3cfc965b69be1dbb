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
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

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
