/*
 * Runs the application's start-up and keeps the single HXApp object that the rest of the program
 * reaches through instance(). Start-up first prepares the modules, window controller, navigator,
 * stored settings and GUI in a fixed order, then hands over to three chained operations: fetch the
 * label configuration, initialize the modules, announce completion. A failure to fetch or to
 * initialize a module is logged and still completes its operation, so the chain goes on. Work hops
 * between the operations' threads and the GUI thread, and callbacks that outlive a step hold the
 * object through a QPointer. Quitting cancels the operations kept in m_startupOperations.
 */
#include "shell/HXApp.h"

#include "foundation/AppConfig.h"
#include "foundation/AppLocale.h"
#include "foundation/AppStorageManager.h"
#include "foundation/HXAppModule.h"
#include "foundation/HXIdentityManager.h"
#include "foundation/HXIdentityServer.h"
#include "foundation/LabelConfigModel.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/UrlOpener.h"
#include "shell/AppDelegate.h"
#include "shell/HXANavigation.h"
#include "shell/MainWindowVC.h"
#include "shell/PostUninstallConfig.h"
#include "uikit/ScreenFactory.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMutex>
#include <QSystemTrayIcon>

namespace {

// Guards g_instance and keeps it in step with HXAppProtocol's current object. It is not recursive,
// and instance() holds it while constructing, so the HXApp constructor must not call instance() or
// existingInstance().
QMutex g_instanceMutex;
HXApp* g_instance = nullptr;

void logInit(const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus.av"), QStringLiteral("Main"), hx::LogLevel::Default, text);
}

} // namespace

// Makes a plain HXApp when none is registered yet. A subclass therefore has to be registered
// through setInstance() before the first call, or callers get the base class.
HXApp* HXApp::instance()
{
    QMutexLocker locker(&g_instanceMutex);
    if (!g_instance) {
        g_instance = new HXApp;
        HXAppProtocol::setCurrent(g_instance);
    }
    return g_instance;
}

HXApp* HXApp::existingInstance()
{
    QMutexLocker locker(&g_instanceMutex);
    return g_instance;
}

// Replaces the registered object without deleting the former one, which stays its owner's concern.
// Passing null clears the registration, and the next instance() call then makes a new HXApp.
void HXApp::setInstance(HXApp* app)
{
    QMutexLocker locker(&g_instanceMutex);
    g_instance = app;
    HXAppProtocol::setCurrent(app);
}

HXApp::HXApp(QObject* parent)
    : QObject(parent)
{
}

HXApp::~HXApp()
{
    // The restart observer's lambda captures a bare this, so it is removed before the members go
    // away.
    unsubscribeNotifications();
    QMutexLocker locker(&g_instanceMutex);
    // Another object may have been registered through setInstance() since; its registration must
    // survive the destruction of this one.
    if (g_instance == this) {
        g_instance = nullptr;
        HXAppProtocol::setCurrent(nullptr);
    }
}

// Null until a navigator is set, and null again after the navigator is destroyed, since
// m_navigation is a QPointer and does not own it.
HXNavigation* HXApp::navigation() const
{
    return m_navigation.data();
}

// Stores the navigator without giving it a root window controller; initializeAppWithParameters()
// does both for a navigator passed in its parameters.
void HXApp::setNavigation(HXANavigation* navigation)
{
    m_navigation = navigation;
}

MainWindowVC* HXApp::mainWindowController() const
{
    return m_mainWindowController;
}

void HXApp::setMainWindowController(MainWindowVC* controller)
{
    m_mainWindowController = controller;
}

