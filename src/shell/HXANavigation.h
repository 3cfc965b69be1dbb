#pragma once

#include "platform/NotificationCenter.h"
#include "shell/HXNavigationBase.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class MainWindowVC;

// The application's navigator: the main window's content, popups embedded in it, and the floating threat window.
class HXANavigation : public QObject, public HXNavigationBase
{
    Q_OBJECT

public:
    explicit HXANavigation(QObject* parent = nullptr);
    ~HXANavigation() override;

    using HXNavigationBase::navigateToScreenWithID;
    QObject* navigateToScreenWithID(
        const QString& screenID, const QVariantMap& userInfo, QObject* caller, HXError* error) override;
    bool navigateToScreenWithID(const QString& screenID, const QVariantMap& userInfo, QObject* caller, HXError* error,
        const HXNavigationCompletionBlock& completion) override;
    std::optional<HXNavigationScreen> getScreenWithID(const QString& screenID) const override;

    void closeActivePopup();
    void closeActivePopupWithNotification(const Notification& notification);
    void closeActiveChildWindow();
    void handleAlertNotification(const Notification& notification);

    bool isThreatWindowShown() const { return m_isThreatWindowShown; }
    void setIsThreatWindowShown(bool shown) { m_isThreatWindowShown = shown; }
    int threatsCounter() const { return m_threatsCounter; }
    QObject* controller() const { return m_controller; }
    QWidget* activeChildVC() const { return m_activeChildVC; }
    QWidget* activeChildWC() const { return m_activeChildWC; }

    // How the application ends when an alert or popup asks for it (the delegate's quit path).
    void setTerminateHandler(std::function<void()> handler) { m_terminate = std::move(handler); }

private:
    QObject* showThreatWindow(const HXNavigationScreen& screen, const QVariantMap& userInfo, HXError* error);
    // After the threat window closed: the detections that waited for it, in order.
    void showWaitingThreats();
    MainWindowVC* rootWindowController() const;
    void terminate();

    QPointer<QObject> m_controller;
    QPointer<QWidget> m_activeChildVC;
    QPointer<QWidget> m_activeChildWC;
    QPointer<QWidget> m_threatWindow;
    bool m_isThreatWindowShown = false;
    // The shown threat window's threat could not be moved (it stands where it was found).
    bool m_threatWindowLeftInPlace = false;
    int m_threatsCounter = 0;
    // Detections that need a window of their own and wait for the shown one to close: a threat left in place needs
    // its own answer, and a window about one says nothing of threats that were blocked. Their navigation user info.
    QList<QVariantMap> m_waitingThreats;
    std::function<void()> m_terminate;
};
