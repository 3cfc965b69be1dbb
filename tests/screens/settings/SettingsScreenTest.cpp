/*
 * Exercises the settings screen against real stored settings, with system actions such as start at
 * login and stopping the VPN passed in as functions. General settings live in a working copy until
 * Apply stores them, and the Apply button shows whether the copy differs from the store; scan
 * options are stored at once. A language change also asks for a restart of the interface, after a
 * running VPN has been stopped. Keyboard tests need an active window, because focus and key
 * presses depend on it. The last test covers Qt's own texts and has no settings screen.
 */
#include "../../vpn/ManagerTestSupport.h"

#include "foundation/AppHelper.h"
#include "foundation/AppLocale.h"
#include "foundation/AppStorageManager.h"
#include "foundation/LanguagesTableSource.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "screens/ScreenTestHelpers.h"
#include "shell/settings/PeriodButton.h"
#include "shell/settings/SettingsVC.h"
#include "support/NotificationSpy.h"
#include "support/TestEnvironment.h"
#include "uikit/buttons/BoxButton.h"
#include "uninstaller/AutostartEntry.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

using hx::test::NotificationSpy;
using hx::test::StatusLog;
using hx::test::TestEnvironment;

namespace {

// Has the shape the screen expects from its languages table. Key and value both hold the code, so
// no display name is needed to choose a language.
QVariantMap languageRow(const QString& code)
{
    return { { QStringLiteral("key"), code }, { QStringLiteral("value"), code } };
}

// Services that touch nothing outside the test. Tests that need a real autostart entry or a VPN
// start from these and replace single functions.
SettingsServices quietServices()
{
    SettingsServices services;
    // Agrees with the autostart value stored in SetUp. The switch shows what this function says,
    // so a false here would make the screen start from a different state.
    services.isLaunchAtLoginEnabled = []() { return true; };
    services.setLaunchAtLogin = [](bool) {};
    services.vpnClientIsLive = []() { return false; };
    // Calls done before it returns, so a caller that continues after the stop goes on immediately.
    services.stopVpnConnection = [](std::function<void()> done) { done(); };
    return services;
}

class Settings : public ::testing::Test
{
protected:
    // These are the values that Apply compares with: exit on close off, start at login on,
    // automatic updates off, 12 hours, English. The expected results in the tables below are
    // worked out from them.
    void SetUp() override
    {
        AppStorageManager& store = AppStorageManager::sharedManager();
        store.storeAppExitOnClose(false);
        store.storeAutostart(true);
        store.storeAvDefinitionsAutoupdate(false);
        store.storeAvDefinitionAutoupdatePeriodHours(12);
        LocalString::setAppLanguageCode(QStringLiteral("en"));
    }

public:
    // Public, as are the two helpers after it, because the step functions in the case table call
    // them through a plain Settings reference, where protected access would not compile.
    QCheckBox* box(SettingsVC& screen, const char* name)
    {
        return screen.findChild<QCheckBox*>(QString::fromLatin1(name));
    }
    // Finds the button by the period it holds now, not by its text or place. Gives null when no
    // button holds that number of hours.
    PeriodButton* period(SettingsVC& screen, int hours)
    {
        for (PeriodButton* entry : screen.periodButtons()) {
            if (entry->period() == hours)
                return entry;
        }
        return nullptr;
    }
    bool applyEnabled(SettingsVC& screen)
    {
        return screen.findChild<BoxButton*>(QStringLiteral("btnApply"))->isEnabled();
    }
};

// Clicking something is not enough to enable Apply: a change that is taken back must disable it
// again. The cases therefore come partly in pairs, one leaving a difference and one ending at the
// stored value.
TEST_F(Settings, ApplyIsEnabledExactlyWhileTheWorkingCopyDiffersFromTheStoredValues)
{
    // Each case starts from the stored values; the steps are what the user does.
    struct Case
    {
        const char* name;
        std::function<void(SettingsVC&, Settings&)> steps;
        bool enabled;
    };
    const Case cases[] = {
        { "nothing changed", [](SettingsVC&, Settings&) {}, false },
        { "exit on close", [](SettingsVC& s, Settings& t) { t.box(s, "switchExitOnClose")->click(); }, true },
        { "exit on close and back",
            [](SettingsVC& s, Settings& t) {
                t.box(s, "switchExitOnClose")->click();
                t.box(s, "switchExitOnClose")->click();
            },
            false },
        { "start at login", [](SettingsVC& s, Settings& t) { t.box(s, "switchStartup")->click(); }, true },
        { "automatic updates", [](SettingsVC& s, Settings& t) { t.box(s, "switchAvDefinitionsAutoupdate")->click(); },
            true },
        { "6 hours", [](SettingsVC& s, Settings& t) { t.period(s, 6)->click(); }, true },
        { "24 hours", [](SettingsVC& s, Settings& t) { t.period(s, 24)->click(); }, true },
        { "6 hours, then 12 again",
            [](SettingsVC& s, Settings& t) {
                t.period(s, 6)->click();
                t.period(s, 12)->click();
            },
            false },
        { "an entry of another period counts as 12",
            [](SettingsVC& s, Settings& t) {
                // Choosing 6 first creates a difference. Only if the odd entry then counts as 12,
                // the stored value, does Apply go off again.
                t.period(s, 6)->click();
                // Fetched before its period is changed, because a search for 24 would no longer
                // find this button afterwards.
                PeriodButton* odd = t.period(s, 24);
                odd->setPeriod(7);
                odd->click();
            },
            false },
        { "the title plays no part",
            [](SettingsVC& s, Settings& t) {
                // The 24-hour button is given the text of the 12-hour one. If the screen read the
                // text it would see the stored 12 and leave Apply disabled.
                PeriodButton* entry = t.period(s, 24);
                entry->setText(LocalString::forKey(QStringLiteral("popSettings_InitializeComponent_Every_12_hours")));
                entry->click();
            },
            true },
        { "the language in use", [](SettingsVC& s, Settings&) { s.languagesTableSourceDidSelect(languageRow("en")); },
            false },
        { "another language", [](SettingsVC& s, Settings&) { s.languagesTableSourceDidSelect(languageRow("de")); },
            true },
        { "restore defaults equal to the stored values",
            [](SettingsVC& s, Settings& t) {
                // The defaults equal what SetUp stored, so restoring them takes back both changes
                // and leaves nothing to apply.
                t.box(s, "switchExitOnClose")->click();
                t.period(s, 6)->click();
                s.clickRestoreDefault();
            },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new screen for each case reads the stored values again. No case presses Apply, so
        // these stay the same throughout the table.
        SettingsVC screen(quietServices(), nullptr);
        c.steps(screen, *this);
        EXPECT_EQ(applyEnabled(screen), c.enabled);
    }
}

TEST_F(Settings, ApplyStoresTheCopyAndLeavingWithoutApplyStoresNothing)
{
    {
        // This screen is destroyed at the end of the block without Apply, which is how a user
        // leaves the page.
        SettingsVC screen(quietServices(), nullptr);
        box(screen, "switchExitOnClose")->click();
        period(screen, 24)->click();
        // Restoring wipes the two changes above, so the automatic updates switch is the one
        // difference left when the screen goes away. That is the value checked in the store.
        screen.clickRestoreDefault();
        box(screen, "switchAvDefinitionsAutoupdate")->click();
    }
    AppStorageManager& store = AppStorageManager::sharedManager();
    EXPECT_FALSE(store.avDefinitionsAutoupdate()) << "no Apply, nothing stored";

    SettingsVC screen(quietServices(), nullptr);
    box(screen, "switchExitOnClose")->click();
    box(screen, "switchAvDefinitionsAutoupdate")->click();
    period(screen, 6)->click();
    EXPECT_EQ(screen.getCheckDefinitionsTitle(),
        LocalString::forKey(QStringLiteral("popSettings_InitializeComponent_Every_6_hours")));
    screen.clickApply();
    EXPECT_TRUE(store.appExitOnClose());
    EXPECT_TRUE(store.avDefinitionsAutoupdate());
    EXPECT_EQ(store.getAvDefinitionAutoupdatePeriodDaysHours(), 6);
    // Storing makes the working copy and the store equal again, and the button must follow without
    // a further click.
    EXPECT_FALSE(applyEnabled(screen));
}

// Apply pressed from the keyboard is disabled once it has applied: the keyboard goes to the top of the page, with its
// ring, instead of staying on the disabled button or going to the window's next control.
TEST_F(Settings, AfterApplyTheKeyboardIsOnTheTopOfThePage)
{
    SettingsVC screen(quietServices(), nullptr);
    screen.resize(900, 600);
    screen.show();
    screen.activateWindow();
    // Widgets in an inactive window do not get the keyboard focus, so the key press and the focus
    // checks below would mean nothing without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    box(screen, "switchExitOnClose")->click();
    // BoxButton wraps the real button. Focus and key presses have to go to the inner one.
    QWidget* apply = screen.findChild<BoxButton*>(QStringLiteral("btnApply"))->button();
    apply->setFocus(Qt::TabFocusReason);
    QTest::keyClick(apply, Qt::Key_Space);
    EXPECT_FALSE(applyEnabled(screen));
    QWidget* focused = screen.focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(focused->isVisible() && focused->isEnabled()) << focused->objectName().toStdString();
    EXPECT_TRUE(screen.findChild<QStackedWidget*>(QStringLiteral("tabView"))->currentWidget()->isAncestorOf(focused))
        << focused->objectName().toStdString();
}

// The functions keep a reference to the helper, so the helper must outlive any screen that is
// given these services.
SettingsServices realAutostart(AppHelper& helper)
{
    SettingsServices services = quietServices();
    services.setLaunchAtLogin = [&helper](bool enable) { helper.setLaunchAtLogin(enable); };
    services.isLaunchAtLoginEnabled = [&helper]() { return helper.isLaunchAtLoginEnabled(); };
    return services;
}

// Goes from off to on, back to off and on again. The last round shows that an entry can be
// registered anew after the screen has removed it, and each step checks both the file and the
// stored choice.
TEST_F(Settings, StartAtLoginWritesAndRemovesTheAutostartEntry)
{
    AppHelper helper({ QStringLiteral("/opt/harlix/bin/harlix-antivirus"), {} });
    const QString entry = AppHelper::autostartEntryPath();

    SettingsVC screen(realAutostart(helper), nullptr);
    // Stored as on while no entry exists: the switch shows it off, and turning it on registers it.
    ASSERT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(box(screen, "switchStartup")->isChecked());
    box(screen, "switchStartup")->click();
    screen.clickApply();
    EXPECT_TRUE(QFile::exists(entry));
    EXPECT_TRUE(AppStorageManager::sharedManager().getAutostart());

    box(screen, "switchStartup")->click();
    screen.clickApply();
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(AppStorageManager::sharedManager().getAutostart());

    box(screen, "switchStartup")->click();
    screen.clickApply();
    EXPECT_TRUE(QFile::exists(entry));
    EXPECT_TRUE(AppStorageManager::sharedManager().getAutostart());
    EXPECT_TRUE(box(screen, "switchStartup")->isChecked());
    EXPECT_FALSE(applyEnabled(screen));
}

// The switch says whether the entry is there, whatever is stored: after the uninstaller removed it (seen at the
// screen's next appearance), after a restart, and after a reinstallation that kept the old settings.
TEST_F(Settings, StartAtLoginShowsWhetherTheAutostartEntryIsThere)
{
    AppHelper helper({ QStringLiteral("/opt/harlix/bin/harlix-antivirus"), {} });
    AppStorageManager& store = AppStorageManager::sharedManager();
    const QString entry = AppHelper::autostartEntryPath();
    helper.setLaunchAtLogin(true);
    ASSERT_TRUE(QFile::exists(entry));
    SettingsVC screen(realAutostart(helper), nullptr);
    screen.show();
    EXPECT_TRUE(box(screen, "switchStartup")->isChecked());

    // The entry is removed behind the screen's back. Hiding and showing makes the screen look
    // again, and the switch turns off without a click.
    ASSERT_EQ(AutostartEntry::removeIfOurs(entry).outcome, AutostartEntry::Outcome::Removed);
    screen.hide();
    screen.show();
    EXPECT_FALSE(box(screen, "switchStartup")->isChecked());
    EXPECT_FALSE(store.getAutostart()) << "the stored choice follows the entry";
    // The working copy and the store both took over the new state, so the correction does not look
    // like an unsaved change by the user.
    EXPECT_FALSE(applyEnabled(screen));

    store.storeAutostart(true); // a reinstallation keeps the settings
    // The order matters. The first pass has on stored but no entry, and must store off; the second
    // then creates the entry while off is stored, and must store on. Both kinds of disagreement
    // are covered this way.
    for (const bool present : { false, true }) {
        SCOPED_TRACE(present ? "entry there" : "entry missing");
        if (present)
            helper.setLaunchAtLogin(true);
        // A second screen on the same store and entry plays the restarted program.
        SettingsVC restarted(realAutostart(helper), nullptr);
        restarted.show();
        EXPECT_EQ(box(restarted, "switchStartup")->isChecked(), present);
        EXPECT_EQ(store.getAutostart(), present);
    }
}

TEST_F(Settings, LanguageChangeRestartsTheInterfaceAfterTheEventLoopTurns)
{
    NotificationSpy restart(NotificationNames::APP_RESTART);
    SettingsVC screen(quietServices(), nullptr);
    screen.languagesTableSourceDidSelect(languageRow("de"));
    screen.clickApply();
    EXPECT_EQ(LocalString::appLanguageCode(), QStringLiteral("de"));
    EXPECT_EQ(restart.count(), 0u) << "posted on the main queue, not inside Apply";
    ASSERT_TRUE(restart.waitForCount(1, 2000));
    // The condition is never true, so this just runs the event loop for 200 ms. A second restart
    // notice would arrive in that time and break the count below.
    TestEnvironment::waitFor([] { return false; }, 200);
    EXPECT_EQ(restart.count(), 1u);
    EXPECT_FALSE(applyEnabled(screen));
}

TEST_F(Settings, LanguageChangeStopsARunningVpnFirstWithoutHoldingUpTheWindow)
{
    // The configuration used below contains auth-user-pass, which asks for a user name and
    // password, so both are stored before the connection starts.
    AppStorageManager::sharedManager().storeVPNCredentials(QStringLiteral("vpn-user"), QStringLiteral("pw"));
    // A client that reports the tunnel up and a stop command that takes a while.
    const QString client = TestEnvironment::home() + QStringLiteral("/fake-ovpncli.sh");
    {
        // The inner block closes the file, so its content is on disk before the shell reads it.
        QFile script(client);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // With --stop as first argument the script sleeps a second and succeeds. Otherwise it
        // prints CONNECTED and turns into a 30-second sleep; exec keeps the same process, so
        // ending that process leaves no child behind.
        script.write("if [ \"$1\" = --stop ]; then sleep 1; exit 0; fi\nprintf 'CONNECTED\\n'\nexec sleep 30\n");
    }
    // The script has neither a first line naming a shell nor execute rights, so it has to be run
    // through /bin/sh.
    std::unique_ptr<HXVPNManager> manager = hx::test::makeManager({ QStringLiteral("/bin/sh") }, client);
    StatusLog statuses;
    manager->setOnConnectionStateChange(statuses.callback());
    manager->startVPNConnectionWithConfigContent(QStringLiteral("client\nauth-user-pass\n"), QStringLiteral("Germany"));
    // The tunnel must be reported up first, otherwise there would be no live client for the
    // language change to stop.
    ASSERT_TRUE(statuses.waitFor(VPNStatusConnected));

    SettingsServices services = quietServices();
    // Both functions refer to the local manager, which is declared before the screen and so is
    // still there when the screen is destroyed.
    services.vpnClientIsLive = [&manager]() { return manager->hasLiveClient(); };
    services.stopVpnConnection = [&manager](std::function<void()> done) { manager->stopVPNConnection(done); };
    QElapsedTimer stoppedAt;
    NotificationSpy restart(NotificationNames::APP_RESTART);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks]() { ++ticks; });
    // A timer fires only while the event loop runs, and missed ticks are not made up later. More
    // than 10 ticks of 50 ms thus mean over half a second in which the window could react.
    ticker.start(50);
    // Replaces the first callback but passes each status on to the same log. In addition it starts
    // a clock at the moment the VPN is down.
    manager->setOnConnectionStateChange([&statuses, &stoppedAt, cb = statuses.callback()](qint64 status) mutable {
        cb(status);
        if (status == VPNStatusDisconnected)
            stoppedAt.start();
    });

