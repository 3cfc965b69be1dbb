// The Update screen and the application update sheet: their texts, Back, the two sheets the screen opens, and "skip
// this version" against the development server's update feed.
#include "UpdateFeed.h"

#include "foundation/AppStorageManager.h"
#include "foundation/HXNavigation.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "shell/ScreenRegistration.h"
#include "shell/update/AppUpdateManager.h"
#include "shell/update/UpdateAppVC.h"
#include "shell/update/UpdateScreenVC.h"
#include "support/NotificationSpy.h"
#include "support/TestEnvironment.h"
#include "uikit/ScreenFactory.h"
#include "uikit/Theme.h"
#include "uikit/buttons/BoxButton.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>

#include <thread>

#include <gtest/gtest.h>

using namespace hx::test;

namespace {

// A fixed clock in seconds, so each expected age is an exact difference and does not depend on
// when the test runs.
constexpr double kNow = 1'800'000'000;

// A missing label gives "(no <name>)" instead of a null dereference, so the failed comparison
// names the label that was not found.
QString labelText(QWidget& screen, const char* name)
{
    auto* label = screen.findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("(no %1)").arg(QLatin1String(name));
}

// A label's text as people read it (the colouring is markup).
QString plainText(QWidget& screen, const char* name)
{
    QTextDocument document;
    document.setHtml(labelText(screen, name));
    // Text without a "<" is returned untouched, because reading it as HTML would collapse its
    // spaces and line breaks.
    return labelText(screen, name).contains(u'<') ? document.toPlainText() : labelText(screen, name);
}

// The function under test takes both times as arguments, so no screen is needed. A last update of
// 0 means there was none.
TEST(UpdateScreenTexts, AgeOfTheLastUpdate)
{
    struct Case
    {
        const char* what;
        double lastUpdate;
        const char* text;
    };
    // Ages are cut down to whole minutes: 59 s gives 0 minutes, and 3900 s is 3600 + 300, so 1
    // hour 5 minutes. Leading units that are zero are left out, but once days appear the hours and
    // minutes follow even at 0, as in "40 days 0 hours 0 minutes".
    const Case cases[] = {
        { "never updated", 0, "Time since the last update: never" },
        { "just now", kNow - 59, "Time since the last update: 0 minutes" },
        { "minutes", kNow - 5 * 60, "Time since the last update: 5 minutes" },
        { "one minute: singular", kNow - 60, "Time since the last update: 1 minute" },
        { "an hour without days: singular", kNow - 3900, "Time since the last update: 1 hour 5 minutes" },
        { "a day and an hour: singular", kNow - (86400 + 3600 + 300),
            "Time since the last update: 1 day 1 hour 5 minutes" },
        { "days and hours: plural", kNow - (2 * 86400 + 2 * 3600),
            "Time since the last update: 2 days 2 hours 0 minutes" },
        { "more than a month counts every day", kNow - 40 * 86400,
            "Time since the last update: 40 days 0 hours 0 minutes" },
        { "a time in the future reads as now", kNow + 7200, "Time since the last update: 0 minutes" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UpdateScreenVC::lastUpdateText(kNow, c.lastUpdate).toStdString(), c.text);
    }
    // The language is a setting of the whole process, so it is put back to "en" at the end for the
    // tests that run after this one.
    LocalString::setAppLanguageCode(QStringLiteral("de"));
    EXPECT_EQ(UpdateScreenVC::lastUpdateText(kNow, 0), QStringLiteral("Zeit seit der letzten Aktualisierung: nie"));
    EXPECT_EQ(UpdateScreenVC::lastUpdateText(kNow, kNow - 300),
        QStringLiteral("Zeit seit der letzten Aktualisierung: 5 Minuten"));
    LocalString::setAppLanguageCode(QStringLiteral("en"));
}

TEST(UpdateScreenTexts, FrequencyAddsTheStartRuleOnlyWithAutomaticUpdates)
{
    // The first argument is the period in hours, the second whether automatic updates are on; only
    // the second adds "and at every start".
    EXPECT_EQ(UpdateScreenVC::frequencyText(24, false).toStdString(), "Update frequency: every 24 hours");
    EXPECT_EQ(
        UpdateScreenVC::frequencyText(12, true).toStdString(), "Update frequency: every 12 hours and at every start");
    EXPECT_EQ(UpdateScreenVC::definitionsVersionText(QStringLiteral("7")).toStdString(), "Definitions version: 7");
    // An engine without definitions has no version at all, which is told apart from a version text
    // by the empty optional.
    EXPECT_EQ(UpdateScreenVC::definitionsVersionText(std::nullopt).toStdString(), "Definitions version: not loaded");
}

// Runs the real screen on replaceable services. The fixture is also both kinds of delegate, so a
// test can pass itself as the host and read from its fields who was told about Back.
class UpdateScreenTest : public ::testing::Test, public UpdateScreenVCDelegate, public HostedScreenDelegate
{
protected:
    void SetUp() override
    {
        shell::registerUpdateScreens(ScreenFactory::instance());
        // The definitions sheet lives in another library: a stand-in that records being made.
        ScreenFactory::instance().registerScreen(
            QStringLiteral("UpdateScreen"), QStringLiteral("UpdateDefinitionsVC"), [this]() {
                ++definitionsSheets;
                auto* sheet = new QDialog;
                sheet->setObjectName(QStringLiteral("definitionsSheet"));
                return sheet;
            });
        // QWidget::isVisible() is true only when all parents are shown too, so the window has to
        // be shown for the visibility checks on its children to mean anything.
        window.resize(900, 600);
        window.show();
    }

