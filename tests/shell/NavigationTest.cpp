// The navigator: its screen table, the main window's content, the embedded popup, the threat window and the start-up
// alert.
#include "ShellTestSupport.h"

#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "shell/HXANavigation.h"
#include "shell/MainWindowVC.h"
#include "shell/SplashVC.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "uikit/ScreenFactory.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace hx::test;

namespace {

// Fixture that binds a navigator to a real main window with a splash as its content, so each test
// starts from the same state and can tell from m_splash whether the content was replaced. Members
// are destroyed in reverse order, so the navigator goes before the window it was given as root.
class NavigationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_splash = new SplashVC(&m_root);
        m_root.setContentViewController(m_splash);
        m_navigator.setRootWC(&m_root);
        // Counts instead of quitting, so a test can check that the application would have ended
        // while the test process runs on.
        m_navigator.setTerminateHandler([this]() { ++m_terminations; });
    }

    QObject* navigate(const QString& screenID, const QVariantMap& userInfo = {}, HXError* error = nullptr)
    {
        return m_navigator.navigateToScreenWithID(screenID, userInfo, nullptr, error);
    }

    MainWindowVC m_root;
    // Reads null once the splash is deleted, which tells a replaced splash from one that is only
    // hidden.
    QPointer<QWidget> m_splash;
    HXANavigation m_navigator;
    int m_terminations = 0;
};

// Looks up exact ids first, then checks that a miss gives the same error through the error
// argument and through the completion block, with the splash still in place.
TEST_F(NavigationTest, ScreenTableAndMissingScreens)
{
    const struct
    {
        QString id, story, controller;
        qint64 type;
    } rows[] = {
        { QStringLiteral("com.morvalis.antivirus.screen.home"), QStringLiteral("Home"), QStringLiteral("HomeVC"), 2 },
        { QStringLiteral("com.morvalis.antivirus.screens.av.definitionsdownload"),
            QStringLiteral("AntivirusDefinitionsDownload"), QStringLiteral("AntivirusDefinitionsDownloadVC"), 2 },
        { QStringLiteral("com.morvalis.antivirus.popup.updateapp"), QStringLiteral("Update"),
            QStringLiteral("UpdateAppVC"), 1 },
        { QStringLiteral("com.morvalis.antivirus.popup.threat"), QStringLiteral("ApThreatWindow"),
            QStringLiteral("ApThreatWC"), 2 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id.toStdString());
        const std::optional<HXNavigationScreen> screen = m_navigator.getScreenWithID(row.id);
        // Stops the test on a miss, because the lines below dereference the optional.
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->screenStoryName, row.story);
        EXPECT_EQ(screen->screenViewControllerID, row.controller);
        EXPECT_EQ(screen->screenType, row.type);
    }

    // The prefixes differ ("screen." / "screens."); a near miss is a missing screen and leaves the window alone.
    registerFakeScreen(QStringLiteral("Home"), QStringLiteral("HomeVC"));
    // Home exists under "screen." and the download screen under "screens.", so swapping the
    // prefixes must miss. The upper-case id shows that the comparison is case-sensitive, and the
    // last entry is a null id. Home has a working factory by now, so a wrong match would really
    // replace the splash and be noticed.
    const QString missing[] = { QStringLiteral("com.morvalis.antivirus.screens.home"),
        QStringLiteral("com.morvalis.antivirus.screen.av.definitionsdownload"),
        QStringLiteral("COM.MORVALIS.ANTIVIRUS.SCREEN.HOME"), QString() };
    for (const QString& id : missing) {
        SCOPED_TRACE(id.toStdString());
        LogCapture log;
        EXPECT_FALSE(m_navigator.getScreenWithID(id));
        HXError error;
        EXPECT_EQ(navigate(id, {}, &error), nullptr);
        EXPECT_EQ(error.domain, QStringLiteral("NSCocoaErrorDomain"));
        EXPECT_EQ(error.code, -1);
        EXPECT_TRUE(log.contains(QStringLiteral("missing screen ID=") + id));
        EXPECT_EQ(m_root.contentViewController(), m_splash.data());
        EXPECT_EQ(m_navigator.controller(), nullptr);

        // The block form hands the error to its completion and still answers YES.
        int calls = 0;
        std::optional<HXError> reported;
        // Starts as a non-null pointer, so the null check further down proves that the block was
        // handed a null controller and not merely that nothing was assigned.
        QObject* shown = &m_root;
        // No error pointer is passed, so the error can reach the test through the block alone. The
        // block writes to locals that are checked straight after the call, so it has to run before
        // the call returns.
        EXPECT_TRUE(m_navigator.navigateToScreenWithID(id, {}, &m_navigator, nullptr,
            [&](QObject* caller, QObject* controller, const QVariantMap&, const std::optional<HXError>& e) {
                ++calls;
                EXPECT_EQ(caller, &m_navigator);
                shown = controller;
                reported = e;
            }));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(shown, nullptr);
        ASSERT_TRUE(reported);
        EXPECT_EQ(reported->code, -1);
    }

    // A screen in the table that is not built yet is missing as well.
    ScreenFactory::instance().registerScreen(QStringLiteral("AntivirusDefinitionsDownload"),
        QStringLiteral("AntivirusDefinitionsDownloadVC"), []() { return nullptr; });
    HXError error;
    // The id is found in the table, but the factory registered above returns null. A failed build
    // therefore ends like a failed lookup: null result, code -1 and the splash untouched.
    EXPECT_EQ(navigate(ScreenIDs::definitionsDownload, {}, &error), nullptr);
    EXPECT_EQ(error.code, -1);
    EXPECT_EQ(m_root.contentViewController(), m_splash.data());

    // The base navigator has no screens; its block form answers NO.
    HXNavigationBase base;
    HXError baseError;
    bool completed = false;
    // The flag becomes true only if the block runs with no controller, an error and code -1
    // together. Testing e before e->code keeps an empty optional from being dereferenced.
    EXPECT_FALSE(base.navigateToScreenWithID(ScreenIDs::home, {}, nullptr, &baseError,
        [&](QObject*, QObject* controller, const QVariantMap&, const std::optional<HXError>& e) {
            completed = !controller && e && e->code == -1;
        }));
    EXPECT_TRUE(completed);
    EXPECT_EQ(baseError.code, -1);
}

