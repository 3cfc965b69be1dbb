// The application object's window and status item.
#include "shell/HXApp.h"

#include "foundation/AppStorageManager.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowVC.h"
#include "shell/MainWindowView.h"
#include "uikit/DebugDescriptions.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

namespace {

void logPlatform(const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("Platform"), hx::LogLevel::Default, text);
}

QIcon appIcon()
{
    return QIcon(hx::resourceRoot() + QStringLiteral("/images/AppIcon.svg"));
}

} // namespace

// Connects the window's quit and close requests to this object, then lets the controller place the
// window. The controller has to be set before this call: without one, just the status item and the
// restart observer are set up.
void HXApp::initializeGUI()
{
    if (m_mainWindowController) {
        MainWindowView* window = m_mainWindowController->window();
        window->setWindowIcon(appIcon());
        m_mainWindowController->setTerminateHandler([this]() { terminate(); });
        window->setBackgroundHandler([this]() { transformAppToBackground(); });
        m_mainWindowController->windowDidLoad();
    }
    initializeStatusBar();
    NotificationCenter::defaultCenter().addObserver(this, NotificationNames::APP_RESTART,
        [this](const Notification&) { handleCocoaGUIAppRestartartNotification(); });
}

// Leaves the status item in place; deinitializeStatusBar takes that down separately.
void HXApp::deinitializeGUI()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Looks the menu labels up once, so a changed language shows only after the item is built again,
// as the restart handler does.
void HXApp::initializeStatusBar()
{
    m_statusMenu = std::make_unique<QMenu>();
    m_statusMenu->addSeparator();
    QAction* open = m_statusMenu->addAction(LocalString::forKey(QStringLiteral("Open")));
    open->setObjectName(QStringLiteral("openAction"));
    connect(open, &QAction::triggered, this, &HXApp::clickTrayOpen);
    m_statusMenu->addSeparator();
    QAction* quit = m_statusMenu->addAction(LocalString::forKey(QStringLiteral("Quit_software_name")));
    quit->setObjectName(QStringLiteral("quitAction"));
    connect(quit, &QAction::triggered, this, &HXApp::clickTrayQuit);

    m_statusItem = std::make_unique<QSystemTrayIcon>(appIcon());
    m_statusItem->setToolTip(QStringLiteral("Harlix Antivirus"));
    // The tray icon does not take ownership of the menu, so m_statusMenu has to outlive
    // m_statusItem.
    m_statusItem->setContextMenu(m_statusMenu.get());
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is the plain click. The click that asks for the context menu arrives with
        // another reason and must not open the window as well.
        if (reason == QSystemTrayIcon::Trigger)
            clickTrayOpen();
    });
    m_statusItem->show();
}

void HXApp::deinitializeStatusBar()
{
    // The item goes first because it still points at the menu.
    m_statusItem.reset();
    m_statusMenu.reset();
}

void HXApp::handleCocoaGUIAppRestartartNotification()
{
    deinitializeStatusBar();
    initializeStatusBar();
}

// Brings back both the window and its content, then leaves raising and focus to
// transformAppToForeground.
void HXApp::clickTrayOpen()
{
    logPlatform(QStringLiteral("Tray: Click open."));
    AppDelegate::clearHiddenForStartup();
    if (m_mainWindowController) {
        MainWindowView* window = m_mainWindowController->window();
        if (window->isMinimized())
            window->showNormal();
        // The content can be hidden on its own, as the splash is on a background start; showing
        // the window alone would leave it empty.
        if (QWidget* content = m_mainWindowController->contentViewController())
            content->setVisible(true);
    }
    transformAppToForeground();
}

void HXApp::clickTrayQuit()
{
    logPlatform(QStringLiteral("Tray: Click Exit."));
    // Stored before terminate begins the shutdown. The window's own quit handler calls terminate
    // without setting this flag.
    AppStorageManager::sharedManager().storeTrayExitClicked(true);
    terminate();
}

// Returns true even when there is no window; then only the background flag changes.
bool HXApp::transformAppToForeground()
{
    logPlatform(QStringLiteral("App to Foreground: BEGIN : %1.").arg(DebugDescriptions::application()));
    m_inBackground = false;
    if (m_mainWindowController) {
        MainWindowView* window = m_mainWindowController->window();
        // A plain show would leave a minimised window minimised. After clickTrayOpen the window is
        // already restored, so the other branch runs.
        if (window->isMinimized())
            window->showNormal();
        else
            window->show();
        window->raise();
        window->activateWindow();
    }
    logPlatform(QStringLiteral("App to Foreground: DONE : %1.").arg(DebugDescriptions::application()));
    return true;
}

// Also runs as the window's background handler, when closing the window is not set to quit. Like
// its counterpart it returns true without a window.
bool HXApp::transformAppToBackground()
{
    logPlatform(QStringLiteral("App to Background: BEGIN : %1.").arg(DebugDescriptions::application()));
    m_inBackground = true;
    // Without a Dock, "no Dock icon" means out of the task bar: hidden while a tray icon can bring it back, minimised
    // when there is no tray to come back from.
    if (m_mainWindowController) {
        MainWindowView* window = m_mainWindowController->window();
        if (QSystemTrayIcon::isSystemTrayAvailable())
            window->hide();
        else
            window->showMinimized();
    }
    logPlatform(QStringLiteral("App to Background: DONE : %1.").arg(DebugDescriptions::application()));
    return true;
}
