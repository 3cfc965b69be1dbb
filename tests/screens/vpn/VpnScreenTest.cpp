// The VPN screen driving the real manager: the country list and configuration come from the development server, and a
// small script stands in for the client wrapper (it prints the wrapper's words).

#include "ManagerTestSupport.h"
#include "VpnScreenFixture.h"

#include "foundation/AppStorageManager.h"
#include "foundation/LocalString.h"
#include "vpn/screen/ClickableVPNBox.h"
#include "vpn/screen/FlagUtils.h"
#include "vpn/screen/VpnDropdownCell.h"
#include "vpn/screen/VpnDropdownVC.h"

#include <QFile>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace hx::test;

namespace {

// Drives a real VpnVC and HXVPNManager against a local backend, with a shell script as the client,
// and checks view states, labels, alerts, focus and stored status. SetUp prepares the server's
// answers and a scripted alert presenter; makeScreen then writes the script and builds manager and
// screen, so nothing on m_screen or m_view may be touched before it. Tests act through m_view or
// the widgets and wait in the event loop, because the client and the backend answer
// asynchronously. The screen uses the manager by raw pointer, so it must go first, both in
// TearDown and before a second makeScreen.
class VpnScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The configuration served below contains auth-user-pass, the OpenVPN directive that asks
        // for a user name and password, so credentials are in the store before a test connects.
        AppStorageManager::sharedManager().storeVPNCredentials(QStringLiteral("vpn-user"), QStringLiteral("pw"));
        auto presenter = std::make_unique<AnswerQueue>();
        // The raw pointer is taken before the move empties `presenter`. It is for reading alerts
        // and queueing answers only, and must not be used once a test installs another presenter.
        m_alerts = presenter.get();
        AlertPresenter::setInstance(std::move(presenter));
        // Sweden comes before Germany, yet Germany carries the default flag, so a screen that
        // simply took the first entry would fail the location checks. "Nowhere" has no country
        // code and exercises the unknown flag and the untranslated name.
        m_backend.answer(vpnScenario(
            QJsonArray { vpnCountry(7, "SE", "Sweden", "10.8.0.7"), vpnCountry(5, "DE", "Germany", "10.8.0.5", true),
                vpnCountry(9, "", "Nowhere", "10.8.0.9") },
            QJsonObject { { QStringLiteral("ovpn"), QStringLiteral("client\nauth-user-pass\n") },
                { QStringLiteral("serverAddress"), QStringLiteral("10.8.0.5") },
                { QStringLiteral("serverPort"),
                    1194 } }).constData());
    }

    void TearDown() override
    {
        // The screen goes while its manager still exists. The manager is then stopped if its
        // client still runs, so that no script outlives the test; it is null when makeScreen never
        // got as far as creating it.
        m_screen.reset();
        if (m_manager && m_manager->hasLiveClient()) {
            EXPECT_TRUE(stopAndWait(*m_manager));
        }
        // The presenter is global to the process, so the message box one is put back for whatever
        // runs next.
        AlertPresenter::setInstance(std::make_unique<MessageBoxAlertPresenter>());
    }

    // A manager whose client is this script; `fetch` loads the country list first.
    void makeScreen(const QString& clientBody = QStringLiteral("echo CONNECTED\nwhile :; do sleep 1 & wait $!; done"),
        bool fetch = true, const QString& stopBody = QStringLiteral("exit 0"))
    {
        // Each call writes the same path, and Truncate drops the previous body, so a test can
        // build several screens one after another with different clients.
        const QString script = TestEnvironment::home() + QStringLiteral("/client.sh");
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The manager runs this one script both to connect and to stop. With --stop as first
        // argument it runs stopBody, which has to exit itself, or the shell would fall through
        // into the client body. The two-argument arg() fills %1 with clientBody and %2 with
        // stopBody in a single pass, although %2 stands first in the text.
        file.write(QStringLiteral("[ \"$1\" = --stop ] && { %2; }\n%1\n").arg(clientBody, stopBody).toUtf8());
        file.close();
        m_manager = makeManager({ QStringLiteral("/bin/sh") }, script);
        if (fetch) {
            bool listed = false;
            // The callback sets the flag on an error too, so the wait proves only that an answer
            // came; the tests' own checks on location and rows show that the list was good.
            m_manager->getCountries([&](const HXVPNCountryList&, const std::optional<HXError>&) { listed = true; });
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return listed; }, 10000));
        }
        // The null first argument means the screen has no host, which is why the back button is
        // expected to be hidden.
        m_screen = std::make_unique<VpnVC>(nullptr, m_manager.get());
        m_screen->resize(900, 600);
        m_screen->show();
        // m_view keeps a plain pointer, so it must be set again for each new screen and is stale
        // between a reset and the next makeScreen.
        m_view.screen = m_screen.get();
    }

    // Members are destroyed in reverse order: the screen before the manager it points to, and the
    // backend after both.
    BackendTestServer m_backend;
    AnswerQueue* m_alerts = nullptr;
    std::unique_ptr<HXVPNManager> m_manager;
    std::unique_ptr<VpnVC> m_screen;
    VpnScreenView m_view { nullptr };
};

