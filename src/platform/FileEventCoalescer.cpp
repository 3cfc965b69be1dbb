/*
 * Sorts incoming paths into an open batch or a table of held paths, and hands out what has fallen
 * due. add() chooses between the two by the last delivery in m_delivered, takeDue() empties what
 * has reached its time and records the delivery, and nextDue() tells the caller when to ask again.
 * There is no timer here, so nothing goes out until takeDue() is called.
 */
#include "platform/FileEventCoalescer.h"

#include <algorithm>

FileEventCoalescer::FileEventCoalescer(qint64 settleMs, qint64 repeatMs)
    : m_settleMs(std::max<qint64>(0, settleMs))
    , m_repeatMs(std::max<qint64>(0, repeatMs))
{
}

void FileEventCoalescer::add(const QByteArray& path, qint64 now)
{
    // A path already in the open batch needs no second entry: the batch has yet to go out, so its
    // delivery covers this event too.
    if (path.isEmpty() || m_batchSet.contains(path))
        return;
    const auto held = m_held.find(path);
    if (held != m_held.end()) {
        held->last = now;
        return; // its due time only moves later
    }
    const auto delivered = m_delivered.constFind(path);
    if (delivered != m_delivered.cend() && now - *delivered < m_repeatMs) {
        const Held fresh { now, now, *delivered };
        m_held.insert(path, fresh);
        m_heldDue = std::min(m_heldDue.value_or(heldDue(fresh)), heldDue(fresh));
        return;
    }
    if (m_batch.isEmpty())
        m_batchStart = now;
    m_batchSet.insert(path);
    m_batch.append(path);
}

qint64 FileEventCoalescer::heldDue(const Held& held) const
{
    // With settleMs 3000 and repeatMs 10000, a path delivered at 0 and written at 4000 and 9500
    // settles at min(12500, 14000) = 12500, which is past 10000 and so stands.
    const qint64 settled = std::min(held.last + m_settleMs, held.first + m_repeatMs);
    return std::max(held.delivered + m_repeatMs, settled);
}

QList<QByteArray> FileEventCoalescer::takeDue(qint64 now)
{
    QList<QByteArray> due;
    if (!m_batch.isEmpty() && now - m_batchStart >= m_settleMs) {
        due.swap(m_batch);
        m_batchSet.clear();
    }
    if (m_heldDue && *m_heldDue <= now) {
        m_heldDue.reset();
        for (auto held = m_held.begin(); held != m_held.end();) {
            const qint64 at = heldDue(*held);
            if (at <= now) {
                due.append(held.key());
                held = m_held.erase(held);
                continue;
            }
            // The paths that stay rebuild the minimum, which was reset before the loop.
            m_heldDue = std::min(m_heldDue.value_or(at), at);
            ++held;
        }
    }
    forgetOldDeliveries(now);
    for (const QByteArray& path : due)
        m_delivered.insert(path, now);
    return due;
}

// Once per `repeatMs` at most, so that a flood of paths costs one pass per period.
void FileEventCoalescer::forgetOldDeliveries(qint64 now)
{
    if (now - m_lastForget < m_repeatMs)
        return;
    m_lastForget = now;
    for (auto delivered = m_delivered.begin(); delivered != m_delivered.end();) {
        if (now - *delivered >= m_repeatMs)
            delivered = m_delivered.erase(delivered);
        else
            ++delivered;
    }
}

std::optional<qint64> FileEventCoalescer::nextDue() const
{
    std::optional<qint64> next = m_heldDue;
    if (!m_batch.isEmpty())
        next = std::min(next.value_or(m_batchStart + m_settleMs), m_batchStart + m_settleMs);
    return next;
}

void FileEventCoalescer::clear()
{
    m_batch.clear();
    m_batchSet.clear();
    m_held.clear();
    m_heldDue.reset();
    m_delivered.clear();
}
