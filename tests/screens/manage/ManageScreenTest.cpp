/*
 * Drives the Manage hub by its buttons, by Back and by posted notifications, and checks which
 * screen is drawn, which is deleted and which is only hidden. The Hub fixture puts the hub in a
 * tab stack, and the kTools table lets one loop body run over the tools. Screens come from the
 * shared factory, which must be filled before a button is pressed. Each click or Back is followed
 * by settle, so that queued work and deferred deletions are done before anything is checked. The
 * last tests drive the file-access panel through a probe whose answer the test switches.
 */
#include "foundation/NotificationNames.h"
#include "screens/AreaScreens.h"
#include "screens/manage/AVManageVC.h"
#include "screens/manage/PermissionsInstructionsVC.h"
#include "support/NotificationSpy.h"
#include "support/TestEnvironment.h"
#include "uikit/HostedScreen.h"
#include "uikit/ScreenFactory.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

using hx::test::NotificationSpy;
using hx::test::TestEnvironment;

namespace {

// Stands in for a tool screen that lives in another library (schedule, allowed items, Update, VPN).
class StandInScreen : public QWidget, public HostedScreen
{
public:
    void setHostedScreenDelegate(HostedScreenDelegate* delegate) override { m_delegate = delegate; }
    void clickBack()
    {
        if (m_delegate)
            m_delegate->hostedScreenClickBack(this);
    }
    HostedScreenDelegate* delegate() const { return m_delegate; }

private:
    HostedScreenDelegate* m_delegate = nullptr;
};

void registerScreens()
{
    // The factory is one shared instance while SetUp runs before each test, so the flag keeps
    // registration to one time per process.
    static bool done = false;
    if (done)
        return;
    done = true;
    ScreenFactory& factory = ScreenFactory::instance();
    screens::registerQuarantineScreens(factory);
    screens::registerHistoryScreens(factory);
    for (AVManageVC::Tool tool : { AVManageVC::Schedule, AVManageVC::Allowed, AVManageVC::Update, AVManageVC::VPN })
        factory.registerScreen(
            AVManageVC::storyName(tool), AVManageVC::controllerID(tool), [] { return new StandInScreen; });
}

// Lets queued work run and screens given to deleteLater go.
void settle()
{
    // The condition is never true, so this waits out the full time while events are handled.
    TestEnvironment::waitFor([] { return false; }, 30);
    // Ordinary event handling can leave deleteLater requests queued, so they are delivered by type
    // here. Without this the checks that a QPointer has become null could fail.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One tool of the hub: its button's object name and the getter for its screen, called as
// (m_hub->*c.screen)().
struct ToolCase
{
    AVManageVC::Tool tool;
    const char* button;
    QWidget* (AVManageVC::*screen)() const;
};

// The order matters: the keyboard test takes entries 0 and 2, the two real screens, and the first
// test's notification counts rely on VPN being last.
const ToolCase kTools[] = {
    { AVManageVC::Quarantine, "quarantineButton", &AVManageVC::vcQuarantine },
    { AVManageVC::Schedule, "scheduleButton", &AVManageVC::vcSchedule },
    { AVManageVC::History, "historyButton", &AVManageVC::vcHistory },
    { AVManageVC::Allowed, "allowedButton", &AVManageVC::vcAllowed },
    { AVManageVC::Update, "updateButton", &AVManageVC::vcUpdate },
    { AVManageVC::VPN, "vpnButton", &AVManageVC::vcVPN },
};

// The hub as the dashboard holds it: a page of a stack in a window, with another tab beside it.
class Hub : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerScreens();
        m_window.resize(960, 560);
        m_stack = new QStackedWidget(&m_window);
        m_stack->resize(960, 560);
        // Made without a parent; addWidget hands this page, and the hub after it, to the stack.
        m_otherTab = new QWidget;
        m_stack->addWidget(m_otherTab);
        m_hub = new AVManageVC;
        m_stack->addWidget(m_hub);
        m_stack->setCurrentWidget(m_hub);
        m_window.show();
        settle();
    }

    void click(const char* button)
    {
        m_hub->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        settle();
    }