// Goes from splash to download screen to home twice, and checks after each stage that the window
// holds the newest screen and that the older ones are deleted.
TEST_F(NavigationTest, RootScreensReplaceTheContentEachTime)
{
    registerFakeScreen(QStringLiteral("Home"), QStringLiteral("HomeVC"));
    registerFakeScreen(
        QStringLiteral("AntivirusDefinitionsDownload"), QStringLiteral("AntivirusDefinitionsDownloadVC"));

    QPointer<QObject> download = navigate(ScreenIDs::definitionsDownload);
    ASSERT_TRUE(download);
    EXPECT_EQ(m_root.contentViewController(), download.data());
    // Replaced content may still be waiting for its deferred deletion, so the pointer is checked
    // only after the flush.
    flushDeletes();
    EXPECT_TRUE(m_splash.isNull()) << "the splash is replaced, not kept underneath";

    QPointer<QObject> first = navigate(ScreenIDs::home);
    QPointer<QObject> second = navigate(ScreenIDs::home);
    // The first dashboard has been replaced by now but must still exist, as no flush has run
    // since. Two living objects cannot share an address, so the comparison below really tells a
    // new screen from a reused one.
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.data(), second.data()) << "every navigation makes a new dashboard";
    EXPECT_EQ(m_root.contentViewController(), second.data());
    EXPECT_EQ(m_navigator.controller(), second.data());
    flushDeletes();
    EXPECT_TRUE(download.isNull());
    EXPECT_TRUE(first.isNull());
}

