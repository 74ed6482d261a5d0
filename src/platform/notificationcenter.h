#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

struct Notification
{
    QString name;
    QObject *object = nullptr; // the sender; may be null
    QVariantMap userInfo;
};

// Named notifications delivered synchronously to their observers, in the order the
// observers were added. An observer belongs to an owning QObject and goes away with
// it, so no callback outlives what it captured.
//
// Main thread only: observers are added, removed and posted to from the thread the
// center lives in. A call from another thread is logged; a post from there is
// delivered later on the center's thread, the others are ignored.
class NotificationCenter : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<void(const Notification &)>;

    explicit NotificationCenter(QObject *parent = nullptr);
    ~NotificationCenter() override;

    static NotificationCenter &defaultCenter();

    // Observes `name` from any sender (an empty name observes every notification).
    // An observer added while a notification is being posted first hears the next
    // one. A null owner is refused.
    void addObserver(QObject *owner, const QString &name, Callback callback);
    // Observes `name` from `sender` only; the observer ends when either the owner or
    // the sender is destroyed.
    void addObserver(QObject *owner, const QString &name, const QObject *sender, Callback callback);

    // Removal takes effect at once, also for a post in progress.
    void removeObserver(QObject *owner);
    void removeObserver(QObject *owner, const QString &name);

    void post(const QString &name, QObject *sender = nullptr, const QVariantMap &userInfo = {});
    void post(const Notification &notification);

    // How many observers hear `name` (from some sender); for tests and diagnostics.
    int observerCount(const QString &name) const;

private:
    struct Observer;
    void add(QObject *owner, const QString &name, const QObject *sender, Callback callback);
    void watch(const QObject *object);
    void objectDestroyed(QObject *object);
    void drop(const std::function<bool(const Observer &)> &which);
    bool onOwnThread(const char *what, const QString &name) const;

    std::vector<std::shared_ptr<Observer>> observers_;
    // Owners and senders whose destroyed() signal we listen to, one connection each.
    std::vector<std::pair<const QObject *, QMetaObject::Connection>> watched_;
};