    // Back as the screen itself reports it.
    void back(AVManageVC::Tool tool, QWidget* screen)
    {
        // The final static_cast is not checked at run time. It holds because registerScreens makes
        // a StandInScreen for each tool other than Quarantine and History.
        if (tool == AVManageVC::Quarantine)
            qobject_cast<AntivirusQuarantineVC*>(screen)->clickBtnBack();
        else if (tool == AVManageVC::History)
            qobject_cast<AvHistoryVC*>(screen)->clickBack();
        else
            static_cast<StandInScreen*>(screen)->clickBack();
        settle();
    }

    // A null screen counts as not shown, so getters and QPointers can be passed directly.
    // isVisible also needs the hub and the window to be showing.
    bool shown(QWidget* screen) const { return screen && screen->isVisible(); }

    // Owns the stack, both tabs and the hub through Qt's parent chain; the pointers below are only
    // for access.
    QWidget m_window;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_otherTab = nullptr;
    AVManageVC* m_hub = nullptr;
};

TEST_F(Hub, EachButtonOpensItsScreenInPlaceOfTheButtonsAndBackReturns)
{
    // Both spies live through the whole loop, so their counts add up from one tool to the next.
    NotificationSpy vpnOpened(NotificationNames::NT_OPEN_SCREEN_VPN);
    NotificationSpy credentials(NotificationNames::OPEN_CREDENTIALS);
    for (const ToolCase& c : kTools) {
        SCOPED_TRACE(c.button);
        click(c.button);
        QWidget* screen = (m_hub->*c.screen)();
        ASSERT_TRUE(screen);
        EXPECT_TRUE(shown(screen));
        EXPECT_FALSE(m_hub->mainView()->isVisible());
        // The tool fills the hub completely.
        EXPECT_EQ(screen->geometry(), m_hub->rect());
        // One screen per press: nothing else of the hub's tools is open.
        for (const ToolCase& other : kTools) {
            if (other.tool != c.tool) {
                EXPECT_FALSE(shown((m_hub->*other.screen)())) << other.button;
            }
        }
        // Five rounds expect 0 and the last expects 1. With VPN earlier in kTools, the rounds
        // after it would still count 1 and fail.
        EXPECT_EQ(vpnOpened.count(), c.tool == AVManageVC::VPN ? 1u : 0u);

        // A QPointer turns null when its widget is deleted, so the screen can be asked about after
        // Back.
        QPointer<QWidget> opened(screen);
        back(c.tool, screen);
        EXPECT_TRUE(m_hub->mainView()->isVisible());
        EXPECT_FALSE(shown(opened));
        EXPECT_EQ(credentials.count(), c.tool == AVManageVC::VPN ? 1u : 0u);
        // Back has two outcomes: Update and VPN are hidden and still returned by their getters,
        // while the other four are deleted and their getters return null.
        if (c.tool == AVManageVC::Update || c.tool == AVManageVC::VPN) {
            EXPECT_EQ((m_hub->*c.screen)(), opened.data()) << "held, hidden, until the next opening";
        } else {
            EXPECT_EQ((m_hub->*c.screen)(), nullptr);
            EXPECT_TRUE(opened.isNull()) << "deleted once its Back handler returned";
        }
    }
}

// From the keyboard: Space on a card opens its tool with the focus on the tool's first control (its Back), and Back
// gives the focus to that card again, never to the window's first control.
TEST_F(Hub, TheKeyboardGoesIntoTheToolOpenedAndBackToItsCard)
{
    // A focusable control outside the hub, where the focus could land if Back did not return it to
    // the card.
    auto* firstTab = new QPushButton(QStringLiteral("Scan"), &m_window);
    firstTab->show();
    m_window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    for (const ToolCase& c : { kTools[0], kTools[2] }) {
        SCOPED_TRACE(c.button);
        auto* card = m_hub->findChild<QPushButton*>(QString::fromLatin1(c.button));
        card->setFocus(Qt::TabFocusReason);
        QTest::keyClick(card, Qt::Key_Space);
        settle();
        QWidget* screen = (m_hub->*c.screen)();
        ASSERT_TRUE(screen);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused && screen->isAncestorOf(focused));
        EXPECT_EQ(focused->objectName().toStdString(), "backButton");
        QTest::keyClick(focused, Qt::Key_Space);
        settle();
        EXPECT_EQ(QApplication::focusWidget(), card);
    }
}