    // The services read the fixture's fields when they are called, not when the screen is made, so
    // a test can change version, now or result under a living screen.
    std::unique_ptr<UpdateScreenVC> makeScreen()
    {
        UpdateScreenVC::Services services;
        services.definitionsVersion = [this]() { return version; };
        services.checkForUpdate = [this](AppUpdateManager::CheckCompletion done) {
            ++checks;
            // With answerLater set the completion is kept and the check stays open until the test
            // calls pendingCheck itself; otherwise the answer comes before checkForUpdate returns.
            if (answerLater)
                pendingCheck = done;
            else
                done(result, QStringLiteral("9.9"));
        };
        services.now = [this]() { return now; };
        // The screen has both a parent and a unique_ptr. That works because the test's pointer
        // goes first, and a destroyed child takes itself off its parent's list before the window
        // is destroyed.
        auto screen = std::make_unique<UpdateScreenVC>(services, &window);
        screen->show();
        return screen;
    }

    void updateScreenVCClickBack(UpdateScreenVC* screen) override { backFrom = screen; }
    void hostedScreenClickBack(QWidget* screen) override { hostedBackFrom = screen; }

    QWidget window;
    std::optional<QString> version = QStringLiteral("2026121701");
    double now = kNow;
    AppUpdateManager::CheckResult result = AppUpdateManager::CheckResult::NoUpdate;
    bool answerLater = false;
    AppUpdateManager::CheckCompletion pendingCheck;
    int checks = 0;
    int definitionsSheets = 0;
    UpdateScreenVC* backFrom = nullptr;
    QWidget* hostedBackFrom = nullptr;
};

TEST_F(UpdateScreenTest, ShowsTheStoredStateAndTheCheckAnswer)
{
    // The settings are stored before the screen is made, so that its first texts already show
    // them.
    AppStorageManager& store = AppStorageManager::sharedManager();
    store.storeAvDefinitionAutoupdatePeriodHours(6);
    store.storeAvDefinitionsAutoupdate(true);
    result = AppUpdateManager::CheckResult::UpdateFound;
    auto screen = makeScreen();
    // The definitions version is polled for, as it need not be there yet when the screen appears;
    // the other labels are compared directly afterwards.
    EXPECT_TRUE(TestEnvironment::waitFor(
        [&screen]() { return labelText(*screen, "labelDefinitionVersion").endsWith(QStringLiteral("2026121701")); }));
    EXPECT_EQ(labelText(*screen, "labelDefinitionVersion").toStdString(), "Definitions version: 2026121701");
    EXPECT_EQ(labelText(*screen, "labelDefintionLastLabel").toStdString(), "Time since the last update: never");
    EXPECT_EQ(
        plainText(*screen, "labelUpdateFrequency").toStdString(), "Update frequency: every 6 hours and at every start");
    // Only the beginning is compared, so the rest of the version number may change without
    // breaking the test.
    EXPECT_TRUE(plainText(*screen, "labelSoftwareVersion").startsWith(QStringLiteral("Version: 1.")));
    EXPECT_EQ(labelText(*screen, "labelUpdateStatus").toStdString(), "Status: a newer version is available");
    // Showing the screen asks for a new version exactly once.
    EXPECT_EQ(checks, 1);
    // The values are no links (nothing happens on a click or a key), so none is drawn in the links' colour.
    const QString linkColour = Theme::color(QStringLiteral("BtnBackground1"))->name(QColor::HexArgb);
    for (const char* name : { "labelUpdateFrequency", "labelSoftwareVersion" }) {
        auto* label = screen->findChild<QLabel*>(QLatin1String(name));
        // QColor::name() writes its hex digits in lower case, while the markup may use either, so
        // case is ignored.
        EXPECT_FALSE(label->text().contains(linkColour, Qt::CaseInsensitive)) << name;
        EXPECT_EQ(label->focusPolicy(), Qt::NoFocus) << name;
    }
}

// Holds the check open to see the status between question and answer, then lets it fail. Both
// states have a text of their own in each language.
TEST_F(UpdateScreenTest, TheStatusNeverSaysUpToDateBeforeOrWithoutAnAnswer)
{
    const struct
    {
        const char* language;
        const char* checking;
        const char* failed;
    } cases[] = {
        { "en", "Status: checking for a new version…", "Status: the check for a new version failed" },
        { "de", "Status: es wird nach einer neuen Version gesucht …",
            "Status: die Suche nach einer neuen Version ist fehlgeschlagen" },
    };
    answerLater = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // Set before makeScreen(), because the first status text is compared as soon as the screen
        // exists.
        LocalString::setAppLanguageCode(QString::fromLatin1(c.language));
        auto screen = makeScreen();
        EXPECT_EQ(labelText(*screen, "labelUpdateStatus").toStdString(), c.checking);
        ASSERT_TRUE(pendingCheck);
        // Called while the screen still lives, and the status is compared right after, so the
        // label has to change within this call.
        pendingCheck(AppUpdateManager::CheckResult::Failed, QString());
        EXPECT_EQ(labelText(*screen, "labelUpdateStatus").toStdString(), c.failed);
    }
    LocalString::setAppLanguageCode(QStringLiteral("en"));
}