TEST_F(VpnScreenTest, CountryListWithFlagsAndChoosingACountry)
{
    makeScreen();
    EXPECT_EQ(m_view.state(), QStringLiteral("viewDisconnected"));
    EXPECT_EQ(m_view.location(), QStringLiteral("Germany")) << "the backend's default country";
    EXPECT_EQ(m_view.address(), QString()) << "no virtual address while the VPN is off";
    EXPECT_FALSE(m_view.find<QPushButton>("backButton")->isVisibleTo(m_screen.get())) << "no host, no way back";

    m_screen->serversClickableBox()->onClick();
    ASSERT_TRUE(m_screen->popover()->isVisible());
    QTableWidget* table = m_screen->serversTableVC()->tableView();
    ASSERT_EQ(table->rowCount(), 3);
    QStringList names;
    for (int row = 0; row < 3; ++row) {
        auto* cell = qobject_cast<VpnDropdownCell*>(table->cellWidget(row, 0));
        ASSERT_TRUE(cell);
        names << cell->serverName()->text();
        EXPECT_FALSE(cell->serverFlag()->pixmap().isNull()) << "a flag, or the unknown flag, in every row";
    }
    EXPECT_EQ(names, (QStringList { QStringLiteral("Sweden"), QStringLiteral("Germany"), QStringLiteral("Nowhere") }));

    // Selecting a row from code counts as choosing it, as a mouse click would: the list closes and
    // the manager's country changes at once, without a wait.
    table->selectRow(0);
    EXPECT_FALSE(m_screen->popover()->isVisible());
    EXPECT_EQ(m_manager->currentCountry()->countryName, QStringLiteral("Sweden"));
    EXPECT_EQ(m_view.location(), QStringLiteral("Sweden"));
    EXPECT_EQ(m_view.address(), QString());

    // From the keyboard the arrows only move through the list; Return chooses the row they reached.
    m_screen->serversClickableBox()->onClick();
    ASSERT_TRUE(m_screen->popover()->isVisible());
    // Sweden, row 0, was the last choice, so one Down reaches row 1, Germany. The popover must
    // stay open until Return.
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_TRUE(m_screen->popover()->isVisible()) << "an arrow chose a country";
    EXPECT_EQ(table->currentRow(), 1);
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_FALSE(m_screen->popover()->isVisible());
    EXPECT_EQ(m_manager->currentCountry()->countryName, QStringLiteral("Germany"));

    // A press on the box while the list is open closes it and does not open it again.
    m_screen->serversClickableBox()->onClick();
    ASSERT_TRUE(m_screen->popover()->isVisible());
    QWidget* box = m_screen->serversClickableBox();
    // The box's centre is converted to global and then to popover coordinates, because the click
    // is sent to the open popover and not to the box beneath.
    const QPoint onBox = m_screen->popover()->mapFromGlobal(box->mapToGlobal(box->rect().center()));
    QTest::mouseClick(m_screen->popover(), Qt::LeftButton, {}, onBox);
    // The condition is never true, so this just runs the event loop for 100 ms, long enough for a
    // queued reopening to show itself.
    TestEnvironment::waitFor([] { return false; }, 100);
    EXPECT_FALSE(m_screen->popover()->isVisible());
}

