// Start-up of the application object against the development server over loopback HTTP: first-run defaults, the
// installation report, the white-label refresh with its "postinstall" file and alert, the three operations, the
// restart's new dashboard, and a keyring that keeps the first Secret Service call waiting.
#include "ShellTestSupport.h"

#include "HomeTestSupport.h"

#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "foundation/DefaultsKeys.h"
#include "foundation/LabelConfigModel.h"
#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "screens/AreaScreens.h"
#include "screens/manage/AVManageVC.h"
#include "shell/AppDelegate.h"
#include "shell/HXAppAntivirus.h"
#include "shell/MainWindowVC.h"
#include "shell/MainWindowView.h"
#include "shell/PostUninstallConfig.h"
#include "shell/ScreenRegistration.h"
#include "shell/SplashVC.h"
#include "shell/home/HomeServices.h"
#include "shell/home/HomeVC.h"
#include "support/BackendTestServer.h"
#include "support/LogCapture.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"
#include "support/WaitingSecretService.h"
#include "uikit/ScreenFactory.h"
#include "uikit/WindowPresets.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace hx::test;

namespace {

// Both paths serve twice: as routes in the scenario given to the server and as keys for looking up
// what it received. The white-label request carries the device identifier as a further path
// segment, so kLabelPath is just the leading part of that address.
const QByteArray kLabelPath("/api1/Configuration/labelsettings/");
const QByteArray kReportPath("/api1/Configuration/installstats");

// A scenario whose white-label answer is `label` (or a dropped connection when null) and whose installation report
// answer says `sent`.
QByteArray scenario(const QJsonValue& label, bool sent = true)
{
    // A JSON null chooses the failure case: the route gets "drop" in place of "json", so the
    // client sees a lost connection and not an empty answer. The report route always answers,
    // whatever happens to the white-label one.
    QJsonObject labelRoute { { QStringLiteral("path"), QString::fromLatin1(kLabelPath) } };
    if (label.isNull())
        labelRoute.insert(QStringLiteral("drop"), true);
    else
        labelRoute.insert(QStringLiteral("json"), label);
    const QJsonObject reportRoute { { QStringLiteral("path"), QString::fromLatin1(kReportPath) },
        { QStringLiteral("json"), QJsonObject { { QStringLiteral("sent"), sent } } } };
    return QJsonDocument(QJsonObject { { QStringLiteral("routes"), QJsonArray { labelRoute, reportRoute } } }).toJson();
}

// Null and empty differ for afterUninstall: a null string leaves the key out of the answer, while
// an empty one sends "linkafteruninstall": "". The after-install key is sent in either case, as an
// empty string by default.
QJsonObject labelAnswer(const QString& afterUninstall, const QString& afterInstall = QString())
{
    QJsonObject answer { { QStringLiteral("support"), QStringLiteral("https://help.example/support") },
        { QStringLiteral("linkafterinstall"), afterInstall } };
    if (!afterUninstall.isNull())
        answer.insert(QStringLiteral("linkafteruninstall"), afterUninstall);
    return answer;
}

// A file that is absent or cannot be opened reads as an empty string, so a comparison with an
// expected line fails in the test instead of stopping here.
QString readPostinstall()
{
    QFile file(PostUninstallConfig::filePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Drives the process-wide application object, so a test must leave none behind for the next. The
// server and the URL opener are members, which live until after TearDown has deleted that object;
// start-up work therefore does not outlast what it talks to.
class AppStartupTest : public ::testing::Test
{
protected:
    // The default backend accepts the installation report and gives an uninstall link but no
    // after-install link, so a plain start-up opens no web page. Tests that need other answers
    // replace the scenario before they start.
    void SetUp() override
    {
        AppDelegate::resetLaunchStateForTesting();
        m_backend.answer(scenario(labelAnswer(QStringLiteral("https://bye.example/u"))).constData());
    }

    // Deletes the object whichever way it was made, through instance() or by a subclass that
    // registered itself. With none left the pointer is null and the delete does nothing. The
    // launch state goes last, which also drops a clock offset set by a test.
    void TearDown() override
    {
        delete HXApp::existingInstance();
        AppDelegate::resetLaunchStateForTesting();
    }

    // Starts the product's application object with these modules (a quiet one by default, the engine is not what
    // these tests are about) and waits for its completion.
    bool startUp(std::vector<std::shared_ptr<HXAppModule>> modules = {}, int waitMs = 15000)
    {
        if (modules.empty())
            modules.push_back(std::make_shared<FakeModule>(QStringLiteral("Antivirus"), 0));
        // After relaunch() this makes a fresh object; without it, the existing one is used again.
        // The terminate handler must be in place before initialization starts, because "Quit" in
        // the offline alert can come during it, and it is counted here instead of ending the test
        // process.
        HXApp* app = HXAppAntivirus::instance();
        app->setTerminateHandler([this]() { ++m_terminations; });
        // Tests call startUp several times on one fixture. Left true from the previous launch, the
        // flag would end the wait below at once, before the new launch had finished.
        m_completed = false;
        app->initializeAppWithParameters(
            {}, std::move(modules), [this](HXAppProtocol*, const QVariantMap&, const std::optional<HXError>&) {
                m_completedOnGuiThread = mainQueue::isMainThread();
                m_completed = true;
            });
        // Runs the event loop while it waits, which the server in this process needs to answer.
        // False means the completion did not come in time, which is the expected result when the
        // user chooses "Quit".
        return TestEnvironment::waitFor([this]() { return m_completed; }, waitMs);
    }

    // The next launch: a new application object over the same settings.
    void relaunch() { delete HXApp::existingInstance(); }

    // Refreshes the white-label settings once, outside start-up, and waits for the answer.
    std::optional<HXError> refreshLabelConfig()
    {
        // An empty result means the refresh succeeded, so callers write ASSERT_FALSE for success
        // and EXPECT_TRUE for failure. A timeout shows up through the expectation on the wait, not
        // through the returned value.
        bool done = false;
        std::optional<HXError> failure;
        HXApp::instance()->updateLabelConfigWithCompletionBlock(
            [&](const std::optional<LabelConfigModel>&, const std::optional<HXError>& error) {
                failure = error;
                done = true;
            });
        EXPECT_TRUE(TestEnvironment::waitFor([&]() { return done; }, 10000));
        return failure;
    }

    // A running total since the server was last cleared. Tests that relaunch either clear it first
    // or count on from the earlier launches.
    qsizetype reportsSent() { return m_backend.server().requestsTo(kReportPath).size(); }

    FakeUrlOpener m_opener;
    BackendTestServer m_backend;
    AppStorageManager& m_store = AppStorageManager::sharedManager();
    bool m_completed = false;
    bool m_completedOnGuiThread = false;
    int m_terminations = 0;
};

// The module's hook is the probe for the order: it reads the settings while the module
// initializes. The same checks made after start-up would also pass if the defaults were written
// too late.
TEST_F(AppStartupTest, FirstRunWritesDefaultsBeforeModulesAndLaterRunsKeepSettings)
{
    auto module = std::make_shared<FakeModule>(QStringLiteral("Antivirus"), 0);
    bool notFirstRunSeen = false;
    bool defaultsSeen = false;
    module->onInitialize = [&]() {
        notFirstRunSeen = AppStorageManager::sharedManager().notFirstRun();
        // For RUN_AT_STARTUP its presence is enough, whatever its value, while the pending login
        // item registration must be stored as true.
        defaultsSeen = UserDefaults::standard().contains(DefaultsKeys::RUN_AT_STARTUP)
            && UserDefaults::standard().boolValue(DefaultsKeys::LoginItemRegistrationPending);
    };
    ASSERT_TRUE(startUp({ module }));
    EXPECT_EQ(module->initializeCount(), 1);
    EXPECT_TRUE(notFirstRunSeen);
    EXPECT_TRUE(defaultsSeen);
    EXPECT_TRUE(m_completedOnGuiThread);
    // Acceptance of the report is waited for on its own, since the completion of start-up does not
    // say that the server's answer has been stored.
    ASSERT_TRUE(TestEnvironment::waitFor([this]() { return m_store.intallationReported(); }));
    EXPECT_EQ(reportsSent(), 1);
    EXPECT_EQ(readPostinstall(),
        QStringLiteral("https://bye.example/u,%1,%2").arg(AppConfig::deviceUniqueID(), AppConfig::appVersion()));

    // A later launch neither resets the settings nor reports again.
    m_store.storeAppExitOnClose(true);
    // Cleared between the launches so that the zero below speaks for the second launch alone; the
    // first one has already sent its report.
    m_backend.server().clearRequests();
    relaunch();
    ASSERT_TRUE(startUp());
    EXPECT_TRUE(m_store.appExitOnClose());
    EXPECT_EQ(reportsSent(), 0);
}

// The server is not cleared here, so the counts add up over three launches: 1 after the refused
// report, 2 after the accepted one, and still 2 after the third, which has nothing left to send.
TEST_F(AppStartupTest, InstallationReportIsSentAtEveryLaunchUntilAccepted)
{
    m_backend.answer(scenario(labelAnswer(QString()), false).constData());
    {
        LogCapture log;
        ASSERT_TRUE(startUp());
        ASSERT_TRUE(TestEnvironment::waitFor(
            [&]() { return log.contains(QStringLiteral("[Init] Report Installation failed")); }));
        EXPECT_FALSE(m_store.intallationReported()) << "{\"sent\": false} is not an accepted report";
        EXPECT_EQ(reportsSent(), 1);
    }

    relaunch();
    m_backend.answer(scenario(labelAnswer(QString()), true).constData());
    ASSERT_TRUE(startUp());
    ASSERT_TRUE(TestEnvironment::waitFor([this]() { return m_store.intallationReported(); }));
    EXPECT_EQ(reportsSent(), 2);

    relaunch();
    ASSERT_TRUE(startUp());
    EXPECT_EQ(reportsSent(), 2);
}

// The flags are first brought to true, two of them by the launch itself and one by hand, so that
// reading false afterwards proves the argument cleared them. The argument is handled on the new
// application object before its start-up, which then finds a first run.
TEST_F(AppStartupTest, ClearUserDefaultsMakesTheNextStartAFirstRun)
{
    ASSERT_TRUE(startUp());
    ASSERT_TRUE(TestEnvironment::waitFor([this]() { return m_store.intallationReported(); }));
    m_store.storePostInstallURLShowed(true);
    m_store.storeAppExitOnClose(true);
    relaunch();

    LogCapture log;
    // The list has the form of a command line, with the program name first and the argument after
    // it.
    HXAppAntivirus::instance()->handleStartupRuntimeArguments(
        { QStringLiteral("harlix-antivirus"), QStringLiteral("CLEAR_USERDEFAULTS") });
    EXPECT_TRUE(log.contains(QStringLiteral("[Init] CLEAR_USERDEFAULTS")));
    EXPECT_FALSE(m_store.notFirstRun());
    EXPECT_FALSE(m_store.intallationReported());
    EXPECT_FALSE(m_store.postInstallURLShowed());

    m_backend.server().clearRequests();
    ASSERT_TRUE(startUp());
    EXPECT_TRUE(log.contains(QStringLiteral("[Init] First run - Reset Settings...")));
    EXPECT_FALSE(m_store.appExitOnClose()) << "the first-run defaults are written again";
    ASSERT_TRUE(TestEnvironment::waitFor([this]() { return reportsSent() == 1; }));

    // Without the argument nothing is cleared.
    HXAppAntivirus::instance()->handleStartupRuntimeArguments({ QStringLiteral("harlix-antivirus") });
    EXPECT_TRUE(m_store.notFirstRun());
}

// The installation report, the white-label request and "postinstall" name one device, also when the keychain refuses
// to keep the identifier made at start-up.
TEST_F(AppStartupTest, ReportWhiteLabelRequestAndPostinstallNameTheSameDevice)
{
    // A full reset per row makes the second start a first run too, with a report of its own. Write
    // failures are switched on before the application object starts, because that is when the
    // identifier is made and stored.
    for (const bool keychainRefuses : { false, true }) {
        SCOPED_TRACE(keychainRefuses ? "keychain refuses writes" : "keychain keeps the identifier");
        TestEnvironment::reset();
        m_backend.server().clearRequests();
        TestEnvironment::secrets().failWrites = keychainRefuses;
        relaunch();
        ASSERT_TRUE(startUp());
        ASSERT_TRUE(TestEnvironment::waitFor([this]() { return m_store.intallationReported(); }));

        const auto reports = m_backend.server().requestsTo(kReportPath);
        ASSERT_EQ(reports.size(), 1);
        const QString reported
            = QJsonDocument::fromJson(reports.front().body).object().value(QStringLiteral("machineId")).toString();
        EXPECT_FALSE(reported.isEmpty());
        const auto labelRequests = m_backend.server().requestsTo(kLabelPath);
        ASSERT_EQ(labelRequests.size(), 1);
        const QStringList segments = labelRequests.front().decodedPath().split(u'/');
        EXPECT_TRUE(segments.contains(reported)) << labelRequests.front().path.toStdString();
        EXPECT_EQ(readPostinstall().section(u',', 1, 1), reported);
        // This reads the stored identifier. When the keychain refuses, nothing is stored, yet the
        // three places above still agree, so the value must be held by the process.
        EXPECT_EQ(m_store.deviceUUID(), keychainRefuses ? QString() : reported);
    }
}

// Commas separate the fields, so those in a link have to be encoded. The last row's link has two;
// with the two separators, the raw line would split into five fields. Encoding turns them into
// %2C, and a leading "%" marks such a link, while a link without commas is written as it is.
TEST_F(AppStartupTest, PostinstallHoldsThreeFieldsWhateverTheLink)
{
    const struct
    {
        const char* name;
        QString link;
        QString firstField;
    } rows[] = {
        { "no link", QString(), QStringLiteral("<empty>") },
        { "empty link", QStringLiteral(""), QStringLiteral("<empty>") },
        { "plain link", QStringLiteral("https://bye.example/u?id=1"), QStringLiteral("https://bye.example/u?id=1") },
        { "link with commas", QStringLiteral("https://bye.example/a,b?c=1,2"),
            QStringLiteral("%https://bye.example/a%2Cb?c=1%2C2") },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_backend.answer(scenario(labelAnswer(row.link)).constData());
        ASSERT_FALSE(refreshLabelConfig());
        const QString line = readPostinstall();
        // The three values go into one arg() call on purpose: it replaces the place markers in a
        // single pass. With chained calls, the "%2" in an encoded "%2C" of the link would be taken
        // for the second marker and filled with the device identifier.
        EXPECT_EQ(
            line, QStringLiteral("%1,%2,%3").arg(row.firstField, AppConfig::deviceUniqueID(), AppConfig::appVersion()));
        EXPECT_EQ(line.split(u',').size(), 3);
        EXPECT_FALSE(line.contains(u'\n'));
    }

    // A failed refresh leaves the previous file in place.
    const QString before = readPostinstall();
    m_backend.answer(scenario(QJsonValue::Null).constData());
    EXPECT_TRUE(refreshLabelConfig());
    EXPECT_EQ(readPostinstall(), before);
}

// The stored "showed" flag decides whether the link is opened. The first refresh opens it and sets
// the flag, the second finds the flag set, and the third part clears it by hand so that the kind
// of link alone is tested.
TEST_F(AppStartupTest, AfterInstallLinkOpensOnceAndOnlyAsWebLink)
{
    m_backend.answer(scenario(labelAnswer(QString(), QStringLiteral("https://welcome.example/hi"))).constData());
    ASSERT_FALSE(refreshLabelConfig());
    ASSERT_TRUE(TestEnvironment::waitFor([this]() { return !m_opener.openedUrls().isEmpty(); }));
    EXPECT_EQ(m_opener.openedUrls(), QStringList { QStringLiteral("https://welcome.example/hi") });
    EXPECT_TRUE(m_store.postInstallURLShowed());

    LogCapture log;
    ASSERT_FALSE(refreshLabelConfig());
    EXPECT_TRUE(log.contains(QStringLiteral("Open Failed. Post-Install URL: https://welcome.example/hi")));
    // A wait that is meant to run out: it gives a late opening 300 ms to appear. The opener still
    // lists the first link, so a size above 1 would mean a second one.
    EXPECT_FALSE(TestEnvironment::waitFor([this]() { return m_opener.openedUrls().size() > 1; }, 300));

    // A link that is not a web address is never handed to the opener, and is not tried again either.
    m_store.storePostInstallURLShowed(false);
    m_backend.answer(scenario(labelAnswer(QString(), QStringLiteral("file:///etc/passwd"))).constData());
    ASSERT_FALSE(refreshLabelConfig());
    // The flag is set although nothing was opened, which is what keeps the refused link from being
    // tried at the next refresh.
    EXPECT_TRUE(m_store.postInstallURLShowed());
    EXPECT_FALSE(TestEnvironment::waitFor([this]() { return m_opener.openedUrls().size() > 1; }, 300));
}

// The rows lie on either side of the grace period: 5 s is inside it and 30 s is past it. The
// answer is the index of the alert's button, 0 for Continue and 1 for Quit.
TEST_F(AppStartupTest, WhiteLabelFailureAlertsOnlyAfterTheGracePeriod)
{
    const struct
    {
        const char* name;
        double secondsSinceLaunch;
        int answer;
        bool alert;
        int terminations;
    } rows[] = {
        { "5 s after launch: suppressed", 5, 0, false, 0 },
        { "30 s after launch: Continue", 30, 0, true, 0 },
        { "30 s after launch: Quit", 30, 1, true, 1 },
    };
    m_backend.answer(scenario(QJsonValue::Null).constData());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Moves the launch back in time, so that 30 seconds count as passed without waiting for
        // them. It has to be set before start-up, which compares the clock when the white-label
        // request fails.
        AppDelegate::setLaunchClockOffsetForTesting(row.secondsSinceLaunch);
        AlertRecorder alerts;
        alerts.answerWith(row.answer);
        auto module = std::make_shared<FakeModule>(QStringLiteral("Antivirus"), 0);
        // Stays at -1 when no alert appears. The alert's callback replaces it with the number of
        // module starts so far, and 0 shows that the modules had not begun while the question was
        // open.
        int modulesBeforeAnswer = -1;
        alerts.onAlert([&](const AlertPresenter::Alert&) { modulesBeforeAnswer = module->initializeCount(); });
        LogCapture log;
        m_terminations = 0;

        // The Quit row waits just 1.5 s and expects startUp to return false; the other rows have
        // 15 s and must complete.
        const bool quits = row.terminations > 0;
        // "Quit" ends start-up: nothing after the alert runs, so there is no completion to wait for.
        EXPECT_EQ(startUp({ module }, quits ? 1500 : 15000), !quits);
        EXPECT_EQ(alerts.alerts().size(), row.alert ? 1u : 0u);
        if (row.alert) {
            EXPECT_EQ(modulesBeforeAnswer, 0) << "modules wait for the answer";
            EXPECT_FALSE(alerts.alerts().front().message.isEmpty());
        } else {
            EXPECT_TRUE(log.contains(QStringLiteral("[Init] Suppressing offline alert")));
        }
        EXPECT_EQ(module->initializeCount(), quits ? 0 : 1);
        EXPECT_EQ(m_terminations, row.terminations);
        EXPECT_TRUE(log.contains(QStringLiteral("[Init] Update Label Configuration - FAILED with error:")));
        relaunch();
    }
}

// The delays of 100 and 700 ms make the slow module end last, so a completion that waited for the
// fast one alone would come too early. The slow one also fails, to show that an error does not
// hold up the completion.
TEST_F(AppStartupTest, ModulesRunTogetherAndCompletionWaitsForTheSlowest)
{
    EventLog events;
    auto fast = std::make_shared<FakeModule>(QStringLiteral("Fast"), 100, &events);
    auto slow = std::make_shared<FakeModule>(
        QStringLiteral("Slow"), 700, &events, HXError { QStringLiteral("test"), 7, QStringLiteral("no engine"), {} });
    // The fast module ends only once the slow one has started, if it ever does: run one after the other, the fast
    // module ends first after the bound.
    fast->onInitialize = [&events]() {
        const QDeadlineTimer bound(10000);
        while (events.indexOf(QStringLiteral("Slow start")) < 0 && !bound.hasExpired())
            QThread::msleep(5);
    };
    QThread* postedOn = nullptr;
    // The observer writes to locals of this test, so it must be removed before they go. That is
    // why the result of startUp is kept in a variable and asserted after the removal: a failed
    // ASSERT returns from the test at once.
    const NotificationCenter::Token token = NotificationCenter::defaultCenter().addObserver(
        NotificationNames::kInitializeComplete, [&](const Notification&) {
            postedOn = QThread::currentThread();
            events.add(QStringLiteral("complete"));
        });
    LogCapture log;
    const bool started = startUp({ fast, slow });
    NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_TRUE(started);

    const QStringList order = events.events();
    SCOPED_TRACE(order.join(u' ').toStdString());
    EXPECT_LT(events.indexOf(QStringLiteral("Fast start")), events.indexOf(QStringLiteral("Fast end")));
    EXPECT_LT(events.indexOf(QStringLiteral("Slow start")), events.indexOf(QStringLiteral("Fast end")))
        << "both modules start before either ends";
    EXPECT_GT(events.indexOf(QStringLiteral("complete")), events.indexOf(QStringLiteral("Slow end")));
    // Needed beside the next check: had the notification not come, the pointer would still be
    // null, and null also differs from the current thread.
    EXPECT_NE(postedOn, nullptr);
    EXPECT_NE(postedOn, QThread::currentThread()) << "posted on the operation's own thread";
    EXPECT_TRUE(m_completedOnGuiThread);
    EXPECT_TRUE(log.contains(QStringLiteral("\tLabel Feature \"Fast\" initialized - Success")));
    EXPECT_TRUE(log.contains(QStringLiteral("\tLabel Feature \"Slow\" initialized - Failed with error:")))
        << "a module's failure is logged and start-up completes";
}

TEST_F(AppStartupTest, RestartGivesANewDashboardInFront)
{
    registerFakeScreen(QStringLiteral("Home"), QStringLiteral("HomeVC"));
    ASSERT_TRUE(startUp());
    MainWindowVC* controller = HXApp::instance()->mainWindowController();
    // A QPointer turns null when the dashboard is deleted, so the comparison after the restart
    // holds whether the old one is already gone or still waits for its deletion.
    QPointer<QWidget> first = controller->contentViewController();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->objectName().startsWith(QStringLiteral("HomeVC-"))) << "start-up ends on the dashboard";

    NotificationCenter::defaultCenter().post(NotificationNames::APP_RESTART);
    ASSERT_NE(controller->contentViewController(), first.data());
    EXPECT_TRUE(controller->contentViewController()->objectName().startsWith(QStringLiteral("HomeVC-")));
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_FALSE(HXApp::instance()->isInBackground());
}

// The real dashboard and its hub: a restart's new dashboard alone answers NT_OPEN_QUARANTINE, even when it is posted
// before the replaced one has been deleted.
TEST_F(AppStartupTest, AfterARestartOnlyTheNewDashboardOpensTheQuarantine)
{
    // Lives until the process ends, after every dashboard made with its services.
    static FakeHomeWorld world;
    // The services and screens must be registered before start-up, which builds the first
    // dashboard from them.
    HomeServices::install(world.services());
    ScreenFactory& factory = ScreenFactory::instance();
    shell::registerHomeScreens(factory);
    screens::registerManageScreens(factory);
    screens::registerQuarantineScreens(factory);
    ASSERT_TRUE(startUp());
    MainWindowVC* controller = HXApp::instance()->mainWindowController();
    QPointer<HomeVC> first = qobject_cast<HomeVC*>(controller->contentViewController());
    ASSERT_TRUE(first);
    // Counts over the whole application, not just under the new dashboard, so a quarantine screen
    // opened by the replaced one would be found too.
    const auto quarantineScreens = []() {
        const QWidgetList widgets = QApplication::allWidgets();
        return std::count_if(widgets.cbegin(), widgets.cend(),
            [](QWidget* widget) { return qobject_cast<AntivirusQuarantineVC*>(widget) != nullptr; });
    };

    NotificationCenter::defaultCenter().post(NotificationNames::APP_RESTART);
    auto* second = qobject_cast<HomeVC*>(controller->contentViewController());
    ASSERT_TRUE(second);
    ASSERT_NE(second, first.data());
    auto* hub = qobject_cast<AVManageVC*>(second->tabPage(HomeVC::TabManage));
    ASSERT_TRUE(hub);
    // Posted without turning the event loop after the restart, so the replaced dashboard may still
    // exist. If it still listened, there would be two quarantine screens or its own tab would
    // change.
    NotificationCenter::defaultCenter().post(NotificationNames::NT_OPEN_QUARANTINE);
    EXPECT_EQ(quarantineScreens(), 1);
    ASSERT_TRUE(hub->vcQuarantine());
    EXPECT_EQ(second->selectedTab(), HomeVC::TabManage);
    if (first) {
        EXPECT_EQ(first->selectedTab(), HomeVC::TabMain) << "the replaced dashboard no longer answers";
    }

    // Carries out the pending deletions, after which the old dashboard must be gone. The second
    // post then repeats the check without it, and the flush after that post keeps a screen already
    // marked for deletion out of the count.
    flushDeletes();
    EXPECT_TRUE(first.isNull());
    NotificationCenter::defaultCenter().post(NotificationNames::NT_OPEN_QUARANTINE);
    flushDeletes();
    EXPECT_EQ(quarantineScreens(), 1);
    ASSERT_TRUE(hub->vcQuarantine());
    EXPECT_TRUE(hub->vcQuarantine()->isVisible());
}

// Standard error pointed at a terminal or a pipe while the log redirect runs; put back afterwards.
class StderrSwap
{
public:
    explicit StderrSwap(bool terminal)
        : m_saved(::dup(STDERR_FILENO))
    {
        // Text still buffered belongs to the old standard error, so it is written out before the
        // descriptor is swapped.
        std::fflush(stderr);
        if (terminal) {
            // A pseudo-terminal gives a descriptor that counts as a terminal even when the tests
            // run without one. O_NOCTTY keeps it from becoming the controlling terminal of the
            // test process.
            m_other = ::posix_openpt(O_RDWR | O_NOCTTY);
            ::grantpt(m_other);
            ::unlockpt(m_other);
            m_target = ::open(::ptsname(m_other), O_RDWR | O_NOCTTY);
        } else {
            int ends[2] = { -1, -1 };
            EXPECT_EQ(::pipe(ends), 0);
            // The reading end stays open for the whole swap although nothing reads from it;
            // writing to a pipe without a reader would raise SIGPIPE.
            m_other = ends[0];
            m_target = ends[1];
        }
        ::dup2(m_target, STDERR_FILENO);
    }
    ~StderrSwap()
    {
        // Flushed first, so that buffered lines still reach the swapped target or the log file.
        // Putting the saved descriptor back over standard error then also ends a redirect made in
        // the meantime.
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        for (int fd : { m_saved, m_other, m_target })
            ::close(fd);
    }

private:
    int m_saved = -1;
    int m_other = -1;
    int m_target = -1;
};

// The old content is written once and has to survive the terminal case before the pipe case
// replaces it. The inner scopes matter: standard error is flushed and restored before the file is
// read.
TEST_F(AppStartupTest, LogFileHoldsOneRunAndOnlyWhenNotOnATerminal)
{
    const QString path = AppConfig::appDataURL() + QStringLiteral("/app_mac_logs.log");
    const auto writeStale = [&path]() {
        QDir().mkpath(AppConfig::appDataURL());
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("previous run\n");
    };
    const auto content = [&path]() {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    HXApp* app = HXApp::instance();
    writeStale();
    {
        StderrSwap terminal(true);
        HXError error;
        EXPECT_FALSE(app->redirectConsoleLogToDocumentFolderWithError(&error));
        // False with an empty error means the redirect was declined, not that it failed.
        EXPECT_TRUE(error.domain.isEmpty());
    }
    EXPECT_EQ(content(), QStringLiteral("previous run\n")) << "started from a terminal, the log file is not touched";

    {
        StderrSwap pipe(false);
        HXError error;
        EXPECT_TRUE(app->redirectConsoleLogToDocumentFolderWithError(&error));
        hx::console(QStringLiteral("|AppStartupTest| after the redirect"));
    }
    const QString log = content();
    EXPECT_FALSE(log.contains(QStringLiteral("previous run")));
    EXPECT_TRUE(log.contains(QStringLiteral("|AppStartupTest| after the redirect")));
    // The mask keeps the group and other bits for reading and writing; none may be set, so the log
    // is open to its owner alone.
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
        QFile::Permissions());
}

// The product's start-up (application object, navigator-free) with a quiet module in place of the engine's.
class QuietModulesApp : public HXApp
{
public:
    // Registers itself as the application object, so HXApp::instance() gives this one and the
    // fixture's TearDown deletes it.
    QuietModulesApp() { setInstance(this); }

