#include "shell/HXANavigation.h"

#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "foundation/ThreatWindowInterface.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "shell/MainWindowVC.h"
#include "shell/MainWindowView.h"
#include "uikit/AlertPresenter.h"
#include "uikit/ScreenFactory.h"

#include <QWidget>

#include <utility>

namespace {

const QList<HXNavigationScreen>& screenTable()
{
    static const QList<HXNavigationScreen> table {
        HXNavigationScreen::screenWithID(ScreenIDs::home, QStringLiteral("Home"), QStringLiteral("HomeVC"), 2),
        HXNavigationScreen::screenWithID(ScreenIDs::definitionsDownload, QStringLiteral("AntivirusDefinitionsDownload"),
            QStringLiteral("AntivirusDefinitionsDownloadVC"), 2),
        HXNavigationScreen::screenWithID(
            ScreenIDs::updateApp, QStringLiteral("Update"), QStringLiteral("UpdateAppVC"), 1),
        HXNavigationScreen::screenWithID(
            ScreenIDs::threat, QStringLiteral("ApThreatWindow"), QStringLiteral("ApThreatWC"), 2),
    };
    return table;
}

// A detection whose file could not be moved into the quarantine.
bool isLeftInPlace(const QVariantMap& record)
{
    return record.value(QStringLiteral("ACTION_RESULT")).toString() != QStringLiteral("Done");
}

void setPopupBlock(QObject* popup, const char* property, const QVariantMap& userInfo, const QString& key)
{
    if (popup->metaObject()->indexOfProperty(property) < 0)
        return;
    popup->setProperty(property, userInfo.contains(key) ? userInfo.value(key) : QVariant());
}

} // namespace

HXANavigation::HXANavigation(QObject* parent)
    : QObject(parent)
{
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(this, NotificationNames::NT_CLOSE_POPUP,
        [this](const Notification& n) { closeActivePopupWithNotification(n); });
    center.addObserver(this, NotificationNames::APP_RESTART, [this](const Notification&) { closeActiveChildWindow(); });
    center.addObserver(this, NotificationNames::kAlert, [this](const Notification& n) { handleAlertNotification(n); });
}

HXANavigation::~HXANavigation() = default;

std::optional<HXNavigationScreen> HXANavigation::getScreenWithID(const QString& screenID) const
{
    for (const HXNavigationScreen& screen : screenTable()) {
        if (screen.screenID == screenID)
            return screen;
    }
    return std::nullopt;
}

bool HXANavigation::navigateToScreenWithID(const QString& screenID, const QVariantMap& userInfo, QObject* caller,
    HXError* error, const HXNavigationCompletionBlock& completion)
{
    logNavigation(hx::LogLevel::Info, QStringLiteral("navigate to %1").arg(screenID));
    HXError failure;
    QObject* shown = navigateToScreenWithID(screenID, userInfo, caller, &failure);
    if (error)
        *error = failure;
    if (completion)
        completion(caller, shown, userInfo, failure.domain.isEmpty() ? std::nullopt : std::optional<HXError>(failure));
    return true;
}

QObject* HXANavigation::navigateToScreenWithID(
    const QString& screenID, const QVariantMap& userInfo, QObject*, HXError* error)
{
    logNavigation(hx::LogLevel::Info, QStringLiteral("navigate to %1").arg(screenID));
    const std::optional<HXNavigationScreen> screen = getScreenWithID(screenID);
    if (!screen) {
        missingScreen(screenID, error);
        m_controller = nullptr;
        return nullptr;
    }
    if (screen->screenID == ScreenIDs::threat)
        return showThreatWindow(*screen, userInfo, error);

    MainWindowVC* root = rootWindowController();
    QWidget* made = ScreenFactory::instance().make(screen->screenStoryName, screen->screenViewControllerID);
    if (!made || !root) {
        delete made;
        missingScreen(screenID, error);
        m_controller = nullptr;
        return nullptr;
    }
    if (screen->screenType == HXNavigationScreen::Popup) {
        setPopupBlock(made, "popupWillCloseBlock", userInfo, NavigationKeys::kHXNavigationPopupWillCloseBlock);
        setPopupBlock(made, "popupDidCloseBlock", userInfo, NavigationKeys::kHXNavigationPopupDidCloseBlock);
        setPopupBlock(made, "popupDidExitBlock", userInfo, NavigationKeys::kHXNavigationPopupDidExitBlock);
        closeActivePopup();
        m_activeChildVC = made;
        QWidget* content = root->contentViewController();
        made->setParent(content ? content : static_cast<QWidget*>(root->window()));
        made->show();
        made->raise();
    } else {
        root->setContentViewController(made);
    }
    m_controller = made;
    return made;
}

