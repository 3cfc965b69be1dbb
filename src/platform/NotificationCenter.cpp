/*
 * Keeps registered handlers in a list and calls those whose name matches a posted notification.
 * m_mutex guards the list and the token counter, while each entry's own lock guards its alive flag
 * and the run of its handler. post() copies the matching entries and releases m_mutex before it
 * delivers, so a handler may itself post, add or remove. Removal takes entries off the list first
 * and then marks them dead, which stops a post that had already copied them.
 */
#include "platform/NotificationCenter.h"

#include "platform/MainQueue.h"

#include <QSet>
#include <QThread>

struct NotificationCenter::Entry
{
    Token token = 0;
    QString name;
    QObject* observer = nullptr;
    Handler handler;
    // Held while the handler runs or while a delivery to the observer's thread is being queued, so that removal
    // (including the observer's destruction on another thread) waits for it. Recursive: a handler may remove itself.
    std::recursive_mutex lock;
    bool alive = true;
};

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(QObject* observer, const QString& name, Handler handler)
{
    Q_ASSERT(observer);
    return add(observer, name, std::move(handler));
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, Handler handler)
{
    return add(nullptr, name, std::move(handler));
}

NotificationCenter::Token NotificationCenter::add(QObject* observer, const QString& name, Handler handler)
{
    // Shared by the list, posts under way and queued deliveries, so an entry taken off the list
    // lives until the last of them lets go.
    auto entry = std::make_shared<Entry>();
    entry->name = name;
    entry->observer = observer;
    entry->handler = std::move(handler);
    {
        std::lock_guard locker(m_mutex);
        entry->token = m_nextToken++;
        m_entries.push_back(entry);
    }
    if (observer) {
        // Runs in the destroying thread before the QObject part is gone.
        const Token token = entry->token;
        // The connection keeps a pointer to this center, which therefore has to outlive its
        // observers. After an earlier removal the token matches nothing and the call has no
        // effect.
        QObject::connect(
            observer, &QObject::destroyed, observer, [this, token]() { removeObserver(token); }, Qt::DirectConnection);
    }
    return entry->token;
}

void NotificationCenter::removeObserver(Token token)
{
    removeIf([token](const Entry& entry) { return entry.token == token; });
}

// A null observer matches the handlers that were registered without one.
void NotificationCenter::removeObserver(QObject* observer)
{
    removeIf([observer](const Entry& entry) { return entry.observer == observer; });
}

void NotificationCenter::removeObserver(QObject* observer, const QString& name)
{
    removeIf([observer, &name](const Entry& entry) { return entry.observer == observer && entry.name == name; });
}

void NotificationCenter::removeObserverTree(QObject* root)
{
    const QList<QObject*> below = root->findChildren<QObject*>();
    QSet<const QObject*> tree(below.cbegin(), below.cend());
    tree.insert(root);
    removeIf([&tree](const Entry& entry) { return entry.observer && tree.contains(entry.observer); });
}

void NotificationCenter::removeIf(const std::function<bool(const Entry&)>& match)
{
    std::vector<std::shared_ptr<Entry>> removed;
    {
        std::lock_guard locker(m_mutex);
        auto it = m_entries.begin();
        while (it != m_entries.end()) {
            if (match(**it)) {
                removed.push_back(*it);
                it = m_entries.erase(it);
            } else {
                ++it;
            }
        }
    }
    // m_mutex must be free by now: a running handler holds its entry's lock and may be waiting for
    // m_mutex in a post() of its own, so holding both here could deadlock. Called from inside the
    // handler being removed, this does not wait, and that run still finishes.
    for (const auto& entry : removed) {
        std::lock_guard entryLocker(entry->lock);
        entry->alive = false;
    }
}

void NotificationCenter::post(const QString& name, const QVariant& object, const QVariantMap& userInfo)
{
    post(Notification { name, object, userInfo });
}

void NotificationCenter::post(const Notification& notification)
{
    // A handler added while this post is being delivered does not receive it.
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard locker(m_mutex);
        for (const auto& entry : m_entries) {
            if (entry->name.isEmpty() || entry->name == notification.name)
                targets.push_back(entry);
        }
    }
    for (const auto& entry : targets)
        deliver(entry, notification);
}

void NotificationCenter::deliver(const std::shared_ptr<Entry>& entry, const Notification& notification)
{
    // Held through a direct call, so posts from two threads never run the same handler at the same
    // time. It also keeps the observer pointer usable below, since the observer's destruction has
    // to wait for this lock to mark the entry dead.
    std::lock_guard entryLocker(entry->lock);
    if (!entry->alive)
        return;
    if (!entry->observer || entry->observer->thread() == QThread::currentThread()) {
        entry->handler(notification);
        return;
    }
    // Posted to the observer's thread: posts to one receiver keep their order, and Qt discards them if the observer
    // is destroyed first.
    mainQueue::async(entry->observer, [entry, notification]() {
        // The lock was released after queueing, so the entry may have been removed in between and
        // alive is tested again.
        std::lock_guard locker(entry->lock);
        if (entry->alive)
            entry->handler(notification);
    });
}
