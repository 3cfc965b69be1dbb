#pragma once

#include <QObject>

#include <functional>

// The GUI thread's queue: work posted here runs on the thread of the QCoreApplication, in posting order.
namespace mainQueue {

void async(std::function<void()> work);
// Runs on the context's thread (the GUI thread for objects living there), in posting order; dropped when the context
// is destroyed before the work runs.
void async(QObject* context, std::function<void()> work);
void after(int milliseconds, std::function<void()> work);
void after(int milliseconds, QObject* context, std::function<void()> work);
bool isMainThread();

} // namespace mainQueue