// Follows three popups: the first is pushed out by the second, the second is closed by
// notification, and the third is closed by a notification that also asks for the application to
// end.
TEST_F(NavigationTest, OnePopupAtATimeWithTheBlocksOfItsRequest)
{
    ScreenFactory::instance().registerScreen(
        QStringLiteral("Update"), QStringLiteral("UpdateAppVC"), []() { return new FakePopup; });
    int exits = 0;
    // Adds 1 only for a call with a popup and two null objects; a call with other arguments adds 0
    // and would fail the count.
    const HXNavigationPopupBlock exitBlock
        = [&exits](QObject* popup, QObject* a, QObject* b) { exits += popup && !a && !b; };
    QPointer<FakePopup> first = qobject_cast<FakePopup*>(navigate(
        ScreenIDs::updateApp, { { NavigationKeys::kHXNavigationPopupDidExitBlock, QVariant::fromValue(exitBlock) } }));
    ASSERT_TRUE(first);
    EXPECT_EQ(m_navigator.activeChildVC(), first.data());
    EXPECT_EQ(first->parentWidget(), m_splash.data()) << "embedded in the root content";
    EXPECT_EQ(m_root.contentViewController(), m_splash.data()) << "a popup does not replace the content";
    // The request carried the exit block alone, so the other two properties must stay invalid
    // variants instead of holding empty blocks.
    EXPECT_FALSE(first->popupWillCloseBlock.isValid());
    EXPECT_FALSE(first->popupDidCloseBlock.isValid());
    ASSERT_TRUE(first->popupDidExitBlock.canConvert<HXNavigationPopupBlock>());
    // Calling the stored block proves that it is the one from the request, not just something of
    // the right type: exits goes from 0 to 1.
    first->popupDidExitBlock.value<HXNavigationPopupBlock>()(first, nullptr, nullptr);
    EXPECT_EQ(exits, 1);

    // This request has no blocks, so the exit block checked as missing below would show up if it
    // were carried over from the first popup.
    QPointer<FakePopup> second = qobject_cast<FakePopup*>(navigate(ScreenIDs::updateApp));
    ASSERT_TRUE(second);
    EXPECT_EQ(m_navigator.activeChildVC(), second.data());
    EXPECT_FALSE(second->popupDidExitBlock.isValid());
    flushDeletes();
    EXPECT_TRUE(first.isNull()) << "the previous popup is removed before the next is embedded";

    // "NT_CLOSE_POPUP" closes it; with the exit key the application ends as well.
    NotificationCenter::defaultCenter().post(NotificationNames::NT_CLOSE_POPUP);
    flushDeletes();
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(m_navigator.activeChildVC(), nullptr);
    EXPECT_EQ(m_terminations, 0);

    QPointer<FakePopup> third = qobject_cast<FakePopup*>(navigate(ScreenIDs::updateApp));
    // The same notification as before, now with the exit key in its user info: the terminate
    // handler runs once and the count goes from 0 to 1.
    NotificationCenter::defaultCenter().post(NotificationNames::NT_CLOSE_POPUP, {},
        { { NavigationKeys::kHXNavigationPopupDidExitBlock, QVariant::fromValue(exitBlock) } });
    flushDeletes();
    EXPECT_TRUE(third.isNull());
    EXPECT_EQ(m_terminations, 1);
}

