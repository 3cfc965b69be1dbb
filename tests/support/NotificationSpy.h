#pragma once

#include "platform/NotificationCenter.h"

#include <QThread>

#include <mutex>
#include <vector>

namespace hx::test {

// Records every post of one name (or of every name) on the default centre, with the thread it was delivered on.
class NotificationSpy
{
public:
    struct Record
    {
        Notification notification;
        QThread* thread = nullptr;
    };

    explicit NotificationSpy(
        const QString& name = QString(), NotificationCenter& center = NotificationCenter::defaultCenter());
    ~NotificationSpy();
    NotificationSpy(const NotificationSpy&) = delete;
    NotificationSpy& operator=(const NotificationSpy&) = delete;

    std::vector<Record> records() const;
    std::size_t count() const;
    Notification last() const;
    // Waits, processing events, until at least n posts arrived.
    bool waitForCount(std::size_t n, int timeoutMs = 5000) const;

private:
    NotificationCenter& m_center;
    NotificationCenter::Token m_token = 0;
    mutable std::mutex m_mutex;
    std::vector<Record> m_records;
};

} // namespace hx::test