// Returns this without that meaning start-up is over: the completion block is the signal, and it
// comes through the main queue after the label request and the modules have finished.
HXAppProtocol* HXApp::initializeAppWithParameters(
    const QVariantMap& parameters, std::vector<std::shared_ptr<HXAppModule>> modules, HXAppCompletionBlock completion)
{
    logInit(QStringLiteral("[Init] -[HXApp initializeAppWithParameters:andModules:completionBlock:]"));
    // Must come before operationInitializeLabelFeaturesWithParameters(), which takes its own copy
    // of the list.
    m_modules = std::move(modules);
    // A controller given earlier through setMainWindowController() is kept. It has to exist before
    // the navigator below receives it as its root.
    if (!m_mainWindowController)
        m_mainWindowController = new MainWindowVC(this);
    // A missing key or an object of another class gives null here, and a navigator set earlier
    // then stays in place.
    if (auto* navigator
        = qobject_cast<HXANavigation*>(parameters.value(QStringLiteral("kHXAppNavigation")).value<QObject*>())) {
        navigator->setRootWC(m_mainWindowController);
        m_navigation = navigator;
    }
    // The result is deliberately dropped: start-up goes on even if the log cannot be redirected.
    HXError ignored;
    redirectConsoleLogToDocumentFolderWithError(&ignored);
    subscribeNotifications();

    logInit(QStringLiteral("[Init] Handle startup Runtime Arguments and Environment..."));
    // Handled before the stored flags are read, so what CLEAR_USERDEFAULTS removes is already gone
    // when the first-run check below runs.
    handleStartupRuntimeArguments(QCoreApplication::arguments());
    logInit(QStringLiteral("[Init] -[HXApp handleStartupEnvironmentVariable]"));

    auto& store = AppStorageManager::sharedManager();
    // Defaults are written before the flag, so a start interrupted between the two writes them
    // again next time instead of leaving settings unset.
    if (!store.notFirstRun()) {
        logInit(QStringLiteral("[Init] First run - Reset Settings..."));
        store.setDefaultSettings();
        store.storeNotFirstRun(true);
    }
    if (!store.intallationReported())
        reportInstallation();

    initializeGUI();

    const HXOperation::Pointer refresh = operationRefreshLabelConfiguration();
    const HXOperation::Pointer features = operationInitializeLabelFeaturesWithParameters({});
    // The completion block is queued to the GUI thread and may get its turn after this object is
    // destroyed; the QPointer turns that into a skipped call.
    QPointer<HXApp> self(this);
    const HXOperation::Pointer didInitialize = HXOperation::operationNamed(
        QStringLiteral("App Did Initialize"), [self, completion](const HXOperation::Pointer& operation) {
            logInit(QStringLiteral("[Init] Did Initialize"));
            NotificationCenter::defaultCenter().post(NotificationNames::kInitializeComplete);
            mainQueue::async([self, completion]() {
                if (self && completion)
                    completion(self, {}, std::nullopt);
            });
            operation->completeOperation();
        });
    // Dependencies are set before anything starts, otherwise an operation could run ahead of the
    // one it should wait for. The resulting order is refresh, features, didInitialize.
    features->addDependency(refresh);
    didInitialize->addDependency(refresh);
    didInitialize->addDependency(features);
    // Kept so that terminate() can cancel those that have not run yet.
    m_startupOperations = { refresh, features, didInitialize };
    refresh->start();
    features->start();
    didInitialize->start();
    return this;
}

// Called at every start until a report has succeeded, not just at the first run.
void HXApp::reportInstallation()
{
    logInit(QStringLiteral("[Init] First run - Report Installation..."));
    // The report names the device: its identifier is found off the GUI thread first (see deviceUniqueIDInBackground).
    AppConfig::deviceUniqueIDInBackground(this, [](const QString&) {
        HXIdentityManager::sharedManager().installation(QVariant(), [](const std::optional<HXError>& error) {
            if (error) {
                logInit(
                    QStringLiteral("[Init] Report Installation failed: %1").arg(HXIdentityServer::describe(*error)));
                return;
            }
            logInit(QStringLiteral("[Init] Report Installation success"));
            // Stored on success alone, so a start without a connection leaves the flag unset and
            // the next start reports again.
            AppStorageManager::sharedManager().storeInstallationReported(true);
        });
    });
}

// The argument must match a whole list entry, case included: "CLEAR_USERDEFAULTS" clears the
// storage, "--CLEAR_USERDEFAULTS" does not. The result is true in either case.
bool HXApp::handleStartupRuntimeArguments(const QStringList& arguments)
{
    if (arguments.contains(QStringLiteral("CLEAR_USERDEFAULTS"))) {
        logInit(QStringLiteral("[Init] CLEAR_USERDEFAULTS"));
        AppStorageManager::sharedManager().removeCache();
        AppStorageManager::sharedManager().removeData();
    }
    return true;
}

// Runs in two stages: the device identifier is fetched on the operation's thread, then the request
// is made from the GUI thread. The operation stays open until the answer has been handled, which
// holds back the module initialization that depends on it.
HXOperation::Pointer HXApp::operationRefreshLabelConfiguration()
{
    QPointer<HXApp> self(this);
    return HXOperation::operationNamed(
        QStringLiteral("Refresh Label Config"), [self](const HXOperation::Pointer& operation) {
            logInit(QStringLiteral("[Init] Refresh Label Configuration..."));
            // The request names the device. Its identifier is asked here, on the operation's thread: the first Secret
            // Service call can wait on a keyring prompt while the window must stay responsive.
            AppConfig::deviceUniqueID();
            // The request may be made from any thread; its completion arrives on the GUI thread.
            mainQueue::async([self, operation]() {
                // Even with the application object gone the operation is completed, so that
                // operations depending on it are not left waiting.
                if (!self) {
                    operation->completeOperation();
                    return;
                }
                self->updateLabelConfigWithCompletionBlock(
                    [self, operation](
                        const std::optional<LabelConfigModel>& model, const std::optional<HXError>& error) {
                        // Checked again because the object can be destroyed while the request is
                        // under way.
                        if (self)
                            self->handleLabelConfigResult(model, error);
                        // Reached on success and failure alike, so the modules are initialized
                        // offline too.
                        operation->completeOperation();
                    });
            });
        });
}