    SettingsVC screen(services, nullptr);
    screen.languagesTableSourceDidSelect(languageRow("de"));
    QElapsedTimer applyTook;
    applyTook.start();
    screen.clickApply();
    // The stop command alone takes a second, so an Apply that waited for it could not return
    // within 500 ms.
    EXPECT_LT(applyTook.elapsed(), 500) << "Apply does not wait for the stop";
    // The stop has already begun when Apply returns, even though it is far from finished.
    EXPECT_EQ(statuses.statuses().back(), VPNStatusDisconnecting);

    ASSERT_TRUE(restart.waitForCount(1, 15000));
    // The clock is valid only after it was started, that is, once the disconnected status has come
    // in. A restart ahead of the stop would fail here.
    ASSERT_TRUE(stoppedAt.isValid()) << "the VPN stopped before the restart";
    // The limit is a little below the full second, which leaves room for timers that fire slightly
    // early.
    EXPECT_GE(stoppedAt.elapsed(), 900) << "the restart follows the stop by a second";
    EXPECT_FALSE(manager->hasLiveClient());
    EXPECT_EQ(hx::test::storedStatus(), VPNStatusDisconnected);
    EXPECT_GT(ticks, 10) << "the window kept running during the stop";
    TestEnvironment::waitFor([] { return false; }, 300);
    EXPECT_EQ(restart.count(), 1u);
}