// Changes what the services answer under an open screen and checks that a notification alone makes
// it read them again.
TEST_F(UpdateScreenTest, AFinishedDefinitionsUpdateRefreshesVersionAndAge)
{
    auto screen = makeScreen();
    // The old version must be on show first; otherwise the later wait could be met by a first load
    // and prove nothing about the refresh.
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&screen]() { return labelText(*screen, "labelDefinitionVersion").endsWith(QStringLiteral("2026121701")); }));
    EXPECT_EQ(labelText(*screen, "labelDefintionLastLabel").toStdString(), "Time since the last update: never");
    version = QStringLiteral("2026121702");
    AppStorageManager::sharedManager().storeLastAntivirusDefintionsUpdate();
    // The clock is set from the stored time read back, so the age is exactly 3900 s, or 1 hour 5
    // minutes, whatever the real time is.
    now = AppStorageManager::sharedManager().getLastAntivirusDefintionsUpdate() + 3900;
    // The end of an update is posted on the updater's thread.
    std::thread([]() { NotificationCenter::defaultCenter().post(NotificationNames::kAvUpdateEnd); }).join();
    // The thread has been joined, so the post is over by now, but the label is polled because the
    // refresh may still be on its way to the screen's thread.
    EXPECT_TRUE(TestEnvironment::waitFor(
        [&screen]() { return labelText(*screen, "labelDefinitionVersion").endsWith(QStringLiteral("2026121702")); }));
    EXPECT_EQ(
        labelText(*screen, "labelDefintionLastLabel").toStdString(), "Time since the last update: 1 hour 5 minutes");

    // Without a version the label has to fall back to "not loaded" rather than keep the last
    // number; this time a different notification triggers it.
    version.reset();
    NotificationCenter::defaultCenter().post(NotificationNames::kAvEngineReinitialized);
    EXPECT_TRUE(TestEnvironment::waitFor(
        [&screen]() { return labelText(*screen, "labelDefinitionVersion").endsWith(QStringLiteral("not loaded")); }));
}