// Country names are shown in the application language; what is stored and sent keeps the server's name.
TEST_F(VpnScreenTest, CountryNamesInGerman)
{
    LocalString::setAppLanguageCode(QStringLiteral("de"));
    makeScreen();
    EXPECT_EQ(m_view.location(), QStringLiteral("Deutschland"));
    m_screen->serversClickableBox()->onClick();
    QTableWidget* table = m_screen->serversTableVC()->tableView();
    ASSERT_EQ(table->rowCount(), 3);
    QStringList names;
    for (int row = 0; row < 3; ++row)
        names << qobject_cast<VpnDropdownCell*>(table->cellWidget(row, 0))->serverName()->text();
    EXPECT_EQ(
        names, (QStringList { QStringLiteral("Schweden"), QStringLiteral("Deutschland"), QStringLiteral("Nowhere") }));
    table->selectRow(0);
    EXPECT_EQ(m_manager->currentCountry()->countryName, QStringLiteral("Sweden"));
    EXPECT_EQ(m_view.location(), QStringLiteral("Schweden"));

    // `shown` is the expected German text. Codes work in either case ("fr", "US"), while a name
    // that is not the country of its code, an empty code and an unknown code all leave the name as
    // it was.
    struct Case
    {
        const char* name;
        const char* code;
        const char* shown;
    };
    const Case cases[] = {
        { "France", "fr", "Frankreich" },
        { "United States", "US", "Vereinigte Staaten" },
        { "New York", "us", "New York" }, // a city keeps its name
        { "Germany", "", "Germany" },
        { "Atlantis", "zz", "Atlantis" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            FlagUtils::displayName(QString::fromUtf8(c.name), QString::fromLatin1(c.code)), QString::fromUtf8(c.shown))
            << c.name;
    // The language outlives the test, since neither SetUp nor TearDown sets it; going back to
    // English also lets the next check see "France" unchanged.
    LocalString::setAppLanguageCode(QStringLiteral("en"));
    EXPECT_EQ(FlagUtils::displayName(QStringLiteral("France"), QStringLiteral("fr")), QStringLiteral("France"));
}

TEST_F(VpnScreenTest, ConnectAndDisconnectFollowTheManager)
{
    makeScreen();
    m_view.click("connectBoxButton");
    // Read straight after the click, with no wait: the connecting view has to appear within the
    // click itself.
    EXPECT_EQ(m_view.state(), QStringLiteral("viewConnecting"));
    EXPECT_EQ(m_view.address(), QString()) << "no virtual address before the connection stands";
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_view.state() == QStringLiteral("viewConnected"); }, 10000));
    // The same address stands in Germany's entry and in the configuration's serverAddress.
    EXPECT_EQ(m_view.address(), QStringLiteral("10.8.0.5"));
    EXPECT_TRUE(m_view.buttonShown("disconnectBoxButton"));
    EXPECT_FALSE(m_view.buttonShown("connectBoxButton"));
    AppStorageManager& store = AppStorageManager::sharedManager();
    EXPECT_EQ(store.getVirtualIP(), QStringLiteral("10.8.0.5"));
    EXPECT_EQ(store.getVirtualCountry(), QStringLiteral("Germany"));
    EXPECT_EQ(store.getVirtualCountryCode(), QStringLiteral("DE"));

    // Shown again later: the connected view with what was stored.
    m_screen->hide();
    // Hiding empties the label, so the "Germany" read after show() was filled in afresh and is not
    // a leftover.
    EXPECT_TRUE(m_view.location().isEmpty());
    m_screen->show();
    EXPECT_EQ(m_view.state(), QStringLiteral("viewConnected"));
    EXPECT_EQ(m_view.location(), QStringLiteral("Germany"));

    m_view.click("disconnectBoxButton");
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !m_manager->hasLiveClient(); }, 10000));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_view.state() == QStringLiteral("viewDisconnected"); }));
    EXPECT_EQ(m_view.address(), QString());
    // The stop ends when its command has: then the status reads disconnected.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return store.getVPNStatus() == VPNStatusDisconnected; }, 10000));
}

TEST_F(VpnScreenTest, ConnectingAlwaysHasAWayOut)
{
    // A client that never connects: Cancel stops it.
    makeScreen(QStringLiteral("while :; do sleep 1 & wait $!; done"));
    m_view.click("connectBoxButton");
    // Cancel is pressed only once a client process exists, so that there is something to stop.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_manager->hasLiveClient(); }, 10000));
    EXPECT_EQ(m_view.state(), QStringLiteral("viewConnecting"));
    EXPECT_TRUE(m_view.find<BoxButton>("cancelBoxButton")->isVisibleTo(m_screen.get()));
    m_view.click("cancelBoxButton");
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_view.state() == QStringLiteral("viewDisconnected"); }, 10000));
    EXPECT_FALSE(m_manager->hasLiveClient());

    // No configuration: the alert offers Retry (asked again) and Cancel (back to the disconnected view).
    m_backend.setHostUrl(QStringLiteral("http://127.0.0.1:1"));
    // Answers are button indexes, used in order: 0 is Retry, which asks again and fails into a
    // second alert; 1 is Cancel, which ends it. Hence exactly two alerts.
    m_alerts->answers = { 0, 1 };
    m_view.click("connectBoxButton");
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_alerts->alerts.size() == 2; }, 20000));
    EXPECT_EQ(m_alerts->alerts.front().title, QStringLiteral("Error"));
    EXPECT_EQ(m_alerts->alerts.front().buttons, (QStringList { QStringLiteral("Retry"), QStringLiteral("Cancel") }));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_view.state() == QStringLiteral("viewDisconnected"); }));
    EXPECT_FALSE(m_manager->hasLiveClient());
}

