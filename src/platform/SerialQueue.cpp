/*
 * Callers queue jobs under one mutex, which also guards the stop flag, and a lazily started thread
 * takes them out singly.
 */
#include "platform/SerialQueue.h"

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SerialQueue::async(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_jobs.push_back(std::move(job));
        // Still under the lock, so the new thread cannot take a job before m_thread is set.
        if (!m_thread.joinable())
            m_thread = std::thread(&SerialQueue::run, this);
    }
    m_wake.notify_one();
}

void SerialQueue::cancelPending()
{
    std::lock_guard lock(m_mutex);
    m_jobs.clear();
}

bool SerialQueue::isCurrentThread() const
{
    // False before the first job: an unstarted thread's id matches no running thread.
    return std::this_thread::get_id() == m_thread.get_id();
}

void SerialQueue::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs unlocked, so a job may itself call async or cancelPending.
        job();
    }
}