    // The modules passed by the caller are dropped and one quiet module takes their place;
    // parameters and completion go on unchanged, so the rest of start-up is the product's own.
    HXAppProtocol* initializeAppWithParameters(const QVariantMap& parameters, std::vector<std::shared_ptr<HXAppModule>>,
        HXAppCompletionBlock completion) override
    {
        return HXApp::initializeAppWithParameters(
            parameters, { std::make_shared<FakeModule>(QStringLiteral("Antivirus"), 0) }, std::move(completion));
    }
};

// Counts paint events of a widget that arrive while a condition holds.
class PaintCounter : public QObject
{
public:
    PaintCounter(QWidget* widget, std::function<bool()> condition)
        : m_condition(std::move(condition))
    {
        widget->installEventFilter(this);
    }
    int count = 0;

protected:
    // Returning false lets the event go on to the widget, so the splash still paints itself. The
    // condition is asked as the event arrives, which leaves out paints from before or after the
    // wait.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_condition())
            ++count;
        return false;
    }

private:
    std::function<bool()> m_condition;
};

// The first Secret Service call can wait on the user (the keyring's unlock or create prompt): meanwhile the splash is
// painted and the event loop keeps turning. What needs the device identifier (the installation report, the white-label
// request, the VPN country list) follows once it is known, all naming the one identifier.
TEST_F(AppStartupTest, AKeyringWaitingOnItsPromptNeverHoldsTheSplash)
{
    // The order matters: the bus first, then the keyring on it, then a wait until its name is
    // taken. Only then does the libsecret store come in, so that its first call meets the keyring
    // that holds it.
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon could not be started";
    WaitingSecretService keyring(bus.address());
    ASSERT_TRUE(keyring.isRunning());
    ASSERT_TRUE(bus.waitForName(QStringLiteral("org.freedesktop.secrets")));
    SecretStore::setInstance(std::make_unique<LibsecretStore>());

    // The window with the splash as its content, as the program builds it.
    auto* app = new QuietModulesApp;
    auto* windowController = new MainWindowVC(app);
    auto* splash = new SplashVC(windowController);
    windowController->setContentViewController(splash);
    WindowPresets::setupWindowSplash(windowController->window());
    app->setMainWindowController(windowController);
    PaintCounter paintsWhileWaiting(splash, [&keyring]() { return keyring.holding(); });
    // Counts the 10 ms timer while the keyring holds a call. The 20 turns asked for below take
    // about 200 ms, too long for a loop that merely slipped in a turn before blocking.
    int turnsWhileWaiting = 0;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&]() { turnsWhileWaiting += keyring.holding() ? 1 : 0; });
    turn.start(10);

    bool prefetched = false;
    AppDelegate delegate({ QStringLiteral("harlix-antivirus") });
    AppDelegate::Hooks hooks;
    // The hooks are set before launching begins. Quitting does nothing here, so it cannot end the
    // test's loop, and the country prefetch just leaves a mark to check.
    hooks.quitEventLoop = []() {};
    hooks.prefetchVpnCountries = [&prefetched]() { prefetched = true; };
    delegate.setHooks(hooks);
    ASSERT_TRUE(delegate.applicationWillFinishLaunching(app));
    // Queued, so that it runs from inside the event loop, as in the program. If it waited for the
    // keyring itself, the loop would stop and the turns and paints below would not come.
    QTimer::singleShot(0, &delegate, [&delegate]() { delegate.applicationDidFinishLaunching(); });

    ASSERT_TRUE(
        TestEnvironment::waitFor([&]() { return turnsWhileWaiting >= 20 && paintsWhileWaiting.count > 0; }, 30000))
        << "turns " << turnsWhileWaiting << ", paints " << paintsWhileWaiting.count << ", calls "
        << keyring.callsReceived();
    EXPECT_TRUE(splash->isVisible());
    // Checked while the keyring still holds the call; after release() both may happen at any
    // moment.
    EXPECT_FALSE(prefetched) << "nothing naming the device goes out before its identifier is known";
    EXPECT_EQ(reportsSent(), 0);

    keyring.release();
    ASSERT_TRUE(TestEnvironment::waitFor([&]() { return prefetched && reportsSent() == 1; }, 30000));
    const QString reported = QJsonDocument::fromJson(m_backend.server().requestsTo(kReportPath).front().body)
                                 .object()
                                 .value(QStringLiteral("machineId"))
                                 .toString();
    EXPECT_FALSE(reported.isEmpty());
    EXPECT_EQ(reported, AppConfig::deviceUniqueID()) << "the dismissed keyring's identifier is kept for the process";
    // Waited for separately, since the prefetch and the report say nothing about whether the
    // white-label request has reached the server yet.
    ASSERT_TRUE(
        TestEnvironment::waitFor([this]() { return !m_backend.server().requestsTo(kLabelPath).isEmpty(); }, 10000));
    EXPECT_TRUE(m_backend.server().requestsTo(kLabelPath).front().decodedPath().split(u'/').contains(reported));
    turn.stop();
}

} // namespace