TEST_F(Settings, MenusNeverOpenTogetherAndAnyHideContextClosesThem)
{
    SettingsVC screen(quietServices(), nullptr);
    screen.resize(900, 560);
    screen.show();
    screen.clickBtnMenuCheckDefinitions();
    EXPECT_TRUE(screen.isMenuCheckDefinitionsOpen());
    screen.clickBtnMenuLanguages();
    EXPECT_TRUE(screen.isMenuLanguagesOpen());
    EXPECT_FALSE(screen.isMenuCheckDefinitionsOpen());
    screen.clickBtnMenuLanguages();
    EXPECT_FALSE(screen.isMenuLanguagesOpen()) << "a second click closes it";
    screen.openMenuLanguages();
    EXPECT_TRUE(screen.isMenuLanguagesOpen());
    // The state is read right after posting, with no turn of the event loop, so the screen has to
    // close its menu while the notification is being delivered.
    NotificationCenter::defaultCenter().post(NotificationNames::NT_HIDE_CONTEXT);
    EXPECT_FALSE(screen.isMenuLanguagesOpen());
    EXPECT_FALSE(screen.isMenuCheckDefinitionsOpen());
}

TEST_F(Settings, TheDropDownMenusAreWorkedFromTheKeyboardAndGiveTheFocusBackToTheirButtons)
{
    // The screen sits in a window whose own Escape (the dashboard's) must not take the key from an open menu.
    QWidget window;
    // A shortcut on the window normally gets its key before the focused widget does. The menu has
    // to claim Escape while it is open, and the count of zero below shows that it did.
    auto* windowEscape = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    QSignalSpy windowEscapes(windowEscape, &QShortcut::activated);
    auto* screen = new SettingsVC(quietServices(), &window);
    window.resize(900, 560);
    screen->resize(900, 560);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Asked again on every use because the keys move the focus. A stored pointer would send later
    // presses to the wrong widget.
    const auto focused = []() { return QApplication::focusWidget(); };
    const auto press = [&focused](Qt::Key key) { QTest::keyClick(focused(), key); };
    auto* menu = screen->findChild<QWidget*>(QStringLiteral("menuLanguages"));
    auto* list = screen->findChild<QListView*>(QStringLiteral("languagesListView"));
    auto* languages = screen->findChild<QPushButton*>(QStringLiteral("languageDropdownButton"));

    languages->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    ASSERT_TRUE(screen->isMenuLanguagesOpen());
    EXPECT_EQ(focused(), list) << "the open menu has the keyboard";
    // Each press goes to the widget the one before it reached, so the loop follows the real path
    // of the focus and would notice it leaving the menu.
    for (int presses = 0; presses < 3; ++presses) {
        press(Qt::Key_Tab);
        EXPECT_TRUE(menu->isAncestorOf(focused())) << "Tab stays in the menu";
    }
    press(Qt::Key_Escape);
    EXPECT_FALSE(screen->isMenuLanguagesOpen());
    EXPECT_EQ(focused(), languages) << "Escape gives the focus back to the menu's button";
    EXPECT_EQ(windowEscapes.count(), 0);

    // The arrows move to a language and Enter chooses it.
    press(Qt::Key_Space);
    ASSERT_EQ(focused(), list);
    // The limit ends the loop if the language cannot be reached with the arrows. The check of the
    // button's text then fails instead of the test hanging.
    for (int presses = 0; presses < 4 && list->currentIndex().data().toString() != QStringLiteral("Deutsch"); ++presses)
        press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_FALSE(screen->isMenuLanguagesOpen());
    EXPECT_EQ(languages->text(), QStringLiteral("Deutsch"));
    EXPECT_TRUE(applyEnabled(*screen));
    EXPECT_EQ(focused(), languages);

    // The period menu: its entries are buttons, the arrows go between them and Space chooses.
    auto* periods = screen->findChild<QPushButton*>(QStringLiteral("checkDefinitionsDropdownButton"));
    periods->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    ASSERT_TRUE(screen->isMenuCheckDefinitionsOpen());
    PeriodButton* daily = period(*screen, 24);
    ASSERT_TRUE(daily);
    // Walks down from wherever the menu put the focus, without relying on the order of the
    // entries. The assertion after the loop tells a successful walk from one that hit the limit.
    for (int presses = 0; presses < 8 && focused() != daily; ++presses)
        press(Qt::Key_Down);
    ASSERT_EQ(focused(), daily);
    press(Qt::Key_Space);
    EXPECT_FALSE(screen->isMenuCheckDefinitionsOpen());
    EXPECT_EQ(focused(), periods);
    EXPECT_EQ(periods->text(), daily->text());
}