// Sends five detections: three share one window, the fourth comes after that window was closed,
// and the fifth comes after another screen was shown.
TEST_F(NavigationTest, ThreatWindowCountsDetectionsUntilItCloses)
{
    ScreenFactory::instance().registerScreen(
        QStringLiteral("ApThreatWindow"), QStringLiteral("ApThreatWC"), []() { return new FakeThreatWindow; });
    // The number goes into both paths, so a check on the record can tell which detection a window
    // holds.
    const auto detection = [this](int n) {
        const QVariantMap record { { QStringLiteral("QURANTINED_FILE_PATH"), QStringLiteral("/q/%1").arg(n) },
            { QStringLiteral("THREAT_NAME"), QStringLiteral("/home/u/eicar-%1.com").arg(n) },
            { QStringLiteral("ACTION_RESULT"), QStringLiteral("Done") } };
        return navigate(ScreenIDs::threat,
            { { NavigationKeys::navigateScreenID, ScreenIDs::threat }, { NavigationKeys::AvThreat, record } });
    };
    // The expected texts come from the same lookup the application uses, so a change of wording in
    // the strings table does not break the test.
    const QString one = LocalString::forKey(QStringLiteral("one_threat_blocked"));
    const QString oneDetails = LocalString::forKey(QStringLiteral("one_threat_blocked_description"));
    const QString many = LocalString::forKey(QStringLiteral("multiple_threats_blocked"));
    const QString manyDetails = LocalString::forKey(QStringLiteral("multiple_threats_blocked_description"));

    // navigate returns a QObject, and the cast gives null if the screen is not the registered
    // fake; the assertion below catches that before the window is used.
    QPointer<FakeThreatWindow> window = dynamic_cast<FakeThreatWindow*>(detection(1));
    ASSERT_TRUE(window);
    EXPECT_TRUE(m_navigator.isThreatWindowShown());
    EXPECT_EQ(m_navigator.threatsCounter(), 1);
    EXPECT_TRUE(window->isWindow() && window->isVisible());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window->subtitle, one);
    EXPECT_EQ(window->details, oneDetails);

    EXPECT_EQ(detection(2), window.data());
    EXPECT_EQ(detection(3), window.data());
    // Three detections without a close between them: the counter reads 3, and the subtitle changes
    // from the text for one threat to "3 " plus the text for several.
    EXPECT_EQ(m_navigator.threatsCounter(), 3);
    EXPECT_EQ(window->subtitle, QStringLiteral("3 ") + many);
    EXPECT_EQ(window->details, manyDetails);
    EXPECT_EQ(window->threat().value(QStringLiteral("QURANTINED_FILE_PATH")), QStringLiteral("/q/1"))
        << "the open window keeps the first detection";

    // However it closes, the next detection opens a new window with the counter at 1.
    window->close();
    // Closing has to delete the window and not just hide it, and the flush lets a deferred
    // deletion happen before the pointer is checked.
    flushDeletes();
    EXPECT_TRUE(window.isNull());
    EXPECT_FALSE(m_navigator.isThreatWindowShown());

    QPointer<FakeThreatWindow> next = dynamic_cast<FakeThreatWindow*>(detection(4));
    ASSERT_TRUE(next);
    // The counter belongs to the open window and not to the session: after three earlier
    // detections this one reads 1, not 4.
    EXPECT_EQ(m_navigator.threatsCounter(), 1);
    EXPECT_EQ(next->subtitle, one);
    EXPECT_EQ(next->threat().value(QStringLiteral("QURANTINED_FILE_PATH")), QStringLiteral("/q/4"));

    // After another navigation the counter goes on but the window's texts are left alone.
    registerFakeScreen(QStringLiteral("Home"), QStringLiteral("HomeVC"));
    navigate(ScreenIDs::home);
    // The window from detection 4 is still open, so the counter goes from 1 to 2, yet the subtitle
    // stays the one for a single threat.
    detection(5);
    EXPECT_EQ(m_navigator.threatsCounter(), 2);
    EXPECT_EQ(next->subtitle, one);
    // Left open, this top-level window would be counted by shown() in a later test of the same
    // process.
    delete next.data();
}

// Detections of every kind as active protection announces them, and the threat windows shown for them.
class ThreatWindowsTest : public NavigationTest
{
protected:
    void SetUp() override
    {
        // The base has to run first: it creates the splash and gives the navigator its root
        // window.
        NavigationTest::SetUp();
        ScreenFactory::instance().registerScreen(
            QStringLiteral("ApThreatWindow"), QStringLiteral("ApThreatWC"), []() { return new FakeThreatWindow; });
    }

    // Sends one detection through the navigator. The result and the cause decide its kind: "Done"
    // is a blocked threat, another result with "NoPermission" is the user's own threat left in
    // place, and "OtherOwner" leads to the summary window.
    QObject* detection(const QString& path, const char* result, const char* cause = "NoPermission")
    {
        QVariantMap record { { QStringLiteral("FILE_PATH"), path },
            { QStringLiteral("ACTION_RESULT"), QString::fromLatin1(result) } };
        // Wrapped in a QByteArray so that the texts are compared; two plain char pointers would
        // compare addresses. A blocked threat gets no failure cause.
        if (QByteArray(result) != "Done")
            record.insert(QStringLiteral("FAILURE_CAUSE"), QString::fromLatin1(cause));
        return navigate(ScreenIDs::threat,
            { { NavigationKeys::navigateScreenID, ScreenIDs::threat }, { NavigationKeys::AvThreat, record } });
    }
    QObject* others(const QString& path) { return detection(path, "Failed", "OtherOwner"); }

    // Searches the application's top-level widgets instead of asking the navigator, so an extra
    // window the navigator no longer tracks would be found too. Hidden windows are left out.
    static QList<FakeThreatWindow*> shown()
    {
        QList<FakeThreatWindow*> windows;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = dynamic_cast<FakeThreatWindow*>(widget); window && window->isVisible())
                windows.append(window);
        }
        return windows;
    }
    static FakeThreatWindow* shownWith(const QString& path)
    {
        for (FakeThreatWindow* window : shown()) {
            // The summary window is passed over, so a match is a window opened for one of the
            // user's own threats.
            if (!window->summary && window->threat().value(QStringLiteral("FILE_PATH")) == path)
                return window;
        }
        return nullptr;
    }
    static void close(QWidget* window)
    {
        delete window;
        // The condition is never true, so the wait runs its full time. That gives a window waiting
        // its turn the chance to appear before the caller looks for it.
        TestEnvironment::waitFor([]() { return false; }, 50);
    }

    void TearDown() override
    {
        // shown() returns its own list, so deleting the windows does not disturb the loop. The
        // navigator still exists here, as members are destroyed after TearDown.
        for (FakeThreatWindow* window : shown())
            delete window;
    }
};