// Expects a model whenever there is no error: the success path dereferences it unchecked.
void HXApp::handleLabelConfigResult(const std::optional<LabelConfigModel>& model, const std::optional<HXError>& error)
{
    if (error) {
        logInit(QStringLiteral("[Init] Update Label Configuration - FAILED with error: %1")
                    .arg(HXIdentityServer::describe(*error)));
        // At login or shortly after launch a missing connection is merely logged; otherwise the
        // user sees the error's localized text in an alert.
        if (AppDelegate::shouldSuppressStartupInterruptions()) {
            logInit(QStringLiteral("[Init] Suppressing offline alert - launched as login item or still within startup "
                                   "grace period."));
        } else {
            NotificationCenter::defaultCenter().post(NotificationNames::kAlert, QVariant(),
                { { QStringLiteral("kHXNavigationLocalizedMessage"), error->localizedDescription() } });
        }
        return;
    }
    logInit(QStringLiteral("[Init] Update Label Configuration - SUCCESS with results: { linkSupport: %1, "
                           "linkAfterInstall: %2, linkAfterUninstall: %3 }")
                .arg(model->linkSupport, model->linkAfterInstall, model->linkAfterUninstall));
}

// Requests the label settings and, on success, stores the model, opens the post-install page if it
// is due, writes the post-uninstall config and then calls completion. The completion is also
// called if this object is destroyed in the meantime.
void HXApp::updateLabelConfigWithCompletionBlock(LabelConfigCompletion completion)
{
    QPointer<HXApp> self(this);
    // Without a stored or device language (the "C" locale) the request names the default table's language rather
    // than leaving its path segment empty.
    const QString language = LocalString::appLanguageCode();
    // The identifier the installation report names, also when the keychain could not keep it.
    HXIdentityServer::sharedManager().labelsettingsForLabelID(AppConfig::labelID(), AppConfig::deviceUniqueID(),
        QString(), 0, language.isEmpty() ? LocalString::defaultLanguageCode() : language, AppConfig::appVersion(),
        [self, completion](const QString& support, const QString& linkAfterInstall, const QString& linkAfterUninstall,
            const std::optional<HXError>& error) {
            // Returns before anything is stored, so the earlier model and post-uninstall config
            // stay as they were.
            if (error) {
                hx::console(QStringLiteral("getLabelConfig FAILED: %1").arg(HXIdentityServer::describe(*error)));
                completion(std::nullopt, error);
                return;
            }
            LabelConfigModel model;
            model.linkSupport = support;
            model.linkAfterInstall = linkAfterInstall;
            model.linkAfterUninstall = linkAfterUninstall;
            model.storeSharedInstance();
            auto& store = AppStorageManager::sharedManager();
            // The page is opened once per stored flag. An empty link leaves the flag unset, so a
            // link delivered at a later start can still open.
            if (!store.postInstallURLShowed() && !linkAfterInstall.isEmpty()) {
                store.storePostInstallURLShowed(true);
                UrlOpener::open(linkAfterInstall);
            } else {
                hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("Main"), hx::LogLevel::Error,
                    QStringLiteral("Open Failed. Post-Install URL: %1").arg(linkAfterInstall));
            }
            if (self)
                self->writePostUninstallConfig(model);
            completion(model, std::nullopt);
        });
}

// Without a model the line is built with an empty link, but still carries the device identifier
// and version.
bool HXApp::writePostUninstallConfig(const std::optional<LabelConfigModel>& model, HXError*)
{
    const QString line = PostUninstallConfig::line(
        model ? model->linkAfterUninstall : QString(), AppConfig::deviceUniqueID(), AppConfig::appVersion());
    hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("Main"), hx::LogLevel::Default,
        QStringLiteral("applicationDidFinishLaunching. Store post-uninstall config: %1").arg(line));
    PostUninstallConfig::write(line);
    return true;
}