// The period menu opens on the period chosen now, and Return and Enter choose the entry reached, as Space does.
TEST_F(Settings, ThePeriodMenuOpensOnThePeriodChosenAndTakesReturnAndEnter)
{
    SettingsVC screen(quietServices(), nullptr);
    screen.resize(900, 560);
    screen.show();
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    const auto focused = []() { return QApplication::focusWidget(); };
    auto* periods = screen.findChild<QPushButton*>(QStringLiteral("checkDefinitionsDropdownButton"));
    int chosen = 12;
    // The first round opens on 12 and picks 24 with Return; the second must open on 24 and picks 6
    // with the keypad's Enter. Apply is never pressed, so the menu has to follow the pending
    // choice and not the stored 12.
    for (const auto& [key, next] : { std::pair { Qt::Key_Return, 24 }, std::pair { Qt::Key_Enter, 6 } }) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Enter");
        periods->setFocus(Qt::TabFocusReason);
        QTest::keyClick(periods, Qt::Key_Space);
        ASSERT_TRUE(screen.isMenuCheckDefinitionsOpen());
        EXPECT_EQ(focused(), period(screen, chosen)) << "the menu opens on the period chosen";
        for (int presses = 0; presses < 8 && focused() != period(screen, next); ++presses)
            QTest::keyClick(focused(), Qt::Key_Down);
        ASSERT_EQ(focused(), period(screen, next));
        QTest::keyClick(focused(), key);
        EXPECT_FALSE(screen.isMenuCheckDefinitionsOpen());
        EXPECT_EQ(periods->text(), period(screen, next)->text());
        EXPECT_EQ(focused(), periods);
        EXPECT_TRUE(applyEnabled(screen));
        chosen = next;
    }
}