TEST_F(UpdateScreenTest, BackAlwaysLeadsOut)
{
    // The spy has to exist before the first click, since it counts posts from its creation on.
    NotificationSpy hide(NotificationNames::NT_HIDE_UPDATE);
    auto screen = makeScreen();
    auto* back = screen->findChild<QPushButton*>(QStringLiteral("backButton"));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isVisible());

    // Without a host Back still posts NT_HIDE_UPDATE (which closes an open application update sheet).
    back->click();
    EXPECT_EQ(hide.count(), 1u);

    // A host in this library is the screen's delegate; one in another library (the hub) its hosted-screen delegate.
    screen->setDelegate(this);
    // The cast goes through QWidget because a host in another library knows the screen only as a
    // widget and has to find the HostedScreen interface at run time.
    dynamic_cast<HostedScreen*>(static_cast<QWidget*>(screen.get()))->setHostedScreenDelegate(this);
    back->click();
    EXPECT_EQ(backFrom, screen.get());
    EXPECT_EQ(hostedBackFrom, screen.get());
    // The second click told both delegates and still posted once, taking the count from 1 to 2:
    // having a host does not replace the notification.
    EXPECT_EQ(hide.count(), 2u);
}

// The screen asks the factory for the sheet by name, so the plain dialog registered in SetUp opens
// in its place and shows how the screen presents it.
TEST_F(UpdateScreenTest, OpensTheDefinitionsSheetWithoutClaimingTheUpdateItself)
{
    auto screen = makeScreen();
    // BoxButton wraps a real button, and the click goes to that inner one as a mouse click would.
    screen->findChild<BoxButton*>(QStringLiteral("checkNewDefinitionsBoxButton"))->button()->click();
    EXPECT_EQ(definitionsSheets, 1);
    // Finding the sheet below the window shows that it was given a parent there, while isWindow()
    // below shows that it is still a dialog of its own.
    auto* sheet = window.findChild<QDialog*>(QStringLiteral("definitionsSheet"));
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->isWindow());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    sheet->accept();
}

TEST_F(UpdateScreenTest, OpensTheApplicationSheetWhichAnswersWithTheFeed)
{
    // Made before the sheet opens, because its constructor sets the addresses the sheet's check
    // will use. The screen's own check goes to the fixture and never reaches this feed.
    UpdateFeed feed;
    // 0.1 is older than the application's own 1.x version, so the sheet has to report that there
    // is nothing newer.
    feed.answer("0.1");
    auto screen = makeScreen();
    screen->findChild<BoxButton*>(QStringLiteral("updateAppBoxButton"))->button()->click();
    auto* sheet = window.findChild<UpdateAppVC*>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(TestEnvironment::waitFor([sheet]() {
        return sheet->findChild<QLabel*>(QStringLiteral("noUpdate"))->text().contains(QStringLiteral("latest version"));
    }));
    // A QPointer turns null when its object is destroyed, so it can be asked safely after the
    // sheet is gone.
    QPointer<UpdateAppVC> gone(sheet);
    sheet->findChild<BoxButton*>(QStringLiteral("buttonOk"))->button()->click();
    // deleteLater() only posts an event, and ordinary event processing may leave it waiting, so
    // deferred deletions are carried out here explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull()) << "a dismissed sheet deletes itself";
}

