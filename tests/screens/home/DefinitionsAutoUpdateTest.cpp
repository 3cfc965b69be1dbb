// The dashboard's automatic definitions update: when it is due, one at a time, and its completion.
#include "HomeTestSupport.h"

#include "foundation/AppStorageManager.h"
#include "foundation/NotificationNames.h"
#include "platform/MainQueue.h"
#include "shell/home/DefinitionsAutoUpdate.h"
#include "shell/home/HomeVC.h"
#include "support/NotificationSpy.h"
#include "support/TestEnvironment.h"

#include <QThread>

#include <thread>

#include <gtest/gtest.h>

using namespace hx::test;

namespace {

// Checks when the dashboard updates its antivirus definitions and what a run leaves behind. The
// first test feeds the due rule fixed times; the others start runs against a fake updater whose
// pendingUpdate callback the test calls itself, so a run lasts until the test ends it. The running
// state is shared between DefinitionsAutoUpdate objects, so one run has to be seen to end before
// the next can start. The end is handled on the GUI thread after the callback, which is why
// results are waited for and not read at once.
TEST(DefinitionsAutoUpdateTest, DueWhenThePeriodHasRunOutAndAutomaticUpdatesAreOff)
{
    const double now = 1'700'000'000.0;
    struct Case
    {
        const char* name;
        bool autoupdate;
        int periodHours;
        double lastUpdate;
        bool due;
    };
    // A 6-hour period is 21600 s and has to be exceeded: 21600 s elapsed is not due, 21601 s is.
    // In the two fraction rows 21600.1 s have passed against 21600 (due) and 86399.1 s against
    // 86400 (not due). A last update of 0 lies far more than a period back, so it is due unless
    // automatic updates are on, as in the last row.
    const Case cases[] = {
        { "never updated", false, 12, 0, true },
        { "5 hours ago with a 6-hour period", false, 6, now - 5 * 3600, false },
        { "exactly one period ago (strict)", false, 6, now - 6 * 3600, false },
        { "one second past the period", false, 6, now - 6 * 3600 - 1, true },
        // Whole seconds: 0.9 s past the period counts as exactly the period.
        { "fraction truncated", false, 6, now - 6 * 3600 + 0.9 - 1, true },
        { "fraction not rounded up", false, 24, now - 24 * 3600 + 0.9, false },
        { "automatic updates on: the appearance updates", true, 6, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DefinitionsAutoUpdate::isDue(c.autoupdate, c.periodHours, c.lastUpdate, now), c.due);
    }
}

TEST(DefinitionsAutoUpdateTest, TwoUpdatesDueAtOnceRunOne)
{
    FakeHomeWorld world;
    DefinitionsAutoUpdate first(world.services().update);
    DefinitionsAutoUpdate second(world.services().update); // a restart's new dashboard
    NotificationSpy start(NotificationNames::kAvUpdateStart);
    NotificationSpy end(NotificationNames::kAvUpdateEnd);

    EXPECT_TRUE(first.runAvDefinitionsUpdate());
    EXPECT_FALSE(second.runAvDefinitionsUpdate());
    EXPECT_FALSE(first.runAvDefinitionsUpdate());
    // The two refused calls neither reach the updater nor post a start of their own.
    EXPECT_EQ(world.updates, 1);
    EXPECT_EQ(start.count(), 1u);

    // The updater finishes on a thread of its own: the rest happens on the GUI thread.
    std::thread([&world]() { world.pendingUpdate(true, std::nullopt); }).join();
    EXPECT_TRUE(end.waitForCount(1));
    EXPECT_EQ(end.records().front().thread, QThread::currentThread());
    EXPECT_EQ(world.applied, 1) << "new definitions go through the apply entry";
    EXPECT_GT(AppStorageManager::sharedManager().getLastAntivirusDefintionsUpdate(), 0);

    EXPECT_TRUE(second.runAvDefinitionsUpdate()) << "once finished, the next one runs";
    EXPECT_EQ(world.updates, 2);
    world.pendingUpdate(false, QStringLiteral("no server answered"));
    // Waiting this run out keeps the shared running state from refusing the first run of a later
    // test.
    EXPECT_TRUE(end.waitForCount(2));
}

TEST(DefinitionsAutoUpdateTest, FailedOrEmptyUpdateKeepsTheLastUpdateTime)
{
    FakeHomeWorld world;
    DefinitionsAutoUpdate update(world.services().update);
    NotificationSpy end(NotificationNames::kAvUpdateEnd);
    std::size_t runs = 0;
    for (const auto& [updated, error] : { std::pair<bool, std::optional<QString>> { false, std::nullopt },
             { false, QStringLiteral("the index signature does not verify") } }) {
        // A refusal here would mean the previous round is still running, so the wait that closes
        // each round is also what lets the next one start.
        ASSERT_TRUE(update.runAvDefinitionsUpdate());
        world.pendingUpdate(updated, error);
        EXPECT_TRUE(end.waitForCount(++runs)) << "posted whatever the outcome";
    }
    // This relies on the store starting without a time, since a successful run elsewhere leaves
    // one above 0.
    EXPECT_EQ(AppStorageManager::sharedManager().getLastAntivirusDefintionsUpdate(), 0);
    EXPECT_EQ(world.applied, 0);
}

TEST(DefinitionsAutoUpdateTest, DashboardUpdatesAtLoadWhenDueAndOnEveryAppearanceWhenAutomatic)
{
    auto& store = AppStorageManager::sharedManager();
    store.storeNotFirstRun(true);
    {
        // Off and never updated: the load updates; the appearance does not.
        store.storeAvDefinitionsAutoupdate(false);
        FakeHomeWorld world;
        HomeVC home(world.services());
        home.show();
        EXPECT_EQ(world.updates, 1);
        world.pendingUpdate(false, QStringLiteral("offline"));
        ASSERT_TRUE(TestEnvironment::waitFor([]() { return !DefinitionsAutoUpdate::isRunning(); }));
        EXPECT_TRUE(TestEnvironment::waitFor([&home]() {
            return home.findChild<QWidget*>(QStringLiteral("labelDefinitions"))->property("outdated").toBool();
        })) << "a failed update shows the definitions as out of date";
    }
    {
        // On: none at load, one per appearance (shown, hidden to the tray, shown again).
        store.storeAvDefinitionsAutoupdate(true);
        FakeHomeWorld world;
        HomeVC home(world.services());
        EXPECT_EQ(world.updates, 0);
        home.show();
        EXPECT_EQ(world.updates, 1);
        world.pendingUpdate(true, std::nullopt);
        ASSERT_TRUE(TestEnvironment::waitFor([]() { return !DefinitionsAutoUpdate::isRunning(); }));
        home.hide();
        home.show();
        // The success just reported does not hold this run back: with automatic updates on,
        // appearing starts an update without regard to the period.
        EXPECT_EQ(world.updates, 2);
        world.pendingUpdate(false, std::nullopt);
        TestEnvironment::waitFor([]() { return !DefinitionsAutoUpdate::isRunning(); });
    }
}

} // namespace