// The language box names the language the texts are shown in, also when the stored or the system's language has no
// texts of its own (a system language of "C.UTF-8", a language without a table): the program then runs in English.
TEST_F(Settings, TheLanguageBoxNamesTheLanguageTheProgramRunsIn)
{
    // The expected name in one case depends on the machine the test runs on: German where the
    // system language is "de", otherwise English.
    const QString device = LocalString::deviceLanguageCode();
    const std::pair<QString, QString> cases[] = {
        { QStringLiteral("fr"), QStringLiteral("English") },
        { QString(), device == u"de" ? QStringLiteral("Deutsch") : QStringLiteral("English") },
        { QStringLiteral("de"), QStringLiteral("Deutsch") },
    };
    for (const auto& [stored, shown] : cases) {
        SCOPED_TRACE("stored \"" + stored.toStdString() + "\", system " + device.toStdString());
        LocalString::setAppLanguageCode(stored);
        SettingsVC screen(quietServices(), nullptr);
        auto* languages = screen.findChild<QPushButton*>(QStringLiteral("languageDropdownButton"));
        EXPECT_EQ(languages->text(), shown);
        // Falling back to English for "fr" is not a change by the user, so Apply must stay
        // disabled although the stored code and the shown language differ.
        EXPECT_FALSE(applyEnabled(screen));
        // Choosing the row the box names is no change.
        const QAbstractItemModel* rows = screen.findChild<QListView*>(QStringLiteral("languagesListView"))->model();
        // Looks from the first row for exactly the shown name and stops at one hit. The size check
        // protects the call to first below from an empty list.
        const QModelIndexList named = rows->match(rows->index(0, 0), Qt::DisplayRole, shown, 1, Qt::MatchExactly);
        ASSERT_EQ(named.size(), 1);
        // Takes the complete row from the model, as a click in the list would, so the code in it
        // is the real one for that name.
        screen.languagesTableSourceDidSelect(named.first().data(LanguagesTableSource::RowRole).toMap());
        EXPECT_EQ(languages->text(), shown);
        EXPECT_FALSE(applyEnabled(screen)) << "the language in use is no change";
    }
}