// Drives the sheet with a real AppUpdateManager against the feed, so the answers travel over HTTP
// instead of coming from a replaced service.
class UpdateAppSheetTest : public ::testing::Test
{
protected:
    // Returns once the check has ended either way: btnYes appears with an offer, buttonOk without
    // one or after a failure. The sheet is shown first, since neither button could count as
    // visible in a hidden sheet.
    std::unique_ptr<UpdateAppVC> checkedSheet()
    {
        auto sheet = std::make_unique<UpdateAppVC>(updates);
        sheet->show();
        sheet->updateCheck();
        EXPECT_TRUE(TestEnvironment::waitFor([&sheet]() {
            return sheet->findChild<BoxButton*>(QStringLiteral("btnYes"))->isVisible()
                || sheet->findChild<BoxButton*>(QStringLiteral("buttonOk"))->isVisible();
        }));
        return sheet;
    }

    static bool offersUpdate(UpdateAppVC& sheet)
    {
        return sheet.findChild<BoxButton*>(QStringLiteral("btnYes"))->isVisible();
    }

    // The order of these members matters, as they are built from top to bottom: the feed sets the
    // addresses and the folder exists before the manager is given its path. They are destroyed in
    // reverse, so the manager goes first.
    UpdateFeed feed;
    QTemporaryDir downloads;
    // The installed version is "1.0", so a feed with 1.1 offers an update and one with 1.0 does
    // not. The helper path does not exist, so no test can really install anything.
    AppUpdateManager updates { AppUpdateManager::Setup {
        {}, QStringLiteral("/nonexistent/helper"), downloads.path(), QStringLiteral("1.0"), 1024, [] {} } };
};

TEST_F(UpdateAppSheetTest, SkipThisVersionReallySkipsIt)
{
    feed.answer("1.1");
    auto sheet = checkedSheet();
    ASSERT_TRUE(offersUpdate(*sheet));
    EXPECT_EQ(sheet->versionToUpdate(), QStringLiteral("1.1"));
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("noUpdate"))->text().toStdString(),
        "A newer version of Harlix Antivirus is available. Do you want to install it now? Harlix Antivirus closes once "
        "the new version is installed.");
    auto* skip = sheet->findChild<QCheckBox*>(QStringLiteral("skipThisVersionCheckBox"));
    EXPECT_EQ(skip->text().toStdString(), "Skip version 1.1");
    // The click stores the version at once; the sheet need not be closed for the choice to count.
    skip->click();
    EXPECT_EQ(AppStorageManager::sharedManager().getVersionToSkip(), QStringLiteral("1.1"));

    // Skipped: the next check offers nothing, until a newer version comes.
    auto again = checkedSheet();
    // The feed still says 1.1, so only the stored choice can have removed the offer. A skipped
    // version reads just like having the latest one.
    EXPECT_FALSE(offersUpdate(*again));
    EXPECT_EQ(again->findChild<QLabel*>(QStringLiteral("noUpdate"))->text().toStdString(),
        "The latest version of Harlix Antivirus is already installed.");
    // 1.1 is still stored as skipped here, but the choice covers that one version only, so 1.2 is
    // offered.
    feed.answer("1.2");
    EXPECT_TRUE(offersUpdate(*checkedSheet()));

    // Unticked: offered again.
    feed.answer("1.1");
    // The first sheet is still alive with its box ticked and its version 1.1, so a second click on
    // the same box takes the choice back.
    skip->click();
    // Null, not merely empty: the stored entry is gone.
    EXPECT_TRUE(AppStorageManager::sharedManager().getVersionToSkip().isNull());
    EXPECT_TRUE(offersUpdate(*checkedSheet()));
}

