#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Whether the internet can be reached, by downloading a small public page.
class NetworkUtils
{
public:
    NetworkUtils() = delete;

    // The completion (GUI thread) gets "No internet" when the page could not be downloaded, a null text otherwise.
    static void checkIsInternetAvailableWithCompletion(std::function<void(const QString& message)> completion);
    // Downloads the page on the calling thread (in a local event loop, bounded by the backend time-out) and answers
    // whether data came back. Meant for worker threads.
    static bool checkIsInternetAvailable();

    static QUrl probeUrl();
    static void setProbeUrl(const QUrl& url);
};
