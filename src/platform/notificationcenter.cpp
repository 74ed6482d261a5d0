#include "platform/notificationcenter.h"

#include "platform/log.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <algorithm>

struct NotificationCenter::Observer
{
    // The raw pointers identify owner and sender after they are gone (destroyed()
    // arrives when QPointer is already null); the QPointers tell whether they live.
    const QObject *ownerKey = nullptr;
    QPointer<QObject> owner;
    QString name;
    const QObject *senderKey = nullptr; // null: any sender
    Callback callback;
    bool removed = false;
};

NotificationCenter::NotificationCenter(QObject *parent) : QObject(parent) {}

NotificationCenter::~NotificationCenter()
{
    for (auto &observer : observers_)
        observer->removed = true;
    for (auto &entry : watched_)
        disconnect(entry.second);
}

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    static const bool placed = [] {
        // Belongs to the main thread even when first asked for from elsewhere.
        if (QCoreApplication *app = QCoreApplication::instance())
            center.moveToThread(app->thread());
        return true;
    }();
    Q_UNUSED(placed);
    return center;
}

void NotificationCenter::addObserver(QObject *owner, const QString &name, Callback callback)
{
    add(owner, name, nullptr, std::move(callback));
}

void NotificationCenter::addObserver(QObject *owner, const QString &name, const QObject *sender,
                                     Callback callback)
{
    add(owner, name, sender, std::move(callback));
}

void NotificationCenter::add(QObject *owner, const QString &name, const QObject *sender,
                             Callback callback)
{
    if (!onOwnThread("addObserver", name))
        return;
    if (!owner || !callback) {
        Log::message(QStringLiteral("NotificationCenter: observer of \"%1\" without an owner or "
                                    "callback ignored")
                         .arg(name));
        return;
    }
    auto observer = std::make_shared<Observer>();
    observer->ownerKey = owner;
    observer->owner = owner;
    observer->name = name;
    observer->senderKey = sender;
    observer->callback = std::move(callback);
    observers_.push_back(std::move(observer));
    watch(owner);
    if (sender)
        watch(sender);
}

void NotificationCenter::watch(const QObject *object)
{
    const bool known = std::any_of(watched_.begin(), watched_.end(),
                                   [object](const auto &entry) { return entry.first == object; });
    if (known)
        return;
    // The lambda gets the pointer from the signal, so it works while ~QObject runs.
    const QMetaObject::Connection connection = connect(
        object, &QObject::destroyed, this, [this](QObject *gone) { objectDestroyed(gone); });
    watched_.emplace_back(object, connection);
}

void NotificationCenter::objectDestroyed(QObject *object)
{
    drop([object](const Observer &observer) {
        return observer.ownerKey == object || observer.senderKey == object;
    });
}

bool NotificationCenter::onOwnThread(const char *what, const QString &name) const
{
    if (QThread::currentThread() == thread())
        return true;
    Log::message(QStringLiteral("NotificationCenter: %1 for \"%2\" called from another thread")
                     .arg(QLatin1String(what), name));
    return false;
}

void NotificationCenter::drop(const std::function<bool(const Observer &)> &which)
{
    // Marking matters for a post in progress: its snapshot still holds the observer.
    for (auto &observer : observers_)
        if (which(*observer))
            observer->removed = true;
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                    [](const auto &observer) { return observer->removed; }),
                     observers_.end());

    // Stop listening to objects that no observer names any longer, so that the
    // connections do not pile up over a long session.
    auto stillNamed = [this](const QObject *object) {
        return std::any_of(observers_.begin(), observers_.end(), [object](const auto &observer) {
            return observer->ownerKey == object || observer->senderKey == object;
        });
    };
    for (auto it = watched_.begin(); it != watched_.end();) {
        if (!stillNamed(it->first)) {
            disconnect(it->second);
            it = watched_.erase(it);
        } else {
            ++it;
        }
    }
}

void NotificationCenter::removeObserver(QObject *owner)
{
    if (!owner || !onOwnThread("removeObserver", QString()))
        return;
    drop([owner](const Observer &observer) { return observer.ownerKey == owner; });
}

void NotificationCenter::removeObserver(QObject *owner, const QString &name)
{
    if (!owner || !onOwnThread("removeObserver", name))
        return;
    drop([owner, &name](const Observer &observer) {
        return observer.ownerKey == owner && observer.name == name;
    });
}

void NotificationCenter::post(const QString &name, QObject *sender, const QVariantMap &userInfo)
{
    post(Notification{name, sender, userInfo});
}

void NotificationCenter::post(const Notification &notification)
{
    if (!onOwnThread("post", notification.name)) {
        // Our observer list belongs to this thread; deliver there rather than race.
        QMetaObject::invokeMethod(
            this, [this, notification] { post(notification); }, Qt::QueuedConnection);
        return;
    }
    // A snapshot: callbacks may add and remove observers while we go through it.
    std::vector<std::shared_ptr<Observer>> targets;
    for (const auto &observer : observers_) {
        if (!observer->name.isEmpty() && observer->name != notification.name)
            continue;
        if (observer->senderKey && observer->senderKey != notification.object)
            continue;
        targets.push_back(observer);
    }
    // The notification is copied so that a callback cannot change what later
    // observers receive, even if the caller passed a reference into its own state.
    const Notification delivered = notification;
    for (const auto &observer : targets) {
        if (observer->removed || !observer->owner)
            continue;
        // The snapshot keeps the observer, and so its callback, alive while it runs
        // even when it removes itself.
        observer->callback(delivered);
    }
}

int NotificationCenter::observerCount(const QString &name) const
{
    return int(std::count_if(observers_.begin(), observers_.end(), [&name](const auto &observer) {
        return !observer->removed && observer->name == name;
    }));
}
