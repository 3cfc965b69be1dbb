#include "../ScreenTour.h"
#include "../TourAreas.h"

#include "foundation/AppStorageManager.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/SecretStore.h"
#include "shell/SplashVC.h"
#include "shell/home/HomeVC.h"
#include "uikit/menu/ContextMenuView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

#include <atomic>
#include <memory>

namespace {

// The dashboard's world for the pictures: no engine, no updater; protection as the state asks.
struct TourWorld
{
    bool protection = true;
    // Read on a worker thread.
    std::atomic<int> unresolved { 0 };

    HomeServices services()
    {
        HomeServices services;
        services.activeProtection = [this]() { return protection; };
        services.startActiveProtection = [this](std::function<void(bool)> done) { done(protection); };
        services.stopActiveProtection = []() {};
        services.hasFullDiskPermission = []() { return true; };
        services.definitionsVersion = []() { return std::optional<QString>(QStringLiteral("27514")); };
        services.isScanning = []() { return AppStorageManager::sharedManager().antivirusScreenState == 1; };
        services.engineReady = []() { return true; };
        services.unresolvedThreats = [this]() { return unresolved.load(); };
        services.terminate = []() {};
        services.bringToFront = []() {};
        services.update.runUpdate
            = [](DefinitionsAutoUpdate::Completion done) { done(false, QStringLiteral("no update server answered")); };
        services.update.now = []() { return 0.0; };
        return services;
    }
};

void settle(HomeVC& home)
{
    // The version is read off the GUI thread; wait for it to arrive.
    QElapsedTimer timer;
    timer.start();
    auto* definitions = home.findChild<QLabel*>(QStringLiteral("labelDefinitions"));
    while (timer.elapsed() < 2000 && !definitions->text().contains(QStringLiteral("27514")))
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The threats left are counted off the GUI thread; wait for the status to say so.
void settleStatus(HomeVC& home, const QString& status)
{
    QElapsedTimer timer;
    timer.start();
    auto* label = home.findChild<QLabel*>(QStringLiteral("labelStatus"));
    while (timer.elapsed() < 2000 && label->text() != status)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The About panel reads the identifier off the GUI thread; wait for it to arrive.
void settleComputerID(HomeVC& home)
{
    QElapsedTimer timer;
    timer.start();
    auto* label = home.aboutVC() ? home.aboutVC()->findChild<QLabel*>(QStringLiteral("labelComputerID")) : nullptr;
    while (label && timer.elapsed() < 2000 && label->text() == QStringLiteral("\u2026"))
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

std::unique_ptr<HomeVC> dashboard(TourWorld& world, bool failedUpdate = false)
{
    auto& store = AppStorageManager::sharedManager();
    store.storeNotFirstRun(true);
    store.storeAntivirusActiveProtectionEnabled(world.protection);
    store.storeAvDefinitionsAutoupdate(failedUpdate);
    auto home = std::make_unique<HomeVC>(world.services());
    home->resize(960, 640);
    home->show();
    settle(*home);
    return home;
}

} // namespace

void tourHome(ScreenTour& tour)
{
    const QSize size(960, 640);
    {
        // As the first start shows it, before the dashboard or the first definitions download takes over.
        SplashVC splash(nullptr);
        tour.shot(QStringLiteral("splash"), &splash, QSize(700, 600));
    }
    TourWorld world;
    {
        auto home = dashboard(world);
        tour.shot(QStringLiteral("home-protected"), home.get(), size);

        home->clickInfo();
        tour.shot(QStringLiteral("home-menu-open"), home.get(), size);
        NotificationCenter::defaultCenter().post(NotificationNames::NT_HIDE_CONTEXT);

        // The identifier as the keyring keeps it, then a keyring that could not be read (its prompt dismissed).
        SecretStore::setInstance(std::make_unique<MemorySecretStore>());
        AppStorageManager::sharedManager().storeDeviceUUID(QStringLiteral("5B1E97C47A0F4C529D0E3F2A61C8E4D7MAC2"));
        NotificationCenter::defaultCenter().post(NotificationNames::NT_TOGGLE_ABOUT);
        settleComputerID(*home);
        tour.shot(QStringLiteral("home-about"), home.get(), size);
        auto locked = std::make_unique<MemorySecretStore>();
        locked->failReads = true;
        SecretStore::setInstance(std::move(locked));
        home->hideAbout();
        home->showAbout();
        settleComputerID(*home);
        tour.shot(QStringLiteral("home-about-unavailable"), home.get(), size);
        NotificationCenter::defaultCenter().post(NotificationNames::NT_HIDE_ABOUT);
        SecretStore::setInstance(std::make_unique<MemorySecretStore>());

        home->showHelpStatus();
        tour.shot(QStringLiteral("home-help-status"), home.get(), size);
        home->clickHelp();
        tour.shot(QStringLiteral("home-help-antivirus"), home.get(), size);
        NotificationCenter::defaultCenter().post(NotificationNames::NT_CLOSE_HELP);

        // A scan runs: the scan screen shows it in place of its cards (help stays) and active protection pauses.
        world.protection = false;
        AppStorageManager::sharedManager().antivirusScreenState = 1;
        NotificationCenter::defaultCenter().post(NotificationNames::NT_HELP_BUTTON_HIDE);
        NotificationCenter::defaultCenter().post(NotificationNames::kActiveProtectionChanged);
        tour.shot(QStringLiteral("home-scanning"), home.get(), size);

        // The scan's results with threats that no action has resolved yet.
        world.protection = true;
        AppStorageManager::sharedManager().antivirusScreenState = 2;
        world.unresolved = 2;
        NotificationCenter::defaultCenter().post(NotificationNames::kActiveProtectionChanged);
        NotificationCenter::defaultCenter().post(NotificationNames::kAvUnresolvedThreatsChanged);
        settleStatus(*home, LocalString::forKey(QStringLiteral("Home_StatusThreatsLeft")));
        tour.shot(QStringLiteral("home-threats-left"), home.get(), size);
        AppStorageManager::sharedManager().antivirusScreenState = 0;
        world.unresolved = 0;
        NotificationCenter::defaultCenter().post(NotificationNames::kAvUnresolvedThreatsChanged);
        NotificationCenter::defaultCenter().post(NotificationNames::NT_HELP_BUTTON_SHOW);
    }
    {
        world.protection = false;
        auto home = dashboard(world);
        tour.shot(QStringLiteral("home-protection-off"), home.get(), size);
    }
    {
        world.protection = true;
        // Automatic updates on: the appearance updates, and this update fails.
        auto home = dashboard(world, true);
        QApplication::processEvents();
        settle(*home);
        tour.shot(QStringLiteral("home-definitions-outdated"), home.get(), size);
    }
    ContextMenuView menu;
    tour.shot(QStringLiteral("home-menu"), &menu);
    // The features pictured after this one see the settings as they were.
    auto& store = AppStorageManager::sharedManager();
    store.removeAvDefinitionsAutoupdate();
    store.removeAntivirusActiveProtectionEnabled();
}