TEST_F(VpnScreenTest, TheUnreachableServerAlertSpeaksGermanAndEscapeCancelsIt)
{
    LocalString::setAppLanguageCode(QStringLiteral("de"));
    auto presenter = std::make_unique<KeyboardAnswers>();
    KeyboardAnswers* keyboard = presenter.get();
    keyboard->keys = { Qt::Key_Escape };
    AlertPresenter::setInstance(std::move(presenter));
    // The countries are loaded while the backend is still reachable; the host changes only
    // afterwards, so it is the configuration request that fails.
    makeScreen(QStringLiteral("echo CONNECTED"));
    m_backend.setHostUrl(QStringLiteral("http://127.0.0.1:1"));

    m_view.click("connectBoxButton");
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return keyboard->alerts.size() == 1; }, 20000));
    EXPECT_EQ(keyboard->shown.front(),
        (QStringList { QStringLiteral("Fehler"), QStringLiteral("Wiederholen"), QStringLiteral("Abbrechen") }));
    EXPECT_EQ(keyboard->alerts.front().message,
        QStringLiteral("Der Server ist nicht erreichbar. Bitte versuchen Sie es später erneut."));
    // Escape was Cancel: back to "VPN is off", and the configuration is not asked for again.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_view.state() == QStringLiteral("viewDisconnected"); }));
    // Gives a wrongly repeated request 300 ms to raise a second alert before the count is checked.
    TestEnvironment::waitFor([] { return false; }, 300);
    EXPECT_EQ(keyboard->alerts.size(), 1u);
    LocalString::setAppLanguageCode(QStringLiteral("en"));
}

TEST_F(VpnScreenTest, AConnectThatFailsSaysWhyInTheUsersLanguage)
{
    // `body` is the client script and `expected` the alert it must lead to. The client's words
    // decide the message, whether on stderr (sudo) or stdout (AUTH_FAILED); a client that ends
    // silently, as with "exit 3", gets the general one.
    struct Case
    {
        const char* language;
        const char* body;
        const char* expected;
    };
    const Case cases[] = {
        { "en", "echo 'sudo: a password is required' >&2; exit 1",
            "The VPN client needs administrator rights, and this computer asked for a password that cannot be given "
            "here. Ask the administrator to allow the VPN client to run (see the installation notes), then try "
            "again." },
        { "de", "echo 'sudo: a password is required' >&2; exit 1",
            "Der VPN-Client braucht Administratorrechte, und dieser Computer hat nach einem Passwort gefragt, das hier "
            "nicht eingegeben werden kann. Bitten Sie den Administrator, den VPN-Client zuzulassen (siehe "
            "Installationshinweise), und versuchen Sie es dann erneut." },
        { "en", "echo AUTH_FAILED; exit 1", "The VPN server refused the sign-in (authentication failed)." },
        { "en", "exit 3", "The VPN client ended before the connection was made." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + ": " + c.body);
        LocalString::setAppLanguageCode(QString::fromLatin1(c.language));
        // makeScreen replaces the manager, so the old screen must be gone first. Clearing the
        // alerts makes the count of one below apply to this case alone.
        m_screen.reset();
        m_alerts->alerts.clear();
        makeScreen(QString::fromLatin1(c.body));
        m_view.click("connectBoxButton");
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_alerts->alerts.size() == 1; }, 10000))
            << "the screen went back to \"VPN is off\" without a word";
        EXPECT_EQ(m_alerts->alerts.front().message, QString::fromUtf8(c.expected));
        EXPECT_EQ(m_view.state(), QStringLiteral("viewDisconnected"));
    }
    LocalString::setAppLanguageCode(QStringLiteral("en"));

    // Without a country list there is no server to connect to.
    m_screen.reset();
    m_alerts->alerts.clear();
    // The client would report CONNECTED if it were started, so an alert here shows that the
    // missing list stopped the attempt.
    makeScreen(QStringLiteral("echo CONNECTED"), false);
    m_view.click("connectBoxButton");
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_alerts->alerts.size() == 1; }, 10000));
    EXPECT_EQ(m_alerts->alerts.front().message,
        QStringLiteral(
            "No VPN server is available: the list of countries could not be loaded. Please try again later."));
}

