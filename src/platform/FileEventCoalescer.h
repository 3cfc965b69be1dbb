#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QtGlobal>

#include <optional>

// Groups file event paths into batches, on a clock the caller gives (milliseconds, never going back).
//
// A path not delivered lately joins the open batch, which goes out `settleMs` after its first event, each path once. A
// path delivered less than `repeatMs` ago keeps changing: it is held back and goes out once it has been quiet for
// `settleMs`, but not before `repeatMs` after its last delivery, and at the latest `repeatMs` after its first event
// since then. So however often a file is written, it is delivered at most about once per `repeatMs`, and its last
// version always goes out, at the latest `max(settleMs, repeatMs)` after the last write.
class FileEventCoalescer
{
public:
    FileEventCoalescer(qint64 settleMs, qint64 repeatMs);

    void add(const QByteArray& path, qint64 now);
    // The paths due at `now`, in the order they first came; they count as delivered at `now`.
    QList<QByteArray> takeDue(qint64 now);
    // When the next path falls due (possibly earlier than it really does: asking then gives nothing and a later time);
    // none while nothing waits.
    std::optional<qint64> nextDue() const;
    void clear();

private:
    struct Held
    {
        qint64 first = 0;
        qint64 last = 0;
        qint64 delivered = 0;
    };

    qint64 heldDue(const Held& held) const;
    void forgetOldDeliveries(qint64 now);

    const qint64 m_settleMs;
    const qint64 m_repeatMs;

    QList<QByteArray> m_batch;
    QSet<QByteArray> m_batchSet;
    qint64 m_batchStart = 0;

    QHash<QByteArray, Held> m_held;
    // No later than the earliest held path's due time; lowered as paths come, recomputed when paths go out.
    std::optional<qint64> m_heldDue;

    // Last delivery of each path delivered within the last `repeatMs`, and when older ones were last dropped.
    QHash<QByteArray, qint64> m_delivered;
    qint64 m_lastForget = 0;
};