TEST_F(Hub, ReopeningTheUpdateOrVpnScreenReplacesTheHeldOne)
{
    for (const char* button : { "updateButton", "vpnButton" }) {
        SCOPED_TRACE(button);
        const ToolCase& c = *std::find_if(std::begin(kTools), std::end(kTools),
            [button](const ToolCase& t) { return qstrcmp(t.button, button) == 0; });
        click(button);
        // Watches the first screen, which Back leaves held; it must be gone once the second
        // opening has replaced it.
        QPointer<QWidget> first((m_hub->*c.screen)());
        back(c.tool, first);
        click(button);
        EXPECT_NE((m_hub->*c.screen)(), first.data());
        EXPECT_TRUE(first.isNull());
        const auto standIns = m_hub->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // StandInScreen has no Q_OBJECT macro, so findChildren cannot select it by type; the hub's
        // direct children are filtered with dynamic_cast instead.
        EXPECT_EQ(std::count_if(standIns.cbegin(), standIns.cend(),
                      [](QWidget* w) { return dynamic_cast<StandInScreen*>(w) != nullptr; }),
            1);
        back(c.tool, (m_hub->*c.screen)());
        delete (m_hub->*c.screen)();
    }
}

// The threat window's Quarantine while another tool is open: the quarantine takes that tool's place, never lies drawn
// over it, and its Back leads to the buttons with nothing left beneath.
TEST_F(Hub, OpenQuarantineNotificationGivesAFreshScreenInPlaceOfWhatIsOpen)
{
    // The first round has the quarantine itself open, so even that one must be replaced by a new
    // screen.
    for (const ToolCase& c : kTools) {
        SCOPED_TRACE(c.button);
        click(c.button);
        QPointer<QWidget> before((m_hub->*c.screen)());
        NotificationCenter::defaultCenter().post(NotificationNames::NT_OPEN_QUARANTINE);
        settle();
        QPointer<QWidget> quarantine(m_hub->vcQuarantine());
        ASSERT_TRUE(quarantine);
        EXPECT_TRUE(shown(quarantine));
        EXPECT_NE(quarantine.data(), before.data()) << "always a fresh quarantine screen";
        EXPECT_FALSE(shown(before));
        const auto children = m_hub->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // The buttons' view is a candidate too, so a count of 1 also proves that it is hidden.
        EXPECT_EQ(std::count_if(children.cbegin(), children.cend(), [](QWidget* w) { return w->isVisible(); }), 1)
            << "the quarantine alone is drawn";
        // Searches hidden children as well, so an old quarantine screen left alive would be found.
        EXPECT_EQ(m_hub->findChildren<AntivirusQuarantineVC*>().size(), 1);

        back(AVManageVC::Quarantine, quarantine);
        EXPECT_TRUE(m_hub->mainView()->isVisible());
        for (const ToolCase& other : kTools)
            EXPECT_FALSE(shown((m_hub->*other.screen)())) << other.button;
    }
}

TEST_F(Hub, LeavingTheTabClosesEveryScreenButHidingTheWindowDoesNot)
{
    click("historyButton");
    // The buttons are hidden by now, but click() asks only that a button be enabled, so a second
    // tool opens on top of the history.
    click("vpnButton");
    QPointer<QWidget> history(m_hub->vcHistory());
    QWidget* vpn = m_hub->vcVPN();

    // Hidden to the tray and shown again, minimised and restored: the screens stay.
    m_window.hide();
    settle();
    m_window.showMinimized();
    settle();
    m_window.showNormal();
    settle();
    EXPECT_EQ(m_hub->vcHistory(), history.data());
    EXPECT_TRUE(shown(vpn));
    EXPECT_FALSE(m_hub->mainView()->isVisible());

    // This hides the hub while its window stays visible, which is what sets leaving the tab apart
    // from the steps above.
    m_stack->setCurrentWidget(m_otherTab);
    settle();
    EXPECT_EQ(m_hub->vcHistory(), nullptr);
    EXPECT_TRUE(history.isNull());
    // The hub is hidden, so isVisible would be false in any case. isVisibleTo asks whether the
    // screen would show again with the hub.
    EXPECT_FALSE(vpn->isVisibleTo(m_hub));
    m_stack->setCurrentWidget(m_hub);
    settle();
    EXPECT_TRUE(m_hub->mainView()->isVisible());
    for (const ToolCase& c : kTools)
        EXPECT_FALSE(shown((m_hub->*c.screen)())) << c.button;
}

