#pragma once

#include "foundation/ThreatWindowInterface.h"
#include "platform/NotificationCenter.h"
#include "shell/HXNavigationBase.h"

#include <QObject>
#include <QPointer>
#include <QSet>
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
    // The three kinds of threat window, each shown at once and beside the others: the user's blocked threats (one
    // window counting them), the user's own threat left in place (one at a time, each needing its answer), and the
    // summary of threats in other users' files.
    QObject* showBlocked(const HXNavigationScreen& screen, const QVariantMap& record, HXError* error);
    QObject* showNotMoved(const HXNavigationScreen& screen, const QVariantMap& record, HXError* error);
    QObject* showOthers(const HXNavigationScreen& screen, const QVariantMap& record, HXError* error);
    QWidget* makeThreatWindow(const HXNavigationScreen& screen, HXError* error);
    // After the not-moved window closed: the next of the user's own threats left in place that waited for it.
    void showNextNotMoved();
    MainWindowVC* rootWindowController() const;
    void terminate();

    QPointer<QObject> m_controller;
    QPointer<QWidget> m_activeChildVC;
    QPointer<QWidget> m_activeChildWC;
    QPointer<QWidget> m_threatWindow;
    bool m_isThreatWindowShown = false;
    int m_threatsCounter = 0;
    QPointer<QWidget> m_notMovedWindow;
    // The user's own threats left in place that wait for the not-moved window, oldest first, at most a few: the others
    // stay in the list of unresolved threats, which the dashboard shows.
    QList<QVariantMap> m_waitingNotMoved;
    QPointer<QWidget> m_othersWindow;
    OthersThreatsSummary m_othersSummary;
    // Distinct folders of other users' threats counted so far (bounded).
    QSet<QString> m_othersFolders;
    std::function<void()> m_terminate;
};
