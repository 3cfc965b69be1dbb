/*
 * Brings up screens by ID and keeps track of the windows for detected threats. A screen from the
 * table either becomes the main window's content or lies over it as the single active popup.
 * Threat records take their own route through showThreatWindow(), which picks one of three
 * windows: threats blocked, own files left in place, or a summary for other users' files. Each
 * kind has at most one window, which later detections update or queue behind, and the destroyed
 * signal of a window resets its state or brings up the next.
 */
#include "shell/HXANavigation.h"

#include "engine/quarantine/ThreatRecord.h"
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

#include <algorithm>
#include <utility>

namespace {

// Built on first use and then shared. An ID that is not listed here cannot be navigated to.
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

// The user's own threats left in place that wait for a window; the folders of other users' threats named in their
// summary, and how many distinct ones it counts.
constexpr qsizetype kMostWaitingNotMoved = 20;
constexpr qsizetype kShownFolders = 3;
// Bounds the set of remembered folders, as another user can create any number of them. At the
// limit, 3 are named and 997 counted as more.
constexpr qsizetype kMostCountedFolders = 1000;

// A detection whose file could not be moved into the quarantine.
bool isLeftInPlace(const QVariantMap& record)
{
    // A record without ACTION_RESULT also counts as left in place, because a missing value reads
    // as an empty string.
    return record.value(QStringLiteral("ACTION_RESULT")).toString() != QStringLiteral("Done");
}

// A threat in a file that is another user's: this user can neither move nor delete it.
bool isOthers(const QVariantMap& record)
{
    return record.value(QStringLiteral("FAILURE_CAUSE")).toString() == QStringLiteral("OtherOwner");
}

// The property must be declared by the popup's class; setProperty() would otherwise add a dynamic
// one that nothing declared. A key missing from userInfo writes an empty QVariant, so the property
// is set either way.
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

// Wraps the overload below for callers that want a completion block. The return value is always
// true; success shows in the error, whose empty domain means none, and in the object passed to the
// block, which is null on failure.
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
    // Branches off before the main window is looked up, so a threat window can appear without one.
    if (screen->screenID == ScreenIDs::threat)
        return showThreatWindow(*screen, userInfo, error);

    MainWindowVC* root = rootWindowController();
    QWidget* made = ScreenFactory::instance().make(screen->screenStoryName, screen->screenViewControllerID);
    // The new widget has no parent yet, so nothing else would delete it when the main window is
    // missing. Deleting null does nothing.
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
        // Only one popup is open at a time; the earlier one goes before m_activeChildVC is
        // overwritten.
        closeActivePopup();
        m_activeChildVC = made;
        QWidget* content = root->contentViewController();
        // setParent() hides a widget, which is why show() follows it; raise() then puts the popup
        // above its siblings.
        made->setParent(content ? content : static_cast<QWidget*>(root->window()));
        made->show();
        made->raise();
    } else {
        root->setContentViewController(made);
    }
    m_controller = made;
    return made;
}

// The order of the tests matters: a record marked Done goes to the blocked window whatever its
// failure cause, and ownership is asked only for files left in place.
QObject* HXANavigation::showThreatWindow(const HXNavigationScreen& screen, const QVariantMap& userInfo, HXError* error)
{
    const QVariantMap record = userInfo.value(NavigationKeys::AvThreat).toMap();
    if (!isLeftInPlace(record))
        return showBlocked(screen, record, error);
    if (isOthers(record))
        return showOthers(screen, record, error);
    return showNotMoved(screen, record, error);
}

// Returns a window that is sure to implement ThreatWindowInterface, which the callers rely on when
// they use their own casts without a check. The window deletes itself on close, and that triggers
// the destroyed handlers they connect.
QWidget* HXANavigation::makeThreatWindow(const HXNavigationScreen& screen, HXError* error)
{
    QWidget* window = ScreenFactory::instance().make(screen.screenStoryName, screen.screenViewControllerID);
    if (!dynamic_cast<ThreatWindowInterface*>(window)) {
        delete window;
        missingScreen(screen.screenID, error);
        return nullptr;
    }
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Set before the window is shown, since changing window flags hides a visible widget.
    window->setWindowFlag(Qt::WindowStaysOnTopHint);
    return window;
}

