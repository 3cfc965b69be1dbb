#include "platform/MainQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#ifdef __SANITIZE_THREAD__
#include <mutex>
#endif

namespace {

#ifdef __SANITIZE_THREAD__
// Qt's event queue makes a post happen before the posted work runs, but its lock lives in the Qt library, out of
// ThreadSanitizer's sight; holding a lock of ours at both ends shows the sanitizer that order.
std::mutex g_handoff;
struct Handoff
{
    std::lock_guard<std::mutex> lock { g_handoff };
};
#else
struct Handoff
{
};
#endif

} // namespace

namespace mainQueue {

void async(std::function<void()> work)
{
    async(QCoreApplication::instance(), std::move(work));
}

void async(QObject* context, std::function<void()> work)
{
    if (!context)
        return;
    [[maybe_unused]] const Handoff post;
    QMetaObject::invokeMethod(
        context,
        [work = std::move(work)]() {
            {
                [[maybe_unused]] const Handoff run;
            }
            work();
        },
        Qt::QueuedConnection);
}

void after(int milliseconds, std::function<void()> work)
{
    after(milliseconds, QCoreApplication::instance(), std::move(work));
}

void after(int milliseconds, QObject* context, std::function<void()> work)
{
    if (!context)
        return;
    // A single-shot timer needs a thread with an event loop; start it from the context's thread.
    async(context,
        [milliseconds, context, work = std::move(work)]() { QTimer::singleShot(milliseconds, context, work); });
}

bool isMainThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace mainQueue
