/*
 * Posts work through Qt's queued calls, so even a call from the target thread returns before the
 * work runs.
 */
#include "platform/MainQueue.h"

#include "platform/ThreadHandoff.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace mainQueue {

void async(std::function<void()> work)
{
    async(QCoreApplication::instance(), std::move(work));
}

void async(QObject* context, std::function<void()> work)
{
    // Without an application object the overloads that take no context end up here too, and their
    // work is dropped.
    if (!context)
        return;
    [[maybe_unused]] const ThreadHandoff post;
    QMetaObject::invokeMethod(
        context,
        [work = std::move(work)]() {
            ThreadHandoff::arrive();
            work();
        },
        Qt::QueuedConnection);
}

void after(int milliseconds, std::function<void()> work)
{
    after(milliseconds, QCoreApplication::instance(), std::move(work));
}

// The delay starts when the context's thread reaches the posted call, so a busy thread adds its
// own wait to it.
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
