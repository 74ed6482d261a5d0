#include "platform/delayedperform.h"

#include "platform/log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

struct Pending
{
    QString key;
    QTimer *timer = nullptr; // owned by the registry's holder object
    DelayedPerform::Action action;
    // Under a manual clock: when it falls due, and the order of scheduling.
    qint64 due = 0;
    quint64 sequence = 0;
    // rearmWithin(): the latest moment its burst may run (on now()'s scale), or -1.
    qint64 latest = -1;
};

struct TargetRuns
{
    QMetaObject::Connection destroyedConnection;
    std::vector<std::shared_ptr<Pending>> runs;
};

// The registry lives on the main thread. Its timers are children of `holder`
// rather than of the targets, so that the targets' child lists stay theirs.
class Registry
{
public:
    static Registry &instance()
    {
        static Registry registry;
        return registry;
    }

    Registry()
    {
        // Belongs to the main thread even when first asked for from elsewhere.
        if (QCoreApplication *app = QCoreApplication::instance())
            holder_.moveToThread(app->thread());
        sinceStart_.start();
    }

    void schedule(QObject *target, const QString &key, int delayMs, DelayedPerform::Action action,
                  qint64 latest = -1)
    {
        if (QThread::currentThread() != holder_.thread() || target->thread() != holder_.thread()) {
            Log::message(QStringLiteral("DelayedPerform: run \"%1\" scheduled off the main "
                                        "thread ignored")
                             .arg(key));
            return;
        }
        auto pending = std::make_shared<Pending>();
        pending->key = key;
        pending->action = std::move(action);
        pending->sequence = nextSequence_++;
        pending->latest = latest;
        if (clock_)
            pending->due = clock_->elapsed() + std::max(0, delayMs);
        else
            startTimer(target, pending, delayMs);

        TargetRuns &runs = targets_[target];
        if (!runs.destroyedConnection) {
            runs.destroyedConnection =
                QObject::connect(target, &QObject::destroyed, &holder_,
                                 [this](QObject *gone) { cancelMatching(gone, nullptr); });
        }
        runs.runs.push_back(pending);
    }

    bool setClock(DelayedPerform::ManualClock *clock)
    {
        if (QThread::currentThread() != holder_.thread() || (clock && clock_))
            return false;
        clock_ = clock;
        return true;
    }

    DelayedPerform::ManualClock *clock() const { return clock_; }

    // Milliseconds on the manual clock while one exists, else since the registry began.
    qint64 now() const { return clock_ ? clock_->elapsed() : sinceStart_.elapsed(); }

    // The latest moment of the burst pending under `key`, or -1 when none is (a run
    // leaves the registry as it fires or is cancelled, which ends its burst).
    qint64 latestOf(QObject *target, const QString &key) const
    {
        auto it = targets_.constFind(target);
        if (it == targets_.constEnd())
            return -1;
        for (const auto &run : it->runs) {
            if (run->key == key && run->latest >= 0)
                return run->latest;
        }
        return -1;
    }

    // The runs the manual clock holds (those without a timer) go back to real time.
    void handBackToTimers(qint64 now)
    {
        for (auto it = targets_.begin(); it != targets_.end(); ++it) {
            for (const auto &run : it->runs) {
                if (!run->timer && run->action) {
                    startTimer(it.key(), run, int(std::max<qint64>(0, run->due - now)));
                    // The longest wait goes on from the same moment on the real scale.
                    if (run->latest >= 0)
                        run->latest += sinceStart_.elapsed() - now;
                }
            }
        }
    }

    // The run the manual clock serves next, if one is due by `until`.
    std::pair<QObject *, std::shared_ptr<Pending>> nextDue(qint64 until) const
    {
        std::pair<QObject *, std::shared_ptr<Pending>> next{nullptr, nullptr};
        for (auto it = targets_.constBegin(); it != targets_.constEnd(); ++it) {
            for (const auto &run : it->runs) {
                if (run->timer || run->due > until)
                    continue;
                if (!next.second || run->due < next.second->due ||
                    (run->due == next.second->due && run->sequence < next.second->sequence))
                    next = {it.key(), run};
            }
        }
        return next;
    }

    void fire(QObject *target, const std::shared_ptr<Pending> &pending)
    {
        if (!pending)
            return;
        auto it = targets_.find(target);
        if (it == targets_.end())
            return;
        auto &runs = it->runs;
        auto found = std::find(runs.begin(), runs.end(), pending);
        if (found == runs.end())
            return;
        // Out of the registry before the action runs: the action may re-arm the same
        // key, cancel, or destroy its target.
        runs.erase(found);
        forgetIfIdle(it);
        DelayedPerform::Action action = std::move(pending->action);
        discard(*pending);
        if (action)
            action();
    }

