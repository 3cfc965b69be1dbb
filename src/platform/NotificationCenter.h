#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct Notification
{
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

// Name-based broadcast between parts of the application.
//
// A handler registered for a QObject observer runs on the observer's thread: synchronously when the poster is on that
// thread, otherwise queued to it in posting order. It is dropped when the observer is destroyed. A handler registered
// without an observer runs synchronously on the poster's thread until its token is removed; once removeObserver()
// returns, that handler is not running and will not run again.
class NotificationCenter
{
public:
    using Handler = std::function<void(const Notification&)>;
    using Token = std::uint64_t;

    static NotificationCenter& defaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // An empty name observes every notification.
    Token addObserver(QObject* observer, const QString& name, Handler handler);
    Token addObserver(const QString& name, Handler handler);
    void removeObserver(Token token);
    void removeObserver(QObject* observer);
    void removeObserver(QObject* observer, const QString& name);
    // Removes the handlers of `root` and of every object below it; call it on the thread that owns them. A screen
    // taken out of use but deleted later (it may be inside one of its own handlers) answers nothing from then on.
    void removeObserverTree(QObject* root);

    void post(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {});
    void post(const Notification& notification);

private:
    struct Entry;

    Token add(QObject* observer, const QString& name, Handler handler);
    void removeIf(const std::function<bool(const Entry&)>& match);
    static void deliver(const std::shared_ptr<Entry>& entry, const Notification& notification);

    std::mutex m_mutex;
    std::vector<std::shared_ptr<Entry>> m_entries;
    Token m_nextToken = 1;
};