// The file-access panel

struct PanelProbe
{
    // Read through this at each call of the probe, so a test changes the answer in mid-run. The
    // PanelProbe must therefore outlive the panel.
    bool granted = false;
    int opened = 0;
    PermissionsInstructionsVC::Probe probe()
    {
        PermissionsInstructionsVC::Probe probe;
        probe.hasFullDiskPermission = [this]() { return granted; };
        probe.unreachableFolders
            = [this]() { return granted ? QStringList() : QStringList { QStringLiteral("/home/someone/Documents") }; };
        probe.openPrivacySettings = [this]() {
            ++opened;
            return false;
        };
        probe.openSettings = []() { return false; };
        return probe;
    }
};

TEST(PermissionPanel, PostsOnceForEachChangeToGrantedAndFirstCheckCounts)
{
    NotificationSpy hide(NotificationNames::NT_HIDE_PERMISSION_INSTRUCTIONS);
    {
        PanelProbe probe;
        // Granted before the panel exists, so no change from refused to granted is ever seen; the
        // first check must post all the same.
        probe.granted = true;
        PermissionsInstructionsVC panel(probe.probe(), nullptr);
        EXPECT_TRUE(panel.isPolling());
        panel.handleTimerTickCheckPermissions();
        EXPECT_EQ(hide.count(), 1u) << "already granted at the first check";
        panel.handleTimerTickCheckPermissions();
        EXPECT_EQ(hide.count(), 1u);
    }
    PanelProbe probe;
    PermissionsInstructionsVC panel(probe.probe(), nullptr);
    const auto folders = panel.findChild<QLabel*>(QStringLiteral("foldersLabel"));
    EXPECT_EQ(folders->text(), QStringLiteral("/home/someone/Documents"));
    // Each pair is the answer given and the total expected after one check. The total starts at 1
    // from the block above; only the steps from false to true add a post, giving 2 and then 3.
    const std::pair<bool, std::size_t> steps[] = { { false, 1 }, { true, 2 }, { true, 2 }, { false, 2 }, { true, 3 } };
    for (const auto& [granted, posts] : steps) {
        probe.granted = granted;
        panel.handleTimerTickCheckPermissions();
        EXPECT_EQ(hide.count(), posts) << "granted " << granted;
    }
}

TEST(PermissionPanel, TheButtonTriesTheSettingsAndChecksAtOnce)
{
    NotificationSpy hide(NotificationNames::NT_HIDE_PERMISSION_INSTRUCTIONS);
    PanelProbe probe;
    PermissionsInstructionsVC panel(probe.probe(), nullptr);
    probe.granted = true;
    panel.findChild<QPushButton*>(QStringLiteral("openPrivacyButton"))->click();
    EXPECT_EQ(probe.opened, 1);
    // No events are handled between the click and this line, so the check ran inside the click,
    // even though the probe reported false for opening the settings.
    EXPECT_EQ(hide.count(), 1u);
}

TEST(PermissionPanel, PollsEveryThreeSecondsWhileShownAndStopsWhenTakenAway)
{
    NotificationSpy hide(NotificationNames::NT_HIDE_PERMISSION_INSTRUCTIONS);
    PanelProbe probe;
    auto* panel = new PermissionsInstructionsVC(probe.probe(), nullptr);
    panel->show();
    probe.granted = true;
    // The answer changed after show(), so a later check has to find it; 5000 leaves room for one
    // three-second interval.
    EXPECT_TRUE(hide.waitForCount(1, 5000)) << "the timer's check found access";
    panel->hide();
    EXPECT_FALSE(panel->isPolling());
    panel->show();
    EXPECT_TRUE(panel->isPolling());
    delete panel;
}

} // namespace
