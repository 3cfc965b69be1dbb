#pragma once

#include <functional>

class QThreadPool;

// Work for a thread of a QThreadPool (the global one unless given), in the pool's priority order.
namespace background {

void run(std::function<void()> work, int priority = 0);
void run(QThreadPool& pool, std::function<void()> work, int priority = 0);

} // namespace background