// From Connect the keyboard goes to Cancel while connecting, and after the alert of a failed connect back to Connect,
// never to the window's first control.
TEST_F(VpnScreenTest, TheKeyboardFollowsTheActionThroughAFailedConnectAndItsAlert)
{
    auto presenter = std::make_unique<KeyboardAnswers>();
    KeyboardAnswers* keyboard = presenter.get();
    keyboard->keys = { Qt::Key_Return };
    AlertPresenter::setInstance(std::move(presenter));
    // The one-second sleep keeps the connecting view up long enough to check the focus on Cancel
    // before the client fails.
    makeScreen(QStringLiteral("sleep 1; exit 3"));
    m_screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_screen.get()));
    QWidget* connect = m_view.find<BoxButton>("connectBoxButton")->button();
    connect->setFocus(Qt::TabFocusReason);
    QTest::keyClick(connect, Qt::Key_Space);
    EXPECT_EQ(m_screen->focusWidget(), m_view.find<BoxButton>("cancelBoxButton")->button());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return keyboard->alerts.size() == 1; }, 10000));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_view.state() == QStringLiteral("viewDisconnected"); }));
    // Lets events still queued after the alert, such as a focus change, run before the focus is
    // read.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_screen->focusWidget(), connect);
}

// A server that refuses the connection is named as such, in either language.
TEST_F(VpnScreenTest, ARefusedServerSaysItCannotBeReached)
{
    // It exits with 1, just like the AUTH_FAILED client, so only the printed line can lead to the
    // different message.
    makeScreen(QStringLiteral("echo 'connect error: the server refused the connection'; exit 1"));
    m_view.click("connectBoxButton");
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_alerts->alerts.size() == 1; }, 10000));
    EXPECT_EQ(m_alerts->alerts.front().message,
        QStringLiteral("The VPN server cannot be reached: it refused the connection. Please try again later or choose "
                       "another country."));
    EXPECT_EQ(m_view.state(), QStringLiteral("viewDisconnected"));
}

TEST_F(VpnScreenTest, ConnectWaitsWhileAStopRuns)
{
    // A stop command that takes a second.
    makeScreen(
        QStringLiteral("echo CONNECTED\nwhile :; do sleep 1 & wait $!; done"), true, QStringLiteral("sleep 1; exit 0"));
    m_view.click("connectBoxButton");
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_view.state() == QStringLiteral("viewConnected"); }, 10000));
    m_manager->stopVPNConnection();
    // 200 ms falls well inside the one-second stop command, so the status must still read
    // disconnecting while the view already shows disconnected.
    TestEnvironment::waitFor([] { return false; }, 200);
    ASSERT_EQ(AppStorageManager::sharedManager().getVPNStatus(), VPNStatusDisconnecting);
    EXPECT_EQ(m_view.state(), QStringLiteral("viewDisconnected"));
    EXPECT_FALSE(m_view.find<BoxButton>("connectBoxButton")->isEnabled()) << "Connect offered while stopping";
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] { return AppStorageManager::sharedManager().getVPNStatus() == VPNStatusDisconnected; }, 10000));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return m_view.find<BoxButton>("connectBoxButton")->isEnabled(); }));
}

TEST_F(VpnScreenTest, AStatusAfterTheScreenIsGoneReachesNothing)
{
    // The delay before CONNECTED leaves time to destroy the screen while the client is running but
    // not yet connected.
    makeScreen(QStringLiteral("sleep 1\necho CONNECTED\nwhile :; do sleep 1 & wait $!; done"));
    m_view.click("connectBoxButton");
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_manager->hasLiveClient(); }, 10000));
    m_screen.reset();
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] { return AppStorageManager::sharedManager().getVPNStatus() == VPNStatusConnected; }, 10000));
    // Runs the event loop a little longer, so that a late notification aimed at the destroyed
    // screen would surface here. TearDown then stops the client, which is still connected.
    TestEnvironment::waitFor([] { return false; }, 200);
}

TEST_F(VpnScreenTest, WithoutACountryListTheScreenStillOpens)
{
    makeScreen(QStringLiteral("exit 0"), false);
    // With no list there is no current country, and opening the box must cope with that and show
    // an empty table.
    EXPECT_FALSE(m_screen->currentCountry());
    m_screen->serversClickableBox()->onClick();
    EXPECT_EQ(m_screen->serversTableVC()->tableView()->rowCount(), 0);
    EXPECT_EQ(m_view.state(), QStringLiteral("viewDisconnected"));
}

} // namespace
