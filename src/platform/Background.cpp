/*
 * Queues callables on a Qt thread pool; both overloads end in the same start call.
 */
#include "platform/Background.h"

#include "platform/ThreadHandoff.h"

#include <QThreadPool>

namespace background {

void run(std::function<void()> work, int priority)
{
    run(*QThreadPool::globalInstance(), std::move(work), priority);
}

void run(QThreadPool& pool, std::function<void()> work, int priority)
{
    // A named object, so it lives until pool.start() has returned.
    [[maybe_unused]] const ThreadHandoff post;
    pool.start(
        [work = std::move(work)]() {
            ThreadHandoff::arrive();
            work();
        },
        priority);
}

} // namespace background