    // Cancels the target's runs under `key`, or all of them when key is null.
    void cancelMatching(QObject *target, const QString *key)
    {
        if (QThread::currentThread() != holder_.thread())
            return; // nothing of another thread is ever scheduled
        auto it = targets_.find(target);
        if (it == targets_.end())
            return;
        auto &runs = it->runs;
        for (auto run = runs.begin(); run != runs.end();) {
            if (!key || (*run)->key == *key) {
                discard(**run);
                run = runs.erase(run);
            } else {
                ++run;
            }
        }
        forgetIfIdle(it);
    }

    int count(QObject *target, const QString *key) const
    {
        if (QThread::currentThread() != holder_.thread())
            return 0;
        auto it = targets_.constFind(target);
        if (it == targets_.constEnd())
            return 0;
        if (!key)
            return int(it->runs.size());
        return int(std::count_if(it->runs.begin(), it->runs.end(),
                                 [key](const auto &run) { return run->key == *key; }));
    }

private:
    void startTimer(QObject *target, const std::shared_ptr<Pending> &pending, int delayMs)
    {
        auto *timer = new QTimer(&holder_);
        timer->setSingleShot(true);
        // Precise, so that runs due at the same moment keep their order.
        timer->setTimerType(Qt::PreciseTimer);
        pending->timer = timer;
        std::weak_ptr<Pending> weak = pending;
        QObject::connect(timer, &QTimer::timeout, &holder_,
                         [this, target, weak] { fire(target, weak.lock()); });
        timer->start(std::max(0, delayMs));
    }

    void discard(Pending &pending)
    {
        if (pending.timer) {
            pending.timer->stop();
            // Later, because this may run inside the timer's own timeout signal.
            pending.timer->deleteLater();
            pending.timer = nullptr;
        }
        pending.action = nullptr;
    }

    void forgetIfIdle(QHash<QObject *, TargetRuns>::iterator it)
    {
        if (!it->runs.empty())
            return;
        QObject::disconnect(it->destroyedConnection);
        targets_.erase(it);
    }

    QObject holder_;
    QElapsedTimer sinceStart_;
    QHash<QObject *, TargetRuns> targets_;
    DelayedPerform::ManualClock *clock_ = nullptr;
    quint64 nextSequence_ = 0;
};

} // namespace

void DelayedPerform::perform(QObject *target, const QString &key, int delayMs, Action action)
{
    if (!target) {
        Log::message(
            QStringLiteral("DelayedPerform: run \"%1\" without a target ignored").arg(key));
        return;
    }
    Registry::instance().schedule(target, key, delayMs, std::move(action));
}

void DelayedPerform::cancel(QObject *target, const QString &key)
{
    Registry::instance().cancelMatching(target, &key);
}

void DelayedPerform::cancelAll(QObject *target)
{
    Registry::instance().cancelMatching(target, nullptr);
}

void DelayedPerform::rearm(QObject *target, const QString &key, int delayMs, Action action)
{
    cancel(target, key);
    perform(target, key, delayMs, std::move(action));
}

void DelayedPerform::rearmWithin(QObject *target, const QString &key, int delayMs, int longestMs,
                                 Action action)
{
    if (!target) {
        Log::message(
            QStringLiteral("DelayedPerform: run \"%1\" without a target ignored").arg(key));
        return;
    }
    Registry &registry = Registry::instance();
    const qint64 now = registry.now();
    qint64 latest = registry.latestOf(target, key);
    if (latest < 0)
        latest = now + std::max(0, longestMs);
    cancel(target, key);
    const qint64 delay = std::clamp<qint64>(latest - now, 0, std::max(0, delayMs));
    registry.schedule(target, key, int(delay), std::move(action), latest);
}

bool DelayedPerform::isPending(QObject *target, const QString &key)
{
    return pendingCount(target, key) > 0;
}

int DelayedPerform::pendingCount(QObject *target, const QString &key)
{
    return Registry::instance().count(target, &key);
}

int DelayedPerform::pendingCount(QObject *target)
{
    return Registry::instance().count(target, nullptr);
}

DelayedPerform::ManualClock::ManualClock()
{
    if (!Registry::instance().setClock(this))
        Log::message(QStringLiteral("DelayedPerform: a second manual clock, or one off the "
                                    "main thread, ignored"));
}

DelayedPerform::ManualClock::~ManualClock()
{
    Registry &registry = Registry::instance();
    if (registry.clock() != this)
        return;
    registry.setClock(nullptr);
    registry.handBackToTimers(now_);
}

void DelayedPerform::ManualClock::advance(int ms)
{
    Registry &registry = Registry::instance();
    const qint64 until = now_ + std::max(0, ms);
    if (registry.clock() == this) {
        for (auto next = registry.nextDue(until); next.second; next = registry.nextDue(until)) {
            now_ = std::max(now_, next.second->due);
            registry.fire(next.first, next.second);
        }
    }
    now_ = until;
}