// The user's own detections get their window at once, whatever else is shown: a threat left in place beside the
// blocked ones, and both beside the summary of other users' threats.
TEST_F(ThreatWindowsTest, TheUsersOwnThreatsGetTheirWindowAtOnce)
{
    // The summary is opened first, so the user's own detections below prove that they do not wait
    // behind it.
    others(QStringLiteral("/tmp/flood/eicar-0.com"));
    QPointer<FakeThreatWindow> blocked = dynamic_cast<FakeThreatWindow*>(detection(QStringLiteral("/h/a.com"), "Done"));
    ASSERT_TRUE(blocked && blocked->isVisible());
    EXPECT_EQ(blocked->subtitle, LocalString::forKey(QStringLiteral("one_threat_blocked")));
    QPointer<FakeThreatWindow> left
        = dynamic_cast<FakeThreatWindow*>(detection(QStringLiteral("/h/locked.com"), "Failed"));
    ASSERT_TRUE(left && left->isVisible() && left != blocked) << "a threat left in place waited";
    EXPECT_EQ(left->subtitle, LocalString::forKey(QStringLiteral("one_threat_not_moved")));
    EXPECT_EQ(left->details, LocalString::forKey(QStringLiteral("one_threat_not_moved_description")));
    // Joins the blocked window that is already open, so its subtitle starts with "2 " and the
    // number of windows stays at three: summary, blocked and left in place.
    detection(QStringLiteral("/h/b.com"), "Done");
    EXPECT_EQ(blocked->subtitle, QStringLiteral("2 ") + LocalString::forKey(QStringLiteral("multiple_threats_blocked")))
        << "a blocked threat waited behind the one left in place";
    EXPECT_EQ(shown().size(), 3);
    // The same file found again updates its window.
    detection(QStringLiteral("/h/locked.com"), "None");
    // "None" is not "Done", so the record still describes a threat left in place. Its path matches
    // the open window, which takes the new record instead of a fourth window opening.
    EXPECT_EQ(left->threat().value(QStringLiteral("ACTION_RESULT")), QStringLiteral("None"));
    EXPECT_EQ(shown().size(), 3);
}

// Each of the user's own threats left in place needs its own answer: they come one after another, and what waits is
// bounded; those past the bound stay in the list of unresolved threats.
TEST_F(ThreatWindowsTest, TheUsersOwnThreatsLeftInPlaceComeOneAfterAnotherBounded)
{
    constexpr int kWaitingAtMost = 20;
    // Of the 40 detections the first is shown and the next 20 wait; the remaining 19, locked-21 to
    // locked-39, get no window.
    for (int i = 0; i < 40; ++i)
        detection(QStringLiteral("/h/ro/locked-%1.com").arg(i), "Failed");
    // Runs from 0 to 20 inclusive, 21 windows in all: the one shown at once and the 20 that
    // waited. Looking up number i in each round also checks that they come in the order of
    // detection.
    for (int i = 0; i <= kWaitingAtMost; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(shown().size(), 1);
        FakeThreatWindow* window = shownWith(QStringLiteral("/h/ro/locked-%1.com").arg(i));
        ASSERT_TRUE(window);
        close(window);
    }
    // Fails if the navigator kept more than the bound, because locked-21 would then be open.
    EXPECT_TRUE(shown().isEmpty());
}