// Builds one outer operation that starts an inner operation per module and ends when all of them
// have completed. With two modules, one failing and one succeeding, "Finished" waits for both and
// then completes the outer operation. With no modules it has no dependencies and completes it
// straight away.
HXOperation::Pointer HXApp::operationInitializeLabelFeaturesWithParameters(const QVariantMap& parameters)
{
    // The operation works on this copy, so it neither needs this object alive nor sees later
    // changes to m_modules.
    const std::vector<std::shared_ptr<HXAppModule>> modules = m_modules;
    return HXOperation::operationNamed(
        QStringLiteral("Label Features initialized"), [modules, parameters](const HXOperation::Pointer& features) {
            logInit(QStringLiteral("[Init] Label Features initializing..."));
            // Completes the outer operation first, which releases "App Did Initialize".
            const HXOperation::Pointer finished
                = HXOperation::operationNamed(QStringLiteral("Finished"), [features](const HXOperation::Pointer& self) {
                      logInit(QStringLiteral("[Init] Finished."));
                      features->completeOperation();
                      self->completeOperation();
                  });
            std::vector<HXOperation::Pointer> perModule;
            for (const std::shared_ptr<HXAppModule>& module : modules) {
                const QString name = module->moduleName();
                logInit(QStringLiteral("\tLabel Feature \"%1\" initializing...").arg(name));
                const HXOperation::Pointer operation = HXOperation::operationNamed(
                    QStringLiteral("Initialize label feature: %1").arg(name),
                    [module, name, parameters](const HXOperation::Pointer& self) {
                        // Each module has to call this completion block, on failure as well: until
                        // it does, its operation stays open and "Finished" keeps waiting.
                        module->initializeWithParameters(
                            parameters, [self, name](const QVariantMap&, const std::optional<HXError>& error) {
                                if (error)
                                    logInit(QStringLiteral("\tLabel Feature \"%1\" initialized - Failed with error: %2")
                                                .arg(name, HXIdentityServer::describe(*error)));
                                else
                                    logInit(QStringLiteral("\tLabel Feature \"%1\" initialized - Success").arg(name));
                                self->completeOperation();
                            });
                    });
                finished->addDependency(operation);
                perModule.push_back(operation);
            }
            // Started in a second loop, after "Finished" knows every dependency, so a quick module
            // cannot let it run early.
            for (const HXOperation::Pointer& operation : perModule)
                operation->start();
            finished->start();
        });
}

// Stops listening for restart requests and calls the completion before returning. The window, the
// modules and the navigator are left as they are.
HXAppProtocol* HXApp::deinitializeWithCompletionBLock(HXAppCompletionBlock completion)
{
    logInit(QStringLiteral("-[HXApp deinitializeWithCompletionBLock:]"));
    unsubscribeNotifications();
    if (completion)
        completion(this, {}, std::nullopt);
    return this;
}

HXAppProtocol* HXApp::reinitializeWithCompletionBlock(HXAppCompletionBlock)
{
    logInit(QStringLiteral("-[HXApp reinitializeWithCompletionBlock:]"));
    return this;
}

void HXApp::subscribeNotifications()
{
    NotificationCenter::defaultCenter().addObserver(
        this, NotificationNames::APP_RESTART, [this](const Notification&) { restartAppNotification(); });
}

// Removes whatever is registered under this object. It is called on deinitialization and again
// from the destructor.
void HXApp::unsubscribeNotifications()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Applies the locale before making a new Home screen, so the screen is built under the new
// language rather than the old one.
void HXApp::restartAppNotification()
{
    logInit(QStringLiteral("[HXApp] Handle notification: 'APP_RESTART'."));
    AppLocale::apply();
    transformAppToForeground();
    // The controller is held by a QPointer and can be absent or already destroyed; the foreground
    // change above has happened by then.
    if (!m_mainWindowController)
        return;
    // If the factory returns null, the present content stays in the window.
    if (QWidget* home = ScreenFactory::instance().make(QStringLiteral("Home"), QStringLiteral("HomeVC")))
        m_mainWindowController->setContentViewController(home);
}

QString HXApp::nameAndVersion() const
{
    return QStringLiteral("%1 %2").arg(appName(), AppConfig::appVersion());
}

// Cancels before asking to quit, because the handler may end the application at once. Without a
// handler set, Qt's own quit is used.
void HXApp::terminate()
{
    // "Quit" on the offline alert answers while start-up waits for it: the modules must not start on the way out.
    for (const HXOperation::Pointer& operation : m_startupOperations)
        operation->cancel();
    if (m_terminate)
        m_terminate();
    else
        QCoreApplication::quit();
}