QObject* HXANavigation::showThreatWindow(const HXNavigationScreen& screen, const QVariantMap& userInfo, HXError* error)
{
    const QVariantMap record = userInfo.value(NavigationKeys::AvThreat).toMap();
    const bool leftInPlace = isLeftInPlace(record);
    if (m_isThreatWindowShown && m_threatWindow && (leftInPlace || m_threatWindowLeftInPlace)) {
        auto* threatWindow = dynamic_cast<ThreatWindowInterface*>(m_threatWindow.data());
        const QString path = record.value(QStringLiteral("FILE_PATH")).toString();
        if (leftInPlace && m_threatWindowLeftInPlace
            && threatWindow->threat().value(QStringLiteral("FILE_PATH")) == path) {
            // The same file found again: the window shows it as it is now.
            threatWindow->setThreat(record);
            return m_controller;
        }
        m_waitingThreats.removeIf([&path](const QVariantMap& waiting) {
            return waiting.value(NavigationKeys::AvThreat).toMap().value(QStringLiteral("FILE_PATH")) == path;
        });
        m_waitingThreats.append(userInfo);
        return m_controller;
    }
    if (!m_isThreatWindowShown || !m_threatWindow) {
        QWidget* window = ScreenFactory::instance().make(screen.screenStoryName, screen.screenViewControllerID);
        auto* threatWindow = dynamic_cast<ThreatWindowInterface*>(window);
        if (!threatWindow) {
            delete window;
            missingScreen(screen.screenID, error);
            m_controller = nullptr;
            return nullptr;
        }
        m_threatsCounter = 1;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowFlag(Qt::WindowStaysOnTopHint);
        // However the window goes away, the navigator's mark follows it, and what waited for it comes next.
        connect(window, &QObject::destroyed, this, [this]() {
            m_isThreatWindowShown = false;
            if (!m_waitingThreats.isEmpty())
                mainQueue::async(this, [this]() { showWaitingThreats(); });
        });
        threatWindow->setThreat(record);
        m_threatWindowLeftInPlace = leftInPlace;
        const QString texts
            = leftInPlace ? QStringLiteral("one_threat_not_moved") : QStringLiteral("one_threat_blocked");
        threatWindow->setSubtitle(LocalString::forKey(texts));
        threatWindow->setDetails(LocalString::forKey(texts + QStringLiteral("_description")));
        window->show();
        m_threatWindow = window;
        m_controller = window;
        m_isThreatWindowShown = true;
        return window;
    }
    ++m_threatsCounter;
    if (m_controller == m_threatWindow) {
        auto* threatWindow = dynamic_cast<ThreatWindowInterface*>(m_threatWindow.data());
        threatWindow->setSubtitle(QStringLiteral("%1 %2")
                                      .arg(m_threatsCounter)
                                      .arg(LocalString::forKey(QStringLiteral("multiple_threats_blocked"))));
        threatWindow->setDetails(LocalString::forKey(QStringLiteral("multiple_threats_blocked_description")));
    }
    return m_controller;
}

void HXANavigation::showWaitingThreats()
{
    if (m_isThreatWindowShown && m_threatWindow)
        return;
    const std::optional<HXNavigationScreen> screen = getScreenWithID(ScreenIDs::threat);
    const QList<QVariantMap> waiting = std::exchange(m_waitingThreats, {});
    for (const QVariantMap& userInfo : waiting)
        showThreatWindow(*screen, userInfo, nullptr);
}

MainWindowVC* HXANavigation::rootWindowController() const
{
    return qobject_cast<MainWindowVC*>(rootWC());
}

void HXANavigation::closeActivePopup()
{
    if (!m_activeChildVC)
        return;
    m_activeChildVC->hide();
    m_activeChildVC->deleteLater();
    m_activeChildVC = nullptr;
}

void HXANavigation::closeActivePopupWithNotification(const Notification& notification)
{
    closeActivePopup();
    if (notification.userInfo.contains(NavigationKeys::kHXNavigationPopupDidExitBlock))
        terminate();
}

void HXANavigation::closeActiveChildWindow()
{
    if (!m_activeChildWC)
        return;
    m_activeChildWC->close();
    m_activeChildWC = nullptr;
}

void HXANavigation::handleAlertNotification(const Notification& notification)
{
    logNavigation(hx::LogLevel::Info, QStringLiteral("-[HXANavigation handleAlertNotification:]"));
    const QString message = notification.userInfo.value(NavigationKeys::kHXNavigationLocalizedMessage).toString();
    // Escape goes on with the stored settings; only the Quit button ends the application.
    const int answer = AlertPresenter::instance().runModal({ QString(), message,
        { LocalString::forKey(QStringLiteral("Alert_Continue")), LocalString::forKey(QStringLiteral("Splash_Quit")) },
        0 });
    logNavigation(hx::LogLevel::Debug, QStringLiteral("Alert result: %1").arg(answer));
    if (answer != 0)
        terminate();
}

void HXANavigation::terminate()
{
    if (m_terminate)
        m_terminate();
}