// Another user's files are summed up in one window, whatever their number: how many, in which folders, the newest;
// it is updated in place and never takes the keyboard after its first showing.
TEST_F(ThreatWindowsTest, OtherUsersThreatsAreSummedUpInOneWindow)
{
    QPointer<FakeThreatWindow> summary;
    for (int i = 0; i < 1010; ++i) {
        // i % 5 spreads the files over five folders, flood-0 to flood-4. The last file is number
        // 1009, and 1009 % 5 is 4, which gives the newest path expected below.
        QObject* window = others(QStringLiteral("/tmp/flood-%1/eicar-%2.com").arg(i % 5).arg(i));
        if (i == 0)
            summary = dynamic_cast<FakeThreatWindow*>(window);
        ASSERT_EQ(window, summary.data()) << i;
    }
    ASSERT_TRUE(summary && summary->summary);
    EXPECT_EQ(shown().size(), 1);
    EXPECT_EQ(summary->summary->count, 1010);
    // The first three folders are named in the order they were met; the other two of the five are
    // only counted, hence moreFolders is 2.
    EXPECT_EQ(summary->summary->folders,
        (QStringList {
            QStringLiteral("/tmp/flood-0"), QStringLiteral("/tmp/flood-1"), QStringLiteral("/tmp/flood-2") }));
    EXPECT_EQ(summary->summary->moreFolders, 2);
    EXPECT_EQ(
        summary->summary->newest.value(QStringLiteral("FILE_PATH")), QStringLiteral("/tmp/flood-4/eicar-1009.com"));
    // The last of the 1010 updates still carries true, while the window opened after the close
    // carries false: the flag goes with the window, not with the single update.
    EXPECT_TRUE(summary->summary->takesKeyboard);
    EXPECT_FALSE(m_navigator.isThreatWindowShown()) << "nothing of it counts as the user's threat window";

    // Closed, the next one sums up afresh and leaves the keyboard where it is.
    close(summary);
    QPointer<FakeThreatWindow> next = dynamic_cast<FakeThreatWindow*>(others(QStringLiteral("/tmp/later/x.com")));
    ASSERT_TRUE(next && next->summary);
    EXPECT_EQ(next->summary->count, 1);
    EXPECT_FALSE(next->summary->takesKeyboard);
}

// Another user names the folders: the summary shows them as paths are shown, a right-to-left override or a line feed
// escaped, never reversing or breaking the text around it.
TEST_F(ThreatWindowsTest, OtherUsersFolderNamesAreShownEscaped)
{
    auto* summary = dynamic_cast<FakeThreatWindow*>(others(QStringLiteral("/tmp/bidi\u202Emoc.exe/eicar.com")));
    others(QStringLiteral("/tmp/two\nlines/eicar.com"));
    ASSERT_TRUE(summary && summary->summary);
    // The right-to-left override U+202E is three bytes in UTF-8, E2 80 AE, and each is written out
    // as \xNN; the line feed is the single byte 0A. The doubled backslashes here stand for one
    // visible backslash each.
    EXPECT_EQ(summary->summary->folders,
        (QStringList { QStringLiteral("/tmp/bidi\\xE2\\x80\\xAEmoc.exe"), QStringLiteral("/tmp/two\\x0Alines") }));
}

// Button 0 is Continue and button 1 is Quit. The recorder answers 0 until told otherwise, so the
// first alert continues and the second quits.
TEST_F(NavigationTest, StartupAlertContinuesOrQuits)
{
    AlertRecorder alerts;
    NotificationCenter::defaultCenter().post(NotificationNames::kAlert, {},
        { { NavigationKeys::kHXNavigationLocalizedMessage, QStringLiteral("The server cannot be reached.") } });
    alerts.answerWith(1);
    NotificationCenter::defaultCenter().post(NotificationNames::kAlert);

    const std::vector<AlertPresenter::Alert> shown = alerts.alerts();
    // The fatal check keeps shown[0] and shown[1] within bounds.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].message, QStringLiteral("The server cannot be reached."));
    EXPECT_EQ(shown[0].buttons, QStringList({ QStringLiteral("Continue"), QStringLiteral("Quit") }));
    EXPECT_EQ(shown[0].escapeButton, 0) << "Escape goes on; only the Quit button quits";
    EXPECT_TRUE(shown[1].message.isEmpty()) << "no message text without kHXNavigationLocalizedMessage";
    EXPECT_EQ(m_terminations, 1) << "Continue returns, Quit ends the application";

    LocalString::setAppLanguageCode(QStringLiteral("de"));
    alerts.answerWith(0);
    NotificationCenter::defaultCenter().post(NotificationNames::kAlert);
    // The labels are looked up when the alert is shown, so the switch to German takes effect
    // without a new navigator.
    EXPECT_EQ(alerts.alerts().back().buttons, QStringList({ QStringLiteral("Fortfahren"), QStringLiteral("Beenden") }));
    // The language is shared by the whole process, so it is set back for the tests that run
    // afterwards.
    LocalString::setAppLanguageCode(QStringLiteral("en"));
}

} // namespace
