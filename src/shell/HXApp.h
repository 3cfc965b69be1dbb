#pragma once

#include "foundation/HXAppProtocol.h"
#include "foundation/HXOperation.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class HXANavigation;
class LabelConfigModel;
class MainWindowVC;
class QMenu;
class QSystemTrayIcon;

// The one application object: keeps the modules and the navigator, sends the log to "app_mac_logs.log", writes the
// first-run defaults, reports the installation, sets up the window and the status item, and runs the three start-up
// operations ("Refresh Label Config", "Label Features initialized", "App Did Initialize").
class HXApp : public QObject, public HXAppProtocol
{
    Q_OBJECT

public:
    using LabelConfigCompletion
        = std::function<void(const std::optional<LabelConfigModel>&, const std::optional<HXError>&)>;

    // The one object; the first call decides its class (the shell's main makes the antivirus subclass).
    static HXApp* instance();
    // The object made so far, or null.
    static HXApp* existingInstance();
    ~HXApp() override;

    HXAppProtocol* initializeAppWithParameters(const QVariantMap& parameters,
        std::vector<std::shared_ptr<HXAppModule>> modules, HXAppCompletionBlock completion) override;
    HXAppProtocol* deinitializeWithCompletionBLock(HXAppCompletionBlock completion) override;
    HXAppProtocol* reinitializeWithCompletionBlock(HXAppCompletionBlock completion) override;
    QString appName() const override { return QStringLiteral("Harlix Antivirus"); }
    HXNavigation* navigation() const override;
    void setNavigation(HXANavigation* navigation);
    const std::vector<std::shared_ptr<HXAppModule>>& appModules() const { return m_modules; }

    // The main window and the status item.
    MainWindowVC* mainWindowController() const;
    void initializeGUI();
    void deinitializeGUI();
    void initializeStatusBar();
    void deinitializeStatusBar();
    QSystemTrayIcon* statusItem() const { return m_statusItem.get(); }
    void clickTrayOpen();
    void clickTrayQuit();
    bool transformAppToForeground() override;
    bool transformAppToBackground();
    // True while the application runs without its window in front (in the status bar only).
    bool isInBackground() const { return m_inBackground; }
    QString nameAndVersion() const;

    // Start-up steps.
    void updateLabelConfigWithCompletionBlock(LabelConfigCompletion completion);
    bool writePostUninstallConfig(const std::optional<LabelConfigModel>& model, HXError* error = nullptr);
    bool redirectConsoleLogToDocumentFolderWithError(HXError* error);
    bool handleStartupRuntimeArguments(const QStringList& arguments);
    HXOperation::Pointer operationRefreshLabelConfiguration();
    HXOperation::Pointer operationInitializeLabelFeaturesWithParameters(const QVariantMap& parameters);

    // Where quit requests go (the application delegate's single quit path).
    void setTerminateHandler(std::function<void()> handler) { m_terminate = std::move(handler); }
    // Asks to quit; start-up operations that have not run yet never will.
    void terminate();
    // The window controller start-up uses (made on demand; tests may give their own).
    void setMainWindowController(MainWindowVC* controller);

protected:
    explicit HXApp(QObject* parent = nullptr);
    static void setInstance(HXApp* app);

private:
    void subscribeNotifications();
    void unsubscribeNotifications();
    void restartAppNotification();
    void handleCocoaGUIAppRestartartNotification();
    void reportInstallation();
    void handleLabelConfigResult(const std::optional<LabelConfigModel>& model, const std::optional<HXError>& error);

    std::vector<std::shared_ptr<HXAppModule>> m_modules;
    QPointer<HXANavigation> m_navigation;
    QPointer<MainWindowVC> m_mainWindowController;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    std::unique_ptr<QMenu> m_statusMenu;
    std::function<void()> m_terminate;
    bool m_inBackground = false;
    std::vector<HXOperation::Pointer> m_startupOperations;
};
