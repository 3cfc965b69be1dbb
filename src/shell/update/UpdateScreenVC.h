#pragma once

#include "shell/update/AppUpdateManager.h"
#include "uikit/HostedScreen.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QDialog;
class UpdateScreenVC;

namespace Ui {
class UpdateScreenVC;
}

class UpdateScreenVCDelegate
{
public:
    virtual ~UpdateScreenVCDelegate() = default;
    virtual void updateScreenVCClickBack(UpdateScreenVC* screen) = 0;
};

// The Update screen: the installed definitions version, how long ago and how often the definitions are updated, the
// application's version and whether a newer one is offered. It opens the definitions update sheet and the application
// update sheet. Back tells the host (its delegate, or the hosted-screen delegate: the dashboard, which then closes
// the screen it opened from its menu, or the hub) and posts NT_HIDE_UPDATE: Back always leads out.
class UpdateScreenVC : public QWidget, public HostedScreen
{
    Q_OBJECT

public:
    // What the screen asks of the engine and the self-update; the application's real ones by default.
    struct Services
    {
        // May wait for the engine: called on a worker thread.
        std::function<std::optional<QString>()> definitionsVersion;
        std::function<void(AppUpdateManager::CheckCompletion)> checkForUpdate;
        // Seconds since 1970.
        std::function<double()> now;

        static Services real();
    };

    explicit UpdateScreenVC(Services services = Services::real(), QWidget* parent = nullptr);
    ~UpdateScreenVC() override;

    void setDelegate(UpdateScreenVCDelegate* delegate) { m_delegate = delegate; }
    void setHostedScreenDelegate(HostedScreenDelegate* delegate) override { m_hostedDelegate = delegate; }

    // The texts of the labels.
    static QString frequencyText(int periodHours, bool autoupdate);
    static QString lastUpdateText(double now, double lastUpdate);
    static QString softwareVersionText(const QString& version);
    static QString definitionsVersionText(const std::optional<QString>& version);
    // No result: the check has not answered yet.
    static QString statusText(std::optional<AppUpdateManager::CheckResult> result);

    void refreshUILabelDefinitionsVersion();
    void refreshLastUpdate();
    void updateCheck();
    void showUpdateStatus(std::optional<AppUpdateManager::CheckResult> result);

    void clickCheckNewDefinitions();
    void clickUpdateApp();
    void clickBack();

private:
    void viewDidLoad();
    void subscribeNotifications();
    void unsubscribeNotifications();
    void handleAvUpdateEndNotification();
    void openSheet(const QString& storyName, const QString& controllerID);

    std::unique_ptr<Ui::UpdateScreenVC> m_ui;
    Services m_services;
    UpdateScreenVCDelegate* m_delegate = nullptr;
    HostedScreenDelegate* m_hostedDelegate = nullptr;
    QPointer<QDialog> m_sheet;
};
