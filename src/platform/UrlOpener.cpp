/*
 * Checks a link, runs xdg-open with it and reports the outcome once. open() refuses or encodes the
 * link and leaves the rest to the main queue, so the callback comes later. startOpener() then
 * answers on whichever comes first: the process ending, failing to start, or still running after
 * kStillRunningMs.
 */
#include "platform/UrlOpener.h"

#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <utility>

namespace UrlOpener {
namespace {

// xdg-open hands the link to the desktop's opener and ends at once; only without one does it run the browser itself.
constexpr int kStillRunningMs = 3000;

void log(hx::LogLevel level, const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("Platform"), level, text);
}

void startOpener(const QString& url, const Opened& opened)
{
    // No parent: a browser xdg-open waits for outlives whatever asked for the link.
    auto* process = new QProcess;
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // The three handlers below share this flag, so only the first outcome reaches the caller. A
    // browser that fails after the timer has answered true is logged but not reported again.
    auto answered = std::make_shared<bool>(false);
    const auto answer = [opened, answered](bool ok) {
        if (!std::exchange(*answered, true) && opened)
            opened(ok);
    };
    QObject::connect(process, &QProcess::finished, process, [process, answer](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            log(hx::LogLevel::Error, QStringLiteral("xdg-open could not open the link (exit status %1)").arg(code));
        answer(status == QProcess::NormalExit && code == 0);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, answer](QProcess::ProcessError error) {
        // A crash also emits finished(), which answers and deletes the process. A failed start
        // emits no finished(), so both are done here.
        if (error != QProcess::FailedToStart)
            return;
        log(hx::LogLevel::Error, QStringLiteral("xdg-open could not be started: %1").arg(process->errorString()));
        answer(false);
        process->deleteLater();
    });
    // The process is the timer's context, so the timer goes with it when xdg-open ends sooner.
    QTimer::singleShot(kStillRunningMs, process, [answer] { answer(true); });
    process->start(QStringLiteral("xdg-open"), { url });
}

} // namespace

bool isOpenable(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

void open(const QString& url, Opened opened)
{
    if (!isOpenable(url)) {
        log(hx::LogLevel::Error, QStringLiteral("Refused to open a link that is not an http or https address"));
        if (opened)
            mainQueue::async([opened] { opened(false); });
        return;
    }
    const QString encoded = QUrl(url, QUrl::StrictMode).toString(QUrl::FullyEncoded);
    mainQueue::async([encoded, opened] { startOpener(encoded, opened); });
}

} // namespace UrlOpener
