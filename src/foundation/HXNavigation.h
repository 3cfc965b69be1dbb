#pragma once

#include "platform/HXError.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// One row of a navigator's screen table.
struct HXNavigationScreen
{
    enum Type : qint64
    {
        Popup = 1,
        RootContent = 2
    };

    QString screenID;
    QString screenStoryName;
    QString screenViewControllerID;
    qint64 screenType = RootContent;

    static HXNavigationScreen screenWithID(
        const QString& screenID, const QString& storyName, const QString& viewControllerID, qint64 type)
    {
        return { screenID, storyName, viewControllerID, type };
    }
};

using HXNavigationCompletionBlock = std::function<void(
    QObject* caller, QObject* controller, const QVariantMap& userInfo, const std::optional<HXError>& error)>;
// A popup calls these with itself and two nulls.
using HXNavigationPopupBlock = std::function<void(QObject*, QObject*, QObject*)>;
Q_DECLARE_METATYPE(HXNavigationPopupBlock)

namespace NavigationKeys {
inline const QString AvThreat = QStringLiteral("AvThreat");
inline const QString navigateScreenID = QStringLiteral("navigateScreenID");
inline const QString kHXNavigationPopupWillCloseBlock = QStringLiteral("kHXNavigationPopupWillCloseBlock");
inline const QString kHXNavigationPopupDidCloseBlock = QStringLiteral("kHXNavigationPopupDidCloseBlock");
inline const QString kHXNavigationPopupDidExitBlock = QStringLiteral("kHXNavigationPopupDidExitBlock");
inline const QString kHXNavigationLocalizedMessage = QStringLiteral("kHXNavigationLocalizedMessage");
} // namespace NavigationKeys

namespace ScreenIDs {
inline const QString home = QStringLiteral("com.morvalis.antivirus.screen.home");
inline const QString definitionsDownload = QStringLiteral("com.morvalis.antivirus.screens.av.definitionsdownload");
inline const QString updateApp = QStringLiteral("com.morvalis.antivirus.popup.updateapp");
inline const QString threat = QStringLiteral("com.morvalis.antivirus.popup.threat");
} // namespace ScreenIDs

// The navigator: turns a screen identifier into a screen. Lower layers reach it through this interface only.
class HXNavigation
{
public:
    virtual ~HXNavigation() = default;

    // Calls the completion with what was shown; answers true (the base answers whether no error was set).
    virtual bool navigateToScreenWithID(const QString& screenID, const QVariantMap& userInfo, QObject* caller,
        HXError* error, const HXNavigationCompletionBlock& completion)
        = 0;
    // The screen (or window) now shown, or null with the error filled.
    virtual QObject* navigateToScreenWithID(
        const QString& screenID, const QVariantMap& userInfo, QObject* caller, HXError* error)
        = 0;
    virtual std::optional<HXNavigationScreen> getScreenWithID(const QString& screenID) const = 0;

    QObject* mainWindowController() const { return m_mainWindowController; }
    void setMainWindowController(QObject* controller) { m_mainWindowController = controller; }
    QObject* rootWC() const { return m_rootWC; }
    void setRootWC(QObject* controller) { m_rootWC = controller; }

private:
    QPointer<QObject> m_mainWindowController;
    QPointer<QObject> m_rootWC;
};
