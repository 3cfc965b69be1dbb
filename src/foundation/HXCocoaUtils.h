#pragma once

#include <QString>

// Desktop notifications.
class HXCocoaUtils
{
public:
    HXCocoaUtils() = delete;

    // Shows a notification whose summary is the title, exactly as given (the summary is plain text, so nothing in it
    // is read as markup). Sent through org.freedesktop.Notifications on the session bus without waiting for an
    // answer; without a notification service nothing is shown.
    static void showSystemNotificationWithTitle(const QString& title);
};
