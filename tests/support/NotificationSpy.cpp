/*
 * Registers an observer that stores each notification and its delivering thread under a mutex, so
 * posts may arrive on another thread than the test's. The token identifies the observer when the
 * destructor removes it.
 */
#include "support/NotificationSpy.h"

#include "support/TestEnvironment.h"

namespace hx::test {

NotificationSpy::NotificationSpy(const QString& name, NotificationCenter& center)
    : m_center(center)
{
    m_token = m_center.addObserver(name, [this](const Notification& notification) {
        std::lock_guard locker(m_mutex);
        m_records.push_back({ notification, QThread::currentThread() });
    });
}

NotificationSpy::~NotificationSpy()
{
    m_center.removeObserver(m_token);
}

std::vector<NotificationSpy::Record> NotificationSpy::records() const
{
    std::lock_guard locker(m_mutex);
    return m_records;
}

std::size_t NotificationSpy::count() const
{
    std::lock_guard locker(m_mutex);
    return m_records.size();
}

Notification NotificationSpy::last() const
{
    std::lock_guard locker(m_mutex);
    // Before the first post this is a default Notification; count() tells the cases apart.
    return m_records.empty() ? Notification() : m_records.back().notification;
}

bool NotificationSpy::waitForCount(std::size_t n, int timeoutMs) const
{
    // count() locks afresh at each check, leaving the observer free to append in between.
    return TestEnvironment::waitFor([this, n]() { return count() >= n; }, timeoutMs);
}

} // namespace hx::test
