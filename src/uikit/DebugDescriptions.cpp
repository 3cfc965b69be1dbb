/*
 * Builds text descriptions of the application, a window, a notification and a control state for
 * logging. The application's description embeds that of its active window, and a missing window is
 * written as "(null)" in both places.
 */
#include "uikit/DebugDescriptions.h"

#include "foundation/HXFormat.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QWidget>

namespace DebugDescriptions {
namespace {

// Booleans are written as digits: an active, visible window gives "isVisible: 1".
QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

QString application()
{
    const QWidget* key = QApplication::activeWindow();
    // The values go into one arg() call, which fills all places in a single pass. A "%1" inside
    // the embedded window title is therefore left alone, which chained arg() calls would replace.
    return QStringLiteral("<NSApplication>{ appName: %1, isRunning: %2, isActive: %3, isHidden: %4, keyWindow: %5 }.")
        .arg(QStringLiteral("Harlix Antivirus"), flag(QCoreApplication::instance() != nullptr),
            flag(QGuiApplication::applicationState() == Qt::ApplicationActive),
            flag(key == nullptr || !key->isVisible()), key ? window(key) : QStringLiteral("(null)"));
}

QString window(const QWidget* window)
{
    // Tested first because everything below dereferences the pointer.
    if (!window)
        return QStringLiteral("(null)");
    return QStringLiteral("<NSWindow>{ title: %1, className: %2, isVisible: %3, isKeyWindow: %4, isMainWindow: %5, "
                          "isMiniaturized: %6 }.")
        .arg(window->windowTitle(), QLatin1String(window->metaObject()->className()), flag(window->isVisible()),
            flag(window->isActiveWindow()), flag(window->isActiveWindow()), flag(window->isMinimized()));
}

QString notification(const Notification& notification)
{
    return QStringLiteral("<%1>={\n\t\"name\": \"%2\"\n\t\"object\": \"%3\",\n\t\"userInfo\": %4\n}")
        .arg(QStringLiteral("NSNotification"), notification.name, hx::describe(notification.object),
            hx::describe(notification.userInfo));
}

QString NSStringFromNSControlStateValue(int state)
{
    switch (state) {
    case -1:
        return QStringLiteral("NSControlStateValueMixed");
    case 0:
        return QStringLiteral("NSControlStateValueOff");
    case 1:
        return QStringLiteral("NSControlStateValueOn");
    // The misspelt text is the documented result for other values, so code comparing it depends on
    // this spelling.
    default:
        return QStringLiteral("Unknonwn");
    }
}

} // namespace DebugDescriptions