// Apply is never pressed here. Each control writes its own value to the store, and since these
// values are not part of the working copy, Apply is still disabled at the end.
TEST_F(Settings, ScanOptionsAreStoredAtOnce)
{
    NotificationSpy exclusions(NotificationNames::NT_SHOW_BLOCKING_EXCLUSIONS);
    SettingsVC screen(quietServices(), nullptr);
    screen.clickTabScanOptions();
    EXPECT_EQ(screen.selectedTab(), 1);
    box(screen, "switchAutoscan")->click();
    screen.findChild<QRadioButton*>(QStringLiteral("scanAreaSystemRadio"))->click();
    screen.changeDatepicker(QTime(6, 27));
    hx::test::click(hx::test::child<BoxButton>(&screen, "btnBlockingExclusionsList"));
    AppStorageManager& store = AppStorageManager::sharedManager();
    EXPECT_TRUE(store.getAutoscan());
    EXPECT_EQ(store.getScanType(), 1u);
    // Stored in seconds since midnight: 6:27 gives 21600 + 1620 = 23220.
    EXPECT_EQ(store.getAutoscanPeriodTime(), 6 * 3600 + 27 * 60);
    EXPECT_EQ(exclusions.count(), 1u);
    EXPECT_FALSE(applyEnabled(screen));
}