TEST_F(UpdateAppSheetTest, AnUnreachableFeedSaysTheCheckFailed)
{
    // The feed missing (404) and the server gone: neither is "the latest version is installed".
    feed.answer({});
    // The empty body makes the feed answer 404. The wait inside still ends, because a failed check
    // shows buttonOk as well.
    auto sheet = checkedSheet();
    EXPECT_FALSE(offersUpdate(*sheet));
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("noUpdate"))->text().toStdString(),
        "The check for a new version could not be made: the update server could not be reached or did not answer "
        "with a version. Please try again later.");
    EXPECT_TRUE(sheet->findChild<BoxButton*>(QStringLiteral("buttonOk"))->isVisible());
}

TEST_F(UpdateAppSheetTest, YesStartsTheUpdateOnceAndKeepsTheSheetOpen)
{
    // Package and signature both have content, because an empty body would be answered with 404.
    feed.answer("1.1", QByteArray(100, 'p'), QByteArray(64, 's'));
    auto sheet = checkedSheet();
    ASSERT_TRUE(offersUpdate(*sheet));
    // Created before the clicks, so that a notification posted early is not missed.
    NotificationSpy ready(NotificationNames::NOTIFICATION_APP_READY);
    // Calling clickYes() directly gets past the disabled button, so the second call tests the
    // sheet's own guard against starting twice.
    sheet->clickYes();
    sheet->clickYes();
    EXPECT_FALSE(sheet->findChild<BoxButton*>(QStringLiteral("btnYes"))->isEnabled());
    EXPECT_FALSE(sheet->findChild<BoxButton*>(QStringLiteral("btnNo"))->isEnabled());
    // No helper in this set-up: the update fails, the sheet stays as it is.
    ASSERT_TRUE(ready.waitForCount(1, 10000));
    // The condition is never true, so this simply lets 200 ms pass, giving a second update the
    // time to show itself before the counts are compared.
    TestEnvironment::waitFor([]() { return false; }, 200);
    EXPECT_EQ(ready.count(), 1u);
    // One request for the package after two calls proves that the second started no download.
    EXPECT_EQ(feed.requestsTo("/update/harlix-antivirus.deb"), 1);
    EXPECT_TRUE(sheet->isVisible());
    // The failure is told, and the way out is open again.
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("noUpdate"))->text().toStdString(),
        "The update could not be installed. The current version stays in use and the downloaded files have been "
        "removed.");
    EXPECT_TRUE(sheet->findChild<BoxButton*>(QStringLiteral("buttonOk"))->isVisible());
    EXPECT_FALSE(sheet->findChild<BoxButton*>(QStringLiteral("btnYes"))->isVisible());
    // The message claims that the downloaded files were removed; this checks it in the folder the
    // manager was given.
    EXPECT_TRUE(QDir(downloads.path()).entryList(QDir::Files).isEmpty());
}

// The navigator leaves its callbacks on the sheet as dynamic properties, and the sheet has to look
// them up by these names when it closes.
TEST_F(UpdateAppSheetTest, TheNavigatorsPopupBlocksRunWhenTheSheetCloses)
{
    // The same version as the installed one, so the sheet ends up with nothing to offer and can
    // just be closed.
    feed.answer("1.0");
    auto sheet = checkedSheet();
    QStringList calls;
    sheet->setProperty(
        "popupWillCloseBlock", QVariant::fromValue(HXNavigationPopupBlock([&](QObject* popup, QObject*, QObject*) {
            // The comparison is written into the text as a number, so "will 1" means that the
            // block was handed this very sheet and "will 0" that it got another object.
            calls << QStringLiteral("will %1").arg(popup == sheet.get());
        })));
    sheet->setProperty("popupDidCloseBlock",
        QVariant::fromValue(HXNavigationPopupBlock(
            [&](QObject* popup, QObject*, QObject*) { calls << QStringLiteral("did %1").arg(popup == sheet.get()); })));
    sheet->clickClose();
    // Comparing the whole list checks three things at once: each block ran once, "will" came
    // before "did", and both had run by the time clickClose() returned.
    EXPECT_EQ(calls, QStringList({ QStringLiteral("will 1"), QStringLiteral("did 1") }));
    EXPECT_FALSE(sheet->isVisible());
}

} // namespace