// Keeps one window for all blocked threats. The first sets the counter to 1 and gets the singular
// texts; a second detection while it is open makes the counter 2 and switches to the plural ones.
QObject* HXANavigation::showBlocked(const HXNavigationScreen& screen, const QVariantMap& record, HXError* error)
{
    if (m_isThreatWindowShown && m_threatWindow) {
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
    QWidget* window = makeThreatWindow(screen, error);
    if (!window) {
        m_controller = nullptr;
        return nullptr;
    }
    m_threatsCounter = 1;
    // However the window goes away, the navigator's mark follows it.
    connect(window, &QObject::destroyed, this, [this]() { m_isThreatWindowShown = false; });
    auto* threatWindow = dynamic_cast<ThreatWindowInterface*>(window);
    threatWindow->setThreat(record);
    threatWindow->setSubtitle(LocalString::forKey(QStringLiteral("one_threat_blocked")));
    threatWindow->setDetails(LocalString::forKey(QStringLiteral("one_threat_blocked_description")));
    window->show();
    m_threatWindow = window;
    m_controller = window;
    m_isThreatWindowShown = true;
    return window;
}

// Shows one threat at a time and queues the rest, because each window is about a particular file.
// Unlike showBlocked(), it leaves m_controller alone, so the current screen stays what it was.
QObject* HXANavigation::showNotMoved(const HXNavigationScreen& screen, const QVariantMap& record, HXError* error)
{
    const QString path = record.value(QStringLiteral("FILE_PATH")).toString();
    if (m_notMovedWindow) {
        auto* threatWindow = dynamic_cast<ThreatWindowInterface*>(m_notMovedWindow.data());
        if (threatWindow->threat().value(QStringLiteral("FILE_PATH")) == path) {
            // The same file found again: the window shows it as it is now.
            threatWindow->setThreat(record);
            return m_notMovedWindow;
        }
        // Dropping an older record of the same path keeps each file in the queue once, with its
        // newest details, at the end. It also frees a place: with 20 waiting, a repeat of one of
        // them still fits, while a new path is only logged.
        m_waitingNotMoved.removeIf(
            [&path](const QVariantMap& waiting) { return waiting.value(QStringLiteral("FILE_PATH")) == path; });
        if (m_waitingNotMoved.size() < kMostWaitingNotMoved)
            m_waitingNotMoved.append(record);
        else
            logNavigation(hx::LogLevel::Info,
                QStringLiteral("threat left in place not queued for a window (it stays listed as unresolved)"));
        return m_notMovedWindow;
    }
    QWidget* window = makeThreatWindow(screen, error);
    if (!window)
        return nullptr;
    // The next window is opened from the event loop and not from this handler, which runs while
    // the old window is still being destroyed.
    connect(window, &QObject::destroyed, this, [this]() {
        if (!m_waitingNotMoved.isEmpty())
            mainQueue::async(this, [this]() { showNextNotMoved(); });
    });
    auto* threatWindow = dynamic_cast<ThreatWindowInterface*>(window);
    threatWindow->setThreat(record);
    threatWindow->setSubtitle(LocalString::forKey(QStringLiteral("one_threat_not_moved")));
    threatWindow->setDetails(LocalString::forKey(QStringLiteral("one_threat_not_moved_description")));
    window->show();
    m_notMovedWindow = window;
    return window;
}

void HXANavigation::showNextNotMoved()
{
    // Checked again because a new detection may have opened a window since the call was queued;
    // the waiting records then stay until that one is destroyed.
    if (m_notMovedWindow || m_waitingNotMoved.isEmpty())
        return;
    if (const std::optional<HXNavigationScreen> screen = getScreenWithID(ScreenIDs::threat))
        showNotMoved(*screen, m_waitingNotMoved.takeFirst(), nullptr);
}

// Gathers all such detections into one window, so another user cannot fill the desktop with them.
// The count rises with each detection, even for a file seen before, while a folder is counted
// once.
QObject* HXANavigation::showOthers(const HXNavigationScreen& screen, const QVariantMap& record, HXError* error)
{
    // Another user chose the folder's name: it is shown as a path is, with its control and format characters escaped.
    const QString path = ThreatRecord::shownPath(record);
    // Cuts the path at its last slash: "/srv/share/a.bin" gives "/srv/share". The minimum of 1
    // keeps the root, so "/a.bin" gives "/" and not an empty name.
    const QString folder = path.left(std::max<qsizetype>(path.lastIndexOf(u'/'), 1));
    ++m_othersSummary.count;
    m_othersSummary.newest = record;
    // The first three distinct folders are named and later ones only counted: with five,
    // moreFolders is 2.
    if (!m_othersFolders.contains(folder) && m_othersFolders.size() < kMostCountedFolders) {
        m_othersFolders.insert(folder);
        if (m_othersSummary.folders.size() < kShownFolders)
            m_othersSummary.folders.append(folder);
        else
            ++m_othersSummary.moreFolders;
    }
    if (m_othersWindow) {
        dynamic_cast<ThreatWindowInterface*>(m_othersWindow.data())->setOthersSummary(m_othersSummary);
        return m_othersWindow;
    }
    QWidget* window = makeThreatWindow(screen, error);
    // The summary is kept when no window could be made, so the next detection tries again with the
    // full count.
    if (!window)
        return nullptr;
    // Closed, it sums up afresh; it never takes the keyboard again, however often another user makes it reappear.
    connect(window, &QObject::destroyed, this, [this]() {
        m_othersSummary = OthersThreatsSummary();
        m_othersSummary.takesKeyboard = false;
        m_othersFolders.clear();
    });
    dynamic_cast<ThreatWindowInterface*>(window)->setOthersSummary(m_othersSummary);
    window->show();
    m_othersWindow = window;
    return window;
}

MainWindowVC* HXANavigation::rootWindowController() const
{
    return qobject_cast<MainWindowVC*>(rootWC());
}

// The popup disappears at once but is deleted from the event loop, so it can ask for its own
// closing from one of its handlers.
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
    // The presence of the key decides, not its value: a popup closed with it ends the application.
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
    // runModal() waits for the answer. 0 stands for the first button, Continue; anything else
    // quits.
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