// The time field writes the time of day as every other screen does in that language.
TEST_F(Settings, TheScanTimeFollowsTheLanguagesClock)
{
    for (const auto& [language, shown] : { std::pair { "en", "6:27 AM" }, std::pair { "de", "06:27" } }) {
        SCOPED_TRACE(language);
        LocalString::setAppLanguageCode(QString::fromLatin1(language));
        // Built after the language is set and anew for each one, so the field's format belongs to
        // the language being tested.
        SettingsVC screen(quietServices(), nullptr);
        auto* time = hx::test::child<QTimeEdit>(&screen, "datePicker");
        time->setTime(QTime(6, 27));
        // Some locale data puts a narrow no-break space before AM. It is replaced by an ordinary
        // space so that one expected text fits both.
        EXPECT_EQ(time->text().replace(u'\u202f', u' '), QString::fromLatin1(shown));
    }
}

// Qt's own texts (standard buttons, the file chooser) and its date fields follow the application language, from the
// translations installed with Qt; switching back to English drops them again.
TEST(QtTextsTest, FollowTheApplicationLanguage)
{
    struct Case
    {
        const char* language;
        const char* cancel;
        const char* lookIn;
        const char* date;
    };
    const Case cases[] = {
        { "de", "Abbrechen", "Suchen in:", "17.12.26" },
        { "en", "Cancel", "Look in:", "12/17/26" },
    };
    // German comes first and English second on purpose for the result: the second pass fails if
    // the German translations are still installed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        LocalString::setAppLanguageCode(QString::fromLatin1(c.language));
        // Takes no language argument, so the code has to be set first. The button box is created
        // afterwards and picks up its text in the new language.
        AppLocale::apply();
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        // The ampersand marks the keyboard letter and can sit anywhere in the word, so it is
        // removed before comparing.
        EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().remove(u'&'), QString::fromUtf8(c.cancel));
        // Asks for the file dialog's text directly under its translation context, so no dialog has
        // to be opened.
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QString::fromUtf8(c.lookIn));
        // A QLocale built without arguments is the program's default locale, so this checks that
        // the default was changed along with the texts.
        EXPECT_EQ(QLocale().toString(QDate(2026, 12, 17), QLocale::ShortFormat), QString::fromUtf8(c.date));
    }
}

} // namespace
